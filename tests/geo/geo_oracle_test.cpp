// The geodesy against independent tools (tools/gen_geo_oracle.py wrote
// their answers into geo_oracle_data.inc): degree texts and UTM, UPS, MGRS
// and convergence against GeoConvert, the national grids against cs2cs from
// their published definitions, the datum shift against cct.
#include <cstdio>
#include <cstring>
#include <string>

#include "geo/geo_fmt.h"
#include "geo_sandbox.h"

namespace vektest {
namespace {

struct DegreeOracle {
  int32_t lat, lon;
  double deg_lat, deg_lon;    // GeoConvert -g -p 0
  double dms_lat, dms_lon;    // GeoConvert -d -p 0 (0.1 second)
  double dms3_lat, dms3_lon;  // GeoConvert -d -p 2 (0.001 second)
};
struct UtmOracle {
  int32_t lat, lon;
  int zone;  // 0: UPS
  char hemisphere;
  double easting, northing, gamma_deg;
  const char* mgrs;
  double inv_lat, inv_lon;    // position of the whole-metre easting and northing
  double mgrs_lat, mgrs_lon;  // south-west corner of the MGRS square
};
struct GridOracle {
  uint32_t format;
  int32_t lat, lon;
  double easting, northing;  // South African: westing, southing
  double inv_lat, inv_lon;
};
struct DatumOracle {
  int datum, ellipsoid;
  double lat, lon, fwd_lat, fwd_lon, inv_lat, inv_lon;
};

#include "geo_oracle_data.inc"

// Signed degrees of one coordinate of a degree text ("N 41.71478° " or
// "N 41° 42.895'" or "N 41° 42'53.2\""), read independently of the module.
double text_value(const std::string& part) {
  std::string s;
  for (size_t i = 0; i < part.size(); ++i) {
    if (static_cast<unsigned char>(part[i]) == 0xC2) continue;  // first byte of the degree sign
    s += static_cast<unsigned char>(part[i]) == 0xB0 ? ' ' : part[i];
  }
  for (char& c : s) {
    if (c == '\'' || c == '"') c = ' ';
  }
  const char h = s[0];
  double d = 0, m = 0, sec = 0;
  const int n = std::sscanf(s.c_str() + 1, "%lf %lf %lf", &d, &m, &sec);
  EXPECT_GE(n, 1) << part;
  const double v = d + (n >= 2 ? m / 60.0 : 0.0) + (n >= 3 ? sec / 3600.0 : 0.0);
  return (h == 'S' || h == 'W') ? -v : v;
}

// The two coordinates of a formatted text, split at the format's lengths
// (counted in characters, the degree sign one of them).
std::pair<double, double> text_values(const GEO_pos_semi& p, uint32_t id) {
  char16_t a[GEO_TEXT_SIZE], b[GEO_TEXT_SIZE];
  GEO_pos_to_text_split(&p, a, b, id);
  return {text_value(u8(a)), text_value(u8(b))};
}

int32_t wrap_diff(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

using GeoOracle = GeoSandbox;

// Equal to GeoConvert within one unit of the last printed digit, and a
// printed text parses back within half that unit (plus the truncation to
// whole semicircles).
TEST_F(GeoOracle, DegreeTextsMatchGeoConvert) {
  struct Case {
    uint32_t id;
    double unit;  // degrees
  };
  const Case cases[] = {{GEO_FMT_DEG, 1e-5}, {GEO_FMT_DEG_MIN, 0.001 / 60}, {GEO_FMT_DEG_MIN_SEC, 0.1 / 3600}};
  constexpr double kSemi = 180.0 / 2147483648.0;
  for (const DegreeOracle& o : kDegreeOracle) {
    const GEO_pos_semi p{o.lat, o.lon};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "format " << c.id << " " << text_of(p, c.id));
      const auto [lat, lon] = text_values(p, c.id);
      const double want_lat = c.id == GEO_FMT_DEG ? o.deg_lat : c.id == GEO_FMT_DEG_MIN ? o.dms3_lat : o.dms_lat;
      const double want_lon = c.id == GEO_FMT_DEG ? o.deg_lon : c.id == GEO_FMT_DEG_MIN ? o.dms3_lon : o.dms_lon;
      EXPECT_NEAR(lat, want_lat, c.unit * 1.000001);
      // 180 W and 180 E are one meridian.
      double dlon = lon - want_lon;
      if (dlon > 180) dlon -= 360;
      if (dlon < -180) dlon += 360;
      EXPECT_NEAR(dlon, 0.0, c.unit * 1.000001);
      GEO_pos_semi back{};
      ASSERT_EQ(parse(text_of(p, c.id), c.id, &back), 1);
      EXPECT_LE(std::abs(static_cast<double>(back.latitude) - o.lat) * kSemi, c.unit / 2 + 2 * kSemi);
      EXPECT_LE(std::abs(static_cast<double>(wrap_diff(back.longitude, o.lon))) * kSemi, c.unit / 2 + 2 * kSemi);
    }
  }
}

// Our MGRS text without blanks and without the zone "00" of UPS, as
// GeoConvert writes it.
std::string compact_mgrs(const std::string& t) {
  std::string s;
  for (char c : t) {
    if (c != ' ') s += c;
  }
  return s.rfind("00", 0) == 0 ? s.substr(2) : s;
}

// The MGRS text of the program's format from GeoConvert's.
std::string our_mgrs(const std::string& g) {
  const bool ups = !std::isdigit(static_cast<unsigned char>(g[0]));
  const std::string zone = ups ? "00" : g.substr(0, 2);
  const std::string rest = ups ? g : g.substr(2);
  return zone + rest.substr(0, 1) + " " + rest.substr(1, 2) + " " + rest.substr(3);
}

TEST_F(GeoOracle, UtmUpsMgrsAndConvergenceMatchGeoConvert) {
  use_format(GEO_FMT_UTM_UPS);
  const GEO_module_ops& utm = *GEO_find_format(GEO_FMT_UTM_UPS)->ops;
  for (const UtmOracle& o : kUtmOracle) {
    const GEO_pos_semi p{o.lat, o.lon};
    SCOPED_TRACE(testing::Message() << deg_of(o.lat) << " " << deg_of(o.lon) << " " << o.mgrs);
    GEO_pos_semi q = p;
    GEO_grid_pos g{};
    ASSERT_EQ(utm.convert(&q, &g, 0, GEO_FMT_UTM_UPS), 1);
    EXPECT_EQ(g.zone, o.zone);
    const bool north = g.zone == 0 ? g.band > 'X' : g.band >= 'N';
    EXPECT_EQ(north, o.hemisphere == 'n');
    EXPECT_NEAR(g.easting, o.easting, 1.0);
    EXPECT_NEAR(g.northing, o.northing, 1.0);
    if (g.zone != 0) {
      EXPECT_EQ(g.band, static_cast<uint16_t>(o.mgrs[2]));
    }

    const GEO_pos_rad r = GEO_semi_to_rad(p);
    EXPECT_NEAR(GEO_grid_convergence(&r, GEO_FMT_UTM_UPS), o.gamma_deg * kPi / 180, 1e-6);

    // MGRS: letters as GeoConvert's, digits within a metre of the exact
    // easting and northing inside the square.
    const std::string m = text_of(p, GEO_FMT_MGRS);
    const std::string mc = compact_mgrs(m);
    const std::string om = o.mgrs;
    const size_t letters = om.size() - 10;
    EXPECT_EQ(mc.substr(0, letters), om.substr(0, letters)) << m;
    EXPECT_NEAR(std::stod(mc.substr(letters, 5)), std::fmod(o.easting, 100000.0), 1.0);
    EXPECT_NEAR(std::stod(mc.substr(letters + 5, 5)), std::fmod(o.northing, 100000.0), 1.0);

    // Text of the whole-metre coordinates -> position, against GeoConvert.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%02d %c %07d%07d", g.zone, static_cast<char>(g.band),
                  static_cast<int>(std::lround(o.easting)), static_cast<int>(std::lround(o.northing)));
    GEO_pos_semi back{};
    ASSERT_EQ(parse(buf, GEO_FMT_UTM_UPS, &back), 1) << buf;
    EXPECT_LE(metres_between(back, pos_deg(o.inv_lat, o.inv_lon)), 1.0) << buf;
    ASSERT_EQ(parse(our_mgrs(o.mgrs), GEO_FMT_MGRS, &back), 1) << our_mgrs(o.mgrs);
    EXPECT_LE(metres_between(back, pos_deg(o.mgrs_lat, o.mgrs_lon)), 1.0);

    // Round trips, in both formats.
    for (uint32_t id : {GEO_FMT_UTM_UPS, GEO_FMT_MGRS}) {
      const std::string t = text_of(p, id);
      ASSERT_EQ(parse(t, id, &back), 1) << t;
      EXPECT_LE(metres_between(back, p), 1.5) << t;
      const std::string t2 = text_of(back, id);
      const size_t w = id == GEO_FMT_MGRS ? 5 : 7;  // digits of easting and of northing
      ASSERT_EQ(t2.size(), t.size());
      EXPECT_EQ(t2.substr(0, t2.size() - 2 * w), t.substr(0, t.size() - 2 * w));
      EXPECT_NEAR(std::stod(t2.substr(t2.size() - 2 * w, w)), std::stod(t.substr(t.size() - 2 * w, w)), 1.0) << t2;
      EXPECT_NEAR(std::stod(t2.substr(t2.size() - w)), std::stod(t.substr(t.size() - w)), 1.0) << t2;
    }
  }
}

