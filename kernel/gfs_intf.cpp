// Open files and operations on paths of the file layer. GFS_open expands the
// program path and opens the first candidate that opens; the open-file table
// remembers each handle's path (for GFS_get_path, GFS_copy_open_file and the
// file information). Delete, rename, attributes and checksum act on the first
// existing candidate. Rename and copy never remove the destination before the
// new content is complete: a failure leaves it as it was.
#include "kernel/gfs_intf.h"

#include <map>
#include <mutex>
#include <string>

#include "kernel/dbg_trace.h"
#include "kernel/gfs_local.h"
#include "kernel/gfs_rgn.h"
#include "kernel/nvm_errlog.h"
#include "kernel/utl_assert.h"
#include "platform/plat_thread.h"

namespace {

using std::u16string;

// Handle -> path it was opened under. Other tasks open and close files at
// the same time, so every access holds the table's mutex (never while calling
// out of this file).
struct GFS_open_file_table {
  std::mutex mu;
  std::map<GFS_handle, u16string> files;
};

GFS_open_file_table& GFS_open_files() {
  static GFS_open_file_table table;
  return table;
}

constexpr uint32_t kChecksumBlock = 3072;
constexpr uint32_t kCopyBlock = 64 * 1024;

// Suffix of a copy's temporary file: ".~gfs" and the thread's id, so that
// two threads copying to one destination do not write into one temporary.
u16string copy_suffix() {
  u16string s = u".~gfs";
  for (char c : std::to_string(plat::current_thread_id())) s += static_cast<char16_t>(c);
  return s;
}

// The error of the last failed platform call, mapped; "path not found" when
// no platform call has failed (an expansion with no candidate at all).
int mapped_last_error() {
  uint32_t err = plat::last_error();
  return GFS_map_os_error(err == plat::kErrNone ? plat::kErrPathNotFound : err);
}

plat::Disposition disposition(uint32_t flags) {
  bool create = flags & GFS_OPEN_CREATE, trunc = flags & GFS_OPEN_TRUNCATE;
  if (create) return trunc ? plat::Disposition::CreateAlways : plat::Disposition::OpenAlways;
  return trunc ? plat::Disposition::TruncateExisting : plat::Disposition::OpenExisting;
}

uint32_t access(uint32_t flags) {
  return ((flags & GFS_OPEN_READ) ? plat::kRead : 0u) | ((flags & GFS_OPEN_WRITE) ? plat::kWrite : 0u);
}

// The folder part of a real path (before the later of its last separators).
u16string folder_of(const u16string& path) {
  size_t sep = gfs_local::last_sep(path);
  return sep == u16string::npos ? u16string() : path.substr(0, sep);
}

// The first candidate of a program path that exists, or false.
bool first_existing(const char16_t* path, u16string* real) {
  std::vector<u16string> cands;
  plat::set_last_error(plat::kErrNone);
  if (GFS_expand_path(cands, path, true) == 0) return false;
  *real = std::move(cands.front());
  return true;
}

// Closes a platform file and removes a half-written temporary without
// disturbing the error number the caller is about to report.
void discard_temp(plat::File* f, const u16string& temp) {
  uint32_t err = plat::last_error();
  if (f) plat::file_close(f);
  plat::file_delete(temp);
  plat::set_last_error(err);
}

}  // namespace

namespace gfs_local {

GFS_handle open_candidate(const u16string& path, uint32_t flags) {
  if (flags & GFS_OPEN_CREATE) {
    u16string folder = folder_of(path);
    GFS_create_dir_path(folder.c_str());
  }
  plat::File* f = plat::file_open(path, access(flags), disposition(flags));
  if (!f) return nullptr;
  GFS_open_file_table& t = GFS_open_files();
  std::lock_guard<std::mutex> lk(t.mu);
  t.files.insert_or_assign(f, path);
  return f;
}

bool lookup_path(GFS_handle handle, u16string* path) {
  GFS_open_file_table& t = GFS_open_files();
  std::lock_guard<std::mutex> lk(t.mu);
  auto it = t.files.find(handle);
  if (it == t.files.end()) return false;
  if (path) *path = it->second;
  return true;
}

}  // namespace gfs_local

// ---- open files ----------------------------------------------------------------

int GFS_open(const char16_t* path, uint32_t flags, GFS_handle* handle) {
  if (!handle) return GFS_ERR_BAD_HANDLE;
  *handle = GFS_INVALID_HANDLE;
  if (!path) return GFS_ERR_NOT_FOUND;
  std::vector<u16string> cands;
  plat::set_last_error(plat::kErrNone);
  GFS_expand_path(cands, path, false);
  for (const u16string& cand : cands) {
    GFS_handle h = gfs_local::open_candidate(cand, flags);
    if (h) {
      *handle = h;
      return GFS_OK;
    }
  }
  return mapped_last_error();
}

