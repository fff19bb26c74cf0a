// Tests of the task layer: creation and adoption, names and priorities, the
// thread-id map, deletion (normal, of a task that already ended, forced
// after 20 s), the exception report and the first error, and the start and
// end of the layer with the "ErrMsgBox" rule.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "kernel/tsk_evnt.h"
#include "kernel/tsk_sem.h"
#include "kernel/utl_assert.h"
#include "platform/plat_clock.h"
#include "platform/plat_debug.h"
#include "platform/plat_fault.h"
#include "platform/plat_registry.h"
#include "support/kernel_sandbox.h"

namespace vektest {
namespace {

using TaskLayer = KernelSandbox;

// Formats an id the way the trace lines show thread ids: "0x" and eight uppercase hex digits,
// zero-padded, so an id of 0x1A2 gives "0x000001A2". The 16-byte buffer holds those 10 characters
// and the terminator.
std::string hex_id(uint32_t id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", id);
  return buf;
}

// A body that serves event bits until the wait answers 0, counting rounds.
std::function<void()> event_loop(std::atomic<int>* rounds, std::atomic<bool>* saw_zero) {
  // The body captures only the two pointers, so the caller's atomics must outlive the task. It
  // counts one round for each nonzero answer of TSK_wait_events, and sets saw_zero once the wait
  // answers 0. The tests read saw_zero as the sign that deletion reached the task's wait.
  return [rounds, saw_zero] {
    while (TSK_wait_events() != 0) ++*rounds;
    *saw_zero = true;
  };
}

// A null task and the pointer of a deleted task both answer the fallback name "UI Thread". The
// adopted test thread answers its own name.
TEST_F(TaskLayer, NamesOfNullLiveAndDeletedTasks) {
  EXPECT_EQ(std::u16string(TSK_get_name(nullptr)), u"UI Thread");
  EXPECT_EQ(std::u16string(TSK_get_name(self_task())), u"Test");
  EXPECT_EQ(TSK_get_current(), self_task());

  std::atomic<int> rounds{0};
  std::atomic<bool> saw_zero{false};
  // The event loop keeps the worker idle in its wait, so TSK_delete ends it through that wait.
  TSK_task* t = start_task(u"Worker", event_loop(&rounds, &saw_zero));
  EXPECT_EQ(std::u16string(TSK_get_name(t)), u"Worker");
  TSK_delete(t);
  EXPECT_FALSE(TSK_is_task(t));
  EXPECT_EQ(std::u16string(TSK_get_name(t)), u"UI Thread");
}

TEST_F(TaskLayer, CreatedTaskFindsItselfAndIsTraced) {
  std::atomic<TSK_task*> seen{nullptr};
  std::atomic<bool> done{false};
  // The body records TSK_get_current from inside its own thread, then idles in the wait. This
  // keeps it in the thread-id map while the test checks it.
  TSK_task* t = start_task(u"Worker", [&] {
    seen = TSK_get_current();
    done = true;
    while (TSK_wait_events() != 0) {
    }
  });
  // done is stored after seen, so once done reads true, seen already holds the task's own answer.
  ASSERT_TRUE(eventually([&] { return done.load(); }));
  EXPECT_EQ(seen.load(), t);
  EXPECT_EQ(TSK_find_thread(t->thread_id), t);
  // A created task is traced with "Thread Start". The adopted test thread was traced with
  // "TSK_Setup" when the layer started.
  EXPECT_TRUE(trace_contains("VekNav: Thread Start " + hex_id(t->thread_id) + " Worker"));
  EXPECT_TRUE(trace_contains("VekNav: TSK_Setup " + hex_id(self_task()->thread_id) + " Test"));
  // The id is kept before deletion so the delete trace can be checked without reading t again.
  const uint32_t id = t->thread_id;
  TSK_delete(t);
  EXPECT_TRUE(trace_contains("VekNav: Thread Delete of " + hex_id(id) + "(Worker) called from " +
                             hex_id(self_task()->thread_id)));
}

// When the entry returns, the task leaves the thread-id map by itself. It stays in the task set
// until TSK_delete is called.
TEST_F(TaskLayer, EntryThatReturnsLeavesTheMapButNotTheSet) {
  TSK_task* t = start_task(u"Brief", [] {});
  const uint32_t id = t->thread_id;
  // Waits at most 5000 ms for the thread to end; the test fails if it does not.
  ASSERT_TRUE(TSK_wait_task_end(t, 5000));
  EXPECT_EQ(TSK_find_thread(id), nullptr);
  EXPECT_TRUE(TSK_is_task(t));
  // Deleting it finds the thread ended at once: no forced termination.
  TSK_delete(t);
  EXPECT_FALSE(TSK_is_task(t));
  // The thread had already ended, so deletion writes no forced-termination entry to the log.
  EXPECT_EQ(error_log().find("Forced termination"), std::string::npos);
}

// One posted bit gives exactly one round. Deletion then makes the wait answer 0, and rounds stays
// at 1, so no extra round ran on the way out.
TEST_F(TaskLayer, DeleteMakesTheWaitAnswerZero) {
  std::atomic<int> rounds{0};
  std::atomic<bool> saw_zero{false};
  TSK_task* t = start_task(u"Loop", event_loop(&rounds, &saw_zero));
  TSK_post_event(t, 0x100);
  ASSERT_TRUE(eventually([&] { return rounds.load() == 1; }));
  TSK_delete(t);
  EXPECT_TRUE(saw_zero.load());
  EXPECT_EQ(rounds.load(), 1);
  // Posting to a task that is no longer live must do nothing; the test only needs it not to fault
  // or throw.
  TSK_post_event(t, 0x100);   // a deleted task: nothing happens
}

// Two threads deleting one task: one of them ends it, the other waits until
// it is gone; the thread handle is closed once.
TEST_F(TaskLayer, ConcurrentDeletesOfOneTask) {
  // Twenty rounds give the two deleters many interleavings. Each round uses a fresh task, and both
  // threads pass the same pointer to TSK_delete.
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> rounds{0};
    std::atomic<bool> saw_zero{false};
    TSK_task* t = start_task(u"Twice", event_loop(&rounds, &saw_zero));
    std::thread a([t] { TSK_delete(t); });
    std::thread b([t] { TSK_delete(t); });
    a.join();
    b.join();
    EXPECT_FALSE(TSK_is_task(t));
    EXPECT_TRUE(saw_zero.load());
  }
}

// The task is held at the gate with bit 0x100 already pending. The deleter marks the exit request
// while the task is blocked. When released, the wait answers 0 instead of the pending bit, so an
// exit request wins over pending events.
TEST_F(TaskLayer, DeleteEndsTheLoopEvenWithBitsPending) {
  plat::Event gate;
  // Starts at all ones so that a wait which never ran cannot pass as 0.
  std::atomic<uint32_t> answer{0xFFFFFFFF};
  TSK_task* t = start_task(u"Late", [&] {
    gate.wait(plat::kInfinite);
    answer = TSK_wait_events();
  });
  TSK_post_event(t, 0x100);
  std::thread deleter([t] { TSK_delete(t); });
  // Opening the gate only after the exit request is marked fixes the order the test relies on.
  ASSERT_TRUE(eventually([&] { return t->exit_requested.load() != 0; }));
  gate.set();
  deleter.join();
  EXPECT_EQ(answer.load(), 0u);
}

TEST_F(TaskLayer, Priorities) {
  // The test thread is a task: NULL answers 5, not its own priority.
  EXPECT_EQ(TSK_get_priority(nullptr), 5);
  // An adopted task holds 0 as its priority until one is set.
  EXPECT_EQ(TSK_get_priority(self_task()), 0);   // adopted: never set
  TSK_set_priority(self_task(), 4);
  EXPECT_EQ(TSK_get_priority(self_task()), 4);
  // Setting a task's priority also changes the OS priority of its thread.
  EXPECT_EQ(plat::current_thread_priority(), 4);
  // Leaves the test thread at 3. The plain thread below is expected to read 3 as its own priority.
  TSK_set_priority(self_task(), 3);

  std::atomic<int> rounds{0};
  std::atomic<bool> saw_zero{false};
  // The last argument is the new task's priority, as the checks below show.
  TSK_task* t = start_task(u"Low", event_loop(&rounds, &saw_zero), 0, 0, 6);
  EXPECT_EQ(TSK_get_priority(t), 6);
  EXPECT_EQ(plat::thread_get_priority(t->thread), 6);
  TSK_set_priority(t, 2);
  EXPECT_EQ(TSK_get_priority(t), 2);
  EXPECT_EQ(plat::thread_get_priority(t->thread), 2);
  TSK_delete(t);
  // Once deleted, the task answers the same 5 as a null task.
  EXPECT_EQ(TSK_get_priority(t), 5);   // no longer live

  // A thread that is no task reads and sets its own OS priority.
  int before = -1, after = -1;
  // For a std::thread the layer does not know, null stands for the calling thread's own OS
  // priority.
  std::thread plain([&] {
    before = TSK_get_priority(nullptr);
    TSK_set_priority(nullptr, 6);
    after = TSK_get_priority(nullptr);
  });
  plain.join();
  EXPECT_EQ(before, 3);
  EXPECT_EQ(after, 6);
}

// On a thread that is no task: current is null, both event calls answer 0 without blocking
// (otherwise join would hang), protect_begin answers 0, and TSK_check_exit returns.
TEST_F(TaskLayer, ThreadThatIsNoTask) {
  TSK_task* current = self_task();
  // Both start nonzero so that a 0 after join shows the calls ran and answered 0.
  uint32_t bits = 1;
  int protect = 1;
  std::thread plain([&] {
    current = TSK_get_current();
    bits = TSK_wait_events() | TSK_take_events();
    protect = TSK_protect_begin();
    TSK_check_exit();
  });
  plain.join();
  EXPECT_EQ(current, nullptr);
  EXPECT_EQ(bits, 0u);
  EXPECT_EQ(protect, 0);
}

// TSK_Setup adopts a foreign thread as a task. Deleting it from another thread removes it from the
// set and from the map, and logs only a warning assertion, without throwing. go keeps the thread
// alive until the checks are done.
TEST_F(TaskLayer, AdoptedTaskDeletedFromAnotherThreadWarns) {
  TSK_user_data data{u"Other UI"};
  std::atomic<TSK_task*> adopted{nullptr};
  plat::Event go;
  std::thread ui([&] {
    adopted = TSK_Setup(&data);
    go.wait(plat::kInfinite);
  });
  ASSERT_TRUE(eventually([&] { return adopted.load() != nullptr; }));
  TSK_task* t = adopted.load();
  const uint32_t id = t->thread_id;
  EXPECT_TRUE(TSK_is_task(t));
  TSK_delete(t);
  EXPECT_FALSE(TSK_is_task(t));
  EXPECT_EQ(TSK_find_thread(id), nullptr);
  EXPECT_NE(error_log().find("WARNING: Assert failed at TSK_ctrl : 444"), std::string::npos);
  go.set();
  ui.join();
}

TEST_F(TaskLayer, ProtectedWorkHoldsOffDeletion) {
  plat::Event inside, gate;
  std::atomic<bool> finished_work{false};
  // The body sets inside only after TSK_protect_begin answered 1, so the deleter below starts
  // while the protected section is held.
  TSK_task* t = start_task(u"Writer", [&] {
    EXPECT_EQ(TSK_protect_begin(), 1);
    inside.set();
    gate.wait(plat::kInfinite);
    finished_work = true;
    TSK_protect_end();
    while (TSK_wait_events() != 0) {
    }
  });
  ASSERT_TRUE(inside.wait(5000));
  std::thread deleter([t] { TSK_delete(t); });
  // The deleter waits for the delete lock before it marks the task.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // After 30 ms the exit request is still unmarked, because the deleter is still waiting for the
  // delete lock. When the gate opens, the work finishes and deletion proceeds normally, with no
  // forced termination.
  EXPECT_EQ(t->exit_requested.load(), 0);
  gate.set();
  deleter.join();
  EXPECT_TRUE(finished_work.load());
  EXPECT_EQ(error_log().find("Forced termination"), std::string::npos);
}

// A task that neither waits nor checks for 20 s is removed by force: its
// semaphores are cleared (and logged), and it leaves at its next check.
TEST_F(TaskLayer, ForcedTerminationAfterTwentySeconds) {
  // The semaphore is created for this test and deleted at its end, after the stuck thread has
  // left.
  static TSK_sem sem;
  TSK_sem_create(&sem);
  // The virtual clock lets the deleter's 20 s wait be driven by clock_advance instead of real
  // time.
  plat::clock_use_virtual(5000);
  plat::Event gate, holding;
  std::atomic<bool> left_by_exit{false};
  TSK_task* t = start_task(u"Stuck", [&] {
    // The semaphore is taken twice, so the later TSK_sem_try_take succeeding shows the forced
    // termination released both takes.
    TSK_sem_take(&sem);
    TSK_sem_take(&sem);
    holding.set();
    gate.wait(plat::kInfinite);
    try {
      TSK_check_exit();
    } catch (const TSK_task_exit&) {
      left_by_exit = true;
      throw;
    }
  });
  ASSERT_TRUE(eventually([&] { return holding.is_set(); }));
  std::atomic<bool> deleted{false};
  std::thread deleter([&] {
    TSK_delete(t);
    deleted = true;
  });
  // The task in its gate and the deleter in its 20 s wait.
  ASSERT_TRUE(await_clock_waiters(2));
  // At 19999 ms the deleter must still be waiting; the 20 ms real sleep gives it time to show a
  // wrong early finish. The next 1 ms reaches exactly 20000.
  plat::clock_advance(19999);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(deleted.load());
  plat::clock_advance(1);
  deleter.join();
  EXPECT_FALSE(TSK_is_task(t));
  const std::string log = error_log();
  EXPECT_NE(log.find("Forced termination of background thread Stuck."), std::string::npos);
  EXPECT_NE(log.find("Unable to free semaphores on thread termination since we're terminating "
                     "from another thread."),
            std::string::npos);
  // The semaphore is free after the forced clear, and it is given back before TSK_sem_delete.
  EXPECT_TRUE(TSK_sem_try_take(&sem));
  TSK_sem_give(&sem);
  // The thread is still running; it ends at its next exit check.
  gate.set();
  // Opening the gate makes TSK_check_exit throw TSK_task_exit. The handler records it and
  // rethrows, so the thread leaves the way the layer expects.
  EXPECT_TRUE(eventually([&] { return left_by_exit.load(); }));
  TSK_sem_delete(&sem);
}

// ---- the exception report ------------------------------------------------------

struct ReportCase {
  // Fields: the exception code, then the two parameters that the access-violation rows print as
  // read/write and as the data address, then the expected start of the report.
  uint32_t code;
  uint32_t param0;
  uintptr_t param1;
  const char* text;
};

// Each code must yield the text this table pairs with it, followed by the program address and the
// thread name. A code outside the table falls back to "Exception: 0x…" with its value.
TEST_F(TaskLayer, ReportNamesEveryFaultKind) {
  const ReportCase cases[] = {
      {0xC0000005, 0, 0x1234, "Read access violation at data address 0x00001234.\r\nProgram address"},
      {0xC0000005, 1, 0xBEEF, "Write access violation at data address 0x0000BEEF.\r\nProgram address"},
      {0xC000008C, 0, 0, "Array bounds exceeded at Program address"},
      {0xC0000006, 0, 0, "In page error at Program address"},
      {0xC0000008, 0, 0, "Invalid handle at Program address"},
      {0xC000001D, 0, 0, "Illegal instruction at Program address"},
      {0xC0000025, 0, 0, "Non-continuable exception at Program address"},
      {0xC0000026, 0, 0, "Invalid disposition at Program address"},
      {0x80000001, 0, 0, "Guard page at Program address"},
      {0x80000002, 0, 0, "Data type misalignment at Program address"},
      {0x80000003, 0, 0, "Breakpoint at Program address"},
      {0x80000004, 0, 0, "Single step at Program address"},
      {0xC000008D, 0, 0, "Float denormal operand at Program address"},
      {0xC000008E, 0, 0, "Float divide by zero at Program address"},
      {0xC000008F, 0, 0, "Float inexact result at Program address"},
      {0xC0000090, 0, 0, "Float invalid operation at Program address"},
      {0xC0000091, 0, 0, "Float overflow at Program address"},
      {0xC0000092, 0, 0, "Float stack check at Program address"},
      {0xC0000093, 0, 0, "Float underflow at Program address"},
      {0xC0000094, 0, 0, "Integer divide by zero at Program address"},
      {0xC0000095, 0, 0, "Integer overflow at Program address"},
      {0xC0000096, 0, 0, "Privileged instruction at Program address"},
      {0xC00000FD, 0, 0, "Stack overflow at Program address"},
      {0x12345678, 0, 0, "Exception: 0x12345678 at Program address"},
  };
  TestTask& rec = make_task_record(u"Worker");
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Only the first fatal text of a run is kept, so it is cleared before each case, as is the
    // count of close messages.
    TSK_clear_error_text();
    main_frame().clear();
    const TSK_exception_info exc{c.code, 0x4000, c.param0, c.param1, {}};
    // The flags are quiet 0, notify 1 and handle 1, so each report answers 1, keeps its text and
    // posts one close.
    EXPECT_EQ(display_error_message(exc, &rec.desc, nullptr, 0, 1, 1), 1);
    const std::string expected = std::string(c.text) + " 0x00004000 in thread Worker";
    EXPECT_EQ(u8(TSK_get_error_text()), expected);
    EXPECT_NE(error_log().find(expected), std::string::npos);
    EXPECT_EQ(main_frame().count(APP_WM_CLOSE), 1);
  }
}

