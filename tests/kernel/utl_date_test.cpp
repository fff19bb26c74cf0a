// Day numbers, day of year and week, month lengths, against a day-by-day walk
// of the calendar.
#include "kernel/utl_date.h"

#include <gtest/gtest.h>

namespace {

// Day 1 is 1 January of year 1, and weekdays run 1 to 7 from Sunday, so Monday is 2 and Saturday
// 7.
TEST(UtlDate, WorkedValues) {
  EXPECT_EQ(UTL_date_to_days({1, 1, 1}), 1);
  EXPECT_EQ(UTL_day_of_week({1, 1, 1}), 2);  // a Monday
  EXPECT_EQ(UTL_days_in_month({2, 1, 2000}), 29);
  // 1900 divides by 100 but not by 400, so it is no leap year; 2000 divides by 400 and is one.
  EXPECT_EQ(UTL_days_in_month({2, 1, 1900}), 28);
  EXPECT_EQ(UTL_days_in_month({2, 1, 2024}), 29);
  EXPECT_EQ(UTL_days_in_month({4, 1, 2023}), 30);
  EXPECT_EQ(UTL_date_to_days({3, 1, 2000}) - UTL_date_to_days({2, 28, 2000}), 2);
  EXPECT_EQ(UTL_day_of_week({6, 11, 2024}), 3);  // a Tuesday
  EXPECT_EQ(UTL_day_of_week({1, 1, 2000}), 7);   // a Saturday
  EXPECT_EQ(UTL_day_of_year({12, 31, 2000}), 366);
  // 2001 is no leap year: 31 + 28 + 1 = 60.
  EXPECT_EQ(UTL_day_of_year({3, 1, 2001}), 60);
  // A month outside 1-12 (outside data) reads no table.
  EXPECT_EQ(UTL_days_in_month({13, 1, 2000}), 0);
  // Month 0 adds no earlier months, so only the day counts.
  EXPECT_EQ(UTL_day_of_year({0, 5, 2000}), 5);
}

// Starts from the library's own values for 1 January 1600, so each later date must come exactly
// one day after the one before.
TEST(UtlDate, ConsecutiveDays) {
  int32_t expected = UTL_date_to_days({1, 1, 1600});
  int weekday = UTL_day_of_week({1, 1, 1600});
  for (int year = 1600; year <= 2400; ++year) {
    int day_of_year = 0;
    for (uint8_t month = 1; month <= 12; ++month) {
      int n = UTL_days_in_month({month, 1, static_cast<uint16_t>(year)});
      for (int day = 1; day <= n; ++day) {
        UTL_date d{month, static_cast<uint8_t>(day), static_cast<uint16_t>(year)};
        ASSERT_EQ(UTL_date_to_days(d), expected) << year << "-" << int(month) << "-" << day;
        ASSERT_EQ(UTL_day_of_year(d), ++day_of_year);
        ASSERT_EQ(UTL_day_of_week(d), weekday);
        ++expected;
        // Wraps Saturday to Sunday: 7 % 7 + 1 = 1.
        weekday = weekday % 7 + 1;
      }
    }
    // The Gregorian leap rule checks the month lengths summed over the year.
    ASSERT_EQ(day_of_year, (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 366 : 365);
  }
}

}  // namespace
