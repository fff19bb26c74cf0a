// Display values. The device set them in static initialisers; here the
// first reader computes them (thread-safe static initialisation), after the
// platform has been told the screen size.
#include "kernel/utl_display.h"

#include "platform/plat_debug.h"

namespace {
constexpr uint16_t kNominalShort[4] = {176, 240, 320, 480};
}

int UTL_display_class(int width, int height) {
  int m = width < height ? width : height;
  if (m <= 176) return 0;
  if (m < 320) return 1;
  if (m < 480) return 2;
  return 3;
}

UTL_display_values UTL_display_values_for(int width, int height) {
  int cls = UTL_display_class(width, height);
  int m = width < height ? width : height;
  if (m < 0) m = 0;
  uint16_t side = kNominalShort[cls];
  return {static_cast<uint8_t>(cls), side, side, static_cast<uint16_t>(m * 5 / 12)};
}

const UTL_display_values& UTL_display() {
  static const UTL_display_values values = [] {
    plat::ScreenSize s = plat::screen_size();
    return UTL_display_values_for(s.width, s.height);
  }();
  return values;
}
