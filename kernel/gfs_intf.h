// The file layer: the one way the program's modules reach the device's files.
// Every operation takes a program path and expands it into real candidate
// paths first:
//   "A:..."  the device root, then the same path on every storage card;
//   "0:..."  the device root only;   "1:..."  the storage cards only;
//   other    the path as given, then under the program's own folder.
// '/' and '\' both separate folders; names match without regard to case.
// Operations that return a code answer the GFS_* result codes below; nothing
// throws except the assertion reports named at each call.
//
// Who may call: any thread. The open-file table is guarded by its own lock.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/tsk_mem.h"
#include "platform/plat_file.h"

// A file handle is the platform's file handle; nullptr is the invalid handle.
using GFS_handle = plat::File*;
inline constexpr GFS_handle GFS_INVALID_HANDLE = nullptr;

// Result codes (GFS_map_os_error maps the platform's last error to them).
enum : int {
  GFS_OK = 0,
  GFS_ERR_FAILED = 1,          // any other failure
  GFS_ERR_NOT_FOUND = 2,       // file not found, path expands to nothing, handle unknown
  GFS_ERR_BAD_HANDLE = 3,      // invalid or null handle
  GFS_ERR_NO_PATH = 4,         // path not found
  GFS_ERR_TOO_MANY_OPEN = 8,   // too many open files
  GFS_ERR_ACCESS_DENIED = 18,  // access denied
  GFS_ERR_CURRENT_DIR = 20,    // folder cannot be removed
  GFS_ERR_WRITE_PROTECT = 22,  // medium write-protected
};

// GFS_open flags.
enum : uint32_t {
  GFS_OPEN_READ = 0x01,      // read access (shared for reading)
  GFS_OPEN_WRITE = 0x02,     // write access (shared for writing)
  GFS_OPEN_CREATE = 0x08,    // create missing folders; open, or create when absent
  GFS_OPEN_TRUNCATE = 0x10,  // with CREATE: create or truncate; alone: truncate an existing file
};

// GFS_seek origins.
enum : int { GFS_SEEK_SET = 0, GFS_SEEK_CUR = 1, GFS_SEEK_END = 2 };

// Attribute bits of GFS_file_info and GFS_set_attributes.
enum : uint8_t {
  GFS_ATTR_READ_ONLY = 0x01,
  GFS_ATTR_HIDDEN = 0x02,
  GFS_ATTR_FOLDER = 0x04,
  GFS_ATTR_TEMPORARY = 0x10,  // GFS_set_attributes only: passed as platform bit 0x10000000
};

struct GFS_file_info {
  uint8_t attributes;    // GFS_ATTR_*
  uint64_t size;         // bytes
  uint32_t block_size;   // always 512
  uint32_t block_count;  // size / 512, rounded down
  uint32_t created;      // low 32 bits of the platform's 64-bit file times
  uint32_t written;
  uint32_t accessed;
};

// Volume information: the storage regions add extra_blocks * extra_block_size
// to a region's allocated size; both are 0 on this device.
struct GFS_volume_info {
  uint8_t state;
  uint32_t extra_blocks;
  uint32_t extra_block_size;
};

// A directory search (opaque): GFS_find_open allocates, GFS_find_close frees.
struct GFS_find;

// The caller's directory entry: GFS_find_next fills name with a new handle
// owned by the calling task (wide, NUL-terminated); the caller frees it.
struct GFS_find_entry {
  TSK_mem_handle name = nullptr;
};

// ---- paths ---------------------------------------------------------------------
// Appends the candidate real paths of a program path to out and answers their
// number (0 when nothing applies or, with existing_only, nothing exists).
int GFS_expand_path(std::vector<std::u16string>& out, const char16_t* path, bool existing_only);
// A numeric volume prefix "N:/" with one to three digits and N < 256: answers
// N and points *rest after the '/'; else -1 and *rest is unchanged.
int GFS_parse_volume(const char16_t* path, const char16_t** rest);
// Always 0; the record is zeroed (no volume has extra size).
int GFS_get_volume_info(int volume, GFS_volume_info* info);
// The path of a folder on the storage card that holds the program's data
// ("<card>\Kelvor" exists), else the path alone; the folder is created (one
// level). 0 and the text in buf; 1 when buf (size in characters, with NUL)
// is too small.
int GFS_find_card_path(const char16_t* path, char16_t* buf, uint32_t buf_chars);
// Maps a platform error number to a result code.
int GFS_map_os_error(uint32_t os_error);

