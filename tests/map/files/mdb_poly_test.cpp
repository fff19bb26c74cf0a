// Classic RGN lines and areas by object id: types, labels, road ids,
// direction and the per-point extra bit; the stream read forward and started
// again for an earlier index; ids outside the stream; the point room; the
// type filter and callbacks; broken records; extra-precision bits.
#include <gtest/gtest.h>

#include "map/files/mdb_poly.h"
#include "map/files/mdb_subdiv.h"
#include "obj_map_sandbox.h"

namespace {

using namespace vektest;
using rgnw::Poly;
using rgnw::Pt;

constexpr uint8_t kBits = 24;

Poly poly(uint8_t type, uint32_t label, std::vector<Pt> pts) {
  Poly p;
  p.type = type;
  p.label = label;
  p.points = std::move(pts);
  return p;
}

// One level, two subdivisions; the objects under test in the first.
trew::Tree tree() {
  trew::Tree t;
  trew::Level l{0, kBits, false, {}};
  trew::Subdiv s;
  s.lat = 0x12340000;
  s.lon = -0x05000000;
  s.half_width = 0x400;
  s.half_height = 0x400;
  Poly extra = poly(0x03, 0xC00000 | 0x10, {{0, 0}, {5, 1}, {9, 9}, {12, 3}});
  extra.extra = {1, 0, 1, 1};
  std::vector<Pt> long_shape;
  for (int i = 0; i < 150; ++i) long_shape.push_back(Pt{i * 3, (i % 7) * 5 - 300});
  Poly longer = poly(0x0A, 0x99, long_shape);
  Poly shortest = poly(0x0B, 0x98, {{-1, -1}});
  shortest.long_length = true;
  s.data.lines = {
      poly(0x42, 0x123, {{-100, 20}, {-90, 25}, {-80, 40}}),  // direction bit
      poly(0x06, 0x800000 | 0x0456, {{10, 10}, {20, 10}}),    // a road id
      extra,                                                  // one extra bit per point
      poly(0x04, 0x400000 | 0x77, {{0, 50}, {-7, 60}}),       // bit 22 alone: no extra bit
      longer,                                                 // two-byte length
      shortest,                                               // two-byte length, one point
  };
  s.data.areas = {
      poly(0x4B, 0x200, {{-300, -300}, {300, -300}, {300, 300}, {-300, 300}}),
      poly(0x01, 0x201, {{0, 0}, {40, 0}, {40, 40}}),
      poly(0x7F, 0x3FFFFF, {{-5, -5}, {5, 5}, {-5, 5}}),
      poly(0x13, 0xC00202, {{1, 2}, {3, 4}, {5, 6}}),  // bits 22-23 mean nothing for areas
  };
  trew::Subdiv other = s;
  other.lat += 0x100000;
  other.data.lines = {poly(0x01, 0x300, {{0, 0}, {1, 1}})};
  other.data.areas = {};
  l.subdivs = {s, other};
  t.levels = {l};
  return t;
}

class MdbPoly : public ObjMapSandbox {
 protected:
  void SetUp() override {
    ObjMapSandbox::SetUp();
    if (HasFatalFailure()) return;
    tree_ = tree();
  }
  void open(const trew::Tree& t) {
    mapw::Map m;
    trew::build(t, &m);
    ASSERT_EQ(open_map(m), 0);
  }
  int line(uint16_t index, PolyRoom* r, uint16_t request = 256, uint16_t subdiv = 1) {
    r->line.obj.id = MDB_obj_id_make(subdiv, index);
    return MDB_decode_line(&ctx_, &r->line, request, nullptr);
  }
  int area(uint16_t index, PolyRoom* r, uint16_t request = 256, uint16_t subdiv = 1) {
    r->obj().id = MDB_obj_id_make(subdiv, index);
    return MDB_decode_area(&ctx_, &r->obj(), request, nullptr);
  }
  std::vector<GEO_pos_semi> want(const Poly& p) const { return semi(tree_.levels[0].subdivs[0], kBits, p.points); }

