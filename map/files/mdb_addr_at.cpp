// The address at a point of a road: where the point lies along the road's
// shape (its node, the distance from the node and the node's stretch), then
// the numbers, places and labels of both sides at that node (see
// mdb_addr_search.h).
#include <algorithm>
#include <bit>
#include <vector>

#include "kernel/mth_vec.h"
#include "map/files/mdb_addr_local.h"
#include "map/files/mdb_ptab.h"
#include "map/files/mdb_road_label.h"
#include "map/files/mdb_road_near_svc.h"
#include "mapview/mpm_q31.h"

namespace {

using mdb_addr::Shape;

constexpr int kMaxStretches = 1024;

int32_t diff(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a)); }

// a x the Q31 factor c (0x80000000 standing for 1).
int32_t scale(int32_t a, int32_t c) { return c == INT32_MIN ? a : MPM_mul_q31(a, c); }

// Where the point lies: the shape point at or before it, the point itself,
// its length along the road and the segment that holds it.
struct Spot {
  uint32_t index;          // the segment runs from index to index + 1 (or ends at index)
  GEO_pos_semi point;
  int64_t along;
  uint32_t seg_a, seg_b;
};

// The heading of segment a-b, or of the nearest non-zero segment before it
// (after it when there is none before).
int32_t heading_at(const Shape& s, uint32_t a, uint32_t b) {
  const auto n = static_cast<uint32_t>(s.points.size());
  auto heading = [&](uint32_t i, uint32_t j) -> std::pair<bool, int32_t> {
    const int32_t dlat = diff(s.points[i].pos.latitude, s.points[j].pos.latitude);
    const int32_t dlon = diff(s.points[i].pos.longitude, s.points[j].pos.longitude);
    if (dlat == 0 && dlon == 0) return {false, 0};
    return {true, static_cast<int32_t>(uint32_t(MTH_fixed_atan2(-scale(dlon, s.points[j].cos), dlat)) - 0x40000000u)};
  };
  if (a != b) {
    if (auto h = heading(a, b); h.first) return h.second;
  }
  for (uint32_t i = a; i > 0; --i)
    if (auto h = heading(i - 1, i); h.first) return h.second;
  for (uint32_t i = b; i + 1 < n; ++i)
    if (auto h = heading(i, i + 1); h.first) return h.second;
  return 0;
}

// The spot at a distance along the road (the road's end beyond it).
Spot spot_at_distance(const Shape& s, int64_t d) {
  const auto last = static_cast<uint32_t>(s.points.size() - 1);
  for (uint32_t i = 0; i < last; ++i) {
    if (d < s.length[i + 1]) {
      const int64_t a = s.length[i];
      const int64_t along = std::max<int64_t>(d, a);
      return Spot{i, mdb_addr::interpolate(s.points[i].pos, s.points[i + 1].pos, along - a, s.length[i + 1] - a),
                  along, i, i + 1};
    }
  }
  return Spot{last, s.points[last].pos, s.length[last], last > 0 ? last - 1 : 0, last};
}

// The node whose stretch holds shape point i.
uint32_t node_of(const Shape& s, uint32_t i) {
  const auto it = std::upper_bound(s.nodes.begin(), s.nodes.end(), i);
  return it == s.nodes.begin() ? 0 : static_cast<uint32_t>(it - s.nodes.begin() - 1);
}

// The numbers of one stretch of a stream at the node: first, last, rule,
// style and label mask of both sides.
struct Stretch {
  int32_t first[2], last[2];
  uint8_t rule[2], style[2], mask;
};
Stretch stretch_of(const MDB_num_stream& st) {
  Stretch t{};
  for (int k = 0; k < 2; ++k) {
    t.first[k] = st.first[k];
    t.last[k] = st.last[k];
    t.rule[k] = st.rule[k];
    t.style[k] = st.style[k];
  }
  t.mask = st.label_mask;
  return t;
}
bool has_numbers(const Stretch& t, int k) { return t.rule[k] != MDB_RULE_NONE && !(t.first[k] == 0 && t.last[k] == 0); }

