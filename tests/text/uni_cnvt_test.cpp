// Conversions between UTF-8, UTF-16, UTF-32 and the table code pages: sample
// mappings of every page, the unmappable replacements, ill-formed UTF-8, the
// whole-character truncation rule and the size queries.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/tsk_except.h"
#include "platform/plat_mem.h"
#include "support/sandbox.h"
#include "text/uni_cnvt.h"

namespace {

// Converts a terminated source and answers the destination bytes (without
// the terminator) and the result; `size` limits the destination.
struct Result {
  bool ok;
  std::string bytes;
  int out_size;
};

// Runs UNI_cnvt with `size` as the destination limit and keeps the reported size. The answered
// bytes drop the final terminator unit, whose width follows the target encoding: 2 bytes for
// UTF-16, 4 for UTF-32, 1 otherwise. For example, "ab" to UTF-16 reports 6, so the answered bytes
// are the first 4.
Result convert(const void* src, int from, int to, int size = 256) {
  // The 8 '#' bytes past the limit act as a guard, so a write beyond `size` shows up in the check
  // below.
  std::vector<char> dst(size + 8, '#');
  // -1 stays only if UNI_cnvt never stores a size, which makes the answered bytes empty.
  int out = -1;
  bool ok = UNI_cnvt(src, from, to, size, dst.data(), &out);
  int unit = to == UNI_CP_UTF16 ? 2 : to == UNI_CP_UTF32 ? 4 : 1;
  // When `out` is at most one unit (only a terminator, or nothing), the answered bytes are empty.
  Result r{ok, std::string(dst.data(), out > unit ? out - unit : 0), out};
  EXPECT_EQ(dst[size], '#') << "wrote past the destination";
  // A reported size of 0, as with a zero limit, has no terminator to check.
  if (out >= unit) {
    // The last `unit` bytes counted in the reported size must all be zero: the output is always
    // terminated within what it reports.
    EXPECT_EQ(std::string(dst.data() + out - unit, unit), std::string(unit, '\0'));
  }
  return r;
}

// The units are reinterpreted in host byte order, matching how the conversion results are
// compared.
std::string bytes16(std::u16string_view s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}
std::string bytes32(std::u32string_view s) {
  return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 4);
}

// ---- sample mappings of every table code page --------------------------------

struct Sample {
  int cp;
  // Two bytes for double-byte pages, lead byte first; one byte otherwise.
  const char* code;  // the character's bytes in the page
  char16_t utf16;
};

const Sample kSamples[] = {
    {437, "\x80", 0x00C7},     {437, "\xE1", 0x00DF},     {437, "\xB0", 0x2591},
    {874, "\xA1", 0x0E01},     {874, "\x80", 0x20AC},     {932, "\x82\xA0", 0x3042},
    {932, "\xB1", 0xFF71},     {932, "\x88\x9F", 0x4E9C}, {932, "\x81\x40", 0x3000},
    {932, "\x82\x60", 0xFF21}, {936, "\xB0\xA1", 0x554A}, {936, "\x81\x40", 0x4E02},
    {936, "\xA1\xA1", 0x3000}, {949, "\xB0\xA1", 0xAC00}, {949, "\x81\x41", 0xAC02},
    {950, "\xA4\x40", 0x4E00}, {950, "\xA1\x40", 0x3000}, {1250, "\xA3", 0x0141},
    {1250, "\x8A", 0x0160},    {1251, "\xC0", 0x0410},    {1251, "\xB8", 0x0451},
    {1252, "\x80", 0x20AC},    {1252, "\xE9", 0x00E9},    {1252, "\x8A", 0x0160},
    {1253, "\xC1", 0x0391},    {1254, "\xD0", 0x011E},    {1256, "\xC7", 0x0627},
    {1257, "\xC0", 0x0104},    {65000, "\x10", 0x00A0},   {65000, "\x30", 0xE100},
    {65000, "\x41", 'A'},      {65000, "\x80", 0xE000},   {65000, "\xBC", 0xE03C},
};

