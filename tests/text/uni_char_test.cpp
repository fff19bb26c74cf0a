// Character classes, case mapping and bidi classes over the property tables,
// the wide-text primitives and the UTF-8 text helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "kernel/tsk_except.h"
#include "support/sandbox.h"
#include "text/uni_char.h"

namespace {

struct CharProps {
  uint32_t c;
  int category;
  int bidi;
};

// Values as of Unicode 4.0.0, which the tables hold.
const CharProps kProps[] = {
    {'A', UNI_CAT_Lu, UNI_BIDI_L},         {'z', UNI_CAT_Ll, UNI_BIDI_L},
    {'7', UNI_CAT_Nd, UNI_BIDI_EN},        {' ', UNI_CAT_Zs, UNI_BIDI_WS},
    {0x09, UNI_CAT_Cc, UNI_BIDI_S},        {0x0A, UNI_CAT_Cc, UNI_BIDI_B},
    {'+', UNI_CAT_Sm, UNI_BIDI_ET},        {'-', UNI_CAT_Pd, UNI_BIDI_ET},
    {'/', UNI_CAT_Po, UNI_BIDI_ES},        {',', UNI_CAT_Po, UNI_BIDI_CS},
    {0x00DF, UNI_CAT_Ll, UNI_BIDI_L},      {0x01C5, UNI_CAT_Lt, UNI_BIDI_L},
    {0x02B0, UNI_CAT_Lm, UNI_BIDI_L},      {0x0300, UNI_CAT_Mn, UNI_BIDI_NSM},
    {0x05D0, UNI_CAT_Lo, UNI_BIDI_R},      {0x0627, UNI_CAT_Lo, UNI_BIDI_AL},
    {0x0660, UNI_CAT_Nd, UNI_BIDI_AN},     {0x20AC, UNI_CAT_Sc, UNI_BIDI_ET},
    {0x2028, UNI_CAT_Zl, UNI_BIDI_WS},     {0x2029, UNI_CAT_Zp, UNI_BIDI_B},
    {0x202A, UNI_CAT_Cf, UNI_BIDI_LRE},    {0x202B, UNI_CAT_Cf, UNI_BIDI_RLE},
    {0x202C, UNI_CAT_Cf, UNI_BIDI_PDF},    {0x202D, UNI_CAT_Cf, UNI_BIDI_LRO},
    {0x202E, UNI_CAT_Cf, UNI_BIDI_RLO},    {0x200B, UNI_CAT_Zs, UNI_BIDI_BN},
    {0x4E00, UNI_CAT_Lo, UNI_BIDI_L},      {0xAC00, UNI_CAT_Lo, UNI_BIDI_L},
    {0xD800, UNI_CAT_Cs, UNI_BIDI_L},      {0xE000, UNI_CAT_Co, UNI_BIDI_L},
    {0x0237, UNI_CAT_Cn, UNI_BIDI_NONE},   {0x20B2, UNI_CAT_Cn, UNI_BIDI_NONE},
    {0xFFFF, UNI_CAT_Cn, UNI_BIDI_NONE},   {0x0488, UNI_CAT_Me, UNI_BIDI_NSM},
    {0x0903, UNI_CAT_Mc, UNI_BIDI_L},      {0x2160, UNI_CAT_Nl, UNI_BIDI_L},
    {0x00B2, UNI_CAT_No, UNI_BIDI_EN},     {'(', UNI_CAT_Ps, UNI_BIDI_ON},
    {')', UNI_CAT_Pe, UNI_BIDI_ON},        {'_', UNI_CAT_Pc, UNI_BIDI_ON},
    {'^', UNI_CAT_Sk, UNI_BIDI_ON},        {0x00A9, UNI_CAT_So, UNI_BIDI_ON},
    {0x00AB, UNI_CAT_Pi, UNI_BIDI_ON},     {0x00BB, UNI_CAT_Pf, UNI_BIDI_ON},
};

// Checks every kProps row against both lookups. The rows include edge cases: unassigned code
// points such as 0x0237, 0x20B2 and 0xFFFF give UNI_CAT_Cn with UNI_BIDI_NONE, and a surrogate
// (0xD800) and a private-use point (0xE000) still get bidi class L.
TEST(UniProps, CategoryAndBidiClass) {
  for (const CharProps& p : kProps) {
    // The hex code point goes into the failure message, so a failing row names its character, for
    // example U+5d0.
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << p.c);
    EXPECT_EQ(UNI_get_category(p.c), p.category);
    EXPECT_EQ(UNI_get_bidi_class(p.c), p.bidi);
  }
}