  trew::Tree tree_;
};

// Every line and area of the subdivision decodes with its fields and its
// exact geometry.
TEST_F(MdbPoly, DecodesLinesAndAreas) {
  open(tree_);
  const auto& lines = tree_.levels[0].subdivs[0].data.lines;
  struct LineWant {
    uint16_t type;
    uint32_t label;
    int32_t road;
    uint32_t direction;
    uint8_t extra;
  };
  const LineWant lw[] = {
      {0x02, 0x123, -1, 1, 0},         {0x06, 0xFFFFFFFF, 0x456, 0, 0}, {0x03, 0xFFFFFFFF, 0x10, 0, 1},
      {0x04, 0x77, -1, 0, 0},          {0x0A, 0x99, -1, 0, 0},          {0x0B, 0x98, -1, 0, 0},
  };
  for (uint16_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i + 1);
    PolyRoom r;
    ASSERT_EQ(line(i + 1, &r), 0);
    EXPECT_EQ(r.obj().type, lw[i].type);
    EXPECT_EQ(r.obj().label, lw[i].label);
    EXPECT_EQ(r.line.road_id, lw[i].road);
    EXPECT_EQ(r.line.direction, lw[i].direction);
    EXPECT_EQ(r.obj().extra, lw[i].extra);
    EXPECT_EQ(r.obj().subtype, 0);
    EXPECT_EQ(r.obj().attrs.kind, MDB_ATTR_KIND_LINE);
    auto expect = want(lines[i]);
    if (lw[i].extra) {
      for (auto& p : expect) p.latitude &= ~0xFF;
    }
    EXPECT_EQ(r.pairs(), latlon(expect));
    const MDB_rect b{r.obj().north, r.obj().east, r.obj().south, r.obj().west};
    for (const GEO_pos_semi& p : expect) {
      EXPECT_LE(p.latitude, b.north);
      EXPECT_GE(p.latitude, b.south);
      EXPECT_LE(p.longitude, b.east);
      EXPECT_GE(p.longitude, b.west);
    }
  }
  {
    SCOPED_TRACE("request bit 15 keeps the extra bits");
    PolyRoom r;
    ASSERT_EQ(line(3, &r, 256 | MDB_REQ_KEEP_EXTRA), 0);
    const std::vector<int32_t> extra = lines[2].extra;
    for (size_t i = 0; i < extra.size(); ++i) EXPECT_EQ(r.points()[i].latitude & 0xFF, extra[i]) << i;
  }
  const auto& areas = tree_.levels[0].subdivs[0].data.areas;
  const uint16_t types[] = {0x4B, 0x01, 0x7F, 0x13};
  const uint32_t labels[] = {0x200, 0x201, 0x3FFFFF, 0x202};
  for (uint16_t i = 0; i < areas.size(); ++i) {
    SCOPED_TRACE(i + 1);
    PolyRoom r;
    ASSERT_EQ(area(i + 1, &r), 0);
    EXPECT_EQ(r.obj().type, types[i]);
    EXPECT_EQ(r.obj().label, labels[i]);
    EXPECT_EQ(r.obj().extra, 0);
    EXPECT_EQ(r.pairs(), latlon(want(areas[i])));
  }
  PolyRoom r;
  ASSERT_EQ(line(1, &r, 256, 2), 0);
  EXPECT_EQ(r.obj().label, 0x300u);
}

// The stream is read forward; an earlier index starts it again. Ids
// outside the stream are absent, also far beyond it and with index 0.
TEST_F(MdbPoly, StreamPositionAndAbsentIds) {
  open(tree_);
  const auto& lines = tree_.levels[0].subdivs[0].data.lines;
  for (uint16_t index : {5, 1, 3, 3, 6, 2, 4, 1}) {
    SCOPED_TRACE(index);
    PolyRoom r;
    ASSERT_EQ(line(index, &r), 0);
    EXPECT_EQ(r.obj().point_count, lines[index - 1].points.size());
    EXPECT_EQ(r.points()[0].longitude, want(lines[index - 1])[0].longitude);
  }
  const MDB_stream* s = MDB_subdiv_stream(&ctx_, MDB_STREAM_LINES);
  EXPECT_EQ(s->index, 2);
  for (uint16_t index : {0, 7, 100, 4095}) {
    PolyRoom r;
    EXPECT_EQ(line(index, &r), 3) << index;
    EXPECT_EQ(area(index == 7 ? 5 : index, &r), 3) << index;
  }
  PolyRoom r;
  EXPECT_EQ(line(1, &r, 256, 3), 3);    // no subdivision 3
  EXPECT_EQ(area(1, &r, 256, 2), 3);    // subdivision 2 has no areas
  r.obj().id = MDB_obj_id_make(1, 1, MDB_OBJ_ID_EXT);
  EXPECT_EQ(MDB_decode_area(&ctx_, &r.obj(), 256, nullptr), 3);
  ASSERT_EQ(line(2, &r), 0);  // still readable afterwards
}

