// Task timers: four one-shot slots and one periodic slot per task, each
// pointing to a TSK_timer in the caller's storage. Timers are armed and
// cancelled only by their own task and fire inside TSK_wait_events
// (kernel/tsk_evnt.h), which posts their bits. Times are ticks of the
// platform clock (plat::tick_ms), compared with 32-bit wrap-around.
#pragma once
#include <cstdint>

// A timer in the caller's storage; it must outlive its registration.
struct TSK_timer {
  uint32_t bits = 0;    // event bits posted when it fires (0x1 for periodic)
  uint32_t delay = 0;   // delay or period in ms
  uint32_t start = 0;   // tick when armed or last fired
};

// Arms a one-shot timer of the calling task: bits are posted after delay_ms.
// A timer already in a slot keeps it (and restarts); else the lowest free
// slot is taken. Fatal: zero bits (222), NULL timer (223), no task (232),
// all four slots taken (262).
void TSK_timer_start(uint32_t bits, uint32_t delay_ms, TSK_timer* timer);
// One-shot timer due at the given tick.
void TSK_timer_start_at(uint32_t bits, uint32_t tick, TSK_timer* timer);
// Arms the calling task's periodic timer (bit 0x1 every period_ms counted
// from the last firing), replacing the previous one. Fatal: zero period
// (184), NULL timer (185), no task (194).
void TSK_timer_start_periodic(uint32_t period_ms, TSK_timer* timer);
// Removes the timer from the calling task's one-shot slots; true when it
// was armed there. The periodic slot is not touched. Fatal: NULL (103), no
// task (109).
bool TSK_timer_cancel(TSK_timer* timer);

// The platform tick in ms, and a plain sleep.
uint32_t TSK_get_time_ms();
void TSK_sleep(uint32_t ms);
