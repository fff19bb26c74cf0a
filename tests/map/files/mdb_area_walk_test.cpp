// The walk over the areas of the view window against a brute-force oracle:
// view and exclusion rectangles, both levels, the area filter, the
// subdivision type masks, and the extended pass of maps that have one.
//
// The map (longitudes; each box a subdivision, numbers in walk order):
//
//   level 1        [--------- 1 ---------][--------- 2 ---------]
//   level 0        [--- 3 ---][--- 4 ---][--- 5 ---][--- 6 ---]
//               -0x200000  -0x100000     0      0x100000   0x200000
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "map/files/mdb_poly.h"
#include "map/files/mdb_subdiv.h"
#include "map/files/mdb_tre_hdr.h"
#include "obj_map_sandbox.h"

namespace {

using namespace vektest;
using rgnw::Poly;
using rgnw::Pt;

constexpr int32_t kLat = 0x08000000;
constexpr uint32_t kTypeMaskFlag = 1u << 10, kAreaGroups = 1u << 7;

Poly square(uint8_t type, uint32_t label, int32_t lon, int32_t lat, int32_t size) {
  Poly p;
  p.type = type;
  p.label = label;
  p.points = {{lon, lat}, {lon + size, lat}, {lon + size, lat + size}, {lon, lat + size}};
  return p;
}

trew::Tree town() {
  trew::Tree t;
  trew::Level top{1, 20, false, {}};
  trew::Level low{0, 24, false, {}};
  uint32_t label = 1;
  for (int i = 0; i < 2; ++i) {
    trew::Subdiv s;
    s.lat = kLat;
    s.lon = (i == 0 ? -1 : 1) * 0x100000;
    s.half_width = 0x100;  // 0x100000 at 20 bits
    s.half_height = 0x100;
    s.data.areas = {square(0x4B, label++, -0xC0, -0xC0, 0x180), square(0x01, label++, 0x10, 0x10, 0x20)};
    top.subdivs.push_back(s);
  }
  for (int i = 0; i < 4; ++i) {
    trew::Subdiv s;
    s.lat = kLat;
    s.lon = -0x180000 + i * 0x100000;
    s.half_width = 0x800;  // 0x80000 at 24 bits
    s.half_height = 0x800;
    s.parent = i / 2;
    s.data.areas = {square(0x01, label++, -0x600, -0x600, 0x100), square(0x50, label++, 0x200, 0x100, 0x80),
                    square(0x4B, label++, -0x300, -0x300, 0x600)};
    low.subdivs.push_back(s);
  }
  t.levels = {top, low};
  return t;
}

bool overlap(const MDB_rect& a, const MDB_rect& b) {
  return a.south <= b.north && a.north >= b.south && a.west <= b.east && a.east >= b.west;
}
bool inside(const MDB_rect& a, const MDB_rect& b) {
  return a.north <= b.north && a.south >= b.south && a.west >= b.west && a.east <= b.east;
}

MDB_rect box_of(const std::vector<GEO_pos_semi>& pts) {
  MDB_rect r{pts[0].latitude, pts[0].longitude, pts[0].latitude, pts[0].longitude};
  for (const GEO_pos_semi& p : pts) {
    r.north = std::max(r.north, p.latitude);
    r.south = std::min(r.south, p.latitude);
    r.east = std::max(r.east, p.longitude);
    r.west = std::min(r.west, p.longitude);
  }
  return r;
}

MDB_rect subdiv_box(const trew::Subdiv& s, uint8_t bits) {
  const int32_t hw = int32_t(s.half_width) << (32 - bits), hh = int32_t(s.half_height) << (32 - bits);
  return MDB_rect{s.lat + hh, s.lon + hw, s.lat - hh, s.lon - hw};
}

using Found = std::vector<std::tuple<uint32_t, uint32_t, LatLon>>;  // id, label, points

class MdbAreaWalk : public ObjMapSandbox {
 protected:
  void open(const trew::Tree& t) {
    tree_ = t;
    mapw::Map m;
    placed_ = trew::build(t, &m);
    ASSERT_EQ(open_map(m), 0);
  }

  // Every area the walk yields.
  int walk(Found* out) {
    PolyRoom r;
    int rc = MDB_walk_areas(&ctx_, &r.obj(), 64, nullptr);
    for (int guard = 0; rc == 0 && guard < 1000; ++guard) {
      out->emplace_back(r.obj().id, r.obj().label, r.pairs());
      EXPECT_EQ(ctx_.filter, nullptr);
      rc = MDB_walk_areas_step(&ctx_, &r.obj(), 64, nullptr);
    }
    EXPECT_EQ(ctx_.filter, nullptr);
    return rc;
  }