TEST(UniCnvt, SampleMappingsOfEveryPageRoundTrip) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(testing::Message() << "code page " << s.cp << " U+" << std::hex << int(s.utf16));
    // The ASCII letters on both sides must come through unchanged around single- and double-byte
    // codes.
    std::string text = std::string("A") + s.code + "z";
    // For 65000 the code is converted alone, so `want` holds just its one unit.
    if (s.cp == 65000) text = s.code;  // no lower-case letters in the map-label set
    std::u16string want = s.cp == 65000 ? std::u16string(1, s.utf16) : std::u16string(u"A") + s.utf16 + u"z";

    Result r16 = convert(text.c_str(), s.cp, UNI_CP_UTF16);
    EXPECT_TRUE(r16.ok);
    EXPECT_EQ(r16.bytes, bytes16(want));
    // Converting back from UTF-16 must give the page bytes exactly.
    Result back = convert(want.c_str(), UNI_CP_UTF16, s.cp);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.bytes, text);

    Result r8 = convert(text.c_str(), s.cp, UNI_CP_UTF8);
    EXPECT_TRUE(r8.ok);
    // The UTF-8 form is not compared byte for byte. Only its round trip to the page is checked.
    Result back8 = convert(r8.bytes.c_str(), UNI_CP_UTF8, s.cp);
    EXPECT_TRUE(back8.ok);
    EXPECT_EQ(back8.bytes, text);

    Result r32 = convert(text.c_str(), s.cp, UNI_CP_UTF32);
    EXPECT_TRUE(r32.ok);
    EXPECT_EQ(r32.bytes.size(), want.size() * 4);
    // Rebuilds a terminated UTF-32 text of want.size() units from the bytes, so it can be
    // converted back.
    std::u32string wide32(reinterpret_cast<const char32_t*>(r32.bytes.data()), want.size());
    Result back32 = convert(wide32.c_str(), UNI_CP_UTF32, s.cp);
    EXPECT_TRUE(back32.ok);
    EXPECT_EQ(back32.bytes, text);

    char16_t u = 0;
    uint32_t code = 0;
    // The single-code functions take a double-byte code as lead * 256 + trail. For example,
    // "\x82\xA0" becomes 0x82 * 256 + 0xA0 = 0x82A0. s.code[1] is nonzero only for two-byte codes.
    uint32_t want_code = static_cast<uint8_t>(s.code[0]);
    if (s.code[1]) want_code = want_code * 256 + static_cast<uint8_t>(s.code[1]);
    EXPECT_TRUE(UNI_cp_char_to_utf16(want_code, s.cp, &u));
    EXPECT_EQ(u, s.utf16);
    EXPECT_TRUE(UNI_utf16_char_to_cp(s.utf16, s.cp, &code));
    EXPECT_EQ(code, want_code);
  }
}

TEST(UniCnvt, UnmappableCharacters) {
  // Written: '?' and false; read: U+FFFD and false.
  EXPECT_EQ(convert(u"\u0141", UNI_CP_UTF16, 1252).bytes, "L");
  // L with stroke has no 1252 code but folds to its base letter 'L', and folding does not count as
  // a failure.
  EXPECT_TRUE(convert(u"\u0141", UNI_CP_UTF16, 1252).ok);
  // 1251 writes '?' and answers false, yet the characters around it are still converted.
  Result r = convert(u"x\u0141y", UNI_CP_UTF16, 1251);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.bytes, "x?y");
  // 0x81 has no mapping in 1252, so reading it gives U+FFFD.
  r = convert("a\x81" "b", 1252, UNI_CP_UTF16);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.bytes, bytes16(u"a\uFFFDb"));
  r = convert("\xDB", 874, UNI_CP_UTF8);
  EXPECT_FALSE(r.ok);
  // U+FFFD in UTF-8 is EF BF BD.
  EXPECT_EQ(r.bytes, "\xEF\xBF\xBD");
  r = convert(u"\u4E00", UNI_CP_UTF16, 1252);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.bytes, "?");
  r = convert(u"a", UNI_CP_UTF16, 65000);  // no lower case in the map-label set
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.bytes, "?");
  r = convert("\x01", 65000, UNI_CP_UTF16);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.bytes, bytes16(u"\uFFFD"));
  // 1252 writes the folded base letter before its own table: Z-caron is 0x8E
  // in 1252 but becomes Z.
  EXPECT_EQ(convert(u"\u017D\u017E\u0160", UNI_CP_UTF16, 1252).bytes, "Zz\x8A");
  // The fold table is indexed from 0 to UNI_FOLD_1252_COUNT - 1, with fields `ch` (the character)
  // and `base` (the letter written).
  EXPECT_EQ(UNI_fold_1252[0].ch, 0x0170);
  EXPECT_EQ(UNI_fold_1252[UNI_FOLD_1252_COUNT - 1].base, 'z');
}

