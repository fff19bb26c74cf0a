// The built-in sort order for wide (UTF-16) text, which every UNI_String
// comparison reaches through UNI_str_coll. Three levels: 0 the base letter,
// 1 the accent, 2 the case (lower before upper); texts that tie on every
// level asked for are ordered by their raw 16-bit units.
//
// This is the interim order: base letters and accents of the precomposed
// Latin letters come from a generated table, every other character is its
// own base letter. The map sort-order module replaces the body of
// MDB_srt_compare_wide with the collation tables of its built-in wide sort;
// the interface stays.
#pragma once
#include <cstdint>

// Compares at most n characters of a and b, levels 0 up to `level`, and
// answers -1, 0 or 1.
int MDB_srt_compare_wide(const char16_t* a, const char16_t* b, int n, int level);

// Base letter and accent weight of one precomposed Latin letter.
struct MDB_srt_latin_rec {
  char16_t base;
  uint16_t accent;
};
// U+00C0-U+024F and U+1E00-U+1EFF (generated data).
extern const MDB_srt_latin_rec MDB_srt_latin_00C0[0x250 - 0xC0];
extern const MDB_srt_latin_rec MDB_srt_latin_1E00[0x100];
