// The north-reference offset of displayed headings and the compass sector
// of a heading (module utl_true_north).
#include <cmath>

#include "geo/geo_intf.h"
#include "gps/pvt_intf.h"
#include "kernel/utl_assert.h"
#include "kernel/utl_magvar.h"
#include "text/syc_intf.h"
#include "text/syc_settings.h"
#include "text/utl_cnvt.h"
#include "text/utl_turn_info.h"

namespace {

constexpr int kRowCompass = 51;  // units of 45 degrees, 0..8

// The position in radians: the given one, or the current WGS 84 position.
bool position_rad(const GEO_pos_semi* position, GEO_pos_rad* out) {
  if (position != nullptr) {
    UTL_cnvt(out, position, UTL_ROW_POS_RADIANS, UTL_TO_UNIT);
    return true;
  }
  double current[2];
  if (!PVT_get_position(0, current)) return false;
  *out = GEO_pos_rad{current[0], current[1]};
  return true;
}

}  // namespace

float UTL_true_north_offset(const GEO_pos_semi* position) {
  return UTL_true_north_offset_for(SYC_get_north_reference(), position);
}

float UTL_true_north_offset_for(uint8_t reference, const GEO_pos_semi* position) {
  switch (reference) {
    case UTL_NORTH_TRUE:
      return 0.0f;
    case UTL_NORTH_MAGNETIC: {
      UTL_pos_f at;
      if (position != nullptr) {
        UTL_cnvt(&at, position, UTL_ROW_POS_RADIANS_F, UTL_TO_UNIT);
      } else {
        GEO_pos_rad current;
        if (!position_rad(nullptr, &current)) return 0.0f;
        at = UTL_pos_f{static_cast<float>(current.latitude), static_cast<float>(current.longitude)};
      }
      return UTL_magnetic_variation(at);
    }
    case UTL_NORTH_GRID: {
      GEO_pos_rad at;
      if (!position_rad(position, &at)) return 0.0f;
      return GEO_grid_convergence(&at, SYC_get_position_format());
    }
    case UTL_NORTH_USER:
      return SYC_get_user_variation();
    default:
      // A stored reference of another row comes from an old or damaged
      // settings record: headings are then shown against true north.
      UTL_assert_warn("utl_true_north", __LINE__);
      return 0.0f;
  }
}

int UTL_compass_sector(uint8_t* sector, float* heading) {
  UTL_cnvt(heading, heading, kRowCompass, UTL_TO_UNIT);
  const float value = *heading;
  int rounded = std::isfinite(value) ? static_cast<int>(std::floor(value + 0.5f)) : 0;
  int reduced = rounded;
  while (reduced > 7) reduced -= 8;
  if (reduced < 0) reduced = 0;
  *sector = static_cast<uint8_t>(reduced);
  return rounded;
}
