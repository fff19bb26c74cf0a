// Time conversions: the time base against the Gregorian calendar (the
// standard library's calendar is the oracle), times of day and durations,
// GPS week and time of week, Unix time, local time with the automatic
// daylight-saving rule, and the current time from clock and receiver.
#include <chrono>
#include <cmath>

#include "gps/pvt_intf.h"
#include "kernel/tsk_except.h"
#include "kernel/tsk_timr.h"
#include "platform/plat_clock.h"
#include "support/kernel_sandbox.h"
#include "text/syc_intf.h"
#include "text/utl_cnv_time.h"
#include "text/utl_cnvt.h"

namespace vektest {
namespace {

using namespace std::chrono;

// The time base counts seconds from 1989-12-31 00:00, so a whole number of days is a multiple of
// this.
constexpr uint32_t kDay = 86400;

// UTL_date is filled in the order month, day, year. The EXPECT flags any date the converter
// rejects, and the caller then gets whatever the converter left in t, which starts at 0.
uint32_t seconds_of(int year, int month, int day) {
  const UTL_date date{static_cast<uint8_t>(month), static_cast<uint8_t>(day), static_cast<uint16_t>(year)};
  uint32_t t = 0;
  EXPECT_EQ(UTL_cnvt(&t, &date, UTL_ROW_DATE, UTL_TO_BASE), 1);
  return t;
}
// The result code is ignored here. d is value-initialised, so a field the converter does not write
// reads as zero.
UTL_date date_of(uint32_t t) {
  UTL_date d{};
  UTL_cnvt(&d, &t, UTL_ROW_DATE, UTL_TO_UNIT);
  return d;
}
// Whole seconds are added to the midnight of the date. For example, at(2008, 3, 9, 2, 0, 1) is
// seconds_of(2008, 3, 9) + 7201.
uint32_t at(int year, int month, int day, int hour, int minute, int second) {
  return seconds_of(year, month, day) + hour * 3600 + minute * 60 + second;
}

class TimeConversion : public KernelSandbox {
 protected:
  // The shared settings and the installed time source are put back even when a test stops at a
  // failed ASSERT. Without this, a changed offset, mode or receiver would carry into the next
  // test.
  void TearDown() override {
    g_syc_least.utc_offset.store(-21600);
    g_syc_least.time_zone_mode.store(1);
    g_syc_least.dst_mode.store(2);
    g_syc_least.gps_mode.store(9);
    PVT_set_time_source(nullptr);
    KernelSandbox::TearDown();
  }
};

TEST_F(TimeConversion, DatesFollowTheGregorianCalendar) {
  // Day 0 of the base is 1989-12-31, so 1990-01-01 is exactly one kDay later.
  EXPECT_EQ(seconds_of(1989, 12, 31), 0u);
  EXPECT_EQ(seconds_of(1990, 1, 1), kDay);
  const UTL_date d0 = date_of(0);
  EXPECT_EQ(d0.year, 1989);
  EXPECT_EQ(d0.month, 12);
  EXPECT_EQ(d0.day, 31);
  // Sitting 3599 s into the leap day checks that the time of day is dropped before the date is
  // looked up.
  const UTL_date leap = date_of(seconds_of(1992, 2, 29) + 3599);
  EXPECT_EQ(leap.month, 2);
  EXPECT_EQ(leap.day, 29);
  // 2000 is a leap year, 2100 is not.
  EXPECT_EQ(seconds_of(2000, 3, 1) - seconds_of(2000, 2, 28), 2 * kDay);
  EXPECT_EQ(seconds_of(2100, 3, 1) - seconds_of(2100, 2, 28), kDay);
  EXPECT_EQ(seconds_of(2100, 3, 1), 40237u * kDay);
  // The last second of the time base falls on 2126-02-06.
  const UTL_date last = date_of(0xFFFFFFFFu);
  EXPECT_EQ(last.year, 2126);
  EXPECT_EQ(last.month, 2);
  EXPECT_EQ(last.day, 6);
  // 49710 * 86400 = 4294944000, which leaves 23295 s before 0xFFFFFFFF, so the last second lies
  // inside this day.
  EXPECT_EQ(seconds_of(2126, 2, 6), 49710u * kDay);

  // Every 37th day of the time base against the standard calendar.
  const sys_days base = sys_days{1989y / December / 31};
  // Days 0, 37, ..., 49691 give 1344 samples. ASSERT stops at the first mismatch instead of
  // reporting hundreds of them.
  for (uint32_t day = 0; day <= 49710; day += 37) {
    const year_month_day ymd{base + days{day}};
    // Sampling 43210 s into the day keeps the sample clear of midnight. The reverse conversion on
    // the next lines must then return the midnight of that day.
    const UTL_date d = date_of(day * kDay + 43210);
    ASSERT_EQ(d.year, static_cast<int>(ymd.year())) << day;
    ASSERT_EQ(d.month, static_cast<unsigned>(ymd.month())) << day;
    ASSERT_EQ(d.day, static_cast<unsigned>(ymd.day())) << day;
    ASSERT_EQ(seconds_of(d.year, d.month, d.day), day * kDay) << day;
  }
}

TEST_F(TimeConversion, DatesOutsideTheTimeBase) {
  // Before it: 0 with result 0. After its last day, or a month outside
  // 1-12: fatal.
  const UTL_date before{12, 30, 1989};
  // t starts at 77, so the check that follows proves the converter wrote 0 instead of leaving t
  // alone.
  uint32_t t = 77;
  EXPECT_EQ(UTL_cnvt(&t, &before, UTL_ROW_DATE, UTL_TO_BASE), 0);
  EXPECT_EQ(t, 0u);
  // 2126-02-07 is the first day after the last one the base reaches.
  const UTL_date after{2, 7, 2126};
  EXPECT_THROW(UTL_cnvt(&t, &after, UTL_ROW_DATE, UTL_TO_BASE), TSK_assertion);
  const UTL_date month13{13, 1, 2000};
  EXPECT_THROW(UTL_cnvt(&t, &month13, UTL_ROW_DATE, UTL_TO_BASE), TSK_assertion);
  const UTL_date month0{0, 1, 2000};
  EXPECT_THROW(UTL_cnvt(&t, &month0, UTL_ROW_DATE, UTL_TO_BASE), TSK_assertion);
}

TEST_F(TimeConversion, TimesOfDayAndDurations) {
  struct Case {
    int row;
    int64_t seconds;
    // result is the converter's return code; the fields are checked even when it is 0.
    int hours, minutes, secs, result;
  } cases[] = {
      {UTL_ROW_TIME_OF_DAY, 90061, 1, 1, 1, 1},           // a day and 1:01:01
      {UTL_ROW_TIME_OF_DAY, 86399, 23, 59, 59, 1},
      {UTL_ROW_TIME_OF_DAY, 0xFFFFFFFFll, 6, 28, 15, 1},  // unsigned, modulo a day
      {UTL_ROW_DURATION, -3661, -1, -1, -1, 1},
      {UTL_ROW_DURATION, 117964799, 32767, 59, 59, 1},
      {UTL_ROW_DURATION, 117964800, 32767, 59, 59, 0},
      {UTL_ROW_DURATION, -117968399, -32768, -59, -59, 1},
      {UTL_ROW_DURATION, -117968400, -32768, -59, -59, 0},
  };
  for (const Case& c : cases) {
    // The converter takes a uint32_t, so a negative duration is passed as its two's-complement
    // pattern, and the duration row reads it back as signed.
    const uint32_t raw = static_cast<uint32_t>(c.seconds);
    UTL_time_of_day tod{};
    EXPECT_EQ(UTL_cnvt(&tod, &raw, c.row, UTL_TO_UNIT), c.result) << c.seconds;
    EXPECT_EQ(tod.hours, c.hours) << c.seconds;
    EXPECT_EQ(tod.minutes, c.minutes) << c.seconds;
    EXPECT_EQ(tod.seconds, c.secs) << c.seconds;
  }
  const UTL_time_of_day tod{1, 2, 3};
  int32_t s = 0;
  EXPECT_EQ(UTL_cnvt(&s, &tod, UTL_ROW_TIME_OF_DAY, UTL_TO_BASE), 1);
  // 1 * 3600 + 2 * 60 + 3 = 3723.
  EXPECT_EQ(s, 3723);
}

TEST_F(TimeConversion, GpsWeekAndTimeOfWeek) {
  UTL_gps_time g{};
  uint32_t t = 0;
  // Base 0 is week 521, time of week 0.
  UTL_cnvt(&g, &t, UTL_ROW_GPS_WEEK, UTL_TO_UNIT);
  EXPECT_EQ(g.week, 521);
  EXPECT_EQ(g.tow, 0);
  UTL_cnvt(&g, &t, UTL_ROW_GPS_WEEK_10, UTL_TO_UNIT);
  EXPECT_EQ(g.week, 521);
  t = 1024u * 604800u + 5;
  // 1024 weeks and 5 s later, the 10-bit row wraps back to week 521, while the full row reports
  // 521 + 1024 = 1545.
  UTL_cnvt(&g, &t, UTL_ROW_GPS_WEEK_10, UTL_TO_UNIT);
  EXPECT_EQ(g.week, 521);
  EXPECT_EQ(g.tow, 5);
  UTL_cnvt(&g, &t, UTL_ROW_GPS_WEEK, UTL_TO_UNIT);
  EXPECT_EQ(g.week, 1545);
  // Back: weeks of 520 or less have rolled over.
  for (int row : {UTL_ROW_GPS_WEEK, UTL_ROW_GPS_WEEK_10}) {
    const UTL_gps_time w100{100, 7};
    EXPECT_EQ(UTL_cnvt(&t, &w100, row, UTL_TO_BASE), 1);
    // Week 100 is read as 1124, and 1124 - 521 weeks lie between it and base 0.
    EXPECT_EQ(t, (1124u - 521u) * 604800u + 7u);
  }
  // (7622 - 521) * 604800 + 282495 = 4294967295, the last second of the base. One second more must
  // assert.
  const UTL_gps_time last{7622, 282495};
  EXPECT_EQ(UTL_cnvt(&t, &last, UTL_ROW_GPS_WEEK, UTL_TO_BASE), 1);
  EXPECT_EQ(t, 0xFFFFFFFFu);
  const UTL_gps_time beyond{7622, 282496};
  EXPECT_THROW(UTL_cnvt(&t, &beyond, UTL_ROW_GPS_WEEK, UTL_TO_BASE), TSK_assertion);
  // One second before the base behaves like a date before it: result 0 and t cleared.
  const UTL_gps_time before{521, -1};
  EXPECT_EQ(UTL_cnvt(&t, &before, UTL_ROW_GPS_WEEK, UTL_TO_BASE), 0);
  EXPECT_EQ(t, 0u);
}

TEST_F(TimeConversion, UnixTime) {
  uint32_t t = 0, u = 0;
  EXPECT_EQ(UTL_cnvt(&u, &t, UTL_ROW_UNIX_TIME, UTL_TO_UNIT), 1);
  // 631065600 is the Unix time of base 0, so 631065599 lies before the base.
  EXPECT_EQ(u, 631065600u);
  u = 631065599;
  EXPECT_EQ(UTL_cnvt(&t, &u, UTL_ROW_UNIX_TIME, UTL_TO_BASE), 0);
  EXPECT_EQ(t, 0u);
  u = 631065600 + 5;
  EXPECT_EQ(UTL_cnvt(&t, &u, UTL_ROW_UNIX_TIME, UTL_TO_BASE), 1);
  EXPECT_EQ(t, 5u);
  // Past 2106-02-07 32-bit Unix time cannot hold it.
  t = 0xFFFFFFFFu - 631065600u + 1;
  EXPECT_EQ(UTL_cnvt(&u, &t, UTL_ROW_UNIX_TIME, UTL_TO_UNIT), 0);
  EXPECT_EQ(u, 0u);
}

TEST_F(TimeConversion, AutomaticDaylightSaving) {
  // Mode 2 is the automatic rule. The cases show that summer time begins strictly after 02:00:00
  // local standard time and ends at 01:00:00. They also show it applies only to offsets from
  // -36000 to -14400 s: one second outside either limit, or a positive offset, gives 0.
  struct Case {
    int32_t offset;
    uint32_t local_standard;
    int32_t dst;
  } cases[] = {
      {-18000, at(2008, 3, 9, 2, 0, 1), 3600},   {-18000, at(2008, 3, 9, 1, 59, 59), 0},
      {-18000, at(2008, 3, 9, 2, 0, 0), 0},      {-18000, at(2008, 11, 2, 0, 59, 59), 3600},
      {-18000, at(2008, 11, 2, 1, 0, 0), 0},     {-18000, at(2008, 7, 1, 12, 0, 0), 3600},
      {-18000, at(2008, 12, 24, 12, 0, 0), 0},   {3600, at(2008, 7, 1, 12, 0, 0), 0},
      {-36000, at(2009, 7, 1, 0, 0, 0), 3600},   {-14400, at(2009, 7, 1, 0, 0, 0), 3600},
      {-36001, at(2009, 7, 1, 0, 0, 0), 0},      {-14399, at(2009, 7, 1, 0, 0, 0), 0},
      {-18000, at(2126, 1, 1, 0, 0, 0), 0},      // the year's end lies past the time base
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UTL_dst_offset(23, 2, c.offset, c.local_standard), c.dst) << c.offset << " " << c.local_standard;
  }
  // With mode 0 there is never an offset, and with mode 1 there is always 3600, even in January.
  // Mode 3 asserts.
  EXPECT_EQ(UTL_dst_offset(23, 0, -18000, at(2008, 7, 1, 0, 0, 0)), 0);
  EXPECT_EQ(UTL_dst_offset(23, 1, 3600, at(2008, 1, 1, 0, 0, 0)), 3600);
  EXPECT_THROW(UTL_dst_offset(23, 3, 0, 0), TSK_assertion);

