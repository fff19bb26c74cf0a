// The position-format interface: the 38-row format table (absent modules
// answer 0 and an empty text), blank texts beyond the pole, the unknown-id
// assertion, splitting and entry fields, the format's datum, and the cursor
// walk of the position-entry field.
#include <vector>

#include "geo/geo_fmt.h"
#include "geo_sandbox.h"
#include "kernel/tsk_except.h"
#include "text/syc_intf.h"

namespace vektest {
namespace {

using GeoIntf = GeoSandbox;

// The formats whose modules are built, with their blank texts.
struct Blank {
  uint32_t id;
  const char* blank;
};
const Blank kBuilt[] = {
    {0, "_ __._____° ____._____° "},       {1, "_ __° __.___'____° __.___'"},
    {2, "_ __° __'__._\"____° __'__._\""}, {3, "__ __________"},
    {4, "______________"},                 {37, "______________"},
    {18, "____° __.___'"},                 {19, "______"},
    {20, "___ __ __________"},             {22, "X _______Y _______"},
    {24, "_____________"},                 {26, "__ _ ______________"},
    {30, "____________"},                  {31, "______________"},
    {32, "X _______Y _______"},            {34, "__ Y_______X_______"},
    {40, "____° __.___'"},                 {42, "N_______E_______"},
};
// Conic, oblique Mercator, Swiss, Dutch, New Zealand, time-difference and
// user-grid formats: their modules come later.
const uint32_t kAbsent[] = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 21, 23, 25, 27, 28, 29, 33, 43};

TEST_F(GeoIntf, TableHasEveryFormatInOrder) {
  const uint32_t order[GEO_FORMAT_COUNT] = {0,  1,  2,  3,  4,  37, 6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                            19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 40, 42, 43};
  for (int i = 0; i < GEO_FORMAT_COUNT; ++i) {
    EXPECT_EQ(GEO_format_ops[i].id, order[i]);
    EXPECT_EQ(GEO_find_format(order[i]), &GEO_format_ops[i]);
  }
  EXPECT_EQ(GEO_find_format(5), nullptr);
  EXPECT_EQ(GEO_find_format(41), nullptr);
}

TEST_F(GeoIntf, AbsentModulesAnswerZeroAndEmptyText) {
  const GEO_pos_semi p = pos_deg(10, 20);
  for (uint32_t id : kAbsent) {
    SCOPED_TRACE(id);
    GEO_select_format(id);
    EXPECT_EQ(text_of(p, id), "");
    GEO_pos_semi out{1, 2};
    EXPECT_EQ(parse("123456", id, &out), 0);
    EXPECT_EQ(out.latitude, 1);
    int a = -1, b = -1;
    GEO_get_text_split(&a, &b, id);
    EXPECT_EQ(a + b, 0);
    const GEO_pos_rad r = rad_deg(10, 20);
    EXPECT_EQ(GEO_grid_convergence(&r, static_cast<int>(id)), 0.0f);
    EXPECT_EQ(GEO_get_format_info(id), 1u);
    int cursor = 3;
    EXPECT_EQ(GEO_first_entry_pos(&cursor, id), GEO_CLASS_FIXED);
    EXPECT_EQ(cursor, GEO_NO_CURSOR);
  }
}

TEST_F(GeoIntf, LatitudeBeyondThePoleGivesTheBlankText) {
  for (const Blank& b : kBuilt) {
    for (int32_t lat : {0x40000000, -0x40000000, INT32_MIN}) {
      EXPECT_EQ(text_of(GEO_pos_semi{lat, 12345}, b.id), b.blank) << b.id << " " << lat;
    }
  }
}

TEST_F(GeoIntf, UnknownFormatIsFatalAndWritesNothing) {
  char16_t text[GEO_TEXT_SIZE] = u"keep";
  const GEO_pos_semi p{0, 0};
  EXPECT_THROW(GEO_pos_to_text(&p, text, 5), TSK_assertion);
  EXPECT_EQ(u8(text), "keep");
  GEO_pos_semi out{};
  EXPECT_THROW(GEO_text_to_pos(u"x", &out, 44), TSK_assertion);
  EXPECT_THROW(GEO_select_format(39), TSK_assertion);
}

TEST_F(GeoIntf, SplitAndEntryFields) {
  use_format(GEO_FMT_UTM_UPS);
  char16_t a[GEO_TEXT_SIZE], b[GEO_TEXT_SIZE];
  const GEO_pos_semi p = pos_deg(60, 4);
  GEO_pos_to_text_split(&p, a, b, GEO_FMT_UTM_UPS);
  EXPECT_EQ(u8(a), "32 V 0221289");
  EXPECT_EQ(u8(b), "6661953");

  GEO_entry_fields f;
  GEO_text_to_fields(wide(text_of(p, GEO_FMT_UTM_UPS)).c_str(), &f, GEO_FMT_UTM_UPS);
  EXPECT_EQ(f.lead1, 0);
  EXPECT_EQ(u8(f.first), "32 V 0221289");
  EXPECT_EQ(u8(f.second), "6661953");
  EXPECT_EQ(u8(f.label1), "");
  EXPECT_EQ(u8(f.label2), "UTM");

  GEO_text_to_fields(u"KKJ", &f, 31);
  EXPECT_EQ(u8(f.label1), "KKJ");
  EXPECT_EQ(u8(f.label2), "27");

  GEO_text_to_fields(wide("N 45° 30.000'E007° 15.500'").c_str(), &f, GEO_FMT_DEG_MIN);
  EXPECT_EQ(f.lead1, u'N');
  EXPECT_EQ(f.lead2, u'E');
  EXPECT_EQ(u8(f.first), " 45° 30.000'");
  EXPECT_EQ(u8(f.second), "007° 15.500'");
  // A part of length 0 leaves lead character and text empty.
  GEO_text_to_fields(wide("E007° 15.500'").c_str(), &f, GEO_FMT_LON_ONLY);
  EXPECT_EQ(f.lead1, u'E');
  EXPECT_EQ(f.lead2, 0);
  EXPECT_EQ(u8(f.second), "");
}

std::vector<int> g_reports;
void record_report(int id, const void*) { g_reports.push_back(id); }

TEST_F(GeoIntf, FormatDatumAndKeptEllipsoid) {
  g_reports.clear();
  SYC_set_report_receiver(&record_report);
  GEO_apply_format_datum(GEO_FMT_BRITISH);
  EXPECT_EQ(GEO_get_datum(), 77);
  EXPECT_EQ(GEO_get_ellipsoid(), 0);
  GEO_apply_format_datum(42);  // SWEREF 99 TM: datum "None" on GRS 80
  EXPECT_EQ(GEO_get_datum(), GEO_DATUM_NONE);
  EXPECT_EQ(GEO_get_ellipsoid(), 11);
  SYC_set_report_receiver(nullptr);
  EXPECT_EQ(g_reports, (std::vector<int>{54, 54}));

  GEO_format_info info;
  GEO_get_format_info_full(&info, 32);
  EXPECT_EQ(info.default_datum, 108u);
  EXPECT_EQ(info.datum_selectable, 0u);
  EXPECT_EQ(u8(info.fixed_datum_name), "RT 90");
  GEO_get_format_info_full(&info, GEO_FMT_DEG);
  EXPECT_EQ(info.fixed_datum_name, nullptr);

  // "None" is selected: a datum-selectable format keeps the ellipsoid.
  EXPECT_EQ(GEO_keeps_ellipsoid(GEO_FMT_DEG), 1);
  EXPECT_EQ(GEO_keeps_ellipsoid(GEO_FMT_BRITISH), 0);
  GEO_set_datum(29, GEO_FMT_DEG);
  EXPECT_EQ(GEO_keeps_ellipsoid(GEO_FMT_DEG), 0);
}

// Format 1: "N 45° 30.000'E007° 15.500'"; fixed positions are 1, 4, 5, 8,
// 12 and 16, 17, 20, 25.
TEST_F(GeoIntf, CursorWalksEditablePositionsAndWraps) {
  const std::u16string text = wide("N 45° 30.000'E007° 15.500'");
  std::u16string entry = text;
  int cursor = -1;
  EXPECT_EQ(GEO_first_entry_pos(&cursor, GEO_FMT_DEG_MIN), 11);
  EXPECT_EQ(cursor, 0);
  cursor = 24;  // the last editable position
  EXPECT_EQ(GEO_edit_entry(2, &cursor, entry.data(), nullptr, GEO_FMT_DEG_MIN), 11);
  EXPECT_EQ(cursor, 0);
  EXPECT_EQ(GEO_edit_entry(3, &cursor, entry.data(), nullptr, GEO_FMT_DEG_MIN), 6);
  EXPECT_EQ(cursor, 24);
  cursor = 3;
  EXPECT_EQ(GEO_edit_entry(2, &cursor, entry.data(), nullptr, GEO_FMT_DEG_MIN), 2);
  EXPECT_EQ(cursor, 6);
  EXPECT_EQ(GEO_edit_entry(3, &cursor, entry.data(), nullptr, GEO_FMT_DEG_MIN), 6);
  EXPECT_EQ(cursor, 3);
  cursor = static_cast<int>(text.size());  // at the end: no cursor
  EXPECT_EQ(GEO_edit_entry(4, &cursor, entry.data(), nullptr, GEO_FMT_DEG_MIN), GEO_CLASS_FIXED);
  EXPECT_EQ(cursor, GEO_NO_CURSOR);
  cursor = 4;  // a fixed position
  GEO_edit_entry(4, &cursor, entry.data(), nullptr, GEO_FMT_DEG_MIN);
  EXPECT_EQ(cursor, GEO_NO_CURSOR);
  cursor = 2;
  EXPECT_EQ(GEO_edit_entry(4, &cursor, entry.data(), nullptr, GEO_FMT_DEG_MIN), 5);
  // Steps: '4' (class 5) up and down, the copy follows.
  char16_t copy[GEO_TEXT_SIZE];
  GEO_edit_entry(0, &cursor, entry.data(), copy, GEO_FMT_DEG_MIN);
  EXPECT_EQ(entry[2], u'5');
  EXPECT_EQ(std::u16string(copy), entry);
  GEO_edit_entry(1, &cursor, entry.data(), copy, GEO_FMT_DEG_MIN);
  GEO_edit_entry(1, &cursor, entry.data(), copy, GEO_FMT_DEG_MIN);
  EXPECT_EQ(entry[2], u'3');
  EXPECT_THROW(GEO_edit_entry(5, &cursor, entry.data(), copy, GEO_FMT_DEG_MIN), TSK_assertion);
  // An empty text has no editable position.
  char16_t empty[1] = {0};
  cursor = 0;
  EXPECT_EQ(GEO_edit_entry(2, &cursor, empty, nullptr, GEO_FMT_DEG_MIN), GEO_CLASS_FIXED);
  EXPECT_EQ(cursor, GEO_NO_CURSOR);
}

// Character 30 (an empty position) is acceptable where the class does not
// begin with a digit.
TEST_F(GeoIntf, EmptyCharacterOnlyAtLetterPositions) {
  std::u16string t = u"TG 5141013177";
  t[0] = GEO_EMPTY_CHAR;
  EXPECT_EQ(GEO_check_entry_char(0, t.data(), GEO_FMT_BRITISH), 1);
  t = u"TG 5141013177";
  t[3] = GEO_EMPTY_CHAR;
  EXPECT_EQ(GEO_check_entry_char(3, t.data(), GEO_FMT_BRITISH), 0);
  t = u"TI 5141013177";  // no I in the British letters (class 9 has none)
  EXPECT_EQ(GEO_check_entry_char(1, t.data(), GEO_FMT_BRITISH), 0);
  EXPECT_EQ(GEO_check_entry_char(40, t.data(), GEO_FMT_BRITISH), 0);
  EXPECT_EQ(u8(GEO_allowed_entry_chars(3, t.c_str(), GEO_FMT_BRITISH)), "0123456789");
}

}  // namespace
}  // namespace vektest