// From the table: the verdict follows handle, except that quiet reports and "MPM main" answer 1.
// The first error is kept unless the report is quiet or from "MPM main". A close is posted when
// notify is set. Without a task, the where text is printed as "NULL (…)".
TEST_F(TaskLayer, ReportFlagsAndNames) {
  TestTask& worker = make_task_record(u"Worker");
  TestTask& mpm = make_task_record(u"MPM main");
  // Names are compared by the UI collation at level 2, where case counts.
  TestTask& mpm_case = make_task_record(u"mpm MAIN");
  const TSK_exception_info fault{0xC0000094, 0x10, 0, 0, {}};
  struct Case {
    const char* what;
    const TSK_task_desc* desc;
    const char16_t* where;
    int quiet, notify, handle;
    int verdict;
    const char* first_error;   // nullptr: not kept
    int closes;
  } cases[] = {
      {"handled", &worker.desc, nullptr, 0, 1, 1, 1,
       "Integer divide by zero at Program address 0x00000010 in thread Worker", 1},
      {"not handled", &worker.desc, nullptr, 0, 1, 0, 0,
       "Integer divide by zero at Program address 0x00000010 in thread Worker", 1},
      {"no notify", &worker.desc, nullptr, 0, 0, 1, 1,
       "Integer divide by zero at Program address 0x00000010 in thread Worker", 0},
      {"quiet", &worker.desc, nullptr, 1, 1, 0, 1, nullptr, 0},
      {"MPM main is quiet", &mpm.desc, nullptr, 0, 1, 0, 1, nullptr, 0},
      {"another case is not MPM main", &mpm_case.desc, nullptr, 0, 1, 0, 0,
       "Integer divide by zero at Program address 0x00000010 in thread mpm MAIN", 1},
      {"short form", nullptr, u"CZidoroZozApp::Run", 0, 1, 1, 1,
       "Integer divide by zero at Program address 0x00000010 in thread NULL (CZidoroZozApp::Run)", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TSK_clear_error_text();
    main_frame().clear();
    EXPECT_EQ(display_error_message(fault, c.desc, c.where, c.quiet, c.notify, c.handle), c.verdict);
    EXPECT_EQ(u8(TSK_get_error_text()), c.first_error ? c.first_error : "");
    EXPECT_EQ(main_frame().count(APP_WM_CLOSE), c.closes);
  }
  // Task exit ends the thread without a report.
  main_frame().clear();
  // A task exit answers 1 and posts no close, because it ends the thread without a report.
  EXPECT_EQ(display_error_message(TSK_task_exit{}.info(), &worker.desc, nullptr, 0, 1, 1), 1);
  EXPECT_EQ(main_frame().count(APP_WM_CLOSE), 0);
}

TEST_F(TaskLayer, ReportOfAssertions) {
  TSK_assertion warning{false, u"WARNING: careful"};
  // A warning assertion answers -1. It posts no close and keeps no first error.
  EXPECT_EQ(display_error_message(warning.info(), nullptr, nullptr, 0, 1, 1), -1);
  EXPECT_EQ(main_frame().count(APP_WM_CLOSE), 0);
  EXPECT_TRUE(TSK_get_error_text().empty());

  const std::u16string long_text(2000, u'x');
  TSK_assertion fatal{true, long_text};
  // For a fatal assertion the verdict follows handle (0, then 1). Each call posts a close, giving
  // two in all.
  EXPECT_EQ(display_error_message(fatal.info(), nullptr, nullptr, 0, 1, 0), 0);
  EXPECT_EQ(display_error_message(fatal.info(), nullptr, nullptr, 0, 1, 1), 1);
  EXPECT_EQ(main_frame().count(APP_WM_CLOSE), 2);
  // The 2000-character text is kept only up to its first 1023 characters.
  EXPECT_EQ(TSK_get_error_text(), long_text.substr(0, 1023));
  // Only the first fatal message of the run is kept.
  TSK_assertion second{true, u"second"};
  display_error_message(second.info(), nullptr, nullptr, 0, 1, 1);
  EXPECT_EQ(TSK_get_error_text(), long_text.substr(0, 1023));
}

TEST_F(TaskLayer, CrashReportNamesTheCurrentTask) {
  // The expected text shows 0x20 printed as the data address and 0x4000 as the program address,
  // with true giving the write form. The thread is named after the current task, "Test".
  TSK_report_crash(0xC0000005, 0x20, 0x4000, true);
  EXPECT_EQ(u8(TSK_get_error_text()),
            "Write access violation at data address 0x00000020.\r\nProgram address 0x00004000 in thread Test");
  EXPECT_EQ(main_frame().count(APP_WM_CLOSE), 1);
}

// Eight threads race 50 fatal reports each. The kept first error must be one whole message, "fatal
// " plus a single digit, 7 characters in all, never a mix of two.
TEST_F(TaskLayer, FirstErrorFromSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([i] {
      std::u16string text = u"fatal ";
      text += static_cast<char16_t>(u'0' + i);
      for (int k = 0; k < 50; ++k) display_error_message(TSK_assertion{true, text}.info(), nullptr, nullptr, 0, 1, 1);
    });
  }
  for (auto& th : threads) th.join();
  const std::string first = u8(TSK_get_error_text());
  ASSERT_EQ(first.size(), 7u);
  EXPECT_EQ(first.substr(0, 6), "fatal ");
}

