// Magnetic variation: grid corners, the dateline seam, interpolation between
// grid points, out-of-range positions, and the magnetic heading.
#include "kernel/utl_magvar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kDeg = std::numbers::pi / 180;

float at(double lat_deg, double lon_deg) {
  return UTL_magnetic_variation({static_cast<float>(lat_deg * kDeg), static_cast<float>(lon_deg * kDeg)});
}

double grid_rad(int row, int col) { return UTL_magvar_grid[row][col] * std::numbers::pi / 32768; }

TEST(UtlMagvar, GridPointsAndSeam) {
  // Latitude 0 at -180 degrees is the first value of row 18; +180 wraps to it.
  EXPECT_NEAR(at(0, -180), grid_rad(18, 0), 1e-6);
  EXPECT_NEAR(at(0, 180), grid_rad(18, 0), 1e-5);
  // Row 18 begins near +9.6 degrees in the model the program was built with.
  EXPECT_NEAR(UTL_magvar_grid[18][0] * 180.0 / 32768, 9.6, 0.5);
  EXPECT_NEAR(at(45, 10), grid_rad(27, 38), 1e-6);
  EXPECT_NEAR(at(-60, 120), grid_rad(6, 60), 1e-6);
  // Between grid points: the blend of the four corners.
  double mid = (grid_rad(27, 38) + grid_rad(28, 38) + grid_rad(27, 39) + grid_rad(28, 39)) / 4;
  EXPECT_NEAR(at(47.5, 12.5), mid, 1e-6);
  // The last column blends with the first.
  EXPECT_NEAR(at(0, 177.5), (grid_rad(18, 71) + grid_rad(18, 0)) / 2, 1e-5);
}

TEST(UtlMagvar, OutsideDataStaysInTheGrid) {
  // Latitudes beyond the poles are taken at the pole; no NaN comes out.
  EXPECT_NEAR(at(90, 0), grid_rad(36, 36), 1e-6);
  EXPECT_NEAR(at(120, 0), grid_rad(36, 36), 1e-6);
  EXPECT_NEAR(at(-300, 0), grid_rad(0, 36), 1e-6);
  EXPECT_NEAR(at(0, 540), grid_rad(18, 0), 1e-5);
  EXPECT_NEAR(at(0, -540), grid_rad(18, 0), 1e-5);
  EXPECT_EQ(UTL_magnetic_variation({NAN, 0.0f}), 0.0f);
  EXPECT_EQ(UTL_magnetic_variation({0.0f, INFINITY}), 0.0f);
}

TEST(UtlMagvar, Heading) {
  UTL_pos_f pos{static_cast<float>(45 * kDeg), static_cast<float>(10 * kDeg)};
  float var = UTL_magnetic_variation(pos);
  EXPECT_NEAR(UTL_magnetic_heading(1.0f, pos), 1.0f - var, 1e-6);
  // The result is normalised.
  float h = UTL_magnetic_heading(static_cast<float>(-std::numbers::pi) + 0.001f, {0.0f, 0.0f});
  EXPECT_LE(std::fabs(h), static_cast<float>(std::numbers::pi) + 1e-6f);
}

}  // namespace
