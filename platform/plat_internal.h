// Helpers shared by the platform's own files only (never included above the
// platform layer): case folding of names, the errno mapping, and small host
// file utilities used by the configuration and registry writers.
#pragma once
#include <string>

#include "platform/plat_types.h"

namespace plat::detail {

// Simple case folding of one UTF-16 unit (ASCII, Latin-1, Latin Extended-A,
// Greek, Cyrillic, Armenian, fullwidth Latin): lower case form, else itself.
char16_t fold_char(char16_t c);
u16str fold(u16view s);
bool equal_nocase(u16view a, u16view b);

// The platform error number for an errno value.
uint32_t err_from_errno(int e);

// Reads a whole host file; false (last_error set) when it cannot be read.
bool read_host_file(const std::string& path, std::string* out);
// Writes a whole host file through "<path>.tmp", fsync and rename, so a
// reader sees the old or the new contents, never a part. Creates the
// file's folder (one level) when missing. false with last_error on failure.
bool write_host_file_atomic(const std::string& path, const std::string& bytes);

}  // namespace plat::detail
