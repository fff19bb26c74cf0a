// The sort order: the built-in sorts and their stated rows, descriptor
// choice, the levels (backward ones too), contractions, expansions,
// ignorables, the double-byte modes, UTF-8 with implicit weights, stepping,
// search and the base character, and damaged sort data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fixtures/srt_writer.h"
#include "map/files/mdb_srt.h"
#include "map/files/mdb_srt_local.h"
#include "map_ctx_sandbox.h"

namespace {

using vektest::Bytes;
using namespace vektest::srtw;

// A sort context over an image held by the test.
struct ImageSort {
  Bytes bytes;
  MDB_srt_ctx ctx{};
  explicit ImageSort(Bytes b) : bytes(std::move(b)) {
    ctx.image = bytes.data();
    ctx.image_size = static_cast<uint32_t>(bytes.size());
  }
  int find(uint16_t id, uint16_t version) { return MDB_srt_find_sort(&ctx, id, version); }
};

// Weights of the first character of a text (byte or wide).
template <class U>
mdb_srt::Char weights(const MDB_srt_ctx* ctx, const U* text) {
  mdb_srt::View v;
  mdb_srt::view_init(&v, ctx);
  mdb_srt::Char c{};
  EXPECT_EQ(mdb_srt::char_at(v, text, true, &c), 0);
  return c;
}
const uint8_t* u8p(const char* s) { return reinterpret_cast<const uint8_t*>(s); }

// ---- built-in sorts ---------------------------------------------------------------------

TEST(MdbSrtBuiltin, ContextsDescribeTheirImages) {
  const MDB_srt_ctx* a = MDB_srt_builtin_ascii();
  EXPECT_TRUE(MDB_srt_has_data(a));
  EXPECT_EQ(a->code_page, 1252);
  EXPECT_EQ(a->flags, 1u);
  EXPECT_EQ(a->t1_size, 255u * 3);
  EXPECT_EQ(a->t1_rec, 3u);
  EXPECT_EQ(a->t2_size + a->t3_size + a->t4_size + a->t5_size, 0u);

  const MDB_srt_ctx* u = MDB_srt_builtin_utf8();
  EXPECT_EQ(u->code_page, 65001);
  EXPECT_EQ(u->flags, 0x6F02u);
  EXPECT_EQ(u->t1_size, 255u * 5);
  EXPECT_EQ(u->t1_rec, 5u);
  EXPECT_EQ(u->first_page, 1u);
  EXPECT_EQ(u->last_page, 0xE01u);
  EXPECT_EQ(u->t4_rec, 4u);
  EXPECT_EQ(u->t4_size, 0xE01u * 4);
  EXPECT_EQ(u->t5_size, 20992u * 5);
  EXPECT_EQ(u->t5_rec, 5u);
  EXPECT_EQ(u->t2_rec, 4u);
  EXPECT_EQ(MDB_srt_builtin_wide()->unit16, 1);

  // The image itself says 0x6302 and lists its one descriptor.
  MDB_srt_id ids[4];
  uint16_t n = 0;
  ASSERT_EQ(MDB_read_srt_header_image(u->image, u->image_size, ids, 4, &n), 0);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(ids[0].id, 19);
  EXPECT_EQ(ids[0].version, 2);
  MDB_srt_ctx raw{};
  raw.image = u->image;
  raw.image_size = u->image_size;
  ASSERT_EQ(MDB_srt_find_sort(&raw, 19, 2), 0);
  EXPECT_EQ(raw.flags, 0x6302u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(u->image) + u->name_pos, u->name_len), "UTF8 Sort");
}

