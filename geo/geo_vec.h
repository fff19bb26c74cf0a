// Positions on the unit sphere as Earth-centred unit vectors (x towards
// latitude 0, longitude 0; y towards longitude 90 east; z towards the north
// pole), and the unit normal of the great circle through two of them. The
// navigation subsystem computes great-circle points and draws the route
// with these.
#pragma once
#include "geo/geo_pos.h"
#include "kernel/mth_vec.h"

// A position as two floats, radians.
struct GEO_pos_rad_f {
  float latitude;
  float longitude;
};

// Single-precision products of the double-precision sines and cosines.
void GEO_pos_to_vec3f(const GEO_pos_rad_f* position, MTH_vec3f* out);
void GEO_pos_to_vec3d(const GEO_pos_rad* position, MTH_vec3d* out);
// Any length gives the same angles; (0, 0, z) gives longitude 0.
void GEO_vec3f_to_pos(const MTH_vec3f* v, GEO_pos_rad_f* out);
void GEO_vec3d_to_pos(const MTH_vec3d* v, GEO_pos_rad* out);
// Unit normal of the plane through a and b; for equal, opposite or nearly
// equal vectors the normal of a's meridian plane, and (0, 1, 0) at a pole.
void GEO_great_circle_normal(const MTH_vec3d* a, const MTH_vec3d* b, MTH_vec3d* out);