// The point room: 1 gives the first point as bounds, 0 no geometry and no
// bounds, too small a room 2 with the label split still done.
TEST_F(MdbPoly, PointRoom) {
  open(tree_);
  const auto& lines = tree_.levels[0].subdivs[0].data.lines;
  PolyRoom r;
  ASSERT_EQ(line(1, &r, 1), 0);
  ASSERT_EQ(r.obj().point_count, 1);
  const GEO_pos_semi first = want(lines[0])[0];
  EXPECT_EQ(r.obj().north, first.latitude);
  EXPECT_EQ(r.obj().south, first.latitude);
  EXPECT_EQ(r.obj().east, first.longitude);
  EXPECT_EQ(r.obj().west, first.longitude);

  r.obj().north = r.obj().south = r.obj().east = r.obj().west = 12345;
  ASSERT_EQ(line(1, &r, 0), 0);
  EXPECT_EQ(r.obj().point_count, 0);
  EXPECT_EQ(r.obj().north, 12345);
  EXPECT_EQ(r.obj().type, 0x02);

  PolyRoom small(2);
  EXPECT_EQ(line(2, &small, 256), 0);  // the request is cut to the room: two points fit
  EXPECT_EQ(line(5, &small, 256), 2);
  EXPECT_EQ(small.obj().point_count, 2);
  EXPECT_EQ(small.obj().label, 0x99u);
  EXPECT_EQ(small.obj().type, 0x0A);
  EXPECT_EQ(MDB_last_decoded_point(&ctx_).longitude, want(lines[4]).back().longitude);
}

int g_calls = 0;
int g_decision = 2;
int g_result = 0;
std::vector<int> g_seen;

int count_cb(MDB_map_ctx*, int* decision, int mode, MDB_object_rec* rec, uint16_t, uint32_t user) {
  ++g_calls;
  g_seen.push_back(*decision * 100 + mode * 10 + int(user) + (rec->point_count > 0 ? 1000 : 0));
  if (*decision == 0) {
    *decision = g_decision;
    return g_result;
  }
  return 0;
}

// The type filter rejects with 3 (areas read "any" ignore it); callbacks
// see each object before and after its geometry and may skip or stop it.
TEST_F(MdbPoly, FilterAndCallbacks) {
  open(tree_);
  const uint16_t only[] = {0x01};
  MDB_type_filter f{only, 1, 1, nullptr};
  ctx_.filter = &f;
  PolyRoom r;
  EXPECT_EQ(area(1, &r), 3);
  EXPECT_EQ(area(2, &r), 0);
  r.obj().id = MDB_obj_id_make(1, 1);
  EXPECT_EQ(MDB_decode_area_any(&ctx_, &r.obj(), 256, nullptr), 0);
  EXPECT_EQ(ctx_.filter, &f);
  const uint16_t line_types[] = {0x02};
  MDB_type_filter lf{line_types, 1, 1, nullptr};
  ctx_.filter = &lf;
  EXPECT_EQ(line(1, &r), 0);  // 0x42 is line type 2 with the direction bit
  ctx_.filter = nullptr;

  struct Case {
    int decision, result;
    int rc;
    std::vector<int> seen;
  };
  const Case cases[] = {
      {2, 0, 0, {0 + 7, 200 + 7 + 1000}},
      {0, 0, 0, {0 + 7}},
      {2, 9, 9, {0 + 7}},
  };
  MDB_set_poly_callback(&ctx_, MDB_CALLBACK_AREAS, count_cb, 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decision * 10 + c.result);
    g_calls = 0;
    g_seen.clear();
    g_decision = c.decision;
    g_result = c.result;
    PolyRoom a;
    EXPECT_EQ(area(2, &a), c.rc);
    EXPECT_EQ(g_seen, c.seen);
  }
  MDB_set_poly_callback(&ctx_, MDB_CALLBACK_AREAS, nullptr, 0);
  MDB_set_poly_callback(&ctx_, MDB_CALLBACK_LINES, count_cb, 3);
  g_seen.clear();
  g_decision = 2;
  g_result = 0;
  PolyRoom l;
  EXPECT_EQ(line(1, &l), 0);
  EXPECT_EQ(g_seen, (std::vector<int>{20 + 3, 200 + 20 + 3 + 1000}));
}

