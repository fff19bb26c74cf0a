// Degree formats: texts at the edges (poles, +/-180, minute carry, single
// coordinates), parsing of good and bad texts (the limits of 90 and 180
// degrees, 180 degrees east as -2^31), and the longitude entry rules.
#include "geo_sandbox.h"

namespace vektest {
namespace {

using GeoDeg = GeoSandbox;

struct TextCase {
  int32_t lat, lon;
  uint32_t id;
  const char* text;
};

TEST_F(GeoDeg, TextsAtTheEdges) {
  const int32_t min59_9996 = semi_of(59.9996 / 60);
  const TextCase cases[] = {
      {0x3FFFFFFF, 0, 0, "N 90.00000° E000.00000° "},
      {-0x3FFFFFFF, 0, 0, "S 90.00000° E000.00000° "},
      {0, INT32_MIN, 0, "N 00.00000° W180.00000° "},  // -2^31 taken as 2^31 - 1
      {0, INT32_MIN + 1, 0, "N 00.00000° W180.00000° "},
      {-1, -1, 0, "S 00.00000° W000.00000° "},
      {semi_of(41.714775), semi_of(-72.72726), 0, "N 41.71477° W072.72726° "},
      {min59_9996, min59_9996, 1, "N 01° 00.000'E001° 00.000'"},  // minutes of 60 never appear
      {semi_of(45.5043), semi_of(7.25833), 1, "N 45° 30.258'E007° 15.500'"},
      {semi_of(-33.8568), semi_of(151.2153), 2, "S 33° 51'24.5\"E151° 12'55.1\""},
      {semi_of(59.99999), 0, 2, "N 60° 00'00.0\"E000° 00'00.0\""},
      {semi_of(12.5), semi_of(-7.25833), 18, "W007° 15.500'"},
      {semi_of(-12.5), semi_of(7.25), 40, "S 12° 30.000'"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(text_of(GEO_pos_semi{c.lat, c.lon}, c.id), c.text) << c.id;
  }
}

struct ParseCase {
  const char* text;
  uint32_t id;
  int result;
  double lat, lon;  // degrees, when parsed
};

// Outside text: what does not scan, or lies beyond 90 degrees of latitude
// or 180 of longitude, answers 0.
TEST_F(GeoDeg, ParsesGoodTextsAndRefusesBadOnes) {
  const ParseCase cases[] = {
      {"N 41.71477° W072.72726° ", 0, 1, 41.71477, -72.72726},
      {"S 90.00000° E180.00000° ", 0, 1, -90.0, -180.0},
      {"N 00.00000° W180.00000° ", 0, 1, 0.0, -180.0},
      {"N 45° 30.258'E007° 15.500'", 1, 1, 45.5043, 7.258333},
      {"S 33° 51'24.5\"E151° 12'55.1\"", 2, 1, -33.856806, 151.215306},
      {"W007° 15.500'", 18, 1, 0.0, -7.258333},
      {"S 12° 30.000'", 40, 1, -12.5, 0.0},
      {"N 90.00001° E000.00000° ", 0, 0, 0, 0},
      {"N 12.00000° E180.00001° ", 0, 0, 0, 0},
      {"N 91° 00.000'E000° 00.000'", 1, 0, 0, 0},
      {"N 45° 60.000'E000° 00.000'", 1, 0, 0, 0},
      {"N 45° 30'60.0\"E000° 00'00.0\"", 2, 0, 0, 0},
      {"X 41.71477° W072.72726° ", 0, 0, 0, 0},
      {"N 41.71477° N072.72726° ", 0, 0, 0, 0},
      {"N 41.71477° W", 0, 0, 0, 0},
      {"N -1.00000° E000.00000° ", 0, 0, 0, 0},
      {"", 0, 0, 0, 0},
      {"", 18, 0, 0, 0},
      {"hello world", 2, 0, 0, 0},
      {"E999° 99.999'", 18, 0, 0, 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    GEO_pos_semi p{7, 7};
    ASSERT_EQ(parse(c.text, c.id, &p), c.result);
    if (c.result == 0) {
      EXPECT_EQ(p.latitude, 7);  // untouched
      continue;
    }
    EXPECT_NEAR(deg_of(p.latitude), c.lat, 1e-5);
    double dlon = deg_of(p.longitude) - c.lon;
    EXPECT_NEAR(dlon, 0.0, 1e-5);
  }
}

TEST_F(GeoDeg, LimitsMapOntoValidPositions) {
  GEO_pos_semi p{};
  ASSERT_EQ(parse("N 12.00000° E180.00000° ", 0, &p), 1);
  EXPECT_EQ(p.longitude, INT32_MIN);  // 180 degrees east is -2^31, not an overflow
  ASSERT_EQ(parse("N 90.00000° E000.00000° ", 0, &p), 1);
  EXPECT_EQ(p.latitude, GEO_MAX_LATITUDE);  // still a valid latitude
  EXPECT_EQ(text_of(p, 0), "N 90.00000° E000.00000° ");
  ASSERT_EQ(parse("S 90° 00'00.0\"W180° 00'00.0\"", 2, &p), 1);
  EXPECT_EQ(p.latitude, -GEO_MAX_LATITUDE);
  EXPECT_EQ(p.longitude, INT32_MIN);
}

// Format 0: longitude hemisphere at 12, hundreds at 13, tens at 14.
TEST_F(GeoDeg, LongitudeEntryStaysWithin180) {
  std::u16string t = wide("N 45.00000° E085.00000° ");
  t[13] = u'1';  // typing '1' over "085"
  EXPECT_EQ(GEO_check_entry_char(13, t.data(), GEO_FMT_DEG), 1);
  EXPECT_EQ(u8(t), "N 45.00000° E179.00000° ");
  t[13] = u'2';
  EXPECT_EQ(GEO_check_entry_char(13, t.data(), GEO_FMT_DEG), 0);
  t = wide("N 45.00000° E175.00000° ");
  t[14] = u'8';
  EXPECT_EQ(GEO_check_entry_char(14, t.data(), GEO_FMT_DEG), 0);
  EXPECT_EQ(u8(GEO_allowed_entry_chars(14, t.c_str(), GEO_FMT_DEG)), "01234567");
  t[14] = u'7';
  EXPECT_EQ(GEO_check_entry_char(14, t.data(), GEO_FMT_DEG), 1);

  // Steps: the hundreds digit toggles and limits; the tens digit wraps
  // within 0..7 under a hundreds digit 1.
  char16_t copy[GEO_TEXT_SIZE];
  t = wide("N 45.00000° E095.00000° ");
  int cursor = 13;
  GEO_edit_entry(0, &cursor, t.data(), copy, GEO_FMT_DEG);
  EXPECT_EQ(u8(t), "N 45.00000° E179.00000° ");
  EXPECT_EQ(std::u16string(copy), t);
  cursor = 14;
  GEO_edit_entry(0, &cursor, t.data(), copy, GEO_FMT_DEG);
  EXPECT_EQ(t[14], u'0');
  GEO_edit_entry(1, &cursor, t.data(), copy, GEO_FMT_DEG);
  EXPECT_EQ(t[14], u'7');
  cursor = 13;
  GEO_edit_entry(1, &cursor, t.data(), copy, GEO_FMT_DEG);
  EXPECT_EQ(u8(t), "N 45.00000° E079.00000° ");
  // Elsewhere the class wraps: latitude tens digit (0..8) up from 8.
  t = wide("N 85.00000° E079.00000° ");
  cursor = 2;
  GEO_edit_entry(0, &cursor, t.data(), copy, GEO_FMT_DEG);
  EXPECT_EQ(t[2], u'0');

  // Format 18 has its longitude at 0: "E185° 00.000'" -> 179.
  t = wide("E085° 00.000'");
  t[1] = u'1';
  EXPECT_EQ(GEO_check_entry_char(1, t.data(), GEO_FMT_LON_ONLY), 1);
  EXPECT_EQ(u8(t), "E179° 00.000'");
  // Format 40 has no longitude: its tens digit of latitude keeps class 5.
  t = wide("N 45° 30.000'");
  EXPECT_EQ(u8(GEO_allowed_entry_chars(2, t.c_str(), GEO_FMT_LAT_ONLY)), "012345678");
}

}  // namespace
}  // namespace vektest
