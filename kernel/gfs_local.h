// Helpers shared by the files of the file layer (gfs_path, gfs_intf,
// gfs_find): name comparison without regard to case, separators, and the
// open of one already expanded candidate path. Not for use outside gfs_*.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "kernel/gfs_intf.h"

namespace gfs_local {

inline bool is_sep(char16_t c) { return c == u'\\' || c == u'/'; }

// Upper-case form of a character for name comparison (the character tables'
// mapping), as the device matches file names and volume letters.
char16_t fold(char16_t c);
// Equal without regard to case (whole texts).
bool same_text(std::u16string_view a, std::u16string_view b);

// Index of the later of the last '\' and the last '/', or npos.
size_t last_sep(std::u16string_view path);

// Opens one real path (no expansion) with the GFS_open flags and enters it
// in the open-file table. nullptr on failure, last_error set.
GFS_handle open_candidate(const std::u16string& path, uint32_t flags);

// Looks the handle up in the open-file table: true and its path when there.
bool lookup_path(GFS_handle handle, std::u16string* path);

// A new memory handle holding text with its NUL (flags of TSK_mem_alloc);
// nullptr when memory is short and flags allow failure.
TSK_mem_handle new_text(std::u16string_view text, uint32_t flags);

}  // namespace gfs_local