TEST_F(TaskLayer, FaultsInsideTasksEndTheTaskAndCloseTheMainFrame) {
  // A fatal assert inside a task ends that task and takes it out of the map. Its file and line
  // text becomes the first error, and exactly one close is posted.
  TSK_task* asserting = start_task(u"Asserting", [] { UTL_assert_fatal("nav_main.cpp", 77); });
  ASSERT_TRUE(TSK_wait_task_end(asserting, 5000));
  EXPECT_EQ(TSK_find_thread(asserting->thread_id), nullptr);
  EXPECT_NE(u8(TSK_get_error_text()).find("nav_main.cpp : 77"), std::string::npos);
  EXPECT_EQ(main_frame().count(APP_WM_CLOSE), 1);

  TSK_clear_error_text();
  main_frame().clear();
  // A C++ exception escaping the body is reported under code 0xE0000001 with program address 0.
  TSK_task* throwing = start_task(u"Throwing", [] { throw std::runtime_error("boom"); });
  ASSERT_TRUE(TSK_wait_task_end(throwing, 5000));
  EXPECT_EQ(u8(TSK_get_error_text()),
            "Exception: 0xE0000001 at Program address 0x00000000 in thread Throwing");
  EXPECT_EQ(main_frame().count(APP_WM_CLOSE), 1);
}

