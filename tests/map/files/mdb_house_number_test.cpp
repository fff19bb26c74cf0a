// House-number styles: the candidates a typed number stands for, the text of
// every style, and the bounds of both (saturating digit runs, cut texts).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "map/files/mdb_house_number.h"

namespace {

using Cands = std::vector<std::pair<int, int32_t>>;  // (style code, number)

constexpr int S(int kind, int p = 0) { return MDB_hn_style(static_cast<uint8_t>(kind), static_cast<uint8_t>(p)); }

Cands parse(const char* text, int capacity = 8) {
  std::vector<MDB_house_number> out(capacity > 0 ? capacity : 1);
  const int n = MDB_parse_house_number(text, out.data(), capacity);
  Cands c;
  for (int i = 0; i < n; ++i) c.push_back({out[i].style, out[i].number});
  return c;
}

std::string format(int32_t n, int style, size_t size = 32) {
  std::vector<char> buf(size + 1, 'x');
  MDB_format_house_number(buf.data(), size, n, static_cast<uint8_t>(style));
  return size ? std::string(buf.data()) : std::string(buf.data(), 1);
}

TEST(MdbHouseNumber, ParseGivesTheCandidatesInOrder) {
  const struct {
    const char* text;
    Cands want;
  } cases[] = {
      {"123", {{S(0), 123}}},
      {"0123", {{S(0), 123}, {S(14), 123}}},
      {"W123", {{S(3, 6), 123}, {S(5, 3), 123}}},  // W is letter 22: kind 3, p 6; and direction W
      {"N123", {{S(2, 5), 123}, {S(5, 0), 123}}},
      {"L123", {{S(2, 3), 123}}},
      {"12N345", {{S(15), 325345}, {S(7, 0), 12345}}},
      {"12B45", {{S(15), 313045}}},
      {"N12W34", {{S(8, 0), 12034}, {S(9, 0), 120034}, {S(10, 0), 1200034}}},
      {"N12W0034", {{S(8, 0), 12034}, {S(9, 0), 120034}, {S(10, 0), 1200034}}},
      {"S1E00345", {{S(8, 3), 1345}, {S(9, 3), 10345}, {S(10, 3), 100345}}},  // two leading zeros: k 3
      {"W1S12345", {{S(10, 7), 112345}}},
      {"N12N34", {{S(0), 12}}},                             // (N, N) is no direction pair
      {"12-34", {{S(11), 1234}, {S(12), 12034}, {S(13), 120034}}},
      {"12-345", {{S(12), 12345}, {S(13), 120345}}},
      {"12-0034", {{S(11), 1234}, {S(12), 12034}, {S(13), 120034}}},
      {"12-34567", {{S(0), 12}}},                           // too many digits after the hyphen
      {"AB12", {{S(16, 0), 1012}, {S(16, 1), 1012}}},
      {"AB-12", {{S(16, 1), 1012}, {S(16, 0), 1012}}},
      {"ABC12", {{S(16, 2), 28012}, {S(16, 3), 28012}}},
      {"ABC-12", {{S(16, 3), 28012}, {S(16, 2), 28012}}},
      {"ABCD12", {{S(0), 12}}},                             // four letters: no shape
      {"A-12", {{S(0), 12}}},
      {"123W", {{S(6, 1), 123}}},
      {"123E", {{S(6, 0), 123}}},
      {"12AB", {{S(0), 12}}},                               // the last letter becomes a suffix no style takes
      {"", {{S(0), 0}}},
      {"1 2 3", {{S(0), 123}}},                             // other characters are skipped
      {" 0123", {{S(0), 123}, {S(14), 123}}},
      {"w123", {{S(0), 123}}},                              // lower case is not a letter here
      {"12N345X9", {{S(0), 12}}},                           // a suffix after the second number
  };
  for (const auto& c : cases) EXPECT_EQ(parse(c.text), c.want) << '"' << c.text << '"';
}

TEST(MdbHouseNumber, WideTextParsesLikeNarrow) {
  MDB_house_number out[4];
  ASSERT_EQ(MDB_parse_house_number(u"12N345", out, 4), 2);
  EXPECT_EQ(out[1].style, S(7, 0));
  EXPECT_EQ(out[1].number, 12345);
  // Characters beyond ASCII never pass for digits or letters.
  ASSERT_EQ(MDB_parse_house_number(u"\uFF11\uFF12\u0141", out, 4), 1);
  EXPECT_EQ(out[0].number, 0);
  ASSERT_EQ(MDB_parse_house_number(u"\u0131\u0037", out, 4), 1);  // 0x131 & 0xFF is '1'
  EXPECT_EQ(out[0].number, 7);
}

TEST(MdbHouseNumber, CapacityLimitsTheCandidates) {
  EXPECT_EQ(parse("0123", 1), (Cands{{S(0), 123}}));
  EXPECT_EQ(parse("AB12", 1), (Cands{{S(16, 0), 1012}}));
  EXPECT_EQ(parse("N12W34", 2), (Cands{{S(8, 0), 12034}, {S(9, 0), 120034}}));
  EXPECT_EQ(parse("12-34", 0), Cands{});
  MDB_house_number out[1];
  EXPECT_EQ(MDB_parse_house_number(static_cast<const char*>(nullptr), out, 1), 0);
}

// Digit runs longer than 32 bits saturate instead of wrapping (2^32 would
// otherwise read as 0), and so do numbers built from them.
TEST(MdbHouseNumber, LongDigitRunsSaturate) {
  EXPECT_EQ(parse("4294967296"), (Cands{{S(0), INT32_MAX}}));
  EXPECT_EQ(parse("99999999999999999999999"), (Cands{{S(0), INT32_MAX}}));
  EXPECT_EQ(parse("2147483647"), (Cands{{S(0), INT32_MAX}}));
  EXPECT_EQ(parse("214748364"), (Cands{{S(0), 214748364}}));
  EXPECT_EQ(parse("3000000N1"), (Cands{{S(15), INT32_MAX}, {S(7, 0), INT32_MAX}}));
  EXPECT_EQ(parse("N9999999999W1"), (Cands{{S(8, 0), INT32_MAX}, {S(9, 0), INT32_MAX}, {S(10, 0), INT32_MAX}}));
  EXPECT_EQ(parse("ZZZ99999999999"), (Cands{{S(16, 2), INT32_MAX}, {S(16, 3), INT32_MAX}}));
}

TEST(MdbHouseNumber, FormatEveryKind) {
  const struct {
    int32_t n;
    int style;
    const char* want;
  } cases[] = {
      {123, S(0), "123"},          {-45, S(0), "-45"},          {123, S(1, 0), "A123"},
      {123, S(2, 3), "L123"},      {123, S(3, 6), "W123"},      {123, S(4, 7), "`123"},
      {123, S(5, 0), "N123"},      {123, S(5, 3), "W123"},      {123, S(5, 4), " 123"},
      {123, S(6, 0), "123E"},      {123, S(6, 1), "123W"},      {123, S(6, 2), "123 "},
      {12345, S(7, 0), "12N345"},  {12005, S(7, 2), "12E005"},  {12345, S(8, 0), "N12W345"},
      {12345, S(8, 7), "W12S345"}, {120034, S(9, 0), "N12W0034"}, {1200034, S(10, 5), "E12N00034"},
      {1234, S(11), "12-34"},      {12034, S(12), "12-034"},    {120034, S(13), "12-0034"},
      {5, S(14), "005"},           {123, S(14), "0123"},        {1234, S(14), "01234"},
      {53045, S(15), "2B45"},      {1012, S(16, 0), "AB12"},    {1012, S(16, 1), "AB-12"},
      {28012, S(16, 2), "ABC12"},  {28012, S(16, 3), "ABC-12"}, {1012, S(16, 4), ""},
      {123, S(17), ""},            {123, S(31, 7), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(format(c.n, c.style), c.want) << c.n << " style " << c.style;
}

// Every candidate prints back as a text that parses to it again.
TEST(MdbHouseNumber, CandidatesPrintBack) {
  const char* texts[] = {"W123", "12N345", "N12W345", "12-34", "AB12", "AB-12", "ABC12", "123W", "0123", "2B45"};
  for (const char* t : texts) {
    for (auto [style, n] : parse(t)) {
      const std::string printed = format(n, style);
      const Cands again = parse(printed.c_str());
      EXPECT_NE(std::find(again.begin(), again.end(), std::make_pair(style, n)), again.end())
          << t << " -> style " << style << " prints " << printed;
    }
  }
}

TEST(MdbHouseNumber, TextIsCutToTheBuffer) {
  EXPECT_EQ(format(12345, S(8, 0), 4), "N12");
  EXPECT_EQ(format(12345, S(8, 0), 1), "");
  EXPECT_EQ(format(12345, S(8, 0), 0), "x");  // size 0: nothing written
  // Any number in any style fits 15 characters.
  const int32_t numbers[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 999, INT32_MAX};
  for (int style = 0; style < 256; ++style)
    for (int32_t n : numbers) EXPECT_LE(format(n, style, 64).size(), MDB_HN_TEXT_MAX) << n << " style " << style;
}

}  // namespace