TEST(MdbSrtBuiltin, Utf8RowsAsStated) {
  struct Row {
    const char* utf8;
    char16_t wide;
    uint16_t w0, w1, w2;
  } rows[] = {
      {" ", u' ', 0x0209, 0x20, 1},         {"0", u'0', 0x0F62, 0x20, 2},
      {"a", u'a', 0x0F6C, 0x20, 2},         {"A", u'A', 0x0F6C, 0x20, 8},
      {"\xC3\x80", u'\u00C0', 0x0F6C, 0x35, 8},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.utf8);
    const mdb_srt::Char c = weights(MDB_srt_builtin_utf8(), u8p(r.utf8));
    ASSERT_EQ(c.count, 1u);
    EXPECT_EQ(c.w[0][0], r.w0);
    EXPECT_EQ(c.w[0][1], r.w1);
    EXPECT_EQ(c.w[0][2], r.w2);
    const char16_t wide[2] = {r.wide, 0};
    const mdb_srt::Char w = weights(MDB_srt_builtin_wide(), wide);
    EXPECT_EQ(w.w[0][0], r.w0);
    EXPECT_EQ(w.w[0][1], r.w1);
    EXPECT_EQ(w.w[0][2], r.w2);
  }
  // The ASCII sort: shield codes weigh only at level 1, 0x08-0x1D nothing,
  // the abbreviation marks like a space.
  struct Ascii {
    char c;
    uint16_t w0, w1;
    uint8_t cls;
  } ascii[] = {{'\x01', 0, 2, 0}, {'\x07', 0, 8, 0}, {'\x08', 0, 0, 0}, {'\x1D', 0, 0, 0},
               {'\x1E', 0x20, 3, 0}, {'\x1F', 0x20, 4, 0}, {'A', 'A', 1, 1}, {'7', '7', 1, 2}};
  for (const Ascii& r : ascii) {
    const char text[2] = {r.c, 0};
    const mdb_srt::Char c = weights(MDB_srt_builtin_ascii(), u8p(text));
    EXPECT_EQ(c.w[0][0], r.w0) << int(r.c);
    EXPECT_EQ(c.w[0][1], r.w1) << int(r.c);
  }
}

TEST(MdbSrtBuiltin, CaseAccentAndLevelLimit) {
  const MDB_srt_ctx* u = MDB_srt_builtin_utf8();
  // Equal at level 0, ordered by the accent at level 1 and the case at level 2.
  EXPECT_EQ(MDB_srt_compare(u, "abc", "ABC", -1, 0), 0);
  EXPECT_EQ(MDB_srt_compare(u, "abc", "ABC", -1, 1), 0);
  EXPECT_EQ(MDB_srt_compare(u, "abc", "ABC", -1, 2), -1);
  EXPECT_EQ(MDB_srt_compare(u, "ABC", "abc", -1, 2), 1);
  EXPECT_EQ(MDB_srt_compare(u, "\xC3\xA0", "a", -1, 0), 0);
  EXPECT_EQ(MDB_srt_compare(u, "\xC3\xA0", "a", -1, 1), 1);
  // All levels tie and the limit covers them: the bytes decide.
  EXPECT_EQ(MDB_srt_compare(u, "same", "same", -1, 3), 0);
  // A base letter outweighs an earlier accent.
  EXPECT_EQ(MDB_srt_compare(u, "\xC3\xA9" "a", "eb", -1, 2), -1);

  EXPECT_EQ(MDB_srt_collate_wide(u"abc", u"ABC", -1, 0), 1);  // tie: raw units decide
  EXPECT_EQ(MDB_srt_collate_wide(u"abc", u"ABC", -1, 2), -1);
  EXPECT_EQ(MDB_srt_collate_wide(u"abcX", u"abcY", 3, 2), 0);
  EXPECT_EQ(MDB_srt_collate_wide(u"abcX", u"abcY", 4, 2), -1);
  EXPECT_EQ(MDB_srt_collate_wide(u"ab", u"abc", -1, 2), -1);
  EXPECT_EQ(MDB_srt_collate_wide(u"", u"", -1, 2), 0);
}

TEST(MdbSrtBuiltin, SortsPlaceNames) {
  std::vector<std::u16string> names = {u"Zürich", u"zebra",    u"\u00C9vian", u"Essen", u"evian",
                                       u"Ulm",    u"\u00DClzen", u"co\u00F4t", u"cote",  u"c\u00F4te"};
  std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
    return MDB_srt_collate_wide(a.c_str(), b.c_str(), -1, 2) < 0;
  });
  const std::vector<std::u16string> expected = {u"co\u00F4t", u"cote", u"c\u00F4te", u"Essen", u"evian",
                                                u"\u00C9vian", u"Ulm",  u"\u00DClzen", u"zebra", u"Zürich"};
  EXPECT_EQ(names, expected);
}