// The class answers follow the general category. Titlecase 0x01C5 counts as alpha but as neither
// upper nor lower. Arabic-Indic 0x0660 counts as a digit. The letter number 0x2160 (Nl) counts as
// none of the five classes.
TEST(UniProps, ClassTestsFollowTheCategory) {
  struct Case {
    uint32_t c;
    bool alpha, alnum, digit, upper, lower;
  } cases[] = {
      {'A', true, true, false, true, false},       {'q', true, true, false, false, true},
      {'5', false, true, true, false, false},      {0x01C5, true, true, false, false, false},
      {0x0660, false, true, true, false, false},   {0x2160, false, false, false, false, false},
      {0x4E00, true, true, false, false, false},   {'!', false, false, false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << k.c);
    EXPECT_EQ(UNI_is_alpha(k.c), k.alpha);
    EXPECT_EQ(UNI_is_alnum(k.c), k.alnum);
    EXPECT_EQ(UNI_is_digit(k.c), k.digit);
    EXPECT_EQ(UNI_is_upper(k.c), k.upper);
    EXPECT_EQ(UNI_is_lower(k.c), k.lower);
  }
  // The boundary of the ASCII test: 127 is inside and 128 is outside.
  EXPECT_TRUE(UNI_is_ascii(127));
  EXPECT_FALSE(UNI_is_ascii(128));
}

TEST(UniProps, SpaceSets) {
  // The space set has the controls 0x09 to 0x0D, the no-break spaces 0xA0 and 0x202F, and 0x180E
  // and 0x200B. It leaves out 0x1C to 0x1F, 0x85, 0x200C and 0xFEFF. Each value is checked on its
  // own, so a failure names its code point.
  const uint32_t spaces[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xA0, 0x1680, 0x180E, 0x2000,
                             0x2005, 0x200A, 0x200B, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  const uint32_t not_spaces[] = {0x1C, 0x1D, 0x1E, 0x1F, 0x85, 0x00, 0x08, 0x0E, 'a', 0x200C, 0xFEFF};
  for (uint32_t c : spaces) EXPECT_TRUE(UNI_is_space(c)) << std::hex << c;
  for (uint32_t c : not_spaces) EXPECT_FALSE(UNI_is_space(c)) << std::hex << c;
}

// Mapping is one unit to one unit. Characters whose full mapping would expand (0x00DF, 0x0149,
// 0x1F50, 0xFB00) map to themselves. 0x0130 lowers to 'i' and 0x0131 uppers to 'I', and neither is
// mapped back.
TEST(UniProps, CaseMappingIncludingTheSpecialCases) {
  struct Case {
    uint32_t c, lower, upper;
  } cases[] = {
      {'A', 'a', 'A'},            {'a', 'a', 'A'},            {0x00DF, 0x00DF, 0x00DF},
      {0x00B5, 0x00B5, 0x039C},   {0x0130, 0x0069, 0x0130},   {0x0131, 0x0131, 'I'},
      {0x212B, 0x00E5, 0x212B},   {0x2126, 0x03C9, 0x2126},   {0x212A, 'k', 0x212A},
      {0x017F, 0x017F, 'S'},      {0x1FBE, 0x1FBE, 0x0399},   {0x1F80, 0x1F80, 0x1F88},
      {0x1F88, 0x1F80, 0x1F88},   {0x1FAF, 0x1FA7, 0x1FAF},   {0x1FB3, 0x1FB3, 0x1FBC},
      {0x1FBC, 0x1FB3, 0x1FBC},   {0x1FFC, 0x1FF3, 0x1FFC},   {0x0149, 0x0149, 0x0149},
      {0x1F50, 0x1F50, 0x1F50},   {0xFB00, 0xFB00, 0xFB00},   {0x01C4, 0x01C6, 0x01C4},
      {0x01C5, 0x01C6, 0x01C4},   {0x01C6, 0x01C6, 0x01C4},   {0x0410, 0x0430, 0x0410},
      {0xFF21, 0xFF41, 0xFF21},   {0x24B6, 0x24D0, 0x24B6},   {0x03C2, 0x03C2, 0x03A3},
      // Mappings whose other side came after 4.0 stay unmapped.
      {0x10A0, 0x10A0, 0x10A0},   {0x0180, 0x0180, 0x0180},   {0x13A0, 0x13A0, 0x13A0},
      {'1', '1', '1'},            {0x4E00, 0x4E00, 0x4E00},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << k.c);
    EXPECT_EQ(UNI_to_lower(k.c), k.lower);
    EXPECT_EQ(UNI_to_upper(k.c), k.upper);
  }
  // A delta is the signed offset added to the code point, and 0 means no mapping. For example,
  // 0x00B5 + 743 = 0x039C, and 0x212A - 8383 = 0x6B, which is 'k'.
  EXPECT_EQ(UNI_get_lower_delta('A'), 32);
  EXPECT_EQ(UNI_get_upper_delta('a'), -32);
  EXPECT_EQ(UNI_get_upper_delta(0x00B5), 743);
  EXPECT_EQ(UNI_get_lower_delta(0x212A), -8383);
  EXPECT_EQ(UNI_get_lower_delta('a'), 0);
  EXPECT_EQ(UNI_get_upper_delta(0x00DF), 0);
}