// The square letters of the British grid by the Ordnance Survey's own rule
// (500 km letters from 'S' at the false origin, 100 km letters, no 'I').
std::string os_letters(double e, double n) {
  const int e100 = static_cast<int>(e / 100000), n100 = static_cast<int>(n / 100000);
  int l1 = (19 - n100) - (19 - n100) % 5 + (e100 + 10) / 5;
  int l2 = (19 - n100) * 5 % 25 + e100 % 5;
  if (l1 > 7) ++l1;
  if (l2 > 7) ++l2;
  return {static_cast<char>('A' + l1), static_cast<char>('A' + l2)};
}

// Grid coordinates and text of an oracle row's whole-metre easting and
// northing, in the program's format.
std::string grid_text(const GridOracle& o) {
  const long e = std::lround(o.easting), n = std::lround(o.northing);
  char buf[96];
  switch (o.format) {
    case 3:
      std::snprintf(buf, sizeof buf, "%s %05ld%05ld", os_letters(e, n).c_str(), e % 100000, n % 100000);
      break;
    case 4:
      std::snprintf(buf, sizeof buf, "%ld%06ld%07ld", e / 1000000, e % 1000000, n);
      break;
    case 22:
    case 32:
      std::snprintf(buf, sizeof buf, "X %07ldY %07ld", n, e);
      break;
    case 42:
      std::snprintf(buf, sizeof buf, "N%07ldE%07ld", n, e);
      break;
    case 24:
      std::snprintf(buf, sizeof buf, "%06ld%07ld", e, n);
      break;
    case 30:
      std::snprintf(buf, sizeof buf, "%06ld%06ld", e, n);
      break;
    case 27:
      std::snprintf(buf, sizeof buf, "E%08ldN%08ld", e, n);
      break;
    case 34: {
      const int zone = 2 * static_cast<int>(deg_of(o.lon) / 2) + 1;
      std::snprintf(buf, sizeof buf, "%02d Y%c%06ldX%07ld", zone, e < 0 ? '-' : '0', std::labs(e), n);
      break;
    }
    default:
      std::snprintf(buf, sizeof buf, "%07ld%07ld", e, n);
      break;
  }
  return buf;
}