TEST(UniCnvt, DoubleBytePages) {
  // Lead byte plus trail byte form one code; a lone lead byte before the
  // terminator is looked up as a single code.
  Result r = convert("\x82\xA0\x82", 932, UNI_CP_UTF16);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.bytes, bytes16(u"\u3042\uFFFD"));
  int size = 0;
  // A zero limit with a null destination only measures. 932 "\x82\xA0" plus 'a' gives two UTF-16
  // units.
  UNI_cnvt("\x82\xA0" "a", 932, UNI_CP_UTF16, 0, nullptr, &size);
  EXPECT_EQ(size, 6);  // two units and the terminator
  EXPECT_TRUE(UNI_is_lead_byte(0x82, 932));
  EXPECT_FALSE(UNI_is_lead_byte(0xA0, 932));
  EXPECT_TRUE(UNI_is_lead_byte(0x81, 936));
  EXPECT_FALSE(UNI_is_lead_byte(0x82, 1252));
  EXPECT_FALSE(UNI_is_lead_byte(0x82, UNI_CP_UTF8));
  // A double-byte code needs room for both bytes and the terminator.
  r = convert(u"a\u3042", UNI_CP_UTF16, 932, 3);
  EXPECT_EQ(r.bytes, "a");
  EXPECT_EQ(r.out_size, 2);
  r = convert(u"a\u3042", UNI_CP_UTF16, 932, 4);
  EXPECT_EQ(r.bytes, "a\x82\xA0");
  // Between two double-byte pages, through UTF-16.
  r = convert("\xB0\xA1", 936, 932);
  EXPECT_FALSE(r.ok);  // U+554A has no code in 932
  r = convert("\x81\x40", 936, 932);  // U+4E02 has none either
  EXPECT_EQ(r.bytes, "?");
  r = convert("\xA1\x40", 950, 932);  // ideographic space
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, "\x81\x40");
}