TEST(MdbSrtBuiltin, IdeographsByCodePoint) {
  const MDB_srt_ctx* u = MDB_srt_builtin_utf8();
  // U+4E00 < U+4E01 < U+9FBB in their block, and the extension block after.
  EXPECT_EQ(MDB_srt_compare(u, "\xE4\xB8\x80", "\xE4\xB8\x81", -1, 2), -1);
  EXPECT_EQ(MDB_srt_compare(u, "\xE9\xBE\xBB", "\xE4\xB8\x80", -1, 2), 1);
  EXPECT_EQ(MDB_srt_compare(u, "\xE3\x90\x80", "\xE9\xBE\xBB", -1, 2), 1);  // U+3400 after U+9FBB
  EXPECT_EQ(MDB_srt_compare(u, "z", "\xE4\xB8\x80", -1, 2), -1);            // letters before ideographs
  const mdb_srt::Char c = weights(u, u8p("\xE4\xB8\x80"));
  ASSERT_EQ(c.count, 2u);
  EXPECT_EQ(c.w[0][0], 0xFB40);
  EXPECT_EQ(c.w[1][0], 0xCE00);
  EXPECT_EQ(c.w[0][1], 0x20);
  EXPECT_EQ(c.w[1][2], 2);
  int elements = 0;
  EXPECT_EQ(MDB_srt_char_count(u, "a\xE4\xB8\x80" "b", &elements), 3);
  EXPECT_EQ(elements, 4);
  EXPECT_EQ(MDB_srt_collate_wide(u"\u4E00", u"\u4E01", -1, 2), -1);
  // Code points of pages without records sort by code point after the rest.
  EXPECT_EQ(MDB_srt_collate_wide(u"\uAC00", u"\uAC01", -1, 2), -1);
  EXPECT_EQ(MDB_srt_collate_wide(u"\uAC00", u"\u4E00", -1, 2), 1);
}

TEST(MdbSrtBuiltin, IgnorablesAndEnds) {
  const MDB_srt_ctx* u = MDB_srt_builtin_utf8();
  // The longer text sorts after at the level where it ran out.
  EXPECT_EQ(MDB_srt_compare(u, "ab", "ab\x01", -1, 0), -1);
  EXPECT_EQ(MDB_srt_compare(u, "ab\x01", "ab", -1, 0), 1);
  EXPECT_EQ(MDB_srt_compare(u, "a\x01" "b", "ab", -1, 0), 0);
  EXPECT_EQ(MDB_srt_collate_wide(u"ab", u"ab\u0001", -1, 0), -1);
  // A map without a sort order: shield-led texts through the 8-bit sort
  // (0x08-0x1D ignored), others bytewise.
  const MDB_srt_ctx none{};
  EXPECT_EQ(MDB_srt_compare(&none, "\x01" "A\x08" "B", "\x01" "AB", -1, 1), 0);
  EXPECT_EQ(MDB_srt_compare(&none, "A\x08" "B", "AB", -1, 1), -1);
  EXPECT_EQ(MDB_srt_compare(&none, "\x01" "B", "\x02" "A", -1, 0), 1);
  EXPECT_EQ(MDB_srt_compare(&none, "\x01" "B", "\x02" "B", -1, 1), -1);  // level 1 weighs the code
  EXPECT_EQ(MDB_srt_compare(&none, "abc", "abd", 2, 1), 0);              // n bytes
}

TEST(MdbSrtBuiltin, TruncatedUtf8) {
  const MDB_srt_ctx* u = MDB_srt_builtin_utf8();
  // A sequence cut by the terminator is one (malformed) character; stepping
  // never passes the terminator.
  const char* cut = "ab\xE2\x82";
  EXPECT_EQ(MDB_srt_char_count(u, cut, nullptr), 3);
  EXPECT_EQ(MDB_srt_skip_chars(u, cut, 10), cut + 4);
  EXPECT_EQ(MDB_srt_char_bytes(u, "\xC3\xA9" "b\xE4\xB8\x80", 3), 6);
  EXPECT_EQ(MDB_srt_prev_char(u, cut + 4, cut), cut + 2);
  // Comparison stops at the bad sequence and the bytes decide.
  EXPECT_EQ(MDB_srt_compare(u, cut, cut, -1, 2), 0);
  EXPECT_EQ(MDB_srt_compare(u, "ab\xE2\x82", "ab\xE2\x83", -1, 2), -1);
  EXPECT_EQ(MDB_srt_compare(u, "ab\xFF", "ab", -1, 2), 1);
  EXPECT_EQ(MDB_srt_compare(u, "ab", "ac\xE2", -1, 2), -1);  // decided before the bad byte
}