TEST_F(GeoOracle, NationalGridsMatchCs2cs) {
  uint32_t selected = 0xFFFF;
  for (const GridOracle& o : kGridOracle) {
    SCOPED_TRACE(testing::Message() << "format " << o.format << " " << deg_of(o.lat) << " " << deg_of(o.lon));
    // The user grid's module row serves the user-grid format of a later
    // module; it is reached here through the module's own operations.
    const GEO_module_ops& ops = o.format == GEO_FMT_USER_GRID ? GEO_utm_ops : *GEO_find_format(o.format)->ops;
    if (o.format != selected) {
      if (o.format != GEO_FMT_USER_GRID) use_format(o.format);
      ops.select(o.format);
      selected = o.format;
    }
    GEO_pos_semi p{o.lat, o.lon};
    GEO_grid_pos g{};
    ASSERT_EQ(ops.convert(&p, &g, 0, o.format), 1);
    double e = g.easting, n = g.northing;
    if (o.format == 4) e += g.zone * 1000000.0;
    if (o.format == 3) {
      EXPECT_EQ(std::string({static_cast<char>(g.zone), static_cast<char>(g.band)}),
                os_letters(o.easting, o.northing));
      e += std::floor(o.easting / 100000) * 100000;
      n += std::floor(o.northing / 100000) * 100000;
    }
    EXPECT_NEAR(e, o.easting, 1.0);
    EXPECT_NEAR(n, o.northing, 1.0);

    // Text -> position against cs2cs's inverse, and the round trips.
    const std::string t = grid_text(o);
    const std::u16string w = wide(t);
    GEO_pos_semi back{};
    GEO_grid_pos gb{};
    ASSERT_EQ(ops.from_text(w.c_str(), &back, &gb, o.format), 1) << t;
    ASSERT_EQ(ops.convert(&back, &gb, 1, o.format), 1) << t;
    EXPECT_LE(metres_between(back, pos_deg(o.inv_lat, o.inv_lon)), 1.0) << t;
    char16_t again[GEO_TEXT_SIZE];
    GEO_grid_pos g2{};
    ASSERT_EQ(ops.convert(&back, &g2, 0, o.format), 1);
    ops.to_text(&back, &g2, again, 1, o.format);
    EXPECT_LE(std::fabs(g2.easting - gb.easting), 1.0f) << u8(again) << " from " << t;
    EXPECT_LE(std::fabs(g2.northing - gb.northing), 1.0f) << u8(again) << " from " << t;
    if (o.format == GEO_FMT_GERMAN || o.format == 34) {
      EXPECT_EQ(g2.zone, gb.zone);
    }
    GEO_pos_semi p2{o.lat, o.lon};
    GEO_grid_pos g3{};
    ops.convert(&p2, &g3, 0, o.format);
    ops.convert(&p2, &g3, 1, o.format);
    EXPECT_LE(metres_between(p2, GEO_pos_semi{o.lat, o.lon}), 1.5);
  }
}

