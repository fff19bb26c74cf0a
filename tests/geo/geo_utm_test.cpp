// The UTM family, MGRS and Maidenhead at their edges: the zone rules and
// seams, 84 degrees north, the equator in the south, the British example
// and false origin, the South African westing sign, grids' zone limits, UPS
// on the International ellipsoid against the older fixed constants, the
// square letters' offsets, bad grid texts and the zone-digit entry rules.
#include <cmath>

#include "geo/geo_fmt.h"
#include "geo/geo_tm.h"
#include "geo_sandbox.h"

namespace vektest {
namespace {

using GeoUtm = GeoSandbox;

GEO_grid_pos grid_of(const GEO_pos_semi& p, uint32_t id) {
  GEO_pos_semi q = p;
  GEO_grid_pos g{};
  GEO_find_format(id)->ops->convert(&q, &g, 0, id);
  return g;
}

TEST_F(GeoUtm, ZonesBandsAndSeams) {
  use_format(GEO_FMT_UTM_UPS);
  struct Case {
    double lat, lon;
    int zone;
    char band;
  };
  const Case cases[] = {
      {60, 4, 32, 'V'},       {78, 10, 33, 'X'},     {78, 8.9, 31, 'X'},  {75, 20, 33, 'X'},
      {75, 22, 35, 'X'},      {75, 34, 37, 'X'},     {56.5, 2.9, 31, 'V'}, {84, 0.5, 31, 'X'},  // 84 exactly: UTM
      {-80, 100, 47, 'C'},    {0, -180, 1, 'N'},     {-1, 179.9999, 60, 'M'},
  };
  for (const Case& c : cases) {
    const GEO_grid_pos g = grid_of(pos_deg(c.lat, c.lon), GEO_FMT_UTM_UPS);
    EXPECT_EQ(g.zone, c.zone) << c.lat << " " << c.lon;
    EXPECT_EQ(g.band, static_cast<uint16_t>(c.band)) << c.lat << " " << c.lon;
  }
  EXPECT_EQ(text_of(pos_deg(84.5, 10), GEO_FMT_UTM_UPS).substr(0, 5), "00 Z ");
  EXPECT_EQ(text_of(pos_deg(84.5, -10), GEO_FMT_MGRS).substr(0, 3), "00Y");
  EXPECT_EQ(text_of(pos_deg(-85, 10), GEO_FMT_MGRS).substr(0, 3), "00B");

  // Convergence: at 84 degrees already the UPS rule (the longitude); at 180
  // degrees zone 60, at -180 zone 1.
  GEO_pos_rad r = rad_deg(84, 0.5);
  EXPECT_FLOAT_EQ(GEO_grid_convergence(&r, GEO_FMT_UTM_UPS), static_cast<float>(r.longitude));
  r = rad_deg(-80, 0.5);
  EXPECT_FLOAT_EQ(GEO_grid_convergence(&r, GEO_FMT_UTM_UPS), static_cast<float>(-r.longitude));
  r = rad_deg(40, 180);
  EXPECT_NEAR(GEO_grid_convergence(&r, GEO_FMT_UTM_UPS), 3 * kPi / 180 * std::sin(r.latitude), 1e-4);
  r = rad_deg(40, -180);
  EXPECT_NEAR(GEO_grid_convergence(&r, GEO_FMT_UTM_UPS), -3 * kPi / 180 * std::sin(r.latitude), 1e-4);
  EXPECT_EQ(GEO_grid_convergence(&r, GEO_FMT_DEG), 0.0f);
}

// Just south of the equator the northing may round up to the equator: it
// then becomes 0 in band N, never 10,000,000.
TEST_F(GeoUtm, SouthernNorthingThatRoundsToTheEquator) {
  use_format(GEO_FMT_UTM_UPS);
  const GEO_grid_pos g = grid_of(GEO_pos_semi{-1, semi_of(9)}, GEO_FMT_UTM_UPS);
  EXPECT_EQ(g.band, u'N');
  EXPECT_EQ(g.northing, 0.0f);
  const GEO_grid_pos h = grid_of(pos_deg(-0.0001, 9), GEO_FMT_UTM_UPS);
  EXPECT_EQ(h.band, u'M');
  EXPECT_NEAR(h.northing, 10000000 - 11, 1);
}

TEST_F(GeoUtm, BritishGrid) {
  use_format(GEO_FMT_BRITISH);
  // The published example (OSGB36): E 651409.903, N 313177.270.
  const GEO_pos_semi p = pos_deg(52 + 39 / 60.0 + 27.2531 / 3600, 1 + 43 / 60.0 + 4.5177 / 3600);
  EXPECT_EQ(text_of(p, GEO_FMT_BRITISH), "TG 5141013177");
  // The false origin's south-west corner.
  GEO_pos_semi o{};
  ASSERT_EQ(parse("SV 0000000000", GEO_FMT_BRITISH, &o), 1);
  EXPECT_EQ(text_of(o, GEO_FMT_BRITISH), "SV 0000000000");
  // Outside the lettered squares: blank.
  EXPECT_EQ(text_of(pos_deg(40, -2), GEO_FMT_BRITISH), "__ __________");
  GEO_pos_semi x{};
  EXPECT_EQ(parse("TI 5141013177", GEO_FMT_BRITISH, &x), 0);
  EXPECT_EQ(parse("T", GEO_FMT_BRITISH, &x), 0);
}

TEST_F(GeoUtm, ZonedGridsOutsideTheirZonesAreBlank) {
  use_format(GEO_FMT_GERMAN);
  EXPECT_EQ(text_of(pos_deg(50, 7.9), GEO_FMT_GERMAN).substr(0, 1), "3");
  EXPECT_EQ(text_of(pos_deg(50, 17), GEO_FMT_GERMAN), "______________");
  EXPECT_EQ(text_of(pos_deg(50, -5), GEO_FMT_GERMAN), "______________");
  use_format(34);
  EXPECT_EQ(text_of(pos_deg(-26, 12), 34), "__ Y_______X_______");
  EXPECT_EQ(text_of(pos_deg(-26, 35), 34), "__ Y_______X_______");
  EXPECT_EQ(text_of(pos_deg(10, 29), 34), "__ Y_______X_______");  // no southing north of the equator
  // West of the meridian a westing prints '0', east of it '-'.
  const std::string west = text_of(pos_deg(-26, 28.5), 34);
  const std::string east = text_of(pos_deg(-26, 29.5), 34);
  EXPECT_EQ(west.substr(0, 5), "29 Y0");
  EXPECT_EQ(east.substr(0, 5), "29 Y-");
  GEO_pos_semi back{};
  ASSERT_EQ(parse(east, 34, &back), 1);
  EXPECT_LE(metres_between(back, pos_deg(-26, 29.5)), 1.5);
  EXPECT_EQ(parse("30 Y-0500000X2876543", 34, &back), 0);  // zones are odd
}

// The older UPS: fixed series of the International ellipsoid, in metres
// from the pole.
void older_ups(double lat, double lon, double* x, double* y) {
  const bool north = lat >= 0;
  const double b = north ? kPi / 2 - lat : lat + kPi / 2;
  const float rho = static_cast<float>(6361537 * b + 508600.09 * std::pow(b, 3) + 53122.086 * std::pow(b, 5) +
                                       5252.83 * std::pow(b, 7) + 539.4 * std::pow(b, 9) + 54 * std::pow(b, 11));
  *x = rho * std::sin(lon);
  *y = (north ? -rho : rho) * std::cos(lon);
}

TEST_F(GeoUtm, UpsOnTheInternationalEllipsoidMatchesTheOlderConstants) {
  use_format(GEO_FMT_UTM_UPS);
  GEO_set_datum(29, GEO_FMT_UTM_UPS);  // "European 1950", International ellipsoid
  const GEO_ellipsoid& intl = GEO_ellipsoids[14];
  for (double lat : {80.0, 84.5, 87.0, 89.9, -80.0, -84.0, -89.0}) {
    for (double lon : {-170.0, -45.0, 0.0, 30.0, 135.0}) {
      const GEO_pos_rad r = rad_deg(lat, lon);
      double x, y, ox, oy;
      GEO_ups_project(intl, r, &x, &y);
      older_ups(r.latitude, r.longitude, &ox, &oy);
      EXPECT_LE(std::hypot(x - ox, y - oy), 0.2) << lat << " " << lon;
      GEO_grid_pos g{};
      GEO_ups_forward(intl, r, &g);
      GEO_pos_rad back{};
      GEO_ups_inverse(intl, g, &back);
      EXPECT_LE(metres_between(back, r), 1.0);
      if (std::fabs(lat) > 84.0) {  // the format itself, on the selected datum's ellipsoid
        const GEO_pos_semi p{semi_of(lat), semi_of(lon)};
        const GEO_grid_pos f = grid_of(p, GEO_FMT_UTM_UPS);
        const GEO_pos_rad pr = GEO_semi_to_rad(p);
        older_ups(pr.latitude, pr.longitude, &ox, &oy);
        EXPECT_EQ(f.zone, 0);
        EXPECT_NEAR(f.easting, ox + 2000000, 0.7);
        EXPECT_NEAR(f.northing, oy + 2000000, 0.7);
      }
    }
  }
}

// On WGS 84 the older constants were 35 m off at 84 N and 59 m at 80 S.
TEST_F(GeoUtm, UpsFollowsTheProjectionEllipsoid) {
  use_format(GEO_FMT_UTM_UPS);
  const GEO_pos_semi p = pos_deg(84.5, 30);
  const GEO_pos_rad r = GEO_semi_to_rad(p);
  const GEO_grid_pos wgs = grid_of(p, GEO_FMT_UTM_UPS);
  double x, y;
  older_ups(r.latitude, r.longitude, &x, &y);
  EXPECT_GT(std::hypot(wgs.easting - 2000000 - x, wgs.northing - 2000000 - y), 20);
}

TEST_F(GeoUtm, MgrsRowLetters) {
  use_format(GEO_FMT_MGRS);
  // 2.9 degrees either side of the seam at 6 degrees: zones 31 and 32, the
  // same northing.
  const std::string odd = text_of(pos_deg(40.45, 5.9), GEO_FMT_MGRS);
  const std::string even = text_of(pos_deg(40.45, 6.1), GEO_FMT_MGRS);
  ASSERT_EQ(odd.substr(0, 2), "31");
  ASSERT_EQ(even.substr(0, 2), "32");
  ASSERT_EQ(odd.substr(12), even.substr(12));
  const char16_t kLetters[] = u"ABCDEFGHJKLMNPQRSTUV";
  auto pos = [&](char c) { return static_cast<int>(std::u16string_view(kLetters).find(static_cast<char16_t>(c))); };
  EXPECT_EQ((pos(odd[5]) + 5) % 20, pos(even[5])) << odd << " " << even;
  // The old lettering of the NAD27 datums: ten rows further.
  GEO_set_datum(64, GEO_FMT_MGRS);
  const std::string nad = text_of(pos_deg(40.45, 5.9), GEO_FMT_MGRS);
  EXPECT_EQ((pos(odd[5]) + 10) % 20, pos(nad[5])) << odd << " " << nad;
  GEO_pos_semi back{};
  ASSERT_EQ(parse(nad, GEO_FMT_MGRS, &back), 1);
  EXPECT_LE(metres_between(back, pos_deg(40.45, 5.9)), 1.5);
}

TEST_F(GeoUtm, BadGridTextsAnswerZero) {
  use_format(GEO_FMT_UTM_UPS);
  const char* utm[] = {"61 N 05000001000000", "00 N 05000001000000", "32 I 05000001000000", "32 Y 05000001000000",
                       "32 V 0500000",        "",                    "-1 N 05000001000000", "32 V -500000 100000"};
  for (const char* t : utm) {
    GEO_pos_semi p{5, 5};
    EXPECT_EQ(parse(t, GEO_FMT_UTM_UPS, &p), 0) << t;
    EXPECT_EQ(p.latitude, 5);
  }
  const char* mgrs[] = {"32V IO 1234512345", "32V KW 1234512345", "32O KM 1234512345", "00C ZT 1234512345",
                        "00Y IT 1234512345", "32V KM 123"};
  for (const char* t : mgrs) {
    GEO_pos_semi p{};
    EXPECT_EQ(parse(t, GEO_FMT_MGRS, &p), 0) << t;
  }
  GEO_pos_semi p{};
  EXPECT_EQ(parse("X 9999999Y 9999999", 22, &p), 0);  // beyond any latitude
}

TEST_F(GeoUtm, Maidenhead) {
  EXPECT_EQ(text_of(pos_deg(41.714775, -72.727260), GEO_FMT_MAIDENHEAD), "FN31PR");
  EXPECT_EQ(text_of(GEO_pos_semi{0, 0}, GEO_FMT_MAIDENHEAD), "JJ00AA");
  EXPECT_EQ(text_of(pos_deg(89.9999999, 0), GEO_FMT_MAIDENHEAD).substr(1, 1), "R");
  EXPECT_EQ(text_of(GEO_pos_semi{GEO_MAX_LATITUDE, INT32_MAX}, GEO_FMT_MAIDENHEAD), "RR99XX");
  EXPECT_EQ(text_of(GEO_pos_semi{-GEO_MAX_LATITUDE, INT32_MIN}, GEO_FMT_MAIDENHEAD), "AA00AA");
  // A locator parses to its subsquare's south-west corner and prints again.
  for (const char* t : {"FN31PR", "JJ00AA", "AA00AA", "RR99XX", "IO91WM"}) {
    GEO_pos_semi p{};
    ASSERT_EQ(parse(t, GEO_FMT_MAIDENHEAD, &p), 1) << t;
    EXPECT_EQ(text_of(p, GEO_FMT_MAIDENHEAD), t);
  }
  GEO_pos_semi p{};
  ASSERT_EQ(parse("FN31PR", GEO_FMT_MAIDENHEAD, &p), 1);
  EXPECT_NEAR(deg_of(p.latitude), 41 + 17 / 24.0, 1e-6);   // N 40, square 1, subsquare R of 2.5'
  EXPECT_NEAR(deg_of(p.longitude), -74 + 15 / 12.0, 1e-6);  // F -80, square 3, subsquare P of 5'

  for (const char* t : {"SS00AA", "JJ0AAA", "JJ00YA", "jj00aa", "JJ00A", ""}) {
    EXPECT_EQ(parse(t, GEO_FMT_MAIDENHEAD, &p), 0) << t;
  }
}

struct StepCase {
  uint32_t id;
  const char* before;
  int cursor;
  int direction;  // 0 next, 1 previous
  const char* after;
};

TEST_F(GeoUtm, ZoneDigitsStepWithinTheirZones) {
  const StepCase steps[] = {
      {26, "57 U", 0, 0, "60 U"}, {26, "07 U", 0, 1, "60 U"}, {26, "60 U", 1, 0, "60 U"}, {26, "47 U", 1, 0, "48 U"},
      {20, "5_U", 0, 0, "6_U"},   {34, "33 Y", 0, 0, "15 Y"}, {34, "15 Y", 0, 1, "33 Y"}, {34, "25 Y", 0, 0, "31 Y"},
      {34, "23 Y", 0, 0, "33 Y"}, {34, "21 Y", 0, 1, "15 Y"}, {34, "27 Y", 0, 1, "17 Y"}, {34, "19 Y", 1, 0, "15 Y"},
      {34, "33 Y", 1, 0, "31 Y"}, {34, "15 Y", 1, 1, "19 Y"}, {34, "31 Y", 1, 1, "33 Y"}, {34, "23 Y", 1, 0, "25 Y"},
  };
  for (const StepCase& c : steps) {
    std::u16string t = wide(c.before);
    char16_t copy[GEO_TEXT_SIZE];
    int cursor = c.cursor;
    GEO_edit_entry(c.direction, &cursor, t.data(), copy, c.id);
    EXPECT_EQ(u8(t), c.after) << c.id << " " << c.before << " " << c.direction;
    EXPECT_EQ(std::u16string(copy), t);
  }
  struct CheckCase {
    uint32_t id;
    const char* text;
    int index;
    int ok;
    const char* after;
  };
  const CheckCase checks[] = {
      {26, "65 U", 0, 1, "60 U"}, {26, "6_ U", 0, 1, "6_ U"}, {26, "71 U", 0, 0, "71 U"}, {26, "60 U", 1, 0, "60 U"},
      {26, "59 U", 1, 1, "59 U"}, {34, "13 Y", 0, 1, "15 Y"}, {34, "39 Y", 0, 1, "33 Y"}, {34, "13 Y", 1, 0, "13 Y"},
      {34, "35 Y", 1, 0, "35 Y"}, {34, "33 Y", 1, 1, "33 Y"}, {34, "24 Y", 1, 0, "24 Y"},
  };
  for (const CheckCase& c : checks) {
    std::u16string t = wide(c.text);
    EXPECT_EQ(GEO_check_entry_char(c.index, t.data(), c.id), c.ok) << c.id << " " << c.text;
    EXPECT_EQ(u8(t), c.after) << c.id << " " << c.text;
  }
}

}  // namespace
}  // namespace vektest
