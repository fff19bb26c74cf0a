// Datums and the position settings: the records of a fresh store, copies
// that outlive the store dropping its records (reports 111 and 112), bad
// stored records, the datum and ellipsoid setters, the projection
// ellipsoid, the user grid, the shift's identities and pole fold, the round
// trip of every datum, and readers on other threads during a change.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "geo_sandbox.h"
#include "kernel/tsk_except.h"
#include "text/syc_intf.h"

namespace vektest {
namespace {

using GeoDatum = GeoSandbox;

template <class T>
T stored(uint16_t tag) {
  T value{};
  NVM_cursor cursor = nullptr;
  EXPECT_EQ(NVM_read_tag(tag, &value, sizeof value, &cursor), static_cast<int>(sizeof value));
  return value;
}

void store_raw(uint16_t tag, const void* data, uint32_t size) {
  NVM_cursor cursor = nullptr;
  if (NVM_get_tag(tag, &cursor) < 0) cursor = nullptr;
  NVM_set_tag(tag, data, size, &cursor);
}

TEST_F(GeoDatum, FreshStoreGetsTheDefaultRecords) {
  EXPECT_EQ(GEO_get_datum(), GEO_DATUM_WGS84);
  EXPECT_EQ(GEO_get_ellipsoid(), GEO_ELLIPSOID_WGS84);
  const auto pos = stored<GEO_pos_settings>(GEO_TAG_POS_SETTINGS);
  EXPECT_EQ(pos.datum, GEO_DATUM_WGS84);
  EXPECT_EQ(pos.ellipsoid, GEO_ELLIPSOID_WGS84);
  const auto grid = stored<GEO_grid_params>(GEO_TAG_GRID_PARAMS);
  EXPECT_EQ(grid.projection, 0);
  EXPECT_EQ(grid.false_easting, 1000000.0);
  EXPECT_EQ(grid.false_northing, 100000.0);
  EXPECT_EQ(grid.scale, 0.9996);
  EXPECT_EQ(grid.central_meridian, -1.6580627893946132);
}

TEST_F(GeoDatum, SettingsAreCopiesWrittenThroughAndReread) {
  GEO_set_datum(77, GEO_FMT_DEG);
  EXPECT_EQ(stored<GEO_pos_settings>(GEO_TAG_POS_SETTINGS).datum, 77);
  // Reports 111 and 112: the store frees every record. The copies stay
  // readable (no address into the store is kept) until they are re-read.
  NVM_discard_all(1);
  EXPECT_EQ(GEO_get_datum(), 77);
  GEO_pos_rad p = rad_deg(51, -1);
  GEO_datum_shift(&p, &p);
  GEO_grid_params g;
  GEO_get_grid_params(&g);
  GEO_init_settings();
  EXPECT_EQ(GEO_get_datum(), GEO_DATUM_WGS84);
  EXPECT_EQ(stored<GEO_pos_settings>(GEO_TAG_POS_SETTINGS).datum, GEO_DATUM_WGS84);
  stored<GEO_grid_params>(GEO_TAG_GRID_PARAMS);

  // Written through: a restart reads the choice back.
  GEO_set_datum(29, GEO_FMT_DEG);
  NVM_shutdown();
  NVM_start();
  GEO_init_settings();
  EXPECT_EQ(GEO_get_datum(), 29);
  EXPECT_EQ(GEO_get_ellipsoid(), 14);
}

TEST_F(GeoDatum, ReportsThatDiscardTheStoreRereadTheCopies) {
  for (int report : {111, 112}) {
    SCOPED_TRACE(report);
    GEO_set_datum(77, GEO_FMT_DEG);
    SYC_report(report);
    EXPECT_EQ(GEO_get_datum(), GEO_DATUM_WGS84);
    EXPECT_EQ(stored<GEO_pos_settings>(GEO_TAG_POS_SETTINGS).datum, GEO_DATUM_WGS84);
  }
}

TEST_F(GeoDatum, BadStoredRecordsAreRepaired) {
  GEO_pos_settings s{};
  s.datum = 200;
  s.ellipsoid = 5;
  store_raw(GEO_TAG_POS_SETTINGS, &s, sizeof s);
  GEO_init_settings();
  EXPECT_EQ(GEO_get_datum(), GEO_DATUM_WGS84);
  EXPECT_EQ(GEO_get_ellipsoid(), 5);
  s.datum = 3;
  s.ellipsoid = 99;
  store_raw(GEO_TAG_POS_SETTINGS, &s, sizeof s);
  GEO_init_settings();
  EXPECT_EQ(GEO_get_datum(), 3);
  EXPECT_EQ(GEO_get_ellipsoid(), GEO_ELLIPSOID_WGS84);
  EXPECT_EQ(stored<GEO_pos_settings>(GEO_TAG_POS_SETTINGS).ellipsoid, GEO_ELLIPSOID_WGS84);
  // A record of another size is replaced by the defaults.
  store_raw(GEO_TAG_POS_SETTINGS, "short", 5);
  const uint8_t grid_short[12] = {1};
  store_raw(GEO_TAG_GRID_PARAMS, grid_short, sizeof grid_short);
  GEO_init_settings();
  EXPECT_EQ(GEO_get_datum(), GEO_DATUM_WGS84);
  EXPECT_EQ(stored<GEO_grid_params>(GEO_TAG_GRID_PARAMS).scale, 0.9996);
}

int g_datum_changes = 0;
void count_change() { ++g_datum_changes; }

TEST_F(GeoDatum, SettersFollowTheFormat) {
  g_datum_changes = 0;
  GEO_set_datum_changed_hook(&count_change);
  GEO_set_ellipsoid(14, GEO_FMT_DEG);
  GEO_set_datum(GEO_DATUM_USER, GEO_FMT_DEG);  // a degree format keeps the chosen ellipsoid
  EXPECT_EQ(GEO_get_ellipsoid(), 14);
  GEO_set_datum(GEO_DATUM_USER, GEO_FMT_BRITISH);  // a fixed-datum format takes the datum's own
  EXPECT_EQ(GEO_get_ellipsoid(), GEO_ELLIPSOID_WGS84);
  GEO_set_datum(22, GEO_FMT_DEG);
  EXPECT_EQ(GEO_get_ellipsoid(), 3);
  EXPECT_EQ(g_datum_changes, 4);
  EXPECT_THROW(GEO_set_datum(112, GEO_FMT_DEG), TSK_assertion);
  EXPECT_THROW(GEO_set_ellipsoid(22, GEO_FMT_DEG), TSK_assertion);
  EXPECT_EQ(GEO_get_datum(), 22);
}

void expect_ellipsoid(const GEO_ellipsoid& e, float a, float f) {
  EXPECT_EQ(e.a, a);
  EXPECT_FLOAT_EQ(e.f, f);
  EXPECT_FLOAT_EQ(e.e2, 2 * f - f * f);
}

TEST_F(GeoDatum, ProjectionEllipsoidIsTheDatumsOwn) {
  GEO_ellipsoid e;
  GEO_set_datum(77, GEO_FMT_DEG);
  GEO_get_proj_ellipsoid(&e);
  expect_ellipsoid(e, 6377563.5f, 0.00334085058f);
  // "None" on another ellipsoid still projects on its own (WGS 84).
  GEO_set_datum(GEO_DATUM_NONE, GEO_FMT_DEG);
  GEO_set_ellipsoid(14, GEO_FMT_DEG);
  GEO_get_proj_ellipsoid(&e);
  expect_ellipsoid(e, 6378137.0f, 0.00335281063f);
  // "User": the user spheroid from the stored differences.
  GEO_pos_settings s = stored<GEO_pos_settings>(GEO_TAG_POS_SETTINGS);
  s.datum = GEO_DATUM_USER;
  s.user.axis_diff = -251.0f;
  s.user.flattening_diff = (0.0033528106647474805 - 1 / 297.0) * 1e4;
  store_raw(GEO_TAG_POS_SETTINGS, &s, sizeof s);
  GEO_init_settings();
  GEO_get_proj_ellipsoid(&e);
  expect_ellipsoid(e, 6378388.0f, static_cast<float>(1 / 297.0));
}

// The stored header always counts; the parameter bytes by projection and variant.
TEST_F(GeoDatum, UserGridTakesTheBytesItsProjectionUses) {
  struct Case {
    uint8_t projection, variant;
    int bytes;
  };
  const Case cases[] = {{0, 0, 8}, {1, 0, 16}, {1, 2, 24}, {2, 0, 24}, {2, 4, 40}, {3, 0, 0}, {3, 7, 8}, {9, 0, 0}};
  for (const Case& c : cases) {
    GEO_grid_params g{};
    g.projection = c.projection;
    g.variant = c.variant;
    g.false_easting = 12.0;
    g.scale = 1.0;
    std::memset(g.params, 0xAB, sizeof g.params);
    store_raw(GEO_TAG_GRID_PARAMS, &g, sizeof g);
    GEO_init_settings();
    GEO_grid_params out;
    GEO_get_grid_params(&out);
    EXPECT_EQ(out.false_easting, 12.0);
    EXPECT_EQ(out.scale, 1.0);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(out.params[i], i < c.bytes ? 0xAB : 0) << int(c.projection) << " " << i;
  }
}

TEST_F(GeoDatum, IdentitiesOfTheShift) {
  const GEO_pos_rad in = rad_deg(45, 10);
  GEO_pos_rad out{};
  GEO_datum_shift(&in, &out);
  EXPECT_EQ(out.latitude, in.latitude);
  GEO_datum_to_wgs84(&in, &out);
  EXPECT_EQ(out.longitude, in.longitude);
  GEO_set_datum(GEO_DATUM_NONE, GEO_FMT_DEG);
  GEO_datum_shift(&in, &out);
  EXPECT_EQ(out.latitude, in.latitude);
  EXPECT_EQ(out.longitude, in.longitude);
}

// "None" on the International ellipsoid: the forward shift moves the
// position by the ellipsoid difference (about 91 m at 45 degrees) and the
// way back now undoes it.
TEST_F(GeoDatum, NoneOnAnotherEllipsoidMovesBothWays) {
  GEO_set_datum(GEO_DATUM_NONE, GEO_FMT_DEG);
  GEO_set_ellipsoid(14, GEO_FMT_DEG);
  const GEO_pos_rad in = rad_deg(45, 10);
  GEO_pos_rad local{}, back{};
  GEO_datum_shift(&in, &local);
  EXPECT_NEAR(metres_between(in, local), 91, 2);
  GEO_datum_to_wgs84(&local, &back);
  EXPECT_LE(metres_between(in, back), 0.05);
}

TEST_F(GeoDatum, ShiftBeyondThePoleFoldsBack) {
  // "NAD27 Canal Zn" (dx 0, dy -125): at 90 degrees east the shift points
  // 125 m north and none east; 56 m from the pole it goes over it.
  GEO_set_datum(61, GEO_FMT_DEG);
  const GEO_pos_rad in = rad_deg(89.9995, 90);
  GEO_pos_rad out{};
  GEO_datum_shift(&in, &out);
  EXPECT_LT(out.latitude, kPi / 2);
  EXPECT_GT(out.latitude, rad_deg(89.999, 0).latitude);
  EXPECT_NEAR(out.longitude, -kPi / 2, 1e-6);
  GEO_pos_rad p{kPi / 2 + 0.1, -3.0};
  GEO_normalize_pos_rad(&p);
  EXPECT_NEAR(p.latitude, kPi / 2 - 0.1, 1e-12);
  EXPECT_NEAR(p.longitude, kPi - 3.0, 1e-12);
}

// WGS 84 -> datum -> WGS 84 within the method's error, 80 S to 80 N.
TEST_F(GeoDatum, RoundTripOfEveryDatumCloses) {
  double worst = 0;
  for (int d = 0; d < GEO_DATUM_COUNT; ++d) {
    GEO_set_datum(static_cast<uint8_t>(d), GEO_FMT_DEG);
    for (int lat = -80; lat <= 80; lat += 10) {
      for (int lon = -180; lon < 180; lon += 45) {
        const GEO_pos_rad in = rad_deg(lat, lon);
        GEO_pos_rad p = in;
        GEO_datum_shift(&p, &p);
        GEO_datum_to_wgs84(&p, &p);
        const double m = metres_between(in, p);
        worst = std::max(worst, m);
        ASSERT_LE(m, 1.5) << "datum " << d << " at " << lat << " " << lon;
      }
    }
  }
  EXPECT_GT(worst, 0.0);
}

// A reader on another thread sees the shift of the old or of the new datum,
// never the new datum on the old ellipsoid.
TEST_F(GeoDatum, ReadersSeeAConsistentChoice) {
  const GEO_pos_rad in = rad_deg(50, 5);
  GEO_pos_rad a{}, b{};
  GEO_set_datum(77, GEO_FMT_DEG);
  GEO_datum_shift(&in, &a);
  GEO_set_datum(29, GEO_FMT_DEG);
  GEO_datum_shift(&in, &b);
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 2; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        GEO_pos_rad out{};
        GEO_datum_shift(&in, &out);
        if (out.latitude != a.latitude && out.latitude != b.latitude) bad.fetch_add(1);
      }
    });
  }
  for (int i = 0; i < 300; ++i) GEO_set_datum(i % 2 ? 29 : 77, GEO_FMT_DEG);
  stop.store(true);
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace vektest