// The number at distance n of a stretch of length l from first f to last
// g: rules 1 and 2 step by 2, rule 3 by 1, rule 0 has none.
int32_t number_at(int32_t f, int32_t g, uint8_t rule, int64_t n, int64_t l) {
  if (rule == MDB_RULE_NONE) return 0;
  const int k = rule == MDB_RULE_ALL ? 0 : 1;
  const int32_t low = std::min(f, g), high = std::max(f, g);
  if (l <= 0) return low;
  const int64_t x = std::clamp<int64_t>(f <= g ? n : l - n, 0, l);
  const auto span = static_cast<int32_t>(std::min<int64_t>((int64_t(high) - low) >> k, INT32_MAX));
  const auto lc = static_cast<int32_t>(std::min<int64_t>(l, INT32_MAX));
  const auto xc = static_cast<int32_t>(std::min<int64_t>(x, INT32_MAX));
  const int32_t m = MDB_mul_div_round(span, xc, lc);
  return static_cast<int32_t>(int64_t(low) + (int64_t(m) << k));
}

int read_road(MDB_map_ctx* ctx, MDB_road_id id, MDB_road_rec* r) {
  *r = MDB_road_rec{};
  r->id = id;
  return MDB_read_object(ctx, r, false, nullptr, 0);
}

}  // namespace

void MDB_road_address_clear(MDB_road_address* out) {
  *out = MDB_road_address{};
  for (MDB_road_address_side& s : out->side) s.city = s.postal_code = s.label = -1;
}

