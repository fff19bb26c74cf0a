// Q31 fixed-point maths. The arc tangent sums its series in Q60 with a
// 128-bit product per term, so the result keeps full Q31 precision; sine
// and cosine fold the angle into the first octant and evaluate there.
#include "mapview/mpm_q31.h"

#include <cmath>
#include <numbers>

namespace {

using i128 = __int128;

// round(2^62 / pi).
constexpr int64_t kInvPiQ62 = 0x145F306DC9C882A5;

// Nearest integer square root of v.
uint64_t isqrt_round(uint64_t v) {
  uint64_t r = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
  // Correct the floating estimate to floor(sqrt(v)).
  while (r > 0 && static_cast<unsigned __int128>(r) * r > v) --r;
  while (static_cast<unsigned __int128>(r + 1) * (r + 1) <= v) ++r;
  // Round: r + 1 is nearer when v > r^2 + r (that is, v >= (r + 1/2)^2).
  if (v - r * r > r) ++r;
  return r;
}

}  // namespace

int32_t MPM_atan_q31(int32_t y) {
  // x = y / 2 in Q60: atan(x) = x - x^3/3 + x^5/5 - ...
  int64_t x = static_cast<int64_t>(y) << 28;
  int64_t x2 = static_cast<int64_t>((static_cast<i128>(x) * x) >> 60);
  int64_t term = x;  // x^(2k+1)
  int64_t sum = 0;
  for (int k = 0; term != 0 && k < 40; ++k) {
    int64_t part = term / (2 * k + 1);
    sum += (k & 1) ? -part : part;
    term = static_cast<int64_t>((static_cast<i128>(term) * x2) >> 60);
  }
  // Binary angle of 2 atan(x): sum * 2 / pi * 2^31 / 2^60 = sum * (2^62/pi) >> 90.
  i128 angle = static_cast<i128>(sum) * kInvPiQ62;
  i128 half = static_cast<i128>(1) << 89;
  angle = angle >= 0 ? (angle + half) >> 90 : -((-angle + half) >> 90);
  return static_cast<int32_t>(angle);
}

int32_t MPM_div_q31(int32_t a, int32_t b) {
  int64_t aa = a < 0 ? -static_cast<int64_t>(a) : a;
  int64_t bb = b < 0 ? -static_cast<int64_t>(b) : b;
  bool negative = (a < 0) != (b < 0);
  if (aa >= bb) return negative ? INT32_MIN : INT32_MAX;
  int64_t q = (aa << 31) / bb;
  return static_cast<int32_t>(negative ? -q : q);
}

int32_t MPM_cos_q31(int32_t angle) {
  return MPM_sin_q31(static_cast<int32_t>(static_cast<uint32_t>(angle) + 0x40000000u));
}

// The angle is folded into [0, 45 degrees] by the symmetries of the circle;
// the sine or cosine of the small angle is then rounded to Q31, so results
// are exactly symmetric (sin(-a) = -sin(a), sin(90 - a) = cos(a)).
int32_t MPM_sin_q31(int32_t angle) {
  uint32_t u = static_cast<uint32_t>(angle);
  bool negative = (u & 0x80000000u) != 0;  // lower half-turn
  u &= 0x7FFFFFFFu;                         // [0, 180)
  if (u > 0x40000000u) u = 0x80000000u - u;  // sin(180 - a) = sin(a)
  // u in [0, 90]: past 45 degrees use the cosine of the complement.
  bool complement = u > 0x20000000u;
  uint32_t v = complement ? 0x40000000u - u : u;
  double rad = static_cast<double>(v) * (std::numbers::pi / 2147483648.0);
  double f = complement ? std::cos(rad) : std::sin(rad);
  int64_t q = static_cast<int64_t>(std::llround(f * 2147483648.0));
  if (negative) q = -q;
  if (q >= 0x80000000LL || q <= -0x80000000LL) return INT32_MIN;
  return static_cast<int32_t>(q);
}

int32_t MPM_mul_q31(int32_t a, int32_t b) {
  return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 31);
}

uint32_t MPM_hypot_scaled(int32_t a, int32_t b, int32_t c) {
  int64_t x = c == INT32_MIN ? a : MPM_mul_q31(a, c);
  int64_t y = b;
  uint64_t sum = static_cast<uint64_t>(x * x) + static_cast<uint64_t>(y * y);
  return static_cast<uint32_t>(isqrt_round(sum));
}