TEST(MdbSrtBuiltin, FindAndSteps) {
  const MDB_srt_ctx* u = MDB_srt_builtin_utf8();
  int index = -1, length = -1;
  const char* text = "Caf\xC3\xA9 Main STREET";
  EXPECT_EQ(MDB_srt_find(u, text, "street", &index, &length), text + 11);
  EXPECT_EQ(index, 10);
  EXPECT_EQ(length, 6);
  EXPECT_EQ(MDB_srt_find(u, text, "cafe", &index, &length), text);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(MDB_srt_find(u, text, "mains", &index, &length), nullptr);
  EXPECT_EQ(index, -1);
  // Without sort data: bytes.
  const MDB_srt_ctx none{};
  EXPECT_EQ(MDB_srt_find(&none, text, "Main", &index, &length), text + 6);
  EXPECT_EQ(index, 6);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(MDB_srt_find(&none, text, "main", nullptr, nullptr), nullptr);
  const char* e_acute = "\xC3\xA9";
  EXPECT_EQ(MDB_srt_next_char(&none, e_acute, nullptr), e_acute + 1);  // no sort data: bytes
  EXPECT_EQ(MDB_srt_next_char(u, e_acute, nullptr), e_acute + 2);
}

// ---- sort files --------------------------------------------------------------------------

// A two-level 8-bit sort with letters weighing 10 apart.
Sort letters(uint32_t flags = 1) {
  Sort s;
  s.flags = flags;
  for (int c = 'a'; c <= 'z'; ++c) {
    s.bytes[c] = Char{1, {{uint32_t(10 + (c - 'a') * 4), 1}}};
    s.bytes[c - 32] = Char{1, {{uint32_t(10 + (c - 'a') * 4), 2}}};
  }
  s.bytes[' '] = Char{0, {{2, 1}}};
  return s;
}

TEST(MdbSrtFile, ChoosesDescriptorByIdAndVersion) {
  File f;
  Sort a = letters(), b = letters(), c = letters(), d = letters();
  a.id = 7, a.version = 1, a.name = "A";
  b.id = 7, b.version = 3, b.name = "B", b.code_page = 0;
  c.id = 9, c.version = 2, c.name = "C";
  d.id = 9, d.version = 5, d.name = "D", d.code_page = 1250;
  f.table1 = {a, b, c};
  f.table2 = {d};
  ImageSort s(write_srt(f));
  struct Case {
    uint16_t id, version;
    int rc;
    const char* name;
    uint16_t code_page;
  } cases[] = {{7, 0, 0, "A", 1252}, {7, 2, 0, "B", 1252}, {7, 4, 3, "", 0},
               {9, 3, 0, "D", 1250}, {8, 0, 3, "", 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id * 100 + k.version);
    ASSERT_EQ(s.find(k.id, k.version), k.rc);
    if (k.rc) continue;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.bytes.data()) + s.ctx.name_pos, s.ctx.name_len), k.name);
    EXPECT_EQ(s.ctx.code_page, k.code_page);
  }
  MDB_srt_id ids[8];
  uint16_t n;
  ASSERT_EQ(MDB_read_srt_header_image(s.bytes.data(), uint32_t(s.bytes.size()), ids, 8, &n), 0);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(ids[3].id, 9);
  EXPECT_EQ(ids[3].version, 5);
  EXPECT_EQ(MDB_srt_load_sort(&s.ctx, 1, 2), 3);
  EXPECT_EQ(MDB_srt_load_sort(&s.ctx, 0, 2), 0);
  EXPECT_EQ(s.ctx.code_page, 1250);

  // Not a sort file.
  File bad = f;
  bad.signature = "KELVOR SRX";
  EXPECT_EQ(ImageSort(write_srt(bad)).find(7, 0), 1);
  bad = f;
  bad.format = 2;
  EXPECT_EQ(ImageSort(write_srt(bad)).find(7, 0), 1);
  EXPECT_EQ(ImageSort(Bytes{37, 0}).find(7, 0), 1);
  MDB_srt_ctx none{};
  EXPECT_EQ(MDB_srt_find_sort(&none, 7, 0), 1);
}