TEST_F(TaskLayer, BrokenPreconditionsAreFatal) {
  TestTask& no_entry = make_task_record(u"NoEntry");
  TestTask& no_memory = make_task_record(u"NoMemory");
  // no_memory gets an entry so that only the planned allocation fault stops it. no_entry has none,
  // so TSK_create fails its entry check.
  no_memory.desc.entry = [] {};
  struct Case { const char* site; std::function<void()> call; } cases[] = {
      {"TSK_ctrl : 255", [&] { TSK_create(&no_entry.desc); }},
      {"TSK_ctrl : 293", [&] {
         // fault_plan(Alloc, 1) makes the next allocation fail, which hits TSK_create's own
         // allocation.
         plat::fault_plan(plat::Fault::Alloc, 1);
         TSK_create(&no_memory.desc);
       }},
      {"TSK_ctrl : 349", [] { TSK_Setup(nullptr); }},
      {"TSK_ctrl : 353", [&] {
         plat::fault_plan(plat::Fault::Alloc, 1);
         TSK_Setup(&no_memory);
       }},
      {"TSK_ctrl : 404", [] { TSK_delete(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.site);
    // Every broken precondition throws TSK_assertion and logs its own site text.
    EXPECT_THROW(c.call(), TSK_assertion);
    EXPECT_NE(error_log().find(c.site), std::string::npos);
  }
  std::atomic<bool> thrown{false};
  // A task deleting itself is refused by an assertion. The handler rethrows it, so the task ends
  // and is waited for below.
  TSK_task* t = start_task(u"Suicide", [&] {
    try {
      TSK_delete(TSK_get_current());
    } catch (const TSK_assertion&) {
      thrown = true;
      throw;
    }
  });
  ASSERT_TRUE(TSK_wait_task_end(t, 5000));
  EXPECT_TRUE(thrown.load());
  EXPECT_NE(error_log().find("TSK_ctrl : 480"), std::string::npos);
}

// ---- start and shutdown ----------------------------------------------------------

TEST_F(TaskLayer, ShutdownBoxFollowsErrMsgBox) {
  enum Kind { kNone, kDword, kString };
  // Per the table, the box is shown when ErrMsgBox is missing, is DWORD 1 or is a string (even
  // "0"). A DWORD other than 1 hides it.
  struct Case { const char* what; Kind kind; uint32_t value; bool shown; } cases[] = {
      {"no value", kNone, 0, true},     {"DWORD 1", kDword, 1, true},
      {"DWORD 0", kDword, 0, false},    {"DWORD 2", kDword, 2, false},
      {"string", kString, 0, true},
  };
  const char16_t* key = u"SOFTWARE\\Kelvor\\Vek";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The value is deleted first, so each case starts from the same registry state.
    plat::reg_delete_value(plat::Hive::LocalMachine, key, u"ErrMsgBox");
    if (c.kind == kDword) plat::reg_set_dword(plat::Hive::LocalMachine, key, u"ErrMsgBox", c.value);
    if (c.kind == kString) plat::reg_set_string(plat::Hive::LocalMachine, key, u"ErrMsgBox", u"0");
    const size_t boxes_before = boxes().size();
    display_error_message(TSK_assertion{true, u"ERROR: it broke"}.info(), nullptr, nullptr, 0, 1, 1);
    // Stopping the layer is what shows the box for the kept first error.
    stop_layer();
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), boxes_before + (c.shown ? 1 : 0));
    if (c.shown) {
      EXPECT_EQ(shown.back().text, "ERROR: it broke");
      EXPECT_EQ(shown.back().flags, plat::kMbOk);
      EXPECT_EQ(shown.back().caption, "Vek");   // UI text 7278, the product's name
    }
    // Clearing the error and restarting leaves the next case with no first error and a live layer.
    TSK_clear_error_text();
    start_layer();
  }
  // Without a first error no box is shown.
  const size_t boxes_before = boxes().size();
  // With no first error kept, stopping shows no box.
  stop_layer();
  EXPECT_EQ(boxes().size(), boxes_before);
  start_layer();
}

