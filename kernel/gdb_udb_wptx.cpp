// Waypoint extensions (module GDB_udb_wptx): a record table of 22 optional
// waypoint fields under settings tag 302. The descriptors are put in stored
// order once by a sort key (size plus a type bias: UTF-16 texts, UTF-8
// texts, raw bytes, then numbers), largest first; the sort is stable, so
// fields of equal key stay in ascending id order. Stored records and the
// table's key (the first stored field) depend on that order, so it must
// never change.
#include "kernel/gdb_udb_wptx.h"

#include <algorithm>
#include <cstring>

#include "kernel/gdb_files.h"
#include "kernel/utl_assert.h"

namespace {

struct FieldDef {
  uint8_t id;
  uint8_t type;
  uint32_t size;
};

constexpr FieldDef kDefs[GDB_WPTX_FIELDS] = {
    {0, GDB_RAW, 2},      {1, GDB_U16, 2},      {2, GDB_U32, 4},      {3, GDB_UTF16, 512},
    {4, GDB_UTF16, 42},   {5, GDB_UTF16, 202},  {6, GDB_UTF16, 512},  {7, GDB_UTF16, 512},
    {8, GDB_UTF16, 202},  {9, GDB_UTF16, 512},  {10, GDB_UTF16, 512}, {11, GDB_UTF16, 102},
    {12, GDB_UTF16, 26},  {13, GDB_UTF16, 302}, {14, GDB_FLOAT, 4},   {15, GDB_U8, 1},
    {16, GDB_U8, 1},      {17, GDB_UTF16, 130}, {18, GDB_UTF16, 34},  {19, GDB_UTF16, 66},
    {20, GDB_UTF16, 26},  {21, GDB_UTF16, 66},
};

constexpr uint32_t kMaxFieldSize = 2048;
// The settings version below which older waypoint extensions would need
// converting (nothing is converted).
constexpr uint16_t kUpgradeVersion = 41030;
constexpr NVM_tag kVersionTag = 2;

GDB_table g_table;
NVM_cursor g_records[GDB_WPTX_CAPACITY];
uint16_t g_index[GDB_WPTX_CAPACITY];
GDB_field_desc g_descs[GDB_WPTX_FIELDS];
uint16_t g_position[GDB_WPTX_FIELDS];
constexpr uint8_t kDirs[] = {0};

uint64_t sort_key(const FieldDef& d) {
  switch (d.type) {
    case GDB_UTF16: return uint64_t{d.size} + 0x7FFFF7FFu;
    case GDB_UTF8: return uint64_t{d.size} + 0x7FFFEFFFu;
    case GDB_RAW: return uint64_t{d.size} + 0x7FFFDFFFu;
    default: return d.size;
  }
}

// Bytes a value of the field takes: texts up to and with their NUL, other
// types the field size; never more than the field size.
uint32_t value_length(const GDB_field_desc& f, const void* value) {
  if (f.type == GDB_UTF16) {
    const auto* p = static_cast<const uint8_t*>(value);
    uint32_t n = 0;
    while (n + 1 < f.size && (p[n] != 0 || p[n + 1] != 0)) n += 2;
    return std::min(f.size, n + 2);
  }
  if (f.type == GDB_UTF8) {
    const void* nul = std::memchr(value, 0, f.size);
    return nul != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) -
                                                  static_cast<const uint8_t*>(value)) + 1
                          : f.size;
  }
  return f.size;
}

uint16_t settings_version() {
  uint8_t rec[4] = {};
  if (NVM_read_tag(kVersionTag, rec, sizeof rec, nullptr) < 4) return 0;
  return static_cast<uint16_t>(rec[2] | rec[3] << 8);
}

}  // namespace

GDB_table* GDB_udb_wptx_table() { return &g_table; }

uint16_t GDB_udb_wptx_stored_position(uint8_t field_id) {
  return field_id < GDB_WPTX_FIELDS ? g_position[field_id] : GDB_NO_SLOT;
}

void GDB_udb_wptx_init() {
  FieldDef sorted[GDB_WPTX_FIELDS];
  std::copy(std::begin(kDefs), std::end(kDefs), sorted);
  std::stable_sort(std::begin(sorted), std::end(sorted),
                   [](const FieldDef& a, const FieldDef& b) { return sort_key(a) > sort_key(b); });
  for (int i = 0; i < GDB_WPTX_FIELDS; ++i) {
    if (sorted[i].size > kMaxFieldSize) UTL_assert_fatal("GDB_udb_wptx", 445);
    g_position[sorted[i].id] = static_cast<uint16_t>(i);
    g_descs[i] = GDB_field_desc{sorted[i].type, sorted[i].size};
  }
  if (settings_version() < kUpgradeVersion) UTL_assert_warn("gdb_prv_udb_wptx_upgrade_prj", 91);
  GDB_rec_init_table(&g_table, GDB_TAG_WPTX, GDB_WPTX_FIELDS, 1, GDB_WPTX_CAPACITY, g_descs, kDirs,
                     g_records, g_index, 1, 0, 301, 0);
}

void GDB_udb_wptx_load() { GDB_rec_load(&g_table); }

void GDB_udb_wptx_powerdown() {}

uint32_t GDB_udb_wptx_field_size(uint8_t field_id) {
  return field_id < GDB_WPTX_FIELDS ? kDefs[field_id].size : 0;
}

int GDB_udb_wptx_write_field(uint16_t* slot, uint8_t field_id, const void* value) {
  if (field_id >= GDB_WPTX_FIELDS || slot == nullptr || value == nullptr) return 0;
  void* fields[GDB_WPTX_FIELDS] = {};
  TSK_mem_handle h = GDB_rec_alloc_fields(&g_table, fields);
  const uint16_t pos = g_position[field_id];
  const GDB_field_desc& f = g_descs[pos];
  const bool existing = *slot != GDB_NO_SLOT && GDB_rec_read(&g_table, *slot, fields) == GDB_OK;
  std::memset(fields[pos], 0, (f.size & ~3u) + 4);
  std::memcpy(fields[pos], value, value_length(f, value));
  int r;
  if (existing) {
    r = GDB_rec_update(&g_table, *slot, fields);
  } else {
    uint16_t new_slot = GDB_NO_SLOT;
    r = GDB_rec_insert(&g_table, fields, &new_slot);
    if (r == GDB_OK) *slot = new_slot;
  }
  GDB_rec_free_fields(&h);
  return r;
}

int GDB_udb_wptx_read_field(uint16_t slot, uint8_t field_id, void* buffer) {
  if (field_id >= GDB_WPTX_FIELDS || buffer == nullptr) return 0;
  return GDB_rec_read_field(&g_table, slot, buffer, static_cast<uint8_t>(g_position[field_id]));
}

void GDB_udb_wptx_delete(uint16_t* slot) {
  if (slot == nullptr || *slot == GDB_NO_SLOT) return;
  GDB_rec_delete(&g_table, *slot);
  *slot = GDB_NO_SLOT;
}
