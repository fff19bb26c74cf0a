// Tests of task events and message queues: bits between a created and an
// adopted task, merging, messages in order, the full queue that makes the
// sender poll every 100 ms, receiving into NULL, and the wake event rules.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "kernel/tsk_evnt.h"
#include "kernel/tsk_mem.h"
#include "platform/plat_clock.h"
#include "support/kernel_sandbox.h"

namespace vektest {
namespace {

using TaskEvents = KernelSandbox;

// The round number rides in bits 12 to 15 (mask 0xF000), clear of these command bits, so one
// posted word carries a command and a tag: round 5 with kPing is 0x5000 | 0x100 = 0x5100.
constexpr uint32_t kPing = 0x100;
constexpr uint32_t kPong = 0x200;
constexpr uint32_t kDrain = 0x400;

TEST_F(TaskEvents, CreatedAndAdoptedTasksPostToEachOther) {
  TSK_task* test = self_task();
  TSK_task* echo = start_task(u"Echo", [test] {
    for (uint32_t bits; (bits = TSK_wait_events()) != 0;) {
      // The echo copies only the tag bits back, so the reply for round 3 is 0x200 | 0x3000 =
      // 0x3200 and the test can match each reply to its ping.
      if (bits & kPing) TSK_post_event(test, kPong | (bits & 0xF000));
    }
  });
  for (uint32_t round = 1; round <= 5; ++round) {
    TSK_post_event(echo, kPing | (round << 12));
    // Each round waits for its own reply before the next post, so two replies never merge into one
    // word.
    EXPECT_EQ(TSK_wait_events(), kPong | (round << 12));
  }
  TSK_delete(echo);
}

TEST_F(TaskEvents, PendingBitsMergeAndTakeDoesNotWait) {
  TSK_post_event(self_task(), 0x4);
  TSK_post_event(self_task(), 0x8);
  // Repeating 0x4 is absorbed by the merge: 0x4 | 0x8 | 0x4 = 0xC, not a count of posts.
  TSK_post_event(self_task(), 0x4);
  EXPECT_TRUE(self_task()->wake.is_set());
  EXPECT_EQ(TSK_take_events(), 0xCu);
  EXPECT_FALSE(self_task()->wake.is_set());
  // Taking clears the pending bits and the wake event, so a second take returns 0 at once instead
  // of blocking.
  EXPECT_EQ(TSK_take_events(), 0u);
  TSK_post_event(self_task(), 0x10);
  EXPECT_EQ(TSK_wait_events(), 0x10u);
}

struct Msg {
  uint32_t seq;
  uint32_t check;
};

TEST_F(TaskEvents, MessagesArriveInOrder) {
  std::mutex m;
  std::vector<Msg> got;
  TSK_task* sink = start_task(
      u"Sink",
      [&] {
        for (uint32_t bits; (bits = TSK_wait_events()) != 0;) {
          Msg msg;
          // Wakes without the message bit are skipped, and each wake empties the whole queue
          // because several sends can arrive under one message bit.
          if (!(bits & TSK_EVT_MESSAGE)) continue;
          while (TSK_receive_message(&msg)) {
            std::lock_guard<std::mutex> lk(m);
            got.push_back(msg);
          }
        }
      },
      sizeof(Msg), 16);
  for (uint32_t i = 0; i < 200; ++i) {
    Msg msg{i, ~i};
    TSK_send_message(sink, &msg);
  }
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lk(m);
    return got.size() == 200;
  }));
  for (uint32_t i = 0; i < 200; ++i) {
    EXPECT_EQ(got[i].seq, i);
    EXPECT_EQ(got[i].check, ~i);
  }
  TSK_delete(sink);
}

// The sender polls a full queue every 100 ms (virtual time) until the
// receiver has made room.
TEST_F(TaskEvents, FullQueueMakesTheSenderPoll) {
  // With the virtual clock the sender's 100 ms poll only comes due when the test advances time.
  plat::clock_use_virtual(1000);
  std::atomic<int> received{0};
  TSK_task* slow = start_task(
      u"Slow",
      [&] {
        bool draining = false;
        for (uint32_t bits; (bits = TSK_wait_events()) != 0;) {
          // Nothing is received until kDrain arrives, so with a depth of 2 the first two sends
          // fill the queue and the third must wait.
          draining = draining || (bits & kDrain);
          while (draining && TSK_receive_message(nullptr)) ++received;
        }
      },
      4, 2);
  std::atomic<int> sent{0};
  std::thread sender([&] {
    for (uint32_t i = 0; i < 3; ++i) {
      TSK_send_message(slow, &i);
      ++sent;
    }
  });
  // The receiver waits for bits, the sender sleeps on the full queue.
  ASSERT_TRUE(eventually([&] { return sent.load() == 2 && plat::clock_waiters() == 2; }));
  char expected[64];
  std::snprintf(expected, sizeof expected, "Warning, task's queue is full! Thread id:%08x\r\n",
                slow->thread_id);
  EXPECT_TRUE(trace_contains(expected));

  TSK_post_event(slow, kDrain);
  ASSERT_TRUE(eventually([&] { return received.load() == 2; }));
  // 99 ms is one short of the poll interval, so the sender must still be asleep after the drain.
  plat::clock_advance(99);
  // This gives the sender real time to run, so a count still at 2 shows it has not woken.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(sent.load(), 2);
  // The final millisecond reaches 100 ms; the poll finds room and the third send completes.
  plat::clock_advance(1);
  sender.join();
  EXPECT_TRUE(eventually([&] { return received.load() == 3; }));
  TSK_delete(slow);
}