TEST_F(TaskLayer, StartsAndEndsManyTimes) {
  // Three rounds show the layer can stop and start again. Stopping deletes the task left running,
  // so its wait answers 0. The test thread is no task until start_layer adopts it again.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::atomic<int> rounds{0};
    std::atomic<bool> saw_zero{false};
    TSK_task* t = start_task(u"Round", event_loop(&rounds, &saw_zero));
    TSK_post_event(t, 0x10);
    ASSERT_TRUE(eventually([&] { return rounds.load() == 1; }));
    // Shutdown deletes the task that is left.
    stop_layer();
    EXPECT_TRUE(saw_zero.load());
    EXPECT_FALSE(TSK_is_task(t));
    EXPECT_EQ(TSK_get_current(), nullptr);
    start_layer();
    EXPECT_EQ(TSK_get_current(), self_task());
  }
}

TEST_F(TaskLayer, InitWithoutThreadSlotIsFatal) {
  stop_layer();
  // With no thread-local slot available, TSK_init fails a fatal assertion. The limit is restored
  // and the error cleared before the layer is started again.
  plat::tls_set_limit(0);
  EXPECT_THROW(TSK_init(), TSK_assertion);
  EXPECT_NE(error_log().find("TSK_ctrl : 1101"), std::string::npos);
  plat::tls_set_limit(plat::kTlsSlots);
  TSK_clear_error_text();
  start_layer();
}

}  // namespace
}  // namespace vektest
