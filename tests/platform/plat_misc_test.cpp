// The small platform services: UTF conversion, the last error, heap blocks
// with planned failures, debug output, message boxes, call stacks, the
// screen size and the crash handler's codes.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/plat_debug.h"
#include "platform/plat_fault.h"
#include "platform/plat_mem.h"
#include "support/sandbox.h"

namespace {

using namespace std::string_literals;

TEST(PlatUtf, ToUtf8ReplacesUnpairedSurrogates) {
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"", ""},
      {u"abc", "abc"},
      {u"\u00e4\u20ac", "\xc3\xa4\xe2\x82\xac"},
      {u"\U0001F600", "\xf0\x9f\x98\x80"},
      {u"a\xD800" u"b", "a\xef\xbf\xbd" "b"},    // high alone
      {u"a\xDC00", "a\xef\xbf\xbd"},             // low alone
      {u"\xDC00\xD800", "\xef\xbf\xbd\xef\xbf\xbd"},  // reversed pair
      {std::u16string(1, u'\0'), "\0"s},
  };
  // The embedded NUL case shows the length comes from the string itself, not from the first zero
  // unit; each unpaired surrogate, and both halves of a reversed pair, become EF BF BD, the UTF-8
  // form of U+FFFD.
  for (const auto& c : cases) EXPECT_EQ(plat::to_utf8(c.in), c.out) << vektest::u8(c.in);
}

// A cut multi-byte sequence counts as one part: "\xe2\x82" "b" gives R then "b". Bytes that can
// start no valid sequence are each replaced, so the overlong C0 80 gives two R, and the five bytes
// from F8 give five R.
TEST(PlatUtf, FromUtf8ReplacesEachIllFormedPart) {
  const std::u16string R(1, u'\xFFFD');
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"", u""},
      {"a\xc3\xa4\xe2\x82\xac", u"a\u00e4\u20ac"},
      {"\xf0\x9f\x98\x80", u"\U0001F600"},
      {"\xc0\x80", R + R},                   // overlong NUL
      {"\xe0\x80\x80", R + R + R},           // overlong three-byte form
      {"\xed\xa0\x80", R + R + R},           // an encoded surrogate
      {"\xf4\x90\x80\x80", R + R + R + R},   // past U+10FFFF
      {"a\xe2\x82", u"a" + R},               // cut at the end
      {"\xe2\x82" "b", R + u"b"},            // cut in the middle
      {"\x80\xbf", R + R},                   // stray continuation bytes
      {"\xf8\x88\x80\x80\x80", R + R + R + R + R},
      {"\xfe\xff", R + R},
  };
  for (const auto& c : cases) {
    // PrintToString shows the raw input bytes escaped, so a failing case can be told apart from
    // the others.
    EXPECT_EQ(plat::from_utf8(c.in), c.out) << testing::PrintToString(c.in);
  }
}

// A fresh thread starts at kErrNone, and its own set_last_error does not reach the main thread's
// value.
TEST(PlatLastError, IsKeptPerThread) {
  plat::set_last_error(plat::kErrDiskFull);
  uint32_t other = 1;
  // Joining before the checks keeps the captured reference to other valid and makes the thread's
  // write visible.
  std::thread([&] {
    other = plat::last_error();
    plat::set_last_error(plat::kErrGeneral);
  }).join();
  EXPECT_EQ(other, plat::kErrNone);
  EXPECT_EQ(plat::last_error(), plat::kErrDiskFull);
}

class PlatMemTest : public vektest::PlatformSandbox {};

