// Time of the program: the time base is unsigned 32-bit seconds since
// 1989-12-31 00:00:00 UTC (second 0 starts GPS week 521; the last day it
// reaches is 2126-02-06). Dates follow the Gregorian calendar (2100 is no
// leap year). This module converts the time base to dates, times of day, GPS
// week and time of week, Unix time and local time (rows 40-45, 67 and 71 of
// the conversion table, text/utl_cnvt.h), applies the daylight-saving rule,
// and tells the current time from the device clock or the GPS receiver.
#pragma once
#include <cstdint>

// Seconds from 1970-01-01 (Unix time) to the time base's second 0.
constexpr uint32_t UTL_UNIX_OFFSET = 631065600;
// GPS week of the time base's second 0, and seconds of a week.
constexpr int32_t UTL_GPS_WEEK_BASE = 521;
constexpr int32_t UTL_SECONDS_PER_WEEK = 604800;
constexpr uint32_t UTL_SECONDS_PER_DAY = 86400;

// The current time in the time base: the device clock, replaced by the GPS
// receiver's time when the receiver has it and agrees with the clock within
// a minute. True when either source gave a time.
bool UTL_get_current_time(uint32_t* time);

// Seconds since a millisecond stamp of the task timer clock, as the device
// counted them (ms times 0.0010009775171065493).
float UTL_elapsed_seconds(uint32_t stamp_ms);

// Daylight-saving offset (0 or 3600 s) for a local standard time. mode 0:
// none; 1: always; 2: automatic, only for UTC offsets from -36000 to -14400
// s and times strictly between the year's bounds. The rule id is not used.
// Another mode is a fatal assertion of "utl_cnv_time" (answers 0).
int32_t UTL_dst_offset(int rule, int mode, int32_t utc_offset, uint32_t local_standard);

// Start (second Sunday of March, 02:00) and end (first Sunday of November,
// 01:00) of daylight-saving time in a year, in local standard time.
void UTL_dst_bounds(uint16_t year, uint32_t* start, uint32_t* end);

// Adds (direction 1) or subtracts (0) the daylight-saving offset of the
// source time, unless the time-zone mode is 2 (then a copy).
void UTL_apply_dst(uint32_t* destination, const uint32_t* source, int direction);
