// UNI_String: block sizes and growth steps, slicing, search, Replace and
// Format (including the empty result and the empty old text), trimming,
// comparison by collation; the encoded strings and their conversions.
#include "text/uni_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "kernel/tsk_except.h"
#include "support/sandbox.h"

namespace {

// UTF-8 of a string or a wide text, for the messages of the checks.
std::string t8(const UNI_String& s) { return vektest::u8(s.GetString()); }
std::string t8(const char16_t* s) { return s ? vektest::u8(s) : std::string("(null)"); }

// A string of the given text whose block is the 8-byte one of the empty string.
UNI_String in_small_block(const char16_t* text) {
  UNI_String s;
  s.Assign(text);
  return s;
}

TEST(UniString, BlockSizes) {
  EXPECT_EQ(UNI_String().GetCapacity(), 8);
  EXPECT_EQ(UNI_String(u"").GetCapacity(), 8);
  EXPECT_EQ(UNI_String(static_cast<const char16_t*>(nullptr)).GetCapacity(), 8);
  EXPECT_EQ(UNI_String(u"abc").GetCapacity(), 12);
  EXPECT_EQ(UNI_String(u"abcd").GetCapacity(), 16);
  EXPECT_EQ(UNI_String(u"abcde").GetCapacity(), 16);

  // Assignment sizes tightly, and only when the text does not fit.
  UNI_String s = in_small_block(u"abc");
  EXPECT_EQ(s.GetLength(), 3);
  EXPECT_EQ(s.GetCapacity(), 8);
  s.Assign(u"abcdefgh");
  EXPECT_EQ(s.GetCapacity(), 24);
  s = u"x";
  EXPECT_EQ(s.GetCapacity(), 24);  // never shrinks
  EXPECT_EQ(t8(s), "x");
  s = static_cast<const char16_t*>(nullptr);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.GetCapacity(), 24);
}

TEST(UniString, AppendGrowthSteps) {
  UNI_String s = in_small_block(u"abc");
  s.AppendChar(u'd');
  EXPECT_EQ(s.GetCapacity(), 172);  // (8 + 35) * 4
  s.Append(u"0123456789");
  EXPECT_EQ(s.GetCapacity(), 172);  // fits
  EXPECT_EQ(t8(s), "abcd0123456789");

  UNI_String t = in_small_block(u"abc");
  t.Append(u"0123456789");
  EXPECT_EQ(t.GetCapacity(), 212);  // 4 * (10 + 8 + 35)
  EXPECT_EQ(t.GetLength(), 13);

  // Nothing to add changes nothing.
  UNI_String u = in_small_block(u"abc");
  u.Append(static_cast<const char16_t*>(nullptr));
  u.Append(u"");
  u.AppendChar(0);
  EXPECT_EQ(u.GetCapacity(), 8);
  EXPECT_EQ(t8(u), "abc");

  // Appending (a part of) itself survives the block's move.
  UNI_String self = in_small_block(u"abc");
  self.Append(self.GetString());
  EXPECT_EQ(t8(self), "abcabc");
  UNI_String tail = in_small_block(u"xyz");
  tail.Append(tail.GetString() + 1);
  EXPECT_EQ(t8(tail), "xyzyz");
  tail.Append(tail);
  EXPECT_EQ(t8(tail), "xyzyzxyzyz");

  EXPECT_EQ(t8(UNI_String::Concat(UNI_String(u"ab"), u"cd")), "abcd");
  EXPECT_EQ(t8(UNI_String::Concat(UNI_String(u"ab"), UNI_String(u"ef"))), "abef");
}

