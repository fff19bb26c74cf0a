// The download cache (GDB_file_cache): a record table of {name, path of the
// cached file, last use, kind} under settings tag 305 with room for 24
// entries. Storing a name that is cached replaces its entry; a new name
// takes a free entry or, when all are taken, the one used longest ago.
// Replacing an entry deletes its old file when the path changes. A lookup
// whose file has vanished removes the entry.
#include <cstring>

#include "kernel/gdb_files.h"
#include "kernel/gfs_intf.h"
#include "platform/plat_mem.h"
#include "text/uni_char.h"
#include "text/uni_coll.h"
#include "text/utl_cnv_time.h"

namespace {

constexpr GDB_field_desc kFields[] = {
    {GDB_UTF16, 510},  // name (key)
    {GDB_UTF16, 510},  // path of the cached file
    {GDB_U32, 4},      // last use, seconds of the time base
    {GDB_U8, 1},       // the caller's kind byte
};
constexpr uint8_t kDirs[] = {0};
enum { kName = 0, kPath = 1, kLastUse = 2, kKind = 3 };
constexpr int kPathUnits = 255;  // units compared: the field size in characters

GDB_table g_table;
NVM_cursor g_records[GDB_FILE_CACHE_CAPACITY];
uint16_t g_index[GDB_FILE_CACHE_CAPACITY];

class Fields {
 public:
  Fields() : handle_(GDB_rec_alloc_fields(&g_table, ptr_)) {}
  ~Fields() { GDB_rec_free_fields(&handle_); }
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;
  void* const* all() const { return ptr_; }
  char16_t* text(int field) const { return static_cast<char16_t*>(ptr_[field]); }
  void set_text(int field, const char16_t* s) const {
    UNI_str_ncpy(text(field), s, GDB_PATH_CHARS);
    text(field)[GDB_PATH_CHARS] = 0;
  }
  uint32_t last_use() const {
    uint32_t v;
    std::memcpy(&v, ptr_[kLastUse], sizeof v);
    return v;
  }
  void set_last_use(uint32_t v) const { std::memcpy(ptr_[kLastUse], &v, sizeof v); }
  uint8_t kind() const { return *static_cast<const uint8_t*>(ptr_[kKind]); }
  void set_kind(uint8_t k) const { *static_cast<uint8_t*>(ptr_[kKind]) = k; }
 private:
  void* ptr_[4] = {};
  TSK_mem_handle handle_;
};

uint32_t now() {
  uint32_t t = 0;
  UTL_get_current_time(&t);
  return t;
}

// Slot of the name in the fields; GDB_NO_SLOT when it is not cached.
uint16_t find_slot(const Fields& f) {
  uint16_t position = GDB_NO_SLOT;
  if (GDB_rec_find(&g_table, 0, f.all(), &position) != GDB_OK) return GDB_NO_SLOT;
  return GDB_rec_get_slot(&g_table, position);
}

// The entry used longest ago: the smallest last use over the slots in
// order, the first of equal ones; slots that do not read are passed over.
uint16_t least_recent_slot() {
  uint16_t victim = GDB_NO_SLOT;
  uint32_t oldest = 0;
  uint32_t t = 0;
  for (uint16_t s = 0; s < GDB_FILE_CACHE_CAPACITY; ++s) {
    if (GDB_rec_read_field(&g_table, s, &t, kLastUse) != GDB_OK) continue;
    if (victim == GDB_NO_SLOT || t < oldest) {
      victim = s;
      oldest = t;
    }
  }
  return victim;
}

// Gives an entry the new fields; its old file goes when the path changes.
int replace(uint16_t slot, const Fields& f) {
  Fields old;
  if (GDB_rec_read_field(&g_table, slot, old.text(kPath), kPath) == GDB_OK &&
      UNI_str_ncoll(old.text(kPath), f.text(kPath), kPathUnits, 2) != 0) {
    GFS_delete(old.text(kPath));
  }
  f.set_last_use(now());
  return GDB_rec_update(&g_table, slot, f.all());
}

}  // namespace

GDB_table* GDB_file_cache_table() { return &g_table; }

void GDB_file_cache_init() {
  GDB_rec_init_table(&g_table, GDB_TAG_FILE_CACHE, 4, 1, GDB_FILE_CACHE_CAPACITY, kFields, kDirs,
                     g_records, g_index, 1, 0, 0, 1);
}

void GDB_file_cache_load() { GDB_rec_load(&g_table); }

// A cached name is replaced in place, also when the cache is full: making
// room first would evict (and delete the file of) an unrelated entry and
// then fail on the duplicate name.
int GDB_file_cache_store(const char16_t* name, const char16_t* path, uint8_t kind) {
  if (name == nullptr || path == nullptr) return GDB_FAILED;
  Fields f;
  f.set_text(kName, name);
  f.set_text(kPath, path);
  f.set_last_use(now());
  f.set_kind(kind);
  uint16_t slot = find_slot(f);
  if (slot != GDB_NO_SLOT) return replace(slot, f);
  if (GDB_rec_get_count(&g_table) < GDB_FILE_CACHE_CAPACITY) {
    const int r = GDB_rec_insert(&g_table, f.all(), &slot);
    if (r != GDB_DUPLICATE) return r;
    return replace(slot, f);
  }
  slot = least_recent_slot();
  if (slot == GDB_NO_SLOT) return GDB_FAILED;
  return replace(slot, f);
}

int GDB_file_cache_lookup(const char16_t* name, uint8_t* out_kind, char16_t** out_path) {
  if (out_path == nullptr) return 0;
  *out_path = nullptr;
  if (name == nullptr) return 0;
  Fields f;
  f.set_text(kName, name);
  const uint16_t slot = find_slot(f);
  if (slot == GDB_NO_SLOT || GDB_rec_read(&g_table, slot, f.all()) != GDB_OK) return 0;
  const int units = UNI_str_len(f.text(kPath)) + 1;
  auto* copy = static_cast<char16_t*>(plat::mem_alloc(sizeof(char16_t) * units));
  if (copy == nullptr) return 0;
  std::memcpy(copy, f.text(kPath), sizeof(char16_t) * units);
  GFS_handle h = GFS_INVALID_HANDLE;
  if (GFS_open(copy, GFS_OPEN_READ, &h) == GFS_OK) {
    GFS_close(h);
    if (out_kind != nullptr) *out_kind = f.kind();
    f.set_last_use(now());
    GDB_rec_update(&g_table, slot, f.all());
    *out_path = copy;
    return 1;
  }
  plat::mem_free(copy);
  GDB_rec_delete(&g_table, slot);
  return 0;
}
