// The raw file stream: open with the access and creation rules of the
// stream flags, read and write exact byte counts, query the size, close and
// delete. Paths are 8-bit device paths widened as code page 1252; there is
// no path expansion.
#include "kernel/plm_file_strm.h"

#include <cstring>
#include <string>

#include "kernel/dbg_wfmt.h"
#include "kernel/nvm_errlog.h"
#include "kernel/utl_assert.h"
#include "platform/plat_file.h"

namespace {

constexpr size_t kMaxPath = 260;  // wide path buffer, terminator included

// Widens a path into the wide path buffer's limits; false when it does not fit.
bool wide_path(const char* path, std::u16string* out) {
  if (!path) return false;
  size_t n = std::strlen(path);
  if (n >= kMaxPath) return false;
  *out = DBG_widen_1252(std::string_view(path, n));
  return true;
}

}  // namespace

int PLM_file_strm_open(PLM_FileStream* stream, const char* path, uint32_t flags) {
  if (!stream) UTL_assert_fatal("PLM_FileStream", 187);
  stream->handle = nullptr;
  std::u16string wide;
  if (!wide_path(path, &wide)) UTL_assert_fatal("PLM_FileStream", 207);

  uint32_t access = 0;
  if (flags & PLM_STRM_READ) access |= plat::kRead;
  if (flags & PLM_STRM_READ_WRITE) access |= plat::kRead | plat::kWrite;
  if (flags & PLM_STRM_WRITE) access |= plat::kWrite;

  plat::Disposition disp = plat::Disposition::OpenExisting;
  if (flags & PLM_STRM_CREATE) {
    // Make the file's own folder (one level; a failure shows at the open).
    size_t cut = wide.find_last_of(u"\\/");
    if (cut != std::u16string::npos && cut > 0) plat::dir_create(wide.substr(0, cut));
    disp = plat::Disposition::CreateAlways;
  }
  plat::File* f = plat::file_open(wide, access, disp);
  if (!f) return 0;
  if (flags & PLM_STRM_AT_END) plat::file_seek(f, 0, plat::Whence::End);
  stream->handle = f;
  return 1;
}

int PLM_file_strm_rd(plat::File* handle, void* buffer, uint32_t size) {
  uint32_t done = 0;
  return handle && plat::file_read(handle, buffer, size, &done) && done == size ? 1 : 0;
}

int PLM_file_strm_wrt(plat::File* handle, const void* data, uint32_t size) {
  uint32_t done = 0;
  if (handle && plat::file_write(handle, data, size, &done) && done == size) return 1;
  NVM_errlog_printf("PLM_file_strm_wrt: Error %d writing %d bytes to file.", static_cast<int>(plat::last_error()),
                    static_cast<int>(size));
  return 0;
}

int PLM_file_strm_sz(plat::File* handle, uint32_t* size) {
  int64_t n = handle ? plat::file_size(handle) : -1;
  if (n < 0 || n > 0xFFFFFFFFll) {
    NVM_errlog_printf("PLM_file_strm_sz: Error (%d) getting size from file.", static_cast<int>(plat::last_error()));
    return 0;
  }
  if (size) *size = static_cast<uint32_t>(n);
  return 1;
}

void PLM_file_strm_close(plat::File* handle) {
  if (handle) plat::file_close(handle);
}

int PLM_file_delete(const char* path) {
  std::u16string wide;
  return wide_path(path, &wide) && plat::file_delete(wide) ? 1 : 0;
}
