// Assertions and the error log: the report's texts on tasks, plain threads
// and nameless tasks, the entry head, rotation of a large log, the
// call-stack block, the first error kept for shutdown, the device summary of
// the first start, and several threads asserting at once.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "kernel/nvm_errlog.h"
#include "kernel/tsk_ctrl.h"
#include "kernel/tsk_except.h"
#include "kernel/utl_assert.h"
#include "platform/plat_clock.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"
#include "platform/plat_thread.h"
#include "support/kernel_sandbox.h"

namespace {

using vektest::u8;

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(UtlAssertFileName, IsTheLastPathComponent) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:\\build\\vek\\nav\\nav_main.cpp", "nav_main.cpp"},
      {"/home/build/vek/nav/nav_main.cpp", "nav_main.cpp"},
      {"src\\kernel/tsk_mem.cpp", "tsk_mem.cpp"},
      {"TSK_mem", "TSK_mem"},
      {"folder\\", "folder\\"},      // a separator at the very end does not count
      {"a\\folder\\", "folder\\"},
      {"\\", "\\"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(UTL_assert_file_name(c.path), c.name) << c.path;
  EXPECT_STREQ(UTL_assert_file_name(nullptr), "");
}

class ErrLog : public vektest::KernelSandbox {
 protected:
  // Ends a started task and frees its record.
  void finish(TSK_task* task) {
    ASSERT_TRUE(TSK_wait_task_end(task, 10000));
    TSK_delete(task);
  }
};

// A fatal assertion on the task "NAV main" logs the first format, ends the
// task's work, keeps its text as first error and closes the main window.
TEST_F(ErrLog, FatalAssertionOnANamedTask) {
  std::atomic<bool> went_on{false};
  TSK_task* task = start_task(u"NAV main", [&] {
    plat::set_last_error(0);
    UTL_assert_fatal("/home/build/vek/nav/nav_main.cpp", 480);
    went_on = true;
  });
  finish(task);
  const std::string text = "ERROR: Assert failed at nav_main.cpp : 480 in NAV main with error 0";
  EXPECT_FALSE(went_on);
  std::string log = error_log();
  EXPECT_NE(log.find(text + "\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find(text + "\r\n\r\n[", 0), std::string::npos) << "a call stack entry follows";
  EXPECT_NE(log.find("CALL STACK:\r\n"), std::string::npos);
  EXPECT_EQ(u8(TSK_get_error_text()), text);
  EXPECT_EQ(main_frame().count(APP_WM_CLOSE), 1);
}

// A warning returns to the caller and leaves its text and a call stack.
TEST_F(ErrLog, WarningReturnsAndLeavesTextAndCallStack) {
  plat::set_last_error(5);
  UTL_assert_warn("src\\gps\\pvt_task.cpp", 77);
  std::string log = error_log();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(
      log, m,
      std::regex("WARNING: Assert failed at pvt_task.cpp : 77 in Test with error 5\r\n"
                 "\r\n\\[[^\\]]*\\]\r\nCALL STACK:\r\n(0x[0-9A-F]{8,}\r\n)+\r\n$")))
      << log;
  EXPECT_TRUE(TSK_get_error_text().empty());
  EXPECT_EQ(main_frame().count(APP_WM_CLOSE), 0);
  EXPECT_EQ(plat::last_error(), 5u);  // the report leaves the caller's error code alone
}

// The kinds, the thread names and the task without a name.
TEST_F(ErrLog, ReportTextsByKindAndThread) {
  // A thread that is no task is "UI Thread".
  std::thread([] {
    plat::set_last_error(2);
    UTL_assert_warn("x/plain.cpp", 10);
  }).join();
  // A task whose name is empty uses the short form.
  vektest::TestTask& nameless = make_task_record(u"");
  nameless.name = nullptr;
  nameless.desc.entry = [] {
    plat::set_last_error(0);
    UTL_assert_warn("nameless.cpp", 11);
  };
  finish(TSK_create(&nameless.desc));
  std::string log = error_log();
  EXPECT_NE(log.find("WARNING: Assert failed at plain.cpp : 10 in UI Thread with error 2\r\n"), std::string::npos);
  EXPECT_NE(log.find("WARNING: Assert failed at nameless.cpp : 11 with error 0\r\n"), std::string::npos);

  // Out of memory: logged as an error; the user is shown the low-memory text.
  try {
    UTL_assert_no_memory("mem.cpp", 12);
    ADD_FAILURE() << "returned";
  } catch (const TSK_assertion& a) {
    EXPECT_TRUE(a.fatal);
    EXPECT_EQ(a.message, UTL_assert_low_memory_text());
  }
  EXPECT_NE(error_log().find("ERROR: Assert failed at mem.cpp : 12 in Test with error"), std::string::npos);
  EXPECT_EQ(TSK_get_error_text(),
            u"The system is low on memory. Free some memory and restart the application.");
  // The first error stays the first.
  EXPECT_THROW(UTL_assert_fatal("later.cpp", 13), TSK_assertion);
  EXPECT_EQ(TSK_get_error_text(), std::u16string(UTL_assert_low_memory_text()));
}

TEST_F(ErrLog, EntryHeadAndMessage) {
  plat::wallclock_fix(1709802303, 0);  // 2024-03-07 09:05:03
  NVM_errlog_printf("Forced termination of background thread %s.", "NVM flush");
  std::string log = error_log();
  EXPECT_TRUE(std::regex_match(
      log, std::regex("\r\n\\[3/7/24  9:05:03 5\\.52\\.20wp [0-9]+KB\\]\r\n"
                      "Forced termination of background thread NVM flush\\.\r\n")))
      << log;
  EXPECT_TRUE(trace_contains("Forced termination of background thread NVM flush."));
  // A long message is cut to 5,120 bytes with its line end.
  NVM_errlog_write(std::string(6000, 'm'));
  log = error_log();
  size_t start = log.rfind("]\r\n") + 3;
  EXPECT_EQ(log.size() - start, 5120u);
  EXPECT_EQ(log.substr(log.size() - 3), "m\r\n");
}

// A log above 512,000 bytes keeps its last 307,200 bytes, then the entry.
TEST_F(ErrLog, RotationKeepsTheLastBytes) {
  struct Case {
    size_t size;
    bool cut;
  } cases[] = {{600000, true}, {512000, false}, {512001, true}};
  for (const Case& c : cases) {
    std::string old(c.size, '\0');
    for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>('a' + (i * 7 + i / 1024) % 26);
    write_file(NVM_ERRLOG_PATH, old);
    NVM_errlog_printf("after %zu", c.size);
    std::string log = error_log();
    std::string kept = c.cut ? old.substr(old.size() - 307200) : old;
    ASSERT_GE(log.size(), kept.size());
    EXPECT_EQ(log.substr(0, kept.size()), kept) << c.size;
    std::string rest = log.substr(kept.size());
    EXPECT_TRUE(std::regex_match(rest, std::regex("\r\n\\[[^\\]]*\\]\r\nafter [0-9]+\r\n"))) << c.size;
  }
}

TEST_F(ErrLog, UnwritableLogLosesTheEntryOnly) {
  // The log's name taken by a folder: the entry is lost, nothing fails.
  ASSERT_TRUE(plat::dir_create(u"\\Kelvor"));
  ASSERT_TRUE(plat::dir_create(NVM_ERRLOG_PATH));
  NVM_errlog_printf("lost");
  EXPECT_TRUE(trace_contains("lost"));
}

// Several threads warning at once: every text arrives whole, once.
TEST_F(ErrLog, ConcurrentWarningsKeepTheirTexts) {
  constexpr int kThreads = 4, kEach = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kEach; ++i) {
        plat::set_last_error(static_cast<uint32_t>(t));
        UTL_assert_warn("dir\\concurrent.cpp", 1000 * (t + 1) + i);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  std::string log = error_log();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      std::string text = "WARNING: Assert failed at concurrent.cpp : " + std::to_string(1000 * (t + 1) + i) +
                         " in UI Thread with error " + std::to_string(t) + "\r\n";
      EXPECT_EQ(count_of(log, text), 1u) << text;
    }
  }
  EXPECT_EQ(count_of(log, "CALL STACK:\r\n"), static_cast<size_t>(kThreads * kEach));
}

TEST_F(ErrLog, DeviceSummaryOnlyAtTheFirstStart) {
  plat::screen_size_set(240, 320);
  NVM_log_powerup();
  EXPECT_EQ(error_log(), "Vek Linux device\r\n240 x 320\r\n0.0 0\r\n23030100000002\r\n\r\n");
  EXPECT_TRUE(trace_contains("240 x 320"));
  // A log that exists is left alone.
  write_file(NVM_ERRLOG_PATH, "kept");
  NVM_log_powerup();
  EXPECT_EQ(error_log(), "kept");
  plat::screen_size_set(480, 640);
}

}  // namespace
