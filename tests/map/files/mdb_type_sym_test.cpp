// Feature types: symbols and type names of objects and points, the point
// categories, the small vocabularies, and the list services (exit lists of
// attribute codes 177-180, point categories of request 27) with the
// capacities their callers give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/files/mdb_type_sym.h"
#include "support/fake_route.h"
#include "support/sandbox.h"
#include "text/txt_text.h"

namespace {

using vektest::u8;

// Installs the built-in texts in SetUp and again in TearDown, so every test starts and ends with
// the same text table that tag_of_text searches.
class MdbTypeSym : public ::testing::Test {
 protected:
  void SetUp() override { TXT_install_builtin(); }
  void TearDown() override { TXT_install_builtin(); }

  // The tag of the text a call gave (tags name texts in every language).
  static std::string tag_of_text(const char16_t* text) {
    // A null result is reported as "(null)", so expectations can tell a lookup that gave no text
    // apart from one that gave an empty text.
    if (text == nullptr) return "(null)";
    // Matches by pointer, not by content: a text counts as a UI text only if it is the very
    // pointer TXT_get_text returns for some id, and since ids are tried upward, the lowest such id
    // names it.
    for (uint32_t id = 0; id < TXT_ID_COUNT; ++id)
      if (TXT_get_text(id) == text) return u8(TXT_get_tag(id));
    // Texts not from the table, such as names served by the fake world, are shown with their
    // contents so a failure message says what came back.
    return "(not a UI text: " + u8(text) + ")";
  }
  static std::string tag(uint32_t id) { return u8(TXT_get_tag(id)); }
  static std::string type_name(int cls, uint32_t type, uint32_t subtype) {
    // Starts at null so a call that leaves the output untouched shows as "(null)" rather than an
    // uninitialised pointer.
    const char16_t* text = nullptr;
    MDB_get_type_name(cls, type, subtype, &text);
    return tag_of_text(text);
  }
  static uint16_t symbol(int cls, uint32_t type, uint32_t subtype) {
    // Starts at zero, so a lookup that writes nothing reads as symbol 0, which is what the row for
    // type 29, subtype 7 expects.
    uint16_t s = 0;
    // The fourth argument is null in every call made through this helper, so the symbol table
    // below covers lookups without it.
    MDB_get_object_symbol(cls, type, subtype, nullptr, &s);
    return s;
  }

