// Rectangles and distances in semicircles: overlap, rectangle around a point,
// intersection, the rectangle around a segment's ellipse, an integer square
// root and the flat distance. Longitude spans run eastward and may cross the
// 180-degree meridian, so longitudes are compared as unsigned differences
// from a west edge.
#include "map/files/mdb_rect.h"

#include "mapview/mpm_q31.h"

namespace {

constexpr int32_t kQuarterTurn = 0x40000000;          // 2^30: latitude limit
constexpr int32_t kNoScale = static_cast<int32_t>(0x80000000);  // Q31 factor 1.0

uint32_t span(const MDB_rect& r) { return uint32_t(r.east) - uint32_t(r.west); }

// Integer square root of v, rounded to the nearest: two radicand bits a step,
// then one up when the remainder exceeds the root.
uint32_t isqrt_round(uint64_t v) {
  uint64_t root = 0;
  uint64_t rem = 0;
  for (int i = 62; i >= 0; i -= 2) {
    rem = (rem << 2) | ((v >> i) & 3);
    const uint64_t trial = (root << 2) | 1;
    root <<= 1;
    if (rem >= trial) {
      rem -= trial;
      root |= 1;
    }
  }
  if (rem > root) ++root;
  return static_cast<uint32_t>(root);
}

// Q31 scaling by a cosine. MPM_cos_q31 answers 1.0 as 0x80000000, which the
// plain Q31 product and quotient would take for -1.0 and so mirror a
// rectangle at the equator: here it stands for 1.0 and leaves a as it is.
int32_t scale(int32_t a, int32_t c) { return c == kNoScale ? a : MPM_mul_q31(a, c); }
int32_t unscale(int32_t a, int32_t c) { return c == kNoScale ? a : MPM_div_q31(a, c); }

int32_t wrap_add(int32_t a, int32_t b) { return static_cast<int32_t>(uint32_t(a) + uint32_t(b)); }
int32_t wrap_sub(int32_t a, int32_t b) { return static_cast<int32_t>(uint32_t(a) - uint32_t(b)); }

}  // namespace

bool MDB_point_in_rect(const MDB_rect& r, GEO_pos_semi p) {
  return p.latitude >= r.south && p.latitude <= r.north && MDB_lon_in_span(r, p.longitude);
}

bool MDB_rects_overlap(const MDB_rect& a, const MDB_rect& b) {
  if (a.south > b.north || a.north < b.south) return false;
  const bool a_wide = span(a) >= span(b);
  const MDB_rect& w = a_wide ? a : b;
  const MDB_rect& n = a_wide ? b : a;
  return MDB_lon_in_span(w, n.west) || MDB_lon_in_span(w, n.east);
}

MDB_rect MDB_rect_around_point(GEO_pos_semi p, int32_t a, int32_t c) {
  const int64_t south = int64_t(p.latitude) - a;
  const int64_t north = int64_t(p.latitude) + a;
  const int32_t half = scale(0x3FFFFFFF, c) > a ? unscale(a, c) : a;
  MDB_rect r;
  r.south = south <= -kQuarterTurn ? -kQuarterTurn : static_cast<int32_t>(south);
  r.north = north >= kQuarterTurn ? kQuarterTurn : static_cast<int32_t>(north);
  r.west = wrap_sub(p.longitude, half);
  r.east = wrap_add(p.longitude, half);
  return r;
}

MDB_rect MDB_rect_intersect(const MDB_rect& a, const MDB_rect& b) {
  const bool a_wide = span(a) >= span(b);
  const MDB_rect& w = a_wide ? a : b;
  const MDB_rect& n = a_wide ? b : a;
  // Longitudes ordered eastward from W's west edge.
  const uint32_t origin = uint32_t(w.west) + 0x80000000u;
  auto order = [origin](int32_t lon) { return static_cast<int32_t>(uint32_t(lon) - origin); };
  MDB_rect r;
  r.north = a.north < b.north ? a.north : b.north;
  r.south = a.south > b.south ? a.south : b.south;
  r.west = order(n.west) <= order(w.east) ? n.west : w.west;
  r.east = order(n.east) < order(w.east) ? n.east : w.east;
  return r;
}

MDB_rect MDB_segment_rect(GEO_pos_semi p0, GEO_pos_semi p1, int32_t d) {
  const bool p1_east = wrap_sub(p1.longitude, p0.longitude) >= 0;
  const GEO_pos_semi& e = p1_east ? p1 : p0;
  const GEO_pos_semi& v = p1_east ? p0 : p1;
  MDB_rect box;
  box.north = p0.latitude > p1.latitude ? p0.latitude : p1.latitude;
  box.south = p0.latitude > p1.latitude ? p1.latitude : p0.latitude;
  box.east = e.longitude;
  box.west = v.longitude;
  if (d <= 0) return box;

  const int32_t mid_lat = p0.latitude / 2 + p1.latitude / 2;
  const int32_t mid_lon = wrap_add(v.longitude, wrap_sub(e.longitude, v.longitude) / 2);
  int32_t c = MPM_cos_q31(mid_lat);
  if (c == 0) c = 1;
  const int32_t dlon = wrap_sub(p1.longitude, p0.longitude);
  const int32_t dlat = wrap_sub(p1.latitude, p0.latitude);
  const int32_t x = scale(dlon, c);
  const uint32_t s = MPM_hypot_scaled(x, dlat, c);
  if (s >= uint32_t(d)) return box;

  int32_t half_lon;
  int32_t half_lat;
  if (s < 256) {
    half_lon = d / 2;
    half_lat = d / 2;
  } else {
    const int32_t si = static_cast<int32_t>(s);  // s < d, so it fits
    const int32_t u = MPM_div_q31(x, si);
    const int32_t vv = MPM_div_q31(dlat, si);
    const int32_t semi_a = d / 2;
    const int32_t semi_b = static_cast<int32_t>(MDB_sqrt_diff_squares(d, si) / 2);
    half_lon = static_cast<int32_t>(
        MPM_hypot_scaled(MPM_mul_q31(semi_a, u), MPM_mul_q31(semi_b, wrap_sub(0, vv)), kNoScale));
    half_lat = static_cast<int32_t>(
        MPM_hypot_scaled(MPM_mul_q31(semi_a, vv), MPM_mul_q31(semi_b, u), kNoScale));
  }
  half_lon = unscale(half_lon, c);
  MDB_rect r;
  r.north = wrap_add(mid_lat, half_lat);
  r.south = wrap_sub(mid_lat, half_lat);
  r.east = wrap_add(mid_lon, half_lon);
  r.west = wrap_sub(mid_lon, half_lon);
  return r;
}

uint32_t MDB_sqrt_diff_squares(int32_t a, int32_t b) {
  const int64_t diff = int64_t(a) * a - int64_t(b) * b;
  return diff <= 0 ? 0 : isqrt_round(static_cast<uint64_t>(diff));
}

uint32_t MDB_point_distance(GEO_pos_semi a, GEO_pos_semi b) {
  const int32_t mean = static_cast<int32_t>((int64_t(a.latitude) + b.latitude) / 2);
  int32_t c = MPM_cos_q31(mean);
  if (c == 0) c = 1;
  return MPM_hypot_scaled(wrap_sub(b.longitude, a.longitude), wrap_sub(b.latitude, a.latitude), c);
}