// ---- open files ----------------------------------------------------------------
// *handle is set invalid first; 0 and the handle, else the mapped error.
int GFS_open(const char16_t* path, uint32_t flags, GFS_handle* handle);
// Closes the handle; 2 when it was not opened through GFS_open (closed anyway).
int GFS_close(GFS_handle handle);
// Bytes read or written; 0 for a null handle or buffer and on failure (a failed
// read is written to the error log).
uint32_t GFS_read(GFS_handle handle, void* buf, uint32_t len);
uint32_t GFS_write(GFS_handle handle, const void* buf, uint32_t len);
// Moves to the 64-bit offset (high:low) from the origin; a bad origin is a
// warning report and counts as GFS_SEEK_SET.
int GFS_seek(GFS_handle handle, uint32_t offset_low, int32_t offset_high, int origin);
// Current position; all ones for a null handle or on failure.
uint64_t GFS_tell(GFS_handle handle);
// The file ends at the current position.
int GFS_set_end(GFS_handle handle);
// 1 when the position is at or past the end (also null handle, unknown size).
int GFS_at_end(GFS_handle handle);
// Fills the record (all zero on failure).
int GFS_get_file_info(GFS_handle handle, GFS_file_info* info);
// The path the handle was opened under, in a new handle the caller frees;
// 2 (and a warning report) when the handle is not in the open-file table.
int GFS_get_path(GFS_handle handle, TSK_mem_handle* out);
// Flushes the file's data to the medium (settings files before a rename).
int GFS_sync(GFS_handle handle);

// ---- operations on paths -------------------------------------------------------
int GFS_delete(const char16_t* path);
// Moves old_path over new_path; an existing destination is replaced in one
// step, so a failed move leaves it as it was.
int GFS_rename(const char16_t* old_path, const char16_t* new_path);
// flags: 0 normal, else GFS_ATTR_*; 0 or 1.
int GFS_set_attributes(const char16_t* path, uint32_t flags);
// Copies the file open under handle to dest: into a temporary file beside the
// destination, then renamed over it, so a failure leaves the destination as
// it was. The handle's position is untouched.
int GFS_copy_open_file(const char16_t* dest, GFS_handle handle);
// Sum of all bytes of the file, modulo 256.
int GFS_file_checksum(const char16_t* path, uint8_t* sum);
// Creates the folder with all missing parents (failures ignored).
void GFS_create_dir_path(const char16_t* path);

// ---- directory searches --------------------------------------------------------
// 0 started; 1 not a folder or mode other than 1; 4 the path expands to nothing.
int GFS_find_open(const char16_t* folder, int mode, GFS_find** find);
// Next entry whose name matches pattern ('*', '?'; folders included): 0, or
// 1 when there is none (also null record, null or empty pattern). The
// folder path given to GFS_find_open must end in a separator.
int GFS_find_next(GFS_find* find, const char16_t* pattern, GFS_find_entry* entry);
void GFS_find_close(GFS_find* find);
// Collects up to count paths "folder + name" of entries matching pattern into
// the empty slots (global handles the caller frees). The matches of all
// candidate folders form one list; when folder is given and differs from
// first, collection resumes after the last entry whose path equals first (none
// equal: nothing). Answers how many it stored.
// A filled slot where a path is to go is a fatal assertion.
int GFS_find_files(const char16_t* first, const char16_t* pattern, const char16_t* folder, int count,
                   TSK_mem_handle* slots);
// Copies path into a new global handle in the first empty slot of count: 1, or
// 0 when none is empty or memory is short.
int GFS_store_path(const char16_t* path, int count, TSK_mem_handle* slots);

// ---- start-up ------------------------------------------------------------------
// Power-up hook (start-up phase 1): initialises the storage regions.
void GFS_powerup();
// Power-down hook: closes every storage region.
void GFS_powerdown();
