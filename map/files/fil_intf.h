// The map image container: map image files mounted as disks whose sub-files
// are opened and read by name through container file handles.
//
// An image is a disk image: a 512-byte header sector ("DSKIMG" or "DSDIMG",
// partition table at 0x1BE), and in each of up to four partitions a header
// sector ("KELVOR"), a directory of 512-byte entries and data blocks of
// 2^shift sectors. Each of the 99 image slots holds one image; partition p
// of slot s is disk s + 99 p. Sectors come from the image files through the
// shared sector cache (4292 sectors, hashed, least recently released first
// to go). The container is read-only: every path that would write fails.
//
// Results: 0 success, -1 failure, -2 read past a file's end, -3 not found
// (or, for a disk read, no image file open).
//
// Who may call: any thread. Every operation that touches the container state
// takes the container lock (a recursive critical section); map drawing,
// search and routing read concurrently. A container file handle belongs to
// the one context that opened it.
#pragma once
#include <cstdint>

namespace plat { struct File; }

inline constexpr int FIL_SLOT_COUNT = 99;
inline constexpr int FIL_PARTITIONS = 4;
inline constexpr int FIL_DISK_COUNT = FIL_SLOT_COUNT * FIL_PARTITIONS;  // 396
inline constexpr int FIL_FILE_COUNT = 196;
inline constexpr int FIL_DIRCACHE_COUNT = 196;
inline constexpr int FIL_CACHE_ENTRIES = 4292;
inline constexpr int FIL_HASH_BITS = 13;
inline constexpr uint32_t FIL_SECTOR = 512;
inline constexpr uint32_t FIL_BLOCKS_PER_ENTRY = 240;
inline constexpr uint16_t FIL_ANY_PART = 0xFFFF;
inline constexpr uint16_t FIL_NO_ENTRY = 0xFFFF;
inline constexpr uint16_t FIL_NO_BLOCK = 0xFFFF;
inline constexpr uint32_t FIL_NO_SECTOR = 0xFFFFFFFFu;

enum : int { FIL_OK = 0, FIL_ERR = -1, FIL_ERR_PAST_END = -2, FIL_ERR_NOT_FOUND = -3 };

// Slot roles.
enum : uint8_t {
  FIL_ROLE_BASE = 3,        // base map image (slot 0)
  FIL_ROLE_REGION19 = 19,   // image held in storage region 19 (slot 3)
  FIL_ROLE_ALIAS49 = 23,    // looked up as 49
  FIL_ROLE_PRELOAD1 = 49,   // preloaded images (slots 1, 2)
  FIL_ROLE_PRELOAD2 = 50,
  FIL_ROLE_MODULE = 51,     // slot 4
  FIL_ROLE_DYNAMIC = 52,    // image found on a storage volume
  FIL_ROLE_FREE = 255,      // free dynamic slot
};

// File handle flags.
enum : uint8_t {
  FIL_FLAG_DIR_MASK = 0x03,   // bits 0-1 from the directory entry
  FIL_FLAG_READ_ONLY = 0x02,
  FIL_FLAG_OPEN = 0x40,
  FIL_FLAG_CHANGED = 0x80,
};

// Disk record flags.
enum : uint8_t { FIL_DISK_CONTIGUOUS = 0x01 };

struct FIL_cache_entry;

// A container file handle (196 of them).
struct FIL_file {
  char name[11];              // 8.3 without the dot, space-padded ('?' while a pattern)
  uint8_t flags;              // FIL_FLAG_*
  uint32_t size;              // bytes
  uint32_t position;          // read position
  uint32_t buffered_sector;   // file sector in the buffer; FIL_NO_SECTOR none
  uint32_t start;             // directory sector of the first entry, or first data sector (contiguous)
  uint32_t current_sector;    // image sector of the buffer
  uint8_t* buffer;            // the 512-byte sector buffer in use
  uint16_t first_entry;       // directory sector of part 0 (FIL_NO_ENTRY none)
  uint16_t disk;              // slot + 99 x partition
  FIL_cache_entry* cache_entry;
};

// The description of a mounted disk (FIL_get_disk_info).
struct FIL_disk_info {
  uint16_t sector_size;
  uint16_t sectors_per_block;
  uint16_t blocks;
  uint16_t used_blocks;
  uint8_t hdr08[2];           // image header bytes 0x08-0x09
  uint8_t hdr0A[2];           // 0x0A-0x0B
  uint8_t hdr0E;              // 0x0E
  uint8_t dir_start;          // partition header byte 0x40
  uint8_t part_number[9];     // image header 0x30-0x38
  uint8_t hdr3B, hdr3C;       // image header bytes
  uint16_t hdr39;             // image header u16 at 0x39
  uint16_t hdr3D;             // image header byte 0x3D
  uint8_t hdr3E, hdr3F;
  uint8_t month1, day1;       // packed date at 0x20
  uint16_t year1;
  uint8_t month2, day2;       // packed date at 0x22
  uint16_t year2;
  char description[51];
};

// Counters for tests and the benchmark.
struct FIL_stats {
  uint64_t image_reads;       // reads from image files (OS calls)
  uint64_t image_read_bytes;
  uint64_t cache_hits;
  uint64_t cache_misses;
};

