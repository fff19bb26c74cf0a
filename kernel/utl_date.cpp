// Calendar arithmetic. A month outside 1-12 counts no days before it, so a
// bad date from outside data gives a wrong day number, never a read past
// the month table.
#include "kernel/utl_date.h"

namespace {

constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_before_month(const UTL_date& date) {
  if (date.month < 1 || date.month > 12) return 0;
  return kDaysBefore[date.month - 1] + (date.month > 2 && is_leap(date.year) ? 1 : 0);
}

}  // namespace

int32_t UTL_date_to_days(const UTL_date& date) {
  int32_t y = static_cast<int32_t>(date.year) - 1;
  return 365 * y + y / 4 - y / 100 + y / 400 + days_before_month(date) + date.day;
}

int UTL_day_of_year(const UTL_date& date) { return days_before_month(date) + date.day; }

int UTL_day_of_week(const UTL_date& date) {
  int32_t days = UTL_date_to_days(date);
  int r = days % 7;
  if (r < 0) r += 7;
  return r + 1;
}

int UTL_days_in_month(const UTL_date& date) {
  if (date.month < 1 || date.month > 12) return 0;
  if (date.month == 2 && is_leap(date.year)) return 29;
  return kMonthDays[date.month - 1];
}
