// Q31 maths of the map view against double-precision references: the arc
// tangent, division, sine and cosine over the circle, products and lengths.
#include "mapview/mpm_q31.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Q31 scale: a raw value v stands for v / 2^31, so 0x40000000 is 0.5.
constexpr double kQ31 = 2147483648.0;
constexpr double kPi = std::numbers::pi;

// The reference is 2 * atan(y / 2^32) / pi in Q31; y steps by 0x00400001 so the samples are not
// all powers of two, and -y must give exactly the negated result.
TEST(MpmQ31, ArcTangent) {
  EXPECT_EQ(MPM_atan_q31(0), 0);
  for (int32_t y = -0x40000000; y <= 0x40000000; y += 0x00400001) {
    double expected = 2 * std::atan(y / kQ31 / 2) / kPi * kQ31;
    EXPECT_NEAR(MPM_atan_q31(y), expected, 1.0) << y;
    EXPECT_EQ(MPM_atan_q31(-y), -MPM_atan_q31(y));
  }
}

TEST(MpmQ31, Division) {
  EXPECT_EQ(MPM_div_q31(1, 2), 0x40000000);
  EXPECT_EQ(MPM_div_q31(-1, 2), -0x40000000);
  EXPECT_EQ(MPM_div_q31(1, -4), -0x20000000);
  // A quotient of 1.0 saturates to 0x7FFFFFFF and -1.0 gives INT32_MIN; division by zero saturates
  // by the sign of the dividend.
  EXPECT_EQ(MPM_div_q31(3, 3), 0x7FFFFFFF);
  EXPECT_EQ(MPM_div_q31(-3, 3), INT32_MIN);
  EXPECT_EQ(MPM_div_q31(5, 0), 0x7FFFFFFF);
  EXPECT_EQ(MPM_div_q31(-5, 0), INT32_MIN);
  EXPECT_EQ(MPM_div_q31(INT32_MIN, INT32_MIN), 0x7FFFFFFF);
  EXPECT_EQ(MPM_div_q31(INT32_MAX, INT32_MIN), -0x7FFFFFFF);
  // One third truncates: 2^31 / 3 is 715827882.67, and 0x2AAAAAAA is 715827882.
  EXPECT_EQ(MPM_div_q31(1, 3), 0x2AAAAAAA);
}

TEST(MpmQ31, SineAndCosine) {
  EXPECT_EQ(MPM_cos_q31(0), INT32_MIN);             // 1.0
  EXPECT_EQ(MPM_sin_q31(0x40000000), INT32_MIN);    // sin 90 degrees = 1.0
  EXPECT_EQ(MPM_sin_q31(-0x40000000), INT32_MIN);   // -1.0 has the same pattern
  EXPECT_EQ(MPM_cos_q31(0x40000000), 0);
  EXPECT_EQ(MPM_sin_q31(0), 0);
  EXPECT_EQ(MPM_sin_q31(INT32_MIN), 0);             // 180 degrees
  EXPECT_NEAR(MPM_sin_q31(0x15555555), 0x40000000, 1);  // 30 degrees
  // Steps of 0x01000003 sample about 256 angles round the circle; values within one unit of +-1.0
  // are skipped because both ends share the pattern 0x80000000.
  for (int64_t a = INT32_MIN; a <= INT32_MAX; a += 0x01000003) {
    int32_t angle = static_cast<int32_t>(a);
    double rad = angle / kQ31 * kPi;
    double s = std::sin(rad) * kQ31, c = std::cos(rad) * kQ31;
    if (std::fabs(s) < kQ31 - 1) {
      EXPECT_NEAR(MPM_sin_q31(angle), s, 1.0) << angle;
    }
    if (std::fabs(c) < kQ31 - 1) {
      EXPECT_NEAR(MPM_cos_q31(angle), c, 1.0) << angle;
    }
    // Odd symmetry; +-1.0 share the pattern 0x80000000.
    if (angle != INT32_MIN) {
      int32_t pos = MPM_sin_q31(angle);
      EXPECT_EQ(MPM_sin_q31(-angle), pos == INT32_MIN ? INT32_MIN : -pos);
    }
  }
}

TEST(MpmQ31, ProductAndLength) {
  // 0.5 times 0.5 is 0.25 (0x20000000), and 1000 times 0.5 is 500.
  EXPECT_EQ(MPM_mul_q31(0x40000000, 0x40000000), 0x20000000);
  EXPECT_EQ(MPM_mul_q31(-0x40000000, 0x40000000), -0x20000000);
  EXPECT_EQ(MPM_mul_q31(1000, 0x40000000), 500);
  // The third argument scales the length, with INT32_MIN standing for 1.0 as in the sine test;
  // results round to the nearest integer.
  EXPECT_EQ(MPM_hypot_scaled(3, 4, INT32_MIN), 5u);
  EXPECT_EQ(MPM_hypot_scaled(6, 4, 0x40000000), 5u);  // a halved
  EXPECT_EQ(MPM_hypot_scaled(1, 1, INT32_MIN), 1u);   // 1.414 rounds down
  EXPECT_EQ(MPM_hypot_scaled(2, 3, INT32_MIN), 4u);   // 3.606 rounds up
  // sqrt(2) * 2^31 is 3037000499.98, which rounds to 3037000500.
  EXPECT_EQ(MPM_hypot_scaled(INT32_MIN, INT32_MIN, INT32_MIN), 3037000500u);
  EXPECT_EQ(MPM_hypot_scaled(0, -7, 0), 7u);
}

}  // namespace