  // The second Sunday of March, 02:00, and the first Sunday of November,
  // 01:00 (in 2009 both are the 8th and the 1st themselves).
  uint32_t start = 0, end = 0;
  // The bounds are given in local standard time. In 2008 the second Sunday of March is the 9th and
  // the first Sunday of November is the 2nd.
  UTL_dst_bounds(2008, &start, &end);
  EXPECT_EQ(start, at(2008, 3, 9, 2, 0, 0));
  EXPECT_EQ(end, at(2008, 11, 2, 1, 0, 0));
  UTL_dst_bounds(2009, &start, &end);
  EXPECT_EQ(start, at(2009, 3, 8, 2, 0, 0));
  EXPECT_EQ(end, at(2009, 11, 1, 1, 0, 0));
}

TEST_F(TimeConversion, LocalTime) {
  g_syc_least.utc_offset.store(-18000);
  g_syc_least.dst_mode.store(2);
  const uint32_t summer = at(2008, 7, 1, 12, 0, 0), winter = at(2008, 12, 24, 12, 0, 0);
  uint32_t out = 0;
  UTL_cnvt(&out, &summer, UTL_ROW_LOCAL_STANDARD_TIME, UTL_TO_UNIT);
  EXPECT_EQ(out, summer - 18000);
  UTL_cnvt(&out, &summer, UTL_ROW_LOCAL_TIME, UTL_TO_UNIT);
  // With DST the local time is the base plus the offset plus 3600: -18000 + 3600 = -14400.
  EXPECT_EQ(out, summer - 14400);
  // in and out may be the same variable; the back conversion removes the same DST it added.
  UTL_cnvt(&out, &out, UTL_ROW_LOCAL_TIME, UTL_TO_BASE);
  EXPECT_EQ(out, summer);
  UTL_cnvt(&out, &winter, UTL_ROW_LOCAL_TIME, UTL_TO_UNIT);
  EXPECT_EQ(out, winter - 18000);
  UTL_cnvt(&out, &out, UTL_ROW_LOCAL_STANDARD_TIME, UTL_TO_BASE);
  EXPECT_EQ(out, winter);
  // UTL_apply_dst adds the hour toward the unit and removes it toward the base.
  UTL_apply_dst(&out, &summer, UTL_TO_UNIT);
  EXPECT_EQ(out, summer + 3600);
  UTL_apply_dst(&out, &summer, UTL_TO_BASE);
  EXPECT_EQ(out, summer - 3600);
  // Time-zone mode 2: no offset at all.
  g_syc_least.time_zone_mode.store(2);
  for (int row : {UTL_ROW_LOCAL_TIME, UTL_ROW_LOCAL_STANDARD_TIME}) {
    for (int direction : {UTL_TO_UNIT, UTL_TO_BASE}) {
      UTL_cnvt(&out, &summer, row, direction);
      EXPECT_EQ(out, summer);
    }
  }
  UTL_apply_dst(&out, &summer, UTL_TO_UNIT);
  EXPECT_EQ(out, summer);
}

// A receiver whose time of week the test sets.
double g_receiver_tow = 0;
// receiver_time reports the set time of week and returns whether the receiver has a time.
bool g_receiver_has_time = false;
bool receiver_time(double* tow) {
  *tow = g_receiver_tow;
  return g_receiver_has_time;
}
int32_t receiver_week() { return 1479; }
// This matches the 14 s added to the receiver's time of week, so GPS time minus leap seconds lines
// up with UTC.
int32_t leap_seconds() { return 14; }

TEST_F(TimeConversion, CurrentTimeFromClockAndReceiver) {
  // 2008-05-14 10:00:00 UTC: GPS week 1479.
  const uint32_t now = at(2008, 5, 14, 10, 0, 0);
  // The wall clock takes Unix seconds, hence the base time plus UTL_UNIX_OFFSET.
  plat::wallclock_fix(static_cast<int64_t>(now) + UTL_UNIX_OFFSET, 0);
  UTL_gps_time clock{};
  UTL_cnvt(&clock, &now, UTL_ROW_GPS_WEEK, UTL_TO_UNIT);
  ASSERT_EQ(clock.week, 1479);
  const PVT_time_source src{&PVT_least_position, &receiver_time, &receiver_week, &leap_seconds};
  PVT_set_time_source(&src);

  struct Case {
    bool has_time;
    double receiver_minus_clock;  // GPS seconds, leap seconds left out
    uint8_t gps_mode;
    uint32_t expected;
  } cases[] = {
      {false, 0.0, 0, now},       {true, 0.6, 0, now + 1},    {true, -0.4, 0, now},
      {true, -59.0, 0, now - 59}, {true, 59.4, 0, now + 59},  {true, 61.0, 0, now},
      {true, -61.0, 0, now},      {true, 0.6, 2, now},
  };
  for (const Case& c : cases) {
    g_receiver_has_time = c.has_time;
    // Adding back the leap seconds makes receiver time minus clock time equal the case's
    // difference.
    g_receiver_tow = clock.tow + 14 + c.receiver_minus_clock;
    g_syc_least.gps_mode.store(c.gps_mode);
    uint32_t t = 0;
    EXPECT_TRUE(UTL_get_current_time(&t));
    EXPECT_EQ(t, c.expected) << c.receiver_minus_clock;
  }
  g_receiver_has_time = false;
}

TEST_F(TimeConversion, ElapsedSecondsCountAsTheDeviceDid) {
  plat::clock_use_virtual(1000);
  const uint32_t stamp = TSK_get_time_ms();
  plat::clock_advance(1000);
  // UTL_elapsed_seconds scales the millisecond ticks, so 1000 ms become 1.0009775 s.
  EXPECT_FLOAT_EQ(UTL_elapsed_seconds(stamp), 1.0009775f);
  // Across the tick's wrap-around.
  plat::clock_use_virtual(0xFFFFFF00u);
  const uint32_t late = TSK_get_time_ms();
  plat::clock_advance(0x200);
  EXPECT_NEAR(UTL_elapsed_seconds(late), 0.512 * 1.0009775, 1e-6);
}

}  // namespace
}  // namespace vektest