TEST(UniString, SlicesAndSearch) {
  const UNI_String s(u"abcdef");
  struct Case {
    UNI_String got;
    const char* expected;
  };
  const Case cases[] = {
      {s.Mid(2, -1), "cdef"}, {s.Mid(6, 1), ""},   {s.Mid(2, 2), "cd"},   {s.Mid(4, 10), "ef"},
      {s.Mid(-3, 2), "ab"},   {s.Mid(9), ""},      {s.Right(10), "abcdef"}, {s.Right(2), "ef"},
      {s.Right(0), ""},       {s.Left(3), "abc"},  {s.Left(-1), "abcdef"}, {s.Left(0), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(t8(c.got), c.expected);
  EXPECT_EQ(t8(s), "abcdef");  // slicing leaves the string as it was

  EXPECT_EQ(s.Find(u'c'), 2);
  EXPECT_EQ(s.Find(u'c', 3), -1);
  EXPECT_EQ(s.Find(u'f', 6), -1);
  EXPECT_EQ(s.Find(u'\0', 6), 6);  // the terminator
  EXPECT_EQ(s.Find(u'\0'), 6);
  EXPECT_EQ(s.Find(u'a', 7), -1);
  EXPECT_EQ(s.Find(UNI_String(u"cd")), 2);
  EXPECT_EQ(s.Find(UNI_String(u"cd"), 3), -1);
  EXPECT_EQ(s.Find(UNI_String(u""), 6), 6);
  EXPECT_EQ(s.Find(UNI_String(u"ab"), 7), -1);
  EXPECT_EQ(UNI_String(u"abcabc").ReverseFind(u'b'), 4);
  EXPECT_EQ(s.ReverseFind(u'z'), -1);

  EXPECT_EQ(s.GetAt(5), u'f');
  EXPECT_EQ(s.GetSizeInBytes(), 14);
  UNI_String m(u"abc");
  *m.ElementAt(1) = u'X';
  EXPECT_EQ(t8(m), "aXc");
}

TEST(UniString, Replace) {
  struct Case {
    const char16_t* text;
    const char16_t* old_text;
    const char16_t* new_text;
    const char* expected;
  };
  const Case cases[] = {
      {u"aXa", u"a", u"aa", "aaXaa"},        // the inserted text is not searched again
      {u"aaa", u"aa", u"b", "ba"},
      {u"abcabc", u"bc", nullptr, "aa"},     // a null new text removes
      {u"abc", u"", u"x", "abc"},            // an empty old text changes nothing
      {u"abc", nullptr, u"x", "abc"},
      {u"abc", u"abc", u"", ""},
      {u"abc", u"zz", u"y", "abc"},
      {u"", u"a", u"b", ""},
      {u"path/to/file", u"/", u"\\", "path\\to\\file"},
  };
  for (const Case& c : cases) {
    UNI_String s(c.text);
    s.Replace(c.old_text, c.new_text);
    EXPECT_EQ(t8(s), c.expected) << t8(c.text);
  }
  // The old text may be the string itself.
  UNI_String s(u"abc");
  s.Replace(s.GetString(), u"x");
  EXPECT_EQ(t8(s), "x");
}

TEST(UniString, Format) {
  UNI_String s;
  s.Format(u"%s=%d %S %5.1f", u"key", 42, "narrow", 2.25);
  EXPECT_EQ(t8(s), "key=42 narrow   2.2");
  // An empty result is the empty text, not a failure.
  s.Format(u"");
  EXPECT_TRUE(s.IsEmpty());
  s.Format(u"%s", u"");
  EXPECT_TRUE(s.IsEmpty());
  // A result longer than the 2047-unit scratch is kept whole.
  s.Format(u"%3000d|", 7);
  EXPECT_EQ(s.GetLength(), 3001);
  EXPECT_EQ(s.GetAt(2999), u'7');
  // An argument may be the string's own text.
  UNI_String t(u"ab");
  t.Format(u"%s%s", t.GetString(), t.GetString());
  EXPECT_EQ(t8(t), "abab");
}

TEST(UniString, TrimAndCase) {
  UNI_String s(u" \t\r\n x y \v\f ");
  s.TrimLeft();
  EXPECT_EQ(t8(s), "x y \v\f ");
  s.TrimRight();
  EXPECT_EQ(t8(s), "x y");
  UNI_String spaces(u"    ");
  spaces.TrimRight();
  EXPECT_TRUE(spaces.IsEmpty());
  UNI_String nbsp(u"\u00A0a\u00A0");  // only 9-13 and 32 are trimmed
  nbsp.TrimLeft();
  nbsp.TrimRight();
  EXPECT_EQ(nbsp.GetLength(), 3);

  UNI_String lines(u"first\r\nsecond");
  lines.TruncateAtLineEnd();
  EXPECT_EQ(t8(lines), "first");
  UNI_String lf(u"one\ntwo");
  lf.TruncateAtLineEnd();
  EXPECT_EQ(t8(lf), "one");

  UNI_String word(u"Stra\u00DFe \u00E9t\u00C9");
  word.MakeUpper();
  EXPECT_EQ(word.GetString(), std::u16string(u"STRA\u00DFE \u00C9T\u00C9"));
  word.MakeLower();
  EXPECT_EQ(word.GetString(), std::u16string(u"stra\u00DFe \u00E9t\u00E9"));
}

TEST(UniString, Numbers) {
  struct Case {
    const char16_t* text;
    int base;
    int expected;
  };
  const Case cases[] = {
      {u"42", 10, 42},          {u"  -17xyz", 10, -17}, {u"0x1F", 16, 31},        {u"1f", 16, 31},
      {u"010", 0, 8},           {u"0x10", 0, 16},       {u"99999999999", 10, INT_MAX},
      {u"-99999999999", 10, INT_MIN}, {u"abc", 10, 0},  {u"", 10, 0},            {u"101", 2, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(UNI_String(c.text).ToInt(c.base), c.expected) << t8(c.text);
  EXPECT_EQ(UNI_String(u" 2.5e1km").ToDouble(), 25.0);
}

TEST(UniString, Compare) {
  UNI_String empty;
  EXPECT_EQ(empty.Compare(static_cast<const char16_t*>(nullptr)), 0);
  EXPECT_EQ(empty.Compare(u""), 0);
  EXPECT_EQ(empty.Compare(u"a"), -1);
  EXPECT_EQ(UNI_String(u"a").Compare(u""), 1);
  EXPECT_FALSE(empty < UNI_String());
  EXPECT_TRUE(empty < UNI_String(u"a"));
  EXPECT_FALSE(UNI_String(u"a") < empty);
  EXPECT_TRUE(empty == static_cast<const char16_t*>(nullptr));

  // Collation, not code order: lower before upper, letters by their base.
  EXPECT_TRUE(UNI_String(u"a") < UNI_String(u"B"));
  EXPECT_TRUE(UNI_String(u"a") < UNI_String(u"A"));
  EXPECT_TRUE(UNI_String(u"e") < UNI_String(u"\u00E9"));
  EXPECT_TRUE(UNI_String(u"\u00E9") < UNI_String(u"f"));
  EXPECT_LT(UNI_String(u"\u00C9cole").Compare(u"ecoles"), 0);
  EXPECT_TRUE(UNI_String(u"abc") == u"abc");
  EXPECT_TRUE(UNI_String(u"abc") == UNI_String(u"abc"));
  EXPECT_TRUE(UNI_String(u"abc") != u"ABC");
}

class UniStringErrors : public vektest::PlatformSandbox {};

TEST_F(UniStringErrors, BadIndexAsserts) {
  UNI_String s(u"abc");
  EXPECT_THROW(s.GetAt(3), TSK_assertion);
  EXPECT_THROW(s.GetAt(-1), TSK_assertion);
  EXPECT_THROW(s.ElementAt(3), TSK_assertion);
  EXPECT_THROW(s.Assign(static_cast<const char16_t*>(nullptr)), TSK_assertion);
}

TEST(UniEncodedString, Utf8) {
  const char16_t* wide = u"Gr\u00FC\u00DFe \u4E2D";
  UNI_Utf8String u(wide);
  EXPECT_EQ(u.GetCodePage(), 65001);
  EXPECT_EQ(u.GetLength(), 7);
  EXPECT_EQ(u.GetSize(), 12);  // 1+1+2+2+1+1+3 bytes and the terminator
  EXPECT_STREQ(u.GetData(), "Gr\xC3\xBC\xC3\x9F" "e \xE4\xB8\xAD");
  UNI_String back(u);
  EXPECT_EQ(back.GetString(), std::u16string(wide));
  EXPECT_EQ(back.GetLength(), 7);

  UNI_Utf8String bytes("caf\xC3\xA9");
  EXPECT_EQ(bytes.GetLength(), 4);
  EXPECT_EQ(bytes.GetSize(), 6);
  UNI_String cafe;
  bytes.ToUniString(cafe);
  EXPECT_EQ(cafe.GetString(), std::u16string(u"caf\u00E9"));

  UNI_Utf8String from_string{UNI_String(u"ab")};
  EXPECT_EQ(from_string.GetLength(), 2);
  UNI_Utf8String copy(bytes);
  copy = u;
  copy = copy;
  EXPECT_STREQ(copy.GetData(), u.GetData());
  EXPECT_EQ(copy.GetLength(), 7);

  UNI_Utf8String none;
  EXPECT_EQ(none.GetData(), nullptr);
  EXPECT_EQ(none.GetSize(), 0);
  UNI_String from_none(none);
  EXPECT_TRUE(from_none.IsEmpty());
}

TEST(UniEncodedString, Utf16AndCodePages) {
  UNI_Utf16String w(u"abc");
  EXPECT_EQ(w.GetCodePage(), 65002);
  EXPECT_EQ(w.GetLength(), 3);
  EXPECT_EQ(w.GetSize(), 8);
  UNI_String ws(w);
  EXPECT_EQ(t8(ws), "abc");
  EXPECT_EQ(ws.GetCapacity(), 8 + 32);  // UTF-16 size + 32

  // A double-byte page counts bytes; the string made from it counts units.
  UNI_CodePageString sjis("\x82\xA0\x82\xA2", 932);
  EXPECT_EQ(sjis.GetLength(), 4);
  EXPECT_EQ(sjis.GetSize(), 5);
  UNI_String kana(sjis);
  EXPECT_EQ(kana.GetLength(), 2);
  EXPECT_EQ(kana.GetString(), std::u16string(u"\u3042\u3044"));

  UNI_CodePageString latin(UNI_String(u"Gr\u00FC\u00DFe"), 1252);
  EXPECT_EQ(latin.GetLength(), 5);
  EXPECT_STREQ(latin.GetData(), "Gr\xFC\xDF" "e");

  UNI_CodePageString raw16(u"xy", 65002);
  EXPECT_EQ(raw16.GetLength(), 2);
  EXPECT_EQ(raw16.GetSize(), 6);

  // UTF-32 data is measured by 32-bit units, so nothing past its terminator
  // is copied or converted.
  UNI_CodePageString raw32(U"xyz", 65003);
  EXPECT_EQ(raw32.GetLength(), 3);
  EXPECT_EQ(raw32.GetSize(), 16);
  UNI_String from32(raw32);
  EXPECT_EQ(t8(from32), "xyz");

  // Assignment takes the other's code page with its data.
  UNI_CodePageString target(1252);
  target = raw16;
  EXPECT_EQ(target.GetCodePage(), 65002);
  EXPECT_EQ(target.GetSize(), 6);
  UNI_String from_target(target);
  EXPECT_EQ(t8(from_target), "xy");

  UNI_CodePageString empty(1250);
  EXPECT_EQ(empty.GetData(), nullptr);
  UNI_String none(empty);
  EXPECT_TRUE(none.IsEmpty());
}

}  // namespace
