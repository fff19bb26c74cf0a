// Internal to map/files: the container's module-level state shared by the
// mounting code (fil_disk), the sector cache (fil_cache), the file handles
// (fil_file), the disk reads (fil_read) and the image discovery
// (fil_init_dyn_maps). Everything here is guarded by the container lock
// except the dynamic-slot table, which the dynamic-map semaphore guards.
#pragma once
#include <cstdint>
#include <string>

#include "kernel/gfs_intf.h"
#include "kernel/tsk_mem.h"
#include "kernel/tsk_sem.h"
#include "map/files/fil_intf.h"
#include "platform/plat_thread.h"

// Slot table entry.
struct FIL_slot_entry {
  uint8_t no_bitmap;          // 1: mount without a block allocation bitmap
  uint8_t closed;             // 1: leave the image closed
  uint8_t internal;           // 1 for images on volume 0
  uint8_t reserved;
  const uint8_t* memory;      // memory-resident image, null when read from a file
};

// One record per partition of every slot (disk index slot + 99 p).
struct FIL_disk {
  uint8_t mounted;
  uint8_t sector_shift;
  uint8_t block_shift;
  uint8_t hdr08[2];
  uint8_t hdr0A[2];
  uint8_t hdr0E;
  uint8_t dir_start_byte;     // partition header byte 0x40
  uint8_t part_number[9];
  char description[51];
  uint8_t flags;              // FIL_DISK_CONTIGUOUS
  uint16_t dir_sectors;       // directory sectors in use
  uint16_t sector_size;       // 512
  uint16_t sector_mask;       // 511
  uint16_t block_mask;        // sectors per block - 1
  uint16_t blocks;
  uint16_t used_blocks;       // 0 when a bitmap is kept
  uint8_t hdr3B, hdr3C;
  uint16_t hdr39;
  uint16_t hdr3D;
  uint8_t hdr3E, hdr3F;
  uint16_t date20, date22;
  uint16_t slot;
  uint32_t first_sector;      // of the partition in the image
  uint32_t sectors_per_entry; // 240 x sectors per block
  uint32_t bytes_per_entry;
  uint32_t dir_start;         // partition-relative (0 in the header means 256)
  uint32_t* bitmap;           // block allocation bitmap or null
};

struct FIL_dircache_entry {
  char name[11];
  uint8_t flags;              // bit 6 valid
  uint8_t part;
  uint16_t index;             // directory sector of the entry
  uint16_t disk;
  uint32_t stamp;
};

struct FIL_cache_entry {
  FIL_cache_entry* next;      // list links (free, in use or idle)
  FIL_cache_entry* prev;
  FIL_cache_entry* hash_next;
  uint32_t sector;            // absolute image sector, FIL_NO_SECTOR none
  uint16_t slot;
  uint16_t users;
  uint8_t* buffer;            // 512 bytes
  uint8_t list;               // which list holds it (fil_cache.cpp)
};

struct FIL_list {
  FIL_cache_entry* head = nullptr;
  FIL_cache_entry* tail = nullptr;
  uint32_t count = 0;
};

// A dynamic image (one movable-memory block per dynamic slot).
struct FIL_dyn_image {
  GFS_handle file;
  uint8_t volume;
  uint8_t owns_file;          // 0 when the file belongs to storage region 52
  char16_t path[261];         // "%d:%s\Map\%s" program path
};

// A fixed image of slots 0..4.
struct FIL_fixed_image {
  plat::File* file = nullptr;     // null when closed
  const uint8_t* memory = nullptr;
  std::u16string path;            // OS (device) path, up to 260 characters
};

// Read-ahead buffer of a fixed slot: 8 sectors.
struct FIL_read_ahead {
  uint8_t* data = nullptr;        // 4096 bytes inside the shared area
  uint32_t first = FIL_NO_SECTOR; // first sector buffered
  uint32_t valid = 0;             // bytes read (short at the image's end)
};

inline constexpr int FIL_FIXED_SLOTS = 5;
inline constexpr uint32_t FIL_READ_AHEAD = 4096;

struct FIL_container {
  // Slot table and roles (Part of the container; discovery sets them).
  FIL_slot_entry slots[FIL_SLOT_COUNT];
  uint8_t roles[FIL_SLOT_COUNT];
  int first_dynamic = 5;
  int last_dynamic = 5;
  // Disks, handles, directory cache.
  FIL_disk disks[FIL_DISK_COUNT];
  FIL_file files[FIL_FILE_COUNT];
  FIL_dircache_entry dircache[FIL_DIRCACHE_COUNT];
  uint32_t dircache_clock = 0;
  // Bitmap pool (none on this device).
  uint32_t* pool = nullptr;
  uint32_t pool_words = 0;
  // Sector cache.
  FIL_cache_entry* entries = nullptr;
  uint32_t entry_count = 0;
  FIL_cache_entry** buckets = nullptr;
  uint32_t hash_bits = 0;
  FIL_list free_list, in_use, idle;   // idle: most recently released first
  // Image files.
  FIL_fixed_image fixed[FIL_FIXED_SLOTS];
  FIL_read_ahead read_ahead[FIL_FIXED_SLOTS];
  TSK_mem_handle dyn[FIL_SLOT_COUNT];  // FIL_dyn_image records
  TSK_sem dyn_sem[FIL_SLOT_COUNT];     // serialise seek + read of each dynamic image
  TSK_sem dyn_map_sem;                 // guards the dynamic-slot table
  std::u16string internal_folder;      // storage cards of this name hold no fixed images
  // Memory owned by FIL_init.
  uint8_t* cache_region = nullptr;
  FIL_cache_entry** bucket_mem = nullptr;
  uint8_t* read_ahead_area = nullptr;
  bool initialised = false;
  FIL_stats stats;
};

FIL_container& fil_state();
// The container lock (recursive).
plat::CriticalSection& fil_lock();

// The dynamic record of a slot, or null (no locking).
FIL_dyn_image* fil_dyn_record(int slot);

// Sector-cache internals for the directory code: holds an image sector of
// the slot (read when missing) and gives it back.
int fil_cache_acquire(int slot, uint32_t image_sector, FIL_cache_entry** out);
void fil_cache_put(FIL_cache_entry* e);
// Drops every cached sector of the slot (none may be in use).
void fil_cache_drop_slot(int slot);
// Closes every open handle on the slot.
void fil_close_slot_files(int slot);
// Internal directory search (see FIL_dir_search); found gets the sector.
int fil_dir_find(int disk, const char name[11], uint32_t start, uint16_t part, bool restart, uint32_t* found);
// The cached lookup with an explicit start sector.
int fil_dir_lookup_at(int disk, const char name[11], uint32_t start, uint16_t part, bool restart,
                      uint32_t* found);
