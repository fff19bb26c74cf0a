// The one clock of the program: a wrapping 32-bit millisecond tick and sleep.
// Every time-out of the platform (events, thread waits, sleep) counts in this
// clock's time. Tests switch it to virtual time and move it by hand, so timer
// behaviour is checked without real sleeps:
//   real    - the tick is the monotonic clock in ms (wraps after ~49.7 days);
//   virtual - the tick changes only through clock_advance; a sleep or timed
//             wait returns once the virtual tick has reached its deadline.
#pragma once
#include "platform/plat_types.h"

namespace plat {

uint32_t tick_ms();
void sleep_ms(uint32_t ms);

// Switch to virtual time starting at the given tick (tests).
void clock_use_virtual(uint32_t start_tick);
// Back to the real clock; wakes every virtual waiter.
void clock_use_real();
bool clock_is_virtual();
// Moves virtual time forward and wakes the waiters whose deadline passed.
void clock_advance(uint32_t ms);
// Number of threads now blocked in a wait or sleep of virtual time, timed or
// infinite; lets a test advance the clock only after a task has reached its
// wait. A switch of the clock mode ends every wait as a time-out.
int clock_waiters();

// Wall-clock time of the device.
struct LocalTime {
  int year, month, day;        // month 1..12, day 1..31
  int hour, minute, second, ms;
  int day_of_week;             // 0 = Sunday
};
LocalTime local_time();
LocalTime utc_time();
// Offset of local time from UTC in minutes (local = UTC + bias), and whether
// daylight saving is in force now.
int local_bias_minutes();
// Test hook: fix the wall clock (seconds since 1970-01-01 UTC) and the local
// offset; pass a negative seconds value to go back to the system clock.
void wallclock_fix(int64_t unix_seconds, int bias_minutes);
int64_t unix_time();

}  // namespace plat
