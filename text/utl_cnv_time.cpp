// Time rows of the conversion table and the daylight-saving rule. The time
// base counts seconds from 1989-12-31 00:00 UTC, a Sunday and the start of
// GPS week 521. Dates use the Gregorian calendar: 2100 is no leap year (a
// calendar that took every fourth year as a leap year would put every date
// from 2100-03-01 on one day early).
#include "text/utl_cnv_time.h"

#include <cmath>
#include <cstring>

#include "gps/hwm_time.h"
#include "gps/pvt_intf.h"
#include "kernel/tsk_timr.h"
#include "kernel/utl_assert.h"
#include "text/syc_intf.h"
#include "text/utl_cnvt.h"

namespace {

constexpr char kModule[] = "utl_cnv_time";

// Unix days of 1989-12-31 (the time base's day 0).
constexpr int64_t kBaseUnixDays = UTL_UNIX_OFFSET / UTL_SECONDS_PER_DAY;
constexpr int64_t kLastSecond = 0xFFFFFFFFll;
// What a signed 16-bit hour count holds, as seconds.
constexpr int64_t kTodMax = 117964799;   //  32767:59:59
constexpr int64_t kTodMin = -117968399;  // -32768:59:59 (minutes and seconds negative)
constexpr int32_t kDstHour = 3600;
constexpr uint8_t kZoneModeNone = 2;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar; the
// day may run past its month (it simply counts on).
int64_t days_from_civil(int64_t year, int month, int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + (day - 1);
}

// The date of a day count from 1970-01-01.
UTL_date civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return UTL_date{static_cast<uint8_t>(month), static_cast<uint8_t>(day), static_cast<uint16_t>(year)};
}

// Days of a date since the time base's day 0 (negative before it).
int64_t base_days(const UTL_date& date) {
  return days_from_civil(date.year, date.month, date.day) - kBaseUnixDays;
}

uint32_t get_u32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void put_u32(void* p, uint32_t v) { std::memcpy(p, &v, sizeof v); }

// The year of a time-base second.
uint16_t year_of(uint32_t time) {
  return civil_from_days(kBaseUnixDays + time / UTL_SECONDS_PER_DAY).year;
}

// The first Sunday at or after a date, at the given second of the day, in
// the time base (held to its range).
uint32_t sunday_on_or_after(const UTL_date& date, int64_t second_of_day) {
  int64_t days = base_days(date);
  days += (7 - ((days % 7) + 7) % 7) % 7;  // day 0 is a Sunday
  const int64_t t = days * UTL_SECONDS_PER_DAY + second_of_day;
  return static_cast<uint32_t>(t < 0 ? 0 : t > kLastSecond ? kLastSecond : t);
}

}  // namespace

// Time base <-> date. Dates before the time base give 0 (result 0); a month
// outside 1-12 and a date after the last day of the time base are fatal.
int UTL_cnv_date(void* destination, const void* source, int, int direction) {
  if (direction == UTL_TO_UNIT) {
    const UTL_date date = civil_from_days(kBaseUnixDays + get_u32(source) / UTL_SECONDS_PER_DAY);
    std::memcpy(destination, &date, sizeof date);
    return 1;
  }
  UTL_date date;
  std::memcpy(&date, source, sizeof date);
  if (date.month < 1 || date.month > 12) UTL_assert_fatal(kModule, __LINE__);
  const int64_t seconds = base_days(date) * UTL_SECONDS_PER_DAY;
  if (seconds > kLastSecond) UTL_assert_fatal(kModule, __LINE__);
  if (seconds < 0) {
    put_u32(destination, 0);
    return 0;
  }
  put_u32(destination, static_cast<uint32_t>(seconds));
  return 1;
}

// Seconds <-> hours, minutes, seconds. Row 41 (time of day) first takes the
// unsigned seconds modulo a day; row 42 (duration) is signed. A value the
// hour count cannot hold is clamped and answers 0.
int UTL_cnv_time_of_day(void* destination, const void* source, int row, int direction) {
  if (direction == UTL_TO_BASE) {
    UTL_time_of_day tod;
    std::memcpy(&tod, source, sizeof tod);
    const int32_t seconds = tod.hours * 3600 + tod.minutes * 60 + tod.seconds;
    std::memcpy(destination, &seconds, sizeof seconds);
    return 1;
  }
  int64_t v;
  if (row == UTL_ROW_TIME_OF_DAY) {
    v = get_u32(source) % UTL_SECONDS_PER_DAY;
  } else {
    int32_t s;
    std::memcpy(&s, source, sizeof s);
    v = s;
  }
  int result = 1;
  if (v > kTodMax) {
    v = kTodMax;
    result = 0;
  } else if (v < kTodMin) {
    v = kTodMin;
    result = 0;
  }
  const UTL_time_of_day tod{static_cast<int16_t>(v / 3600), static_cast<int8_t>(v % 3600 / 60),
                            static_cast<int8_t>(v % 60)};
  std::memcpy(destination, &tod, sizeof tod);
  return result;
}

