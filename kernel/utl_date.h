// Calendar arithmetic of the proleptic Gregorian calendar: day numbers (1
// for 1 January of year 1), day of the year, day of the week and month
// lengths. A leap year is divisible by 4 and not by 100, or by 400.
#pragma once
#include <cstdint>

struct UTL_date {
  uint8_t month;  // 1-12
  uint8_t day;    // 1-31
  uint16_t year;
};

// Day number of the date.
int32_t UTL_date_to_days(const UTL_date& date);
// Days before the month in its year plus the day (1 January = 1).
int UTL_day_of_year(const UTL_date& date);
// 1 Sunday, 2 Monday, ... 7 Saturday.
int UTL_day_of_week(const UTL_date& date);
// 28 to 31; 0 for a month outside 1-12.
int UTL_days_in_month(const UTL_date& date);
