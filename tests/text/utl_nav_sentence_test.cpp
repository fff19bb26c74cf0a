// Navigation sentence assembly over a scripted route: maneuvers by class,
// roundabouts in English and German, exit signs, arrivals, via points,
// headings to a target, the current road, and routes that change while a
// sentence is built.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/fake_route.h"
#include "support/kernel_sandbox.h"
#include "text/txt_text.h"
#include "text/utl_nav_sentence.h"

namespace {

using vektest::english_phrases;
using vektest::FakeObject;
using vektest::FakePhrases;
using vektest::FakeRoute;
using vektest::FakeRoutePoint;
using vektest::german_phrases;
using vektest::parts_of;
using Parts = std::vector<std::string>;

// Float pi used for headings and turn angles in radians.
constexpr float kPi = 3.14159265358979f;

// The route of every test, active route '2':
//
//   0 Home (map point) -- 1 maneuver (road point, class set per test,
//   "Main St") -- 2 next road point ("Oak Ave", class 0) -- 3 Work
//   (map point, the destination)
//
// The next stop is stop 0 at route point 3.
class UtlNavSentence : public vektest::KernelSandbox {
 protected:
  // Home faces pi/2, the maneuver turns by pi/4 and Work is reached with -pi/2. Work's second-name
  // label "\x011 Main St" appears as "1:1 Main St" in arrivals.
  void SetUp() override {
    KernelSandbox::SetUp();
    TXT_install_builtin();
    world_.line_names = {{8, u"Ramp"}, {9, u"Exit"}};
    world_.add_point(10, 2, u"Home");
    world_.add_route_point(10).direction = kPi / 2;
    maneuver_ = &world_.add_road_point(11, 0, u"Main St");
    world_.route.back().turn_angle = kPi / 4;
    world_.add_road_point(12, 0, u"Oak Ave");
    FakeObject& work = world_.add_point(13, 2, u"Work");
    work.labels[MDB_LABEL_NAME | MDB_LABEL_SECOND] = {u"\x01" u"1 Main St"};
    world_.add_route_point(13).turn_angle = -kPi / 2;
    world_.stop_route_index = {3};
  }
  void TearDown() override {
    // Checks that every route copy the sentence code took was released, including on paths that
    // end early with an empty sentence.
    EXPECT_EQ(world_.copies_out, 0);  // every route copy freed
    UTL_nav_list_reset(&list_, UTL_NAV_MANEUVER);
    TXT_install_builtin();
    KernelSandbox::TearDown();
  }
  // Picks the German table when asked; text 0 still has to name German for the German templates.
  Parts sentence(uint32_t index, bool german = false) {
    UTL_nav_sentence(german ? de_ : en_, '2', index, &list_);
    return parts_of(list_);
  }
  int warnings() const {
    std::string log = error_log();
    int n = 0;
    for (size_t at = log.find("WARNING"); at != std::string::npos; at = log.find("WARNING", at + 1)) ++n;
    return n;
  }

