// The collation entries of the text layer, forwarding to the built-in wide
// sort order of the map sort-order module.
#include "text/uni_coll.h"

#include "map/files/mdb_srt.h"
#include "text/uni_char.h"

int UNI_str_ncoll(const char16_t* a, const char16_t* b, int n, int level) {
  return MDB_srt_compare_wide(a, b, n, level);
}

int UNI_str_coll(const char16_t* a, const char16_t* b, int level) {
  int la = UNI_str_len(a);
  int lb = UNI_str_len(b);
  return MDB_srt_compare_wide(a, b, la > lb ? la : lb, level);
}
