// The forward house-number search: the readers over a road's address data,
// one node's match, the roads of a street from the road index (two passes:
// exact numbers first, then the nearest ones) or the caller's road list,
// and the houses placed on their roads (see mdb_addr_search.h).
#include <algorithm>
#include <cstring>
#include <vector>

#include "map/files/mdb_addr_local.h"
#include "map/files/mdb_label_svc.h"
#include "map/files/mdb_place.h"
#include "map/files/mdb_srt.h"
#include "screens/search/utl_bsearch_intf.h"

namespace mdb_addr {

// Sets up one cache per list and stream of the road's address data, each on its own buffer inside
// *rd. The first nonzero result stops the remaining setups and is returned. The mask list is set
// up only when its start is nonzero.
int open_readers(const MDB_map_ctx* ctx, const MDB_road_addr* a, MDB_addr_readers* rd) {
  *rd = MDB_addr_readers{};
  int rc = MDB_addr_cache_init(ctx, &a->postal, &rd->postal, rd->postal_buf);
  if (rc == 0) rc = MDB_addr_cache_init(ctx, &a->city, &rd->city, rd->city_buf);
  for (int i = 0; rc == 0 && i < 2; ++i) {
    // A number stream with no bytes left gets no cache. Its cleared has_numbers flag is what
    // MDB_addr_node_match and examine_road test before stepping it.
    rd->has_numbers[i] = a->numbers[i].bytes_left != 0;
    if (rd->has_numbers[i]) rc = MDB_num_cache_init(ctx, &a->numbers[i], &rd->numbers[i], rd->number_buf[i]);
  }
  if (rc == 0 && a->masks.start != 0) rc = MDB_node_list_cache_init(ctx, &a->masks, &rd->masks, rd->mask_buf);
  for (int i = 0; rc == 0 && i < a->extra_count; ++i)
    rc = MDB_addr_cache_init(ctx, &a->extra[i].run, &rd->extra[i], rd->extra_buf[i]);
  return rc;
}

// Advances the postal, city and extra place runs by one node, in that order, and returns the first
// nonzero result. The number streams and the mask list are stepped separately, in
// MDB_addr_node_match.
int step_lists(MDB_road_addr* a, MDB_addr_readers* rd) {
  if (const int rc = MDB_addr_run_next(&a->postal, &rd->postal)) return rc;
  if (const int rc = MDB_addr_run_next(&a->city, &rd->city)) return rc;
  for (int i = 0; i < a->extra_count && i < MDB_ADDR_PLACE_LISTS; ++i)
    if (const int rc = MDB_addr_run_next(&a->extra[i].run, &rd->extra[i])) return rc;
  return 0;
}

// True only when the postal run, the city run and every extra run report exhausted. examine_road
// combines this with the number streams' end to stop walking nodes.
bool lists_done(const MDB_road_addr* a) {
  bool done = a->postal.exhausted && a->city.exhausted;
  for (int i = 0; i < a->extra_count && i < MDB_ADDR_PLACE_LISTS; ++i) done = done && a->extra[i].run.exhausted;
  return done;
}

}  // namespace mdb_addr