// ---- mounted disks ---------------------------------------------------------------
// Mounts the partitions of the slot's image (work: a 512-byte buffer; pool:
// words for block bitmaps, may be null). Answers the number of partitions
// mounted, -1 when the image header cannot be read or is not an image.
int FIL_mount_disk(int slot, uint8_t* work, uint32_t* pool, uint32_t pool_words);
// Unmounts the slot (closing its file handles, dropping its directory-cache
// entries and cached sectors) and, with mount, mounts it again.
void FIL_remount_slot(int slot, bool mount, uint8_t* work);
// 1 "DSKIMG", 2 "DSDIMG", 0 anything else, a failed read or a slot above 98.
int FIL_image_kind(int slot);
bool FIL_disk_mounted(int slot);
// 0 and the record; -1 for a disk index out of range or not mounted.
int FIL_get_disk_info(int disk, FIL_disk_info* info);
// The part number as text (up to 26 characters and a NUL): "006-" + 5 + "-"
// + 2 characters when character 8 is 39, else all twelve, kept only when
// they begin with "006" or "010". Answers whether the text is not empty.
bool FIL_part_number_text(const uint8_t part_number[9], char16_t out[27]);

// ---- slots -------------------------------------------------------------------------
// 52: the first dynamic slot; 23 is looked up as 49; else the first slot
// with the role. 99 when there is none.
int FIL_find_slot_of_role(int role);
// The role byte; 255 for slots above 98.
int FIL_get_slot_role(int slot);
// First and last dynamic slots (when the first is above 0); 1 when at least
// one dynamic slot holds an image.
int FIL_get_dynamic_range(int* first, int* last);
int FIL_slot_count();
// Slots 0, 1 and 2: the fixed images looked for on storage cards.
bool FIL_is_card_slot(int slot);

// ---- directory ---------------------------------------------------------------------
// Searches the directory of f->disk for f->name ('?' matches any character)
// and the part (FIL_ANY_PART any) from directory sector f->start on; with
// restart, f->start is tried first and the search goes on from the start of
// the directory. 0 with the entry's directory sector in f->start; -3 not
// found; -1 when a directory sector cannot be read.
int FIL_dir_search(FIL_file* f, uint16_t part, bool restart);
// FIL_dir_search behind the 196-entry lookup cache.
int FIL_dir_lookup(FIL_file* f, uint16_t part, bool restart);
// The first directory sector not in use; -1 when the directory is full.
int FIL_dir_find_free(FIL_file* f);
// Writes a new entry for f's name and the part: always fails (-1), the
// container being read-only.
int FIL_dir_create_entry(FIL_file* f, uint16_t part);

// ---- disk reads and the sector cache -----------------------------------------------
// Reads count (<= 512) bytes at the slot's image sector: 0, -1, or -3 for a
// fixed slot without an open file. Fixed images are read through an 8-sector
// read-ahead buffer with up to 8 attempts (each failure logged, the file
// reopened after 500 ms); dynamic images under the slot's semaphore.
int FIL_disk_read(int slot, uint32_t sector, void* buffer, uint32_t count);
// One read of a fixed image through the slot's read-ahead buffer: 0 or -1.
int FIL_read_fixed_sector(plat::File* file, int slot, uint32_t sector, void* buffer, uint32_t count);
// Always -1: images are never written.
int FIL_write_sector(FIL_file* f);
// Gives f the buffer of the partition-relative sector (read into the cache
// when missing and read is set). 0, -1 when no cache entry is free, or the
// read's error.
int FIL_get_sector(FIL_file* f, uint32_t sector, bool read);
// Gives f's sector back to the cache (with write: the write's failure, the
// buffer staying with f).
int FIL_release_sector(FIL_file* f, bool write);
// Attaches the sector cache: count entries with their 512-byte buffers taken
// in order from buffer_area, 2^hash_bits buckets.
void FIL_cache_setup(FIL_cache_entry* entries, uint32_t count, uint8_t* buffer_area, uint32_t hash_bits,
                     FIL_cache_entry** buckets);
// Clears disks, handles and the directory cache; every cache entry free;
// creates the container lock when there is none.
void FIL_reset();
// Deletes the container lock (power-down).
void FIL_delete_lock();
// Size of a cache entry record, for callers that reserve the cache's memory.
uint32_t FIL_cache_entry_size();

// ---- container files -----------------------------------------------------------------
// Opens "K:NAME.EXT" (K the disk index, at most 3 digits; name up to 8 and
// extension up to 3 of 0-9, A-Z, '_' and '?', lower case accepted), looking
// from directory sector start (FIL_NO_ENTRY: the directory's start). 0 and
// *out; -1 no free handle, bad name or disk not mounted; -3 not found.
int FIL_open(FIL_file** out, const char* name, uint16_t start);
// count bytes at the position: 0; -1 not open; -2 past the file's end (nothing
// read); or a sector load's error.
int FIL_read(FIL_file* f, void* buffer, uint32_t count);
// Makes the file sector buffered: 0 or the error of the directory look-up
// or the disk read.
int FIL_load_file_sector(FIL_file* f, uint32_t file_sector);
// The bytes readable at the position without another load (to the end of
// the sector, never past the file's end): answers their count and stores
// their address and, in *index, the position within its sector plus one.
// 0 and a null address at the end or when the sector cannot be loaded.
uint32_t FIL_get_read_span(FIL_file* f, const uint8_t** ptr, uint32_t* index);
// 0, or -1 when the handle is not open.
int FIL_close(FIL_file* f);
// The 8-character name part cut at the first space, NUL-terminated; -1 when
// not open.
int FIL_get_file_name(const FIL_file* f, char out[9]);

// ---- diagnostics ---------------------------------------------------------------------
void FIL_get_stats(FIL_stats* out);
void FIL_reset_stats();
// Sector-cache occupancy: entries on the free, in-use and idle lists.
void FIL_cache_counts(uint32_t* free_count, uint32_t* in_use, uint32_t* idle);
// Whether the cache holds the image sector of the slot.
bool FIL_cache_holds(int slot, uint32_t image_sector);
