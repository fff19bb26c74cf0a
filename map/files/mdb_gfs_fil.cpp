// Map sub-files held as plain files of the file layer (mode 1 handles): close,
// positioned read, seek and tell on top of the file layer's calls.
#include "map/files/mdb_gfs_fil.h"

#include "kernel/utl_assert.h"

namespace {
constexpr const char* kSource = "mdb_gfs_fil";
}

int MDB_file_close(GFS_handle file, uint32_t mode) {
  if (mode != MDB_MODE_PLAIN || GFS_close(file) != GFS_OK) UTL_assert_fatal(kSource, __LINE__);
  return 0;
}

int MDB_file_read_at(GFS_handle file, uint32_t mode, uint32_t offset_low, int32_t offset_high, void* buffer,
                     uint32_t n) {
  if (!(mode == MDB_MODE_PLAIN && offset_high < 0)) {
    if (GFS_seek(file, offset_low, offset_high, GFS_SEEK_SET) != GFS_OK) return 1;
  }
  if (n == 0) return 0;
  return GFS_read(file, buffer, n) == n ? 0 : 1;
}

int64_t MDB_file_seek(GFS_handle file, uint32_t mode, uint32_t offset_low, int32_t offset_high, int origin) {
  const int whence = origin == 0 ? GFS_SEEK_SET : origin == 1 ? GFS_SEEK_CUR : GFS_SEEK_END;
  if (mode != MDB_MODE_PLAIN || GFS_seek(file, offset_low, offset_high, whence) != GFS_OK) {
    UTL_assert_fatal(kSource, __LINE__);
  }
  return static_cast<int64_t>(GFS_tell(file));
}

int64_t MDB_file_tell(GFS_handle file, uint32_t mode) {
  if (mode != MDB_MODE_PLAIN) return -1;
  const uint64_t pos = GFS_tell(file);
  return pos == ~uint64_t(0) ? -1 : static_cast<int64_t>(pos);
}
