// Road shapes for the address readers: the parts of a road at the lowest
// level joined into one polyline with its address nodes (the per-point
// extra bit of the parts' lines) and lengths along it; and where a search
// result's house lies on it (see mdb_addr_local.h).
#include <algorithm>

#include "map/files/mdb_addr_local.h"
#include "map/files/mdb_poly.h"
#include "map/files/mdb_ptab.h"
#include "mapview/mpm_q31.h"

namespace mdb_addr {

namespace {

constexpr uint16_t kPartRoom = 4096;       // points decoded of one part
constexpr size_t kMaxPoints = 1u << 14;    // points kept of a road
constexpr uint16_t kMaxParts = 1024;       // parts walked of a road

int32_t diff(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(b) - static_cast<uint32_t>(a)); }

// Appends a decoded part; the node flag is the latitude's low bit.
void add_part(Shape* s, const MDB_object_rec& obj) {
  const uint16_t n = obj.point_count;
  if (n == 0) return;
  const GEO_pos_semi& a = obj.points[0];
  const GEO_pos_semi& z = obj.points[n - 1];
  const auto mean = static_cast<int32_t>((int64_t(a.latitude & ~0xFF) + (z.latitude & ~0xFF)) / 2);
  const int32_t cos = MPM_cos_q31(mean);
  s->part_start.push_back(static_cast<uint32_t>(s->points.size()));
  for (uint16_t i = 0; i < n && s->points.size() < kMaxPoints; ++i) {
    GEO_pos_semi p = obj.points[i];
    const bool node = obj.extra && (p.latitude & 1);
    if (obj.extra) p.latitude &= ~0xFF;
    if (i == 0 && !s->points.empty() && s->points.back().pos.latitude == p.latitude &&
        s->points.back().pos.longitude == p.longitude) {
      s->points.back().node = s->points.back().node || node;
      s->part_start.back() = static_cast<uint32_t>(s->points.size() - 1);
      continue;
    }
    s->points.push_back(ShapePoint{p, cos, node});
  }
  s->part_end.push_back(static_cast<uint32_t>(s->points.size() - 1));
}

}  // namespace

int64_t segment_length(GEO_pos_semi a, GEO_pos_semi b, int32_t cos) {
  return MPM_hypot_scaled(diff(a.longitude, b.longitude), diff(a.latitude, b.latitude), cos);
}

GEO_pos_semi interpolate(GEO_pos_semi a, GEO_pos_semi b, int64_t along, int64_t length) {
  if (length <= 0 || along <= 0) return a;
  if (along >= length) return b;
  // Scale both down until the length fits the 32-bit rounding division.
  while (length > INT32_MAX) {
    length >>= 1;
    along >>= 1;
  }
  const auto t = static_cast<int32_t>(along), l = static_cast<int32_t>(length);
  GEO_pos_semi p;
  p.latitude = static_cast<int32_t>(uint32_t(a.latitude) + uint32_t(MDB_mul_div_round(diff(a.latitude, b.latitude), t, l)));
  p.longitude =
      static_cast<int32_t>(uint32_t(a.longitude) + uint32_t(MDB_mul_div_round(diff(a.longitude, b.longitude), t, l)));
  return p;
}

int read_shape(MDB_map_ctx* ctx, MDB_road_id id, Shape* out) {
  *out = Shape{};
  const uint8_t level = ctx->level;
  ctx->level = ctx->tre_hdr.min_level;
  MDB_road_rec road{};
  road.id = id;
  int rc = MDB_read_object(ctx, &road, false, nullptr, 0);
  std::vector<GEO_pos_semi> room(kPartRoom);
  MDB_line_rec line{};
  auto reset = [&] {
    MDB_line_rec_clear(&line);
    line.obj.points = room.data();
    line.obj.capacity = kPartRoom;
    line.obj.point_count = 0;
  };
  // Parts by number: a part with more points than the room (2) keeps the
  // points that fit, and the walk goes on with the next part.
  for (uint16_t i = 0; rc == 0 && i < kMaxParts && out->points.size() < kMaxPoints; ++i) {
    reset();
    rc = MDB_road_get_part(ctx, &road, i, &line, kPartRoom | MDB_REQ_KEEP_EXTRA);
    if (rc == 0 || rc == 2) {
      add_part(out, line.obj);
      rc = 0;
    }
  }
  if (rc == 3) rc = 0;
  ctx->level = level;
  if (rc != 0) return rc;
  out->length.assign(out->points.size(), 0);
  for (size_t i = 0; i < out->points.size(); ++i) {
    if (i == 0 || out->points[i].node) out->nodes.push_back(static_cast<uint32_t>(i));
    if (i > 0) {
      const ShapePoint& a = out->points[i - 1];
      const ShapePoint& b = out->points[i];
      out->length[i] = out->length[i - 1] + segment_length(a.pos, b.pos, b.cos);
    }
  }
  return 0;
}

void node_span(const Shape& s, uint32_t k, uint32_t* from, uint32_t* to) {
  const auto last = static_cast<uint32_t>(s.points.empty() ? 0 : s.points.size() - 1);
  *from = k < s.nodes.size() ? s.nodes[k] : last;
  *to = k + 1 < s.nodes.size() ? s.nodes[k + 1] : last;
}

}  // namespace mdb_addr

using namespace mdb_addr;

int MDB_addr_place_result(MDB_map_ctx* ctx, MDB_addr_match* r) {
  Shape s;
  if (const int rc = read_shape(ctx, r->road, &s)) return rc;
  if (s.points.empty()) return 3;
  r->distance = 0;
  if (r->node >= s.nodes.size()) {
    // More address nodes than the road has points: the house at its end.
    r->latitude = s.points.back().pos.latitude;
    r->longitude = s.points.back().pos.longitude;
    return 0;
  }
  uint32_t from = 0, to = 0;
  node_span(s, r->node, &from, &to);
  const int64_t stretch = std::min<int64_t>(s.length[to] - s.length[from], INT32_MAX);
  int64_t d = stretch / 2;
  if (r->first != r->last) {
    const int64_t num = std::clamp<int64_t>(int64_t(r->number) - r->first, INT32_MIN, INT32_MAX);
    const int64_t den = std::clamp<int64_t>(int64_t(r->last) - r->first, INT32_MIN, INT32_MAX);
    d = MDB_mul_div_round(static_cast<int32_t>(stretch), static_cast<int32_t>(num), static_cast<int32_t>(den));
  }
  d = std::clamp<int64_t>(d, 0, stretch);
  r->distance = static_cast<int32_t>(d);
  GEO_pos_semi at = s.points[from].pos;
  for (uint32_t i = from; i < to; ++i) {
    const int64_t a = s.length[i] - s.length[from], b = s.length[i + 1] - s.length[from];
    if (d <= b) {
      at = interpolate(s.points[i].pos, s.points[i + 1].pos, d - a, b - a);
      break;
    }
    at = s.points[i + 1].pos;
  }
  r->latitude = at.latitude;
  r->longitude = at.longitude;
  return 0;
}
