// Unit conversion: every quantity lives in one base unit inside the program
// (metres, metres per second, pascals, degrees Celsius, radians, square
// metres, cubic metres, kilograms, seconds of the time base, positions in
// semicircles); the user's unit choices are rows 0..108 of one conversion
// table. UTL_cnvt turns a base value into the unit of a row (direction 1)
// or a unit value back into the base (direction 0). The same table carries
// the calendar and time rows, whose converters are in text/utl_cnv_time.cpp.
//
// Value types by row kind (destination and source may be the same object):
//   copy                 4 or 8 bytes as the row says
//   scale, temperature,
//   angle, north rows    float
//   scale (double)       double
//   datum (16)           GEO_pos_semi both ways
//   position radians     GEO_pos_semi <-> GEO_pos_rad (23), float pair (24)
//   semicircles          float radians <-> int32 semicircles (46);
//                        double radians -> int32 (48), int32 -> double (47)
//   date (43)            uint32 time base <-> UTL_date
//   time of day (41, 42) int32 seconds <-> UTL_time_of_day
//   GPS week (44, 45)    uint32 time base <-> UTL_gps_time
//   Unix time (71)       uint32 time base <-> uint32 Unix seconds
//   local time (40, 67)  uint32 time base both ways
// Converters answer 1, or 0 where a row says (clamped time of day, Unix time
// before the time base).
#pragma once
#include <cstdint>

#include "kernel/utl_date.h"

constexpr int UTL_CNVT_ROWS = 109;
constexpr int UTL_TO_UNIT = 1;  // base value to unit value
constexpr int UTL_TO_BASE = 0;  // unit value to base value

// Rows with a meaning of their own elsewhere in the program.
enum : int {
  UTL_ROW_FEET = 7,
  UTL_ROW_KILOMETRES = 9,
  UTL_ROW_MILES = 10,
  UTL_ROW_METRES = 11,
  UTL_ROW_NAUTICAL_MILES = 12,
  UTL_ROW_DATUM = 16,
  UTL_ROW_TRUE_NORTH = 17,
  UTL_ROW_MAGNETIC_NORTH = 18,
  UTL_ROW_GRID_NORTH = 19,
  UTL_ROW_POS_RADIANS = 23,
  UTL_ROW_POS_RADIANS_F = 24,
  UTL_ROW_FAHRENHEIT = 38,
  UTL_ROW_UTC = 39,
  UTL_ROW_LOCAL_TIME = 40,
  UTL_ROW_TIME_OF_DAY = 41,
  UTL_ROW_DURATION = 42,
  UTL_ROW_DATE = 43,
  UTL_ROW_GPS_WEEK_10 = 44,
  UTL_ROW_GPS_WEEK = 45,
  UTL_ROW_SEMI_F = 46,
  UTL_ROW_SEMI_TO_RAD_D = 47,
  UTL_ROW_RAD_TO_SEMI_D = 48,
  UTL_ROW_USER_NORTH = 57,
  UTL_ROW_YARDS = 58,
  UTL_ROW_LOCAL_STANDARD_TIME = 67,
  UTL_ROW_NAUTICAL_MILES_2 = 70,
  UTL_ROW_UNIX_TIME = 71,
  UTL_ROW_KELVIN = 78,
};

// Time of day or duration: hours may be negative and beyond 24; minutes and
// seconds carry the sign of the value.
struct UTL_time_of_day {
  int16_t hours;
  int8_t minutes;
  int8_t seconds;
};

// GPS time: full week number (or 10-bit week by row 44) and time of week.
struct UTL_gps_time {
  int32_t week;
  int32_t tow;
};

// A float pair of radians (row 24).
struct UTL_pos_rad_f {
  float latitude;
  float longitude;
};

// Converts between a base value and the unit of the row (see above). A row
// outside 0..108 is a fatal assertion of "utl_cnvt".
int UTL_cnvt(void* destination, const void* source, int row, int direction);

// The value rounded to the display step of a distance row (7, 9, 10, 11,
// 12, 58, 70) and the number of decimals to show (through decimals when
// given). Other rows are a fatal assertion (the value then comes back
// unrounded, with 0 decimals).
float UTL_cnvt_round(float value, int row, int* decimals);

// One row of the conversion table.
struct UTL_cnvt_row {
  int (*convert)(void* destination, const void* source, int row, int direction);
  float factor;      // size of one unit in base units
  int32_t parameter; // byte count of copy rows, full circle of angle rows
};
extern const UTL_cnvt_row UTL_cnvt_table[UTL_CNVT_ROWS];

// Converters of the time rows (text/utl_cnv_time.cpp) and the temperature
// rows (text/utl_cnv_temp.cpp), placed in the table above.
int UTL_cnv_date(void* destination, const void* source, int row, int direction);
int UTL_cnv_time_of_day(void* destination, const void* source, int row, int direction);
int UTL_cnv_gps_week(void* destination, const void* source, int row, int direction);
int UTL_cnv_unix_time(void* destination, const void* source, int row, int direction);
int UTL_cnv_local_standard(void* destination, const void* source, int row, int direction);
int UTL_cnv_local_time(void* destination, const void* source, int row, int direction);
int UTL_cnv_temperature(void* destination, const void* source, int row, int direction);
