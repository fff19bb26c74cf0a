// Vectors, angle normalisation, rounding and the arc tangents, floating and
// fixed-point (checked against the library arc tangent over the circle).
#include "kernel/mth_vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Cross of (1,2,3) and (4,5,6): 2*6-3*5 = -3, 3*4-1*6 = 6, 1*5-2*4 = -3; the dot product is
// 4+10+18 = 32.
TEST(MthVec, Vectors) {
  MTH_vec3d a{1, 2, 3}, b{4, 5, 6}, out{};
  MTH_vec3d_add(a, b, out);
  EXPECT_EQ(out.x, 5);
  EXPECT_EQ(out.z, 9);
  MTH_vec3d_cross(a, b, out);
  EXPECT_EQ(out.x, -3);
  EXPECT_EQ(out.y, 6);
  EXPECT_EQ(out.z, -3);
  EXPECT_EQ(MTH_vec3d_dot(a, b), 32);
  MTH_vec3d_scale(a, 2, a);  // out may be an input
  EXPECT_EQ(a.y, 4);
  // The cross product of a vector with itself is zero, even when the output is that same vector.
  MTH_vec3d_cross(b, b, b);
  EXPECT_EQ(b.x, 0);
  EXPECT_EQ(b.y, 0);
  EXPECT_EQ(b.z, 0);

  MTH_vec3f fa{1, 0, 0}, fb{0, 1, 0}, fo{};
  MTH_vec3f_cross(fa, fb, fo);
  EXPECT_EQ(fo.z, 1.0f);
  EXPECT_EQ(MTH_vec3f_dot(fa, fb), 0.0f);
  MTH_vec3f_add(fa, fb, fo);
  MTH_vec3f_scale(fo, 0.5f, fo);
  EXPECT_EQ(fo.x, 0.5f);
  EXPECT_EQ(fo.y, 0.5f);
}

TEST(MthAngle, NormaliseAndRound) {
  // Angles fold by 2π into a range centred on zero that keeps π itself: 3π/2 becomes -π/2.
  EXPECT_NEAR(MTH_norm_angle_d(3 * kPi / 2), -kPi / 2, 1e-12);
  EXPECT_EQ(MTH_norm_angle_d(kPi), kPi);
  EXPECT_NEAR(MTH_norm_angle_d(-7 * kPi), -kPi, 1e-12);
  EXPECT_NEAR(MTH_norm_angle_d(-3 * kPi / 2), kPi / 2, 1e-12);
  EXPECT_NEAR(MTH_norm_angle_f(static_cast<float>(3 * kPi / 2)), static_cast<float>(-kPi / 2), 1e-6f);
  // 7 is above π, so 2π is subtracted once, giving about 0.717.
  EXPECT_NEAR(MTH_norm_angle_f(7.0f), 7.0f - static_cast<float>(2 * kPi), 1e-6f);
  // Line angles fold by π instead, into a range of width π around zero: 3π/4 becomes -π/4.
  EXPECT_NEAR(MTH_norm_line_angle_d(3 * kPi / 4), -kPi / 4, 1e-12);
  EXPECT_NEAR(MTH_norm_line_angle_d(-3 * kPi / 4), kPi / 4, 1e-12);
  EXPECT_NEAR(MTH_norm_line_angle_d(kPi / 3), kPi / 3, 1e-12);

  // Halves round away from zero on both signs.
  EXPECT_EQ(MTH_round_d(-2.5), -3);
  EXPECT_EQ(MTH_round_d(2.5), 3);
  EXPECT_EQ(MTH_round_d(2.49), 2);
  // EXPECT_EQ treats -0.0f and 0.0f as equal, so this passes whichever zero is returned.
  EXPECT_EQ(MTH_round_f(-0.4f), 0.0f);
  EXPECT_EQ(MTH_round_f(-1.5f), -2.0f);
}

// The floating versions take y first: (1, 0) gives π/2, and the origin gives 0.
TEST(MthAngle, FloatingAtan2) {
  EXPECT_EQ(MTH_atan2_d(0, 0), 0);
  EXPECT_EQ(MTH_atan2_d(1, 0), kPi / 2);
  EXPECT_EQ(MTH_atan2_d(-1, 0), -kPi / 2);
  for (double a = -3.1; a < 3.1; a += 0.05) {
    EXPECT_NEAR(MTH_atan2_d(std::sin(a), std::cos(a)), a, 1e-12) << a;
    EXPECT_NEAR(MTH_atan2_f(static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a))), a, 1e-5) << a;
  }
}

// The fixed version takes x first and scales π to 2^31, so 0x40000000 is 90 degrees; unlike the
// floating one, the origin gives 90 degrees, and the negative x axis gives -180 degrees plus one
// unit.
TEST(MthFixedAtan, WorkedValues) {
  EXPECT_EQ(MTH_fixed_atan2(0, 5), 0x40000000);
  EXPECT_EQ(MTH_fixed_atan2(-5, 0), static_cast<int32_t>(0x80000001));
  EXPECT_EQ(MTH_fixed_atan2(5, 5), 0x20000000);
  EXPECT_EQ(MTH_fixed_atan2(0, 0), 0x40000000);
  EXPECT_EQ(MTH_fixed_atan2(5, 0), 0);
  EXPECT_EQ(MTH_fixed_atan2(0, -5), -0x40000000);
  EXPECT_EQ(MTH_fixed_atan2(-5, -5), -0x60000000);
  // The most negative inputs give the same -135 degrees as (-5, -5).
  EXPECT_EQ(MTH_fixed_atan2(INT32_MIN, INT32_MIN), -0x60000000);
  EXPECT_EQ(MTH_fixed_atan(0), 0);
  // The argument is a ratio scaled by 2^31, so 0x40000000 stands for 1/2.
  EXPECT_NEAR(MTH_fixed_atan(0x40000000), 0x12E4051D, 2);  // atan(1/2)
}

// Against the library over the circle: within a few units of 2^-31 * 180 degrees.
TEST(MthFixedAtan, AgreesWithLibraryAtan) {
  // The odd step visits about 137 ratios spread over [0, 1).
  for (uint32_t t = 0; t < 0x80000000u; t += 0x00F00001u) {
    double expected = std::atan(t / 2147483648.0) / kPi * 2147483648.0;
    EXPECT_NEAR(MTH_fixed_atan(t), expected, 4.0) << t;
  }
  for (int k = 0; k < 720; ++k) {
    // Each of the 720 angles is moved 0.001 radian off its multiple of π/360.
    double a = (k - 360) * kPi / 360 + 0.001;
    // A radius of 1e9 keeps both coordinates inside int32.
    int32_t x = static_cast<int32_t>(std::lround(std::cos(a) * 1e9));
    int32_t y = static_cast<int32_t>(std::lround(std::sin(a) * 1e9));
    double expected = std::atan2(static_cast<double>(y), static_cast<double>(x)) / kPi * 2147483648.0;
    double got = MTH_fixed_atan2(x, y);
    // Compare on the circle (the angle wraps at +-180 degrees).
    double diff = std::remainder(got - expected, 4294967296.0);
    EXPECT_LE(std::fabs(diff), 8.0) << k;
  }
}

}  // namespace