TEST(MdbSrtFile, BackwardLevel) {
  // Accents at level 1; with level 1 backward the last accent decides first.
  for (bool backward : {false, true}) {
    File f;
    Sort s = letters(backward ? 1 | 0x10 : 1);
    s.bytes[0xF4] = Char{1, {{s.bytes['o'].elements[0][0], 3}}};  // o circumflex
    s.bytes[0xE9] = Char{1, {{s.bytes['e'].elements[0][0], 3}}};  // e acute
    f.table1 = {s};
    ImageSort img(write_srt(f));
    ASSERT_EQ(img.find(1, 0), 0);
    std::vector<std::string> words = {"c\xF4t\xE9", "cot\xE9", "c\xF4te", "cote"};
    std::sort(words.begin(), words.end(), [&](const std::string& a, const std::string& b) {
      return MDB_srt_compare(&img.ctx, a.c_str(), b.c_str(), -1, 1) < 0;
    });
    const std::vector<std::string> forward = {"cote", "cot\xE9", "c\xF4te", "c\xF4t\xE9"};
    const std::vector<std::string> french = {"cote", "c\xF4te", "cot\xE9", "c\xF4t\xE9"};
    EXPECT_EQ(words, backward ? french : forward);
    // A limited count compares the first n characters from their end.
    EXPECT_EQ(MDB_srt_compare(&img.ctx, "cot\xE9x", "c\xF4tey", 4, 1), backward ? 1 : -1);
  }
}

TEST(MdbSrtFile, ContractionsExpansionsAndIgnorables) {
  File f;
  Sort s = letters();
  // "ch" sorts as one letter between c and d; "xy" weighs nothing at level 1.
  s.contractions = {{{'c', 'h'}, {{20, 1}}}, {{'x', 'y'}, {{200, 0}}}, {{'c', 'k', 'z'}, {{22, 1}, {23, 1}}}};
  s.bytes[0xE6] = Char{1, {{10, 3}, {26, 3}}};  // ae ligature: a and e
  s.bytes[0x08] = Char{};                      // ignorable
  f.table1 = {s};
  ImageSort img(write_srt(f));
  ASSERT_EQ(img.find(1, 0), 0);
  const MDB_srt_ctx* c = &img.ctx;
  EXPECT_EQ(MDB_srt_compare(c, "cz", "chz", -1, 1), -1);   // bytewise the other way round
  EXPECT_EQ(MDB_srt_compare(c, "chz", "dz", -1, 1), -1);
  EXPECT_EQ(MDB_srt_compare(c, "cH", "ch", -1, 0), -1);    // H cannot follow: no contraction
  int elements = 0;
  EXPECT_EQ(MDB_srt_char_count(c, "chd", &elements), 2);
  EXPECT_EQ(elements, 2);
  EXPECT_EQ(MDB_srt_char_count(c, "ckza", &elements), 2);
  EXPECT_EQ(elements, 3);
  const char* chd = "chd";
  EXPECT_EQ(MDB_srt_prev_char(c, chd + 2, chd), chd);
  EXPECT_EQ(MDB_srt_prev_char(c, chd + 3, chd), chd + 2);
  // The expansion equals its letters at level 0, not at level 1.
  EXPECT_EQ(MDB_srt_compare(c, "\xE6" "b", "aeb", -1, 0), 0);
  EXPECT_EQ(MDB_srt_compare(c, "\xE6" "b", "aeb", -1, 1), 1);
  EXPECT_EQ(MDB_srt_char_count(c, "\xE6", &elements), 1);
  EXPECT_EQ(elements, 2);
  // A contraction without weight at a level leaves the next letter its own.
  mdb_srt::View v;
  mdb_srt::view_init(&v, c);
  bool failed = false;
  EXPECT_EQ(mdb_srt::compare_level(v, u8p("xyb"), u8p("b"), -1, -1, 1, &failed), 0);
  EXPECT_EQ(mdb_srt::compare_level(v, u8p("xyb"), u8p("B"), -1, -1, 1, &failed), -1);
  EXPECT_FALSE(failed);
  // Ignorables at every level.
  EXPECT_EQ(MDB_srt_compare(c, "a\x08" "b", "ab", -1, 1), 0);
  EXPECT_EQ(MDB_srt_compare(c, "ab", "ab\x08", -1, 1), -1);
  // Search over an expansion: the pattern's two elements are one character.
  int index, length;
  const char* text = "x\xE6" "b";
  EXPECT_EQ(MDB_srt_find(c, text, "aeb", &index, &length), text + 1);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(length, 2);
}