// Broken records: a length running past the stream is bad data (1); a
// geometry cut short gives the points it holds.
TEST_F(MdbPoly, BrokenRecords) {
  trew::Tree t = tree_;
  auto& areas = t.levels[0].subdivs[0].data.areas;
  areas[3].length = 200;  // the last area claims more than the stream holds
  std::vector<Pt> shape = {{0, 0}, {100, 7}, {200, 14}, {300, 21}, {400, 28}};
  Poly cut = poly(0x22, 0x5, shape);
  const uint32_t full = static_cast<uint32_t>(rgnw::encode_geometry(shape).bytes.size() - 1);
  cut.length = full - 2;
  t.levels[0].subdivs[1].data.areas = {cut};
  open(t);
  PolyRoom r;
  EXPECT_EQ(area(3, &r), 0);
  EXPECT_EQ(area(4, &r), 1);
  EXPECT_EQ(area(3, &r), 0);  // started again

  ASSERT_EQ(area(1, &r, 256, 2), 0);
  ASSERT_GE(r.obj().point_count, 1);
  EXPECT_LT(r.obj().point_count, shape.size());
  const auto want_pts = semi(t.levels[0].subdivs[1], kBits, shape);
  EXPECT_EQ(r.pairs(), latlon(std::vector<GEO_pos_semi>(want_pts.begin(), want_pts.begin() + r.obj().point_count)));
}

// With an extra-bit count, each record's auxiliary entry refines its points:
// unsigned refinements (mode 0) or signed ones (mode 1); other modes leave
// the points.
TEST_F(MdbPoly, ExtraPrecisionFromTheAuxiliaryStream) {
  for (uint32_t mode : {0u, 1u, 2u}) {
    SCOPED_TRACE(mode);
    MDB_close_map(&ctx_);
    records().clear();
    trew::Tree t = tree_;
    t.ext_flags = (3u << 11) | (1u << 14) | (1u << 15);
    t.aux_mode = mode;
    auto& s = t.levels[0].subdivs[0];
    s.data.lines[0].refine = {{1, 2}, {7, 0}, {4, 5}};
    s.data.areas[1].refine = {{3, 3}, {0, 6}, {5, 1}};
    open(t);
    for (bool is_line : {true, false}) {
      const Poly& p = is_line ? s.data.lines[0] : s.data.areas[1];
      PolyRoom r;
      ASSERT_EQ(is_line ? line(1, &r) : area(2, &r), 0);
      auto expect = semi(s, kBits, p.points);
      if (mode <= 1) {
        for (size_t i = 0; i < expect.size(); ++i) {
          int32_t dlon = p.refine[i].lon, dlat = p.refine[i].lat;
          if (mode == 1 && dlon >= 4) dlon -= 8;
          if (mode == 1 && dlat >= 4) dlat -= 8;
          expect[i].longitude += dlon << 5;
          expect[i].latitude += dlat << 5;
        }
      }
      EXPECT_EQ(r.pairs(), latlon(expect)) << is_line;
    }
    PolyRoom other;
    EXPECT_EQ(line(4, &other), 0);  // records without refinements: zero entries
    EXPECT_EQ(other.pairs(), latlon(semi(s, kBits, s.data.lines[3].points)));
  }
}

}  // namespace
