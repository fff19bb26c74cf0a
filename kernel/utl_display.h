// Display values fixed once at program start from the screen size: the
// display size class, the nominal short screen side of that class (two
// copies, read by the UI) and the text scale read by the font, label and UI
// text code.
#pragma once
#include <cstdint>

struct UTL_display_values {
  uint8_t size_class;      // 0-3
  uint16_t nominal_short;  // 176, 240, 320 or 480
  uint16_t nominal_short2; // the UI's second copy
  uint16_t text_scale;     // five twelfths of the smaller screen side
};

// Class of a screen whose smaller side is m: m <= 176: 0; m < 320: 1;
// m < 480: 2; else 3.
int UTL_display_class(int width, int height);
// The values for a screen of that size.
UTL_display_values UTL_display_values_for(int width, int height);
// The program's values, computed from the platform's screen size on the
// first call and kept from then on.
const UTL_display_values& UTL_display();
