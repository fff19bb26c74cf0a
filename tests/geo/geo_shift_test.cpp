// Region position shift with a fake conversion routine: which positions
// are shifted (Beijing, Hong Kong with and without a class-28 map in the
// excluded rectangle, Tokyo), the probe, a missing module and its retry,
// the arguments handed to the routine, and the polygon test with known
// points and a box across 180 degrees.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "geo/geo_shift.h"
#include "gps/pvt_intf.h"

namespace {

// Test-local pi for the degree conversions below.
constexpr double kPi = std::numbers::pi;
GEO_pos_rad at(double lat, double lon) { return GEO_pos_rad{lat * kPi / 180, lon * kPi / 180}; }
// Degrees to semicircles, rounded to nearest; for example 90 degrees gives 90 / 180 * 2^31 =
// 1073741824.
GEO_pos_semi semi(double lat, double lon) {
  return GEO_pos_semi{static_cast<int32_t>(std::lround(lat / 180 * 2147483648.0)),
                      static_cast<int32_t>(std::lround(lon / 180 * 2147483648.0))};
}

// The fake routine: records every call and moves a position 1000 units
// east and 500 north; the probe answers g_probe.
struct Call {
  int32_t mode, lon, lat, alt, week;
  uint32_t tow;
};
// Shared by routine and the tests; SetUp clears all three so no test sees another's calls or
// answers.
std::vector<Call> g_calls;
int32_t g_probe = 0;
int32_t g_answer = 0;
// Every call is logged before the branch, so a probe followed by a shift leaves two entries; mode
// 0 returns g_probe and leaves the outputs unwritten, any other mode writes the moved position and
// returns g_answer.
int32_t routine(int32_t mode, int32_t lon, int32_t lat, int32_t alt, int32_t week, uint32_t tow, int32_t* out_lon,
                int32_t* out_lat) {
  g_calls.push_back({mode, lon, lat, alt, week, tow});
  if (mode == 0) return g_probe;
  *out_lon = lon + 1000;
  *out_lat = lat + 500;
  return g_answer;
}

// Each field is what its override returns, so a test changes one field to change what the shift
// code sees; loads counts every load attempt.
class FakeEnv : public GEO_shift_env {
 public:
  int maps = 1;
  uint8_t flags = 0x02;
  uint32_t serial = 7;
  bool module = true;
  int loads = 0;
  int shift_maps_loaded() override { return maps; }
  uint8_t shift_map_flags() override { return flags; }
  uint32_t map_set_serial() override { return serial; }
  GEO_shift_fn load_shift_module() override {
    ++loads;
    return module ? &routine : nullptr;
  }
};

class RegionShift : public ::testing::Test {
 protected:
  // The reset comes first so a routine loaded or a done state left by an earlier test cannot leak
  // in before the fresh environment is installed.
  void SetUp() override {
    GEO_cn_shift_reset();
    GEO_set_shift_env(&env_);
    g_calls.clear();
    g_probe = 0;
    g_answer = 0;
  }
  // The environment is detached before the reset, since env_ dies with the fixture.
  void TearDown() override {
    GEO_set_shift_env(nullptr);
    GEO_cn_shift_reset();
  }
  // Shifts p with a fix at time of week 1000.5 s, altitude 55.9 m, week 300.
  int shift(GEO_pos_rad* p, double tow = 1000.5, float alt = 55.9f, int32_t week = 300) {
    return GEO_cn_shift_pos(p, &tow, &alt, &week);
  }
  // Expected result, built with the same truncation to whole units plus the fake's 1000 and 500,
  // so EXPECT_DOUBLE_EQ can compare exactly.
  static GEO_pos_rad moved(const GEO_pos_rad& p) {
    const int32_t lon = static_cast<int32_t>(p.longitude * GEO_CN_UNITS_PER_RAD) + 1000;
    const int32_t lat = static_cast<int32_t>(p.latitude * GEO_CN_UNITS_PER_RAD) + 500;
    return GEO_pos_rad{lat * GEO_CN_RAD_PER_UNIT, lon * GEO_CN_RAD_PER_UNIT};
  }
  FakeEnv env_;
};

// Hong Kong and Macau lie in both polygons, so the excluded region must be checked as well as the
// mainland one.
TEST(RegionPolygon, KnownPlaces) {
  const struct { const char* name; double lat, lon; int mainland, excluded; } cases[] = {
      {"Beijing", 39.9042, 116.4074, 1, 0}, {"Urumqi", 43.8256, 87.6168, 1, 0},
      {"Shanghai", 31.2304, 121.4737, 1, 0}, {"Hong Kong", 22.2783, 114.1747, 1, 1},
      {"Macau", 22.1987, 113.5439, 1, 1},   {"Tokyo", 35.6762, 139.6503, 0, 0},
      {"Seoul", 37.5665, 126.9780, 0, 0},   {"Ulaanbaatar", 47.8864, 106.9057, 0, 0},
      {"Bangkok", 13.7563, 100.5018, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GEO_point_in_region(GEO_cn_mainland, semi(c.lat, c.lon)), c.mainland) << c.name;
    EXPECT_EQ(GEO_point_in_region(GEO_cn_excluded, semi(c.lat, c.lon)), c.excluded) << c.name;
  }
}

// The ring is closed, last vertex repeating the first (5 points); the bounds read 10 N, 170 W, 10
// S, 170 E, the eastern -170 below the western 170, so 0 degrees, between them numerically, must
// still test outside.
TEST(RegionPolygon, ABoxAcross180CountsFromItsWestEdge) {
  const GEO_pos_semi v[] = {semi(-10, 170), semi(-10, -170), semi(10, -170), semi(10, 170), semi(-10, 170)};
  const GEO_cn_region across{5, v, semi(10, 0).latitude, semi(0, -170).longitude, semi(-10, 0).latitude,
                             semi(0, 170).longitude};
  EXPECT_EQ(GEO_point_in_region(across, semi(0, 179.5)), 1);
  EXPECT_EQ(GEO_point_in_region(across, semi(0, -179.5)), 1);
  EXPECT_EQ(GEO_point_in_region(across, semi(0, 0)), 0);
  EXPECT_EQ(GEO_point_in_region(across, semi(20, 179.5)), 0);
}

// All cases share one fixture, so the routine is loaded by the first case and reused; g_probe 0
// fails the probe, leaving the region test to decide.
TEST_F(RegionShift, WhichPositionsAreShiftedWithoutAPassedProbe) {
  const struct { const char* name; GEO_pos_rad p; uint8_t flags; int shifted; } cases[] = {
      {"Beijing", at(39.9042, 116.4074), 0x02, 1},
      {"Hong Kong, no map in the rectangle", at(22.2783, 114.1747), 0x02, 0},
      {"Hong Kong, a map in the rectangle", at(22.2783, 114.1747), 0x06, 1},
      {"Tokyo", at(35.6762, 139.6503), 0x06, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env_.flags = c.flags;
    GEO_pos_rad p = c.p;
    EXPECT_EQ(shift(&p), c.shifted);
    EXPECT_EQ(GEO_cn_shift_done(), c.shifted);
    const GEO_pos_rad want = c.shifted ? moved(c.p) : c.p;
    EXPECT_DOUBLE_EQ(p.latitude, want.latitude);
    EXPECT_DOUBLE_EQ(p.longitude, want.longitude);
  }
  EXPECT_EQ(env_.loads, 1);  // loaded once, kept
}

// A matching probe answer makes the region test irrelevant: Tokyo is shifted, the log showing the
// probe (mode 0) then the shift (mode 1).
TEST_F(RegionShift, APassedProbeShiftsEverywhere) {
  g_probe = GEO_CN_PROBE_ANSWER;
  GEO_pos_rad tokyo = at(35.6762, 139.6503);
  EXPECT_EQ(shift(&tokyo), 1);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].mode, 0);
  EXPECT_EQ(g_calls[1].mode, 1);
}