TEST(UniCnvt, SingleCodeQueries) {
  EXPECT_TRUE(UNI_cp_is_alpha(0xE9, 1252));
  EXPECT_TRUE(UNI_cp_is_lower(0xE9, 1252));
  EXPECT_FALSE(UNI_cp_is_alpha(0x81, 1252));
  EXPECT_TRUE(UNI_cp_is_digit(0x824F, 932));  // full-width digit zero
  EXPECT_TRUE(UNI_cp_is_alnum(0xB0A1, 949));
  EXPECT_TRUE(UNI_cp_is_ascii('q', 437));
  EXPECT_FALSE(UNI_cp_is_ascii(0x80, 437));
  EXPECT_EQ(UNI_cp_to_lower(0xC0, 1252), 0xE0u);
  EXPECT_EQ(UNI_cp_to_upper(0xE0, 1251), 0xC0u);
  // Case mapping works on whole double-byte codes: full-width A (0x8260) maps to full-width a
  // (0x8281).
  EXPECT_EQ(UNI_cp_to_lower(0x8260, 932), 0x8281u);  // full-width A -> a
  EXPECT_EQ(UNI_cp_to_upper('a', 932), static_cast<uint32_t>('A'));
  EXPECT_EQ(UNI_cp_to_lower('A', 65000), static_cast<uint32_t>('A'));  // 'a' has no code there
  // A code with no mapping comes back unchanged.
  EXPECT_EQ(UNI_cp_to_upper(0x81, 1252), 0x81u);
  char16_t u;
  EXPECT_FALSE(UNI_cp_char_to_utf16('a', 1255, &u));  // not a table page
  EXPECT_EQ(u, 0xFFFD);
  // UTF-16 as a "page" passes the value through unchanged.
  EXPECT_TRUE(UNI_cp_char_to_utf16(0x1234, UNI_CP_UTF16, &u));
  EXPECT_EQ(u, 0x1234);
  // The answer is the page's index in the table, or -1 when the page is absent. 437 is at index 0
  // and 1252 at index 13.
  EXPECT_EQ(UNI_find_code_page(437), 0);
  EXPECT_EQ(UNI_find_code_page(1252), 13);
  EXPECT_EQ(UNI_find_code_page(1255), -1);
  EXPECT_TRUE(UNI_is_code_page_supported(65003));
  EXPECT_TRUE(UNI_is_code_page_supported(949));
  EXPECT_FALSE(UNI_is_code_page_supported(65004));
}

// ---- UTF-8 ------------------------------------------------------------------------

TEST(UniCnvt, IllFormedUtf8EndsTheText) {
  // Covers overlong forms, surrogates, values above U+10FFFF, five- and six-byte forms, lone
  // continuation bytes, a bad continuation byte and sequences cut short by the terminator.
  const char* bad[] = {
      "\xC0\x80",         "\xC1\xBF",         "\xE0\x80\x80",     "\xE0\x9F\xBF",
      "\xF0\x80\x80\x80", "\xF0\x8F\xBF\xBF", "\xED\xA0\x80",     "\xED\xBF\xBF",
      "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8\x88\x80\x80\x80",
      "\xFC\x84\x80\x80\x80\x80",             "\x80",             "\xBF",
      "\xE2\x28\xA1",     "\xE2\x82",         "\xC2",             "\xF0\x9F\x98",
  };
  for (const char* seq : bad) {
    SCOPED_TRACE(testing::PrintToString(std::string(seq)));
    // An exactly sized heap copy: the checker must not read past it.
    std::string text = std::string("ab") + seq;
    std::unique_ptr<char[]> src(new char[text.size() + 1]);
    std::memcpy(src.get(), text.c_str(), text.size() + 1);
    Result r16 = convert(src.get(), UNI_CP_UTF8, UNI_CP_UTF16);
    EXPECT_FALSE(r16.ok);
    EXPECT_EQ(r16.bytes, bytes16(u"ab"));
    Result r32 = convert(src.get(), UNI_CP_UTF8, UNI_CP_UTF32);
    EXPECT_FALSE(r32.ok);
    EXPECT_EQ(r32.bytes, bytes32(U"ab"));
    Result rcp = convert(src.get(), UNI_CP_UTF8, 1252);
    EXPECT_FALSE(rcp.ok);
    EXPECT_EQ(rcp.bytes, "ab");
    char16_t u = 0;
    // Decoding directly at the bad sequence consumes nothing.
    EXPECT_EQ(UNI_utf8_decode(src.get() + 2, &u), 0);
  }
}

