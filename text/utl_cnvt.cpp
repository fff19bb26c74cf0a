// The unit-conversion table and its converters for copies, scales, angles,
// north references, datums and semicircle positions; the display rounding
// of distances. The time and temperature rows have their converters in
// utl_cnv_time.cpp and utl_cnv_temp.cpp. Factors are single-precision
// floats printed with nine significant digits.
#include "text/utl_cnvt.h"

#include <cmath>
#include <cstring>

#include "geo/geo_intf.h"
#include "gps/pvt_intf.h"
#include "kernel/mth_vec.h"
#include "kernel/utl_assert.h"
#include "kernel/utl_magvar.h"
#include "text/syc_intf.h"

namespace {

constexpr char kModule[] = "utl_cnvt";

constexpr float kPiF = 3.14159265f;
constexpr float kTwoPiF = 6.28318531f;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
constexpr double kTwo31 = 2147483648.0;
// Semicircles per radian and radians per semicircle, as floats.
constexpr float kSemiPerRadF = 683565248.0f;
constexpr float kRadPerSemiF = 1.46291812e-09f;
// A latitude or longitude of this value means "no position".
constexpr int32_t kNoPosition = 0x7FFFFFFF;

float get_f(const void* p) {
  float v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void put_f(void* p, float v) { std::memcpy(p, &v, sizeof v); }
double get_d(const void* p) {
  double v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void put_d(void* p, double v) { std::memcpy(p, &v, sizeof v); }

// A truncated semicircle count. Values past the 32-bit range wrap around,
// as angles do (pi radians of longitude is -180 degrees); a value that is
// not a number gives the "no position" mark.
int32_t to_semicircles(double value) {
  if (!std::isfinite(value) || std::fabs(value) >= 4.0e18) return kNoPosition;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::trunc(value))));
}

int cnv_copy(void* dst, const void* src, int row, int) {
  if (dst != src) std::memcpy(dst, src, static_cast<size_t>(UTL_cnvt_table[row].parameter));
  return 1;
}

int cnv_scale(void* dst, const void* src, int row, int direction) {
  const float factor = UTL_cnvt_table[row].factor;
  const float v = get_f(src);
  put_f(dst, direction == UTL_TO_UNIT ? v / factor : factor * v);
  return 1;
}

int cnv_scale_d(void* dst, const void* src, int row, int direction) {
  const double factor = UTL_cnvt_table[row].factor;
  const double v = get_d(src);
  put_d(dst, direction == UTL_TO_UNIT ? v / factor : factor * v);
  return 1;
}

// Radians in (-pi, pi] to units counted 0 .. full circle, and back.
int cnv_angle(void* dst, const void* src, int row, int direction) {
  const UTL_cnvt_row& r = UTL_cnvt_table[row];
  const float v = get_f(src);
  float out;
  if (direction == UTL_TO_UNIT) {
    out = v / r.factor;
    if (out < 0.0f) out += static_cast<float>(r.parameter);
  } else {
    out = r.factor * v;
    if (out > kPiF) out -= kTwoPiF;
    else if (out <= -kPiF) out += kTwoPiF;
  }
  put_f(dst, out);
  return 1;
}

// Bearing from true north to grid north: less the grid convergence of the
// selected position format at the current position (copied without one).
int cnv_grid_north(void* dst, const void* src, int, int direction) {
  const float v = get_f(src);
  double pos[2];
  if (!PVT_get_position(0, pos)) {
    put_f(dst, v);
    return 1;
  }
  const GEO_pos_rad at{pos[0], pos[1]};
  const float convergence = GEO_grid_convergence(&at, SYC_get_position_format());
  put_f(dst, direction == UTL_TO_UNIT ? v - convergence : v + convergence);
  return 1;
}

// Bearing from true north to magnetic north at the current position.
int cnv_magnetic_north(void* dst, const void* src, int, int direction) {
  const float v = get_f(src);
  double pos[2] = {0.0, 0.0};
  PVT_get_position(0, pos);
  const UTL_pos_f at{static_cast<float>(pos[0]), static_cast<float>(pos[1])};
  put_f(dst, direction == UTL_TO_UNIT ? UTL_magnetic_heading(v, at)
                                      : MTH_norm_angle_f(v + UTL_magnetic_variation(at)));
  return 1;
}

// Bearing from true north to the user's north (a fixed variation).
int cnv_user_north(void* dst, const void* src, int, int direction) {
  const float v = get_f(src);
  const float variation = SYC_get_user_variation();
  put_f(dst, MTH_norm_angle_f(direction == UTL_TO_UNIT ? v - variation : v + variation));
  return 1;
}

