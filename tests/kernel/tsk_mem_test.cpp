// Movable memory handles: rounding, the retry-smaller allocation, freeing
// and its callback order, resizing, giving handles to other tasks, the end
// of a task, adopted threads, shutdown, and the assertions of misuse.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <regex>
#include <thread>

#include "kernel/nvm_errlog.h"
#include "kernel/tsk_ctrl.h"
#include "kernel/tsk_except.h"
#include "kernel/tsk_mem.h"
#include "platform/plat_clock.h"
#include "platform/plat_fault.h"
#include "platform/plat_thread.h"
#include "support/kernel_sandbox.h"
#include "support/sandbox.h"

namespace {

// Waits for the task's thread to end and deletes the record.
void finish_task(TSK_task* task) {
  ASSERT_TRUE(TSK_wait_task_end(task, 10000));
  TSK_delete(task);
}

// ---- free callbacks that record what they saw ----------------------------------

std::atomic<int> g_freed{0};
std::atomic<uint32_t> g_freed_on_thread{0};
void count_free(void*) {
  g_freed_on_thread = plat::current_thread_id();
  ++g_freed;
}

class TskMem : public vektest::KernelSandbox {
 protected:
  void SetUp() override {
    vektest::KernelSandbox::SetUp();
    g_freed = 0;
    g_freed_on_thread = 0;
  }
  std::string errlog() const { return error_log(); }
  TSK_task* start_task(std::function<void()> body) {
    return KernelSandbox::start_task(u"MEM worker", std::move(body));
  }
};

TEST_F(TskMem, SizesAreRoundedUpToFour) {
  struct Case {
    uint32_t asked, recorded;
  } cases[] = {{10, 12}, {0, 0}, {1, 4}, {4, 4}, {13, 16}, {1600, 1600}};
  for (const Case& c : cases) {
    TSK_mem_handle out = nullptr;
    TSK_mem_handle h = TSK_mem_alloc(c.asked, 0, &out);
    EXPECT_EQ(out, h);
    EXPECT_EQ(TSK_mem_size(h), c.recorded) << c.asked;
    EXPECT_NE(TSK_mem_lock(h), nullptr);
    TSK_mem_free(&h);
  }
  EXPECT_EQ(TSK_mem_size(nullptr), 0u);
  EXPECT_EQ(TSK_mem_lock(nullptr), nullptr);
}

// With flag 4 a request that cannot be met is retried smaller by a
// sixteenth each time down to a quarter: 1600, then 1500, 1400 ... 300.
TEST_F(TskMem, MayFailRetriesSmallerSizes) {
  struct Case {
    uint32_t size;
    uint32_t fail_nth;     // the failing call (persistent: all from then on)
    bool persistent;
    uint32_t calls;        // allocation calls the request made
    uint32_t recorded;     // 0: no block
  } cases[] = {
      {1600, 1, true, 14, 0},       // 1600 and the 13 smaller sizes all fail
      {1600, 1, false, 1, 1500},    // the first retry succeeds
      {12, 1, true, 1, 0},          // a step of 0 allows no retry
      {0xFFFFFFFF, 1, true, 0, 0},  // no 32-bit size fits: nothing asked
  };
  for (const Case& c : cases) {
    plat::fault_plan(plat::Fault::Alloc, c.fail_nth, c.persistent);
    TSK_mem_handle h = TSK_mem_alloc(c.size, TSK_MEM_MAY_FAIL);
    uint32_t injected = plat::fault_count(plat::Fault::Alloc);
    plat::fault_clear_all();
    ASSERT_NE(h, nullptr) << c.size;
    if (c.calls) {
      EXPECT_EQ(injected, c.persistent ? c.calls : 1u) << c.size;
    }
    EXPECT_EQ(TSK_mem_size(h), c.recorded) << c.size;
    EXPECT_EQ(TSK_mem_lock(h) != nullptr, c.recorded != 0) << c.size;
    TSK_mem_free(&h);
  }
}

// Without flag 4, or with 4 and 2, running out is the fatal out-of-memory
// assertion (after the retries when 4 is set).
TEST_F(TskMem, OutOfMemoryIsFatalUnlessAllowed) {
  struct Case {
    uint32_t flags;
    uint32_t calls;
  } cases[] = {{0, 1}, {TSK_MEM_GLOBAL, 1}, {TSK_MEM_FATAL, 1}, {TSK_MEM_MAY_FAIL | TSK_MEM_FATAL, 14}};
  for (const Case& c : cases) {
    plat::fault_plan(plat::Fault::Alloc, 1, true);
    EXPECT_THROW(TSK_mem_alloc(1600, c.flags), TSK_assertion) << c.flags;
    EXPECT_EQ(plat::fault_count(plat::Fault::Alloc), c.calls) << c.flags;
    plat::fault_clear_all();
  }
  EXPECT_NE(errlog().find("ERROR: Assert failed at TSK_mem : 548"), std::string::npos);
}

TEST_F(TskMem, FreeClearsTheVariableAndIgnoresNull) {
  TSK_mem_handle none = nullptr;
  TSK_mem_free(&none);
  TSK_mem_free(nullptr);
  EXPECT_EQ(none, nullptr);
  TSK_mem_handle h = TSK_mem_alloc(8, 0);
  TSK_mem_set_free_callback(h, &count_free);
  TSK_mem_free(&h);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(g_freed, 1);
  TSK_mem_set_free_callback(nullptr, &count_free);  // nothing happens
}

// The callback sees the handle already out of its list and its block still
// intact.
TSK_mem_handle g_seen_handle;
bool g_seen_listed = true;
uint32_t g_seen_value = 0;
void inspect_free(void* data) {
  g_seen_listed = TSK_mem_is_listed(g_seen_handle);
  std::memcpy(&g_seen_value, data, sizeof g_seen_value);
}

TEST_F(TskMem, FreeCallbackRunsAfterUnlinkBeforeTheBlockGoes) {
  for (uint32_t flags : {0u, static_cast<uint32_t>(TSK_MEM_GLOBAL)}) {
    TSK_mem_handle before = TSK_mem_alloc(4, flags);
    TSK_mem_handle h = TSK_mem_alloc(4, flags);
    TSK_mem_handle after = TSK_mem_alloc(4, flags);
    ASSERT_TRUE(TSK_mem_is_listed(h));
    uint32_t v = 0xC0FFEE;
    std::memcpy(TSK_mem_lock(h), &v, sizeof v);
    g_seen_handle = h;
    g_seen_listed = true;
    TSK_mem_set_free_callback(h, &inspect_free);
    TSK_mem_free(&h);
    EXPECT_FALSE(g_seen_listed) << flags;
    EXPECT_EQ(g_seen_value, 0xC0FFEEu);
    // The neighbours are still linked and free cleanly.
    EXPECT_TRUE(TSK_mem_is_listed(before));
    EXPECT_TRUE(TSK_mem_is_listed(after));
    TSK_mem_free(&before);
    TSK_mem_free(&after);
  }
}

TEST_F(TskMem, OwnedAndGlobalHandles) {
  TSK_mem_handle own = TSK_mem_alloc(4, 0);
  TSK_mem_handle global = TSK_mem_alloc(4, TSK_MEM_GLOBAL);
  EXPECT_EQ(TSK_mem_owner(own), TSK_get_current());
  EXPECT_FALSE(TSK_mem_is_global(own));
  EXPECT_EQ(TSK_mem_owner(global), nullptr);
  EXPECT_TRUE(TSK_mem_is_global(global));
  // A thread that is no task owns nothing: its handles are global.
  TSK_mem_handle foreign = nullptr;
  std::thread([&] { foreign = TSK_mem_alloc(4, 0); }).join();
  EXPECT_TRUE(TSK_mem_is_global(foreign));
  EXPECT_EQ(TSK_mem_owner(foreign), nullptr);
  TSK_mem_free(&own);
  TSK_mem_free(&global);
  TSK_mem_free(&foreign);
}

TEST_F(TskMem, ResizeGrowsKeepingContentAndShrinksInPlace) {
  TSK_mem_handle h = TSK_mem_alloc(8, 0);
  std::memcpy(TSK_mem_lock(h), "ABCDEFGH", 8);
  EXPECT_EQ(TSK_mem_resize(h, 8), 1);
  EXPECT_EQ(TSK_mem_resize(h, 101), 1);
  EXPECT_EQ(TSK_mem_size(h), 104u);
  EXPECT_EQ(std::memcmp(TSK_mem_lock(h), "ABCDEFGH", 8), 0);
  void* before = TSK_mem_lock(h);
  EXPECT_EQ(TSK_mem_resize(h, 40), 1);
  EXPECT_EQ(TSK_mem_size(h), 40u);
  EXPECT_EQ(TSK_mem_lock(h), before);
  TSK_mem_free(&h);
  // A handle whose allocation was allowed to fail gets a block by growing.
  plat::fault_plan(plat::Fault::Alloc, 1, true);
  TSK_mem_handle empty = TSK_mem_alloc(8, TSK_MEM_MAY_FAIL);
  plat::fault_clear_all();
  EXPECT_EQ(TSK_mem_resize(empty, 16), 1);
  EXPECT_NE(TSK_mem_lock(empty), nullptr);
  TSK_mem_free(&empty);
}

TEST_F(TskMem, ResizeMisuseAndFailedGrowth) {
  EXPECT_THROW(TSK_mem_resize(nullptr, 8), TSK_assertion);
  std::string log = errlog();
  EXPECT_NE(log.find("HeapReAlloc Invalid Handle\r\n"), std::string::npos);
  EXPECT_NE(log.find("ERROR: Assert failed at TSK_mem : 910"), std::string::npos);

  TSK_mem_handle h = TSK_mem_alloc(8, 0);
  void* data = TSK_mem_lock(h);
  plat::fault_plan(plat::Fault::Alloc, 1);
  EXPECT_THROW(TSK_mem_resize(h, 100), TSK_assertion);
  plat::fault_clear_all();
  log = errlog();
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(HeapReAlloc\( -?\d+, 00000000, \?, 100\(from 8\)\) failed 8\r\n)")))
      << log;
  EXPECT_NE(log.find("ERROR: Assert failed at TSK_mem : 902"), std::string::npos);
  EXPECT_EQ(TSK_mem_lock(h), data);  // the old block stays
  EXPECT_EQ(TSK_mem_size(h), 8u);
  TSK_mem_free(&h);
}

TEST_F(TskMem, GivingNullIsAWarning) {
  TSK_mem_give(nullptr, TSK_get_current());  // returns
  EXPECT_NE(errlog().find("WARNING: Assert failed at TSK_mem : 1021"), std::string::npos);
}

// A handle given to task B is freed on B's thread when B ends.
TEST_F(TskMem, HandleGivenToATaskIsFreedWhenItEnds) {
  plat::Event go;
  TSK_task* b = start_task([&] { go.wait(plat::kInfinite); });
  TSK_mem_handle h = TSK_mem_alloc(16, 0);
  TSK_mem_set_free_callback(h, &count_free);
  TSK_mem_give(h, b);
  EXPECT_EQ(TSK_mem_owner(h), b);
  EXPECT_TRUE(TSK_mem_is_global(h));
  go.set();
  finish_task(b);
  EXPECT_EQ(g_freed, 1);
  EXPECT_NE(g_freed_on_thread, plat::current_thread_id());
}

// B uses memory itself (so it has a view): given handles join its own list
// and are freed with it; give_all passes every handle of the caller.
TEST_F(TskMem, GiveAllPassesEveryHandle) {
  plat::Event go;
  TSK_task* b = start_task([&] {
    TSK_mem_handle own = TSK_mem_alloc(4, 0);
    TSK_mem_set_free_callback(own, &count_free);
    go.wait(plat::kInfinite);
  });
  TSK_mem_handle h1 = TSK_mem_alloc(4, 0);
  TSK_mem_handle h2 = TSK_mem_alloc(4, 0);
  TSK_mem_set_free_callback(h1, &count_free);
  TSK_mem_set_free_callback(h2, &count_free);
  TSK_mem_give_all(b);
  EXPECT_EQ(TSK_mem_owner(h1), b);
  EXPECT_EQ(TSK_mem_owner(h2), b);
  go.set();
  finish_task(b);
  EXPECT_EQ(g_freed, 3);
}

// A task's own handles are freed when its entry returns.
TEST_F(TskMem, TaskHandlesAreFreedWhenTheTaskEnds) {
  TSK_task* b = start_task([] {
    for (int i = 0; i < 3; ++i) {
      TSK_mem_handle h = TSK_mem_alloc(32, 0);
      TSK_mem_set_free_callback(h, &count_free);
    }
    // One given away to nobody survives the task.
    TSK_mem_handle kept = TSK_mem_alloc(4, 0);
    TSK_mem_give(kept, nullptr);
  });
  finish_task(b);
  EXPECT_EQ(g_freed, 3);
}

// A task marked for exit leaves TSK_mem_lock through the task-exit exception.
TEST_F(TskMem, LockRaisesTaskExitForAnExitMarkedTask) {
  std::atomic<bool> started{false}, left_by_exit{false};
  TSK_mem_handle h = TSK_mem_alloc(4, TSK_MEM_GLOBAL);
  TSK_task* b = start_task([&] {
    started = true;
    try {
      for (;;) {
        TSK_mem_lock(h);
        plat::sleep_ms(1);
      }
    } catch (const TSK_task_exit&) {
      left_by_exit = true;
      throw;
    }
  });
  while (!started) plat::sleep_ms(1);
  TSK_delete(b);
  EXPECT_TRUE(left_by_exit);
  TSK_mem_free(&h);
}

// ---- lifetimes across the whole task layer -------------------------------------

// A task of its own for the tests that run the whole task layer themselves.
std::function<void()> g_body;
void body_entry() { g_body(); }
TSK_user_data g_worker_name{u"MEM worker"};
TSK_task_desc g_worker_desc{&body_entry, nullptr, 0, 0, 0, 3, 0, &g_worker_name};

TSK_task* start_task(std::function<void()> body) {
  g_body = std::move(body);
  return TSK_create(&g_worker_desc);
}

class TskMemLife : public vektest::PlatformSandbox {
 protected:
  void SetUp() override {
    vektest::PlatformSandbox::SetUp();
    g_freed = 0;
  }
};

TSK_user_data g_ui_name{u"UI test"};

// A handle given to no task outlives every task and goes at shutdown; the
// handles of an adopted thread are not freed when its task record goes.
TEST_F(TskMemLife, OwnerlessAndAdoptedHandlesLastUntilShutdown) {
  TSK_init();
  TSK_Setup(&g_ui_name);
  TSK_mem_handle nobody = TSK_mem_alloc(8, 0);
  TSK_mem_set_free_callback(nobody, &count_free);
  TSK_mem_give(nobody, nullptr);

  std::thread([] {
    TSK_task* self = TSK_Setup(&g_ui_name);
    TSK_mem_handle h = TSK_mem_alloc(8, 0);
    TSK_mem_set_free_callback(h, &count_free);
    TSK_delete(self);
  }).join();

  TSK_task* b = start_task([] {});
  finish_task(b);
  EXPECT_EQ(g_freed, 0);
  TSK_shutdown();
  EXPECT_EQ(g_freed, 2);
}

}  // namespace