// Stores the position settings as the user would leave them.
void store_settings(int datum, int ellipsoid) {
  GEO_pos_settings s{};
  s.datum = static_cast<uint8_t>(datum);
  s.ellipsoid = static_cast<uint8_t>(ellipsoid);
  s.user.dx = static_cast<float>(kOracleUserShift[0]);
  s.user.dy = static_cast<float>(kOracleUserShift[1]);
  s.user.dz = static_cast<float>(kOracleUserShift[2]);
  s.user.axis_diff = static_cast<float>(kOracleUserAxisDiff);
  s.user.flattening_diff = kOracleUserFlatteningDiff;
  NVM_cursor cursor = nullptr;
  if (NVM_get_tag(GEO_TAG_POS_SETTINGS, &cursor) < 0) cursor = nullptr;
  NVM_set_tag(GEO_TAG_POS_SETTINGS, &s, sizeof s, &cursor);
  GEO_init_settings();
}

void expect_within(const GEO_pos_rad& got, double lat_deg, double lon_deg, double metres) {
  const GEO_pos_rad want = rad_deg(lat_deg, lon_deg);
  EXPECT_LE(std::fabs(got.latitude - want.latitude) * kEarthRadius, metres);
  double dlon = got.longitude - want.longitude;
  if (dlon > kPi) dlon -= 2 * kPi;
  if (dlon < -kPi) dlon += 2 * kPi;
  EXPECT_LE(std::fabs(dlon) * kEarthRadius * std::cos(want.latitude), metres);
}

TEST_F(GeoOracle, DatumShiftsMatchCct) {
  int stored = -1;
  for (const DatumOracle& o : kDatumOracle) {
    SCOPED_TRACE(testing::Message() << "datum " << o.datum << " ellipsoid " << o.ellipsoid << " at " << o.lat
                                    << " " << o.lon);
    if (o.datum * 100 + o.ellipsoid != stored) {
      store_settings(o.datum, o.ellipsoid);
      stored = o.datum * 100 + o.ellipsoid;
    }
    GEO_pos_rad out{};
    const GEO_pos_rad in = rad_deg(o.lat, o.lon);
    GEO_datum_shift(&in, &out);
    expect_within(out, o.fwd_lat, o.fwd_lon, 0.01);
    GEO_datum_to_wgs84(&in, &out);
    expect_within(out, o.inv_lat, o.inv_lon, 0.01);
  }
}

}  // namespace
}  // namespace vektest
