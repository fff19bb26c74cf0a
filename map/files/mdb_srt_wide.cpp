// The interim wide sort order: each character gets three weights (base
// letter, accent, case) and the comparison walks both texts once, answering
// at the first base-letter difference and otherwise with the first accent
// difference, then the first case difference, then the raw units, as far as
// the asked level allows.
#include "map/files/mdb_srt_wide.h"

#include <climits>

#include "text/uni_char.h"

namespace {

struct Weights {
  uint32_t base;    // level 0: the lower-case base letter
  uint32_t accent;  // level 1: 0 for none
  uint32_t upper;   // level 2: 1 for a character with a lower-case form
};

Weights weights_of(char16_t c) {
  char16_t base = c;
  uint32_t accent = 0;
  if (c >= 0xC0 && c < 0x250) {
    base = MDB_srt_latin_00C0[c - 0xC0].base;
    accent = MDB_srt_latin_00C0[c - 0xC0].accent;
  } else if (c >= 0x1E00 && c < 0x1F00) {
    base = MDB_srt_latin_1E00[c - 0x1E00].base;
    accent = MDB_srt_latin_1E00[c - 0x1E00].accent;
  }
  return {UNI_to_lower(base), accent, UNI_to_lower(c) != c ? 1u : 0u};
}

}  // namespace

int MDB_srt_compare_wide(const char16_t* a, const char16_t* b, int n, int level) {
  if (n < 0) n = INT_MAX;
  int accent_result = 0;
  int case_result = 0;
  int raw_result = 0;
  bool a_done = false;
  bool b_done = false;
  for (int i = 0; i < n; ++i) {
    // A text that has ended reads as 0 from then on; nothing past its
    // terminator is touched.
    char16_t ca = a_done ? 0 : a[i];
    char16_t cb = b_done ? 0 : b[i];
    a_done = ca == 0;
    b_done = cb == 0;
    if (a_done && b_done) break;
    if (ca == cb) continue;
    if (a_done) return -1;
    if (b_done) return 1;
    Weights wa = weights_of(ca);
    Weights wb = weights_of(cb);
    if (wa.base != wb.base) return wa.base < wb.base ? -1 : 1;
    if (accent_result == 0 && wa.accent != wb.accent) accent_result = wa.accent < wb.accent ? -1 : 1;
    if (case_result == 0 && wa.upper != wb.upper) case_result = wa.upper < wb.upper ? -1 : 1;
    if (raw_result == 0) raw_result = ca < cb ? -1 : 1;
  }
  if (level >= 1 && accent_result != 0) return accent_result;
  if (level >= 2 && case_result != 0) return case_result;
  return raw_result;
}
