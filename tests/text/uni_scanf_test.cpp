// The wide scan engine and text-to-double: the extent of a number, the
// edges of the decimal exponent, exactness against the C library on random
// decimals, and the conversions of the engine.
#include "text/uni_scanf.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "support/sandbox.h"

namespace {

using vektest::u8;

std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(UniScanf, NumberExtent) {
  struct Case {
    const char16_t* text;
    double value;
    int end;  // units consumed
  };
  const Case cases[] = {
      {u"  -12.5e2xyz", -1250.0, 9},
      {u"1e", 1.0, 1},
      {u"1e+", 1.0, 1},
      {u"1.5E-1", 0.15, 6},
      {u".", 0.0, 0},
      {u"", 0.0, 0},
      {u"-", 0.0, 0},
      {u"abc", 0.0, 0},
      {u".5", 0.5, 2},
      {u"5.", 5.0, 2},
      {u"+7", 7.0, 2},
      {u"1.2.3", 1.2, 3},
      {u"\t\u00A0\u3000 42", 42.0, 6},
      {u"0012", 12.0, 4},
      {u"-0", -0.0, 2},
      {u"1e2e3", 100.0, 3},
  };
  for (const Case& c : cases) {
    const char16_t* end = nullptr;
    double v = UNI_str_to_double(c.text, &end);
    EXPECT_EQ(v, c.value) << u8(c.text);
    EXPECT_EQ(end - c.text, c.end) << u8(c.text);
    EXPECT_EQ(UNI_atof(c.text), c.value) << u8(c.text);
  }
  EXPECT_TRUE(std::signbit(UNI_atof(u"-0")));
}

TEST(UniScanf, DecimalExponentEdges) {
  EXPECT_EQ(UNI_atof(u"1e512"), HUGE_VAL);
  EXPECT_EQ(UNI_atof(u"-1e512"), -HUGE_VAL);
  EXPECT_EQ(UNI_atof(u"0e999"), 0.0);
  EXPECT_EQ(UNI_atof(u"1e-600"), 0.0);
  EXPECT_EQ(UNI_atof(u"1e99999999"), HUGE_VAL);
  EXPECT_EQ(UNI_atof(u"1e-99999999"), 0.0);
  EXPECT_EQ(UNI_atof(u"1.8e308"), HUGE_VAL);
  EXPECT_EQ(UNI_atof(u"1.7976931348623157e308"), DBL_MAX);
  EXPECT_EQ(UNI_atof(u"2.2250738585072014e-308"), DBL_MIN);
  // Below the smallest normal double the result is 0.
  EXPECT_EQ(UNI_atof(u"1e-310"), 0.0);
  // A long run of digits moves the point but keeps the value.
  EXPECT_EQ(UNI_atof(u"100000000000000000000000000000"), 1e29);
  EXPECT_EQ(UNI_atof(u"0.000000000000000000000000000001"), 1e-30);
}

TEST(UniScanf, DigitsBeyondTheSixthCount) {
  EXPECT_EQ(UNI_atof(u"1234567.5"), 1234567.5);
  EXPECT_EQ(UNI_atof(u"3.141592653589793"), 3.141592653589793);
  EXPECT_EQ(UNI_atof(u"0.1"), 0.1);
  EXPECT_EQ(UNI_atof(u"9007199254740993"), 9007199254740992.0);  // ties to even
  EXPECT_EQ(UNI_atof(u"123456789012345678901234567890"), 1.2345678901234568e29);
}

// Random decimals in the normal range scan to the C library's correctly
// rounded value. The seed can be set with VEK_SEED.
TEST(UniScanf, AgreesWithCorrectRounding) {
  const char* env = std::getenv("VEK_SEED");
  unsigned seed = env ? static_cast<unsigned>(std::strtoul(env, nullptr, 10)) : 20240611u;
  std::mt19937_64 rng(seed);
  std::uniform_int_distribution<int> exp10(-300, 300);
  std::uniform_int_distribution<int> digits(1, 17);
  std::uniform_int_distribution<int> digit(0, 9);
  int mismatches = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    int n = digits(rng);
    for (int k = 0; k < n; ++k) text.push_back(static_cast<char>('0' + (k == 0 ? 1 + digit(rng) % 9 : digit(rng))));
    text.insert(1, ".");
    text += "e" + std::to_string(exp10(rng));
    double expected = std::strtod(text.c_str(), nullptr);
    double got = UNI_atof(widen(text).c_str());
    if (got != expected && ++mismatches <= 5) ADD_FAILURE() << text << " seed " << seed;
  }
  EXPECT_EQ(mismatches, 0) << "seed " << seed;
  // Round trips of doubles printed with 17 digits.
  std::uniform_real_distribution<double> mant(0.5, 1.0);
  std::uniform_int_distribution<int> exp2(-1020, 1024);
  for (int i = 0; i < 5000; ++i) {
    char buf[40];
    double v = std::ldexp(mant(rng), exp2(rng));
    if (!std::isfinite(v) || v < DBL_MIN) continue;
    std::snprintf(buf, sizeof buf, "%.17g", v);
    EXPECT_EQ(UNI_atof(widen(buf).c_str()), v) << buf;
  }
}

