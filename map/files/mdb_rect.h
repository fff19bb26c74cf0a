// Rectangles and distances in semicircles, shared by the map readers, the map
// database, routing, matching, drawing and traffic.
//
// Angles are semicircles: a signed 32-bit value where 2^31 is 180 degrees, so
// latitudes lie in -2^30 .. 2^30 and longitudes wrap around at 2^32. A
// rectangle (MDB_rect, {north, east, south, west}) has a longitude span that
// runs eastward from west to east and may cross the 180-degree meridian: a
// longitude x lies in it when (x - west) <= (east - west) as unsigned 32-bit
// values. Latitudes compare as signed values. Every operation here is integer
// arithmetic without allocation; the overlap test serves inner loops.
#pragma once
#include <cstdint>

#include "geo/geo_pos.h"
#include "map/files/mdb_map_ctx.h"

// Whether the longitude lies in the rectangle's eastward span (wrapping).
inline bool MDB_lon_in_span(const MDB_rect& r, int32_t lon) {
  return uint32_t(lon) - uint32_t(r.west) <= uint32_t(r.east) - uint32_t(r.west);
}

// Whether the point lies in the rectangle: south <= latitude <= north and
// the longitude in the eastward span.
bool MDB_point_in_rect(const MDB_rect& r, GEO_pos_semi p);

// Whether the two rectangles overlap; touching edges count as overlap. A span
// that crosses 180 degrees is handled by testing the narrower rectangle's ends
// against the wider one's span.
bool MDB_rects_overlap(const MDB_rect& a, const MDB_rect& b);

// The rectangle of half-size a (semicircles along the meridian) around the
// point. Latitudes are clamped to -2^30 .. 2^30. The longitude half-size is
// a / c, with c the Q31 cosine the caller chose for the latitude, so the
// half-size covers the same ground along the parallel; it stays a when the
// division would reach a quarter turn. Longitudes wrap.
MDB_rect MDB_rect_around_point(GEO_pos_semi p, int32_t a, int32_t c);

// The intersection of two overlapping rectangles. Disjoint inputs give a
// rectangle with north below south or an empty span: test overlap first.
MDB_rect MDB_rect_intersect(const MDB_rect& a, const MDB_rect& b);

// The rectangle that holds every point whose distances to p0 and p1 add up to
// at most d (semicircles): the bounds of that ellipse. A segment at least d
// long, or d <= 0, gives the segment's plain bounding box.
MDB_rect MDB_segment_rect(GEO_pos_semi p0, GEO_pos_semi p1, int32_t d);

// The square root of a^2 - b^2, exact in 64 bits and rounded to the nearest
// integer; 0 when b is the larger in magnitude.
uint32_t MDB_sqrt_diff_squares(int32_t a, int32_t b);

// Flat distance between two positions in semicircles: the longitude
// difference scaled by the cosine of the mean latitude. No wrap at the
// 180-degree meridian.
uint32_t MDB_point_distance(GEO_pos_semi a, GEO_pos_semi b);
