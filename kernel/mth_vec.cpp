// Vectors, angles, rounding and the arc tangents. The fixed-point arc
// tangent splits [0, 1) into three segments around 0, 1/2 and 1 and reduces
// t by the addition theorem, atan(t) = atan(c) + atan((t - c) / (1 + c t)),
// so the series of the map view's Q31 arc tangent only sees small values.
#include "kernel/mth_vec.h"

#include <cmath>
#include <numbers>

#include "mapview/mpm_q31.h"

namespace {
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr float kPiF = std::numbers::pi_v<float>;
constexpr float kTwoPiF = 2 * std::numbers::pi_v<float>;
}  // namespace

void MTH_vec3d_add(const MTH_vec3d& a, const MTH_vec3d& b, MTH_vec3d& out) {
  out = {a.x + b.x, a.y + b.y, a.z + b.z};
}

void MTH_vec3f_add(const MTH_vec3f& a, const MTH_vec3f& b, MTH_vec3f& out) {
  out = {a.x + b.x, a.y + b.y, a.z + b.z};
}

void MTH_vec3d_cross(const MTH_vec3d& a, const MTH_vec3d& b, MTH_vec3d& out) {
  out = {a.y * b.z - b.y * a.z, b.x * a.z - b.z * a.x, b.y * a.x - a.y * b.x};
}

void MTH_vec3f_cross(const MTH_vec3f& a, const MTH_vec3f& b, MTH_vec3f& out) {
  // Each float product is exact in double (two 24-bit significands need at most 48 bits), so only
  // the subtraction and the final narrowing round.
  double x = static_cast<double>(a.y) * b.z - static_cast<double>(b.y) * a.z;
  double y = static_cast<double>(b.x) * a.z - static_cast<double>(b.z) * a.x;
  double z = static_cast<double>(b.y) * a.x - static_cast<double>(a.y) * b.x;
  out = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

double MTH_vec3d_dot(const MTH_vec3d& a, const MTH_vec3d& b) { return a.z * b.z + a.y * b.y + a.x * b.x; }

float MTH_vec3f_dot(const MTH_vec3f& a, const MTH_vec3f& b) { return a.z * b.z + a.y * b.y + a.x * b.x; }

void MTH_vec3d_scale(const MTH_vec3d& v, double factor, MTH_vec3d& out) {
  out = {v.x * factor, v.y * factor, v.z * factor};
}

void MTH_vec3f_scale(const MTH_vec3f& v, float factor, MTH_vec3f& out) {
  out = {v.x * factor, v.y * factor, v.z * factor};
}

double MTH_norm_angle_d(double angle) {
  // fmod keeps the sign of angle, so r lies in (-2pi, 2pi) and one fold is enough; e.g. 4 gives 4
  // - 2pi = -2.283.
  double r = std::fmod(angle, kTwoPi);
  if (r > kPi) r -= kTwoPi;
  else if (r < -kPi) r += kTwoPi;
  return r;
}

float MTH_norm_angle_f(float angle) {
  float r = angle - kTwoPiF * std::trunc(angle / kTwoPiF);
  if (r > kPiF) r -= kTwoPiF;
  else if (r < -kPiF) r += kTwoPiF;
  return r;
}

double MTH_norm_line_angle_d(double angle) {
  double r = std::fmod(angle, kPi);
  if (r > kPi / 2) r -= kPi;
  else if (r < -kPi / 2) r += kPi;
  return r;
}

// Adding 0.5 away from zero before trunc rounds halves outward: 2.5 gives 3, -2.5 gives
// trunc(-3.0) = -3.
double MTH_round_d(double x) { return x < 0 ? std::trunc(x - 0.5) : std::trunc(x + 0.5); }

float MTH_round_f(float x) { return x < 0 ? std::trunc(x - 0.5f) : std::trunc(x + 0.5f); }

double MTH_atan2_d(double y, double x) {
  if (x == 0) return y == 0 ? 0.0 : (y > 0 ? kPi / 2 : -kPi / 2);
  double a = std::atan(y / x);
  // For x < 0 the principal atan is off by pi: (y, x) = (-1, -1) gives pi/4 + pi, normalised to
  // -3pi/4; y = 0 gives pi, kept by the strict test.
  return x < 0 ? MTH_norm_angle_d(a + kPi) : a;
}

float MTH_atan2_f(float y, float x) {
  if (x == 0) return y == 0 ? 0.0f : (y > 0 ? kPiF / 2 : -kPiF / 2);
  float a = std::atan(y / x);
  return x < 0 ? MTH_norm_angle_f(a + kPiF) : a;
}

int32_t MTH_fixed_atan(uint32_t t) {
  // Segment s = round(2t) picks the centre c = s / 2.
  uint32_t s = (t + 0x20000000u) >> 30;
  // Here t < 0x20000000, so t << 1 stays below 0x40000000 and fits the signed argument.
  if (s == 0) return MPM_atan_q31(static_cast<int32_t>(t << 1)) / 2;
  // atan(1/2) and atan(1) as binary angles.
  const int32_t centre_angle = s == 1 ? 0x12E4051D : 0x20000000;
  const int64_t c = s == 1 ? 0x40000000 : 0x80000000;
  // 2 (t - c) / (1 + c t) formed as (t - c) / (c t / 2 + 1/2).
  int64_t num = static_cast<int64_t>(t) - c;
  // t >> (3 - s) is c t / 2 (t / 4 for c = 1/2, t / 2 for c = 1); e.g. t = 0x60000000: s = 2, num
  // = -0x20000000, den = 0x70000000, q about -0.286.
  int64_t den = (static_cast<int64_t>(t) >> (3 - s)) + 0x40000000;
  int32_t q = MPM_div_q31(static_cast<int32_t>(num), static_cast<int32_t>(den));
  return centre_angle + MPM_atan_q31(q) / 2;
}

int32_t MTH_fixed_atan2(int32_t x, int32_t y) {
  // Negating INT32_MIN would overflow, so its magnitude is clamped to 0x7FFFFFFF.
  uint32_t ax = x == INT32_MIN ? 0x7FFFFFFFu : static_cast<uint32_t>(x < 0 ? -x : x);
  uint32_t ay = y == INT32_MIN ? 0x7FFFFFFFu : static_cast<uint32_t>(y < 0 ? -y : y);
  int32_t d;
  // Equal magnitudes are answered directly because their ratio would be exactly 1, outside t < 1;
  // otherwise the smaller magnitude is divided by the larger.
  if (x == 0) d = 0x40000000;
  else if (y == 0) d = 0;
  else if (ax == ay) d = 0x20000000;
  else if (ay < ax) d = MTH_fixed_atan(static_cast<uint32_t>((static_cast<uint64_t>(ay) << 31) / ax));
  else d = 0x40000000 - MTH_fixed_atan(static_cast<uint32_t>((static_cast<uint64_t>(ax) << 31) / ay));
  // Unsigned arithmetic forms 180 degrees minus d without signed overflow; e.g. (-1, -1) goes from
  // 0x20000000 to 0x60000000.
  if (x < 0) d = static_cast<int32_t>(0x80000000u - static_cast<uint32_t>(d));
  // (-1, -1) ends at -0x60000000, that is -135 degrees.
  if (y < 0) d = static_cast<int32_t>(0u - static_cast<uint32_t>(d));
  return d == INT32_MIN ? INT32_MIN + 1 : d;
}
