// Task timers: arming and cancelling the calling task's four one-shot slots
// and its periodic slot. The timers fire in TSK_wait_events (tsk_evnt.cpp),
// which compares ticks as signed 32-bit differences so that the wrap of the
// millisecond tick after ~49.7 days does not disturb them.
#include "kernel/tsk_timr.h"

#include "kernel/tsk_ctrl.h"
#include "kernel/utl_assert.h"
#include "platform/plat_clock.h"

namespace {
constexpr char kFile[] = "TSK_timr";
}  // namespace

void TSK_timer_start(uint32_t bits, uint32_t delay_ms, TSK_timer* timer) {
  if (bits == 0) UTL_assert_fatal(kFile, 222);
  if (timer == nullptr) UTL_assert_fatal(kFile, 223);
  TSK_task* t = TSK_get_current();
  if (t == nullptr) UTL_assert_fatal(kFile, 232);
  timer->bits = bits;
  timer->delay = delay_ms;
  timer->start = plat::tick_ms();
  for (TSK_timer* armed : t->oneshot) {
    if (armed == timer) return;   // re-armed in its own slot
  }
  for (TSK_timer*& slot : t->oneshot) {
    if (slot == nullptr) {
      slot = timer;
      return;
    }
  }
  UTL_assert_fatal(kFile, 262);
}

void TSK_timer_start_at(uint32_t bits, uint32_t tick, TSK_timer* timer) {
  // Wrap-around subtraction: a tick already passed gives a delay whose
  // signed remaining time is negative, so the timer fires at the next wait.
  TSK_timer_start(bits, tick - plat::tick_ms(), timer);
}

void TSK_timer_start_periodic(uint32_t period_ms, TSK_timer* timer) {
  if (period_ms == 0) UTL_assert_fatal(kFile, 184);
  if (timer == nullptr) UTL_assert_fatal(kFile, 185);
  timer->bits = 0x1;
  timer->delay = period_ms;
  timer->start = plat::tick_ms();
  TSK_task* t = TSK_get_current();
  if (t == nullptr) UTL_assert_fatal(kFile, 194);
  t->periodic = timer;
}

bool TSK_timer_cancel(TSK_timer* timer) {
  if (timer == nullptr) UTL_assert_fatal(kFile, 103);
  TSK_task* t = TSK_get_current();
  if (t == nullptr) UTL_assert_fatal(kFile, 109);
  bool found = false;
  for (TSK_timer*& slot : t->oneshot) {
    if (slot == timer) {
      slot = nullptr;
      found = true;
    }
  }
  return found;
}

uint32_t TSK_get_time_ms() { return plat::tick_ms(); }

void TSK_sleep(uint32_t ms) { plat::sleep_ms(ms); }