// The entry is removed before the platform handle is closed, so a handle
// value the platform hands out again at once cannot lose its new entry.
int GFS_close(GFS_handle handle) {
  if (!handle) return GFS_ERR_BAD_HANDLE;
  bool known;
  {
    GFS_open_file_table& t = GFS_open_files();
    std::lock_guard<std::mutex> lk(t.mu);
    known = t.files.erase(handle) != 0;
  }
  bool closed = plat::file_close(handle);
  if (!known) return GFS_ERR_NOT_FOUND;
  return closed ? GFS_OK : GFS_map_os_error(plat::last_error());
}

uint32_t GFS_read(GFS_handle handle, void* buf, uint32_t len) {
  if (!handle || !buf) return 0;
  uint32_t done = 0;
  if (!plat::file_read(handle, buf, len, &done)) {
    uint32_t err = plat::last_error();
    NVM_errlog_printf("GFS_read() error in gfs_intf.cpp: %d.", static_cast<int>(err));
    plat::set_last_error(err);
    return 0;
  }
  return done;
}

uint32_t GFS_write(GFS_handle handle, const void* buf, uint32_t len) {
  if (!handle || !buf) return 0;
  uint32_t done = 0;
  if (!plat::file_write(handle, buf, len, &done)) return 0;
  return done;
}

int GFS_seek(GFS_handle handle, uint32_t offset_low, int32_t offset_high, int origin) {
  if (!handle) return GFS_ERR_BAD_HANDLE;
  if (origin < GFS_SEEK_SET || origin > GFS_SEEK_END) {
    UTL_assert_warn("gfs_intf", 1217);
    origin = GFS_SEEK_SET;
  }
  int64_t offset = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(offset_high)) << 32) |
                                        offset_low);
  static constexpr plat::Whence kWhence[3] = {plat::Whence::Begin, plat::Whence::Current,
                                              plat::Whence::End};
  if (plat::file_seek(handle, offset, kWhence[origin]) < 0) return GFS_map_os_error(plat::last_error());
  return GFS_OK;
}

uint64_t GFS_tell(GFS_handle handle) {
  if (!handle) return ~uint64_t{0};
  int64_t pos = plat::file_seek(handle, 0, plat::Whence::Current);
  return pos < 0 ? ~uint64_t{0} : static_cast<uint64_t>(pos);
}

int GFS_set_end(GFS_handle handle) {
  if (!handle) return GFS_ERR_BAD_HANDLE;
  return plat::file_set_end(handle) ? GFS_OK : GFS_map_os_error(plat::last_error());
}

int GFS_at_end(GFS_handle handle) {
  if (!handle) return 1;
  int64_t pos = plat::file_seek(handle, 0, plat::Whence::Current);
  int64_t size = plat::file_size(handle);
  if (pos < 0 || size < 0) return 1;
  return pos >= size ? 1 : 0;
}

// The size comes from the handle; attributes and times from the path the
// handle was opened under (zero when that path no longer answers).
int GFS_get_file_info(GFS_handle handle, GFS_file_info* info) {
  if (!info) return GFS_ERR_FAILED;
  *info = GFS_file_info{};
  if (!handle) return GFS_ERR_BAD_HANDLE;
  int64_t size = plat::file_size(handle);
  if (size < 0) return GFS_map_os_error(plat::last_error());
  info->size = static_cast<uint64_t>(size);
  info->block_size = 512;
  info->block_count = static_cast<uint32_t>(info->size / 512);
  u16string path;
  plat::FileInfo fi;
  if (gfs_local::lookup_path(handle, &path) && plat::path_info(path, &fi)) {
    if (fi.attributes & plat::kAttrReadOnly) info->attributes |= GFS_ATTR_READ_ONLY;
    if (fi.attributes & plat::kAttrHidden) info->attributes |= GFS_ATTR_HIDDEN;
    if (fi.attributes & plat::kAttrFolder) info->attributes |= GFS_ATTR_FOLDER;
    info->created = static_cast<uint32_t>(fi.created);
    info->written = static_cast<uint32_t>(fi.written);
    info->accessed = static_cast<uint32_t>(fi.accessed);
  }
  return GFS_OK;
}

int GFS_get_path(GFS_handle handle, TSK_mem_handle* out) {
  if (out) *out = nullptr;
  u16string path;
  if (!gfs_local::lookup_path(handle, &path)) {
    UTL_assert_warn("gfs_intf", 576);
    return GFS_ERR_NOT_FOUND;
  }
  if (!out) return GFS_ERR_FAILED;
  *out = gfs_local::new_text(path, 0);
  return GFS_OK;
}

int GFS_sync(GFS_handle handle) {
  if (!handle) return GFS_ERR_BAD_HANDLE;
  return plat::file_sync(handle) ? GFS_OK : GFS_map_os_error(plat::last_error());
}

// ---- operations on paths -------------------------------------------------------

