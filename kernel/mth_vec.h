// Small numeric helpers shared program-wide: 3-vectors in double and float,
// angle normalisation, rounding halves away from zero, a floating arc
// tangent of two arguments and the fixed-point arc tangent of binary angles
// (2^31 = 180 degrees, 0x40000000 = 90 degrees). No state.
#pragma once
#include <cstdint>

struct MTH_vec3d {
  double x, y, z;
};
struct MTH_vec3f {
  float x, y, z;
};

// out may be one of the inputs.
void MTH_vec3d_add(const MTH_vec3d& a, const MTH_vec3d& b, MTH_vec3d& out);
void MTH_vec3f_add(const MTH_vec3f& a, const MTH_vec3f& b, MTH_vec3f& out);
// a x b; the float form computes each component in double.
void MTH_vec3d_cross(const MTH_vec3d& a, const MTH_vec3d& b, MTH_vec3d& out);
void MTH_vec3f_cross(const MTH_vec3f& a, const MTH_vec3f& b, MTH_vec3f& out);
double MTH_vec3d_dot(const MTH_vec3d& a, const MTH_vec3d& b);
float MTH_vec3f_dot(const MTH_vec3f& a, const MTH_vec3f& b);
void MTH_vec3d_scale(const MTH_vec3d& v, double factor, MTH_vec3d& out);
void MTH_vec3f_scale(const MTH_vec3f& v, float factor, MTH_vec3f& out);

// Radians into [-pi, pi] (pi itself stays pi).
double MTH_norm_angle_d(double angle);
float MTH_norm_angle_f(float angle);
// A line's direction into [-pi/2, pi/2].
double MTH_norm_line_angle_d(double angle);
// To the nearest integer, halves away from zero.
double MTH_round_d(double x);
float MTH_round_f(float x);
// Angle of (x, y): x = 0 gives 0 (y = 0), pi/2 (y > 0) or -pi/2; else
// atan(y / x), turned by pi and normalised when x < 0.
double MTH_atan2_d(double y, double x);
float MTH_atan2_f(float y, float x);

// Binary angle of atan(t), t a Q31 fraction 0 <= t < 1 (0x80000000 = 1).
int32_t MTH_fixed_atan(uint32_t t);
// Binary angle of the vector (x, y), x first; 0x80000000 is answered as
// 0x80000001, and (0, 0) gives 0x40000000.
int32_t MTH_fixed_atan2(int32_t x, int32_t y);
