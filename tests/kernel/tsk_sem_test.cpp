// Tests of lock blocks and semaphores (real clock: waiters poll with 1, 2,
// 3 ... ms): recursion, try-take, the owner-only give, giving back what a
// dying task held, leaving a wait through the task-exit exception, the
// registry, and mutual exclusion under contention.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kernel/tsk_evnt.h"
#include "kernel/tsk_sem.h"
#include "support/kernel_sandbox.h"

namespace vektest {
namespace {

class Semaphores : public KernelSandbox {
 protected:
  void SetUp() override {
    KernelSandbox::SetUp();
    sem_ = TSK_sem{};
    TSK_sem_create(&sem_);
  }
  void TearDown() override {
    TSK_sem_delete(&sem_);
    KernelSandbox::TearDown();
  }
  // Whether another thread (no task) can take the semaphore right now; it
  // gives it back when it could.
  bool free_for_others() {
    bool taken = false;
    std::thread other([&] {
      taken = TSK_sem_try_take(&sem_);
      if (taken) TSK_sem_give(&sem_);
    });
    other.join();
    return taken;
  }
  static TSK_sem sem_;   // static: the registry may outlive a failed test
};
TSK_sem Semaphores::sem_;

TEST_F(Semaphores, ThreeTakesNeedThreeGives) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(TSK_sem_take(&sem_), 0);
  EXPECT_EQ(sem_.lock->count, 3u);
  EXPECT_EQ(sem_.owner, reinterpret_cast<uintptr_t>(self_task()));
  TSK_sem_give(&sem_);
  EXPECT_EQ(sem_.owner, TSK_SEM_NO_OWNER);   // -1 at every give
  EXPECT_FALSE(free_for_others());
  TSK_sem_give(&sem_);
  EXPECT_FALSE(free_for_others());
  TSK_sem_give(&sem_);
  EXPECT_TRUE(free_for_others());
  EXPECT_EQ(sem_.lock->count, 0u);
}

TEST_F(Semaphores, TryTakeRules) {
  EXPECT_TRUE(TSK_sem_try_take(&sem_));
  EXPECT_EQ(sem_.owner, reinterpret_cast<uintptr_t>(self_task()));
  EXPECT_FALSE(TSK_sem_try_take(&sem_));   // the owner too: busy
  EXPECT_EQ(TSK_sem_take_opt(&sem_, false), TSK_LOCK_BUSY);
  EXPECT_EQ(TSK_sem_take_opt(&sem_, true), TSK_LOCK_TAKEN);   // waiting: recursive
  EXPECT_FALSE(free_for_others());
  TSK_sem_give(&sem_);
  TSK_sem_give(&sem_);
  EXPECT_TRUE(free_for_others());

  // A plain lock block behaves the same.
  TSK_lock lock;
  EXPECT_EQ(TSK_lock_take(&lock, true, false), TSK_LOCK_TAKEN);
  EXPECT_EQ(TSK_lock_take(&lock, true, false), TSK_LOCK_BUSY);
  EXPECT_EQ(lock.owner_task, self_task());
  TSK_lock_give(&lock);
  EXPECT_EQ(lock.word, 0u);
  EXPECT_EQ(lock.owner_thread, 0u);
}

TEST_F(Semaphores, OnlyTheOwnerGives) {
  ASSERT_EQ(TSK_sem_take(&sem_), 0);
  std::thread other([&] { TSK_sem_give(&sem_); });
  other.join();
  EXPECT_EQ(sem_.lock->word, 1u);
  EXPECT_EQ(sem_.owner, reinterpret_cast<uintptr_t>(self_task()));
  EXPECT_TRUE(trace_contains("refused"));
  TSK_sem_give(&sem_);
  EXPECT_TRUE(free_for_others());
}

TEST_F(Semaphores, WaiterGetsTheSemaphoreWhenGiven) {
  ASSERT_EQ(TSK_sem_take(&sem_), 0);
  std::atomic<bool> got{false};
  TSK_task* t = start_task(u"Waiter", [&] {
    TSK_sem_take(&sem_);
    got = true;
    TSK_sem_give(&sem_);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(got.load());
  TSK_sem_give(&sem_);
  ASSERT_TRUE(TSK_wait_task_end(t, 5000));
  EXPECT_TRUE(got.load());
  TSK_delete(t);
}

TEST_F(Semaphores, DyingTaskGivesBackEveryLevel) {
  TSK_task* t = start_task(u"Holder", [] {
    TSK_sem_take(&sem_);
    TSK_sem_take(&sem_);
  });
  ASSERT_TRUE(TSK_wait_task_end(t, 5000));
  EXPECT_EQ(sem_.owner, TSK_SEM_NO_OWNER);
  EXPECT_EQ(sem_.lock->count, 0u);
  EXPECT_TRUE(free_for_others());
  TSK_delete(t);
}

TEST_F(Semaphores, DeletionPullsATaskOutOfItsWait) {
  ASSERT_EQ(TSK_sem_take(&sem_), 0);
  std::atomic<bool> left_by_exit{false}, got{false};
  TSK_task* t = start_task(u"Blocked", [&] {
    try {
      TSK_sem_take(&sem_);
      got = true;
    } catch (const TSK_task_exit&) {
      left_by_exit = true;
      throw;
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  TSK_delete(t);
  EXPECT_TRUE(left_by_exit.load());
  EXPECT_FALSE(got.load());
  EXPECT_EQ(sem_.owner, reinterpret_cast<uintptr_t>(self_task()));
  TSK_sem_give(&sem_);
}

TEST_F(Semaphores, ExitMarkedTaskLeavesBeforeTryingTheLock) {
  plat::Event gate;
  std::atomic<bool> left_by_exit{false};
  TSK_task* t = start_task(u"Marked", [&] {
    gate.wait(plat::kInfinite);
    try {
      TSK_sem_take(&sem_);
    } catch (const TSK_task_exit&) {
      left_by_exit = true;
      throw;
    }
  });
  std::thread deleter([t] { TSK_delete(t); });
  ASSERT_TRUE(eventually([&] { return t->exit_requested.load() != 0; }));
  gate.set();
  deleter.join();
  EXPECT_TRUE(left_by_exit.load());
  EXPECT_TRUE(free_for_others());   // it never took the free semaphore
}

TEST_F(Semaphores, SemaphoreNeverCreated) {
  TSK_sem never{};
  TSK_sem_give(&never);
  EXPECT_FALSE(TSK_sem_try_take(&never));
  EXPECT_EQ(TSK_sem_take_opt(&never, true), TSK_LOCK_BUSY);
  TSK_sem_delete(&never);
  EXPECT_EQ(never.lock, nullptr);
}

TEST_F(Semaphores, CreateAgainStartsOverAndShutdownFreesLocks) {
  ASSERT_EQ(TSK_sem_take(&sem_), 0);
  TSK_sem_create(&sem_);   // re-created: free again, registered once
  EXPECT_TRUE(free_for_others());
  TSK_sem_delete(&sem_);
  EXPECT_EQ(sem_.lock, nullptr);
  TSK_sem_give(&sem_);     // deleted: nothing

  TSK_sem_create(&sem_);
  stop_layer();
  EXPECT_EQ(sem_.lock, nullptr);
  start_layer();
  TSK_sem_create(&sem_);
  EXPECT_TRUE(free_for_others());
}

// Two tasks and a plain thread add to one counter under the semaphore; the
// sum shows that no update was lost.
TEST_F(Semaphores, MutualExclusionUnderContention) {
  constexpr int kRounds = 300;
  static int counter;
  counter = 0;
  auto body = [] {
    for (int i = 0; i < kRounds; ++i) {
      TSK_sem_take(&sem_);
      TSK_sem_take(&sem_);   // nested
      const int v = counter;
      std::this_thread::yield();
      counter = v + 1;
      TSK_sem_give(&sem_);
      TSK_sem_give(&sem_);
    }
  };
  TSK_task* a = start_task(u"A", body);
  TSK_task* b = start_task(u"B", body);
  std::thread c(body);
  c.join();
  ASSERT_TRUE(TSK_wait_task_end(a, 20000));
  ASSERT_TRUE(TSK_wait_task_end(b, 20000));
  TSK_sem_take(&sem_);
  EXPECT_EQ(counter, 3 * kRounds);
  TSK_sem_give(&sem_);
  TSK_delete(a);
  TSK_delete(b);
}

}  // namespace
}  // namespace vektest
