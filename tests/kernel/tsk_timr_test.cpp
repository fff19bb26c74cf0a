// Tests of task timers in virtual time: four one-shot timers and the
// periodic timer on an adopted and on a created task, the firing order of
// timers due together, re-arming, cancelling, the tick wrap, the periodic
// restart after a late firing, and the fatal misuses.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "kernel/tsk_evnt.h"
#include "kernel/tsk_timr.h"
#include "platform/plat_clock.h"
#include "support/kernel_sandbox.h"

namespace vektest {
namespace {

class TaskTimers : public KernelSandbox {
 protected:
  static constexpr uint32_t kStart = 10000;
  void SetUp() override {
    KernelSandbox::SetUp();
    plat::clock_use_virtual(kStart);
  }
  // The test thread's wait, while another thread moves the clock by ms once
  // the wait has begun.
  uint32_t wait_while_advancing(uint32_t ms) {
    std::thread mover([ms] {
      await_clock_waiters(1);
      plat::clock_advance(ms);
    });
    const uint32_t bits = TSK_wait_events();
    woke_at_ = since_start();
    mover.join();
    return bits;
  }
  static uint32_t since_start() { return plat::tick_ms() - kStart; }
  uint32_t woke_at_ = 0;   // since_start() when the last wait returned
};

struct Firing {
  uint32_t at;     // ms after the start
  uint32_t bits;
};

// The schedule both kinds of task keep: four one-shots and a 250 ms period.
constexpr Firing kSchedule[] = {{100, 0x10}, {200, 0x20}, {250, 0x1}, {300, 0x40},
                                {400, 0x80}, {500, 0x1},  {750, 0x1}};

TSK_timer g_shots[4];
TSK_timer g_period;

void arm_schedule() {
  TSK_timer_start(0x40, 300, &g_shots[0]);
  TSK_timer_start(0x10, 100, &g_shots[1]);
  TSK_timer_start(0x80, 400, &g_shots[2]);
  TSK_timer_start(0x20, 200, &g_shots[3]);
  TSK_timer_start_periodic(250, &g_period);
}

TEST_F(TaskTimers, AdoptedTaskKeepsFourOneShotsAndAPeriod) {
  arm_schedule();
  uint32_t last = 0;
  for (const Firing& f : kSchedule) {
    SCOPED_TRACE(f.at);
    EXPECT_EQ(wait_while_advancing(f.at - last), f.bits);
    EXPECT_EQ(woke_at_, f.at);
    last = f.at;
  }
}

TEST_F(TaskTimers, CreatedTaskKeepsFourOneShotsAndAPeriod) {
  std::mutex m;
  std::vector<Firing> fired;
  std::atomic<bool> armed{false};
  TSK_task* t = start_task(u"Timed", [&] {
    arm_schedule();
    armed = true;
    for (uint32_t bits; (bits = TSK_wait_events()) != 0;) {
      std::lock_guard<std::mutex> lk(m);
      fired.push_back({since_start(), bits});
    }
  });
  ASSERT_TRUE(eventually([&] { return armed.load(); }));
  uint32_t last = 0;
  size_t n = 0;
  for (const Firing& f : kSchedule) {
    SCOPED_TRACE(f.at);
    ASSERT_TRUE(await_clock_waiters(1));
    plat::clock_advance(f.at - last);
    last = f.at;
    ++n;
    ASSERT_TRUE(eventually([&] {
      std::lock_guard<std::mutex> lk(m);
      return fired.size() == n;
    }));
    std::lock_guard<std::mutex> lk(m);
    EXPECT_EQ(fired.back().at, f.at);
    EXPECT_EQ(fired.back().bits, f.bits);
  }
  TSK_delete(t);
}

TEST_F(TaskTimers, TimersDueTogetherFireLowerSlotFirst) {
  TSK_timer a, b;
  TSK_timer_start(0x10, 100, &a);   // slot 0
  TSK_timer_start(0x20, 100, &b);   // slot 1
  // Due while the task waits: the wait ends for slot 0 only.
  EXPECT_EQ(wait_while_advancing(100), 0x10u);
  EXPECT_EQ(TSK_wait_events(), 0x20u);   // already due: no waiting

  // Both overdue before the wait: the scan fires slot 0 and stops.
  TSK_timer_start(0x20, 50, &b);   // slot 0 now
  TSK_timer_start(0x10, 50, &a);   // slot 1
  plat::clock_advance(80);
  EXPECT_EQ(TSK_wait_events(), 0x20u);
  EXPECT_EQ(TSK_wait_events(), 0x10u);
}

TEST_F(TaskTimers, RearmingKeepsTheSlotAndAFifthTimerIsFatal) {
  TSK_timer t[5];
  for (int i = 0; i < 4; ++i) TSK_timer_start(0x10u << i, 100 + 100 * i, &t[i]);
  plat::clock_advance(60);
  TSK_timer_start(0x10, 100, &t[0]);   // restarts: now due at 160
  EXPECT_EQ(self_task()->oneshot[0], &t[0]);
  EXPECT_THROW(TSK_timer_start(0x100, 10, &t[4]), TSK_assertion);
  EXPECT_NE(error_log().find("TSK_timr : 262"), std::string::npos);
  EXPECT_EQ(wait_while_advancing(100), 0x10u);
  EXPECT_EQ(woke_at_, 160u);
  EXPECT_EQ(wait_while_advancing(40), 0x20u);   // t[1] kept its 200
}

TEST_F(TaskTimers, CancelEmptiesOneShotSlotsOnly) {
  TSK_timer shot, period;
  TSK_timer_start(0x10, 100, &shot);
  TSK_timer_start_periodic(300, &period);
  EXPECT_TRUE(TSK_timer_cancel(&shot));
  EXPECT_FALSE(TSK_timer_cancel(&shot));
  EXPECT_FALSE(TSK_timer_cancel(&period));
  EXPECT_EQ(wait_while_advancing(300), 0x1u);
}

TEST_F(TaskTimers, StartAtAcrossTheTickWrap) {
  plat::clock_use_virtual(0xFFFFFF00u);
  TSK_timer at;
  TSK_timer_start_at(0x10, 0x40, &at);   // 0x140 ms after now, past the wrap
  plat::clock_advance(0x13F);
  EXPECT_EQ(wait_while_advancing(1), 0x10u);
  EXPECT_EQ(woke_at_ + kStart, 0x40u);   // the wait did not end before the advance
  // A tick already passed fires at the next wait.
  TSK_timer_start_at(0x20, 0x10, &at);
  EXPECT_EQ(TSK_wait_events(), 0x20u);
}

TEST_F(TaskTimers, PeriodRestartsFromALateFiring) {
  TSK_timer period;
  TSK_timer_start_periodic(1000, &period);
  EXPECT_EQ(wait_while_advancing(1030), 0x1u);   // fires 30 ms late
  EXPECT_EQ(woke_at_, 1030u);
  std::atomic<uint32_t> bits{0xFFFFFFFF};
  std::thread waiter_check([&] {
    await_clock_waiters(1);
    plat::clock_advance(999);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(bits.load(), 0xFFFFFFFFu);   // not due at 2029
    plat::clock_advance(1);
  });
  bits = TSK_wait_events();
  waiter_check.join();
  EXPECT_EQ(bits.load(), 0x1u);
  EXPECT_EQ(since_start(), 2030u);
}

TEST_F(TaskTimers, MisuseIsFatal) {
  TSK_timer t;
  struct Case { const char* site; std::function<void()> call; } on_task[] = {
      {"TSK_timr : 222", [&] { TSK_timer_start(0, 10, &t); }},
      {"TSK_timr : 223", [] { TSK_timer_start(0x10, 10, nullptr); }},
      {"TSK_timr : 184", [&] { TSK_timer_start_periodic(0, &t); }},
      {"TSK_timr : 185", [] { TSK_timer_start_periodic(10, nullptr); }},
      {"TSK_timr : 103", [] { TSK_timer_cancel(nullptr); }},
  };
  for (const Case& c : on_task) {
    SCOPED_TRACE(c.site);
    EXPECT_THROW(c.call(), TSK_assertion);
    EXPECT_NE(error_log().find(c.site), std::string::npos);
  }
  Case no_task[] = {
      {"TSK_timr : 232", [&] { TSK_timer_start(0x10, 10, &t); }},
      {"TSK_timr : 194", [&] { TSK_timer_start_periodic(10, &t); }},
      {"TSK_timr : 109", [&] { TSK_timer_cancel(&t); }},
  };
  for (const Case& c : no_task) {
    SCOPED_TRACE(c.site);
    bool thrown = false;
    std::thread plain([&] {
      try {
        c.call();
      } catch (const TSK_assertion&) {
        thrown = true;
      }
    });
    plain.join();
    EXPECT_TRUE(thrown);
    EXPECT_NE(error_log().find(c.site), std::string::npos);
  }
}

}  // namespace
}  // namespace vektest
