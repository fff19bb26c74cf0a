// Numbered storage regions: pieces of device storage addressed by number
// 0..254, each backed by a file of the file layer. Bytes between the end of a
// region's file and its allocated size read as 0xFF, as from erased flash.
// At most 32 regions are open at once; a closed region's slot is reused.
//
// Who may call: any thread. Open and close are serialised by the region-table
// semaphore and hold the caller task's delete lock; reads and size queries of
// one region are serialised by that region's semaphore, reads of different
// regions run in parallel.
#pragma once
#include <cstdint>

#include "kernel/gfs_intf.h"

inline constexpr int GFS_RGN_COUNT = 255;  // region numbers 0..254
inline constexpr int GFS_RGN_SLOTS = 32;

// Results of GFS_rgn_open.
enum : int {
  GFS_RGN_OPENED = 0,
  GFS_RGN_FAILED = 1,        // the file cannot be opened, no slot free, bad number
  GFS_RGN_ALREADY_OPEN = 2,
  GFS_RGN_NO_FILE = 3,       // the file is absent: the region is open and empty
};

// Clears every table and creates the region-table semaphore (GFS_powerup).
void GFS_rgn_init();
// Binds region n to the file at path (read and write, else read only). All 32
// slots in use is a fatal assertion report (result 1 when it returns).
int GFS_rgn_open(uint8_t kind, uint32_t n, const char16_t* path);
// Closes region n; nothing when it is not open.
void GFS_rgn_close(uint32_t n);
// Closes every open region (GFS_powerdown).
void GFS_rgn_close_all();
// Reads length bytes at offset: file bytes, then 0xFF up to the allocated
// size. Answers the bytes delivered; 0 when the region is not open.
uint32_t GFS_rgn_read(uint32_t n, uint32_t offset, uint32_t length, void* buffer);
// exact: the file's size; else its whole 512-byte blocks plus the volume's
// extra size. 0 when not open or without a file.
uint64_t GFS_rgn_get_size(uint32_t n, int exact);
// The region's file handle; nullptr when not open or without a file.
GFS_handle GFS_rgn_get_file(uint32_t n);

// The number of 0xFF bytes that follow the file's bytes in a read of length
// bytes at offset, for a file of file_size bytes in a region of allocated
// bytes (0 when the request ends before the file does or starts past the
// allocation).
uint32_t GFS_rgn_fill_count(uint32_t offset, uint32_t length, uint64_t file_size, uint64_t allocated);