TEST_F(PlatMemTest, PlannedAllocationFailures) {
  void* a = plat::mem_alloc(0);  // a real block even for no bytes
  ASSERT_NE(a, nullptr);
  plat::mem_free(a);

  auto* z = static_cast<unsigned char*>(plat::mem_alloc_zero(64));
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(z[i], 0);

  // With a plan of 2, the second allocation call after it fails: mem_alloc at the next line is
  // call one, and mem_realloc is call two.
  plat::fault_plan(plat::Fault::Alloc, 2);
  void* b = plat::mem_alloc(8);
  EXPECT_NE(b, nullptr);
  // A failed realloc leaves z untouched, which is why z[63] can still be read just below.
  EXPECT_EQ(plat::mem_realloc(z, 128), nullptr);  // the second call fails
  EXPECT_EQ(plat::last_error(), plat::kErrNoMemory);
  EXPECT_EQ(z[63], 0);  // the old block is still there
  // This third call succeeds because the plan fires once.
  z = static_cast<unsigned char*>(plat::mem_realloc(z, 128));
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z[63], 0);
  // The count is 1 after the single failure injected so far, and 0 after fault_clear_all.
  EXPECT_EQ(plat::fault_count(plat::Fault::Alloc), 1u);

  // With the third argument set, the planned failure keeps firing: both of the next calls fail,
  // not only the first.
  plat::fault_plan(plat::Fault::Alloc, 1, true);
  EXPECT_EQ(plat::mem_alloc(1), nullptr);
  EXPECT_EQ(plat::mem_alloc_zero(1), nullptr);
  plat::fault_clear_all();
  EXPECT_EQ(plat::fault_count(plat::Fault::Alloc), 0u);
  plat::mem_free(b);
  plat::mem_free(z);
  EXPECT_GT(plat::mem_free_bytes(), 1024u * 1024u);
}

TEST_F(PlatMemTest, FaultPlanCountsFromThePlanAndDiskLimitIsShared) {
  // Kinds are counted separately: the Sync plan below fires on the third hit after it, fires only
  // once, and leaves Read unaffected.
  EXPECT_FALSE(plat::fault_hit(plat::Fault::Sync));  // no plan: never
  plat::fault_plan(plat::Fault::Sync, 3);
  EXPECT_FALSE(plat::fault_hit(plat::Fault::Sync));
  EXPECT_FALSE(plat::fault_hit(plat::Fault::Sync));
  EXPECT_TRUE(plat::fault_hit(plat::Fault::Sync));
  EXPECT_FALSE(plat::fault_hit(plat::Fault::Sync));
  EXPECT_FALSE(plat::fault_hit(plat::Fault::Read));  // other kinds untouched

  // The limit of 100 units is shared by all threads: 4 threads ask for 1 unit 50 times each, which
  // is 200 requests, and exactly 100 must succeed, so no take may be lost or granted twice.
  plat::fault_disk_limit(100);
  std::vector<std::thread> threads;
  std::atomic<int> taken{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        if (plat::fault_disk_take(1)) taken.fetch_add(1);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(taken.load(), 100);
  // Taking zero units still succeeds after the budget is used up.
  EXPECT_TRUE(plat::fault_disk_take(0));
  plat::fault_clear_all();
  // After fault_clear_all there is no limit, so even a 1 GiB take succeeds.
  EXPECT_TRUE(plat::fault_disk_take(1u << 30));
}

class PlatDebugTest : public vektest::PlatformSandbox {};

// trace() and boxes() come from the sandbox fixture. UTF-16 output arrives as UTF-8 with its \r\n
// kept, and the stray FF byte in the 8-bit text becomes U+FFFD.
TEST_F(PlatDebugTest, OutputAndMessageBoxesReachTheHooks) {
  plat::debug_output(u"VekNav: h\u00e4llo\r\n");
  plat::debug_output8("bad \xff byte");
  std::vector<std::string> want = {"VekNav: h\xc3\xa4llo\r\n", "bad \xef\xbf\xbd byte"};
  EXPECT_EQ(trace(), want);
  EXPECT_EQ(plat::message_box(u"Vek", u"Card removed", plat::kMbOkCancel), 1);
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].text, "Card removed");
  EXPECT_EQ(boxes()[0].flags, plat::kMbOkCancel);
}

