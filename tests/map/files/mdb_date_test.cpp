// Calendar arithmetic for time-dependent map data: year lengths, week
// numbers and the advance of a date and time by minutes.
#include <gtest/gtest.h>

#include "map/files/mdb_date.h"

namespace {

UTL_date D(int year, int month, int day) {
  return UTL_date{static_cast<uint8_t>(month), static_cast<uint8_t>(day), static_cast<uint16_t>(year)};
}

TEST(MdbDate, YearLengths) {
  EXPECT_EQ(MDB_date_days_in_year(D(2000, 6, 1)), 366);
  EXPECT_EQ(MDB_date_days_in_year(D(2100, 6, 1)), 365);
  EXPECT_EQ(MDB_date_days_in_year(D(2008, 1, 1)), 366);
  EXPECT_EQ(MDB_date_days_in_year(D(2009, 12, 31)), 365);
}

TEST(MdbDate, WeekNumbers) {
  // 1 January 2009 is a Thursday; 4 January, a Sunday, starts week 2.
  EXPECT_EQ(MDB_date_week_of_year(D(2009, 1, 1)), 1);
  EXPECT_EQ(MDB_date_week_of_year(D(2009, 1, 3)), 1);
  EXPECT_EQ(MDB_date_week_of_year(D(2009, 1, 4)), 2);
  EXPECT_EQ(MDB_date_week_of_year(D(2009, 12, 31)), 53);
  EXPECT_EQ(MDB_date_weeks_in_year(D(2009, 5, 5)), 53);
  EXPECT_EQ(MDB_date_weeks_in_year(D(2000, 5, 5)), 54);  // a leap year starting on a Saturday
  // Weeks of a month: August 2009 starts on a Saturday and has 31 days.
  EXPECT_EQ(MDB_date_week_of_month(D(2009, 8, 1)), 1);
  EXPECT_EQ(MDB_date_week_of_month(D(2009, 8, 2)), 2);
  EXPECT_EQ(MDB_date_week_of_month(D(2009, 8, 31)), 6);
  EXPECT_EQ(MDB_date_weeks_in_month(D(2009, 8, 15)), 6);
  EXPECT_EQ(MDB_date_weeks_in_month(D(2015, 2, 10)), 4);  // February 2015: Sunday the 1st, 28 days
  EXPECT_EQ(MDB_date_weeks_in_month(D(2009, 6, 10)), 5);  // June 2009: Monday the 1st, 30 days
}

TEST(MdbDate, AddMinutes) {
  const struct {
    UTL_date date;
    MDB_time time;
    uint32_t add;
    UTL_date want_date;
    MDB_time want_time;
  } cases[] = {
      {D(2009, 1, 30), {8, 0}, 1440, D(2009, 1, 31), {8, 0}},
      {D(2008, 12, 31), {23, 30}, 1440, D(2009, 1, 1), {23, 30}},
      {D(2009, 3, 3), {10, 45}, 90, D(2009, 3, 3), {12, 15}},
      {D(2009, 3, 3), {23, 59}, 1, D(2009, 3, 4), {0, 0}},
      {D(2008, 2, 28), {12, 0}, 1440, D(2008, 2, 29), {12, 0}},
      {D(2009, 2, 28), {12, 0}, 1440, D(2009, 3, 1), {12, 0}},
      {D(2009, 1, 1), {0, 0}, 365u * 1440, D(2010, 1, 1), {0, 0}},
      {D(2009, 1, 1), {0, 0}, 0, D(2009, 1, 1), {0, 0}},
      {D(2009, 1, 1), {30, 0}, 0, D(2009, 1, 2), {6, 0}},  // hours beyond a day move the date too
  };
  for (const auto& c : cases) {
    UTL_date d = c.date;
    MDB_time t = c.time;
    ASSERT_EQ(MDB_date_add_minutes(&d, &t, c.add), 1);
    EXPECT_EQ(d.year, c.want_date.year);
    EXPECT_EQ(d.month, c.want_date.month);
    EXPECT_EQ(d.day, c.want_date.day);
    EXPECT_EQ(t.hours, c.want_time.hours);
    EXPECT_EQ(t.minutes, c.want_time.minutes);
  }
}

// A month outside 1-12 or day 0 is no date: every operation answers 0 and
// the date is left as it was (the month table is never indexed with it).
TEST(MdbDate, BadDatesAnswerZero) {
  const UTL_date bad[] = {D(2009, 0, 5), D(2009, 13, 5), D(2009, 255, 5), D(2009, 5, 0)};
  for (const UTL_date& b : bad) {
    EXPECT_EQ(MDB_date_days_in_year(b), 0);
    EXPECT_EQ(MDB_date_week_of_month(b), 0);
    EXPECT_EQ(MDB_date_week_of_year(b), 0);
    EXPECT_EQ(MDB_date_weeks_in_month(b), 0);
    EXPECT_EQ(MDB_date_weeks_in_year(b), 0);
    UTL_date d = b;
    MDB_time t{10, 0};
    EXPECT_EQ(MDB_date_add_minutes(&d, &t, 3000), 0);
    EXPECT_EQ(d.month, b.month);
    EXPECT_EQ(d.day, b.day);
    EXPECT_EQ(t.hours, 10);
  }
  UTL_date d = D(2009, 5, 5);
  MDB_time t{-1, 0};  // before midnight: no time of day
  EXPECT_EQ(MDB_date_add_minutes(&d, &t, 30), 0);
  EXPECT_EQ(t.hours, -1);
}

}  // namespace
