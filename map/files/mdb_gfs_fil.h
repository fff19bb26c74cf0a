// Map sub-files held as plain files of the file layer (handles of mode 1):
// the close, positioned read, seek and tell the readers use on them. Calls
// with a handle of another mode are caller errors and end in a fatal
// assertion (source "mdb_gfs_fil").
#pragma once
#include <cstdint>

#include "kernel/gfs_intf.h"

inline constexpr uint32_t MDB_MODE_PLAIN = 1;

// Closes the file: 0. Another mode, or a failing close, is fatal.
int MDB_file_close(GFS_handle file, uint32_t mode);
// Reads n bytes at the 64-bit offset (high:low); with mode 1 and a negative
// high word, at the current position. 0 when all n bytes were read, else 1.
int MDB_file_read_at(GFS_handle file, uint32_t mode, uint32_t offset_low, int32_t offset_high, void* buffer,
                     uint32_t n);
// Moves to the 64-bit offset from the origin (0 begin, 1 current, other end)
// and answers the new position. Another mode or a failing seek is a fatal
// assertion.
int64_t MDB_file_seek(GFS_handle file, uint32_t mode, uint32_t offset_low, int32_t offset_high, int origin);
// The current position for mode 1, else -1.
int64_t MDB_file_tell(GFS_handle file, uint32_t mode);
