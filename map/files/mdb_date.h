// Calendar arithmetic for time-dependent map data (restrictions and
// schedules that depend on the date, the weekday and the time of day): week
// numbers, the length of a year and the advance of a date and time by
// minutes, over the day helpers of kernel/utl_date.h (proleptic Gregorian,
// day number 1 for 1 January of year 1).
//
// Weeks run from Sunday to Saturday; week 1 of a month or year is the week
// that holds its first day. Dates come from map data and route times: a
// date whose month is outside 1-12 or whose day is 0 answers 0 and is never
// changed.
#pragma once
#include <cstdint>

#include "kernel/utl_date.h"

// A time of day: hours and minutes.
struct MDB_time {
  int16_t hours;
  uint8_t minutes;
};

// 365, or 366 in a leap year.
int MDB_date_days_in_year(const UTL_date& date);
// 1 for the week that holds the 1st of the date's month.
int MDB_date_week_of_month(const UTL_date& date);
// 1 for the week that holds 1 January of the date's year.
uint8_t MDB_date_week_of_year(const UTL_date& date);
// The number of weeks the date's month touches (4 to 6).
int MDB_date_weeks_in_month(const UTL_date& date);
// The week of the year of 31 December of the date's year.
int MDB_date_weeks_in_year(const UTL_date& date);
// Advances the date and time by the minutes in place: every whole day of
// the sum moves the date on by one day, across month and year ends. 1 when
// done; 0, with both unchanged, for a bad date or a time before 00:00.
int MDB_date_add_minutes(UTL_date* date, MDB_time* time, uint32_t minutes);