TEST_F(PlatDebugTest, CaptureStackAndScreenSize) {
  uintptr_t frames[64] = {};
  // capture_stack returns the number of frames written, capped by the size passed in, so a size of
  // 1 gives 1 and a size of 0 gives 0.
  int n = plat::capture_stack(frames, 64);
  EXPECT_GT(n, 2);
  for (int i = 0; i < n; ++i) EXPECT_NE(frames[i], 0u);
  EXPECT_EQ(plat::capture_stack(frames, 1), 1);
  EXPECT_EQ(plat::capture_stack(frames, 0), 0);

  EXPECT_EQ(plat::screen_size().width, 480);
  EXPECT_EQ(plat::screen_size().height, 640);
  // A size with a zero width is refused and leaves the earlier 800x480 in place; the last call
  // puts back the 480x640 read at the start.
  plat::screen_size_set(800, 480);
  plat::screen_size_set(0, 100);  // refused
  EXPECT_EQ(plat::screen_size().width, 800);
  EXPECT_EQ(plat::screen_size().height, 480);
  plat::screen_size_set(480, 640);
}

// ---- crash handler (each case in a child process) -----------------------------

// Prints "code=<hex> data=<hex> write=<0|1> pc=<0|1>" with async-signal-safe
// calls only.
void report_crash(uint32_t code, uintptr_t data, uintptr_t pc, bool write) {
  char buf[96];
  int n = 0;
  auto put = [&](const char* s) {
    while (*s && n < 90) buf[n++] = *s++;
  };
  // Digits go into tmp lowest first and are copied back in reverse, so 0x10 is stored as "01" and
  // printed as "10". The do-while makes a zero print as "0", and no leading zeros are written.
  auto hex = [&](uint64_t v) {
    char tmp[17];
    int k = 0;
    do {
      tmp[k++] = "0123456789abcdef"[v & 0xF];
      v >>= 4;
    } while (v);
    while (k) buf[n++] = tmp[--k];
  };
  put("code=");
  hex(code);
  put(" data=");
  hex(data);
  put(write ? " write=1" : " write=0");
  // Only whether pc is nonzero is printed, since its exact value changes from build to build.
  put(pc ? " pc=1\n" : " pc=0\n");
  (void)!::write(2, buf, static_cast<size_t>(n));
}

// Being volatile, these cannot be folded at compile time, so each fault happens at run time; 0x10
// is the data=10 in the expected reports.
volatile uintptr_t g_bad_address = 0x10;
volatile int g_zero = 0;
volatile int g_sink = 0;

void bad_write() { *reinterpret_cast<volatile int*>(g_bad_address) = 1; }
void bad_read() { g_sink = *reinterpret_cast<volatile int*>(g_bad_address); }
// With no_sanitize("undefined"), UBSan does not stop on the division first, so SIGFPE reaches the
// handler.
__attribute__((no_sanitize("undefined"))) void divide_by_zero() { g_sink = 100 / g_zero; }
void illegal_instruction() { __builtin_trap(); }

TEST(PlatCrashDeathTest, FatalSignalsReachTheHandlerWithDeviceCodes) {
  // The threadsafe style runs each death case in a fresh run of the test binary instead of a plain
  // fork, because earlier tests in this process started threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    void (*crash)();
    int signal;
    const char* report;
  } cases[] = {
      {bad_write, SIGSEGV, "code=c0000005 data=10 write=1 pc=1"},
      {bad_read, SIGSEGV, "code=c0000005 data=10 write=0 pc=1"},
      {divide_by_zero, SIGFPE, "code=c0000094 data=0 write=0 pc=1"},
      {illegal_instruction, SIGILL, "code=c000001d data=0 write=0 pc=1"},
  };
  // The handler is installed inside the child only. The child must still die by the original
  // signal, and its stderr must contain the report for that case.
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          plat::crash_handler_install(report_crash);
          c.crash();
        },
        testing::KilledBySignal(c.signal), c.report);
  }
}

}  // namespace
