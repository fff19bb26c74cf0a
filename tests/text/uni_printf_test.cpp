// The wide print engine: conversions with widths, precision and flags, the
// C99 counting rule when the destination is short, and caller errors.
#include "text/uni_printf.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "kernel/tsk_except.h"
#include "support/sandbox.h"

namespace {

using vektest::u8;

constexpr char16_t kUnused = 0xBEEF;

struct Printed {
  int result;
  std::vector<char16_t> buffer;  // the destination as left by the call
  // The stored text up to its terminator (the whole buffer when there is none).
  std::u16string text() const {
    std::u16string s;
    for (char16_t c : buffer) {
      if (c == 0) return s;
      s.push_back(c);
    }
    return s + u"<unterminated>";
  }
};

// Formats into a destination of `limit` units (plus guard units after it).
Printed print(int limit, const char16_t* fmt, ...) {
  Printed p;
  p.buffer.assign(static_cast<size_t>(limit) + 4, kUnused);
  va_list args;
  va_start(args, fmt);
  try {
    p.result = UNI_vsnprintf(limit > 0 ? p.buffer.data() : nullptr, limit, fmt, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
  p.buffer.resize(static_cast<size_t>(limit) + 4);
  return p;
}

// The guard units after the limit are never touched.
void expect_guard(const Printed& p, int limit) {
  for (size_t i = static_cast<size_t>(limit); i < p.buffer.size(); ++i)
    EXPECT_EQ(p.buffer[i], kUnused) << "unit " << i << " past the limit was written";
}

TEST(UniPrintf, CharactersAndTexts) {
  struct Case {
    const char16_t* fmt;
    const char16_t* expected;
  };
  const char16_t* text = u"abcdef";
  const Case cases[] = {
      {u"%-5c|", u"x    |"}, {u"%05c|", u"0000x|"}, {u"%3c|", u"  x|"}, {u"%c|", u"x|"},
      {u"%-05c|", u"x    |"},
  };
  for (const Case& c : cases) {
    Printed p = print(64, c.fmt, u'x');
    EXPECT_EQ(u8(p.text()), u8(c.expected)) << u8(c.fmt);
    EXPECT_EQ(p.result, static_cast<int>(std::u16string(c.expected).size()));
  }
  const Case strings[] = {
      {u"%.3s", u"abc"},        {u"%6.2s", u"    ab"}, {u"%-8s|", u"abcdef  |"},
      {u"%08.1s", u"0000000a"}, {u"%s", u"abcdef"},    {u"%.0s|", u"|"},
      {u"%ls %hs", u"abcdef abcdef"},
  };
  for (const Case& c : strings) {
    Printed p = print(64, c.fmt, text, text);
    EXPECT_EQ(u8(p.text()), u8(c.expected)) << u8(c.fmt);
  }
  // Width and precision from the arguments.
  EXPECT_EQ(u8(print(64, u"[%*.*s]", 5, 2, text).text()), "[   ab]");
  // A precision never reads past itself: the text need not be terminated.
  const char16_t unterminated[3] = {u'x', u'y', u'z'};
  EXPECT_EQ(u8(print(64, u"%.3s", unterminated).text()), "xyz");
  // Non-ASCII wide text passes through unchanged.
  EXPECT_EQ(print(64, u"%s", u"\u00C5\u4E2D\u0416").text(), u"\u00C5\u4E2D\u0416");
}

TEST(UniPrintf, Numbers) {
  struct Case {
    const char16_t* fmt;
    const char16_t* expected;
  };
  const Case ints[] = {
      {u"%d", u"-42"},   {u"%5d", u"  -42"},  {u"%-5d|", u"-42  |"}, {u"%05d", u"-0042"},
      {u"%+d", u"-42"},  {u"%x", u"ffffffd6"}, {u"%X", u"FFFFFFD6"}, {u"%u", u"4294967254"},
      {u"%o", u"37777777726"}, {u"%ld", u"-42"}, {u"%.4i", u"-0042"},
  };
  for (const Case& c : ints) EXPECT_EQ(u8(print(64, c.fmt, -42).text()), u8(c.expected)) << u8(c.fmt);
  EXPECT_EQ(u8(print(64, u"%lld", -1234567890123LL).text()), "-1234567890123");
  EXPECT_EQ(u8(print(64, u"%llx", 0x123456789ABCDEFULL).text()), "123456789abcdef");
  EXPECT_EQ(u8(print(64, u"%#x %+ d", 255, 7).text()), "0xff +7");
  EXPECT_EQ(u8(print(64, u"% d", 7).text()), " 7");
  EXPECT_EQ(u8(print(64, u"%*d|%-*d|", 4, 1, 3, 2).text()), "   1|2  |");

  const Case doubles[] = {
      {u"%f", u"3.141593"}, {u"%.2f", u"3.14"}, {u"%8.3f", u"   3.142"}, {u"%e", u"3.141593e+00"},
      {u"%G", u"3.14159"},  {u"%lf", u"3.141593"}, {u"%Lf", u"3.141593"}, {u"%-8.1f|", u"3.1     |"},
  };
  for (const Case& c : doubles)
    EXPECT_EQ(u8(print(64, c.fmt, 3.14159265).text()), u8(c.expected)) << u8(c.fmt);
  // Mixed conversions keep their arguments in order.
  EXPECT_EQ(u8(print(64, u"%s=%d (%.1f%%) %c", u"n", 12, 99.5, u'!').text()), "n=12 (99.5%) !");
}

TEST(UniPrintf, PercentAndCount) {
  EXPECT_EQ(u8(print(16, u"%%").text()), "%");
  Printed p = print(16, u"%5%");
  EXPECT_EQ(u8(p.text()), "%");
  EXPECT_EQ(p.result, 1);

  int n = -1;
  int16_t h = -1;
  int64_t ll = -1;
  p = print(32, u"abc%n%d%hn%lln", &n, 1234, &h, &ll);
  EXPECT_EQ(u8(p.text()), "abc1234");
  EXPECT_EQ(n, 3);
  EXPECT_EQ(h, 7);
  EXPECT_EQ(ll, 7);
}

TEST(UniPrintf, ShortDestinationCountsEverything) {
  // Limit 4: "abc" and a terminator stored, the full length answered.
  Printed p = print(4, u"abcdef");
  EXPECT_EQ(p.result, 6);
  EXPECT_EQ(u8(p.text()), "abc");
  expect_guard(p, 4);

  // Limit 0: nothing stored, the full length answered.
  p = print(0, u"abcdef%d", 12345);
  EXPECT_EQ(p.result, 11);
  expect_guard(p, 0);

  // Limit 1: only the terminator.
  p = print(1, u"abcdef");
  EXPECT_EQ(p.result, 6);
  EXPECT_EQ(p.buffer[0], 0);
  expect_guard(p, 1);

  // A number cut at the destination's end is still counted whole.
  p = print(6, u"ab%d", 123456789);
  EXPECT_EQ(p.result, 11);
  EXPECT_EQ(u8(p.text()), "ab123");
  expect_guard(p, 6);

  // Padding and texts cut the same way.
  p = print(5, u"%10s", u"xy");
  EXPECT_EQ(p.result, 10);
  EXPECT_EQ(u8(p.text()), "    ");
  expect_guard(p, 5);
  p = print(3, u"%-6c", u'q');
  EXPECT_EQ(p.result, 6);
  EXPECT_EQ(u8(p.text()), "q ");
  expect_guard(p, 3);

  // An empty format stores just the terminator.
  p = print(3, u"");
  EXPECT_EQ(p.result, 0);
  EXPECT_EQ(p.buffer[0], 0);
}

TEST(UniPrintf, LongNumbersAreWhole) {
  // A conversion longer than the 64-unit scratch is neither cut nor refused.
  Printed p = print(200, u"%100d|", 7);
  EXPECT_EQ(p.result, 101);
  EXPECT_EQ(p.text(), std::u16string(99, u' ') + u"7|");
  // ... and counted whole when the destination is short.
  p = print(70, u"%.80f", 1.0);
  EXPECT_EQ(p.result, 82);
  EXPECT_EQ(p.text(), u"1." + std::u16string(67, u'0'));
  expect_guard(p, 70);
  // Huge widths are counted without being written out.
  p = print(8, u"%*c", 100000000, u'z');
  EXPECT_EQ(p.result, 100000000);
  EXPECT_EQ(u8(p.text()), "       ");
  expect_guard(p, 8);
}

TEST(UniPrintf, PlatformDialectTakesNarrowText) {
  char16_t buf[64];
  auto platform = [&](const char16_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = UNI_vsnprintf_platform(buf, 64, fmt, args);
    va_end(args);
    return n;
  };
  EXPECT_EQ(platform(u"%s/%S/%-4.2S|", u"wide", "narrow", "abc"), 17);
  EXPECT_EQ(u8(buf), "wide/narrow/ab  |");
  // 8-bit text is code page 1252.
  platform(u"%S", "\x80\xE9");
  EXPECT_EQ(std::u16string(buf), u"\u20AC\u00E9");
  platform(u"%hd %hu", 70000, 65535);
  EXPECT_EQ(u8(buf), "4464 65535");
}

class UniPrintfErrors : public vektest::PlatformSandbox {};

TEST_F(UniPrintfErrors, CallerErrorsAssertAndTerminate) {
  const char16_t* ok = u"text";
  struct Case {
    const char16_t* fmt;
    const char* why;
  };
  const Case cases[] = {
      {u"ab%", "format ends after %"},
      {u"ab%5", "format ends in the width"},
      {u"%S", "8-bit text is not the engine's"},
      {u"%C", "unknown conversion C"},
      {u"%F", "unknown conversion F"},
      {u"%y", "unknown conversion y"},
      {u"%hd", "h on d"},
      {u"%Ld", "L on d"},
      {u"%hf", "h on f"},
      {u"%llf", "ll on f"},
      {u"%Ln", "L on n"},
      {u"%.2c", "precision on c"},
      {u"%.c", "empty precision on c"},
      {u"%0000000000000000000005d", "numeric conversion over 19 units"},
      {u"%\u00E9d", "unknown conversion"},
      {u"%99999999999c", "width beyond an int"},
  };
  for (const Case& c : cases) {
    std::vector<char16_t> buf(16, kUnused);
    bool thrown = false;
    try {
      char16_t* dst = buf.data();
      va_list none;
      auto call = [&](const char16_t* fmt, ...) {
        va_start(none, fmt);
        int r = UNI_vsnprintf(dst, 8, fmt, none);
        va_end(none);
        return r;
      };
      call(c.fmt, ok, ok);
    } catch (const TSK_assertion& a) {
      thrown = a.fatal;
    }
    EXPECT_TRUE(thrown) << c.why;
    // Whatever was stored is terminated within the limit.
    bool terminated = false;
    for (int i = 0; i < 8; ++i) terminated = terminated || buf[i] == 0;
    EXPECT_TRUE(terminated) << c.why;
    EXPECT_EQ(buf[8], kUnused) << c.why;
  }
}

TEST_F(UniPrintfErrors, BadArgumentsAssert) {
  EXPECT_THROW(print(16, u"%s", static_cast<const char16_t*>(nullptr)), TSK_assertion);
  alignas(2) static const char bytes[8] = {0, 'a', 0, 0, 0, 0, 0, 0};
  EXPECT_THROW(print(16, u"%s", reinterpret_cast<const char16_t*>(bytes + 1)), TSK_assertion);
  EXPECT_THROW(print(16, u"%*c", -3, u'x'), TSK_assertion);
  EXPECT_THROW(print(16, u"%*s", -3, u"x"), TSK_assertion);
  EXPECT_THROW(print(16, u"%.*s", -1, u"x"), TSK_assertion);
  // A negative '*' width on a number is the formatter's left-justification.
  EXPECT_EQ(u8(print(16, u"%*d|", -4, 7).text()), "7   |");
  // A total beyond what an int counts is refused.
  EXPECT_THROW(print(4, u"%*c%*c", INT_MAX, u'a', 2, u'b'), TSK_assertion);
}

TEST(UniPrintf, SprintfHasNoPracticalLimit) {
  char16_t buf[32];
  EXPECT_EQ(UNI_sprintf(buf, u"%s-%03d", u"id", 7), 6);
  EXPECT_EQ(u8(buf), "id-007");
}

}  // namespace
