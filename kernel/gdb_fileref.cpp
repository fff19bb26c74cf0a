// File references (module gdb_fileref): a record table of {path, use count}
// under settings tag 303. Adding a path raises its use count or makes a new
// record; releasing lowers it, and the last release deletes the file and the
// record. The file-reference lock spans each whole add and release (find,
// read, change and write), so concurrent users of one path never lose a
// count or add the path twice. Also the record tables' power hooks.
#include <cstring>

#include "kernel/gdb_files.h"
#include "kernel/gfs_intf.h"
#include "kernel/nvm_errlog.h"
#include "kernel/tsk_sem.h"
#include "text/uni_char.h"

namespace {

constexpr GDB_field_desc kFields[] = {
    {GDB_UTF16, 510},  // the file's path (key)
    {GDB_RAW, 4},      // use count, a u32
};
constexpr uint8_t kDirs[] = {0};
enum { kPath = 0, kCount = 1 };

GDB_table g_table;
NVM_cursor g_records[GDB_FILEREF_CAPACITY];
uint16_t g_index[GDB_FILEREF_CAPACITY];
TSK_sem g_lock;

// Field buffers of one record, freed with the scope.
class Fields {
 public:
  Fields() : handle_(GDB_rec_alloc_fields(&g_table, ptr_)) {}
  ~Fields() { GDB_rec_free_fields(&handle_); }
  Fields(const Fields&) = delete;
  Fields& operator=(const Fields&) = delete;
  void* const* all() const { return ptr_; }
  char16_t* path() const { return static_cast<char16_t*>(ptr_[kPath]); }
  uint32_t count() const {
    uint32_t c;
    std::memcpy(&c, ptr_[kCount], sizeof c);
    return c;
  }
  void set_count(uint32_t c) const { std::memcpy(ptr_[kCount], &c, sizeof c); }
 private:
  void* ptr_[2] = {};
  TSK_mem_handle handle_;
};

class RefLock {
 public:
  RefLock() { TSK_sem_take(&g_lock); }
  ~RefLock() { TSK_sem_give(&g_lock); }
  RefLock(const RefLock&) = delete;
  RefLock& operator=(const RefLock&) = delete;
};

// The path, at most GDB_PATH_CHARS characters, into a field buffer.
void put_path(const Fields& f, const char16_t* path) {
  UNI_str_ncpy(f.path(), path, GDB_PATH_CHARS);
  f.path()[GDB_PATH_CHARS] = 0;
}

// Slot of the path in the fields; GDB_NO_SLOT when absent.
uint16_t find_slot(const Fields& f) {
  uint16_t position = GDB_NO_SLOT;
  if (GDB_rec_find(&g_table, 0, f.all(), &position) != GDB_OK) return GDB_NO_SLOT;
  return GDB_rec_get_slot(&g_table, position);
}

}  // namespace

GDB_table* GDB_fileref_table() { return &g_table; }

void GDB_fileref_init() {
  GDB_rec_init_table(&g_table, GDB_TAG_FILEREF, 2, 1, GDB_FILEREF_CAPACITY, kFields, kDirs,
                     g_records, g_index, 1, 0, 0, 1);
  TSK_sem_create(&g_lock);
}

void GDB_fileref_load() { GDB_rec_load(&g_table); }

int GDB_fileref_add(uint16_t* out, const char16_t* path) {
  if (out == nullptr) return 0;
  *out = GDB_NO_SLOT;
  if (path == nullptr) return 0;
  Fields f;
  put_path(f, path);
  RefLock hold;
  const uint16_t slot = find_slot(f);
  if (slot != GDB_NO_SLOT) {
    Fields stored;
    if (GDB_rec_read(&g_table, slot, stored.all()) == GDB_OK) {
      stored.set_count(stored.count() + 1);
      const int r = GDB_rec_update(&g_table, slot, stored.all());
      if (r == GDB_OK) {
        *out = slot;
        return 1;
      }
      NVM_errlog_printf("gdb_fileref: use count of slot %u not stored (result %d)",
                        static_cast<unsigned>(slot), r);
      return 0;
    }
  }
  f.set_count(1);
  uint16_t new_slot = GDB_NO_SLOT;
  const int r = GDB_rec_insert(&g_table, f.all(), &new_slot);
  if (r != GDB_OK) {
    NVM_errlog_printf("gdb_fileref: file reference not stored (result %d, %u records)", r,
                      static_cast<unsigned>(GDB_rec_get_count(&g_table)));
    return 0;
  }
  *out = new_slot;
  return 0;
}

int GDB_fileref_release(uint16_t* reference) {
  if (reference == nullptr || *reference == GDB_NO_SLOT) return 0;
  RefLock hold;
  Fields f;
  if (GDB_rec_read(&g_table, *reference, f.all()) != GDB_OK) {
    *reference = GDB_NO_SLOT;
    return 0;
  }
  const uint32_t c = f.count();
  if (c > 0) {
    f.set_count(c - 1);
    GDB_rec_update(&g_table, *reference, f.all());
  }
  if (c > 1) return 0;
  const int deleted = GFS_delete(f.path()) == GFS_OK ? 1 : 0;
  GDB_rec_delete(&g_table, *reference);
  *reference = GDB_NO_SLOT;
  return deleted;
}

uint16_t GDB_fileref_find(const char16_t* path) {
  if (path == nullptr) return GDB_NO_SLOT;
  Fields f;
  put_path(f, path);
  return find_slot(f);
}

void GDB_powerup() {
  GDB_file_cache_init();
  GDB_fileref_init();
}

void GDB_start() {
  GDB_file_cache_load();
  GDB_fileref_load();
}

void GDB_powerdown() {}