TEST(UniCnvt, Utf8Legality) {
  struct Case {
    const char* bytes;
    int length;
    bool legal;
  } cases[] = {
      {"A", 1, true},              {"\x80", 1, false},          {"\xC2\x80", 2, true},
      {"\xC1\x80", 2, false},      {"\xE0\xA0\x80", 3, true},   {"\xE0\x9F\x80", 3, false},
      {"\xED\x9F\xBF", 3, true},   {"\xED\xA0\x80", 3, false},  {"\xEF\xBF\xBF", 3, true},
      {"\xF0\x90\x80\x80", 4, true}, {"\xF0\x8F\x80\x80", 4, false},
      {"\xF4\x8F\xBF\xBF", 4, true}, {"\xF4\x90\x80\x80", 4, false},
      {"\xE2\x82\x41", 3, false},  {"\xE2\x82\xAC", 2, false},  {"", 0, false},
  };
  // The length is passed separately. "\xE2\x82\xAC" with length 2 is illegal because the length
  // cuts the character, and length 0 is never legal.
  for (const Case& k : cases)
    EXPECT_EQ(UNI_utf8_is_legal(reinterpret_cast<const uint8_t*>(k.bytes), k.length), k.legal)
        << testing::PrintToString(std::string(k.bytes));
}

TEST(UniCnvt, Utf8DecodeAndEncode) {
  struct Case {
    const char* bytes;
    int length;
    char32_t value;
  } cases[] = {
      {"A", 1, 'A'},               {"\xC3\xA9", 2, 0xE9},           {"\xE2\x82\xAC", 3, 0x20AC},
      {"\xEF\xBF\xBF", 3, 0xFFFF}, {"\xF0\x9F\x98\x80", 4, 0xFFFD}, {"\xF4\x8F\xBF\xBF", 4, 0xFFFD},
  };
  // Four-byte sequences report their full length but decode to U+FFFD, in both the UTF-16 and the
  // 32-bit decoder.
  for (const Case& k : cases) {
    char16_t u = 0;
    char32_t v = 0;
    EXPECT_EQ(UNI_utf8_decode(k.bytes, &u), k.length);
    EXPECT_EQ(UNI_utf8_decode32(k.bytes, &v), k.length);
    EXPECT_EQ(u, static_cast<char16_t>(k.value));
    EXPECT_EQ(v, k.value);
  }
  struct Enc {
    uint32_t cp;
    const char* bytes;
    bool ok;
  } encs[] = {
      {0x7F, "\x7F", true},          {0x80, "\xC2\x80", true},          {0x7FF, "\xDF\xBF", true},
      {0x800, "\xE0\xA0\x80", true}, {0xFFFF, "\xEF\xBF\xBF", true},    {0x10000, "\xF0\x90\x80\x80", true},
      {0x10FFFF, "\xF4\x8F\xBF\xBF", true}, {0x110000, "\xEF\xBF\xBD", false},
  };
  // Four bytes hold the longest form. A value past U+10FFFF writes the three-byte replacement and
  // answers false.
  for (const Enc& e : encs) {
    char out[4];
    int n = 0;
    EXPECT_EQ(UNI_utf8_encode(e.cp, out, &n), e.ok);
    EXPECT_EQ(std::string(out, n), e.bytes) << std::hex << e.cp;
  }
}

TEST(UniCnvt, CharactersBeyondTheBmp) {
  // UTF-8 four-byte characters become U+FFFD in UTF-16 and UTF-32.
  Result r = convert("a\xF0\x9F\x98\x80" "b", UNI_CP_UTF8, UNI_CP_UTF16);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.bytes, bytes16(u"a\uFFFDb"));
  r = convert(U"a\U0001F600", UNI_CP_UTF32, UNI_CP_UTF8);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, "a\xF0\x9F\x98\x80");
  // An explicit array is used because a u32 literal cannot hold 0x110000.
  const char32_t beyond[] = {'a', 0x110000, 0};
  r = convert(beyond, UNI_CP_UTF32, UNI_CP_UTF8);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.bytes, "a\xEF\xBF\xBD");
  // A UTF-32 value beyond the BMP never turns into a different character.
  r = convert(U"a\U0001F600", UNI_CP_UTF32, UNI_CP_UTF16);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.bytes, bytes16(u"a\uFFFD"));
  // Unpaired surrogates of wide text are written one by one.
  r = convert(u"\xD83D", UNI_CP_UTF16, UNI_CP_UTF8);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, "\xED\xA0\xBD");
}

