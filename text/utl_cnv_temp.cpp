// Temperature rows of the conversion table: the base is degrees Celsius;
// row 38 is degrees Fahrenheit, row 78 kelvin. Single precision throughout.
#include <cstring>

#include "text/utl_cnvt.h"

int UTL_cnv_temperature(void* destination, const void* source, int row, int direction) {
  float v;
  std::memcpy(&v, source, sizeof v);
  float out;
  if (row == UTL_ROW_FAHRENHEIT) {
    out = direction == UTL_TO_UNIT ? v * 1.8f + 32.0f : (v - 32.0f) * UTL_cnvt_table[row].factor;
  } else {
    out = direction == UTL_TO_UNIT ? v + 273.15f : v - 273.15f;
  }
  std::memcpy(destination, &out, sizeof out);
  return 1;
}