  // The areas of the level index li that a walk must yield.
  Found oracle(int li, const std::set<uint8_t>& types = {}, const std::set<uint16_t>& skip = {}) const {
    Found out;
    const trew::Level& l = tree_.levels[li];
    std::vector<int> order(l.subdivs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return placed_.number[li][a] < placed_.number[li][b]; });
    for (int si : order) {
      const trew::Subdiv& s = l.subdivs[si];
      const uint16_t n = placed_.number[li][si];
      const MDB_rect sb = subdiv_box(s, l.bits);
      if (skip.count(n) || !overlap(sb, ctx_.view) || inside(sb, ctx_.outer)) continue;
      for (size_t k = 0; k < s.data.areas.size(); ++k) {
        const Poly& p = s.data.areas[k];
        if (!types.empty() && !types.count(p.type)) continue;
        const auto pts = semi(s, l.bits, p.points);
        const MDB_rect b = box_of(pts);
        if (!overlap(b, ctx_.view) || overlap(b, ctx_.outer)) continue;
        out.emplace_back(MDB_obj_id_make(n, uint16_t(k + 1)), p.label, latlon(pts));
      }
    }
    return out;
  }

  trew::Tree tree_;
  trew::Placed placed_;
};

// View and exclusion rectangles at both levels decide which areas come back,
// each once with its geometry and label.
TEST_F(MdbAreaWalk, HonoursViewAndExclusion) {
  open(town());
  const MDB_rect world{0x40000000, INT32_MAX, int32_t(0xC0000000), INT32_MIN};
  const MDB_rect none = *MDB_no_rect();
  struct Case {
    const char* name;
    int level_index;  // into Tree::levels: 0 level 1, 1 level 0
    MDB_rect view, outer;
  };
  const Case cases[] = {
      {"whole world, level 0", 1, world, none},
      {"whole world, level 1", 0, world, none},
      {"west edge only", 1, {kLat + 0x10000, -0x1C0000, kLat - 0x10000, -0x200000}, none},
      {"a corner of one area", 1, {kLat - 0x5F000, -0x1DF000, kLat - 0x60000, -0x1E0000}, none},
      {"exclusion over a subdivision and a half", 1, world, {kLat + 0x100000, 0x40000, kLat - 0x100000, -0x100000}},
      {"exclusion holding the view", 1, {kLat + 0x100, 0x100, kLat - 0x100, -0x100}, world},
      {"view beside the map", 1, {kLat + 0x100, 0x7000000, kLat - 0x100, 0x6000000}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ctx_.view = c.view;
    ctx_.outer = c.outer;
    ctx_.level = tree_.levels[c.level_index].z;
    Found got;
    EXPECT_EQ(walk(&got), 3);
    EXPECT_EQ(got, oracle(c.level_index));
  }
  ctx_.view = world;
  ctx_.outer = none;
  ctx_.level = 0;
  Found all;
  walk(&all);
  EXPECT_EQ(all.size(), 12u);
}

// The area filter: only its types; a filter no type of the level passes
// ends the walk at once; subdivisions whose type mask lacks the filter's
// groups are passed over.
TEST_F(MdbAreaWalk, FilterAndTypeMasks) {
  trew::Tree t = town();
  t.ext_flags = kTypeMaskFlag | kAreaGroups;
  t.area_groups = {{0x01, 1}, {0x4B, 2}, {0x50, 3}};
  for (trew::Subdiv& s : t.levels[1].subdivs) s.type_mask = 0x7;
  t.levels[1].subdivs[2].type_mask = 0x3;  // claims to hold no type of group 3 (0x50)
  open(t);
  ctx_.level = 0;
  const uint16_t only50[] = {0x50};
  ctx_.filters[MDB_CLASS_AREAS] = MDB_type_filter{only50, 1, 1, nullptr};
  Found got;
  EXPECT_EQ(walk(&got), 3);
  EXPECT_EQ(got, oracle(1, {0x50}, {placed_.number[1][2]}));

  const uint16_t only01[] = {0x01};
  ctx_.filters[MDB_CLASS_AREAS] = MDB_type_filter{only01, 1, 1, nullptr};
  got.clear();
  EXPECT_EQ(walk(&got), 3);
  EXPECT_EQ(got, oracle(1, {0x01}));

  const uint16_t absent[] = {0x77};
  ctx_.filters[MDB_CLASS_AREAS] = MDB_type_filter{absent, 1, 1, nullptr};
  got.clear();
  EXPECT_EQ(walk(&got), 3);
  EXPECT_TRUE(got.empty());
}

// A map whose flag word announces extended areas walks its subdivisions'
// extended streams after the classic pass (empty here, so the classic areas
// are all); a classic area table that is present but empty goes straight to
// the extended pass.
TEST_F(MdbAreaWalk, ExtendedPass) {
  trew::Tree t = town();
  t.ext_flags = 1;  // the map has extended areas
  open(t);
  ctx_.level = 0;
  Found got;
  EXPECT_EQ(walk(&got), 3);
  EXPECT_EQ(got, oracle(1));

  MDB_close_map(&ctx_);
  records().clear();
  t.empty_area_table = true;
  open(t);
  ctx_.level = 0;
  got.clear();
  EXPECT_EQ(walk(&got), 3);
  EXPECT_TRUE(got.empty());
}

}  // namespace
