// Map texts by code page: in-place conversion both ways (and code pages the
// text layer does not know), indexing, deletion by unit and by the sort
// order's characters, lengths, the always-terminated wide copy, comparison
// across code pages, the fatal assertions, and the direction letter of road
// labels read from a written NET.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures/net_writer.h"
#include "kernel/tsk_except.h"
#include "map/files/mdb_cnvt_str_cp.h"
#include "map/files/mdb_srt.h"
#include "map_ctx_sandbox.h"

namespace {

using namespace vektest::mapw;
namespace netw = vektest::netw;

constexpr int32_t kMap = 1;

class MdbCnvtStrCp : public vektest::MapCtxSandbox {};

// A wide buffer the text functions may treat as 8-bit room too.
struct Room {
  alignas(4) char bytes[64] = {};
  char16_t* wide() { return reinterpret_cast<char16_t*>(bytes); }
};

TEST_F(MdbCnvtStrCp, ConvertsInPlaceBothWays) {
  Room r;
  std::strcpy(r.bytes, "Stra\xDF" "e \x80");
  ASSERT_EQ(MDB_str_to_internal(r.bytes, sizeof r.bytes, 1252), 0);
  EXPECT_EQ(std::u16string(r.wide()), u"Straße €");
  ASSERT_EQ(MDB_str_from_internal(r.bytes, sizeof r.bytes, 1252), 0);
  EXPECT_STREQ(r.bytes, "Stra\xDF" "e \x80");
  // UTF-16 and the label code page are the internal form already.
  std::memcpy(r.bytes, u"ab", 6);
  EXPECT_EQ(MDB_str_to_internal(r.bytes, sizeof r.bytes, 65002), 0);
  EXPECT_EQ(MDB_str_from_internal(r.bytes, sizeof r.bytes, MDB_label_code_page()), 0);
  EXPECT_EQ(std::u16string(r.wide()), u"ab");
  // A room too small keeps whole characters and a terminator.
  std::strcpy(r.bytes, "ABCDEF");
  ASSERT_EQ(MDB_str_to_internal(r.bytes, 8, 1252), 0);
  EXPECT_EQ(std::u16string(r.wide()), u"ABC");
  // Null texts, and a code page the map names but the text layer lacks.
  EXPECT_EQ(MDB_str_to_internal(nullptr, 8, 1252), 1);
  EXPECT_EQ(MDB_str_from_internal(nullptr, 8, 1252), 1);
  std::strcpy(r.bytes, "ABCDEF");
  EXPECT_EQ(MDB_str_to_internal(r.bytes, sizeof r.bytes, 1255), 1);
  EXPECT_EQ(r.wide()[0], 0);
  std::memcpy(r.bytes, u"ab", 6);
  EXPECT_EQ(MDB_str_from_internal(r.bytes, sizeof r.bytes, 1255), 1);
  EXPECT_EQ(r.bytes[0], 0);
}

TEST_F(MdbCnvtStrCp, CharAtAndLength) {
  const char16_t w[] = u"AÄ";
  const char32_t q[] = U"x\U0001F600";
  const char b[] = "A\xE9";
  EXPECT_EQ(MDB_cp_char_at(w, 1, 65002), 0xC4);
  EXPECT_EQ(MDB_cp_char_at(w, 1, MDB_LABEL_CODE_PAGE), 0xC4);
  EXPECT_EQ(MDB_cp_char_at(q, 1, 65003), 0x1F600);
  EXPECT_EQ(MDB_cp_char_at(b, 1, 1252), -23);  // sign-extended
  EXPECT_EQ(MDB_cp_char_at(b, 0, 437), 'A');
  EXPECT_THROW(MDB_cp_char_at(b, 0, 65001), TSK_assertion);

  EXPECT_EQ(MDB_str_length_cp(w, 65002), 2);
  EXPECT_EQ(MDB_str_length_cp(q, 65003), 2);
  EXPECT_EQ(MDB_str_length_cp(b, 1252), 2);
  EXPECT_EQ(MDB_str_length_cp("\xC3\x84", 65001), 2);  // bytes
  EXPECT_EQ(MDB_label_code_page(), 65004);
}

TEST_F(MdbCnvtStrCp, DeleteMovesCharactersDown) {
  char16_t w[] = u"ABCDE";
  MDB_cp_delete_chars(nullptr, w, 1, 3, 3, 65002);  // D, E and the terminator
  EXPECT_EQ(std::u16string(w), u"ADE");
  char b[] = "ABCDE";
  MDB_cp_delete_chars(nullptr, b, 1, 3, 3, 1252);
  EXPECT_STREQ(b, "ADE");
  char32_t q[] = U"ABCDE";
  MDB_cp_delete_chars(nullptr, q, 0, 2, 4, 65003);
  EXPECT_EQ(std::u32string(q), U"CDE");
  char partial[] = "ABCDE";
  MDB_cp_delete_chars(nullptr, partial, 0, 1, 2, 1252);  // no terminator moved
  EXPECT_STREQ(partial, "BCCDE");

  // By the sort order's characters: a two-byte character counts as one.
  const MDB_srt_ctx* utf8 = MDB_srt_builtin_utf8();
  MDB_srt_ctx srt = *utf8;
  srt.code_page = 65001;
  char u[] = "\xC3\x84" "B\xC3\x96" "DE";
  MDB_cp_delete_chars(&srt, u, 1, 2, 3, 65001);
  EXPECT_STREQ(u, "\xC3\x84\xC3\x96" "DE");
  // A sort context of another code page is not used: units of the page.
  char v[] = "ABCDE";
  MDB_cp_delete_chars(&srt, v, 1, 3, 3, 1252);
  EXPECT_STREQ(v, "ADE");

  char x[] = "ABCDE";
  EXPECT_THROW(MDB_cp_delete_chars(nullptr, x, 2, 2, 1, 1252), TSK_assertion);
  EXPECT_THROW(MDB_cp_delete_chars(nullptr, x, 3, 1, 1, 1252), TSK_assertion);
  EXPECT_THROW(MDB_cp_delete_chars(nullptr, x, 1, 3, 1, 65001), TSK_assertion);
}

// The copy is always terminated at the destination's last whole unit.
TEST_F(MdbCnvtStrCp, WideCopyIsTerminated) {
  struct Case {
    int size;
    std::u16string want;
  } cases[] = {{4, u"A"}, {5, u"A"}, {6, u"AB"}, {8, u"ABC"}, {40, u"ABC"}, {2, u""}, {3, u""}};
  for (const Case& c : cases) {
    char16_t dst[32];
    std::fill(std::begin(dst), std::end(dst), u'#');
    MDB_wstr_copy(dst, u"ABC", c.size);
    EXPECT_EQ(std::u16string(dst), c.want) << c.size;
    EXPECT_EQ(dst[c.size / 2], u'#') << c.size;  // nothing past the destination
  }
  char16_t one[2] = {u'#', u'#'};
  MDB_wstr_copy(one, u"ABC", 1);
  EXPECT_EQ(one[0], u'#');

  char16_t t[] = u"abc é";
  MDB_wstr_upper(t);
  EXPECT_EQ(std::u16string(t), u"ABC É");
  EXPECT_FALSE(MDB_wstr_is_end(t, 1));
  MDB_wstr_cut(t, 1);
  EXPECT_TRUE(MDB_wstr_is_end(t, 1));
  EXPECT_EQ(std::u16string(t), u"A");
}

TEST_F(MdbCnvtStrCp, CompareAcrossCodePages) {
  struct Case {
    const void* a;
    int cp_a;
    const void* b;
    int cp_b;
    int count;
    int want;
  } cases[] = {
      {"Stra\xDF" "e", 1252, u"Straße", 65002, 10, 0},
      {"ABD", 1252, u"ABC", 65002, 10, 1},
      {u"ABC", 65002, "ABD", 1252, 10, -1},
      {"ABD", 1252, "ABC", 437, 2, 0},
      {"\xC3\x84", 65001, u"Ä", MDB_LABEL_CODE_PAGE, 5, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(MDB_str_compare_cp(nullptr, c.a, c.cp_a, c.b, c.cp_b, c.count), c.want);
  // Texts longer than the 151-byte buffers compare on what fits.
  const std::u16string long_a(100, u'x'), long_b = std::u16string(90, u'x') + u"y";
  EXPECT_EQ(MDB_str_compare_cp(nullptr, long_a.c_str(), 65002, long_b.c_str(), 65002, 200), 0);
}

// Road labels: the direction code of the label slot holding the label.
TEST_F(MdbCnvtStrCp, DirectionLetterOfARoadLabel) {
  Map m;
  netw::Road road;
  road.labels = {0x10, 0x20, 0x30, 0x40};
  road.attr2 = 0x01;  // label nibbles follow
  road.nibbles = {8, 4, 13, 0};
  road.parts = {{{1, 1}}};
  netw::Road second;
  second.labels = {0x10};
  second.attr2 = 0x01;
  second.nibbles = {12};
  second.parts = {{{1, 2}}};
  const std::vector<int32_t> ids = netw::build({road, second}, &m);
  records().add_separate(kMap);
  mount(separate_files(m));
  ASSERT_EQ(MDB_open_map(&ctx_, "0:????????", nullptr, kMap), 0);

  struct Case {
    const char* name;
    MDB_label_ref ref;
    std::u16string text;
    int size;
    int cp;
    int rc;
    std::u16string want;
  } cases[] = {
      {"code 8", {ids[0], 0x10}, u"Main", 32, 65002, 1, u"Main O"},
      {"code 4", {ids[0], 0x20}, u"Main", 32, 65002, 1, u"Main W"},
      {"label code page", {ids[0], 0x20}, u"Main", 32, MDB_LABEL_CODE_PAGE, 1, u"Main W"},
      {"code 12", {ids[1], 0x10}, u"Main", 32, 65002, 1, u"Main O"},
      {"code 13", {ids[0], 0x30}, u"Main", 32, 65002, 0, u"Main"},
      {"code 0", {ids[0], 0x40}, u"Main", 32, 65002, 0, u"Main"},
      {"not a label of the road", {ids[0], 0x50}, u"Main", 32, 65002, 0, u"Main"},
      {"no road", {-1, 0x10}, u"Main", 32, 65002, 0, u"Main"},
      {"no label", {ids[0], -1}, u"Main", 32, 65002, 0, u"Main"},
      {"road past the section", {0x3FFFFF, 0x10}, u"Main", 32, 65002, 0, u"Main"},
      {"8-bit text", {ids[0], 0x10}, u"Main", 32, 1252, 0, u"Main"},
      {"empty", {ids[0], 0x10}, u"", 32, 65002, 0, u""},
      {"just fits", {ids[0], 0x10}, u"Main", 8, 65002, 1, u"Main O"},
      {"too long", {ids[0], 0x10}, u"Main", 7, 65002, 0, u"Main"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char16_t buf[40] = {};
    std::copy(c.text.begin(), c.text.end(), buf);
    EXPECT_EQ(MDB_label_add_direction(&ctx_, &c.ref, buf, c.size, c.cp), c.rc);
    EXPECT_EQ(std::u16string(buf), c.want);
  }
}

}  // namespace
