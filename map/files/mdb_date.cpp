// Week numbers, year lengths and date-time advance for time-dependent map
// data. Weekdays come from day numbers modulo 7 (0 for Sunday, since day 1,
// 1 January of year 1, is a Monday).
#include "map/files/mdb_date.h"

namespace {

constexpr uint32_t kMinutesPerDay = 1440;

bool valid(const UTL_date& d) { return d.month >= 1 && d.month <= 12 && d.day != 0; }

// 0 for Sunday ... 6 for Saturday.
int weekday0(const UTL_date& d) {
  const int r = static_cast<int>(UTL_date_to_days(d) % 7);
  return r < 0 ? r + 7 : r;
}

// Weekday of the 1st of the date's month.
int month_start(const UTL_date& d) { return weekday0(UTL_date{d.month, 1, d.year}); }
// Weekday of 1 January of the date's year.
int year_start(const UTL_date& d) { return weekday0(UTL_date{1, 1, d.year}); }

bool is_leap(uint16_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Moves the date on by one day.
void next_day(UTL_date* d) {
  if (++d->day > UTL_days_in_month(*d)) {
    d->day = 1;
    if (++d->month > 12) {
      d->month = 1;
      d->year = static_cast<uint16_t>(d->year + 1);
    }
  }
}

}  // namespace

int MDB_date_days_in_year(const UTL_date& date) {
  if (!valid(date)) return 0;
  return is_leap(date.year) ? 366 : 365;
}

int MDB_date_week_of_month(const UTL_date& date) {
  if (!valid(date)) return 0;
  return (month_start(date) + date.day - 1) / 7 + 1;
}

uint8_t MDB_date_week_of_year(const UTL_date& date) {
  if (!valid(date)) return 0;
  return static_cast<uint8_t>((year_start(date) + UTL_day_of_year(date) - 1) / 7 + 1);
}

int MDB_date_weeks_in_month(const UTL_date& date) {
  if (!valid(date)) return 0;
  return (month_start(date) + UTL_days_in_month(date) - 1) / 7 + 1;
}

int MDB_date_weeks_in_year(const UTL_date& date) {
  if (!valid(date)) return 0;
  return MDB_date_week_of_year(UTL_date{12, 31, date.year});
}

int MDB_date_add_minutes(UTL_date* date, MDB_time* time, uint32_t minutes) {
  if (!date || !time || !valid(*date)) return 0;
  const int64_t start = int64_t(time->hours) * 60 + time->minutes;
  if (start < 0) return 0;
  uint64_t total = uint64_t(start) + minutes;
  for (; total >= kMinutesPerDay; total -= kMinutesPerDay) next_day(date);
  time->hours = static_cast<int16_t>(total / 60);
  time->minutes = static_cast<uint8_t>(total % 60);
  return 1;
}
