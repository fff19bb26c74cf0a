// Files of the device. The device's file system is a folder of the host: the
// device root, chosen by VEK_ROOT or set by the program's --root option.
// Storage cards are sub-folders of the root listed in "<root>/.vek/cards"
// (one folder name a line). Device paths are UTF-16 with '\' or '/' as
// separators, rooted at the device root ("\Kelvor\ERRLOG.TXT"); names are
// matched without regard to case, as on the device. Failures set last_error.
#pragma once
#include <vector>

#include "platform/plat_types.h"

namespace plat {

// ---- the device root -------------------------------------------------------
// Sets the root folder (host path, UTF-8) and reloads its configuration.
void root_set(const std::string& host_path);
// The root: set by root_set, else VEK_ROOT, else "./vek-root".
const std::string& root_get();
// Creates the root folder with its parents when missing; false on failure.
bool root_create();
// Storage card folder names (device form, without separators), in order.
std::vector<u16str> storage_cards();
void storage_cards_set(const std::vector<u16str>& cards);  // writes the config
// Device path of the program file (its folder is "the program's folder").
u16str program_path();
// The host path for a device path: existing components are matched without
// regard to case; missing ones keep their spelling. Empty for paths that
// leave the root ("..").
std::string host_path(u16view device_path);

// ---- files -------------------------------------------------------------------
struct File;
enum : uint32_t { kRead = 1, kWrite = 2 };
enum class Disposition {
  CreateNew,      // fails when it exists
  CreateAlways,   // creates or truncates
  OpenExisting,   // fails when missing
  OpenAlways,     // opens or creates
  TruncateExisting,
};
enum class Whence { Begin, Current, End };

// nullptr on failure. At most kMaxOpenFiles files are open at once
// (kErrTooManyOpen beyond that). A folder, or a read-only file opened for
// writing, gives kErrAccessDenied; a missing file kErrFileNotFound, a missing
// folder kErrPathNotFound; CreateNew on a present file kErrFileExists;
// TruncateExisting without kWrite kErrInvalidParam. On success last_error is
// kErrAlreadyExists when OpenAlways/CreateAlways found the file, else 0.
constexpr int kMaxOpenFiles = 256;
File* file_open(u16view path, uint32_t access, Disposition disp);
bool file_close(File* f);
// Reads up to n bytes; *done gets the count (0 at end of file).
bool file_read(File* f, void* buf, uint32_t n, uint32_t* done);
bool file_write(File* f, const void* buf, uint32_t n, uint32_t* done);
// Answers the new position or -1.
int64_t file_seek(File* f, int64_t offset, Whence whence);
int64_t file_size(File* f);
bool file_set_end(File* f);   // the file ends at the current position
bool file_sync(File* f);
bool file_read_at(File* f, uint64_t offset, void* buf, uint32_t n, uint32_t* done);

// ---- names in folders --------------------------------------------------------
enum : uint32_t { kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrFolder = 0x10 };
struct FileInfo {
  u16str name;          // name only, as stored
  uint32_t attributes;  // kAttr*
  uint64_t size;
  uint64_t created, written, accessed;  // 100-ns units since 1601-01-01
};
bool path_info(u16view path, FileInfo* info);
bool path_exists(u16view path);
bool file_delete(u16view path);
// Rename or move; with replace an existing destination is replaced
// atomically, without it the call fails with kErrAlreadyExists.
bool file_rename(u16view from, u16view to, bool replace);
bool dir_create(u16view path);
bool dir_remove(u16view path);
// Read-only maps to the host's write permission bits; hidden is accepted
// but not kept (host files have no such attribute).
bool set_attributes(u16view path, uint32_t attributes);
// Entries of a folder whose names match a pattern with '*' and '?' (no case).
// The pattern is the last component of the path: "\Map\*.img". Sorted by
// name; "." and ".." and the root's ".vek" folder are never listed. false
// with kErrPathNotFound for a missing folder, kErrFileNotFound when nothing
// matches. A pattern ending in ".*" also matches names without a dot.
bool find_files(u16view pattern_path, std::vector<FileInfo>* out);
bool wildcard_match(u16view pattern, u16view name);

}  // namespace plat