namespace {

using mdb_addr::lists_done;
using mdb_addr::open_readers;
using mdb_addr::step_lists;

// Room for one label text, used by the index comparator and by the street label reads.
constexpr int kLabelSize = 256;
// Stretches of one node in the extended stream examined at most.
constexpr int kMaxStretches = 1024;

// Region and country of a city, through the side's one-entry cache.
void side_parents(MDB_map_ctx* ctx, MDB_addr_parents* cache, int side, MDB_addr_match* c) {
  // Cleared first, so a city of 0 or below leaves both parents at -1.
  c->region = c->country = -1;
  if (c->city <= 0) return;
  // On a miss the city is stored before the lookup, so a failed lookup is also cached, as -1
  // parents, and not retried for that city on this side.
  if (cache->city[side] != c->city) {
    uint32_t r = 0, k = 0;
    cache->city[side] = c->city;
    cache->region[side] = cache->country[side] = -1;
    if (MDB_city_parents(ctx, static_cast<uint32_t>(c->city), &r, &k) == 0) {
      // Only values from 1 to 0x7FFF fit the int16 fields; 0 or anything larger leaves -1.
      if (r != 0 && r <= 0x7FFF) cache->region[side] = static_cast<int16_t>(r);
      if (k != 0 && k <= 0x7FFF) cache->country[side] = static_cast<int16_t>(k);
    }
  }
  c->region = cache->region[side];
  c->country = cache->country[side];
}

// The name form (or full form) of the label of a road-index entry's road.
int entry_label(MDB_map_ctx* ctx, const MDB_road_index_entry& e, char* text, uint32_t mode) {
  MDB_road_rec r{};
  r.id = e.road;
  if (const int rc = MDB_read_object(ctx, &r, false, nullptr, 0)) return rc;
  // 3 when the slot is out of range or holds no label offset; index_compare turns any failure into
  // "entry before the key".
  if (e.label_slot >= MDB_ROAD_LABELS || r.labels[e.label_slot].offset <= 0) return 3;
  return MDB_get_object_label(ctx, r.labels[e.label_slot].offset, MDB_LABEL_REF_OFFSET, text, kLabelSize, mode);
}

// The comparator of the road-index search: the key text against entry n's
// label in the same form, under the map's sort order. An entry that cannot
// be read counts as lying before the key.
struct IndexKey {
  MDB_map_ctx* ctx;
  const MDB_subfile* sf;
  const char* key;
  uint32_t mode;
};

// Returns 0 when equal, 1 when the key sorts before entry n, 2 when after, from the sign of
// MDB_srt_compare(key, text). For example, a negative compare gives 1.
int index_compare(void* user, int32_t n) {
  auto* k = static_cast<IndexKey*>(user);
  MDB_road_index_entry e{};
  char text[kLabelSize];
  int rc = MDB_read_road_index_entry(k->ctx, *k->sf, static_cast<uint32_t>(n), &e);
  if (rc == 0) rc = entry_label(k->ctx, e, text, k->mode);
  if (rc != 0) return 2;
  const int c = MDB_srt_compare(&k->ctx->srt, k->key, text, -1, 0);
  return c < 0 ? 1 : c > 0 ? 2 : 0;
}

// The best node of one road: the candidate of the lowest score (score
// MDB_SCORE_NONE when none matches). 0, 3 to pass over the road, or an
// error.
int examine_road(MDB_map_ctx* ctx, MDB_addr_query* q, MDB_road_id id, uint8_t slot,
                 const MDB_road_index_entry* entry, bool exact_range, MDB_addr_match* best) {
  // Set before any early return, so every 3 path leaves the caller a non-match.
  best->score = MDB_SCORE_NONE;
  if (slot >= MDB_ROAD_LABELS) return 3;  // the list's slot field reaches 7, a road has 4
  MDB_road_rec road{};
  road.id = id;
  const int rc = MDB_read_object(ctx, &road, false, nullptr, 0);
  // A read result of 1 becomes 3, so the caller passes over this road instead of failing the
  // search.
  if (rc != 0) return rc == 1 ? 3 : rc;
  const MDB_addr_request* r = q->request;
  // exact_road lives on the shared query and is rewritten per road, so the scorer sees the current
  // road. It is true for an entry in the exact index range, or when this slot's label offset
  // equals the street label.
  q->exact_road = exact_range || (r->street_label != -1 && road.labels[slot].offset == r->street_label);

  // The road-level fields every node candidate starts from; node, stretch, places and score are
  // filled per node.
  MDB_addr_match base{};
  base.number = -1;
  base.label = road.labels[slot].offset;
  base.city = entry ? entry->city : -1;
  base.postal_code = entry ? entry->postal_code : -1;
  std::fill(std::begin(base.extra), std::end(base.extra), MDB_PLACE_REF_NONE);
  base.road = id;
  base.label_slot = slot;
  base.rule = MDB_RULE_EVEN;
  base.score = MDB_SCORE_NONE;
  // A fresh parents cache per road, with -1 meaning no city cached on either side.
  MDB_addr_parents parents{{-1, -1}, {-1, -1}, {-1, -1}};

  // Without flag_c no address data is read. Such a road cannot meet a wanted place or postal code,
  // so it is then dropped with score MDB_SCORE_NONE; otherwise base alone is scored as one side-0
  // candidate.
  if (!road.flag_c) {
    if (r->place_count > 0 || r->postal_code != -1) return 0;
    *best = base;
    side_parents(ctx, &parents, 0, best);
    best->score = MDB_addr_score(q, best);
    return 0;
  }
  MDB_road_addr addr;
  const int ra = MDB_read_road_addr(ctx, &road, &addr, entry);
  if (ra != 0) return ra == 1 ? 3 : ra;
  MDB_addr_readers rd;
  if (const int rc2 = open_readers(ctx, &addr, &rd)) return rc2;
  // A node count of 0 means walk up to MDB_ADDR_MAX_NODES; any larger count is clipped to that
  // cap.
  const int limit = addr.node_count > 0 ? std::min<int>(addr.node_count, MDB_ADDR_MAX_NODES) : MDB_ADDR_MAX_NODES;
  for (int node = 0; node < limit; ++node) {
    MDB_addr_match c0 = base, c1{};
    c0.node = static_cast<uint16_t>(node);
    MDB_addr_match* got = nullptr;
    if (const int rc2 = MDB_addr_node_match(ctx, &addr, q, &rd, &c0, &c1, &parents, &got)) return rc2;
    // Only a strictly lower score replaces the best, so among equal scores the earliest node
    // stays.
    if (got != nullptr && got->score < best->score) *best = *got;
    bool ended = lists_done(&addr);
    // Stops once every run is exhausted and each stream that has numbers has reached its end.
    // Streams never set up count as done.
    for (int s = 0; s < 2; ++s) ended = ended && (!rd.has_numbers[s] || addr.numbers[s].end_reached);
    if (ended) break;
  }
  return 0;
}

// Inserts a road's best candidate in the pass and notes its city.
void offer(const MDB_map_ctx* ctx, MDB_addr_match* results, int count, const MDB_addr_match& c, bool second,
           uint8_t* city_list, uint32_t city_list_size) {
  // results is sorted ascending, so a score not below the last entry's cannot enter. count must be
  // at least 1, which MDB_find_house_number checks first.
  if (c.score >= results[count - 1].score) return;
  MDB_addr_result_insert(results, count, &c, c.node, second);
  if (city_list != nullptr) MDB_addr_road_list_add(ctx, &c, city_list, city_list_size);
}

}  // namespace

