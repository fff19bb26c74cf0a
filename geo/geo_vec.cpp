// Sphere vectors: position <-> Earth-centred unit vector, and the normal of
// a great circle. Reference: spherical trigonometry on the unit sphere.
// Accuracy: float or double rounding. Domain: every position; radians.
#include "geo/geo_vec.h"

#include <cmath>

namespace {
// Below this length the cross product of two vectors has no direction.
constexpr double kMinNormal = 1.567855942887398e-08;
}  // namespace

void GEO_pos_to_vec3f(const GEO_pos_rad_f* position, MTH_vec3f* out) {
  const float cos_lat = static_cast<float>(std::cos(static_cast<double>(position->latitude)));
  const float cos_lon = static_cast<float>(std::cos(static_cast<double>(position->longitude)));
  const float sin_lon = static_cast<float>(std::sin(static_cast<double>(position->longitude)));
  out->x = cos_lon * cos_lat;
  out->y = sin_lon * cos_lat;
  out->z = static_cast<float>(std::sin(static_cast<double>(position->latitude)));
}

void GEO_pos_to_vec3d(const GEO_pos_rad* position, MTH_vec3d* out) {
  const double cos_lat = std::cos(position->latitude);
  out->x = std::cos(position->longitude) * cos_lat;
  out->y = std::sin(position->longitude) * cos_lat;
  out->z = std::sin(position->latitude);
}

void GEO_vec3f_to_pos(const MTH_vec3f* v, GEO_pos_rad_f* out) {
  const float h2 = v->x * v->x + v->y * v->y;
  const float h = static_cast<float>(std::sqrt(static_cast<double>(h2)));
  out->latitude = MTH_atan2_f(v->z, h);
  out->longitude = MTH_atan2_f(v->y, v->x);
}

void GEO_vec3d_to_pos(const MTH_vec3d* v, GEO_pos_rad* out) {
  out->latitude = MTH_atan2_d(v->z, std::sqrt(v->x * v->x + v->y * v->y));
  out->longitude = MTH_atan2_d(v->y, v->x);
}

void GEO_great_circle_normal(const MTH_vec3d* a, const MTH_vec3d* b, MTH_vec3d* out) {
  MTH_vec3d n;
  MTH_vec3d_cross(*a, *b, n);
  const double length = std::sqrt(MTH_vec3d_dot(n, n));
  if (length > kMinNormal) {
    MTH_vec3d_scale(n, 1.0 / length, *out);
    return;
  }
  const double h = std::sqrt(a->x * a->x + a->y * a->y);
  if (h < kMinNormal) {
    *out = {0.0, 1.0, 0.0};
    return;
  }
  *out = {a->y / h, -a->x / h, 0.0};
}