TEST(UniScanf, IntegerConversions) {
  int a = 0, b = 0, c = 0, d = 0, e = 0;
  EXPECT_EQ(UNI_sscanf(u" -12 0x1F 017 0x10 +9", u"%d %x %o %i %u", &a, &b, &c, &d, &e), 4);
  EXPECT_EQ(a, -12);
  EXPECT_EQ(b, 31);
  EXPECT_EQ(c, 15);
  EXPECT_EQ(d, 16);  // "%u" refuses the sign of "+9"
  int16_t h = 0;
  int64_t ll = 0;
  unsigned p = 0;
  EXPECT_EQ(UNI_sscanf(u"70000 -123456789012 ff", u"%hd %lld %p", &h, &ll, &p), 3);
  EXPECT_EQ(h, static_cast<int16_t>(70000));
  EXPECT_EQ(ll, -123456789012LL);
  EXPECT_EQ(p, 0xFFu);
  // %i takes its base from the prefix; a lone 0 is octal.
  int i1 = 0, i2 = 0, i3 = 0;
  EXPECT_EQ(UNI_sscanf(u"010 0 -0x10", u"%i %i %i", &i1, &i2, &i3), 3);
  EXPECT_EQ(i1, 8);
  EXPECT_EQ(i2, 0);
  EXPECT_EQ(i3, -16);
  // Widths cut fields; '*' suppresses.
  int w1 = 0, w2 = 0;
  EXPECT_EQ(UNI_sscanf(u"123456", u"%2d%*1d%d", &w1, &w2), 2);
  EXPECT_EQ(w1, 12);
  EXPECT_EQ(w2, 456);
  // Octal refuses 8; the 8 is left for the next conversion.
  int o = 0, rest = 0;
  EXPECT_EQ(UNI_sscanf(u"78", u"%o%d", &o, &rest), 2);
  EXPECT_EQ(o, 7);
  EXPECT_EQ(rest, 8);
}

TEST(UniScanf, FloatsTextsAndSets) {
  double dv = 0;
  float fv = 0;
  EXPECT_EQ(UNI_sscanf(u"2.5 -1e3", u"%lf %f", &dv, &fv), 2);
  EXPECT_EQ(dv, 2.5);
  EXPECT_EQ(fv, -1000.0f);

  char16_t word[16], set[16], chars[4] = {0, 0, 0, 0};
  int consumed = 0;
  EXPECT_EQ(UNI_sscanf(u"  hello abc,def xyz", u"%s %[abc],%*s %3c%n", word, set, chars, &consumed), 3);
  EXPECT_EQ(u8(word), "hello");
  EXPECT_EQ(u8(set), "abc");
  EXPECT_EQ(std::u16string(chars, 3), u"xyz");
  EXPECT_EQ(consumed, 19);

  char16_t neg[16];
  EXPECT_EQ(UNI_sscanf(u"key=va lue;", u"key=%[^;]", neg), 1);
  EXPECT_EQ(u8(neg), "va lue");
  // A closing bracket first in the set is a member.
  EXPECT_EQ(UNI_sscanf(u"]]x", u"%[]]", neg), 1);
  EXPECT_EQ(u8(neg), "]]");
  // Units above 255 are never members, so a negated set takes them.
  EXPECT_EQ(UNI_sscanf(u"\u0416\u0417a", u"%[^a]", neg), 1);
  EXPECT_EQ(neg, std::u16string(u"\u0416\u0417"));
  // %c takes white space too.
  char16_t one = 0;
  EXPECT_EQ(UNI_sscanf(u" x", u"%c", &one), 1);
  EXPECT_EQ(one, u' ');
}

TEST(UniScanf, EndsAndFailures) {
  int a = 0, b = 0;
  // The input ends before the first conversion: -1.
  EXPECT_EQ(UNI_sscanf(u"", u"%d", &a), -1);
  EXPECT_EQ(UNI_sscanf(u"   ", u"%d", &a), -1);
  // ... and after the first: the count.
  EXPECT_EQ(UNI_sscanf(u"5", u"%d %d", &a, &b), 1);
  // A conversion that reads no digit ends the scan with the count.
  EXPECT_EQ(UNI_sscanf(u"x5", u"%d", &a), 0);
  EXPECT_EQ(UNI_sscanf(u"5,x", u"%d,%d", &a, &b), 1);
  // An ordinary unit must match.
  EXPECT_EQ(UNI_sscanf(u"5;6", u"%d,%d", &a, &b), 1);
  EXPECT_EQ(UNI_sscanf(u"%7", u"%%%d", &a), 1);
  EXPECT_EQ(a, 7);
  // An unknown conversion or an unclosed set ends the scan.
  EXPECT_EQ(UNI_sscanf(u"5", u"%y", &a), 0);
  char16_t buf[8];
  EXPECT_EQ(UNI_sscanf(u"abc", u"%[abc", buf), 0);
  // A width too large to hold ends the scan.
  EXPECT_EQ(UNI_sscanf(u"5", u"%99999999999d", &a), 0);
  // A source limited by its count ends there.
  UNI_wide_source src(u"12345", 3);
  auto scan = [](UNI_text_source& s, const char16_t* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = UNI_vsscanf(s, fmt, args);
    va_end(args);
    return n;
  };
  EXPECT_EQ(scan(src, u"%d", &a), 1);
  EXPECT_EQ(a, 123);
}

TEST(UniScanf, DoubleToFloat) {
  EXPECT_EQ(UNI_double_to_float(1.5), 1.5f);
  EXPECT_EQ(UNI_double_to_float(-2.0), -2.0f);
  EXPECT_EQ(UNI_double_to_float(0.0), 0.0f);
  EXPECT_EQ(UNI_double_to_float(2e-38), 2e-38f);  // binary exponent -125
  EXPECT_EQ(UNI_double_to_float(1e-38), 0.0f);    // below the smallest normal float
  EXPECT_EQ(UNI_double_to_float(1e39), INFINITY);
  EXPECT_EQ(UNI_double_to_float(-1e39), -INFINITY);
  EXPECT_EQ(UNI_double_to_float(3.0e38), 3.0e38f);
}

}  // namespace