// Tests under this fixture expect a failed assertion to surface as a TSK_assertion exception.
class UniPropsErrors : public vektest::PlatformSandbox {};

TEST_F(UniPropsErrors, ValuesBeyondTheBmpAssert) {
  // Only 0xFFFFFFFF passes without an assertion, and it yields UNI_CAT_NOT_BMP. Any other value
  // past 0xFFFF asserts, starting at 0x10000.
  EXPECT_EQ(UNI_get_category(0xFFFFFFFFu), UNI_CAT_NOT_BMP);  // end of scan input: silent
  EXPECT_THROW(UNI_get_category(0x10000), TSK_assertion);
  EXPECT_THROW(UNI_get_bidi_class(0x110000), TSK_assertion);
  EXPECT_THROW(UNI_get_lower_delta(0x10000), TSK_assertion);
  EXPECT_THROW(UNI_get_upper_delta(0x1F600), TSK_assertion);
  // UNI_is_alpha does not assert beyond the BMP; it answers false.
  EXPECT_FALSE(UNI_is_alpha(0x10400));
}

// ---- wide-text primitives ----------------------------------------------------

TEST(UniStr, CopyAndConcatenate) {
  char16_t buf[16];
  // The '#' fill shows which units a call wrote and which it left as they were.
  std::fill(std::begin(buf), std::end(buf), u'#');
  EXPECT_EQ(UNI_str_cpy(buf, u"abc"), buf);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_EQ(UNI_str_len(buf), 3);
  EXPECT_EQ(UNI_str_len(u""), 0);

  // ncpy of a 5-unit text with n = 3: three units, no terminator.
  std::fill(std::begin(buf), std::end(buf), u'#');
  UNI_str_ncpy(buf, u"hello", 3);
  EXPECT_EQ(std::u16string(buf, 4), u"hel#");
  // With room it stops after the terminator and does not pad.
  std::fill(std::begin(buf), std::end(buf), u'#');
  // Unlike strncpy, the copy stops after the terminator even when n leaves room. Units past the
  // terminator keep their '#'.
  UNI_str_ncpy(buf, u"hi", 8);
  EXPECT_EQ(std::u16string(buf, 4), std::u16string(u"hi\0#", 4));

  UNI_str_cpy(buf, u"ab");
  UNI_str_cat(buf, u"cd");
  EXPECT_EQ(std::u16string(buf), u"abcd");
  // Appends at most n units and then a terminator. Here 2 units of "efgh" turn "abcd" into
  // "abcdef". An n larger than the source stops at the source's end, and n = 0 changes nothing.
  UNI_str_ncat(buf, u"efgh", 2);
  EXPECT_EQ(std::u16string(buf), u"abcdef");
  UNI_str_ncat(buf, u"x", 5);
  EXPECT_EQ(std::u16string(buf), u"abcdefx");
  UNI_str_ncat(buf, u"yz", 0);
  EXPECT_EQ(std::u16string(buf), u"abcdefx");
}