// A tow of -3600.25 s becomes 604800000 - 3600250 = 601199750 ms with the week left at 1023;
// altitude -12.7 m truncates toward zero to -12.
TEST_F(RegionShift, TheRoutineGetsTheFixInItsUnits) {
  GEO_pos_rad beijing = at(39.9042, 116.4074);
  const GEO_pos_rad before = beijing;
  shift(&beijing, -3600.25, -12.7f, 1023);
  ASSERT_EQ(g_calls.size(), 2u);
  const Call& c = g_calls[1];
  EXPECT_EQ(c.lon, static_cast<int32_t>(before.longitude * GEO_CN_UNITS_PER_RAD));
  EXPECT_EQ(c.lat, static_cast<int32_t>(before.latitude * GEO_CN_UNITS_PER_RAD));
  EXPECT_EQ(c.alt, -12);
  EXPECT_EQ(c.week, 1023);
  EXPECT_EQ(c.tow, 601199750u);  // a week later, in milliseconds
}

// Any nonzero answer from the routine counts as a refusal: 0 returned, done cleared, position
// kept.
TEST_F(RegionShift, ARefusingRoutineLeavesThePosition) {
  g_answer = 3;
  GEO_pos_rad p = at(39.9042, 116.4074);
  const GEO_pos_rad before = p;
  EXPECT_EQ(shift(&p), 0);
  EXPECT_EQ(GEO_cn_shift_done(), 0);
  EXPECT_EQ(p.latitude, before.latitude);
}