TEST(MdbSrtFile, BaseCharacter) {
  File f;
  Sort s = letters();
  s.bytes[0xE9] = Char{1, {{s.bytes['e'].elements[0][0], 3}}};  // e acute folds to e
  s.bytes[0xC9] = s.bytes[0xE9];
  s.bytes[0xE6] = Char{1, {{10, 3}, {26, 3}}};
  f.table1 = {s};
  ImageSort img(write_srt(f));
  ASSERT_EQ(img.find(1, 0), 0);
  struct Case {
    uint8_t in, out;
  } cases[] = {{0xE9, 'E'}, {0xC9, 'E'}, {'e', 'E'}, {'E', 'E'}, {'Z', 'Z'}, {0xE6, 0xE6}, {0x1F, 0x1F}};
  for (const Case& k : cases) EXPECT_EQ(MDB_srt_base_char(&img.ctx, k.in), k.out) << int(k.in);
  img.ctx.code_page = 1250;  // the 1252 shortcut is gone: 'Z' stays, 'e' folds to 'E'
  EXPECT_EQ(MDB_srt_base_char(&img.ctx, 'e'), 'E');
  const MDB_srt_ctx none{};
  EXPECT_EQ(MDB_srt_base_char(&none, 0xE9), 0xE9);
}

TEST(MdbSrtFile, DoubleByteModes) {
  // Mode 1: the two-byte code is the weight.
  File f1;
  Sort s1 = letters(1 | (1 << 10));
  s1.code_page = 936;
  f1.table1 = {s1};
  ImageSort m1(write_srt(f1));
  ASSERT_EQ(m1.find(1, 0), 0);
  EXPECT_EQ(MDB_srt_char_count(&m1.ctx, "\xB0\xA1\xB0\xA2" "a", nullptr), 3);
  EXPECT_EQ(MDB_srt_compare(&m1.ctx, "\xB0\xA2", "\xB0\xA1", -1, 1), 1);
  EXPECT_EQ(MDB_srt_compare(&m1.ctx, "a\xB0\xA1", "b", -1, 1), -1);
  EXPECT_EQ(MDB_srt_char_count(&m1.ctx, "a\xB0", nullptr), 2);  // a lead byte at the end stands alone
  const char* two = "\xB0\xA1\xB0\xA2";
  EXPECT_EQ(MDB_srt_prev_char(&m1.ctx, two + 4, two), two + 2);

  // Mode 2: lead byte 0x81 looks its trail bytes up in a sub-table that
  // reverses them and contracts 0x42 0x43; 0x82 keeps its code.
  File f2;
  Sort s2 = letters(1 | 0x100 | (2 << 10));
  s2.code_page = 932;
  s2.bytes[0x81] = Char{0, {{0}}, 0};
  Sort sub;
  sub.flags = 1 | 0x100;
  sub.code_page = 932;
  sub.bytes[0x40] = Char{0, {{0x9000, 1}}};
  sub.bytes[0x41] = Char{0, {{0x8000, 1}}};
  sub.bytes[0x42] = Char{0, {{0x8800, 1}}};
  sub.bytes[0x43] = Char{0, {{0x8900, 1}}};
  sub.contractions = {{{0x42, 0x43}, {{0x7000, 1}}}};
  f2.table1 = {s2};
  f2.table2 = {sub};
  ImageSort m2(write_srt(f2));
  ASSERT_EQ(m2.find(1, 0), 0);
  EXPECT_EQ(MDB_srt_compare(&m2.ctx, "\x81\x40", "\x81\x41", -1, 1), 1);
  EXPECT_EQ(MDB_srt_compare(&m2.ctx, "\x81\x42\x43", "\x81\x41", -1, 1), -1);
  EXPECT_EQ(MDB_srt_char_count(&m2.ctx, "\x81\x42\x43" "a", nullptr), 2);
  EXPECT_EQ(MDB_srt_compare(&m2.ctx, "\x82\x40", "\x82\x41", -1, 1), -1);
  EXPECT_EQ(MDB_srt_compare(&m2.ctx, "\x81\x40", "\x82\x40", -1, 1), 1);  // 0x9000 against 0x8240
}

