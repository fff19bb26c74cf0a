// Navigation sentence parts: the part list, compass points, the language
// test, road names cut from map labels, connectors, ordinals, nouns, ramps,
// and the road name found by walking along a scripted route.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/fake_route.h"
#include "support/kernel_sandbox.h"
#include "text/txt_text.h"
#include "text/utl_nav_parts.h"

namespace {

using vektest::english_phrases;
using vektest::FakeObject;
using vektest::FakePhrases;
using vektest::FakeRoute;
using vektest::german_phrases;
using vektest::parts_of;
using vektest::u8;
using Parts = std::vector<std::string>;

float deg(double d) { return static_cast<float>(d * 3.14159265358979323846 / 180.0); }

// Fixture for every test in this file: a kernel sandbox with the builtin texts installed, a
// scripted route world, an English phrase table and one part list that each test fills.
class UtlNavParts : public vektest::KernelSandbox {
 protected:
  // Builtin texts are installed after the sandbox is up, so text 0 starts as the builtin language
  // name; some tests overwrite it with TXT_set_text to switch UTL_nav_is_german.
  void SetUp() override {
    KernelSandbox::SetUp();
    TXT_install_builtin();
  }
  // Resetting with UTL_NAV_MANEUVER frees the part texts, as ResetFreesTextsExceptForTypeSeven
  // shows. Reinstalling the builtin texts undoes any TXT_set_text a test made before the sandbox
  // is torn down.
  void TearDown() override {
    UTL_nav_list_reset(&list_, UTL_NAV_MANEUVER);
    TXT_install_builtin();
    KernelSandbox::TearDown();
  }
  // Counts each occurrence of "WARNING" in the sandbox error log. Tests compare this count before
  // and after a call to check how many warnings the code logged.
  int warnings() const {
    std::string log = error_log();
    int n = 0;
    // Each search restarts one character past the last hit, so a log holding two warnings yields
    // 2.
    for (size_t at = log.find("WARNING"); at != std::string::npos; at = log.find("WARNING", at + 1)) ++n;
    return n;
  }

