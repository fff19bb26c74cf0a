// libFuzzer target: a record table loaded from arbitrary stored records.
// The input is a list of records, each a little-endian u16 length and that
// many bytes (a length past the input's end takes what is left; length 0 is
// skipped). The first input byte chooses the table: even - a test table with
// every field type and two keys (UTF-16 text and i32, 16 slots); odd - the
// waypoint-extension table. The records are stored under the table's tag,
// the table is loaded, and then every record must read back, be found again
// by its own keys, and delete cleanly. A crash, a read past a record or a
// fatal assertion (an exception out of the target) is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "kernel/gdb_rec.h"
#include "kernel/gdb_udb_wptx.h"
#include "kernel/nvm_intf.h"
#include "kernel/tsk_ctrl.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"

namespace {

constexpr NVM_tag kTestTag = 3950;
constexpr uint16_t kTestCapacity = 16;
const GDB_field_desc kFields[] = {
    {GDB_UTF16, 20}, {GDB_I32, 4},   {GDB_UTF8, 8},  {GDB_RAW, 3},  {GDB_FLOAT, 4},
    {GDB_U16, 2},    {GDB_I8, 1},    {GDB_U32, 4},   {GDB_I16, 2},  {GDB_U8, 1},
};
constexpr uint8_t kFieldCount = sizeof kFields / sizeof kFields[0];
const uint8_t kDirs[] = {0, 1};

GDB_table g_table;
NVM_cursor g_records[kTestCapacity];
uint16_t g_index[kTestCapacity];

void setup() {
  static const bool done = [] {
    namespace fs = std::filesystem;
    static const fs::path root = fs::temp_directory_path() / ("vek-fuzz-" + std::to_string(std::random_device{}()));
    fs::create_directories(root);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    });
    plat::root_set(root.string());
    plat::debug_set_quiet(true);
    TSK_init();
    NVM_start();
    const uint8_t version[4] = {0, 0, 0xB4, 0xD7};  // 55220: no upgrade warning
    NVM_cursor cursor = nullptr;
    NVM_set_tag(2, version, sizeof version, &cursor);
    GDB_rec_init_table(&g_table, kTestTag, kFieldCount, 2, kTestCapacity, kFields, kDirs, g_records, g_index, 1, 0,
                       0, 0);
    GDB_udb_wptx_init();
    return true;
  }();
  (void)done;
}

// Reads every record back, finds it by its own keys and deletes it.
void exercise(GDB_table* t) {
  void* fields[256];
  TSK_mem_handle h = GDB_rec_alloc_fields(t, fields);
  const uint16_t count = GDB_rec_get_count(t);
  for (uint16_t p = 0; p < count; ++p) {
    const uint16_t slot = GDB_rec_get_slot(t, p);
    if (GDB_rec_read(t, slot, fields) != GDB_OK) __builtin_trap();
    for (uint8_t f = 0; f < t->field_count; ++f) GDB_rec_read_field(t, slot, fields[f], f);
    uint16_t position = 0;
    if (GDB_rec_find(t, 0, fields, &position) != GDB_OK) __builtin_trap();
    GDB_rec_compare_keys(t, fields, slot);
  }
  while (GDB_rec_get_count(t) > 0) GDB_rec_delete(t, GDB_rec_get_slot(t, 0));
  GDB_rec_free_fields(&h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  if (size == 0) return 0;
  const bool wptx = (data[0] & 1) != 0;
  GDB_table* table = wptx ? GDB_udb_wptx_table() : &g_table;
  // Every record goes, also those of the last run (the tables reload).
  NVM_discard_all(0);
  size_t at = 1;
  while (at + 2 <= size) {
    size_t n = static_cast<size_t>(data[at] | data[at + 1] << 8);
    at += 2;
    if (n > size - at) n = size - at;
    if (n > 0) {
      NVM_cursor cursor = nullptr;
      NVM_set_tag(table->db_id, data + at, static_cast<uint32_t>(n), &cursor);
    }
    at += n;
  }
  GDB_rec_load(table);
  exercise(table);
  return 0;
}
