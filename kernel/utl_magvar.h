// Magnetic variation (declination) at a position, bilinearly interpolated in
// a constant 5-degree grid of the magnetic model the program was built with,
// and the magnetic heading that follows from it.
#pragma once
#include <cstdint>

// Position in radians.
struct UTL_pos_f {
  float latitude;
  float longitude;
};

constexpr int UTL_MAGVAR_ROWS = 37;  // latitude -90 to +90 in 5-degree steps
constexpr int UTL_MAGVAR_COLS = 72;  // longitude -180 to +175 in 5-degree steps
// Variation in units of 180/32768 degrees (generated data).
extern const int16_t UTL_magvar_grid[UTL_MAGVAR_ROWS][UTL_MAGVAR_COLS];

// Variation in radians, east positive. A latitude outside +-90 degrees is
// taken at the nearest pole; a position that is not a number gives 0.
float UTL_magnetic_variation(const UTL_pos_f& position);
// The heading (radians) less the variation, normalised into [-pi, pi].
float UTL_magnetic_heading(float heading, const UTL_pos_f& position);