// ---- sizes and truncation --------------------------------------------------------

TEST(UniCnvt, WholeCharactersOnlyAndAlwaysTerminated) {
  struct Case {
    const void* src;
    // `size` is the destination limit in bytes. `out_size` is the reported size including the
    // terminator.
    int from, to, size;
    std::string want;
    int out_size;
  } cases[] = {
      // 3-byte characters into 4 bytes: one character and the terminator.
      {u"\u20AC\u20AC", UNI_CP_UTF16, UNI_CP_UTF8, 4, "\xE2\x82\xAC", 4},
      {u"\u20AC\u20AC", UNI_CP_UTF16, UNI_CP_UTF8, 3, "", 1},
      {u"abc", UNI_CP_UTF16, UNI_CP_UTF8, 1, "", 1},
      {u"abc", UNI_CP_UTF16, UNI_CP_UTF8, 0, "", 0},
      {"abc", UNI_CP_UTF8, UNI_CP_UTF16, 6, bytes16(u"ab"), 6},
      {"abc", UNI_CP_UTF8, UNI_CP_UTF16, 5, bytes16(u"a"), 4},  // whole units only
      {"abc", UNI_CP_UTF8, UNI_CP_UTF16, 1, "", 0},
      {"abc", UNI_CP_UTF8, UNI_CP_UTF32, 11, bytes32(U"a"), 8},
      {u"abc", UNI_CP_UTF16, 1252, 3, "ab", 3},
      // The same encoding on both sides is a copy; UTF-8 is never cut inside
      // a character.
      {"a\xE2\x82\xAC" "b", UNI_CP_UTF8, UNI_CP_UTF8, 3, "a", 2},
      {"a\xE2\x82\xAC" "b", UNI_CP_UTF8, UNI_CP_UTF8, 5, "a\xE2\x82\xAC", 5},
      {"a\xE2\x82\xAC" "b", UNI_CP_UTF8, UNI_CP_UTF8, 64, "a\xE2\x82\xAC" "b", 6},
      {"a\x82\xA0" "b", 932, 932, 3, "a", 2},
      {"abcdef", 1252, 1252, 4, "abc", 4},
      {u"abcdef", UNI_CP_UTF16, UNI_CP_UTF16, 7, bytes16(u"ab"), 6},
      {U"abc", UNI_CP_UTF32, UNI_CP_UTF32, 9, bytes32(U"a"), 8},
  };
  // Worked case: "abc" to UTF-16 with limit 5. "a" takes 2 bytes and the terminator 2, a total of
  // 4. "ab" would need 6, so the result is "a" with size 4. A limit of 1 cannot hold a UTF-16
  // terminator at all, giving size 0.
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.from << "->" << k.to << " size " << k.size);
    Result r = convert(k.src, k.from, k.to, k.size);
    EXPECT_EQ(r.bytes, k.want);
    EXPECT_EQ(r.out_size, k.out_size);
  }
}

TEST(UniCnvt, SizeQueryMatchesTheConversionForEveryPair) {
  // A text every encoding can hold, plus one each table page holds.
  const int pages[] = {UNI_CP_UTF8, UNI_CP_UTF16, UNI_CP_UTF32, 437,  874,  932,  936,  949,
                       950,         1250,         1251,         1252, 1253, 1254, 1256, 1257};
  for (int from : pages) {
    for (int to : pages) {
      SCOPED_TRACE(testing::Message() << from << "->" << to);
      // The source is built by converting ASCII text from UTF-16 into the `from` encoding.
      Result ascii16 = convert(u"Road 66/A?", UNI_CP_UTF16, from);
      // Four zero bytes terminate the source whatever the unit width of `from`.
      std::string src = ascii16.bytes + std::string(4, '\0');
      int needed = 0;
      // The first call only measures. The second gets exactly the measured limit and must fill it
      // without losing anything.
      bool ok_measure = UNI_cnvt(src.data(), from, to, 0, nullptr, &needed);
      std::vector<char> dst(needed + 4, '#');
      int written = 0;
      bool ok = UNI_cnvt(src.data(), from, to, needed, dst.data(), &written);
      EXPECT_TRUE(ok);
      EXPECT_EQ(ok, ok_measure);
      EXPECT_EQ(written, needed);
      // Converting back to UTF-16 checks the content, not just the sizes.
      Result back = convert(dst.data(), to, UNI_CP_UTF16);
      EXPECT_EQ(back.bytes, bytes16(u"Road 66/A?"));
    }
  }
}

