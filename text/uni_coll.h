// Locale-aware comparison of wide text: the collation entries of the text
// layer. The sort order itself is the built-in wide sort of the map
// sort-order module (MDB_srt_compare_wide); level 2 is the one used for UI
// strings and for every UNI_String comparison.
#pragma once

// Compares the first n units of a and b up to the level; negative, 0 or positive.
int UNI_str_ncoll(const char16_t* a, const char16_t* b, int n, int level);
// UNI_str_ncoll over the longer of the two lengths.
int UNI_str_coll(const char16_t* a, const char16_t* b, int level);