int MDB_road_address_at(MDB_map_ctx* ctx, const MDB_road_rec* walker, bool from_position,
                        const MDB_addr_at_request* req, MDB_road_address* out) {
  MDB_road_address_clear(out);
  if (!ctx || !walker || !req) return 1;
  const uint8_t level = ctx->level;
  ctx->level = ctx->tre_hdr.min_level;
  MDB_road_rec road;
  int rc = read_road(ctx, walker->id, &road);
  int32_t label = -1;
  uint8_t slot = 0;
  if (rc == 0 && from_position) {
    MDB_road_id id = road.id;
    rc = MDB_road_label_lookup(ctx, &id, &label, &slot, true, 0);
    if (rc == 0 && id != road.id) {
      MDB_road_rec linked;
      rc = read_road(ctx, id, &linked);
      if (rc == 0 && !linked.flag_c && road.flag_c) {
        // The linked road has no address data while this one has: keep
        // this road and its own label.
        id = road.id;
        rc = MDB_road_label_lookup(ctx, &id, &label, &slot, false, 0);
      } else if (rc == 0) {
        road = linked;
      }
    }
  } else if (rc == 0) {
    slot = req->label_slot < MDB_ROAD_LABELS ? req->label_slot : 0;
    label = road.labels[slot].offset;
  }
  ctx->level = level;
  if (rc != 0) return rc;

  Shape s;
  if (const int r2 = mdb_addr::read_shape(ctx, road.id, &s)) return r2;
  if (s.points.empty()) return 3;
  Spot at{};
  if (from_position) {
    if (req->part >= s.part_start.size()) return 3;
    const uint32_t i = std::min<uint32_t>(s.part_start[req->part] + req->point, s.part_end[req->part]);
    at = Spot{i, s.points[i].pos, s.length[i], i > 0 ? i - 1 : 0, i};
  } else {
    at = spot_at_distance(s, req->distance);
  }
  const uint32_t node = node_of(s, at.index);
  uint32_t from = 0, to = 0;
  mdb_addr::node_span(s, node, &from, &to);
  const int64_t n = at.along - s.length[from];
  const int64_t l = s.length[to] - s.length[from];
  out->distance = static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
  out->stretch_length = static_cast<int32_t>(std::min<int64_t>(l, INT32_MAX));
  out->point = at.point;
  out->node = static_cast<uint16_t>(node);
  out->seg_start = s.points[at.seg_a].pos;
  out->seg_end = s.points[at.seg_b].pos;
  out->heading = heading_at(s, at.seg_a, at.seg_b);
  for (MDB_road_address_side& side : out->side) {
    side.label = label;
    side.label_slot = slot;
  }

  // Step the address data up to the node.
  MDB_road_addr addr;
  if (const int r2 = MDB_read_road_addr(ctx, &road, &addr, nullptr)) return r2;
  MDB_addr_readers rd;
  if (const int r2 = mdb_addr::open_readers(ctx, &addr, &rd)) return r2;
  std::vector<Stretch> ext;
  for (uint32_t j = 0; j <= node; ++j) {
    if (const int r2 = mdb_addr::step_lists(&addr, &rd)) return r2;
    if (rd.has_numbers[0])
      if (const int r2 = MDB_num_next(ctx, &addr.numbers[0], &rd.numbers[0], MDB_NUM_CLASSIC)) return r2;
    if (addr.masks.start != 0) {
      if (const int r2 = MDB_node_list_next(&addr.masks, &rd.masks, addr.numbers[0].label_count)) return r2;
      addr.numbers[0].label_mask = MDB_node_list_mask(&addr.masks);
    }
    if (rd.has_numbers[1]) {
      ext.clear();
      for (int k = 0; k < kMaxStretches; ++k) {
        if (const int r2 = MDB_num_next(ctx, &addr.numbers[1], &rd.numbers[1], MDB_NUM_EXTENDED)) return r2;
        ext.push_back(stretch_of(addr.numbers[1]));
        if (addr.numbers[1].node_complete) break;
      }
    }
  }
  const Stretch classic = stretch_of(addr.numbers[0]);
  for (int k = 0; k < 2; ++k) {
    MDB_road_address_side& side = out->side[k];
    const Stretch* use = &classic;
    if (!from_position && req->ext_stretch > 0) {
      if (req->ext_stretch <= ext.size()) use = &ext[req->ext_stretch - 1];
    } else {
      // The extended stream's stretch for this side: the first with numbers
      // for the label slot, else the first with numbers.
      const Stretch* pick = nullptr;
      for (const Stretch& t : ext)
        if (has_numbers(t, k) && ((t.mask >> slot) & 1)) {
          pick = &t;
          break;
        }
      for (const Stretch& t : ext)
        if (!pick && has_numbers(t, k)) pick = &t;
      if (pick && (!has_numbers(classic, k) || (!((classic.mask >> slot) & 1) && ((pick->mask >> slot) & 1))))
        use = pick;
    }
    side.number = has_numbers(*use, k) ? number_at(use->first[k], use->last[k], use->rule[k], n, l) : 0;
    side.style = use->style[k];
    const uint8_t mask = use->mask & 15;
    if (mask != 0 && !((mask >> slot) & 1)) {
      side.label_slot = static_cast<uint8_t>(std::countr_zero(mask));
      side.label = road.labels[side.label_slot].offset;
    }
    side.city = addr.city.value[k];
    side.postal_code = addr.postal.value[k];
    if (req->place_list < addr.extra_count) {
      const uint32_t ref = MDB_addr_place_ref(&addr.extra[req->place_list], k);
      side.city = ref == MDB_PLACE_REF_NONE ? -1 : static_cast<int32_t>(ref & MDB_PLACE_REF_INDEX);
    }
  }
  return 0;
}

int MDB_get_road_address_at(MDB_map_ctx* ctx, MDB_road_rec* road, uint32_t walk_flags, GEO_pos_semi position,
                            MDB_road_address* out) {
  MDB_road_address_clear(out);
  MDB_road_point p{};
  int rc = MDB_road_nearest_point(ctx, position, road, walk_flags, &p);
  if (rc == 0) {
    MDB_addr_at_request req;
    req.part = p.part;
    req.point = p.point;
    rc = MDB_road_address_at(ctx, road, true, &req, out);
  }
  if (rc != 0) MDB_road_address_clear(out);
  return rc;
}