// Semicircles <-> radians (doubles).
int cnv_pos_rad(void* dst, const void* src, int, int direction) {
  if (direction == UTL_TO_UNIT) {
    GEO_pos_semi in;
    std::memcpy(&in, src, sizeof in);
    const GEO_pos_rad out{in.latitude * kPi / kTwo31, in.longitude * kPi / kTwo31};
    std::memcpy(dst, &out, sizeof out);
  } else {
    GEO_pos_rad in;
    std::memcpy(&in, src, sizeof in);
    const GEO_pos_semi out{to_semicircles(in.latitude * kTwo31 / kPi),
                           to_semicircles(in.longitude * kTwo31 / kPi)};
    std::memcpy(dst, &out, sizeof out);
  }
  return 1;
}

// Semicircles <-> radians (a float pair).
int cnv_pos_rad_f(void* dst, const void* src, int, int direction) {
  if (direction == UTL_TO_UNIT) {
    GEO_pos_semi in;
    std::memcpy(&in, src, sizeof in);
    const UTL_pos_rad_f out{static_cast<float>(in.latitude) * kRadPerSemiF,
                            static_cast<float>(in.longitude) * kRadPerSemiF};
    std::memcpy(dst, &out, sizeof out);
  } else {
    UTL_pos_rad_f in;
    std::memcpy(&in, src, sizeof in);
    const GEO_pos_semi out{to_semicircles(in.latitude * kSemiPerRadF),
                           to_semicircles(in.longitude * kSemiPerRadF)};
    std::memcpy(dst, &out, sizeof out);
  }
  return 1;
}

// Float radians -> int semicircles (direction 1) and back.
int cnv_semi_f(void* dst, const void* src, int, int direction) {
  if (direction == UTL_TO_UNIT) {
    const int32_t out = to_semicircles(get_f(src) * kSemiPerRadF);
    std::memcpy(dst, &out, sizeof out);
  } else {
    int32_t in;
    std::memcpy(&in, src, sizeof in);
    float out = static_cast<float>(in) * kRadPerSemiF;
    if (out <= -kPiF) out += kTwoPiF;
    put_f(dst, out);
  }
  return 1;
}

// By row, not by direction: 48 double radians -> int semicircles, 47 int
// semicircles -> double radians.
int cnv_semi_d(void* dst, const void* src, int row, int) {
  if (row == UTL_ROW_RAD_TO_SEMI_D) {
    const int32_t out = to_semicircles(get_d(src) * kTwo31 / kPi);
    std::memcpy(dst, &out, sizeof out);
  } else {
    int32_t in;
    std::memcpy(&in, src, sizeof in);
    double out = in * kPi / kTwo31;
    if (out <= -kPi) out += kTwoPi;
    put_d(dst, out);
  }
  return 1;
}

// WGS 84 semicircles <-> the selected map datum. Positions without a fix,
// and every position while the datum is WGS 84 (or None on the WGS 84
// ellipsoid), are copied.
int cnv_datum(void* dst, const void* src, int, int direction) {
  GEO_pos_semi pos;
  std::memcpy(&pos, src, sizeof pos);
  const uint8_t datum = GEO_get_datum();
  if (pos.latitude == kNoPosition || pos.longitude == kNoPosition || datum == GEO_DATUM_WGS84 ||
      (datum == GEO_DATUM_NONE && GEO_get_ellipsoid() == GEO_ELLIPSOID_WGS84)) {
    std::memcpy(dst, &pos, sizeof pos);
    return 1;
  }
  GEO_pos_rad rad;
  UTL_cnvt(&rad, &pos, UTL_ROW_POS_RADIANS, UTL_TO_UNIT);
  if (direction == UTL_TO_UNIT) GEO_datum_shift(&rad, &rad);
  else GEO_datum_to_wgs84(&rad, &rad);
  UTL_cnvt(&pos, &rad, UTL_ROW_POS_RADIANS, UTL_TO_BASE);
  std::memcpy(dst, &pos, sizeof pos);
  return 1;
}

constexpr UTL_cnvt_row copy4{&cnv_copy, 0.0f, 4};
constexpr UTL_cnvt_row copy8{&cnv_copy, 0.0f, 8};
constexpr UTL_cnvt_row scale(float factor) { return {&cnv_scale, factor, 0}; }
constexpr UTL_cnvt_row scale_d(float factor) { return {&cnv_scale_d, factor, 0}; }
constexpr UTL_cnvt_row angle(float factor, int32_t circle) { return {&cnv_angle, factor, circle}; }
constexpr UTL_cnvt_row kind(int (*fn)(void*, const void*, int, int), float factor = 0.0f) {
  return {fn, factor, 0};
}

constexpr float kDegree = 0.0174532924f;
constexpr float kMil = 0.000981747755f;

}  // namespace