int MDB_addr_node_match(MDB_map_ctx* ctx, MDB_road_addr* a, const MDB_addr_query* q, MDB_addr_readers* rd,
                        MDB_addr_match* side0, MDB_addr_match* side1, MDB_addr_parents* parents,
                        MDB_addr_match** best) {
  *best = nullptr;
  *side1 = *side0;
  side0->side = 0;
  side1->side = 1;
  // The runs are stepped before their values are read, so both sides take this node's postal, city
  // and place values.
  if (const int rc = step_lists(a, rd)) return rc;
  MDB_addr_match* sides[2] = {side0, side1};
  // Side k takes index k of the city and postal values and side k of each extra place list. Lists
  // beyond extra_count get MDB_PLACE_REF_NONE.
  for (int k = 0; k < 2; ++k) {
    MDB_addr_match* c = sides[k];
    for (int i = 0; i < MDB_ADDR_PLACE_LISTS; ++i)
      c->extra[i] = i < a->extra_count ? MDB_addr_place_ref(&a->extra[i], k) : MDB_PLACE_REF_NONE;
    c->city = a->city.value[k];
    c->postal_code = a->postal.value[k];
  }
  side_parents(ctx, parents, 0, side0);
  // When side 1 has the same city as side 0, it copies side 0's parents and skips its own cache
  // entry and lookup.
  if (side1->city == side0->city) {
    side1->region = side0->region;
    side1->country = side0->country;
  } else {
    side_parents(ctx, parents, 1, side1);
  }

  MDB_num_stream& classic = a->numbers[0];
  // The classic stream is stepped once per node. When the road has a mask list, the stream's label
  // mask comes from that list, given the stream's label count.
  if (rd->has_numbers[0])
    if (const int rc = MDB_num_next(ctx, &classic, &rd->numbers[0], MDB_NUM_CLASSIC)) return rc;
  if (a->masks.start != 0) {
    if (const int rc = MDB_node_list_next(&a->masks, &rd->masks, classic.label_count)) return rc;
    classic.label_mask = MDB_node_list_mask(&a->masks);
  }
  MDB_addr_match* better = nullptr;
  MDB_addr_side_candidates(ctx, &classic, q, side0, side1, &better);
  // keep copies the winner because the extended stretches below rebuild both sides in place.
  MDB_addr_match keep = *better;
  if (rd->has_numbers[1]) {
    MDB_num_stream& ext = a->numbers[1];
    // The extended stream can hold several stretches per node. It is read until node_complete, at
    // most kMaxStretches times, and only a strictly lower score replaces keep.
    for (int n = 0; n < kMaxStretches; ++n) {
      if (const int rc = MDB_num_next(ctx, &ext, &rd->numbers[1], MDB_NUM_EXTENDED)) return rc;
      MDB_addr_side_candidates(ctx, &ext, q, side0, side1, &better);
      if (better->score < keep.score) keep = *better;
      if (ext.node_complete) break;
    }
  }
  // Any score of MDB_SCORE_NONE or above means the node does not match.
  if (keep.score > MDB_SCORE_NONE - 1) return 0;
  const MDB_addr_request* r = q->request;
  // A node is rejected, even though it scored, when a wanted place is asked for and the place bit
  // is still set, or when a wanted postal code differs.
  if ((r->place_count > 0 && (keep.score & MDB_SCORE_PLACE)) ||
      (r->postal_code != -1 && keep.postal_code != r->postal_code))
    return 0;
  *side0 = keep;
  *best = side0;
  return 0;
}

