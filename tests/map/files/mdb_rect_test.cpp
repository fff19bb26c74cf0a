// Rectangles in semicircles: overlap and intersection across the 180-degree
// meridian, the rectangle around a point at the poles and the equator, the
// rectangle around a segment, the integer square root and the flat distance.
#include <gtest/gtest.h>

#include <cmath>

#include "map/files/mdb_rect.h"
#include "mapview/mpm_q31.h"

namespace {

constexpr int32_t kDegree = 11930465;  // 2^31 / 180, rounded
constexpr int32_t kQuarter = 0x40000000;

int32_t deg(double d) { return static_cast<int32_t>(std::lround(d / 180.0 * 2147483648.0)); }
int32_t u2i(uint32_t v) { return static_cast<int32_t>(v); }

MDB_rect R(int32_t n, int32_t e, int32_t s, int32_t w) { return MDB_rect{n, e, s, w}; }

// Just west and just east of the 180-degree meridian.
const int32_t kWestOf180 = 0x7F000000;
const int32_t kEastOf180 = u2i(0x81000000);

TEST(MdbRect, OverlapIsSymmetricAndHandlesTheMeridian) {
  struct Case {
    const char* what;
    MDB_rect a, b;
    bool overlap;
  } cases[] = {
      {"touching at one edge", R(10, 10, 5, 0), R(5, 10, 0, 0), true},
      {"latitudes apart", R(10, 10, 6, 0), R(5, 10, 0, 0), false},
      {"one inside the other", R(100, 100, -100, -100), R(10, 10, -10, -10), true},
      {"longitudes apart", R(10, 10, 0, 0), R(10, 30, 0, 20), false},
      {"span across 180 and one just east of it", R(10, kEastOf180, 0, kWestOf180),
       R(10, u2i(0x80900000), 0, u2i(0x80800000)), true},
      {"span across 180 and one just west of it", R(10, kEastOf180, 0, kWestOf180),
       R(10, 0x7F900000, 0, 0x7F800000), true},
      {"span across 180 and one beyond its east end", R(10, kEastOf180, 0, kWestOf180),
       R(10, u2i(0x81900000), 0, u2i(0x81800000)), false},
      {"span across 180 and one around 0", R(10, kEastOf180, 0, kWestOf180), R(10, 0x01000000, 0, -0x01000000),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MDB_rects_overlap(c.a, c.b), c.overlap);
    EXPECT_EQ(MDB_rects_overlap(c.b, c.a), c.overlap);
  }
}

TEST(MdbRect, PointInRectAcrossTheMeridian) {
  const MDB_rect r = R(10, kEastOf180, -10, kWestOf180);
  EXPECT_TRUE(MDB_point_in_rect(r, {0, INT32_MIN}));
  EXPECT_TRUE(MDB_point_in_rect(r, {10, 0x7FFFFFFF}));
  EXPECT_TRUE(MDB_point_in_rect(r, {-10, kEastOf180}));
  EXPECT_FALSE(MDB_point_in_rect(r, {0, 0}));
  EXPECT_FALSE(MDB_point_in_rect(r, {11, INT32_MIN}));
  EXPECT_FALSE(MDB_point_in_rect(r, {0, kEastOf180 + 1}));
}

TEST(MdbRect, RectangleAroundAPoint) {
  // Near the pole the north edge stops at exactly 90 degrees.
  const int32_t lat = deg(89.9);
  MDB_rect r = MDB_rect_around_point({lat, 0}, kDegree, MPM_cos_q31(lat));
  EXPECT_EQ(r.north, kQuarter);
  EXPECT_EQ(r.south, lat - kDegree);
  r = MDB_rect_around_point({-lat, 0}, kDegree, MPM_cos_q31(-lat));
  EXPECT_EQ(r.south, -kQuarter);

  // At the equator the cosine is 1.0 (0x80000000): a square.
  r = MDB_rect_around_point({0, 0}, 1000, MPM_cos_q31(0));
  EXPECT_EQ(r.north, 1000);
  EXPECT_EQ(r.south, -1000);
  EXPECT_EQ(r.east, 1000);
  EXPECT_EQ(r.west, -1000);

  // At 60 degrees the same half-size covers twice the longitude.
  r = MDB_rect_around_point({deg(60), 5000}, 1000, 0x40000000);
  EXPECT_EQ(r.east, 7000);
  EXPECT_EQ(r.west, 3000);
  // A half-size that would reach a quarter turn along the parallel stays.
  r = MDB_rect_around_point({deg(60), 0}, 0x30000000, 0x40000000);
  EXPECT_EQ(r.east, 0x30000000);

  // The longitude span wraps at 180 degrees.
  r = MDB_rect_around_point({0, 0x7FFFFF00}, 0x200, MPM_cos_q31(0));
  EXPECT_EQ(r.east, u2i(0x80000100));
  EXPECT_EQ(r.west, 0x7FFFFD00);
  EXPECT_TRUE(MDB_point_in_rect(r, {0, INT32_MIN}));
}

TEST(MdbRect, IntersectionRunsEastwardFromTheWiderWest) {
  MDB_rect r = MDB_rect_intersect(R(10, 100, 0, 0), R(20, 50, 5, -50));
  EXPECT_EQ(r.north, 10);
  EXPECT_EQ(r.south, 5);
  EXPECT_EQ(r.west, 0);
  EXPECT_EQ(r.east, 50);

  // Across the meridian: the narrower one starts inside and ends beyond.
  const MDB_rect wide = R(10, kEastOf180, 0, kWestOf180);
  const MDB_rect narrow = R(10, u2i(0x82000000), 0, u2i(0x80800000));
  for (bool swap : {false, true}) {
    r = swap ? MDB_rect_intersect(narrow, wide) : MDB_rect_intersect(wide, narrow);
    EXPECT_EQ(r.west, u2i(0x80800000));
    EXPECT_EQ(r.east, kEastOf180);
  }
  // One that starts west of the wider one's west edge keeps that edge.
  r = MDB_rect_intersect(wide, R(10, kWestOf180 + 0x100000, 0, kWestOf180 - 0x100000));
  EXPECT_EQ(r.west, kWestOf180);
  EXPECT_EQ(r.east, kWestOf180 + 0x100000);
}

TEST(MdbRect, SegmentRectangle) {
  // A segment longer than the distance, or no distance: its bounding box,
  // whichever end lies east.
  for (int32_t d : {100, 0, -5}) {
    MDB_rect r = MDB_segment_rect({0, 2000}, {1000, 0}, d);
    EXPECT_EQ(r.north, 1000);
    EXPECT_EQ(r.south, 0);
    EXPECT_EQ(r.east, 2000);
    EXPECT_EQ(r.west, 0);
  }
  // A segment of zero length: half d / 2 along the meridian, widened by the
  // latitude's cosine along the parallel.
  const int32_t lat = deg(45);
  MDB_rect r = MDB_segment_rect({lat, 5000}, {lat, 5000}, 1000);
  EXPECT_EQ(r.north, lat + 500);
  EXPECT_EQ(r.south, lat - 500);
  EXPECT_NEAR(r.east - 5000, 707, 1);
  EXPECT_NEAR(5000 - r.west, 707, 1);

  // Along the equator, foci 1000 apart and d = 2000: the ellipse has
  // semi-axes 1000 and 866 around the middle. Its east edge lies east of its
  // west edge (a cosine of exactly 1.0 must not mirror it).
  r = MDB_segment_rect({0, 0}, {0, 1000}, 2000);
  EXPECT_NEAR(r.east, 1500, 2);
  EXPECT_NEAR(r.west, -500, 2);
  EXPECT_NEAR(r.north, 866, 2);
  EXPECT_NEAR(r.south, -866, 2);

  // Along a meridian the ellipse's long axis runs north-south.
  r = MDB_segment_rect({0, 0}, {1000, 0}, 2000);
  EXPECT_NEAR(r.north, 1500, 2);
  EXPECT_NEAR(r.south, -500, 2);
  EXPECT_NEAR(r.east, 866, 2);
  EXPECT_NEAR(r.west, -866, 2);
}

TEST(MdbRect, SquareRootOfDifferenceOfSquares) {
  struct Case {
    int32_t a, b;
    uint32_t root;
  } cases[] = {
      {5, 3, 4}, {3, 0, 3}, {2, 0, 2}, {3, 1, 3},  // sqrt 8 rounds to 3
      {-5, 3, 4}, {0, 0, 0}, {3, 5, 0},            // no real root: 0
      {INT32_MIN, 0, 0x80000000u}, {2, 1, 2},      // sqrt 3 rounds to 2
      {46341, 1, 46341},
  };
  for (const Case& c : cases) EXPECT_EQ(MDB_sqrt_diff_squares(c.a, c.b), c.root) << c.a << " " << c.b;
}

TEST(MdbRect, FlatDistance) {
  EXPECT_EQ(MDB_point_distance({0, 0}, {1, 0}), 1u);
  EXPECT_EQ(MDB_point_distance({0, 0}, {0, 1000}), 1000u);
  EXPECT_EQ(MDB_point_distance({0, 0}, {3000, 4000}), 5000u);
  // At 60 degrees a longitude difference counts half.
  EXPECT_NEAR(MDB_point_distance({deg(60), 0}, {deg(60), 1000}), 500u, 1);
}

}  // namespace
