// Q31 fixed-point maths of the map view. A Q31 value is a signed 32-bit
// fraction of 2^31; where a factor is meant, 0x80000000 stands for 1.0 (the
// cosine of 0 is answered so). Angles are binary: 2^32 is a full turn, so
// 2^31 is 180 degrees and a semicircle latitude can be passed as it is.
#pragma once
#include <cstdint>

// Binary angle (2^31 = 180 degrees) of 2 atan(y / 2), for a Q31 value y with
// |y| up to about 0.5: a fixed-point series of the arc tangent, then a
// multiplication by 1/pi. Accurate to a unit or two of the result.
int32_t MPM_atan_q31(int32_t y);
// a / b as a Q31 fraction when |a| < |b| (truncated towards 0); otherwise
// 0x7FFFFFFF with the quotient's sign (0x7FFFFFFF or 0x80000000; b = 0
// counts as positive).
int32_t MPM_div_q31(int32_t a, int32_t b);
// Cosine and sine of a binary angle as Q31 values, rounded to the nearest;
// +1 and -1 both come out as 0x80000000.
int32_t MPM_cos_q31(int32_t angle);
int32_t MPM_sin_q31(int32_t angle);
// (a * b) >> 31 with a 64-bit intermediate (arithmetic shift).
int32_t MPM_mul_q31(int32_t a, int32_t b);
// Length of the vector (a scaled by the Q31 factor c, b), by a 64-bit
// integer square root rounded to the nearest; c = 0x80000000 leaves a as it is.
uint32_t MPM_hypot_scaled(int32_t a, int32_t b, int32_t c);
