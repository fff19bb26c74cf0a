// Sphere vectors: position <-> unit vector both ways in float and double,
// and the great-circle normal, including its fallbacks for equal vectors
// and the pole.
#include "geo/geo_vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

TEST(GeoVec, RoundTripsAndAxes) {
  const GEO_pos_rad p{kPi / 4, -kPi / 2};
  MTH_vec3d v;
  GEO_pos_to_vec3d(&p, &v);
  EXPECT_NEAR(v.x, 0.0, 1e-15);
  EXPECT_NEAR(v.y, -std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(v.z, std::sqrt(0.5), 1e-15);
  GEO_pos_rad back;
  GEO_vec3d_to_pos(&v, &back);
  EXPECT_NEAR(back.latitude, p.latitude, 1e-15);
  EXPECT_NEAR(back.longitude, p.longitude, 1e-15);

  const GEO_pos_rad_f pf{static_cast<float>(kPi / 4), static_cast<float>(-kPi / 2)};
  MTH_vec3f vf;
  GEO_pos_to_vec3f(&pf, &vf);
  GEO_pos_rad_f backf;
  GEO_vec3f_to_pos(&vf, &backf);
  EXPECT_NEAR(backf.latitude, pf.latitude, 1e-6);
  EXPECT_NEAR(backf.longitude, pf.longitude, 1e-6);

  // Any length gives the same angles; the pole has longitude 0.
  const MTH_vec3d pole{0, 0, 1};
  GEO_vec3d_to_pos(&pole, &back);
  EXPECT_EQ(back.latitude, kPi / 2);
  EXPECT_EQ(back.longitude, 0.0);
  const MTH_vec3d long_one{0, 5, 0};
  GEO_vec3d_to_pos(&long_one, &back);
  EXPECT_EQ(back.latitude, 0.0);
  EXPECT_NEAR(back.longitude, kPi / 2, 1e-15);
}

TEST(GeoVec, GreatCircleNormal) {
  struct Case {
    MTH_vec3d a, b, normal;
  };
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},   // the equator
      {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},  // the zero meridian
      {{1, 0, 0}, {1, 0, 0}, {0, -1, 0}},  // equal: the meridian plane of a
      {{1, 0, 0}, {-1, 0, 0}, {0, -1, 0}}, // opposite
      {{0, 0, 1}, {0, 0, 1}, {0, 1, 0}},   // the pole with itself
      {{0, 1, 0}, {0, 1, 1e-9}, {1, 0, 0}},  // too close to tell apart
  };
  for (const Case& c : cases) {
    MTH_vec3d n;
    GEO_great_circle_normal(&c.a, &c.b, &n);
    EXPECT_NEAR(n.x, c.normal.x, 1e-12);
    EXPECT_NEAR(n.y, c.normal.y, 1e-12);
    EXPECT_NEAR(n.z, c.normal.z, 1e-12);
  }
}

}  // namespace
