// Task events and message queues: posting and taking event bits, the wait
// of a task's main loop (which also fires the task's timers), and the
// fixed-size message queue in the descriptor's storage. Every change of the
// pending bits and the queue runs under the task lock; the wait itself does
// not hold it. A task being deleted answers 0 from every wait, so its main
// loop ends even when bits were still pending at the deletion request.
#include "kernel/tsk_evnt.h"

#include <cstring>

#include "kernel/dbg_trace.h"
#include "kernel/tsk_ctrl.h"
#include "kernel/tsk_timr.h"
#include "kernel/utl_assert.h"
#include "platform/plat_clock.h"

namespace {

constexpr char kFile[] = "TSK_evnt";
constexpr uint32_t kQueueFullPollMs = 100;

// Time left until the timer is due, negative when overdue. The signed
// difference stays right across the wrap of the 32-bit tick.
int32_t remaining(const TSK_timer* timer, uint32_t now) {
  return static_cast<int32_t>(timer->start + timer->delay - now);
}

// Adds bits to a live task's pending set and wakes it (task lock held).
void post_locked(TSK_task* t, uint32_t bits) {
  if (!TSK_is_task(t)) return;
  t->pending |= bits;
  t->wake.set();
}

}  // namespace

void TSK_post_event(TSK_task* task, uint32_t bits) {
  TSK_task_lock_guard lock;
  post_locked(task, bits);
}

uint32_t TSK_take_events() {
  TSK_task* t = TSK_get_current();
  if (t == nullptr) return 0;
  TSK_task_lock_guard lock;
  const uint32_t bits = t->pending;
  t->pending = 0;
  t->wake.reset();
  return bits;
}

uint32_t TSK_wait_events() {
  TSK_task* t = TSK_get_current();
  if (t == nullptr) return 0;
  constexpr int kPeriodic = 4;   // "chosen" value for the periodic slot
  for (;;) {
    if (t->exit_requested.load() != 0) return 0;
    uint32_t timeout = plat::kInfinite;
    int chosen = -1;
    uint32_t now = plat::tick_ms();
    // One-shot slots, lowest first: the first one due fires and ends the scan.
    for (int i = 0; i < 4; ++i) {
      TSK_timer* timer = t->oneshot[i];
      if (timer == nullptr) continue;
      const int32_t left = remaining(timer, now);
      if (left <= 0) {
        {
          TSK_task_lock_guard lock;
          post_locked(t, timer->bits);
        }
        t->oneshot[i] = nullptr;
        timeout = plat::kInfinite;
        chosen = -1;
        break;
      }
      if (static_cast<uint32_t>(left) < timeout) {
        timeout = static_cast<uint32_t>(left);
        chosen = i;
      }
    }
    // The periodic slot: its next period counts from the firing, not from
    // the time it was due.
    if (TSK_timer* timer = t->periodic) {
      const int32_t left = remaining(timer, now);
      if (left <= 0) {
        TSK_task_lock_guard lock;
        post_locked(t, timer->bits);
        timer->start = now;
      } else if (static_cast<uint32_t>(left) < timeout) {
        timeout = static_cast<uint32_t>(left);
        chosen = kPeriodic;
      }
    }
    // The time-out counts from the tick the timers were measured at.
    if (!t->wake.wait_from(now, timeout)) {
      // Timed out. A wait may also end early when the clock changes mode
      // (tests), so fire only a timer that is really due; else look again.
      if (chosen < 0) continue;
      now = plat::tick_ms();
      TSK_task_lock_guard lock;
      if (chosen == kPeriodic) {
        TSK_timer* timer = t->periodic;
        if (timer == nullptr) UTL_assert_fatal(kFile, 324);
        if (remaining(timer, now) > 0) continue;
        post_locked(t, timer->bits);
        timer->start = now;
      } else {
        TSK_timer* timer = t->oneshot[chosen];
        if (timer == nullptr) UTL_assert_fatal(kFile, 318);
        if (remaining(timer, now) > 0) continue;
        post_locked(t, timer->bits);
        t->oneshot[chosen] = nullptr;
      }
    }
    if (t->exit_requested.load() != 0) return 0;
    TSK_task_lock_guard lock;
    const uint32_t bits = t->pending;
    t->pending = 0;
    t->wake.reset();
    return bits;
  }
}

bool TSK_wait_event(plat::Event* event, uint32_t timeout_ms) {
  return event != nullptr && event->wait(timeout_ms);
}

void TSK_send_message(TSK_task* task, const void* message) {
  bool warned = false;
  for (;;) {
    {
      TSK_task_lock_guard lock;
      // A task that is not live (never was, or deleted while the sender
      // waited for room) has no queue any more: the message is dropped.
      if (!TSK_is_task(task)) return;
      if (task->queue == nullptr || task->queue_capacity == 0 || task->msg_size == 0) return;
      if (task->queued < task->queue_capacity) {
        std::memcpy(task->queue + size_t{task->queued} * task->msg_size, message, task->msg_size);
        if (task->queued++ == 0) post_locked(task, TSK_EVT_MESSAGE);
        return;
      }
      if (!warned) {
        DBG_trace("Warning, task's queue is full! Thread id:%08x\r\n", task->thread_id);
        warned = true;
      }
    }
    TSK_sleep(kQueueFullPollMs);
  }
}

void TSK_send_message_with_handles(TSK_task* task, const void* message, int count,
                                   const TSK_mem_handle* handles) {
  for (int i = 0; i < count; ++i) TSK_mem_give(handles[i], task);
  TSK_send_message(task, message);
}

bool TSK_receive_message(void* buffer) {
  TSK_task* t = TSK_get_current();
  if (t == nullptr) return false;
  TSK_task_lock_guard lock;
  if (t->queue == nullptr) return false;
  bool taken = false;
  if (t->queued > 0) {
    if (buffer != nullptr) std::memcpy(buffer, t->queue, t->msg_size);
    std::memmove(t->queue, t->queue + t->msg_size, size_t{t->queued - 1u} * t->msg_size);
    --t->queued;
    taken = true;
  }
  if (t->queued == 0) {
    t->pending &= ~TSK_EVT_MESSAGE;
    if (t->pending == 0) t->wake.reset();
  }
  return taken;
}