// Time base <-> GPS week and time of week; row 44 keeps the week to 10 bits.
// Weeks of 520 or less are taken as rolled over (1024 added). A result past
// the time base's last second is fatal; one before its start gives 0
// (result 0).
int UTL_cnv_gps_week(void* destination, const void* source, int row, int direction) {
  if (direction == UTL_TO_UNIT) {
    const uint32_t t = get_u32(source);
    UTL_gps_time g{static_cast<int32_t>(t / UTL_SECONDS_PER_WEEK) + UTL_GPS_WEEK_BASE,
                   static_cast<int32_t>(t % UTL_SECONDS_PER_WEEK)};
    if (row == UTL_ROW_GPS_WEEK_10) g.week %= 1024;
    std::memcpy(destination, &g, sizeof g);
    return 1;
  }
  UTL_gps_time g;
  std::memcpy(&g, source, sizeof g);
  int64_t week = g.week;
  if (week <= UTL_GPS_WEEK_BASE - 1) week += 1024;
  const int64_t seconds = (week - UTL_GPS_WEEK_BASE) * UTL_SECONDS_PER_WEEK + g.tow;
  if (seconds > kLastSecond) UTL_assert_fatal(kModule, __LINE__);
  if (seconds < 0) {
    put_u32(destination, 0);
    return 0;
  }
  put_u32(destination, static_cast<uint32_t>(seconds));
  return 1;
}

// Time base <-> Unix seconds (32-bit). Unix times before the time base give
// 0 (result 0); time-base seconds past what 32-bit Unix time holds (after
// 2106-02-07) give 0 (result 0) instead of a wrapped value.
int UTL_cnv_unix_time(void* destination, const void* source, int, int direction) {
  const uint32_t v = get_u32(source);
  if (direction == UTL_TO_UNIT) {
    if (v > 0xFFFFFFFFu - UTL_UNIX_OFFSET) {
      put_u32(destination, 0);
      return 0;
    }
    put_u32(destination, v + UTL_UNIX_OFFSET);
    return 1;
  }
  if (v < UTL_UNIX_OFFSET) {
    put_u32(destination, 0);
    return 0;
  }
  put_u32(destination, v - UTL_UNIX_OFFSET);
  return 1;
}

// UTC <-> local time without daylight saving (row 67).
int UTL_cnv_local_standard(void* destination, const void* source, int, int direction) {
  const uint32_t v = get_u32(source);
  if (SYC_get_time_zone_mode() == kZoneModeNone) {
    put_u32(destination, v);
    return 1;
  }
  const uint32_t offset = static_cast<uint32_t>(SYC_get_utc_offset());
  put_u32(destination, direction == UTL_TO_UNIT ? v + offset : v - offset);
  return 1;
}

// UTC <-> local time with daylight saving (row 40). Towards UTC the
// daylight-saving offset is judged on the local time itself.
int UTL_cnv_local_time(void* destination, const void* source, int, int direction) {
  const uint32_t v = get_u32(source);
  if (SYC_get_time_zone_mode() == kZoneModeNone) {
    put_u32(destination, v);
    return 1;
  }
  const uint32_t offset = static_cast<uint32_t>(SYC_get_utc_offset());
  uint32_t out;
  if (direction == UTL_TO_UNIT) {
    const uint32_t standard = v + offset;
    UTL_apply_dst(&out, &standard, UTL_TO_UNIT);
  } else {
    const int32_t dst = UTL_dst_offset(SYC_get_dst_rule(), SYC_get_dst_mode(), SYC_get_utc_offset(), v);
    out = v - static_cast<uint32_t>(dst) - offset;
  }
  put_u32(destination, out);
  return 1;
}

int32_t UTL_dst_offset(int, int mode, int32_t utc_offset, uint32_t local_standard) {
  switch (mode) {
    case 0:
      return 0;
    case 1:
      return kDstHour;
    case 2: {
      // The automatic rule is the North American one: UTC-10 to UTC-4.
      if (utc_offset < -36000 || utc_offset > -14400) return 0;
      uint32_t start = 0, end = 0;
      UTL_dst_bounds(year_of(local_standard), &start, &end);
      return local_standard > start && local_standard < end ? kDstHour : 0;
    }
    default:
      UTL_assert_fatal(kModule, __LINE__);
  }
}

void UTL_dst_bounds(uint16_t year, uint32_t* start, uint32_t* end) {
  *start = sunday_on_or_after(UTL_date{3, 8, year}, 2 * 3600);
  *end = sunday_on_or_after(UTL_date{11, 1, year}, 1 * 3600);
}

void UTL_apply_dst(uint32_t* destination, const uint32_t* source, int direction) {
  const uint32_t v = *source;
  if (SYC_get_time_zone_mode() == kZoneModeNone) {
    *destination = v;
    return;
  }
  const uint32_t dst = static_cast<uint32_t>(
      UTL_dst_offset(SYC_get_dst_rule(), SYC_get_dst_mode(), SYC_get_utc_offset(), v));
  *destination = direction == UTL_TO_UNIT ? v + dst : v - dst;
}

// The receiver's time replaces the clock's when they agree within a minute
// (either way): the receiver then gives the exact second, while a clock far
// from it is not paired with a week number that may belong to another week.
bool UTL_get_current_time(uint32_t* time) {
  uint32_t t = 0;
  bool got = HWM_get_system_time(&t);
  double receiver_tow = 0.0;
  if (PVT_get_receiver_time(&receiver_tow) && SYC_get_gps_mode() != 2) {
    UTL_gps_time clock;
    UTL_cnvt(&clock, &t, UTL_ROW_GPS_WEEK_10, UTL_TO_UNIT);
    const int32_t leap = PVT_get_leap_seconds();
    if (std::fabs(clock.tow + leap - receiver_tow) < 60.0) {
      const UTL_gps_time gps{PVT_get_gps_week(), static_cast<int32_t>(std::round(receiver_tow)) - leap};
      if (UTL_cnvt(&t, &gps, UTL_ROW_GPS_WEEK, UTL_TO_BASE) == 1) got = true;
    }
  }
  *time = t;
  return got;
}

float UTL_elapsed_seconds(uint32_t stamp_ms) {
  const uint32_t elapsed = TSK_get_time_ms() - stamp_ms;
  return static_cast<float>(elapsed * 0.0010009775171065493);
}
