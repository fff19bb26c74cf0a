// Unit conversion through the 109-row table: the factor of every scaled row
// against the size of its unit, round trips of every numeric row, angles
// counted 0 .. full circle, temperatures, semicircle positions, the datum
// and north rows with installed geodesy and positions, and display rounding.
#include <cmath>
#include <cstring>
#include <numbers>

#include "geo/geo_intf.h"
#include "gps/pvt_intf.h"
#include "kernel/mth_vec.h"
#include "kernel/nvm_intf.h"
#include "kernel/tsk_except.h"
#include "kernel/utl_magvar.h"
#include "support/kernel_sandbox.h"
#include "text/syc_intf.h"
#include "text/utl_cnvt.h"

namespace vektest {
namespace {

constexpr double kPi = std::numbers::pi;

// These helpers suit rows that convert floats only; a row's own data type decides what UTL_cnvt
// reads and writes.
float to_unit(float base, int row) {
  float out = 0;
  UTL_cnvt(&out, &base, row, UTL_TO_UNIT);
  return out;
}
float to_base(float unit, int row) {
  float out = 0;
  UTL_cnvt(&out, &unit, row, UTL_TO_BASE);
  return out;
}
// This is for the rows the table below marks as converting doubles.
double to_base_d(double unit, int row) {
  double out = 0;
  UTL_cnvt(&out, &unit, row, UTL_TO_BASE);
  return out;
}

class UnitConversion : public KernelSandbox {
 protected:
  // The shared variation, position format, selected format and time source that the tests set are
  // put back before the kernel sandbox is torn down.
  void TearDown() override {
    g_syc_least.user_variation.store(0.0f);
    g_syc_least.position_format.store(1);
    GEO_select_format(1);
    PVT_set_time_source(nullptr);
    KernelSandbox::TearDown();
  }
};

// One unit of each scaled row in base units, from the unit's definition.
// The table's own factors differ from these by up to about 0.07 % (US
// pints and gallons, pounds); a mistyped digit would not.
TEST_F(UnitConversion, EveryScaledRowHoldsTheSizeOfItsUnit) {
  struct Case {
    int row;
    // A negative size marks a row that also flips the sign. For example, on row 97 one unit is
    // -0.3048 base units.
    double base;  // one unit in base units
    bool dbl;     // the row converts doubles
  } cases[] = {
      {6, 1.8288, false},       {7, 0.3048, false},        {8, 304.8, false},         {9, 1000, false},
      {10, 1609.344, false},    {12, 1852, false},         {14, 1000, false},         {15, 1e6, false},
      {21, 0.01, false},        {26, 3386.389, false},     {27, 100, false},          {28, 100, false},
      {29, -0.00508, false},    {30, 0.00508, false},      {31, 1 / 3.6, false},      {32, 1852 / 3600.0, false},
      {33, 0.44704, false},     {34, -1 / 60.0, false},    {35, 1 / 60.0, false},     {49, -1, false},
      {58, 0.9144, false},      {59, 0.09290304, true},    {60, 0.83612736, true},    {62, 4046.8564, true},
      {63, 2589988.1, true},    {64, 3429904, true},       {65, 1e4, true},           {66, 1e6, true},
      {70, 1852, false},        {73, 1e-4, true},          {74, 0.00064516, true},    {75, 0.0254, false},
      {76, 1e-3, false},        {77, 0.01, false},         {79, 1e-6, false},         {80, 1e-6, false},
      {81, 1e-3, false},        {83, 2.957353e-5, false},  {84, 2.841306e-5, false},  {85, 4.731765e-4, false},
      {86, 5.682613e-4, false}, {87, 3.785412e-3, false},  {88, 4.54609e-3, false},   {89, 1e-3, false},
      {91, 0.028349523, false}, {92, 0.45359237, false},   {97, -0.3048, false},      {98, 0.3048, false},
      {99, -1, false},          {100, 1, false},           {104, 101325, false},      {105, 6894.757, false},
      {108, 9.80665, false},
  };
  for (const Case& c : cases) {
    const double base = c.dbl ? to_base_d(1.0, c.row) : to_base(1.0f, c.row);
    // The relative tolerance of 1e-3 admits the table's own factors, which differ by up to about
    // 0.07 %.
    EXPECT_NEAR(base / c.base, 1.0, 1e-3) << "row " << c.row;
    // And back: the unit value of that base value is 1.
    if (c.dbl) {
      double unit = 0;
      UTL_cnvt(&unit, &base, c.row, UTL_TO_UNIT);
      EXPECT_NEAR(unit, 1.0, 1e-12) << "row " << c.row;
    } else {
      EXPECT_NEAR(to_unit(static_cast<float>(base), c.row), 1.0f, 1e-6f) << "row " << c.row;
    }
  }
  // 3 m is about 9.84 feet.
  EXPECT_NEAR(to_unit(3.0f, UTL_ROW_FEET), 9.84f, 0.005f);
}

TEST_F(UnitConversion, CopyRowsCopyTheirBytesAlsoInPlace) {
  for (int row : {5, 11, 13, 17, 20, 22, 36, 37, 39, 50, 68, 69, 72, 82, 90, 94, 95, 96, 101, 102, 103, 106, 107}) {
    // Any row that scaled this bit pattern as a number would change it. The in-place call checks
    // that in and out may be one variable.
    uint32_t in = 0xA1B2C3D4u, out = 0;
    UTL_cnvt(&out, &in, row, UTL_TO_UNIT);
    EXPECT_EQ(out, in) << row;
    UTL_cnvt(&in, &in, row, UTL_TO_BASE);
    EXPECT_EQ(in, 0xA1B2C3D4u) << row;
  }
  for (int row : {25, 61}) {
    // Rows 25 and 61 copy all 8 bytes and return 1.
    uint64_t in = 0x0102030405060708ull, out = 0;
    EXPECT_EQ(UTL_cnvt(&out, &in, row, UTL_TO_UNIT), 1);
    EXPECT_EQ(out, in) << row;
  }
}

TEST_F(UnitConversion, AnglesCountFromZeroToAFullCircle) {
  const float half_pi = static_cast<float>(kPi / 2);
  struct Case {
    int row;
    float radians, unit;
  } cases[] = {
      {0, -half_pi, 270.0f},  {0, half_pi, 90.0f},   {1, 0.0f, 0.0f},      {2, half_pi, 270.0f},
      {4, -half_pi, 90.0f},   {3, static_cast<float>(kPi), 180.0f},        {51, static_cast<float>(kPi), 4.0f},
      {51, -half_pi, 6.0f},   {52, half_pi, 1600.0f}, {53, -half_pi, 4800.0f}, {54, half_pi, 4800.0f},
      {55, 0.0f, 0.0f},       {56, -half_pi, 1600.0f},
  };
  for (const Case& c : cases) {
    // The tolerance is relative, plus 1e-4 so that a result of 0 still gets some room.
    EXPECT_NEAR(to_unit(c.radians, c.row), c.unit, c.unit * 2e-6f + 1e-4f) << "row " << c.row;
    // Back into (-pi, pi].
    const float back = to_base(c.unit, c.row);
    // std::remainder compares modulo a full circle, since 270° comes back as -pi/2 and not 3pi/2.
    EXPECT_NEAR(std::remainder(back - c.radians, 2 * kPi), 0.0, 1e-5) << "row " << c.row;
    EXPECT_GT(back, -static_cast<float>(kPi)) << "row " << c.row;
    EXPECT_LE(back, static_cast<float>(kPi) + 1e-6f) << "row " << c.row;
  }
  EXPECT_NEAR(to_base(270.0f, 0), -half_pi, 1e-6f);
  // 360° comes back as 0, not 2pi.
  EXPECT_NEAR(to_base(360.0f, 0), 0.0f, 1e-6f);
}

TEST_F(UnitConversion, Temperatures) {
  // 100 °C is 100 * 1.8 + 32 = 212 °F. At -40 both scales agree.
  EXPECT_FLOAT_EQ(to_unit(100.0f, UTL_ROW_FAHRENHEIT), 212.0f);
  EXPECT_FLOAT_EQ(to_unit(-40.0f, UTL_ROW_FAHRENHEIT), -40.0f);
  EXPECT_NEAR(to_base(212.0f, UTL_ROW_FAHRENHEIT), 100.0f, 1e-4f);
  EXPECT_FLOAT_EQ(to_unit(0.0f, UTL_ROW_KELVIN), 273.15f);
  EXPECT_NEAR(to_base(0.0f, UTL_ROW_KELVIN), -273.15f, 1e-4f);
}

TEST_F(UnitConversion, SemicirclePositions) {
  // 0x40000000 is a quarter of 2^32, which is pi/2. 0x80000000 read as int32_t is -2^31, which is
  // -pi.
  const GEO_pos_semi semi{0x40000000, static_cast<int32_t>(0x80000000u)};
  GEO_pos_rad rad{};
  UTL_cnvt(&rad, &semi, UTL_ROW_POS_RADIANS, UTL_TO_UNIT);
  EXPECT_DOUBLE_EQ(rad.latitude, kPi / 2);
  EXPECT_DOUBLE_EQ(rad.longitude, -kPi);
  GEO_pos_semi back{};
  UTL_cnvt(&back, &rad, UTL_ROW_POS_RADIANS, UTL_TO_BASE);
  EXPECT_EQ(back.latitude, semi.latitude);
  EXPECT_EQ(back.longitude, semi.longitude);
  // +pi of longitude is the same meridian as -pi; a value that is not a
  // number becomes "no position".
  const GEO_pos_rad east{0.5, kPi};
  UTL_cnvt(&back, &east, UTL_ROW_POS_RADIANS, UTL_TO_BASE);
  // +pi encodes as the same -2^31 as -pi.
  EXPECT_EQ(back.longitude, static_cast<int32_t>(0x80000000u));
  const GEO_pos_rad nan{std::nan(""), 0.0};
  UTL_cnvt(&back, &nan, UTL_ROW_POS_RADIANS, UTL_TO_BASE);
  // A NaN latitude yields 0x7FFFFFFF.
  EXPECT_EQ(back.latitude, 0x7FFFFFFF);

  UTL_pos_rad_f radf{};
  UTL_cnvt(&radf, &semi, UTL_ROW_POS_RADIANS_F, UTL_TO_UNIT);
  EXPECT_NEAR(radf.latitude, kPi / 2, 1e-6);
  UTL_cnvt(&back, &radf, UTL_ROW_POS_RADIANS_F, UTL_TO_BASE);
  // Float radians lose precision, so the latitude is allowed 256 semicircle units of error.
  EXPECT_NEAR(back.latitude, 0x40000000, 256);

  // Rows 46 to 48: single angles; -pi comes back as +pi.
  float f = -static_cast<float>(kPi / 4);
  int32_t s = 0;
  UTL_cnvt(&s, &f, UTL_ROW_SEMI_F, UTL_TO_UNIT);
  // -pi/4 is an eighth of 2^32 below zero, which is -0x20000000.
  EXPECT_NEAR(s, -0x20000000, 256);
  const int32_t minus_180 = static_cast<int32_t>(0x80000000u);
  UTL_cnvt(&f, &minus_180, UTL_ROW_SEMI_F, UTL_TO_BASE);
  // -2^31 comes back as +pi in both the float and the double row.
  EXPECT_NEAR(f, kPi, 1e-6);
  double d = 0;
  UTL_cnvt(&d, &minus_180, UTL_ROW_SEMI_TO_RAD_D, UTL_TO_UNIT);
  EXPECT_DOUBLE_EQ(d, kPi);
  d = -kPi / 2;
  UTL_cnvt(&s, &d, UTL_ROW_RAD_TO_SEMI_D, UTL_TO_BASE);
  EXPECT_EQ(s, -0x40000000);
}

TEST_F(UnitConversion, DatumRowShiftsOnlyForAnotherDatum) {
  NVM_start();  // the datum choice is a settings record
  const GEO_pos_semi pos{0x10000000, 0x20000000};
  // The shift of geodesy itself, by way of radians.
  auto shifted = [](const GEO_pos_semi& in, int direction) {
    GEO_pos_rad rad{};
    UTL_cnvt(&rad, &in, UTL_ROW_POS_RADIANS, UTL_TO_UNIT);
    if (direction == UTL_TO_UNIT) GEO_datum_shift(&rad, &rad);
    else GEO_datum_to_wgs84(&rad, &rad);
    GEO_pos_semi out{};
    UTL_cnvt(&out, &rad, UTL_ROW_POS_RADIANS, UTL_TO_BASE);
    return out;
  };
  struct Case {
    uint8_t datum, ellipsoid;
    GEO_pos_semi in;
    bool moves;
  } cases[] = {
      {GEO_DATUM_WGS84, GEO_ELLIPSOID_WGS84, pos, false},
      {GEO_DATUM_NONE, GEO_ELLIPSOID_WGS84, pos, false},
      {GEO_DATUM_NONE, 14, pos, true},
      {0, 5, pos, true},
      {0, 5, {0x7FFFFFFF, 0x1000}, false},
      {0, 5, {0x1000, 0x7FFFFFFF}, false},
  };
  for (const Case& c : cases) {
    GEO_set_datum(c.datum, 1);
    GEO_set_ellipsoid(c.ellipsoid, 1);
    for (int direction : {UTL_TO_UNIT, UTL_TO_BASE}) {
      GEO_pos_semi out{};
      UTL_cnvt(&out, &c.in, UTL_ROW_DATUM, direction);
      const GEO_pos_semi expected = c.moves ? shifted(c.in, direction) : c.in;
      EXPECT_EQ(out.latitude, expected.latitude) << int(c.datum) << " " << direction;
      EXPECT_EQ(out.longitude, expected.longitude) << int(c.datum) << " " << direction;
      // This keeps the moving cases from passing simply because the geodesy shift is zero.
      if (c.moves && direction == UTL_TO_UNIT) {
        EXPECT_NE(out.latitude, c.in.latitude) << int(c.datum);
      }
    }
  }
  // The datum and ellipsoid are stored in the settings record, so WGS 84 is restored before
  // NVM_shutdown.
  GEO_set_datum(GEO_DATUM_WGS84, 1);
  GEO_set_ellipsoid(GEO_ELLIPSOID_WGS84, 1);
  NVM_shutdown();
}

// The position source ignores its first argument and always reports latitude 0.8 and longitude
// -1.2 radians.
bool at_somewhere(int, double out[2]) {
  out[0] = 0.8;
  out[1] = -1.2;
  return true;
}

TEST_F(UnitConversion, NorthReferences) {
  // True north: a copy.
  EXPECT_FLOAT_EQ(to_unit(1.0f, UTL_ROW_TRUE_NORTH), 1.0f);
  // User north: less the user's variation, normalised.
  g_syc_least.user_variation.store(-0.1f);
  // 3.1 - (-0.1) = 3.2 is past pi, so the result is normalised down by 2pi.
  EXPECT_NEAR(to_unit(3.1f, UTL_ROW_USER_NORTH), 3.2f - 2 * kPi, 1e-5);
  EXPECT_NEAR(to_base(to_unit(0.5f, UTL_ROW_USER_NORTH), UTL_ROW_USER_NORTH), 0.5f, 1e-6f);
  // Grid north: unchanged without a position, else less the convergence of
  // the selected format (UTM here) at the position.
  g_syc_least.position_format.store(GEO_FMT_UTM_UPS);
  GEO_select_format(GEO_FMT_UTM_UPS);
  // Before a position source is installed, the grid-north row returns its input unchanged.
  EXPECT_FLOAT_EQ(to_unit(1.0f, UTL_ROW_GRID_NORTH), 1.0f);
  const PVT_time_source src{&at_somewhere, &PVT_least_receiver_time, &PVT_least_gps_week,
                            &PVT_least_leap_seconds};
  PVT_set_time_source(&src);
  const GEO_pos_rad here_rad{0.8, -1.2};
  // The convergence is taken at the same position the source reports, so it must equal the row's
  // correction.
  const float convergence = GEO_grid_convergence(&here_rad, GEO_FMT_UTM_UPS);
  EXPECT_NE(convergence, 0.0f);
  EXPECT_FLOAT_EQ(to_unit(1.0f, UTL_ROW_GRID_NORTH), 1.0f - convergence);
  EXPECT_FLOAT_EQ(to_base(1.0f - convergence, UTL_ROW_GRID_NORTH), 1.0f);
  // Magnetic north: the variation at the current position.
  const UTL_pos_f here{0.8f, -1.2f};
  // Both directions are checked against the variation at that position: the heading on the way
  // out, and the normalised sum on the way back.
  EXPECT_FLOAT_EQ(to_unit(1.0f, UTL_ROW_MAGNETIC_NORTH), UTL_magnetic_heading(1.0f, here));
  EXPECT_FLOAT_EQ(to_base(1.0f, UTL_ROW_MAGNETIC_NORTH),
                  MTH_norm_angle_f(1.0f + UTL_magnetic_variation(here)));
}

TEST_F(UnitConversion, DisplayRounding) {
  struct Case {
    float value;
    int row;
    float rounded;
    // Each case pins both the rounded value and the number of decimals the function reports. For
    // example, on row 7, 15.4 gives 15 but 15.5 gives 20.
    int decimals;
  } cases[] = {
      {9.84f, 7, 10.0f, 0},  {160.0f, 7, 200.0f, 0}, {15.4f, 7, 15.0f, 0},   {15.5f, 7, 20.0f, 0},
      {154.0f, 7, 150.0f, 0}, {0.5f, 9, 0.5f, 1},    {9.96f, 10, 10.0f, 1},  {10.4f, 12, 10.0f, 0},
      {0.004f, 70, 0.0f, 0}, {155.0f, 11, 150.0f, 0}, {175.0f, 58, 200.0f, 0}, {16.0f, 11, 20.0f, 0},
      {3.0f, 58, 3.0f, 0},
  };
  for (const Case& c : cases) {
    int decimals = -1;
    EXPECT_NEAR(UTL_cnvt_round(c.value, c.row, &decimals), c.rounded, 1e-5f) << c.value << " row " << c.row;
    EXPECT_EQ(decimals, c.decimals) << c.value << " row " << c.row;
  }
  // A huge value comes back unchanged, and a null decimals pointer is accepted.
  EXPECT_FLOAT_EQ(UTL_cnvt_round(1e30f, 7, nullptr), 1e30f);
  // Rounding asserts for row 8.
  EXPECT_THROW(UTL_cnvt_round(1.0f, 8, nullptr), TSK_assertion);
  float v = 0;
  // The table's rows are 0 to 108, so 109 and -1 are outside it.
  EXPECT_THROW(UTL_cnvt(&v, &v, 109, UTL_TO_UNIT), TSK_assertion);
  EXPECT_THROW(UTL_cnvt(&v, &v, -1, UTL_TO_UNIT), TSK_assertion);
}

}  // namespace
}  // namespace vektest
