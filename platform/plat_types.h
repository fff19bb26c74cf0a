// Basic types shared by the platform layer and everything above it.
// Program text is UTF-16 (char16_t); the platform converts to UTF-8 only
// where it meets Linux (paths, stderr).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

using u16str = std::u16string;
using u16view = std::u16string_view;

// Error numbers of the platform's "last error", per thread. The numbers are
// the ones the file layer and the other callers map to their own codes.
enum Err : uint32_t {
  kErrNone = 0,
  kErrFileNotFound = 2,
  kErrPathNotFound = 3,
  kErrTooManyOpen = 4,
  kErrAccessDenied = 5,
  kErrInvalidHandle = 6,
  kErrNoMemory = 8,
  kErrCurrentDirectory = 16,  // the folder cannot be removed (the device root)
  kErrWriteProtect = 19,
  kErrGeneral = 31,
  kErrSharing = 32,
  kErrHandleEof = 38,
  kErrFileExists = 80,
  kErrInvalidParam = 87,
  kErrDiskFull = 112,
  kErrDirNotEmpty = 145,
  kErrAlreadyExists = 183,
  kErrNoMoreFiles = 18,
  kErrDirectory = 267,        // a folder call named something that is not a folder
  kErrTimeout = 1460,
};

uint32_t last_error();
void set_last_error(uint32_t err);

// UTF-16 <-> UTF-8 for the platform's own use (paths, console). Ill-formed
// input becomes U+FFFD; this is not the program's code-page converter.
std::string to_utf8(u16view s);
u16str from_utf8(std::string_view s);

}  // namespace plat