  FakeRoute world_;
  // english_ is declared before en_ and members initialize in declaration order, so the table is
  // built from an already filled phrase set.
  FakePhrases english_ = english_phrases();
  UTL_nav_phrases en_ = english_.table();
  UTL_nav_list list_;
};

// ---- the list --------------------------------------------------------------------

TEST_F(UtlNavParts, AddTrimsTrailingSpacesAndSkipsEmptyTexts) {
  // A reset sets complete_flag to 1 and stores the given type; here the type is UTL_NAV_SIGN.
  UTL_nav_list_reset(&list_, UTL_NAV_SIGN);
  EXPECT_EQ(list_.complete_flag, 1);
  EXPECT_EQ(list_.type, UTL_NAV_SIGN);
  // Trailing spaces are trimmed, so "turn right  " is stored as "turn right".
  EXPECT_TRUE(UTL_nav_add_part(&list_, UTL_NAV_VERB, u"turn right  "));
  // A null or empty text is refused: add returns false and the list is unchanged.
  EXPECT_FALSE(UTL_nav_add_part(&list_, UTL_NAV_VERB, nullptr));
  EXPECT_FALSE(UTL_nav_add_part(&list_, UTL_NAV_VERB, u""));
  EXPECT_TRUE(UTL_nav_add_part(&list_, UTL_NAV_RAMP_RIGHT, u"   "));  // not empty before trimming
  // The second text starts with a code character; parts_of prints it as code:text after a bar,
  // also trimmed, giving "2:I-5".
  EXPECT_TRUE(UTL_nav_add_part(&list_, UTL_NAV_ROAD, u"Main St", u"\x02" u"I-5 "));
  // A second text holding only its code character adds nothing after the bar.
  EXPECT_TRUE(UTL_nav_add_part(&list_, UTL_NAV_ROAD, u"Elm St", u"\x02"));  // empty second text
  EXPECT_EQ(parts_of(list_), (Parts{"0:turn right", "19:", "6:Main St|2:I-5", "6:Elm St"}));
}

TEST_F(UtlNavParts, ResetFreesTextsExceptForTypeSeven) {
  UTL_nav_add_part(&list_, UTL_NAV_VERB, u"go");
  TSK_mem_handle kept = list_.parts[0].text;
  // UTL_NAV_KEEP_TEXTS empties the list and marks slots free but leaves the text memory allocated,
  // so the test must free it itself.
  UTL_nav_list_reset(&list_, UTL_NAV_KEEP_TEXTS);
  EXPECT_EQ(list_.count, 0);
  EXPECT_EQ(list_.parts[0].kind, UTL_NAV_FREE);
  EXPECT_TRUE(TSK_mem_is_listed(kept));  // still the caller's to use
  TSK_mem_free(&kept);

  UTL_nav_add_part(&list_, UTL_NAV_VERB, u"go");
  TSK_mem_handle freed = list_.parts[0].text;
  // A reset with UTL_NAV_MANEUVER releases the part's text memory.
  UTL_nav_list_reset(&list_, UTL_NAV_MANEUVER);
  EXPECT_FALSE(TSK_mem_is_listed(freed));
}

TEST_F(UtlNavParts, AnEleventhPartIsDropped) {
  // Kinds 0 up to UTL_NAV_MAX_PARTS - 1 fill every slot.
  for (int i = 0; i < UTL_NAV_MAX_PARTS; ++i) EXPECT_TRUE(UTL_nav_add_part(&list_, i, u"x"));
  EXPECT_FALSE(UTL_nav_add_part(&list_, UTL_NAV_COMMA, u","));
  EXPECT_EQ(list_.count, UTL_NAV_MAX_PARTS);
  // When no part has the kind, find_kind returns the part count, here equal to UTL_NAV_MAX_PARTS.
  EXPECT_EQ(UTL_nav_find_kind(UTL_NAV_COMMA, &list_), UTL_NAV_MAX_PARTS);
}

TEST_F(UtlNavParts, JoinedLengthStopsAt300) {
  UTL_nav_add_part(&list_, UTL_NAV_VERB, u"turn");
  UTL_nav_add_part(&list_, UTL_NAV_CONNECTOR, u"on ");
  // "turn" (4) plus "on" after trimming (2) gives 6, with no separator counted.
  EXPECT_EQ(UTL_nav_joined_length(&list_), 6);
  std::u16string long_name(200, u'a');
  UTL_nav_add_part(&list_, UTL_NAV_ROAD, long_name.c_str());
  UTL_nav_add_part(&list_, UTL_NAV_ROAD, long_name.c_str());
  // 6 + 200 + 200 = 406 is capped at 300.
  EXPECT_EQ(UTL_nav_joined_length(&list_), 300);
}

TEST_F(UtlNavParts, ReadingPartsByKindAndIndex) {
  UTL_nav_add_part(&list_, UTL_NAV_VERB, u"take");
  UTL_nav_add_part(&list_, UTL_NAV_ROAD, u"A1", u"\x03" u"north");
  UTL_nav_add_part(&list_, UTL_NAV_ROAD, u"B2");
  // find_kind returns the index of the first matching part; "A1" sits at index 1.
  EXPECT_EQ(UTL_nav_find_kind(UTL_NAV_ROAD, &list_), 1);

  const char16_t* text = nullptr;
  const char16_t* second = nullptr;
  uint8_t code = 0;
  // next_of_kind searches from the given index and returns one past the match, here 1 + 1 = 2. The
  // leading \x03 of the second text becomes the code and is stripped from "north".
  EXPECT_EQ(UTL_nav_next_of_kind(0, UTL_NAV_ROAD, &list_, &text, &code, &second), 2);
  EXPECT_EQ(u8(text), "A1");
  EXPECT_EQ(code, 3);
  EXPECT_EQ(u8(second), "north");
  // Without a second text the code is UTL_NAV_NO_CODE and the second pointer is null.
  EXPECT_EQ(UTL_nav_next_of_kind(2, UTL_NAV_ROAD, &list_, &text, &code, &second), 3);
  EXPECT_EQ(u8(text), "B2");
  EXPECT_EQ(code, UTL_NAV_NO_CODE);
  EXPECT_EQ(second, nullptr);
  // Searching from the count finds nothing: it returns the count and sets text to null.
  EXPECT_EQ(UTL_nav_next_of_kind(3, UTL_NAV_ROAD, &list_, &text, &code, &second), 3);
  EXPECT_EQ(text, nullptr);

  // An index equal to the count touches no output.
  const char16_t* untouched = u"before";
  uint8_t untouched_code = 77;
  // A null second-text pointer is accepted here.
  EXPECT_EQ(UTL_nav_part_at(3, &list_, &untouched, &untouched_code, nullptr), 3);
  EXPECT_EQ(u8(untouched), "before");
  EXPECT_EQ(untouched_code, 77);
  // Unlike next_of_kind, part_at returns the index itself rather than one past it.
  EXPECT_EQ(UTL_nav_part_at(0, &list_, &text, &code, &second), 0);
  EXPECT_EQ(u8(text), "take");
}

// ---- compass, language ---------------------------------------------------------

TEST_F(UtlNavParts, CompassPointOfAHeading) {
  struct Case {
    float heading;
    const char* name;
  } cases[] = {
      {deg(350), "North"},     {deg(10), "North"},      {deg(22.5), "Northeast"}, {deg(90), "East"},
      {deg(-90), "West"},      {deg(202.5), "Southwest"}, {deg(359.9), "North"},  {deg(720 + 135), "Southeast"},
  };
  // Eight compass points. 350° and 10° both give North, 22.5° already falls to Northeast, and -90°
  // and 720+135° show the heading is first wrapped into one turn.
  for (const Case& c : cases) EXPECT_EQ(u8(UTL_nav_compass_text(c.heading)), c.name) << c.heading;
  EXPECT_EQ(warnings(), 0);
  // Huge and infinite headings give an empty text and log one warning each, hence the count of 2.
  EXPECT_EQ(u8(UTL_nav_compass_text(1e25f)), "");
  EXPECT_EQ(u8(UTL_nav_compass_text(-INFINITY)), "");
  EXPECT_EQ(warnings(), 2);
}

TEST_F(UtlNavParts, GermanByTheLanguageName) {
  struct Case {
    const char16_t* name;
    bool german;
  } cases[] = {{u"Deutsch", true}, {u"DEUTSCH", true}, {u"German", true}, {u"GERMAN", true},
               {u"deutsch", false}, {u"Deutsch ", false}, {u"American English", false}};
  // Only the four exact spellings count: lower case or a trailing space fails.
  for (const Case& c : cases) {
    TXT_set_text(0, c.name);
    EXPECT_EQ(UTL_nav_is_german(), c.german) << u8(c.name);
  }
}

// ---- road names from map labels -------------------------------------------------

TEST_F(UtlNavParts, RoadNameCutAtTheLabelSeparator) {
  // Each case sets the plain name label, the full label with separators, label 0 whose first
  // character is a code, and whether the whole name is kept. It also gives the expected name and
  // whether a shield is reported.
  struct Case {
    const char* what;
    std::u16string name, full, code0;
    bool whole;
    const char* expect;
    bool shield;
  } cases[] = {
      {"behind 0x1E", u"Rue de la Paix", u"Rue de\x1El" u"a Paix", u"Rue", false, "la Paix", false},
      {"at 0x1B", u"Via Roma Nord", u"Via \x1BRoma", u"x", false, "Roma Nord", false},
      {"0x1E before 0x1B", u"Am Alten Markt", u"Am\x1B" u"Al\x1Eten", u"x", false, "en Markt", false},
      {"whole label", u"Rue de la Paix", u"Rue de\x1El" u"a Paix", u"x", true, "Rue de la Paix", false},
      {"separator first", u"Hauptstrasse", u"\x1EHauptstrasse", u"x", false, "Hauptstrasse", false},
      {"separator at the last index", u"Elm", u"El\x1Em", u"x", false, "Elm", false},
      {"separator past the name", u"Elm", u"Elm Street\x1E" u"E", u"x", false, "Elm", false},
      {"leading spaces", u"  Oak Ave", u"  Oak Ave", u"x", false, "Oak Ave", false},
      {"shield code", u"I-5", u"I-5", u"\x03" u"5", false, "I-5", true},
      {"code 7 is no shield", u"I-5", u"I-5", u"\x07" u"5", false, "I-5", false},
  };
  // Worked example for "behind 0x1E": 0x1E sits at index 6 of the full label, so the plain name is
  // cut from index 7, giving "la Paix". With 0x1B at 4 the cut is at 4 itself. In
  // "Am\x1BAl\x1Eten" the later 0x1E at 5 wins and the cut falls at 6, giving "en Markt". A cut at
  // 0, at the name's length or past it keeps the whole name.
  for (const Case& c : cases) {
    FakeObject& obj = world_.add_point(1, 11);
    obj.labels = {{MDB_LABEL_NAME, {c.name}},
                  {MDB_LABEL_NAME | MDB_LABEL_FULL, {c.full}},
                  {0, {c.code0}},
                  {MDB_LABEL_NAME | MDB_LABEL_SECOND, {u"\x02" u"Paris"}}};
    MDB_obj_ref ref;
    ref.id = 1;
    char16_t name[UTL_NAV_NAME_SIZE], second[UTL_NAV_SECOND_SIZE];
    bool shield = false;
    // Returns 0 on success. The second text is the full second-name label, copied with its leading
    // code character.
    EXPECT_EQ(UTL_nav_road_name(&ref, false, c.whole, &shield, name, second), 0) << c.what;
    EXPECT_EQ(u8(name), c.expect) << c.what;
    // A label-0 code of 3 reports a shield; code 7 does not.
    EXPECT_EQ(shield, c.shield) << c.what;
    EXPECT_EQ(u8(second), "\x02Paris") << c.what;
  }
  EXPECT_EQ(warnings(), 0);
}

TEST_F(UtlNavParts, RoadNameOfBadLabels) {
  FakeObject& obj = world_.add_point(1, 11);
  MDB_obj_ref ref;
  ref.id = 1;
  char16_t name[UTL_NAV_NAME_SIZE], second[UTL_NAV_SECOND_SIZE];
  name[0] = u'x';
  // With no short-name label the call fails and still writes an empty name.
  EXPECT_NE(UTL_nav_road_name(&ref, true, false, nullptr, name, second), 0);  // no short name
  EXPECT_EQ(name[0], 0);

  // Labels that fill the whole buffer come without a terminator.
  std::u16string huge(400, u'N');
  obj.labels = {{MDB_LABEL_SHORT_NAME, {huge}}, {MDB_LABEL_SHORT_NAME | MDB_LABEL_SECOND, {huge}},
                {MDB_LABEL_SHORT_NAME | MDB_LABEL_FULL, {huge + u"\x1E" u"x"}}};
  // The 400-character labels overflow both buffers. The results are cut to one less than each
  // buffer size and terminated, and the separator beyond the buffer does not cut the name.
  EXPECT_EQ(UTL_nav_road_name(&ref, true, false, nullptr, name, second), 0);
  EXPECT_EQ(std::u16string(name).size(), size_t{UTL_NAV_NAME_SIZE - 1});
  EXPECT_EQ(std::u16string(second).size(), size_t{UTL_NAV_SECOND_SIZE - 1});
}

// ---- connectors, ordinals, nouns, ramps ------------------------------------------

TEST_F(UtlNavParts, ConnectorsByCode) {
  struct Case {
    int code;
    bool ramp;
    int side;
    Parts parts;
  } cases[] = {
      {'1', false, UTL_SIDE_NONE, {"3:on"}},      {'1', true, UTL_SIDE_NONE, {"3:to"}},
      {'2', false, UTL_SIDE_RIGHT, {"4:on right"}}, {'2', false, UTL_SIDE_LEFT, {"4:on left"}},
      {37, false, UTL_SIDE_NONE, {"3:onto"}},      {'2', false, UTL_SIDE_NONE, {}},
  };
  // Code '1' adds kind 3 "on", or "to" for a ramp. Code '2' adds kind 4 with the side's phrase.
  // Code 37 adds "onto". Code '2' with no side adds nothing and logs the single warning checked
  // below.
  for (const Case& c : cases) {
    UTL_nav_list_reset(&list_, UTL_NAV_MANEUVER);
    UTL_nav_connector(en_, c.code, c.ramp, c.side, &list_);
    EXPECT_EQ(parts_of(list_), c.parts) << c.code << " " << c.side;
  }
  EXPECT_EQ(warnings(), 1);  // '2' without a side
}

TEST_F(UtlNavParts, OrdinalsOfRoundabouts) {
  struct Case {
    int cls;
    uint32_t flags;
    const char* text;
  } cases[] = {{18, 0x40 | 18, "sixth "}, {15, 0, "first "}, {16, 0xC0 | 16, "fourth "},
               {19, 0xC0, "eighth "},      {2, 0x40, ""},     {14, 0x40, ""}};
  // Classes 15, 16, 18 and 19 yield an ordinal with a trailing space; classes 2 and 14 leave the
  // zeroed buffer empty.
  for (const Case& c : cases) {
    char16_t text[UTL_NAV_ROAD_SIZE] = {};
    UTL_nav_ordinal_text(en_, c.cls, c.flags, text, UTL_NAV_ROAD_SIZE);
    EXPECT_EQ(u8(text), c.text) << c.cls;
  }
}

TEST_F(UtlNavParts, NounsAndTheExitLetterCase) {
  // Slot 28 is set to "Exit" so the letter case of code 11's noun can be observed.
  english_.by_slot[28] = u"Exit";
  UTL_nav_chain after;
  after.combined = true;
  std::u16string road = u"exit to Main St";
  std::copy(road.begin(), road.end(), after.text);
  UTL_nav_roads roads{u"Elm St", u"\x02" u"US-1", &after};
  // Code 5 adds the roads' name and second text; code 7 adds the chain text; codes 9, 10 and 11
  // add nouns of kind 14; code 12 adds nothing and warns.
  for (int code : {5, 7, 9, 10, 11, 12}) UTL_nav_noun_part(en_, code, roads, &list_);
  EXPECT_EQ(parts_of(list_),
            (Parts{"5:Elm St|2:US-1", "7:exit to Main St", "14:ferry", "14:roundabout", "14:exit"}));
  EXPECT_EQ(warnings(), 1);  // code 12

  // Once text 0 names German, code 11 keeps the capital of "Exit"; under the builtin language it
  // gave "exit".
  TXT_set_text(0, u"German");
  UTL_nav_list_reset(&list_, UTL_NAV_MANEUVER);
  UTL_nav_noun_part(en_, 11, roads, &list_);
  EXPECT_EQ(parts_of(list_), (Parts{"14:Exit"}));
}

TEST_F(UtlNavParts, RampPartsAndMarkers) {
  TXT_set_text(1058, u"right ramp");
  TXT_set_text(1056, u"left ramp");
  // Kinds 1 and 2 give texts 1058 and 1056 with markers 19 and 20. Kinds 3 and 4 together add only
  // one part, "ramp", and no marker.
  for (int kind : {1, 2, 3, 4}) {
    UTL_nav_ramp_part(en_, kind, &list_);
    UTL_nav_ramp_marker(kind, &list_);
  }
  EXPECT_EQ(parts_of(list_), (Parts{"5:right ramp", "19:", "5:left ramp", "20:", "5:ramp"}));
  const uint8_t templ[8] = {5, 1, 2, 5, 4, 5, 6, 7};
  EXPECT_TRUE(UTL_nav_template_has(6, templ));
  EXPECT_FALSE(UTL_nav_template_has(5, templ));  // bytes 0, 3 and 5 do not count
}

// ---- the road along a route ------------------------------------------------------------

// Route: 0 start, 1 the maneuver onto an exit ramp (road class 9, ramp bit),
// 2 more ramp, 3 "Main St" (no ramp bit), 4 the end.
class UtlNavChain : public UtlNavParts {
 protected:
  // Classes 8 and 9 are given line names. Points 11 and 12 are nameless road points with the ramp
  // bit and road class 9, and point 13 is "Main St" without it.
  void SetUp() override {
    UtlNavParts::SetUp();
    world_.line_names = {{8, u"Ramp"}, {9, u"Exit"}};
    world_.add_point(10, 2, u"Home");
    world_.add_route_point(10);
    world_.add_road_point(11, 0x20 | 8, u"").road_class = 9;
    world_.add_road_point(12, 0x20 | 8, u"").road_class = 9;
    world_.add_road_point(13, 3, u"Main St");
    world_.add_point(14, 2, u"Work");
    world_.add_route_point(14);
  }
  // Starts every walk at object 11 on route '2' with the arguments 1, 5 and 8. The type picks
  // which names end up in the text; ramp is read and written. With copy_back the last object read
  // is written to obj.
  UTL_nav_chain walk(int type, bool* ramp, MDB_obj_ref* obj, bool copy_back = false) {
    UTL_nav_chain out;
    obj->id = 11;
    UTL_nav_road_chain_name(en_, '2', 1, 5, obj, 8, type, ramp, &out, copy_back);
    return out;
  }
};

TEST_F(UtlNavChain, RampThenRoadSaysExitToTheRoad) {
  bool ramp = true;
  MDB_obj_ref obj;
  // Combining joins the ramp's noun and the road: "exit to Main St", with exit and combined set
  // and the ramp flag cleared.
  UTL_nav_chain c = walk(UTL_NAV_NAME_COMBINE, &ramp, &obj, true);
  EXPECT_EQ(u8(c.text), "exit to Main St");
  EXPECT_TRUE(c.combined);
  EXPECT_TRUE(c.exit);
  EXPECT_FALSE(ramp);
  EXPECT_EQ(obj.id, 13u);  // copied back: the last object read

  ramp = true;
  // A single name gives only the ramp's noun, and without copy_back obj keeps the start id 11.
  c = walk(UTL_NAV_NAME_SINGLE, &ramp, &obj);
  EXPECT_EQ(u8(c.text), "exit");
  EXPECT_FALSE(c.combined);
  EXPECT_EQ(obj.id, 11u);

  ramp = true;
  c = walk(UTL_NAV_NAME_LAST, &ramp, &obj);
  EXPECT_EQ(u8(c.text), "Main St");
  EXPECT_TRUE(ramp);  // the walk left a ramp for another road

  // With text 0 naming German the ramp noun keeps its capital.
  TXT_set_text(0, u"Deutsch");
  ramp = true;
  c = walk(UTL_NAV_NAME_COMBINE, &ramp, &obj);
  EXPECT_EQ(u8(c.text), "Exit to Main St");
}

TEST_F(UtlNavChain, ExitOfAMarkedMapNamesItsSide) {
  TXT_set_text(1057, u"Right exit");
  // With the map flag and these flags set on the ramp object, text 1057 replaces the plain noun
  // and loses its capital.
  world_.objects[11].map_flag = true;
  world_.objects[11].flags = 0x2000000;
  bool ramp = true;
  MDB_obj_ref obj;
  EXPECT_EQ(u8(walk(UTL_NAV_NAME_COMBINE, &ramp, &obj).text), "right exit to Main St");
}

TEST_F(UtlNavChain, AChangedRouteEndsTheWalkWithAWarning) {
  // An unreadable point 2 stops the walk at the ramp. The text stays the uncombined "Exit" and one
  // warning is logged.
  world_.route[2].readable = false;
  bool ramp = true;
  MDB_obj_ref obj;
  UTL_nav_chain c = walk(UTL_NAV_NAME_COMBINE, &ramp, &obj);
  EXPECT_EQ(u8(c.text), "Exit");
  EXPECT_EQ(warnings(), 1);

  world_.route[2].readable = true;
  world_.points[13].has_object = false;  // the road's object is gone
  ramp = true;
  c = walk(UTL_NAV_NAME_COMBINE, &ramp, &obj);
  EXPECT_EQ(u8(c.text), "Exit");
  EXPECT_EQ(warnings(), 2);
}

TEST_F(UtlNavChain, NextRoadNamesReadThePointBefore) {
  world_.objects[13].labels[MDB_LABEL_SHORT_NAME] = {u"Main"};
  world_.objects[13].labels[MDB_LABEL_SHORT_NAME | MDB_LABEL_SECOND] = {u"\x04" u"Springfield"};
  char16_t name[UTL_NAV_NAME_SIZE], second[UTL_NAV_SECOND_SIZE];
  bool exit = true;
  // Index 4 reads point 3, Main St without the ramp bit, so exit is cleared. Index 2 reads ramp
  // point 1 and sets it. Index 0 has no point before it and gives an empty name.
  UTL_nav_next_road_names('2', 4, 5, name, second, &exit);
  EXPECT_EQ(u8(name), "Main");
  EXPECT_EQ(u8(second), "\x04Springfield");
  EXPECT_FALSE(exit);
  UTL_nav_next_road_names('2', 2, 5, name, second, &exit);
  EXPECT_TRUE(exit);
  UTL_nav_next_road_names('2', 0, 5, name, second, &exit);
  EXPECT_EQ(name[0], 0);
}

}  // namespace