TEST(UniStr, Search) {
  const char16_t* s = u"abcabc";
  EXPECT_EQ(UNI_str_chr(s, u'b'), s + 1);
  EXPECT_EQ(UNI_str_rchr(s, u'b'), s + 4);
  EXPECT_EQ(UNI_str_chr(s, u'z'), nullptr);
  EXPECT_EQ(UNI_str_rchr(s, u'z'), nullptr);
  // Searching for 0 finds the terminator, at s + 6 for this six-unit text, in both directions.
  EXPECT_EQ(UNI_str_chr(s, 0), s + 6);
  EXPECT_EQ(UNI_str_rchr(s, 0), s + 6);
  EXPECT_EQ(UNI_str_str(s, u""), s);
  EXPECT_EQ(UNI_str_str(s, u"ca"), s + 2);
  const char16_t* aab = u"aab";
  // The first try at offset 0 matches only "a", so the search has to move on and find "ab" at
  // offset 1.
  EXPECT_EQ(UNI_str_str(aab, u"ab"), aab + 1);
  EXPECT_EQ(UNI_str_str(s, u"cab!"), nullptr);
  // Counts the leading units that are not in the set. In "hello, world" the ',' stops it at 5.
  // With no unit in the set it returns the whole length, and a set unit in front gives 0.
  EXPECT_EQ(UNI_str_cspn(u"hello, world", u" ,"), 5);
  EXPECT_EQ(UNI_str_cspn(u"hello", u"xyz"), 5);
  EXPECT_EQ(UNI_str_cspn(u",x", u","), 0);
}

TEST(UniStr, Tokenizer) {
  char16_t text[] = u"  one, two,,three";
  char16_t* pos = nullptr;
  std::u16string got;
  // The position between calls lives in pos. Leading delimiters and runs such as ",," are skipped,
  // so no empty token comes back.
  for (char16_t* t = UNI_str_tok(text, u" ,", &pos); t; t = UNI_str_tok(nullptr, u" ,", &pos))
    got += std::u16string(t) + u"|";
  EXPECT_EQ(got, u"one|two|three|");
  // After the last token, pos rests on the terminator, and one more call returns null.
  EXPECT_EQ(*pos, 0);
  EXPECT_EQ(UNI_str_tok(nullptr, u" ,", &pos), nullptr);

  char16_t only_delims[] = u",,,";
  // A text of delimiters only returns null at once and leaves pos at its terminator.
  EXPECT_EQ(UNI_str_tok(only_delims, u",", &pos), nullptr);
  EXPECT_EQ(pos, only_delims + 3);
}

TEST(UniStr, CaseCopies) {
  char16_t buf[16];
  // Uses the one-to-one mapping: ß stays as it is, and µ becomes 0x039C.
  UNI_str_upper_copy(buf, u"stra\u00DFe \u00B5");
  EXPECT_EQ(std::u16string(buf), u"STRA\u00DFE \u039C");
  // 0x0130 lowers to a plain 'i', so each unit gives exactly one unit.
  UNI_str_lower_copy(buf, u"\u0130STANBUL");
  EXPECT_EQ(std::u16string(buf), u"istanbul");
}

// The expected values are only 0 and 1, so a result tells equal from unequal, not the order. For
// example, "abc" against "abd" and "abd" against "abc" both give 1. With n = 0 nothing is
// compared, so the texts count as equal.
TEST(UniStr, EqualityTests) {
  struct Case {
    const char16_t *a, *b;
    int n, cmp, ncmp, icmp, nicmp;
  } cases[] = {
      {u"abc", u"abd", 2, 1, 0, 1, 0},
      {u"abd", u"abc", 3, 1, 1, 1, 1},
      {u"abc", u"abc", 10, 0, 0, 0, 0},
      {u"ab", u"abc", 2, 1, 0, 1, 0},
      {u"ab", u"abc", 3, 1, 1, 1, 1},
      {u"abc", u"ABC", 3, 1, 1, 0, 0},
      {u"x", u"y", 0, 1, 0, 1, 0},
      {u"\u00B5", u"\u039C", 1, 1, 1, 0, 0},
      {u"stra\u00DFe", u"STRASSE", 7, 1, 1, 1, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.n);
    EXPECT_EQ(UNI_str_cmp(k.a, k.b), k.cmp);
    EXPECT_EQ(UNI_str_ncmp(k.a, k.b, k.n), k.ncmp);
    // Case-blind equality compares the one-to-one mappings. µ equals 0x039C, but "straße" never
    // equals "STRASSE" because ß does not expand.
    EXPECT_EQ(UNI_str_icmp(k.a, k.b), k.icmp);
    EXPECT_EQ(UNI_str_nicmp(k.a, k.b, k.n), k.nicmp);
  }
}

// ---- 32-bit, 8-bit and UTF-8 texts -------------------------------------------