  FakeRoute world_;
  FakeObject* maneuver_ = nullptr;
  FakePhrases english_ = english_phrases();
  FakePhrases german_ = german_phrases();
  // Declared after english_ and german_, so both tables are built from filled phrase sets.
  UTL_nav_phrases en_ = english_.table();
  UTL_nav_phrases de_ = german_.table();
  UTL_nav_list list_;
};

// ---- maneuvers ------------------------------------------------------------------------

TEST_F(UtlNavSentence, ManeuversByClass) {
  struct Case {
    uint8_t flags;
    Parts parts;
  } cases[] = {
      {2, {"1:turn right", "3:on", "6:Main St"}},
      {6, {"1:turn left", "3:on", "6:Main St"}},
      {1, {"1:bear right", "3:on", "6:Main St"}},
      {5, {"1:turn sharply left", "3:on", "6:Main St"}},
      {24, {"1:keep left", "3:on", "6:Main St"}},
      {11, {"3:onto", "6:Main St"}},  // slot 3 has no English phrase
      {12, {"0:board", "6:Main St"}},
      {13, {"0:leave ferry", "3:on", "6:Main St"}},
      {10 | 0x80 | 0x40, {"1:exit left", "3:on", "6:Main St"}},
      // with the ramp bit the road is the one the ramps lead to
      {10 | 0x80 | 0x20, {"1:exit right", "3:to", "6:Oak Ave"}},
      {17, {"0:turn", "3:onto", "6:Main St", "11:North"}},
  };
  // Worked examples: class 2 gives "turn right on Main St". With the ramp bit 0x20 the road
  // becomes Oak Ave, reached through the ramps, and the connector becomes "to". Class 17 appends
  // the compass point North. The list type stays UTL_NAV_MANEUVER throughout.
  for (const Case& c : cases) {
    maneuver_->maneuver = c.flags;
    EXPECT_EQ(sentence(1), c.parts) << int(c.flags);
    EXPECT_EQ(list_.type, UTL_NAV_MANEUVER);
  }
  EXPECT_EQ(warnings(), 0);
}

TEST_F(UtlNavSentence, TurnVerbsGiveTheGetterTheirCodeRouteAndSide) {
  maneuver_->maneuver = 2;
  sentence(1);
  std::vector<std::array<int32_t, 4>> verbs;
  // The fake records each phrase lookup as slot, code, route and side. Exactly one turn-right
  // lookup must have code 54 - 51, route '2' and the right side.
  for (const auto& call : english_.calls)
    if (call[0] == UTL_SLOT_TURN_RIGHT) verbs.push_back(call);
  EXPECT_EQ(verbs, (std::vector<std::array<int32_t, 4>>{{UTL_SLOT_TURN_RIGHT, 54 - 51, '2', UTL_SIDE_RIGHT}}));
}

TEST_F(UtlNavSentence, RoundaboutSixthExitInEnglish) {
  maneuver_->maneuver = 18 | 0x40;
  // Class 18 with 0x40 gives the ordinal "sixth " of kind 10 between the verb and the noun.
  EXPECT_EQ(sentence(1), (Parts{"0:take", "10:sixth ", "14:exit", "3:to", "6:Main St"}));
}

TEST_F(UtlNavSentence, RoundaboutEntryInGermanAndEnglish) {
  maneuver_->maneuver = 14;
  // The ordinal of a roundabout entry comes from the next point's class, 15 here. German output
  // leaves it out; English places it after "to".
  world_.objects[12].maneuver = 15 | 0x40;  // the exit of the roundabout: second
  TXT_set_text(0, u"Deutsch");
  EXPECT_EQ(sentence(1, true), (Parts{"14:Kreisverkehr", "18:,", "14:Ausfahrt"}));
  TXT_set_text(0, u"American English");
  EXPECT_EQ(sentence(1), (Parts{"0:take", "14:roundabout", "3:to", "10:second ", "14:exit"}));
}

TEST_F(UtlNavSentence, ContinueSaysTheExitDirection) {
  maneuver_->maneuver = 0;
  // Exit directions count 16384 per quarter turn, so -16384 is West and 16384 is East.
  world_.route[1].exit_dir = -16384;  // -90 degrees
  EXPECT_EQ(sentence(1), (Parts{"0:continue", "11:West", "3:on", "6:Main St"}));

  // Without its direction the sentence is empty.
  world_.route[1].exit_dir_ok = false;
  EXPECT_EQ(sentence(1), Parts{});
}

TEST_F(UtlNavSentence, RampMarkerOfAMarkedMap) {
  // With the map flag and flags set, the ramp marker 19 closes the sentence; direction 0 gives
  // North.
  maneuver_->maneuver = 8 | 0x40;
  maneuver_->map_flag = true;
  maneuver_->flags = 0x2000000;
  world_.route[1].exit_dir = 0;
  EXPECT_EQ(sentence(1), (Parts{"0:continue", "11:North", "3:on", "6:Main St", "19:"}));
}

TEST_F(UtlNavSentence, ViaPointClassAddsTheStopMarker) {
  maneuver_->maneuver = 22;
  // Class 22 with marker_test puts the stop marker 21 where the verb would stand.
  world_.marker_test = true;
  world_.route[1].exit_dir = 16384;
  EXPECT_EQ(sentence(1), (Parts{"21:", "11:East", "3:on", "6:Main St"}));
}

TEST_F(UtlNavSentence, ClassWithoutTemplateWarns) {
  // Class 20 has no template: the sentence stays empty and one warning is logged.
  maneuver_->maneuver = 20;
  EXPECT_EQ(sentence(1), Parts{});
  EXPECT_EQ(warnings(), 1);
}

// ---- exit signs -------------------------------------------------------------------

TEST_F(UtlNavSentence, SignTemplates) {
  struct Case {
    uint8_t flags;
    const char16_t *number, *name, *dest;
    Parts parts;
  } cases[] = {
      // number and name, no destination: template 11
      {1, u"12B", u"Elm St", u"", {"0:exit", "13:12B", "4:on right", "3:to", "6:Elm St"}},
      // number, name and destination: template 12
      {5, u"12B", u"Elm St", u"Springfield",
       {"0:exit", "13:12B", "4:on left", "3:to", "6:Elm St", "3:towards", "15:Springfield"}},
      // only a destination: the road after the exit is the name (template 10)
      {1, u"", u"", u"Springfield",
       {"1:turn right", "3:onto", "6:Main St", "3:towards", "15:Springfield"}},
      // a name equal to the number is dropped; the road after the exit names it
      {1, u"7", u"7", u"", {"0:exit", "13:7", "4:on right", "3:to", "6:Main St"}},
  };
  // Class 1 puts the sign on the right and class 5 on the left; every case must leave the list
  // typed UTL_NAV_SIGN.
  for (const Case& c : cases) {
    maneuver_->maneuver = c.flags;
    FakeRoutePoint& rp = world_.route[1];
    rp.sign = true;
    rp.sign_number = c.number;
    rp.sign_name = c.name;
    rp.sign_dest = c.dest;
    EXPECT_EQ(sentence(1), c.parts) << vektest::u8(c.name) << "/" << vektest::u8(c.dest);
    EXPECT_EQ(list_.type, UTL_NAV_SIGN);
  }
}

TEST_F(UtlNavSentence, SignWithoutTextsAndPhrasesFallsBackToTheManeuver) {
  maneuver_->maneuver = 2;
  world_.route[1].sign = true;  // a sign without texts
  // A sign without texts still yields "exit on right" from phrase slots; the erases below remove
  // that source.
  EXPECT_EQ(sentence(1), (Parts{"0:exit", "4:on right"}));
  // Nothing to say from the sign: the maneuver, off the route, heads along the road.
  english_.by_slot.erase(28);
  english_.by_slot.erase(35);
  world_.off_route = true;
  world_.road_bearing = kPi;
  // Off the route, with road bearing pi, the maneuver falls back to "South to Main St" and the
  // type returns to UTL_NAV_MANEUVER.
  EXPECT_EQ(sentence(1), (Parts{"11:South", "3:to", "6:Main St"}));
  EXPECT_EQ(list_.type, UTL_NAV_MANEUVER);
}

TEST_F(UtlNavSentence, SignWithLongTextsIsCut) {
  maneuver_->maneuver = 1;
  world_.route[1].sign = true;
  world_.route[1].sign_number = std::u16string(300, u'9');
  world_.route[1].sign_name = u"Elm St";
  sentence(1);
  const char16_t* number = nullptr;
  UTL_nav_next_of_kind(0, UTL_NAV_ROAD_NUMBER, &list_, &number, nullptr, nullptr);
  ASSERT_NE(number, nullptr);
  // A 300-character sign number is stored cut to 101 characters.
  EXPECT_EQ(std::u16string(number).size(), 101u);
}

// ---- arrival, approach, direction ------------------------------------------------------

TEST_F(UtlNavSentence, LastPointIsTheArrival) {
  // The last route point is an arrival at Work, with its second-name label and the side.
  EXPECT_EQ(sentence(3), (Parts{"0:arrive", "3:at", "16:Work|1:1 Main St", "4:on left"}));
  EXPECT_EQ(list_.type, UTL_NAV_ARRIVAL);
  world_.at_destination = true;
  world_.objects[13].labels[MDB_LABEL_SECOND_LINE] = {u"Building C"};
  // At the destination the verb changes to "arriving" and the second-line label is added as kind
  // 17.
  EXPECT_EQ(sentence(3), (Parts{"0:arriving", "3:at", "17:Building C", "16:Work|1:1 Main St", "4:on left"}));
}

TEST_F(UtlNavSentence, ArrivalJoinsTheStreetsOfAnAddress) {
  world_.points[13].point_class = 6;
  // For point class 6 only the two street labels with code 2 are joined by "%e" under that code;
  // the label with code 3 is not used.
  world_.objects[13].labels[MDB_LABEL_STREET | MDB_LABEL_SECOND] = {u"\x02" u"Elm", u"\x02" u"Oak", u"\x03" u"Ash"};
  EXPECT_EQ(sentence(3), (Parts{"0:arrive", "3:at", "16:Work|2:Elm %e Oak", "4:on left"}));
  world_.objects[13].labels[MDB_LABEL_STREET | MDB_LABEL_SECOND] = {u"\x07" u"Elm", u"\x07" u"Oak"};
  EXPECT_EQ(sentence(3), (Parts{"0:arrive", "3:at", "16:Work", "4:on left"}));  // no joining word: no address
}

TEST_F(UtlNavSentence, ViaPointWithoutNameLosesTheColon) {
  // A map point before a via point (road point of class 22).
  world_.points[11] = {3, u"", true, 11};
  world_.active = false;
  world_.objects[12].maneuver = 22;
  world_.has_text = {1};
  english_.by_slot[24] = u"via point:";
  // Without a point name the colon of the slot-24 phrase is dropped; once the name "Gas" is set
  // the phrase keeps it and the name follows as kind 12.
  EXPECT_EQ(sentence(1), (Parts{"0:via point"}));
  EXPECT_EQ(list_.type, UTL_NAV_APPROACH);
  world_.points[11].name = u"Gas";
  EXPECT_EQ(sentence(1), (Parts{"0:via point:", "12:Gas"}));
}

TEST_F(UtlNavSentence, FirstPointGoesTowardsTheNextPoint) {
  world_.route.erase(world_.route.begin() + 1);  // Home -- Oak Ave -- Work
  // Home's direction pi/2 gives East; the next point has no name yet, so nothing follows "to".
  EXPECT_EQ(sentence(0), (Parts{"0:go", "11:East", "3:to"}));
  EXPECT_EQ(list_.type, UTL_NAV_DIRECTION);
  world_.points[12].name = u"Corner";
  EXPECT_EQ(sentence(0), (Parts{"0:go", "11:East", "3:to", "6:Corner"}));
  // A via point next: its road, after navigation's marker.
  world_.objects[12].maneuver = 22;
  world_.marker_test = true;
  // With a via point next, the marker comes before "to" and the road name replaces the point name.
  EXPECT_EQ(sentence(0), (Parts{"0:go", "11:East", "21:", "3:to", "6:Oak Ave"}));
  // Without its name the first point only gives the direction.
  world_.points[10].name.clear();
  EXPECT_EQ(sentence(0), (Parts{"0:go", "11:East"}));
}

// ---- without a followed route ------------------------------------------------------------

TEST_F(UtlNavSentence, HeadingToTheTargetPoint) {
  world_.state = 1;
  world_.target_point = 13;
  world_.bearing = kPi;
  // Without a followed route, state 1 heads to target point 13; bearing pi gives South and the
  // type is UTL_NAV_HEADING_TO_POINT.
  EXPECT_EQ(sentence(UTL_NAV_NO_INDEX), (Parts{"0:go", "11:South", "3:to", "12:Work|1:1 Main St"}));
  EXPECT_EQ(list_.type, UTL_NAV_HEADING_TO_POINT);
  world_.bearing_ok = false;
  EXPECT_EQ(sentence(UTL_NAV_NO_INDEX), Parts{});
}

TEST_F(UtlNavSentence, StopEntryPoints) {
  // Stop 0 is at route point 1 and stop 1 at route point 3, the arrival.
  world_.stop_count = 2;
  world_.stop_route_index = {1, 3};
  maneuver_->maneuver = 2;
  UTL_nav_next_stop(en_, &list_);
  EXPECT_EQ(parts_of(list_), (Parts{"1:turn right", "3:on", "6:Main St"}));
  UTL_nav_after_next_stop(en_, &list_);
  EXPECT_EQ(list_.type, UTL_NAV_ARRIVAL);
  UTL_nav_previous_stop(en_, &list_);  // stop 0: the next stop itself
  EXPECT_EQ(list_.type, UTL_NAV_MANEUVER);

  uint8_t route = 0;
  uint32_t point = 0;
  // While a route is followed, the target is the next stop's route and point. In state 2 with a
  // target point it is UTL_NAV_NO_INDEX, and with navigation off there is no route.
  UTL_nav_stop_target(&route, &point);
  EXPECT_EQ(route, '2');
  EXPECT_EQ(point, 1u);
  world_.state = 2;
  world_.target_point = 13;
  UTL_nav_stop_target(&route, &point);
  EXPECT_EQ(point, UTL_NAV_NO_INDEX);
  world_.state = NAV_STATE_OFF;
  UTL_nav_stop_target(&route, &point);
  EXPECT_EQ(route, NAV_NO_ROUTE);
}

// ---- routes that change underneath ---------------------------------------------------------

TEST_F(UtlNavSentence, UnreadableRouteGivesAnEmptySentence) {
  struct Case {
    const char* what;
    void (*spoil)(FakeRoute&);
    uint32_t index;
  } cases[] = {
      {"point", [](FakeRoute& w) { w.route[1].readable = false; }, 1},
      {"count", [](FakeRoute& w) { w.count_readable = false; }, 1},
      {"index past the end", [](FakeRoute&) {}, 7},
      {"direction", [](FakeRoute& w) { w.route[0].record_ok = false; }, 0},
      {"no copy", [](FakeRoute& w) { w.copy_available = false; }, 0},
  };
  int before = 0;
  // Each case spoils one input, expects an empty sentence and at least one new warning, then
  // restores every spoiled field before the next case.
  for (const Case& c : cases) {
    c.spoil(world_);
    EXPECT_EQ(sentence(c.index), Parts{}) << c.what;
    EXPECT_GT(warnings(), before) << c.what;
    before = warnings();
    world_.route[0].record_ok = world_.route[1].readable = true;
    world_.count_readable = world_.copy_available = true;
  }
  EXPECT_EQ(sentence(0), (Parts{"0:go", "11:East", "3:to"}));  // the route readable again
}

// ---- the current road ---------------------------------------------------------------

TEST_F(UtlNavSentence, CurrentRoadAndHeading) {
  FakePhrases second;
  // A second phrase table whose slots 0 and 1 supply "heading" and "on".
  second.by_slot = {{0, u"heading"}, {1, u"on"}};
  UTL_nav_phrases sec = second.table();
  world_.heading_ok = true;
  world_.heading = kPi / 4;
  world_.road_state = MMP_ROAD_ON_ROAD;
  world_.matched.object.id = 12;
  world_.matched_position_ok = true;
  world_.objects[12].has_position = true;
  world_.distance_bearing_value = 1.25f;
  world_.road_names_ok = true;
  world_.road_number = u"US-1";
  world_.road_name = u"Oak Ave";
  world_.road_place = u"Springfield";
  float bearing = 0;
  // On a road the number, name and place form the sentence, and the bearing is taken from the
  // distance-bearing value, 1.25.
  UTL_nav_position_sentence(en_, sec, true, &bearing, &list_);
  EXPECT_EQ(parts_of(list_), (Parts{"13:US-1", "6:Oak Ave", "3:towards", "15:Springfield", "3:on"}));
  EXPECT_FLOAT_EQ(bearing, 1.25f);

  world_.road_number.clear();
  world_.road_name.clear();
  world_.road_combined = true;
  UTL_nav_position_sentence(en_, sec, true, &bearing, &list_);
  // A combined road name with empty number and name becomes one part and sets combined_flag.
  EXPECT_EQ(parts_of(list_), (Parts{"6:Ramp to Springfield", "3:on"}));
  EXPECT_EQ(list_.combined_flag, 1);

  world_.road_state = MMP_ROAD_POSITION_ONLY;
  UTL_nav_position_sentence(en_, sec, true, &bearing, &list_);
  // With only a position the heading pi/4 gives Northeast and the bearing is set to
  // UTL_NAV_INVALID_ANGLE; with the flag false the list ends empty.
  EXPECT_EQ(parts_of(list_), (Parts{"0:heading", "11:Northeast"}));
  EXPECT_EQ(bearing, UTL_NAV_INVALID_ANGLE);
  UTL_nav_position_sentence(en_, sec, false, &bearing, &list_);
  EXPECT_EQ(parts_of(list_), Parts{});
}

}  // namespace