TEST(UniCnvt, MixedTextRoundTrips) {
  // Every character lies in the BMP, so no step replaces anything with U+FFFD.
  const std::u16string text = u"Stra\u00DFe \u20AC5 \u0416\u0438\u0437\u043D\u044C \u6771\u4EAC \uD55C\uAD6D";
  Result u8 = convert(text.c_str(), UNI_CP_UTF16, UNI_CP_UTF8, 512);
  EXPECT_TRUE(u8.ok);
  Result u32 = convert(u8.bytes.c_str(), UNI_CP_UTF8, UNI_CP_UTF32, 512);
  EXPECT_TRUE(u32.ok);
  // Four bytes per unit, giving the count of UTF-32 units.
  std::u32string w32(reinterpret_cast<const char32_t*>(u32.bytes.data()), u32.bytes.size() / 4);
  Result back = convert(w32.c_str(), UNI_CP_UTF32, UNI_CP_UTF16, 512);
  EXPECT_TRUE(back.ok);
  EXPECT_EQ(back.bytes, bytes16(text));
}

TEST(UniCnvt, ConvertsInPlace) {
  // The destination is the source's own buffer.
  char buf[32] = "caf\xE9";
  int out = 0;
  // Reported size 10: four UTF-16 units of 2 bytes each plus a 2-byte terminator.
  EXPECT_TRUE(UNI_cnvt(buf, 1252, UNI_CP_UTF16, sizeof buf, buf, &out));
  EXPECT_EQ(out, 10);
  EXPECT_EQ(std::string(buf, 8), bytes16(u"caf\u00E9"));
  // The UTF-16 text in `buf` is converted back to UTF-8 in the same buffer.
  EXPECT_TRUE(UNI_cnvt_from_utf16(reinterpret_cast<char16_t*>(buf), UNI_CP_UTF8, sizeof buf, buf, &out));
  EXPECT_EQ(std::string(buf), "caf\xC3\xA9");
  EXPECT_TRUE(UNI_cnvt_to_utf16(buf, UNI_CP_UTF8, sizeof buf, reinterpret_cast<char16_t*>(buf), &out));
  EXPECT_EQ(std::string(buf, 8), bytes16(u"caf\u00E9"));
}

TEST(UniCnvt, MultiByteToWideCopy) {
  // The returned copy is allocated and must be released with plat::mem_free.
  char16_t* w = TXT_mb_to_wide("\x82\xA0x", 932);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::u16string(w), u"\u3042x");
  plat::mem_free(w);
  // Empty input still gives a non-null, empty, terminated copy.
  w = TXT_mb_to_wide("", 1252);
  EXPECT_EQ(std::u16string(w), u"");
  plat::mem_free(w);
}

// Tests in this fixture expect bad calls to throw TSK_assertion.
class UniCnvtErrors : public vektest::PlatformSandbox {};

TEST_F(UniCnvtErrors, UnsupportedCodePageAsserts) {
  char dst[8];
  // The out-size pointer may be null. The page check is what throws here.
  EXPECT_THROW(UNI_cnvt("a", 1255, UNI_CP_UTF16, sizeof dst, dst, nullptr), TSK_assertion);
  EXPECT_THROW(UNI_cnvt(u"a", UNI_CP_UTF16, 65004, sizeof dst, dst, nullptr), TSK_assertion);
  EXPECT_THROW(TXT_mb_to_wide(nullptr, 1252), TSK_assertion);
}

}  // namespace