TEST(MdbSrtFile, Utf8SortFromAFile) {
  // A UTF-8 sort in a map file: byte records, one code-point page, implicit
  // weights; a page outside the index fails and the bytes decide.
  File f;
  Sort s = letters(2 | 0x4000 | (3 << 10));
  for (auto& [b, c] : s.bytes) c.elements[0][2] = 2;
  s.code_points[0x0101] = Char{1, {{10, 0x25, 2}}};  // a with macron
  s.code_points[0x0142] = Char{1, {{56, 0x20, 2}}};  // l with stroke, after l
  f.table1 = {s};
  ImageSort img(write_srt(f));
  ASSERT_EQ(img.find(1, 0), 0);
  const MDB_srt_ctx* c = &img.ctx;
  EXPECT_EQ(MDB_srt_compare(c, "\xC4\x81", "a", -1, 0), 0);
  EXPECT_EQ(MDB_srt_compare(c, "\xC4\x81", "a", -1, 1), 1);
  EXPECT_EQ(MDB_srt_compare(c, "\xC5\x82" "a", "m", -1, 1), -1);
  EXPECT_EQ(MDB_srt_compare(c, "\xE4\xB8\x80", "z", -1, 1), 1);  // implicit, no page needed
  EXPECT_EQ(MDB_srt_compare(c, "a\xD0\x80", "a\xD0\x81", -1, 2), -1);  // page 4 is not indexed
}