const UTL_cnvt_row UTL_cnvt_table[UTL_CNVT_ROWS] = {
    /*   0 */ angle(kDegree, 360), angle(kDegree, 360), angle(-kDegree, 360), angle(kDegree, 360),
    /*   4 */ angle(-kDegree, 360), copy4, scale(1.82882226f), scale(0.304803699f),
    /*   8 */ scale(304.803711f), scale(1000.0f), scale(1609.34705f), copy4,
    /*  12 */ scale(1851.98901f), copy4, scale(1000.0f), scale(1000000.0f),
    /*  16 */ kind(&cnv_datum), copy4, kind(&cnv_magnetic_north), kind(&cnv_grid_north),
    /*  20 */ copy4, scale(0.00999999978f), copy4, kind(&cnv_pos_rad),
    /*  24 */ kind(&cnv_pos_rad_f), copy8, scale(3386.38672f), scale(100.0f),
    /*  28 */ scale(100.0f), scale(-0.00508001028f), scale(0.00508001028f), scale(0.277777791f),
    /*  32 */ scale(0.514456213f), scale(0.447047263f), scale(-0.0166666675f), scale(0.0166666675f),
    /*  36 */ copy4, copy4, kind(&UTL_cnv_temperature, 0.555555582f), copy4,
    /*  40 */ kind(&UTL_cnv_local_time), kind(&UTL_cnv_time_of_day), kind(&UTL_cnv_time_of_day),
    /*  43 */ kind(&UTL_cnv_date),
    /*  44 */ kind(&UTL_cnv_gps_week), kind(&UTL_cnv_gps_week), kind(&cnv_semi_f), kind(&cnv_semi_d),
    /*  48 */ kind(&cnv_semi_d), scale(-1.0f), copy4, angle(0.785398185f, 8),
    /*  52 */ angle(kMil, 6400), angle(kMil, 6400), angle(-kMil, 6400), angle(kMil, 6400),
    /*  56 */ angle(-kMil, 6400), kind(&cnv_user_north), scale(0.914411128f), scale_d(0.0929052979f),
    /*  60 */ scale_d(0.836147666f), copy8, scale_d(4046.85645f), scale_d(2589998.0f),
    /*  64 */ scale_d(3429863.5f), scale_d(10000.0f), scale_d(1000000.0f), kind(&UTL_cnv_local_standard),
    /*  68 */ copy4, copy4, scale(1851.98901f), kind(&UTL_cnv_unix_time),
    /*  72 */ copy4, scale_d(9.99999975e-05f), scale_d(0.000645162596f), scale(0.02540005f),
    /*  76 */ scale(0.00100000005f), scale(0.00999999978f), kind(&UTL_cnv_temperature, 1.0f),
    /*  79 */ scale(9.99999997e-07f),
    /*  80 */ scale(9.99999997e-07f), scale(0.00100000005f), copy4, scale(2.95744248e-05f),
    /*  84 */ scale(2.84131274e-05f), scale(0.000473260763f), scale(0.000568504853f), scale(0.0037878789f),
    /*  88 */ scale(0.0045454544f), scale(0.00100000005f), copy4, scale(0.0283502955f),
    /*  92 */ scale(0.45372051f), scale(6.36942673f), copy4, copy4,
    /*  96 */ copy4, scale(-0.304803699f), scale(0.304803699f), scale(-1.0f),
    /* 100 */ scale(1.0f), copy4, copy4, copy4,
    /* 104 */ scale(101325.0f), scale(6894.75977f), copy4, copy4,
    /* 108 */ scale(9.80700016f),
};

int UTL_cnvt(void* destination, const void* source, int row, int direction) {
  if (row < 0 || row >= UTL_CNVT_ROWS) UTL_assert_fatal(kModule, __LINE__);
  return UTL_cnvt_table[row].convert(destination, source, row, direction);
}

// Display step of the distance rows: coarser for larger values.
float UTL_cnvt_round(float value, int row, int* decimals) {
  if (decimals != nullptr) *decimals = 0;
  float step;
  switch (row) {
    case UTL_ROW_FEET:
      step = value >= 155.0f ? 100.0f : value >= 15.5f ? 10.0f : 1.0f;
      break;
    case UTL_ROW_KILOMETRES:
    case UTL_ROW_MILES:
    case UTL_ROW_NAUTICAL_MILES:
    case UTL_ROW_NAUTICAL_MILES_2:
      step = value >= 10.0f ? 1.0f : 0.1f;
      break;
    case UTL_ROW_METRES:
    case UTL_ROW_YARDS:
      step = value >= 155.0f ? 50.0f : value >= 15.5f ? 10.0f : 1.0f;
      break;
    default:
      UTL_assert_report(kModule, __LINE__, UTL_ASSERT_FATAL);
      return value;
  }
  const float steps = (step * 0.5f + value) / step;
  // Beyond the range of int there is nothing left to round.
  if (!(std::fabs(steps) < 2147483520.0f)) return value;
  const float rounded = static_cast<float>(static_cast<int>(steps)) * step;
  if (decimals != nullptr) {
    if (step >= 1.0f || rounded < 0.01f) *decimals = 0;
    else *decimals = step >= 0.1f ? 1 : 2;
  }
  return rounded;
}
