// North-reference offsets (true, magnetic, grid, user, and a damaged stored
// reference), compass sectors with their half-up rounding, and the turn-info
// record of a scripted route: point kinds, sides (exit ramps by their flag
// bit), sectors, the stop value and the road alarm.
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "geo/geo_intf.h"
#include "gps/pvt_intf.h"
#include "kernel/utl_magvar.h"
#include "nav/nav_intf.h"
#include "support/kernel_sandbox.h"
#include "text/syc_intf.h"
#include "text/utl_turn_info.h"

namespace vektest {
namespace {

constexpr double kPi = std::numbers::pi;
// Converts degrees to float radians for the headings and bearings below, e.g. rad(22.5) is about
// 0.3927.
float rad(double degrees) { return static_cast<float>(degrees * kPi / 180.0); }

// ---- north reference -----------------------------------------------------------------

// The current position of the fake position record (none until set).
bool g_has_position = false;
double g_position[2] = {0, 0};
// Ignores its first argument and always copies g_position (radians). It reports a fix only after a
// test sets g_has_position.
bool fake_position(int, double out[2]) {
  out[0] = g_position[0];
  out[1] = g_position[1];
  return g_has_position;
}
// Only the position entry is faked; the receiver time, GPS week and leap seconds still come from
// the real least-record functions.
const PVT_time_source kFakeSource{&fake_position, &PVT_least_receiver_time, &PVT_least_gps_week,
                                  &PVT_least_leap_seconds};

class NorthReference : public KernelSandbox {
 protected:
  void SetUp() override {
    KernelSandbox::SetUp();
    PVT_set_time_source(&kFakeSource);
    // Each test starts with no known position, so nullptr positions fall back to "none".
    g_has_position = false;
  }
  void TearDown() override {
    PVT_set_time_source(nullptr);
    // Puts user_variation and position_format back to the defaults of a fresh SYC_least_settings,
    // so later tests do not see this test's settings.
    g_syc_least.user_variation.store(0.0f);
    g_syc_least.position_format.store(1);
    KernelSandbox::TearDown();
  }
};

TEST_F(NorthReference, EachReferenceAddsItsOwnOffset) {
  // Degrees to semicircles, 2^31 per 180 degrees: 59.9 gives about 714.6 million and 10.7 about
  // 127.7 million.
  const GEO_pos_semi oslo{static_cast<int32_t>(59.9 / 180 * 2147483648.0), static_cast<int32_t>(10.7 / 180 * 2147483648.0)};
  // Converts the semicircles back to float radians, giving the input from which the expected
  // magnetic variation is computed.
  const float lat = static_cast<float>(oslo.latitude) * static_cast<float>(kPi / 2147483648.0);
  const float lon = static_cast<float>(oslo.longitude) * static_cast<float>(kPi / 2147483648.0);
  EXPECT_EQ(UTL_true_north_offset_for(UTL_NORTH_TRUE, &oslo), 0.0f);

  const float variation = UTL_magnetic_variation(UTL_pos_f{lat, lon});
  // A zero variation could not tell the magnetic reference apart from true north.
  EXPECT_NE(variation, 0.0f);
  EXPECT_FLOAT_EQ(UTL_true_north_offset_for(UTL_NORTH_MAGNETIC, &oslo), variation);

  // The grid reference is checked with UTM/UPS chosen both in GEO and in the stored position
  // format. A convergence above 0.01 rad makes the comparison meaningful.
  GEO_select_format(GEO_FMT_UTM_UPS);
  g_syc_least.position_format.store(GEO_FMT_UTM_UPS);
  const GEO_pos_rad at{59.9 * kPi / 180, 10.7 * kPi / 180};
  const float convergence = GEO_grid_convergence(&at, GEO_FMT_UTM_UPS);
  EXPECT_GT(std::fabs(convergence), 0.01f);
  EXPECT_NEAR(UTL_true_north_offset_for(UTL_NORTH_GRID, &oslo), convergence, 1e-6);

  g_syc_least.user_variation.store(-0.1234f);
  // The user reference returns the stored user_variation as it is and needs no position.
  EXPECT_EQ(UTL_true_north_offset_for(UTL_NORTH_USER, nullptr), -0.1234f);
}

TEST_F(NorthReference, WithoutAPositionTheCurrentOneCounts) {
  // With nullptr and no fix from the fake source, the magnetic offset is 0.
  EXPECT_EQ(UTL_true_north_offset_for(UTL_NORTH_MAGNETIC, nullptr), 0.0f);  // no position known
  g_has_position = true;
  // The current position is 45 N, 100 W in radians. A nullptr position must then give the
  // variation there.
  g_position[0] = 45.0 * kPi / 180;
  g_position[1] = -100.0 * kPi / 180;
  const float expected = UTL_magnetic_variation(UTL_pos_f{static_cast<float>(g_position[0]), static_cast<float>(g_position[1])});
  EXPECT_FLOAT_EQ(UTL_true_north_offset_for(UTL_NORTH_MAGNETIC, nullptr), expected);
}

TEST_F(NorthReference, AnUnknownStoredReferenceCountsAsTrueNorthWithAWarning) {
  // Each of these stored codes falls back to a 0 offset, and the error log must name
  // utl_true_north.
  for (uint8_t reference : {0, 20, 51, 108}) {
    EXPECT_EQ(UTL_true_north_offset_for(reference, nullptr), 0.0f) << int(reference);
  }
  EXPECT_NE(error_log().find("utl_true_north"), std::string::npos);
}

TEST(CompassSector, HalvesRoundUpAndEightIsNorth) {
  // Headings map to 45-degree sectors with halves rounded up. 22.5/45 = 0.5 returns 1. 337.5
  // returns 8, but the stored sector wraps to 0. Negative headings wrap first: -0.1 becomes 359.9,
  // 359.9/45 = 7.998, which returns 8 and stores sector 0.
  const struct { double degrees; int rounded; uint8_t sector; } cases[] = {
      {0, 0, 0},      {22.4, 0, 0},   {22.5, 1, 1},   {67.5, 2, 2},   {180, 4, 4},
      {-180, 4, 4},   {337.4, 7, 7},  {337.5, 8, 0},  {-22.5, 8, 0},  {-0.1, 8, 0},
  };
  for (const auto& c : cases) {
    float heading = rad(c.degrees);
    // Preset to 99, so the checks show that the call writes the sector.
    uint8_t sector = 99;
    EXPECT_EQ(UTL_compass_sector(&sector, &heading), c.rounded) << c.degrees;
    EXPECT_EQ(sector, c.sector) << c.degrees;
  }
}

// ---- turn info ---------------------------------------------------------------------------

// A scripted route: stops with points, route indexes and the values their
// info gives; the vehicle's heading and the bearing ahead.
struct Stop {
  uint16_t point;
  uint16_t route_index;
  // 8192 is pi/4 (45 degrees, sector 1), -8192 is 315 degrees (sector 7) and 16384 is 90 degrees
  // (sector 2).
  int16_t exit;  // pi/32768 units
  float side;
  float value;
  uint8_t point_class;
  uint8_t flags;
};

// One object serves as both the navigation services and the turn sources. It records alarm and
// marker queries in call order.
class Route : public NAV_least_services, public UTL_turn_sources {
 public:
  std::vector<Stop> stops;
  uint8_t state = NAV_STATE_FOLLOW;
  uint16_t next = 0;
  bool has_bearing = false;
  float bearing = 0;
  bool has_heading = false;
  float heading = 0;
  bool marker = false;
  std::vector<std::string> calls;

