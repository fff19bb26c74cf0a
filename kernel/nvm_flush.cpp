// Writing the settings store back: flush requests, the guidance hold-off,
// the "NVM flush" task and the flush itself.
//
// A request posts NVM_EVT_FLUSH to the flush task, which gathers requests
// for 3 s and then writes every dirty file, so a burst of changes costs one
// write. Guidance reports start a 20-second hold-off during which a request
// is only marked pending; the task then watches the hold-off with a timer
// and carries the pending flush out as soon as the hold-off has run out, so
// a change made during guidance is not left unwritten until some later
// request happens to come.
#include "kernel/nvm_errlog.h"
#include "kernel/nvm_local.h"
#include "kernel/tsk_ctrl.h"
#include "kernel/tsk_evnt.h"
#include "kernel/tsk_timr.h"
#include "platform/plat_clock.h"
#include "platform/plat_mem.h"

namespace {

// Event bit of the flush task: a request is pending behind the hold-off.
constexpr uint32_t kEvtHoldWatch = 0x200;

// Whether the hold-off is in force at now: started and at most 20,000 ms
// ago (unsigned difference, so the tick's wrap-around does not matter).
bool hold_in_force(const NVM_state& st, uint32_t now) {
  return st.hold_active && now - st.hold_start <= NVM_HOLD_OFF_MS;
}

// On the flush task: looks at a pending request behind the hold-off. While
// the hold-off lasts, arms the watch timer for the first tick after it;
// once it has run out, clears it and answers true (flush now).
bool watch_hold_off(TSK_timer* timer) {
  NVM_state& st = NVM_st();
  plat::CsGuard guard(st.hold_cs);
  if (!st.hold_pending) return false;
  const uint32_t now = plat::tick_ms();
  if (hold_in_force(st, now)) {
    TSK_timer_start_at(kEvtHoldWatch, st.hold_start + NVM_HOLD_OFF_MS + 1, timer);
    st.hold_watches.fetch_add(1);
    return false;
  }
  st.hold_pending = false;
  st.hold_active = false;
  return true;
}

}  // namespace

void NVM_request_flush() {
  NVM_state& st = NVM_st();
  if (st.powered_down.load()) {
    NVM_errlog_printf("NVM Trying to flush non-vol after power down!");
    return;
  }
  TSK_task* task = st.flush_task.load();
  {
    plat::CsGuard guard(st.hold_cs);
    if (hold_in_force(st, plat::tick_ms())) {
      st.hold_pending = true;
      if (task != nullptr) TSK_post_event(task, kEvtHoldWatch);
      return;
    }
    if (st.hold_active) {
      st.hold_pending = false;
      st.hold_active = false;
    }
  }
  if (task != nullptr) TSK_post_event(task, NVM_EVT_FLUSH);
}

void NVM_hold_flush() {
  NVM_state& st = NVM_st();
  plat::CsGuard guard(st.hold_cs);
  st.hold_active = true;
  st.hold_start = plat::tick_ms();
}

bool NVM_flush_held(bool* pending) {
  NVM_state& st = NVM_st();
  plat::CsGuard guard(st.hold_cs);
  if (pending != nullptr) *pending = st.hold_pending;
  return st.hold_active;
}

// Frees the records marked deleted (in the order of the pointer index), then
// writes every dirty file in table order. Tag entries stay, also when empty,
// so that appending continues their sequence numbers.
void NVM_flush() {
  NVM_state& st = NVM_st();
  NVM_lock_hold hold;
  for (auto it = st.index.begin(); it != st.index.end();) {
    auto entry = st.tags.find(it->second.first);
    if (entry == st.tags.end()) NVM_fatal(2254);
    auto rec = entry->second.records.find(it->second.second);
    if (rec == entry->second.records.end()) NVM_fatal(2261);
    if (!rec->second.deleted) {
      ++it;
      continue;
    }
    plat::mem_free(rec->second.data);
    entry->second.records.erase(rec);
    it = st.index.erase(it);
  }
  st.bytes_last_flush.store(0);
  for (int i = 0; i < NVM_FILE_COUNT; ++i) {
    if (st.dirty[i]) NVM_write_tag_file(i);
  }
  st.flushes_done.fetch_add(1);
}

// The task's loop: a request starts the 3-second gathering; requests that
// arrive meanwhile are dropped (the flush after it writes their changes).
// The wait for the 3 s is cut short when the store shuts down, which then
// flushes by itself.
void NVM_flush_loop() {
  NVM_state& st = NVM_st();
  TSK_timer hold_timer;
  // The watch timer lives on this stack: take it out of the task's slots
  // however the loop ends.
  struct Disarm {
    TSK_timer* timer;
    ~Disarm() { TSK_timer_cancel(timer); }
  } disarm{&hold_timer};
  uint32_t bits = TSK_take_events();
  for (;;) {
    if ((bits & kEvtHoldWatch) != 0 && watch_hold_off(&hold_timer)) bits |= NVM_EVT_FLUSH;
    uint32_t later = 0;
    if ((bits & NVM_EVT_FLUSH) != 0) {
      // The 3 s count from the moment the request was taken; a wait that
      // ends early (the clock changing mode) waits for the rest.
      const uint32_t from = plat::tick_ms();
      st.gathering.store(true);
      bool quit = false;
      for (uint32_t waited; !quit && (waited = plat::tick_ms() - from) < NVM_FLUSH_DELAY_MS;) {
        quit = st.quit.wait(NVM_FLUSH_DELAY_MS - waited);
      }
      st.gathering.store(false);
      if (quit) return;
      later = TSK_take_events() & ~NVM_EVT_FLUSH;
      NVM_flush();
    }
    if (st.quit.is_set()) return;
    bits = later != 0 ? later | TSK_take_events() : TSK_wait_events();
    if (bits == 0) return;
  }
}
