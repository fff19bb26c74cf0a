// What the map readers need of the search screens: the range binary search
// over an index range, and the partner edition read at start-up. The search
// itself is plain and served here; the partner edition is installed by the
// search screens (CDP_set_partner_edition) and is 0 (none) until then.
#pragma once
#include <atomic>
#include <cstdint>

// Compares the key with entry `index`: 0 equal, 1 the key lies before the
// entry, 2 after it.
using UTL_bsearch_cmp = int (*)(void* user, int32_t index);

// Binary search of start..last (inclusive) for the key. Answers the number of
// consecutive equal entries (0 when none) and writes the index of the first
// equal entry, or the insertion point when none, to first (may be null).
inline int32_t UTL_bsearch_range(UTL_bsearch_cmp cmp, void* user, int32_t start, int32_t last, int32_t* first) {
  int32_t lo = start;
  int32_t hi = last + 1;  // first entry not before the key lies in lo..hi
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (cmp(user, mid) == 2)
      lo = mid + 1;
    else
      hi = mid;
  }
  int32_t n = 0;
  while (lo + n <= last && cmp(user, lo + n) == 0) ++n;
  if (first != nullptr) *first = lo;
  return n;
}

inline std::atomic<uint8_t> g_cdp_partner_edition{0};
inline void CDP_set_partner_edition(uint8_t edition) { g_cdp_partner_edition.store(edition); }
// The partner edition number: 0 none, 1 or 2.
inline uint8_t CDP_GetPartnerEdition() { return g_cdp_partner_edition.load(); }