int MDB_find_house_number(MDB_map_ctx* ctx, const MDB_addr_request* request, MDB_addr_match* results, int count,
                          uint8_t* city_list, uint32_t city_list_size) {
  // Results are cleared before the ctx and request checks, so the caller's list is empty on those
  // failures too.
  if (results == nullptr || count <= 0) return 1;
  for (int i = 0; i < count; ++i) {
    results[i] = MDB_addr_match{};
    results[i].number = -1;
    results[i].city = results[i].postal_code = -1;
    std::fill(std::begin(results[i].extra), std::end(results[i].extra), MDB_PLACE_REF_NONE);
    results[i].score = MDB_SCORE_NONE;
  }
  if (ctx == nullptr || request == nullptr) return 1;
  // With no road index entries the result is 3; this also keeps s3_count - 1 below from wrapping.
  if (ctx->net_hdr.s3_count == 0) return 3;

  MDB_addr_query q{};
  q.request = request;
  // A null number parses as the empty text. At most MDB_ADDR_NUMBERS readings go to the scorer.
  q.count = MDB_parse_house_number(request->number ? request->number : u"", q.numbers, MDB_ADDR_NUMBERS);

  // Each road's best node, examined once; the passes then insert them.
  std::vector<MDB_addr_match> bests;
  // Polled after each road; a progress return of 0 ends the search with 4.
  auto stopped = [&] { return request->progress != nullptr && request->progress(0, 0, request->progress_data) == 0; };
  bool two_passes = false;
  // Only the street-label path runs the exact-numbers pass before the nearest-numbers pass.
  if (request->street_label != -1) {
    two_passes = true;
    char name[kLabelSize], full[kLabelSize];
    if (const int rc = MDB_get_object_label(ctx, request->street_label, MDB_LABEL_REF_OFFSET, name, sizeof name,
                                            MDB_LABEL_MODE_NAME))
      return rc;
    if (const int rc = MDB_get_object_label(ctx, request->street_label, MDB_LABEL_REF_OFFSET, full, sizeof full,
                                            MDB_LABEL_MODE_FULL))
      return rc;
    // The second network subfile is searched when it is open, otherwise the first.
    const MDB_subfile* sf = MDB_subfile_is_open(ctx->net2.ptr, ctx->net2.mode) ? &ctx->net2 : &ctx->net;
    IndexKey key{ctx, sf, name, MDB_LABEL_MODE_NAME};
    int32_t first = 0;
    // first and n give the range of index entries whose label name form equals the street's name
    // form.
    const int32_t n = UTL_bsearch_range(index_compare, &key, 0, static_cast<int32_t>(ctx->net_hdr.s3_count - 1), &first);
    // The entries whose full label is the requested one, when the map's
    // sort order can tell.
    int32_t exact_first = 0, exact_n = 0;
    // The full-form search narrows within that range only when exact labels are requested, the
    // sort order has data and the header bit is set. Otherwise exact_n stays 0.
    if (request->exact_label && n > 0 && MDB_srt_has_data(&ctx->srt) && (ctx->lbl_hdr.sect[18].word & 1)) {
      IndexKey fk{ctx, sf, full, MDB_LABEL_MODE_FULL};
      exact_n = UTL_bsearch_range(index_compare, &fk, first, first + n - 1, &exact_first);
    }
    for (int32_t i = first; i < first + n; ++i) {
      MDB_road_index_entry e{};
      if (const int rc = MDB_read_road_index_entry(ctx, *sf, static_cast<uint32_t>(i), &e)) return rc;
      MDB_addr_match best{};
      // With exact_n 0 the range is empty, so no entry counts as exact.
      const bool in_exact = i >= exact_first && i < exact_first + exact_n;
      const int rc = examine_road(ctx, &q, e.road, e.label_slot, &e, in_exact, &best);
      // 3 passes over this road; any other nonzero result ends the search.
      if (rc != 0 && rc != 3) return rc;
      if (rc == 0 && best.score < MDB_SCORE_NONE) bests.push_back(best);
      if (stopped()) return 4;
    }
  } else {
    // Each list entry packs the road id in bits 0 to 23 and the label slot from bit 29. For
    // example, 0x20000005 gives road 5, slot 1.
    for (uint16_t i = 0; i < request->road_count; ++i) {
      const uint32_t v = request->roads[i];
      MDB_addr_match best{};
      const int rc = examine_road(ctx, &q, static_cast<MDB_road_id>(v & MDB_ROAD_LIST_ID),
                                  static_cast<uint8_t>(v >> MDB_ROAD_LIST_SLOT_SHIFT), nullptr, false, &best);
      if (rc != 0 && rc != 3) return rc;
      if (rc == 0 && best.score < MDB_SCORE_NONE) bests.push_back(best);
      if (stopped()) return 4;
    }
  }
  // Both passes go over the same bests. The first inserts exact numbers; the second adds the rest,
  // skipping any that an exact entry already covers by label, city and postal code.
  if (two_passes)
    for (const MDB_addr_match& c : bests) offer(ctx, results, count, c, false, city_list, city_list_size);
  for (const MDB_addr_match& c : bests) offer(ctx, results, count, c, true, city_list, city_list_size);

  for (int i = 0; i < count; ++i) {
    // Empty entries, with number -1 or no score, are skipped.
    if (results[i].number == -1 || results[i].score >= MDB_SCORE_NONE) continue;
    // A result whose road shape cannot be read stays a result, unplaced.
    const int rc = MDB_addr_place_result(ctx, &results[i]);
    // Placement results up to 3 leave the entry as an unplaced result; larger ones end the search.
    if (rc > 3) return rc;
  }
  // Entry 0 holds the best score, so it alone decides between found (0) and not found (3).
  return results[0].score < MDB_SCORE_NONE ? 0 : 3;
}
