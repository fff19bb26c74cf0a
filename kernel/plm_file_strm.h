// A thin exclusive file stream straight over the platform's file calls,
// without the file layer's path rules, so the settings store can read and
// write its files before anything else is up. Results: 1 success, 0 failure.
#pragma once
#include <cstdint>

namespace plat { struct File; }

// The stream record is the platform file handle; NULL means "not open".
struct PLM_FileStream {
  plat::File* handle = nullptr;
};

enum : uint32_t {
  PLM_STRM_AT_END = 0x02,      // position at the end after opening
  PLM_STRM_CREATE = 0x08,      // make the last folder level, create or replace the file
  PLM_STRM_READ = 0x10,        // read access
  PLM_STRM_READ_WRITE = 0x20,  // read and write access
  PLM_STRM_WRITE = 0x80,       // write access (added to the others)
};

// Opens path (8-bit device path) exclusively. A NULL stream, and a path that
// does not fit a wide path buffer, are fatal assertions.
int PLM_file_strm_open(PLM_FileStream* stream, const char* path, uint32_t flags);
// 1 only when exactly size bytes were read.
int PLM_file_strm_rd(plat::File* handle, void* buffer, uint32_t size);
// 1 only when exactly size bytes were written; otherwise logs the error.
int PLM_file_strm_wrt(plat::File* handle, const void* data, uint32_t size);
// 1 and the size; 0 (logged) when the platform cannot give it.
int PLM_file_strm_sz(plat::File* handle, uint32_t* size);
void PLM_file_strm_close(plat::File* handle);
// 1 when the platform deleted the file.
int PLM_file_delete(const char* path);