TEST(MdbSrtFile, DamagedTablesAreRefusedNotRead) {
  File f;
  Sort s = letters(2 | 0x4000 | (3 << 10));
  s.code_points[0x0101] = Char{1, {{10, 0x25, 2}}};
  s.code_points[0x0201] = Char{1, {{11, 0x25, 2}}};
  s.bytes['q'] = Char{1, {{60, 1}, {61, 1}}};  // an expansion
  f.table1 = {s};
  Layout lay;
  const Bytes good = write_srt(f, &lay);
  const SortLayout& l = lay.table1[0];
  struct Case {
    const char* what;
    uint32_t at;
    uint32_t value;
  } cases[] = {
      {"page block far outside T5", l.t4 + 4 * 0, 0x7FFFFF00u},
      {"page block just past T5", l.t4 + 4 * 1, l.t5_size - 5},
      {"page range beyond the page index", l.desc + 56, 0x1000},
      {"T5 size beyond the image", l.desc + 80, 0xFFFFFFF0u},
      {"expansion index outside T2", l.t1 + ('q' - 1) * l.t1_rec + 1, 0x0000FFFFu},
      {"T1 record size 0", l.desc + 20, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bytes b = good;
    vektest::set_u32le(b, k.at, k.value);
    ImageSort img(b);
    ASSERT_EQ(img.find(1, 0), 0);
    // Whatever the damage, comparing, counting and searching answer.
    const char* texts[] = {"\xC4\x81", "\xC8\x81", "\xCC\x81", "q", "a", ""};
    for (const char* x : texts) {
      for (const char* y : texts) {
        const int r = MDB_srt_compare(&img.ctx, x, y, -1, 2);
        EXPECT_EQ(r, -MDB_srt_compare(&img.ctx, y, x, -1, 2)) << x << " " << y;
      }
      MDB_srt_char_count(&img.ctx, x, nullptr);
      MDB_srt_find(&img.ctx, "aq\xC4\x81", x, nullptr, nullptr);
    }
  }
}

TEST(MdbSrtFile, RandomDamageNeverBreaksTheReader) {
  // A sort of every kind of table, with random bytes changed in it: every
  // operation answers (the sanitizer builds check that nothing is read
  // outside the image).
  const uint64_t seed = std::getenv("VEK_SEED") ? std::strtoull(std::getenv("VEK_SEED"), nullptr, 10) : 11;
  std::mt19937 rng(static_cast<uint32_t>(seed));
  for (uint32_t mode : {0u, 2u, 3u}) {
    File f;
    Sort s = letters(2 | 0x100 | 0x200 | 0x10 | mode << 10);
    s.code_page = 932;
    s.contractions = {{{'c', 'h'}, {{20, 1}}}, {{'c', 'k', 'z'}, {{22, 1}, {23, 1}}}};
    s.bytes[0xE6] = Char{1, {{10, 3}, {26, 3}}};
    s.bytes[0x81] = Char{0, {{0}}, 0};
    s.code_points[0x0101] = Char{1, {{10, 0x25, 2}}};
    Sort sub = letters(1 | 0x100);
    f.table1 = {s};
    f.table2 = {sub};
    const Bytes good = write_srt(f);
    for (int round = 0; round < 200; ++round) {
      Bytes b = good;
      for (int k = 0; k < 4; ++k) b[37 + rng() % (b.size() - 37)] = static_cast<uint8_t>(rng());
      ImageSort img(b);
      if (img.find(1, 0) != 0) continue;
      std::string texts[4];
      for (std::string& t : texts) {
        const char* const pool[] = {"ch", "ckz", "a", "\xE6", "\x81\x40", "\xC4\x81", "\xE4\xB8\x80", "\x81", "Z"};
        for (int n = rng() % 5; n > 0; --n) t += pool[rng() % std::size(pool)];
      }
      for (const std::string& x : texts) {
        for (const std::string& y : texts) MDB_srt_compare(&img.ctx, x.c_str(), y.c_str(), int(rng() % 6) - 1, 3);
        MDB_srt_char_count(&img.ctx, x.c_str(), nullptr);
        MDB_srt_prev_char(&img.ctx, x.c_str() + x.size(), x.c_str());
        MDB_srt_find(&img.ctx, texts[0].c_str(), x.c_str(), nullptr, nullptr);
        MDB_srt_base_char(&img.ctx, static_cast<uint8_t>(rng()));
      }
    }
  }
}

// ---- a map's sort order --------------------------------------------------------------------

class MdbSrtMap : public vektest::MapCtxSandbox {};

TEST_F(MdbSrtMap, OpensTheSortTheLabelHeaderNames) {
  File f;
  Sort s = letters();
  s.id = 5;
  s.version = 4;
  f.table1 = {s};
  struct Case {
    uint16_t id1, id2;
    int rc;
  } cases[] = {{5, 0x8003, 0}, {5, 4, 0}, {5, 5, 3}, {6, 0, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id2);
    vektest::mapw::Map m;
    m.lbl->sort_id1 = k.id1;
    m.lbl->sort_id2 = k.id2;
    m.srt = write_srt(f);
    records().add_separate(1);
    mount(vektest::mapw::separate_files(m));
    ASSERT_EQ(MDB_open_map(&ctx_, "0:????????", m.srt_name.c_str(), 1), k.rc);
    if (k.rc == 0) {
      EXPECT_TRUE(MDB_srt_has_data(&ctx_.srt));
      EXPECT_EQ(MDB_srt_compare(&ctx_.srt, "Abc", "abd", -1, 0), -1);
      EXPECT_EQ(MDB_srt_compare(&ctx_.srt, "abc", "ABC", -1, 1), -1);
    } else {
      EXPECT_TRUE(all_closed(ctx_));
    }
    MDB_close_map(&ctx_);
    records().clear();
  }
}

}  // namespace
