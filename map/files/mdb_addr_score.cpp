// Address candidates: scoring a side's stretch against the typed number,
// matching wanted places, building the two sides' candidates of a stretch,
// and the ranked result list and city list of the forward search (see
// mdb_addr_search.h).
#include <algorithm>
#include <cstring>

#include "map/files/mdb_addr_search.h"
#include "map/files/mdb_place.h"

namespace {

// Region and country of a city index as the candidates keep them (-1 none).
void parents_of(MDB_map_ctx* ctx, int32_t city, int16_t* region, int16_t* country) {
  *region = *country = -1;
  // A city of zero or below has no parents. When the lookup fails, or a parent is zero or above
  // 0x7FFF and would not fit the int16 fields, that field stays -1.
  if (city <= 0) return;
  uint32_t r = 0, c = 0;
  if (MDB_city_parents(ctx, static_cast<uint32_t>(city), &r, &c) != 0) return;
  if (r != 0 && r <= 0x7FFF) *region = static_cast<int16_t>(r);
  if (c != 0 && c <= 0x7FFF) *country = static_cast<int16_t>(c);
}

// Whether a wanted place matches the candidate directly: its city, region
// or country.
bool direct_match(const MDB_addr_match* c, const MDB_addr_place* p) {
  switch (p->kind) {
    case MDB_PLACE_CITY: return c->city == p->value;
    case MDB_PLACE_REGION: return c->region == p->value;
    case MDB_PLACE_COUNTRY: return c->country == p->value;
    default: return false;
  }
}

// The distance of n from the stretch low..high of the rule, and the number
// of the stretch nearest to n.
int64_t distance_of(int32_t n, int32_t low, int32_t high, uint8_t rule, int32_t* number) {
  // Outside the stretch, the nearest end is taken: n = 3 with low = 10 gives number 10 and
  // distance 7. Inside it, a number of the wrong parity steps down by one: rule even with n = 13
  // gives number 12 and distance 1.
  if (n < low) {
    *number = low;
    return int64_t(low) - n;
  }
  if (n > high) {
    *number = high;
    return int64_t(n) - high;
  }
  *number = n;
  const bool odd = (n & 1) != 0;
  if (rule == MDB_RULE_ALL || (rule == MDB_RULE_EVEN && !odd) || (rule == MDB_RULE_ODD && odd)) return 0;
  *number = n - 1;
  return 1;
}

// The style part of a score: 0 for the same style, a direction-only
// difference (N/S, E/W of the same kind 5-10), or any other.
uint32_t style_penalty(uint8_t wanted, uint8_t side) {
  if (wanted == side) return 0;
  const uint8_t kind = MDB_hn_kind(wanted);
  // Both styles must be of the same kind, from MDB_HN_DIR_PREFIX to MDB_HN_GRID_PAIR_5, with
  // params that differ only in the lowest bit.
  if (kind == MDB_hn_kind(side) && kind >= MDB_HN_DIR_PREFIX && kind <= MDB_HN_GRID_PAIR_5 &&
      (MDB_hn_param(wanted) ^ MDB_hn_param(side)) == 1)
    return MDB_SCORE_DIR_STYLE;
  return MDB_SCORE_STYLE;
}

// These are little-endian accessors for the road list block.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// For each typed number, the score is its distance (capped at MDB_SCORE_MAX_DISTANCE, or
// MDB_SCORE_NO_NUMBERS when the stretch has none), plus MDB_SCORE_INEXACT unless the distance is
// 0, plus the style penalty. The strict comparison keeps the earlier number on ties.
uint32_t MDB_addr_score(const MDB_addr_query* query, MDB_addr_match* c) {
  const int32_t low = std::min(c->first, c->last);
  const int32_t high = std::max(c->first, c->last);
  const bool numbers = c->rule != MDB_RULE_NONE && !(c->first == 0 && c->last == 0);
  uint32_t best = MDB_SCORE_NONE;
  int32_t best_number = 0;
  for (int i = 0; i < query->count; ++i) {
    const MDB_house_number& want = query->numbers[i];
    int32_t number = 0;
    int64_t distance = MDB_SCORE_NO_NUMBERS;
    if (numbers) distance = std::min<int64_t>(distance_of(want.number, low, high, c->rule, &number), MDB_SCORE_MAX_DISTANCE);
    uint32_t score = static_cast<uint32_t>(distance);
    if (distance != 0) score += MDB_SCORE_INEXACT;
    score += style_penalty(want.style, c->style);
    if (score < best) {
      best = score;
      best_number = number;
    }
  }
  c->number = best < MDB_SCORE_NONE ? best_number : 0;
  // With no typed numbers, best stays MDB_SCORE_NONE. That score, and any higher one, is returned
  // without the label, place and postal parts.
  if (best > MDB_SCORE_NONE - 1) return best;

  const MDB_addr_request* r = query->request;
  if (!r->exact_label || !query->exact_road) best += MDB_SCORE_LABEL;
  bool place = false;
  for (int i = 0; i < r->place_count && !place; ++i) place = direct_match(c, &r->places[i]);
  if (!place) best += MDB_SCORE_PLACE;
  // The postal penalty is added as well when no postal code was asked for (-1).
  if (r->postal_code == -1 || r->postal_code != c->postal_code) best += MDB_SCORE_POSTAL;
  return best;
}

void MDB_addr_place_match(MDB_map_ctx*, const MDB_addr_match* c, const MDB_addr_place* wanted, uint32_t* extra,
                          bool* matched) {
  *extra = MDB_PLACE_REF_NONE;
  *matched = direct_match(c, wanted);
  // Extra references are searched only for a wanted city with a non-negative value. The first
  // reference whose index equals it wins, whatever its kind bits.
  if (*matched || wanted->kind != MDB_PLACE_CITY || wanted->value < 0) return;
  for (uint32_t ref : c->extra) {
    if (ref != MDB_PLACE_REF_NONE && (ref & MDB_PLACE_REF_INDEX) == static_cast<uint32_t>(wanted->value)) {
      *extra = ref;
      *matched = true;
      return;
    }
  }
}

int MDB_addr_side_candidates(MDB_map_ctx* ctx, const MDB_num_stream* s, const MDB_addr_query* query,
                             MDB_addr_match* side0, MDB_addr_match* side1, MDB_addr_match** better) {
  MDB_addr_match* sides[2] = {side0, side1};
  uint32_t scores[2] = {};
  const MDB_addr_request* r = query->request;
  for (int k = 0; k < 2; ++k) {
    MDB_addr_match* c = sides[k];
    // A side whose label slot is not set in the stream's mask gets no numbers (first = last = 0),
    // so it scores with MDB_SCORE_NO_NUMBERS.
    if (c->label_slot < 8 && (s->label_mask >> c->label_slot) & 1) {
      c->first = s->first[k];
      c->last = s->last[k];
      c->rule = s->rule[k];
      c->style = s->style[k];
    } else {
      c->first = c->last = 0;
      c->rule = MDB_RULE_EVEN;
      c->style = 0;
    }
    for (int i = 0; i < r->place_count; ++i) {
      uint32_t extra = MDB_PLACE_REF_NONE;
      bool matched = false;
      MDB_addr_place_match(ctx, c, &r->places[i], &extra, &matched);
      if (!matched) continue;
      // When the match came through an extra reference, the candidate takes that city and its
      // parents. MDB_addr_score's direct match then sees that city.
      if (extra != MDB_PLACE_REF_NONE) {
        c->city = static_cast<int32_t>(extra & MDB_PLACE_REF_INDEX);
        parents_of(ctx, c->city, &c->region, &c->country);
      }
      break;
    }
    scores[k] = MDB_addr_score(query, c);
    c->score = scores[k];
  }
  *better = scores[1] < scores[0] ? side1 : side0;
  return 0;
}

void MDB_addr_result_insert(MDB_addr_match* results, int count, const MDB_addr_match* c, uint16_t node,
                            bool second_pass) {
  if (count <= 0) return;
  // results stays sorted by score and count is its capacity. The first pass takes only exact
  // candidates. The second pass skips any candidate whose label, city and postal code an exact
  // entry already has.
  if (!second_pass && (c->score & MDB_SCORE_INEXACT)) return;
  if (second_pass) {
    for (int i = 0; i < count; ++i) {
      const MDB_addr_match& e = results[i];
      if ((e.score & MDB_SCORE_INEXACT) == 0 && e.label == c->label && e.city == c->city &&
          e.postal_code == c->postal_code)
        return;
    }
  }
  int at = 0;
  while (at < count && results[at].score <= c->score) ++at;
  if (at == count) return;
  for (int i = count - 1; i > at; --i) results[i] = results[i - 1];
  results[at] = *c;
  results[at].node = node;
}

void MDB_addr_road_list_add(const MDB_map_ctx* ctx, const MDB_addr_match* c, uint8_t* list, uint32_t size) {
  if (list == nullptr || size < 2) return;
  // The block holds a 2-byte count followed by 8-byte entries (map key, city) sorted ascending
  // with no duplicates. A candidate that missed both place and postal code is left out.
  if ((c->score & (MDB_SCORE_PLACE | MDB_SCORE_POSTAL)) == (MDB_SCORE_PLACE | MDB_SCORE_POSTAL)) return;
  const uint32_t count = get16(list);
  // Full when the next entry would not fit (for a block of 2 + 8 n bytes:
  // once count x 8 + 2 reaches its size).
  if (uint64_t(count + 1) * 8 + 2 > size) return;
  // The top bit keeps a map's inexact entries apart from its exact ones, and they sort after them.
  const uint32_t key0 = ctx->map_number | ((c->score & MDB_SCORE_INEXACT) ? 0x80000000u : 0);
  const auto key1 = static_cast<uint32_t>(c->city);
  uint8_t* entries = list + 2;
  uint32_t at = 0;
  for (; at < count; ++at) {
    const uint32_t e0 = get32(entries + 8 * at), e1 = get32(entries + 8 * at + 4);
    if (e0 == key0 && e1 == key1) return;
    if (e0 > key0 || (e0 == key0 && e1 > key1)) break;
  }
  // The tail moves up one entry to make room at the insertion point.
  std::memmove(entries + 8 * (at + 1), entries + 8 * at, 8 * size_t(count - at));
  put32(entries + 8 * at, key0);
  put32(entries + 8 * at + 4, key1);
  put16(list, static_cast<uint16_t>(count + 1));
}
