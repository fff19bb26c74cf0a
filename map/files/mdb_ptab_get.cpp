// The packed lookup tables of an open map and the reference lists of its
// objects. The tables lie one after another in LBL section 12, each led by
// its length; tables 0-3 are read once and kept in the map context, others
// are read for the caller. A reference list is a bit stream in the RGN
// sub-file: one bit "single", else a 3-bit count - 1, then per entry an
// index of k bits (index - 1; k bits hold the count of LBL section 26
// minus one, at least 1) and a 5-bit kind.
#include <cstring>

#include "map/files/mdb_bits.h"
#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_ptab.h"

namespace {

constexpr uint8_t kVarlenLength[8] = {4, 1, 2, 1, 3, 1, 2, 1};

// The length of the sub-file behind a handle (0 when unknown).
uint32_t subfile_length(const MDB_subfile& sf) {
  if (sf.mode == MDB_MODE_MEMORY) return sf.ptr ? MDB_mem_image_record().words[0] : 0;
  const int32_t end = MDB_subfile_seek(sf.ptr, sf.mode, 0, 2);
  return end > 0 ? static_cast<uint32_t>(end) : 0;
}

// Reads table n of the map into a new handle.
int read_table(MDB_map_ctx* map, uint32_t n, uint32_t flags, TSK_mem_handle* out) {
  const MDB_lbl_section& s = map->lbl_hdr.sect[12];
  const MDB_subfile& sf = map->lbl;
  if (!MDB_subfile_is_open(sf.ptr, sf.mode) || s.size == 0) return 1;
  uint64_t end = uint64_t(s.offset) + s.size;
  const uint32_t length = subfile_length(sf);
  if (length && end > length) end = length;
  uint64_t pos = s.offset;
  for (uint32_t i = 0;; ++i) {
    uint8_t head[4] = {};
    if (pos >= end) return 1;
    const uint32_t avail = static_cast<uint32_t>(end - pos < 4 ? end - pos : 4);
    int rc = MDB_subfile_read(sf.ptr, sf.mode, static_cast<int32_t>(pos), head, avail);
    if (rc != 0) return rc;
    const uint32_t len = kVarlenLength[head[0] & 7];
    if (len > avail) return 1;
    const uint32_t next = MDB_le_value(head + 1, len - 1);
    const uint32_t b = head[0];
    const uint32_t body = (b & 1) ? b >> 1 : (b & 2) ? (b >> 2) | next << 6 : (b >> 3) | next << 5;
    const uint64_t total = uint64_t(len) + body;
    if (pos + total > end) return 1;
    if (i == n) {
      TSK_mem_handle h = TSK_mem_alloc(static_cast<uint32_t>(total), flags | TSK_MEM_MAY_FAIL);
      void* data = TSK_mem_lock(h);
      if (!data) {
        TSK_mem_free(&h);
        return 1;
      }
      rc = MDB_subfile_read(sf.ptr, sf.mode, static_cast<int32_t>(pos), data, static_cast<uint32_t>(total));
      if (rc != 0) {
        TSK_mem_free(&h);
        return rc;
      }
      *out = h;
      return 0;
    }
    pos += total;
  }
}

// The stored table's length in bytes (its varlen and body).
uint32_t table_length(TSK_mem_handle h) {
  const auto* p = static_cast<const uint8_t*>(TSK_mem_lock(h));
  if (!p) return 0;
  const uint32_t len = kVarlenLength[p[0] & 7];
  const uint32_t b = p[0];
  const uint32_t next = MDB_le_value(p + 1, len - 1);
  return len + ((b & 1) ? b >> 1 : (b & 2) ? (b >> 2) | next << 6 : (b >> 3) | next << 5);
}

// The bits needed for index values up to the count of LBL section 26 - 1.
uint32_t index_bits(const MDB_map_ctx* map) {
  const uint32_t n = map->lbl_hdr.sect[26].count;
  uint32_t v = n ? n - 1 : 0, k = 0;
  while (v) {
    ++k;
    v >>= 1;
  }
  return k ? k : 1;
}

// Opens the bit reader behind the list's varlen and reads its count.
int open_list(MDB_map_ctx* map, uint32_t offset, MDB_bits* b, uint32_t* count) {
  if (!MDB_subfile_is_open(map->rgn.ptr, map->rgn.mode)) return 1;
  if (MDB_bits_open(map->rgn.ptr, map->rgn.mode, offset, 0, b) != 0) return 1;
  uint32_t skip, single;
  if (MDB_bits_read_varuint(b, &skip) != 0 || MDB_bits_read(b, &single, 1) != 0) return 1;
  if (single) {
    *count = 1;
    return 0;
  }
  uint32_t c;
  if (MDB_bits_read(b, &c, 3) != 0) return 1;
  *count = c + 1;
  return 0;
}

int read_entry(MDB_bits* b, uint32_t k, MDB_ref_entry* e) {
  uint32_t index, kind;
  if (MDB_bits_read(b, &index, k) != 0 || MDB_bits_read(b, &kind, 5) != 0) return 1;
  e->index = index + 1;
  e->kind = static_cast<uint8_t>(kind);
  return 0;
}

}  // namespace

int MDB_ptab_get(MDB_map_ctx* map, uint32_t n, uint8_t* owned, TSK_mem_handle* mem) {
  if (!map || !owned || !mem) return 1;
  *owned = 0;
  *mem = nullptr;
  if (n < 4) {
    if (!map->ptab[n]) {
      const int rc = read_table(map, n, TSK_MEM_GLOBAL, &map->ptab[n]);
      if (rc != 0) return rc;
    }
    *owned = 1;
    *mem = map->ptab[n];
    return 0;
  }
  return read_table(map, n, 0, mem);
}

int MDB_ptab_open(MDB_map_ctx* map, uint32_t n, MDB_ptab* ptab, uint8_t* owned) {
  uint8_t own = 0;
  if (owned) *owned = 0;
  if (!map || !ptab) return 1;
  TSK_mem_handle h = nullptr;
  const int rc = MDB_ptab_get(map, n, &own, &h);
  if (rc != 0) return rc;
  if (MDB_ptab_layout(h, table_length(h), ptab) != 0) {
    if (!own) TSK_mem_free(&h);
    return 1;
  }
  if (owned) *owned = own;
  return 0;
}

int MDB_read_ref_list(MDB_map_ctx* map, uint32_t offset, uint32_t n, MDB_ref_entry* entry) {
  if (!map || !entry) return 1;
  MDB_bits b;
  uint32_t count;
  if (open_list(map, offset, &b, &count) != 0) return 1;
  if (n >= count) return 1;
  const uint32_t k = index_bits(map);
  for (uint32_t i = 0; i <= n; ++i)
    if (read_entry(&b, k, entry) != 0) return 1;
  return 0;
}

int MDB_read_ref_lists(MDB_map_ctx* map, uint32_t offset, uint32_t* count, uint32_t capacity,
                       MDB_ref_entry* entries) {
  if (!map) return 1;
  MDB_bits b;
  uint32_t c;
  if (open_list(map, offset, &b, &c) != 0) return 1;
  if (count) *count = c;
  if (!entries) return 0;
  if (c > capacity) return 1;
  const uint32_t k = index_bits(map);
  for (uint32_t i = 0; i < c; ++i)
    if (read_entry(&b, k, &entries[i]) != 0) return 1;
  return 0;
}