TEST(UniUtf8Text, LengthsAndCharacterSizes) {
  EXPECT_EQ(UNI_str32_len(U"abc"), 3);
  EXPECT_EQ(UNI_str8_len("abcd"), 4);
  const struct {
    uint8_t lead;
    int size;
  } sizes[] = {{0x00, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3},
               {0xEF, 3}, {0xF0, 4}, {0xF7, 4}, {0xF8, 5}, {0xFB, 5}, {0xFC, 6}, {0xFF, 6}};
  for (auto s : sizes) {
    // The size comes from the lead byte alone. Continuation bytes 0x80 to 0xBF count as 1, 0xF8 to
    // 0xFB as 5, and 0xFC to 0xFF as 6.
    char c = static_cast<char>(s.lead);
    EXPECT_EQ(UNI_utf8_char_size(&c), s.size) << int(s.lead);
  }
  // Counts characters, not bytes: 'a' (1 byte), é (2 bytes) and € (3 bytes) make 3.
  EXPECT_EQ(UNI_utf8_len("a\xC3\xA9\xE2\x82\xAC"), 3);
  EXPECT_EQ(UNI_utf8_len(""), 0);
  // A sequence cut by the terminator ends the count without stepping past it.
  const char cut[] = {'a', '\xE2', '\x82', 0, 'x', 'y', 0};
  // 'a' counts as 1, and the cut sequence E2 82 counts as a second character. The count stops at
  // the terminator, so 'x' and 'y' are never reached.
  EXPECT_EQ(UNI_utf8_len(cut), 2);
}

TEST(UniUtf8Text, BoundedCopyKeepsWholeCharacters) {
  struct Case {
    const char* src;
    int n;
    std::string want;  // exactly n bytes
  } cases[] = {
      {"\xC3\xA9", 1, std::string(1, '\0')},
      {"a\xC3\xA9\xE2\x82\xAC", 4, std::string("a\xC3\xA9\0", 4)},
      {"a\xC3\xA9\xE2\x82\xAC", 3, std::string("a\xC3\xA9", 3)},
      {"a\xC3\xA9\xE2\x82\xAC", 8, std::string("a\xC3\xA9\xE2\x82\xAC\0\0", 8)},
      {"ab", 0, std::string()},
      // A source cut inside a character by its terminator: the cut
      // character is not copied and nothing past the terminator is read.
      {"a\xE2\x82", 8, std::string("a\0\0\0\0\0\0\0", 8)},
      {"\xF0\x9F", 8, std::string(8, '\0')},
  };
  for (const Case& k : cases) {
    char dst[12];
    std::memset(dst, '#', sizeof dst);
    // An exactly sized heap copy, so a read past the terminator shows.
    const size_t len = std::strlen(k.src) + 1;
    std::unique_ptr<char[]> src(new char[len]);
    std::memcpy(src.get(), k.src, len);
    // Copies whole characters only. With n = 1 the 2-byte é does not fit, so one zero byte is
    // written. With n = 3, 'a' and é fill dst exactly and no terminator is written. With n = 8 the
    // six bytes are followed by two zero bytes, so this copy pads, unlike UNI_str_ncpy.
    UNI_utf8_ncpy(dst, src.get(), k.n);
    EXPECT_EQ(std::string(dst, k.n), k.want) << k.n;
    // dst[n] keeping its '#' shows that no byte past n was written.
    EXPECT_EQ(dst[k.n], '#');  // nothing beyond n bytes
  }
}

TEST(UniUtf8Text, CharacterStart) {
  const char* s = "a\xE2\x82\xAC" "b";
  EXPECT_EQ(UNI_utf8_char_start(s), s);
  EXPECT_EQ(UNI_utf8_char_start(s + 1), s + 1);
  // Steps back over continuation bytes to the lead byte: s + 2 and s + 3 lie inside € and give s +
  // 1.
  EXPECT_EQ(UNI_utf8_char_start(s + 2), s + 1);
  EXPECT_EQ(UNI_utf8_char_start(s + 3), s + 1);
  EXPECT_EQ(UNI_utf8_char_start(s + 4), s + 4);
}

TEST_F(UniPropsErrors, CharacterStartWithoutLeadByteAsserts) {
  const char trail[] = "\x80\x80\x80\x80\x80";
  // Only continuation bytes lie before this point, so the backward search finds no lead byte and
  // asserts.
  EXPECT_THROW(UNI_utf8_char_start(trail + 4), TSK_assertion);
}

}  // namespace