int GFS_delete(const char16_t* path) {
  u16string real;
  if (!first_existing(path, &real)) return GFS_ERR_NOT_FOUND;
  return plat::file_delete(real) ? GFS_OK : GFS_map_os_error(plat::last_error());
}

// The move replaces an existing destination in one step (instead of deleting
// it first), so a move that fails leaves the destination whole.
int GFS_rename(const char16_t* old_path, const char16_t* new_path) {
  u16string from;
  if (!first_existing(old_path, &from)) return GFS_ERR_NOT_FOUND;
  std::vector<u16string> to;
  if (!new_path || GFS_expand_path(to, new_path, false) == 0) return GFS_ERR_NO_PATH;
  if (plat::file_rename(from, to.front(), true)) return GFS_OK;
  uint32_t err = plat::last_error();
  DBG_trace_w(u"GFS_rename(\"%s\", \"%s\") failed %d", from.c_str(), to.front().c_str(),
              static_cast<int>(err));
  return GFS_map_os_error(err);
}

int GFS_set_attributes(const char16_t* path, uint32_t flags) {
  u16string real;
  if (!first_existing(path, &real)) return GFS_ERR_NOT_FOUND;
  uint32_t attrs = 0;
  if (flags & GFS_ATTR_READ_ONLY) attrs |= plat::kAttrReadOnly;
  if (flags & GFS_ATTR_HIDDEN) attrs |= plat::kAttrHidden;
  if (flags & GFS_ATTR_FOLDER) attrs |= plat::kAttrFolder;
  if (flags & GFS_ATTR_TEMPORARY) attrs |= 0x10000000u;
  return plat::set_attributes(real, attrs) ? GFS_OK : GFS_ERR_FAILED;
}

// Copies into "<destination>.~gfs<thread id>" beside the destination, syncs it and then
// renames it over the destination: until that last step the old destination
// is untouched, and a failure removes only the temporary. The source is read
// through a handle of its own, so the caller's position does not move.
int GFS_copy_open_file(const char16_t* dest, GFS_handle handle) {
  if (!handle) return GFS_ERR_BAD_HANDLE;
  u16string src_path;
  if (!gfs_local::lookup_path(handle, &src_path)) {
    UTL_assert_warn("gfs_intf", 576);
    return GFS_ERR_NOT_FOUND;
  }
  if (!dest) return GFS_ERR_NOT_FOUND;
  std::vector<u16string> cands;
  plat::set_last_error(plat::kErrNone);
  GFS_expand_path(cands, dest, false);
  plat::File* out = nullptr;
  u16string target, temp;
  for (const u16string& cand : cands) {
    temp = cand + copy_suffix();
    u16string folder = folder_of(cand);
    GFS_create_dir_path(folder.c_str());
    out = plat::file_open(temp, plat::kWrite, plat::Disposition::CreateAlways);
    if (out) {
      target = cand;
      break;
    }
  }
  if (!out) return mapped_last_error();

  plat::File* in = plat::file_open(src_path, plat::kRead, plat::Disposition::OpenExisting);
  if (!in) {
    discard_temp(out, temp);
    return GFS_map_os_error(plat::last_error());
  }
  std::vector<unsigned char> block(kCopyBlock);
  bool ok = true;
  for (;;) {
    uint32_t got = 0, put = 0;
    if (!plat::file_read(in, block.data(), kCopyBlock, &got)) {
      ok = false;
      break;
    }
    if (got == 0) break;
    if (!plat::file_write(out, block.data(), got, &put) || put != got) {
      ok = false;
      break;
    }
  }
  if (ok) ok = plat::file_sync(out);
  uint32_t err = plat::last_error();
  plat::file_close(in);
  plat::set_last_error(err);
  if (!ok) {
    discard_temp(out, temp);
    return GFS_map_os_error(err);
  }
  plat::file_close(out);
  if (!plat::file_rename(temp, target, true)) {
    discard_temp(nullptr, temp);
    return GFS_map_os_error(plat::last_error());
  }
  return GFS_OK;
}

int GFS_file_checksum(const char16_t* path, uint8_t* sum) {
  if (!sum) return GFS_ERR_FAILED;
  *sum = 0;
  u16string real;
  if (!first_existing(path, &real)) return GFS_ERR_NOT_FOUND;
  GFS_handle h = gfs_local::open_candidate(real, GFS_OPEN_READ);
  if (!h) return GFS_map_os_error(plat::last_error());
  std::vector<unsigned char> block(kChecksumBlock);
  uint8_t s = 0;
  for (uint32_t got; (got = GFS_read(h, block.data(), kChecksumBlock)) != 0;)
    for (uint32_t i = 0; i < got; ++i) s = static_cast<uint8_t>(s + block[i]);
  GFS_close(h);
  *sum = s;
  return GFS_OK;
}

// ---- start-up ------------------------------------------------------------------

void GFS_powerup() { GFS_rgn_init(); }

void GFS_powerdown() { GFS_rgn_close_all(); }
