// Threads, events, thread-local slots and the clock, in real and virtual time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/plat_clock.h"
#include "platform/plat_thread.h"

namespace {

// Waits (real time, bounded) until the given number of threads block on the
// virtual clock.
bool await_waiters(int n) {
  // Polls up to 5000 times with a 1 ms real sleep between checks, so it gives up after at least
  // five seconds. Answering false lets the caller's ASSERT fail instead of hanging when a thread
  // never reaches its wait.
  for (int i = 0; i < 5000; ++i) {
    if (plat::clock_waiters() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Fixture for the tests that switch to virtual time. TearDown puts the real clock back even after
// a failed assertion, so later tests such as the real-time wait do not run on a frozen clock.
class ClockTest : public ::testing::Test {
 protected:
  void TearDown() override { plat::clock_use_real(); }
};

// Shows the tick is unsigned 32-bit arithmetic: 0xFFFFFF00 + 0x200 = 0x100000100, which keeps only
// its low 32 bits, 0x100.
TEST_F(ClockTest, VirtualTickMovesOnlyWhenAdvancedAndWraps) {
  plat::clock_use_virtual(0xFFFFFF00u);
  EXPECT_EQ(plat::tick_ms(), 0xFFFFFF00u);
  plat::clock_advance(0x200);
  EXPECT_EQ(plat::tick_ms(), 0x100u);
}

// The deadline 0xFFFFFFF0 + 100 wraps to 0x54. After 99 ms the wait must still be pending, and
// only the 100th millisecond ends it, with false for a time-out.
TEST_F(ClockTest, TimedWaitEndsAtItsVirtualDeadlineAcrossWrap) {
  plat::clock_use_virtual(0xFFFFFFF0u);
  plat::Event ev;
  std::atomic<int> result{-1};
  std::thread t([&] { result = ev.wait(100) ? 1 : 0; });
  ASSERT_TRUE(await_waiters(1));
  plat::clock_advance(99);
  // The real sleep gives a wrongly woken waiter time to store its result before the check that it
  // is still pending.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(result.load(), -1);
  plat::clock_advance(1);
  t.join();
  EXPECT_EQ(result.load(), 0);
}

// A wait whose time-out was measured before the clock moved counts from that
// earlier tick: time passed in between is not added to it.
TEST_F(ClockTest, WaitFromCountsFromTheGivenTick) {
  plat::clock_use_virtual(1000);
  const uint32_t start = plat::tick_ms();
  plat::clock_advance(60);
  plat::Event ev;
  std::atomic<int> result{-1};
  // The deadline is start + 100 = 1100. The clock already reads 1060, so only 40 ms remain.
  std::thread t([&] { result = ev.wait_from(start, 100) ? 1 : 0; });
  ASSERT_TRUE(await_waiters(1));
  // 1060 + 39 = 1099, one millisecond short of the deadline.
  plat::clock_advance(39);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(result.load(), -1);
  plat::clock_advance(1);
  t.join();
  EXPECT_EQ(result.load(), 0);
  // The clock now reads 1600, well past 1100.
  plat::clock_advance(500);
  EXPECT_FALSE(ev.wait_from(start, 100));  // already past: answers at once
}

TEST_F(ClockTest, SignalEndsVirtualWaitEarly) {
  plat::clock_use_virtual(0);
  plat::Event ev;
  std::atomic<int> result{-1};
  // The clock is never advanced here, so only set() can end this infinite wait.
  std::thread t([&] { result = ev.wait(plat::kInfinite) ? 1 : 0; });
  ASSERT_TRUE(await_waiters(1));
  ev.set();
  t.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_TRUE(ev.is_set());  // manual reset: stays set
  EXPECT_TRUE(ev.wait(0));
  // After reset a zero time-out wait answers false at once.
  ev.reset();
  EXPECT_FALSE(ev.wait(0));
}

TEST_F(ClockTest, VirtualSleepReturnsAfterAdvance) {
  plat::clock_use_virtual(1000);
  std::atomic<bool> done{false};
  std::thread t([&] {
    plat::sleep_ms(500);
    done = true;
  });
  // A virtual sleep blocks as a clock waiter, which is what await_waiters counts.
  ASSERT_TRUE(await_waiters(1));
  EXPECT_FALSE(done.load());
  plat::clock_advance(500);
  t.join();
  EXPECT_TRUE(done.load());
}

TEST_F(ClockTest, RealTimedWaitTimesOut) {
  plat::Event ev;
  uint32_t start = plat::tick_ms();
  // The real clock is in use here. The 5 ms of slack below 30 allows for a coarse tick.
  EXPECT_FALSE(ev.wait(30));
  EXPECT_GE(plat::tick_ms() - start, 25u);
}

// Thread entry: stores the id of the thread running it into the atomic passed as arg and exits
// with 7. The tests can then check that it ran, on which thread, and the exit code.
uint32_t entry_store(void* arg) {
  auto* v = static_cast<std::atomic<uint32_t>*>(arg);
  v->store(plat::current_thread_id());
  return 7;
}

TEST(PlatThread, CreatedSuspendedRunsOnlyAfterResume) {
  std::atomic<uint32_t> seen{0};
  plat::Thread* t = plat::thread_create_suspended(entry_store, &seen);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(plat::thread_id(t), 0u);
  // The thread has not started, so a 20 ms wait times out.
  EXPECT_FALSE(plat::thread_wait(t, 20));
  EXPECT_EQ(seen.load(), 0u);
  plat::thread_resume(t);
  EXPECT_TRUE(plat::thread_wait(t, plat::kInfinite));
  EXPECT_EQ(seen.load(), plat::thread_id(t));
  EXPECT_EQ(plat::thread_exit_code(t), 7u);
  plat::thread_close(t);
}

TEST(PlatThread, ClosingAnUnstartedThreadNeverRunsIt) {
  std::atomic<uint32_t> seen{0};
  plat::Thread* t = plat::thread_create_suspended(entry_store, &seen);
  plat::thread_close(t);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(seen.load(), 0u);
}

TEST(PlatThread, PriorityIsStoredInRange) {
  // The null argument is never read, because the thread is closed before it is resumed.
  plat::Thread* t = plat::thread_create_suspended(entry_store, nullptr);
  EXPECT_EQ(plat::thread_get_priority(t), 3);
  EXPECT_TRUE(plat::thread_set_priority(t, 1));
  EXPECT_EQ(plat::thread_get_priority(t), 1);
  // A rejected priority leaves the stored value unchanged.
  EXPECT_FALSE(plat::thread_set_priority(t, 8));
  EXPECT_EQ(plat::thread_get_priority(t), 1);
  plat::thread_close(t);
}

TEST(PlatThread, ThreadIdsAreDistinctAndNonZero) {
  uint32_t mine = plat::current_thread_id();
  uint32_t other = 0;
  // Joining before the checks ensures other is written before it is read.
  std::thread([&] { other = plat::current_thread_id(); }).join();
  EXPECT_NE(mine, 0u);
  EXPECT_NE(other, 0u);
  EXPECT_NE(mine, other);
  EXPECT_EQ(mine, plat::current_thread_id());
}

// The second thread sees null despite the main thread's set, and its own set does not change the
// main thread's value.
TEST(PlatTls, SlotsArePerThreadAndFreshAfterReuse) {
  uint32_t slot = plat::tls_alloc();
  ASSERT_NE(slot, plat::kTlsNone);
  int a = 1, b = 2;
  plat::tls_set(slot, &a);
  std::thread([&] {
    EXPECT_EQ(plat::tls_get(slot), nullptr);
    plat::tls_set(slot, &b);
    EXPECT_EQ(plat::tls_get(slot), &b);
  }).join();
  EXPECT_EQ(plat::tls_get(slot), &a);
  plat::tls_free(slot);
  uint32_t again = plat::tls_alloc();
  // The slot handed out after tls_free answers null even if it is the slot that held &a.
  EXPECT_EQ(plat::tls_get(again), nullptr);
  plat::tls_free(again);
}

TEST(PlatTls, ExhaustionIsReported) {
  // A limit of 0 makes allocation fail. The limit is restored before allocating again so other
  // tests are unaffected.
  plat::tls_set_limit(0);
  EXPECT_EQ(plat::tls_alloc(), plat::kTlsNone);
  plat::tls_set_limit(plat::kTlsSlots);
  uint32_t slot = plat::tls_alloc();
  EXPECT_NE(slot, plat::kTlsNone);
  plat::tls_free(slot);
}

TEST(PlatAtomic, CompareExchangeAnswersOldValue) {
  volatile uint32_t word = 0;
  // Argument order is (target, new value, comparand). The word equals the comparand 0, so 1 is
  // stored and the old 0 is answered.
  EXPECT_EQ(plat::cas32(&word, 1, 0), 0u);
  EXPECT_EQ(plat::load32(&word), 1u);
  EXPECT_EQ(plat::cas32(&word, 5, 0), 1u);  // comparand differs: unchanged
  EXPECT_EQ(plat::load32(&word), 1u);
  plat::store32(&word, 0);
  EXPECT_EQ(word, 0u);
}

TEST(PlatCriticalSection, IsRecursive) {
  plat::CriticalSection cs;
  cs.enter();
  cs.enter();
  // The owning thread now holds three entries, so after two leaves it still owns the section and
  // another thread's try_enter fails.
  EXPECT_TRUE(cs.try_enter());
  cs.leave();
  cs.leave();
  bool other = true;
  std::thread([&] { other = cs.try_enter(); }).join();
  EXPECT_FALSE(other);
  cs.leave();
  std::thread([&] {
    other = cs.try_enter();
    // Leaves only if it entered, so the section is not left held by a finished thread.
    if (other) cs.leave();
  }).join();
  EXPECT_TRUE(other);
}

}  // namespace