// A sender waiting on the full queue of a task that is deleted gives up
// instead of polling a freed record.
TEST_F(TaskEvents, SenderGivesUpWhenTheReceiverIsDeleted) {
  TSK_task* idle = start_task(
      u"Idle",
      [] {
        while (TSK_wait_events() != 0) {
        }
      },
      4, 1);
  uint32_t word = 7;
  // With depth 1 this one message fills the queue, so the next send waits.
  TSK_send_message(idle, &word);
  std::thread sender([&] { TSK_send_message(idle, &word); });
  ASSERT_TRUE(eventually([&] { return trace_contains("queue is full"); }));
  TSK_delete(idle);
  sender.join();
}

TEST_F(TaskEvents, ReceiveRulesAndTheWakeEvent) {
  plat::Event gate;
  struct Seen {
    bool dropped = false;
    uint32_t second = 0, third = 0;
    bool fourth = true;
    bool wake_with_other_bit = false;
    uint32_t left_bits = 0;
    bool wake_after_last = true;
  } seen;
  TSK_task* t = start_task(
      u"Reader",
      [&] {
        // The gate holds the reader until all three messages and bit 0x100 are pending.
        gate.wait(plat::kInfinite);
        TSK_task* me = TSK_get_current();
        // Three messages and bit 0x100 are pending.
        seen.dropped = TSK_receive_message(nullptr);
        TSK_receive_message(&seen.second);
        TSK_receive_message(&seen.third);
        // The queue is now empty: false, and third keeps 3.
        seen.fourth = TSK_receive_message(&seen.third);
        // The wake event stays set because bit 0x100 is still pending.
        seen.wake_with_other_bit = me->wake.is_set();
        seen.left_bits = TSK_take_events();
        // Messages alone: emptying the queue resets the wake event.
        uint32_t word = 9;
        TSK_send_message(me, &word);
        TSK_receive_message(nullptr);
        // With no other bits pending, emptying the queue clears the wake event.
        seen.wake_after_last = me->wake.is_set();
      },
      4, 4);
  for (uint32_t w : {1u, 2u, 3u}) TSK_send_message(t, &w);
  TSK_post_event(t, 0x100);
  gate.set();
  ASSERT_TRUE(TSK_wait_task_end(t, 5000));
  EXPECT_TRUE(seen.dropped);
  EXPECT_EQ(seen.second, 2u);
  EXPECT_EQ(seen.third, 3u);
  EXPECT_FALSE(seen.fourth);
  EXPECT_TRUE(seen.wake_with_other_bit);
  EXPECT_EQ(seen.left_bits, 0x100u);
  EXPECT_FALSE(seen.wake_after_last);
  TSK_delete(t);
}

TEST_F(TaskEvents, TasksWithoutQueueIgnoreMessages) {
  uint32_t word = 1;
  // The test task has no queue, so the send is dropped and posts no message bit.
  TSK_send_message(self_task(), &word);
  EXPECT_EQ(TSK_take_events(), 0u);
  EXPECT_FALSE(TSK_receive_message(&word));
  bool received = true;
  // A plain thread is no task, so receiving also returns false.
  std::thread plain([&] { received = TSK_receive_message(&word); });
  plain.join();
  EXPECT_FALSE(received);
}

TEST_F(TaskEvents, MessageWithHandlesGivesThemToTheReceiver) {
  TSK_task* sink = start_task(
      u"Owner",
      [] {
        while (TSK_wait_events() != 0) {
        }
      },
      sizeof(TSK_mem_handle), 4);
  TSK_mem_handle h = TSK_mem_alloc(16, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(TSK_mem_owner(h), self_task());
  // The handle travels in the message and its ownership moves to sink.
  TSK_send_message_with_handles(sink, &h, 1, &h);
  EXPECT_EQ(TSK_mem_owner(h), sink);
  TSK_delete(sink);
}

TEST_F(TaskEvents, PlainEventWait) {
  plat::clock_use_virtual(0);
  plat::Event e;
  std::atomic<int> answer{-1};
  // No set within 50 virtual ms, so the wait times out and returns false.
  std::thread waiter([&] { answer = TSK_wait_event(&e, 50) ? 1 : 0; });
  ASSERT_TRUE(await_clock_waiters(1));
  plat::clock_advance(50);
  waiter.join();
  EXPECT_EQ(answer.load(), 0);
  e.set();
  // Already set, so the wait returns true without the clock moving.
  EXPECT_TRUE(TSK_wait_event(&e, 50));
}

}  // namespace
}  // namespace vektest