  vektest::FakeRoute world_;  // style tables and the symbol set
};

// Class, type and subtype go in and the tag of the returned UI text is compared; names served by
// the fake world are not table texts and are checked by their contents after the table.
TEST_F(MdbTypeSym, TypeNames) {
  // Gives line type 9 a name of its own in the fake world, read back below through the class-13
  // lookup.
  world_.line_names = {{9, u"Exit"}};
  struct Case {
    int cls;
    uint32_t type, subtype;
    const char* tag;
  } cases[] = {
      {15, 0, 0, "TXT_Intersection_STR"},  {1, 0, 0, "TXT_Address_STR"},
      {7, 42, 3, "TXT_Other_STR"},         {18, 42, 40, "TXT_Other_STR"},
      {18, 42, 255, "TXT_Food_Drink_STR"}, {18, 42, 4, "TXT_Chinese_STR"},
      {4, 267, 31, "TXT_East_European_Food_STR"}, {18, 41, 3, "TXT_Other_STR"},
      {18, 41, 255, "TXT_Business_STR"},  {18, 25, 22, "TXT_Lighted_Navaid_Multi_Colored_STR"},
      {18, 25, 23, "TXT_Navaid_STR"},      {18, 29, 6, "TXT_Tide_Prediction_Station_STR"},
      {18, 29, 4, "TXT_Current_Prediction_Station_STR"}, {18, 114, 1, "TXT_Airport_Beacon_STR"},
      {18, 114, 3, "TXT_Airport_Diagram_Pt_STR"}, {18, 49, 31, "TXT_OEM_Dealer_STR"},
      {18, 50, 14, "TXT_Other_STR"},       {18, 64, 9, "TXT_Golf_Course_STR"},
      {18, 102, 24, "TXT_Woods_STR"},      {18, 101, 19, "TXT_Swamp_STR"},
      {18, 115, 255, "TXT_Other_STR"},     {18, 313, 0, "TXT_Other_STR"},
      {18, 300, 255, "TXT_Other_STR"},  // the style tables' name (the fake answers id 474)
      {20, 47, 31, "TXT_Train_Station_STR"}, {32, 48, 11, "TXT_Residential_Area_STR"},
  };
  // The streamed class/type/subtype labels the failing row, since the rows carry no names of their
  // own.
  for (const Case& c : cases) EXPECT_EQ(type_name(c.cls, c.type, c.subtype), c.tag) << c.cls << "/" << c.type << "/" << c.subtype;

  const char16_t* text = nullptr;
  // Class 13 with type 9 yields the fake world's line name rather than a table text, so its
  // contents are compared.
  MDB_get_type_name(13, 9, 0, &text);
  EXPECT_EQ(u8(text), "Exit");
  MDB_get_type_name(3, 1, 0, &text);
  EXPECT_EQ(u8(text), "Area type");
  // MDB_point_type_name gives a text id rather than a pointer, so its tag is read through tag();
  // null is passed as its third argument.
  EXPECT_EQ(tag(MDB_point_type_name(47, 255, nullptr)), "TXT_Service_STR");
}

// Each row gives the symbol number expected for a class, type and subtype; the navigation aids
// after the table depend on which symbol set the fake world reports.
TEST_F(MdbTypeSym, Symbols) {
  // Gives type 258 the symbol 301 in the fake world's extended symbols; the row with type 258 and
  // subtype 19 reads it back.
  world_.ext_symbols = {{258, 301}};
  struct Case {
    int cls;
    uint32_t type, subtype;
    uint16_t symbol;
  } cases[] = {
      {15, 0, 0, 140},   {13, 5, 0, 159},   {3, 5, 0, 159},    {18, 50, 13, 133}, {18, 50, 14, 159},
      {18, 49, 31, 133}, {18, 49, 32, 159}, {18, 48, 12, 7},   {18, 48, 255, 105}, {18, 101, 7, 120},
      {18, 29, 7, 0},    {18, 29, 6, 164},  {18, 29, 8, 164},  {18, 29, 4, 165},  {18, 89, 4, 97},
      {18, 89, 2, 1},    {18, 42, 12, 113}, {18, 42, 31, 38},  {18, 47, 22, 79},  {18, 47, 40, 159},
      {18, 272, 24, 102}, {18, 272, 255, 12}, {18, 41, 3, 159}, {18, 102, 22, 54}, {18, 102, 10, 78},
      {18, 102, 24, 78}, {18, 100, 21, 121}, {18, 28, 4, 87},  {18, 28, 11, 19},  {18, 258, 19, 301},
      {18, 115, 0, 159}, {18, 114, 0, 159}, {18, 0, 0, 70},    {18, 18, 3, 420},  {4, 46, 5, 55},
  };
  // Each row is labelled by its triple so a mismatch names the row.
  for (const Case& c : cases)
    EXPECT_EQ(symbol(c.cls, c.type, c.subtype), c.symbol) << c.cls << "/" << c.type << "/" << c.subtype;

  // Navigation aids by symbol set.
  EXPECT_EQ(symbol(18, 24, 4), 268);
  // With the default symbol set, type 24 subtypes 4 and 9 give 268 and 275; the same lookups give
  // 262 and 384 once the set changes.
  EXPECT_EQ(symbol(18, 24, 9), 275);
  // Switches the fake world to symbol set 1; every later lookup in this test uses it.
  world_.symbols = 1;
  EXPECT_EQ(symbol(18, 24, 4), 262);
  EXPECT_EQ(symbol(18, 24, 9), 384);
  EXPECT_EQ(symbol(18, 22, 40), 257);
}

// Each type and subtype key is named through MDB_category_name; the "(null)" rows, such as subtype
// 255 of type 47 or type 64, are keys that get no category text.
TEST_F(MdbTypeSym, Categories) {
  struct Case {
    uint16_t type;
    uint8_t subtype;
    const char* tag;
  } cases[] = {
      {47, 4, "TXT_Transportation_STR"}, {47, 5, "TXT_Service_STR"},   {272, 23, "TXT_Transportation_STR"},
      {311, 1, "TXT_Service_STR"},       {311, 2, "(null)"}, {101, 0, "TXT_Water_Feature_STR"}, {18, 31, "TXT_Marine_Service_STR"},
      {47, 255, "(null)"},               {64, 0, "(null)"},
  };
  for (const Case& c : cases) {
    // Reset for each row so a lookup that writes nothing shows as "(null)" instead of the previous
    // row's text.
    const char16_t* text = nullptr;
    MDB_category_key key{c.type, c.subtype};
    MDB_category_name(&key, &text);
    EXPECT_EQ(tag_of_text(text), c.tag) << c.type << "/" << int(c.subtype);
  }
}

// Out-of-range inputs give an empty text for direction, exit-service and marine-service names but
// null for facility and side names; both forms are checked because a caller must test each kind
// differently.
TEST_F(MdbTypeSym, SmallVocabularies) {
  // Direction 3 with true gives an abbreviated tag, direction 9 with false a spelled-out one;
  // direction 1 and direction 10 give empty texts.
  EXPECT_EQ(tag_of_text(MDB_direction_name(true, 3)), "TXT_NE_STR");
  EXPECT_EQ(tag_of_text(MDB_direction_name(false, 9)), "TXT_Northwest_STR");
  EXPECT_EQ(u8(MDB_direction_name(false, 1)), "");
  EXPECT_EQ(u8(MDB_direction_name(true, 10)), "");
  // Service 7 answers to bit 0x80 only; the same service with the other seven bits set gives an
  // empty text.
  EXPECT_EQ(tag_of_text(MDB_exit_service_name(7, 0x80)), "TXT_Overnight_Parking_STR");
  EXPECT_EQ(u8(MDB_exit_service_name(7, 0x7F)), "");
  EXPECT_EQ(u8(MDB_exit_service_name(5, 0xFF)), "");
  EXPECT_EQ(u8(MDB_exit_service_name(8, 0xFFFFFFFF)), "");
  // s is not reset between the two calls, so the second check shows that facility 33 writes its
  // own value, 159, rather than leaving 137.
  uint16_t s = 0;
  MDB_exit_facility_symbol(25, &s);
  EXPECT_EQ(s, 137);
  MDB_exit_facility_symbol(33, &s);
  EXPECT_EQ(s, 159);
  EXPECT_EQ(tag_of_text(MDB_exit_facility_name(32)), "TXT_Welcome_Center_STR");
  EXPECT_EQ(MDB_exit_facility_name(33), nullptr);
  EXPECT_EQ(tag_of_text(MDB_side_name(6)), "TXT_Both_Sides_STR");
  EXPECT_EQ(MDB_side_name(7), nullptr);
  EXPECT_EQ(tag_of_text(MDB_marine_service_name(17)), "TXT_Handicapped_Accessible_STR");
  EXPECT_EQ(u8(MDB_marine_service_name(18)), "");
}

// ---- list services --------------------------------------------------------------------

TEST_F(MdbTypeSym, ExitListsStopAtTheCapacity) {
  // Each row gives an attribute code, the capacity offered and the count expected; a count below
  // the capacity is the whole list of that code, for example 33 entries for code 177 and 7 for
  // code 179.
  struct Case {
    int code;
    uint32_t capacity, count;
  } cases[] = {
      {177, 0, 0}, {177, 5, 5}, {177, 40, 33}, {178, 3, 3}, {178, 7, 7}, {179, 100, 7}, {180, 8, 8}, {180, 2, 2},
  };
  for (const Case& c : cases) {
    // One slot more than the capacity, filled with a marker, so a write beyond the reported count
    // is caught at index count.
    std::vector<uint32_t> ids(c.capacity + 1, 0xEEEE);
    std::vector<const uint16_t*> symbols(c.capacity + 1, nullptr);
    std::vector<const char16_t*> texts(c.capacity + 1, nullptr);
    // count starts at 99 to show that the call sets it rather than adding to it.
    MDB_exit_list list{c.capacity, 99, ids.data(), symbols.data(), texts.data()};
    EXPECT_EQ(MDB_exit_list_attr(c.code, &list), 0);
    EXPECT_EQ(list.count, c.count) << c.code << "/" << c.capacity;
    EXPECT_EQ(ids[c.count], 0xEEEEu) << "written past the count: " << c.code;
    EXPECT_EQ(texts[c.count], nullptr);
  }

  // Uninitialised arrays of eight; the checks read only slots the calls are expected to fill.
  uint32_t ids[8];
  const uint16_t* symbols[8];
  const char16_t* texts[8];
  // One list serves three codes in turn, each call capped at capacity 8.
  MDB_exit_list list{8, 0, ids, symbols, texts};
  MDB_exit_list_attr(179, &list);
  // Slot 6 of code 179 holds id 64 with the open-24-hours text, so ids are not slot numbers.
  EXPECT_EQ(ids[6], 64u);
  EXPECT_EQ(tag_of_text(texts[6]), "TXT_Open_24_Hours_STR");
  MDB_exit_list_attr(180, &list);
  EXPECT_EQ(ids[0], 32u);
  // Symbols come back as pointers to symbol values, hence the dereference.
  EXPECT_EQ(*symbols[0], 107);
  EXPECT_EQ(*symbols[7], 138);
  EXPECT_EQ(tag_of_text(texts[7]), "TXT_Other_Exit_STR");
  MDB_exit_list_attr(177, &list);
  EXPECT_EQ(*symbols[2], 28);
  EXPECT_EQ(tag_of_text(texts[2]), "TXT_Gas_STR");

  // Null arrays with capacity 8: nothing can be written, yet the count of code 178, 7, is still
  // reported and replaces the 5 it started with.
  MDB_exit_list only_count{8, 5, nullptr, nullptr, nullptr};
  EXPECT_EQ(MDB_exit_list_attr(178, &only_count), 0);
  EXPECT_EQ(only_count.count, 7u);
  // Code 181 is outside 177 to 180: the call returns 1 and sets the count to 0.
  EXPECT_EQ(MDB_exit_list_attr(181, &only_count), 1);
  EXPECT_EQ(only_count.count, 0u);
}

TEST_F(MdbTypeSym, CategoryListOfOneType) {
  uint16_t types[] = {47};
  uint32_t masks[] = {0x00800114};  // subtypes 2, 4, 8, 23
  uint16_t symbols[4] = {};
  const char16_t* names[4] = {};
  // One type, capacity 3, the type and mask arrays, symbol and name outputs, list_names false and
  // a count starting at 0.
  MDB_category_request req{1, 3, types, masks, symbols, names, false, 0};
  // handled starts with bit 0 set; the call adds bit 1 << 27 for request 27 and keeps the bit
  // already there.
  uint32_t handled = 1;
  EXPECT_EQ(MDB_category_list_request(&req, &handled), 0);
  EXPECT_EQ(req.count, 3u);
  EXPECT_EQ(handled, 1u | 1u << 27);
  // Four subtypes are masked but the capacity is 3, so three symbols are written and the fourth
  // slot stays 0.
  EXPECT_EQ((std::vector<uint16_t>(symbols, symbols + 4)), (std::vector<uint16_t>{14, 1, 102, 0}));
  EXPECT_EQ(tag_of_text(names[0]), "TXT_Auto_Rental_STR");
  EXPECT_EQ(tag_of_text(names[2]), "TXT_Ground_Transportation_STR");
  EXPECT_EQ(names[3], nullptr);

  // Without a mask every subtype, up to the capacity.
  uint16_t many[40] = {};
  // A null mask takes every subtype of type 47 and a null name array leaves only symbols to fill;
  // 32 entries fit in the 40 slots, so 32 is the whole type.
  MDB_category_request all{1, 40, types, nullptr, many, nullptr, false, 0};
  MDB_category_list_request(&all, nullptr);
  EXPECT_EQ(all.count, 32u);
  EXPECT_EQ(many[31], 102);
  // With capacity 0 nothing is listed and count drops to 0, though the previous call left 32.
  all.capacity = 0;
  MDB_category_list_request(&all, nullptr);
  EXPECT_EQ(all.count, 0u);
}

// With list_names set, each of the five type-and-mask pairs yields one entry named by the category
// of its masked subtypes; type 64 gets TXT_NULL_STR and symbol 159.
TEST_F(MdbTypeSym, CategoryListOfSeveralTypes) {
  uint16_t types[] = {47, 47, 64, 18, 50};
  uint32_t masks[] = {0x10, 0x20, 0xFFFFFFFF, 1, 1};
  uint16_t symbols[5] = {};
  const char16_t* names[5] = {};
  MDB_category_request req{5, 5, types, masks, symbols, names, true, 0};
  MDB_category_list_request(&req, nullptr);
  EXPECT_EQ(req.count, 5u);
  EXPECT_EQ((std::vector<uint16_t>(symbols, symbols + 5)), (std::vector<uint16_t>{12, 12, 159, 420, 135}));
  std::vector<std::string> tags;
  for (const char16_t* n : names) tags.push_back(tag_of_text(n));
  EXPECT_EQ(tags, (std::vector<std::string>{"TXT_Transportation_STR", "TXT_Services_STR", "TXT_NULL_STR",
                                            "TXT_Marine_Services_STR", "TXT_OEM_Dealer2_STR"}));

  req.list_names = false;
  req.capacity = 2;
  req.masks = nullptr;  // any row of the type: the first
  // Cleared so the check shows that this call wrote slot 1 again.
  names[1] = nullptr;
  MDB_category_list_request(&req, nullptr);
  EXPECT_EQ(req.count, 2u);
  // Slot 1 is the second type 47, now named TXT_Service_STR where the first call gave
  // TXT_Services_STR.
  EXPECT_EQ(tag_of_text(names[1]), "TXT_Service_STR");
}

}  // namespace
