// Magnetic variation: the grid cell around the position is found from its
// latitude above the south pole and its longitude east of -180 degrees, and
// its four corners are blended, first along the meridians, then eastward.
#include "kernel/utl_magvar.h"

#include <cmath>
#include <numbers>

#include "kernel/mth_vec.h"

float UTL_magnetic_variation(const UTL_pos_f& position) {
  constexpr double kDeg = 180.0 / std::numbers::pi;
  double phi = (static_cast<double>(position.latitude) + std::numbers::pi / 2) * kDeg;
  double lambda = (static_cast<double>(position.longitude) + std::numbers::pi) * kDeg;
  if (!std::isfinite(phi) || !std::isfinite(lambda)) return 0.0f;
  // Outside data may hold any latitude: keep the row inside the grid.
  if (phi < 0) phi = 0;
  if (phi > 180) phi = 180;
  int i = static_cast<int>(std::fmin(std::trunc(phi), 179.0)) / 5;
  double u = phi / 5 - i;
  double lam = std::fmod(lambda, 360.0);
  if (lam < 0) lam += 360.0;
  int j = static_cast<int>(std::trunc(lam)) / 5;
  if (j > UTL_MAGVAR_COLS - 1) j = UTL_MAGVAR_COLS - 1;
  int east = j == UTL_MAGVAR_COLS - 1 ? 0 : j + 1;
  double v = lam / 5 - j;
  const auto& g = UTL_magvar_grid;
  double w = g[i][j] + u * (g[i + 1][j] - g[i][j]);
  double e = g[i][east] + u * (g[i + 1][east] - g[i][east]);
  return static_cast<float>((w + v * (e - w)) * std::numbers::pi / 32768.0);
}

float UTL_magnetic_heading(float heading, const UTL_pos_f& position) {
  return MTH_norm_angle_f(heading - UTL_magnetic_variation(position));
}