  uint8_t get_state() override { return state; }
  uint16_t get_next_stop_number() override { return next; }
  uint16_t get_stop_count() override { return static_cast<uint16_t>(stops.size()); }
  // Out-of-range stops answer NAV_NO_INDEX and NAV_NO_POINT; the test with no stop relies on this.
  uint16_t get_stop_route_index(uint16_t s) override { return s < stops.size() ? stops[s].route_index : NAV_NO_INDEX; }
  uint16_t get_stop_point_id(uint16_t s) override { return s < stops.size() ? stops[s].point : NAV_NO_POINT; }
  // The entry heading is always 0. The exit comes from the last stop on that route point, or 0 if
  // none matches.
  void get_turn_headings(uint16_t route_point, int16_t* entry, int16_t* exit) override {
    *entry = 0;
    *exit = 0;
    for (const Stop& s : stops)
      if (s.route_index == route_point) *exit = s.exit;
  }
  bool road_get_bearing(int, float* out) override {
    *out = bearing;
    return has_bearing;
  }
  // Returns a heading only to calls that require a fix.
  bool mmp_get_heading(float* out, bool require_fix) override {
    *out = heading;
    return has_heading && require_fix;
  }
  bool stop_marker_test(uint16_t stop, int cls) override {
    calls.push_back("marker " + std::to_string(stop) + " " + std::to_string(cls));
    return marker;
  }
  // The route byte is written as a character, not as a number. The result is always 3, the alarm
  // the tests expect wherever an alarm is asked for.
  int road_alarm_between(uint8_t route, uint16_t from, uint16_t to) override {
    calls.push_back("alarm " + std::string(1, static_cast<char>(route)) + " " + std::to_string(from) + " " +
                    std::to_string(to));
    return 3;
  }
  bool stop_info(uint16_t s, float* side, float* value) override {
    if (s >= stops.size()) return false;
    *side = stops[s].side;
    *value = stops[s].value;
    return true;
  }
  // The last matching stop wins. An unknown point leaves cls unchanged and still answers true.
  bool point_class(uint16_t point, uint8_t* cls) override {
    for (const Stop& s : stops)
      if (s.point == point) *cls = s.point_class;
    return true;
  }
  // The expected table splits these flags: 0x4A gives class 10 and bits 0x40, 0x36 gives class 22
  // and bits 0x20, and 0x02 gives class 2 and bits 0.
  bool maneuver_flags(uint16_t point, uint8_t* flags) override {
    for (const Stop& s : stops)
      if (s.point == point) *flags = s.flags;
    return true;
  }
};

class TurnInfo : public KernelSandbox {
 protected:
  void SetUp() override {
    KernelSandbox::SetUp();
    NAV_set_services(&route_);
    UTL_set_turn_sources(&route_);
    //      stop 0: a right turn (class 2) at route point 10, exit heading 45 degrees
    //      stop 1: an exit ramp (class 10) with bit 6 set, point 11 at route point 20
    //      stop 2: a waypoint (class 4) at route point 30
    //      stop 3: a road point of class 22 (marker test) at route point 40
    //      stop 4: the destination
    route_.stops = {
        {100, 10, 8192, 1.0f, 11.0f, 11, 0x02},  {101, 20, -8192, 1.0f, 12.0f, 11, 0x4A},
        {102, 30, 0, -1.0f, 13.0f, 4, 0},       {103, 40, 16384, -1.0f, 14.0f, 11, 0x36},
        {104, 50, 0, 0.0f, 15.0f, 9, 0},
    };
  }
  void TearDown() override {
    NAV_set_services(nullptr);
    UTL_set_turn_sources(nullptr);
    KernelSandbox::TearDown();
  }
  UTL_turn_info_rec info(uint16_t stop) {
    UTL_turn_info_rec r;
    // The fill makes any field that UTL_turn_info leaves unwritten fail its check.
    std::memset(&r, 0xAA, sizeof r);
    UTL_turn_info(&r, stop);
    return r;
  }
  Route route_;
};

TEST_F(TurnInfo, KindsSidesAndSectorsOfTheStops) {
  route_.has_heading = true;
  // 3.0 / 45 degrees in radians = 3.82, which rounds to 4.
  route_.heading = 3.0f;  // 171.9 degrees: sector 4
  const struct {
    uint16_t stop;
    uint8_t status, side, exit_sector, cls, bits, alarm;
    float value;
  } cases[] = {
      {0, UTL_TURN_ROAD_POINT, UTL_SIDE_RIGHT, 1, 2, 0x00, 3, 11.0f},
      {1, UTL_TURN_ROAD_POINT, UTL_SIDE_LEFT, 7, 10, 0x40, 3, 12.0f},   // ramp: bit 6 set is left
      {2, UTL_TURN_OTHER_POINT, UTL_SIDE_LEFT, 0, 0, 0x00, 3, 13.0f},
      {3, UTL_TURN_ROAD_POINT, UTL_SIDE_LEFT, 2, 22, 0x20, 0, 14.0f},   // second-to-last: no alarm
      {4, UTL_TURN_LAST_STOP, UTL_SIDE_LEFT, 0, 0, 0x00, 0, 15.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stop);
    const UTL_turn_info_rec r = info(c.stop);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.side, c.side);
    EXPECT_EQ(r.exit_sector, c.exit_sector);
    // has_bearing is false here, so no route sector is available.
    EXPECT_EQ(r.route_sector, UTL_NO_SECTOR);
    EXPECT_EQ(r.heading_sector, 4);
    EXPECT_EQ(r.maneuver_class, c.cls);
    EXPECT_EQ(r.maneuver_bits, c.bits);
    EXPECT_EQ(r.road_alarm, c.alarm);
    EXPECT_EQ(r.stop_value, c.value);
  }
  // Each stop's alarm spans its route index to the next stop's. Stop 3, second-to-last, gets a
  // marker test with class 22 instead. The last stop makes no call.
  EXPECT_EQ(route_.calls, (std::vector<std::string>{"alarm 2 10 20", "alarm 2 20 30", "alarm 2 30 40",
                                                    "marker 3 22"}));
}

TEST_F(TurnInfo, RampSideIgnoresNavigationsSideValue) {
  route_.stops[1].side = -5.0f;
  route_.stops[1].flags = 0x0A;  // bit 6 clear: right
  // The ramp's side follows bit 6 of its flags even when the side value has the opposite sign.
  EXPECT_EQ(info(1).side, UTL_SIDE_RIGHT);
  route_.stops[1].side = 5.0f;
  route_.stops[1].flags = 0x4A;
  EXPECT_EQ(info(1).side, UTL_SIDE_LEFT);
  // Other stops follow the side value only while a route is followed.
  route_.state = NAV_STATE_RECALCULATE;
  // Outside NAV_STATE_FOLLOW the ordinary stop 0 loses its side, while the ramp keeps its flag
  // side.
  EXPECT_EQ(info(0).side, UTL_SIDE_NONE);
  EXPECT_EQ(info(1).side, UTL_SIDE_LEFT);
}

TEST_F(TurnInfo, AMarkedStopHasNoRoadAlarm) {
  route_.stops.push_back({105, 60, 0, 0.0f, 16.0f, 9, 0});  // stop 3 is no longer second-to-last
  // With six stops, stop 3 gets the alarm 3 while the marker test fails; a passing marker test
  // clears it to 0.
  EXPECT_EQ(info(3).road_alarm, 3);
  route_.marker = true;
  EXPECT_EQ(info(3).road_alarm, 0);
}

TEST_F(TurnInfo, StopsWithoutPointOrValues) {
  route_.stops[2].point = NAV_NO_POINT;
  UTL_turn_info_rec r = info(2);
  // A stop with no point gets NO_POINT and class 0, even though its point-class lookup would still
  // succeed.
  EXPECT_EQ(r.status, UTL_TURN_NO_POINT);
  EXPECT_EQ(r.maneuver_class, 0);

  // No stop at all: the value is missing, with a warning.
  r = info(NAV_NO_INDEX);
  // stop_info fails past the last stop, so the record carries UTL_NO_STOP_VALUE, no exit sector
  // and a logged warning.
  EXPECT_EQ(r.status, UTL_TURN_NO_POINT);
  EXPECT_EQ(r.stop_value, UTL_NO_STOP_VALUE);
  EXPECT_EQ(r.exit_sector, UTL_NO_SECTOR);
  EXPECT_NE(error_log().find("utl_turn_info"), std::string::npos);
}

TEST_F(TurnInfo, NextAndAfterNextFollowNavigation) {
  route_.has_bearing = true;
  // -90 degrees wraps to 270, and 270/45 = 6 is the route sector. next = 3 selects class 22; the
  // stop after it is the last stop, which has no alarm.
  route_.bearing = rad(-90);
  route_.next = 3;
  UTL_turn_info_rec r;
  UTL_turn_info_next(&r);
  EXPECT_EQ(r.maneuver_class, 22);
  EXPECT_EQ(r.route_sector, 6);
  UTL_turn_info_after_next(&r);
  EXPECT_EQ(r.status, UTL_TURN_LAST_STOP);
  EXPECT_EQ(r.road_alarm, 0);
}

}  // namespace
}  // namespace vektest