// A failed load is not remembered: each call retries, so two calls give two loads and the third,
// with the module present, loads and shifts.
TEST_F(RegionShift, AMissingModuleGives0AndIsLoadedLater) {
  env_.module = false;
  GEO_pos_rad p = at(39.9042, 116.4074);
  const GEO_pos_rad before = p;
  EXPECT_EQ(shift(&p), 0);
  EXPECT_EQ(shift(&p), 0);
  EXPECT_EQ(GEO_cn_shift_done(), 0);
  EXPECT_EQ(p.longitude, before.longitude);
  EXPECT_EQ(env_.loads, 2);
  env_.module = true;  // e.g. the storage region became readable
  EXPECT_EQ(shift(&p), 1);
  EXPECT_EQ(env_.loads, 3);
  EXPECT_EQ(GEO_cn_shift_done(), 1);
}

// With no maps loaded nothing is active; with no environment both shift entry points return 0.
TEST_F(RegionShift, WithoutClass28MapsNothingIsActive) {
  env_.maps = 0;
  EXPECT_EQ(GEO_cn_shift_active(), 0);
  EXPECT_EQ(GEO_cn_shift_done(), 0);
  GEO_set_shift_env(nullptr);  // the system as built: no maps, no module
  GEO_pos_rad p = at(39.9042, 116.4074);
  EXPECT_EQ(shift(&p), 0);
  EXPECT_EQ(GEO_cn_shift_pos_simple(&p), 0);
}

// Week source for the time source installed in the simple-shift test.
int32_t g_week = 0;
int32_t week_of_record() { return g_week; }

TEST_F(RegionShift, TheSimpleShiftUsesTheLoadedRoutineOnly) {
  GEO_pos_rad tokyo = at(35.6762, 139.6503);
  EXPECT_EQ(GEO_cn_shift_pos_simple(&tokyo), 0);  // nothing loaded yet
  GEO_pos_rad beijing = at(39.9042, 116.4074);
  ASSERT_EQ(shift(&beijing), 1);

  const PVT_time_source source{&PVT_least_position, &PVT_least_receiver_time, &week_of_record,
                               &PVT_least_leap_seconds};
  PVT_set_time_source(&source);
  // 2345 & 0x3FF is 297, the value the routine must receive.
  g_week = 2345;  // the full week; the routine takes 10 bits
  g_calls.clear();
  const GEO_pos_rad before = tokyo;
  GEO_pos_rad sea = at(0, 0);
  // Outside the region; the log stays empty here, as only one call is counted afterwards.
  ASSERT_EQ(shift(&sea), 0);  // done becomes 0
  // The simple shift passes altitude 0 and tow 0 and leaves done at 0.
  EXPECT_EQ(GEO_cn_shift_pos_simple(&tokyo), 1);  // no region test
  // Removed before the assertions so a failing check cannot leave it installed for later tests.
  PVT_set_time_source(nullptr);
  EXPECT_EQ(GEO_cn_shift_done(), 0);
  const GEO_pos_rad want = moved(before);
  EXPECT_DOUBLE_EQ(tokyo.longitude, want.longitude);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].alt, 0);
  EXPECT_EQ(g_calls[0].tow, 0u);
  EXPECT_EQ(g_calls[0].week, 2345 & 0x3FF);
}

}  // namespace
