// NET road records: labels, flags and the bytes before a record; part lists
// per level; walking parts forwards and backwards; the road's bounds; ids
// outside the section and records running past it; the road-id index and
// the road index by label; the bit-packed record; roads whose parts are
// routing-data lines; and the shapes of routing links.
//
// The map: level 1 has subdivision 1, level 0 subdivisions 2 and 3. Road 1
// runs along four lines (parts 0-3):
//
//   subdivision 2: line 2 -> line 3      subdivision 3: line 1 -> line 2
//   (0,0)-(10,0)-(20,5)  (20,5)-(30,5)   (-40,5)-(-30,10)  (-30,10)-(-20,10)-(-10,20)
#include <gtest/gtest.h>

#include <algorithm>

#include "map/files/mdb_poly.h"
#include "map/files/mdb_rect.h"
#include "map/files/mdb_road.h"
#include "map/files/mdb_route_data_intf.h"
#include "map/files/mdb_subdiv.h"
#include "obj_map_sandbox.h"

namespace {

using namespace vektest;
using rgnw::Poly;
using rgnw::Pt;

constexpr uint32_t kNetHeader = 100;  // the road section follows the NET header

Poly line(uint8_t type, uint32_t label, std::vector<Pt> pts) {
  Poly p;
  p.type = type;
  p.label = label;
  p.points = std::move(pts);
  return p;
}

trew::Tree tree() {
  trew::Tree t;
  trew::Level top{1, 20, false, {}};
  trew::Subdiv a;
  a.lat = 0x20000000;
  a.lon = 0x01000000;
  a.half_width = a.half_height = 0x1000;
  a.data.lines = {line(0x01, 0x10, {{0, 0}, {2, 1}})};
  top.subdivs = {a};
  trew::Level low{0, 24, false, {}};
  trew::Subdiv b = a, c = a;
  b.parent = c.parent = 0;
  b.half_width = b.half_height = c.half_width = c.half_height = 0x800;
  c.lon += 0x100000;
  b.data.lines = {line(0x02, 0x11, {{-5, -5}, {-1, -1}}), line(0x03, 0x12, {{0, 0}, {10, 0}, {20, 5}}),
                  line(0x03, 0x13, {{20, 5}, {30, 5}})};
  c.data.lines = {line(0x04, 0x14, {{-40, 5}, {-30, 10}}), line(0x04, 0x15, {{-30, 10}, {-20, 10}, {-10, 20}})};
  low.subdivs = {b, c};
  t.levels = {top, low};
  return t;
}

std::vector<netw::Road> roads() {
  netw::Road r0;
  r0.labels = {0x100};
  r0.attr = 0x12;
  r0.length = 0x40;
  r0.parts = {{{2, 1}}, {{1, 1}}};  // level 0: subdivision 2 line 1; level 1: subdivision 1 line 1

  netw::Road r1;
  r1.labels = {0x201, 0x202, 0x203};
  r1.extras = {std::nullopt, 0xABCDEF, std::nullopt};
  r1.flag_a = r1.flag_b = r1.flag_c = r1.flag_d = r1.flag_e = true;
  r1.attr = 0x34;
  r1.attr2 = 0x01 | 0x02 | (2 << 2);  // nibbles, flag F, 4-bit fields
  r1.nibbles = {1, 2, 3};
  r1.fields = {5, 6, 7};
  r1.length = 0x2000;
  r1.wide_counts = true;
  r1.parts = {{{2, 2}, {2, 3}, {3, 1}, {3, 2}}};

  netw::Road r2;
  r2.labels = {0x301, 0x302, 0x303, 0x304};
  r2.attr2 = 0x01 | (3 << 2);  // nibbles, 6-bit fields, no attribute byte
  r2.nibbles = {0xA, 0xB, 0xC, 0xD};
  r2.fields = {0x3F, 0x01, 0x2A, 0x15};
  r2.parts = {{}, {{1, 1}}};

  netw::Road r3;
  r3.labels = {0x401, 0x402};
  r3.attr = 0;
  r3.attr2 = 0x01;
  r3.nibbles = {0x9, 0x6};
  r3.parts = {{{2, 1}}};
  return {r0, r1, r2, r3};
}

class MdbRoad : public ObjMapSandbox {
 protected:
  void open(const std::vector<netw::Road>& rs = roads(), uint8_t shift = 0) {
    mapw::Map m;
    tree_ = tree();
    trew::build(tree_, &m);
    ids_ = netw::build(rs, &m, shift, 3, {{2, 1}, {0, 0}, {1, 3}});
    for (auto& p : pokes_) m.net->pokes.push_back(p);
    ASSERT_EQ(open_map(m), 0);
  }
  MDB_road_rec road(int k, bool reversed = false, MDB_line_rec* out = nullptr, uint16_t request = 0) {
    MDB_road_rec r{};
    r.id = ids_[size_t(k)];
    rc_ = MDB_read_object(&ctx_, &r, reversed, out, request);
    return r;
  }
  // The written points of a part {subdivision, line index}.
  LatLon part_points(uint16_t subdiv, uint8_t index) const {
    const trew::Level& l = subdiv == 1 ? tree_.levels[0] : tree_.levels[1];
    const trew::Subdiv& s = subdiv == 1 ? l.subdivs[0] : l.subdivs[subdiv - 2];
    return latlon(semi(s, l.bits, s.data.lines[index - 1].points));
  }

  trew::Tree tree_;
  std::vector<int32_t> ids_;
  std::vector<mapw::Poke> pokes_;
  int rc_ = 0;
};

// Labels, flags, attribute bytes, label nibbles and fields of 1 to 4 label
// roads; part counts and lists at the context's level.
TEST_F(MdbRoad, RecordFields) {
  open();
  ctx_.level = 0;
  MDB_road_rec r1 = road(1);
  ASSERT_EQ(rc_, 0);
  EXPECT_EQ(r1.labels[0].offset, 0x201);
  EXPECT_EQ(r1.labels[0].extra, -1);
  EXPECT_EQ(r1.labels[1].extra, 0xABCDEF);
  EXPECT_EQ(r1.labels[2].offset, 0x203);
  EXPECT_EQ(r1.labels[3].offset, -1);
  EXPECT_EQ(r1.length, 0x2000u << 8);
  EXPECT_EQ(r1.flag_a + r1.flag_b + r1.flag_c + r1.flag_d + r1.flag_e + r1.flag_f, 6);
  EXPECT_EQ(r1.attr, 0x34);
  EXPECT_EQ(std::vector<uint8_t>(r1.label_nibbles, r1.label_nibbles + 3), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(std::vector<uint8_t>(r1.label_fields, r1.label_fields + 3), (std::vector<uint8_t>{5, 6, 7}));
  EXPECT_EQ(r1.parts_count, 4);
  EXPECT_EQ(r1.current_part, 0);
  EXPECT_EQ(r1.highest_level, 0);
  EXPECT_EQ(r1.north, 0x40000000);  // no output: whole-world bounds

  MDB_road_rec r2 = road(2);
  ASSERT_EQ(rc_, 0);
  EXPECT_EQ(r2.attr, MDB_ROAD_NO_ATTR);
  EXPECT_EQ(r2.labels[3].offset, 0x304);
  EXPECT_EQ(std::vector<uint8_t>(r2.label_nibbles, r2.label_nibbles + 4), (std::vector<uint8_t>{0xA, 0xB, 0xC, 0xD}));
  EXPECT_EQ(std::vector<uint8_t>(r2.label_fields, r2.label_fields + 4),
            (std::vector<uint8_t>{0x3F, 0x01, 0x2A, 0x15}));
  EXPECT_EQ(r2.parts_count, 0);
  EXPECT_EQ(r2.highest_level, 1);
  EXPECT_EQ(r2.flag_b + r2.flag_c, 0);

  MDB_road_rec r3 = road(3);
  ASSERT_EQ(rc_, 0);
  EXPECT_EQ(r3.label_nibbles[0], 0x9);
  EXPECT_EQ(r3.label_nibbles[1], 0x6);
  EXPECT_EQ(r3.attr, 0);

  ctx_.level = 1;
  MDB_road_rec r0 = road(0, true);
  ASSERT_EQ(rc_, 0);
  EXPECT_EQ(r0.parts_count, 1);
  EXPECT_EQ(r0.current_part, 0);
  EXPECT_EQ(r0.highest_level, 1);
  MDB_obj_id id = 0;
  ASSERT_EQ(MDB_road_read_parts(&ctx_, &r0, &id, 1), 0);
  EXPECT_EQ(id, MDB_obj_id_make(1, 1));
}

// Ids outside the section, records and part lists running past it.
TEST_F(MdbRoad, IdsAndRecordsOutsideTheSection) {
  // Road 3's part count byte claims 127 parts.
  const std::vector<netw::Road> rs = roads();
  const netw::Written w = netw::write_roads(rs);
  pokes_.push_back(mapw::Poke{kNetHeader + uint32_t(w.ids[3]) + 10, Bytes{0xFF}});  // after 2 labels, flags, length
  open(rs);
  PolyRoom out;
  for (int32_t id : {-1, 0x7FFFFFF0, int32_t(w.section.size())}) {
    MDB_road_rec r{};
    r.id = id;
    EXPECT_EQ(MDB_read_object(&ctx_, &r, false, &out.line, 16), 3) << id;
    EXPECT_EQ(r.north, 0x40000000);
    EXPECT_EQ(r.west, INT32_MIN);
  }
  road(3);
  EXPECT_EQ(rc_, 1);
  // A record cut by the section's end.
  MDB_road_rec r{};
  r.id = static_cast<int32_t>(w.section.size() - 2);
  EXPECT_EQ(MDB_read_object(&ctx_, &r, false, nullptr, 0), 1);
}

// Walking the parts: batches forwards and backwards, decoding each part,
// parts by number from either end, rewinding, and a line's part number.
TEST_F(MdbRoad, WalkingParts) {
  open();
  ctx_.level = 0;
  const std::vector<MDB_obj_id> all = {MDB_obj_id_make(2, 2), MDB_obj_id_make(2, 3), MDB_obj_id_make(3, 1),
                                       MDB_obj_id_make(3, 2)};
  MDB_road_rec r = road(1);
  MDB_obj_id ids[4];
  ASSERT_EQ(MDB_road_read_parts(&ctx_, &r, ids, 3), 0);
  EXPECT_EQ(std::vector<MDB_obj_id>(ids, ids + 3), std::vector<MDB_obj_id>(all.begin(), all.begin() + 3));
  EXPECT_EQ(MDB_road_read_parts(&ctx_, &r, ids, 2), 3);
  ASSERT_EQ(MDB_road_read_parts(&ctx_, &r, ids, 1), 0);
  EXPECT_EQ(ids[0], all[3]);
  EXPECT_EQ(MDB_road_read_parts(&ctx_, &r, ids, 1), 3);

  MDB_road_rec back = road(1, true);
  EXPECT_EQ(back.current_part, 3);
  ASSERT_EQ(MDB_road_read_parts(&ctx_, &back, ids, 3), 0);
  EXPECT_EQ(std::vector<MDB_obj_id>(ids, ids + 3), (std::vector<MDB_obj_id>{all[3], all[2], all[1]}));
  EXPECT_EQ(back.current_part, 0);
  ASSERT_EQ(MDB_road_read_parts(&ctx_, &back, ids, 1), 0);
  EXPECT_EQ(ids[0], all[0]);
  EXPECT_EQ(MDB_road_read_parts(&ctx_, &back, ids, 1), 3);

  const LatLon parts[] = {part_points(2, 2), part_points(2, 3), part_points(3, 1), part_points(3, 2)};
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed);
    MDB_road_rec w = road(1, reversed);
    PolyRoom line;
    for (int k = 0; k < 4; ++k) {
      const int want = reversed ? 3 - k : k;
      ASSERT_EQ(k == 0 ? MDB_road_first_part(&ctx_, &w, &line.line, 64) : MDB_road_next_part(&ctx_, &w, &line.line, 64), 0);
      EXPECT_EQ(line.pairs(), parts[want]) << k;
      EXPECT_EQ(line.obj().id, 0xFFFFFFFFu);
    }
    EXPECT_EQ(MDB_road_next_part(&ctx_, &w, &line.line, 64), 3);
    const uint16_t before = w.current_part;
    ASSERT_EQ(MDB_road_get_part(&ctx_, &w, 1, &line.line, 64), 0);
    EXPECT_EQ(line.pairs(), parts[reversed ? 2 : 1]);
    EXPECT_EQ(MDB_road_get_part(&ctx_, &w, 4, &line.line, 64), 3);
    EXPECT_EQ(w.current_part, before);
    uint16_t index = 99;
    ASSERT_EQ(MDB_road_part_index(&ctx_, &w, all[2], &index), 0);
    EXPECT_EQ(index, reversed ? 1 : 2);
    EXPECT_EQ(MDB_road_part_index(&ctx_, &w, MDB_obj_id_make(2, 1), &index), 1);
  }
}

// Bounds: one part gives the part's bounds, several a widened rectangle
// around the road's ends (holding every point of a road no longer than its
// length, and larger than the parts' union), on the level's grid.
TEST_F(MdbRoad, BoundsFromTheParts) {
  std::vector<netw::Road> rs = roads();
  open(rs);
  ctx_.level = 0;
  PolyRoom out;
  MDB_road_rec one = road(0, false, &out.line, 16);
  ASSERT_EQ(rc_, 0);
  const LatLon pts = part_points(2, 1);
  EXPECT_EQ(out.pairs(), pts);
  int32_t n = INT32_MIN, s = INT32_MAX, e = INT32_MIN, w = INT32_MAX;
  for (const auto& [lat, lon] : pts) {
    n = std::max(n, lat), s = std::min(s, lat), e = std::max(e, lon), w = std::min(w, lon);
  }
  EXPECT_EQ(one.north, n + 256);
  EXPECT_EQ(one.south, s - 256);
  EXPECT_EQ(one.east, e + 256);
  EXPECT_EQ(one.west, w - 256);

  MDB_road_rec many = road(1, false, &out.line, 16);
  ASSERT_EQ(rc_, 0);
  EXPECT_EQ(out.obj().point_count, 1);  // only the first point of the first part
  EXPECT_EQ(out.pairs(), LatLon{part_points(2, 2)[0]});
  n = INT32_MIN, s = INT32_MAX, e = INT32_MIN, w = INT32_MAX;
  for (const LatLon& part : {part_points(2, 2), part_points(2, 3), part_points(3, 1), part_points(3, 2)})
    for (const auto& [lat, lon] : part) {
      EXPECT_LE(lat, many.north);
      EXPECT_GE(lat, many.south);
      EXPECT_LE(lon, many.east);
      EXPECT_GE(lon, many.west);
      n = std::max(n, lat), s = std::min(s, lat), e = std::max(e, lon), w = std::min(w, lon);
    }
  EXPECT_GT(int64_t(many.north) - many.south, int64_t(n) - s + 512);
  for (int32_t v : {many.north, many.east, many.south, many.west}) EXPECT_EQ(v & 0xFF, 0);
}

// The road-id index: an exact id, an id between entries (the lower one,
// moved back to the first of a run), ids below every entry; 1, 2 and 4 byte
// entries.
TEST_F(MdbRoad, RoadIdIndex) {
  for (int width : {1, 2, 4}) {
    SCOPED_TRACE(width);
    MDB_close_map(&ctx_);
    records().clear();
    mapw::Map m;
    trew::build(tree(), &m);
    netw::build(roads(), &m, 0, 0);
    m.net->s4.clear();
    for (uint32_t v : {2u, 5u, 5u, 5u, 9u, 300u})
      for (int i = 0; i < width; ++i) m.net->s4.push_back(static_cast<uint8_t>(v >> (8 * i)));
    m.net->s4_rec_size = static_cast<uint16_t>(width);
    m.net->word96 = static_cast<uint32_t>(width - 1);
    ASSERT_EQ(open_map(m), 0);
    struct Case {
      int32_t id;
      int rc;
      uint32_t index;
    };
    std::vector<Case> cases = {{2, 0, 0}, {5, 0, 1}, {7, 0, 1}, {9, 0, 4}, {1, 1, 0}, {-1, 1, 0}, {20, 0, 4}};
    if (width > 1) cases.push_back({300, 0, 5});
    for (const Case& c : cases) {
      uint32_t index = 77;
      EXPECT_EQ(MDB_road_find_index(&ctx_, c.id, &index), c.rc) << c.id;
      if (c.rc == 0) {
        EXPECT_EQ(index, c.index) << c.id;
      }
    }
  }
}

// The road index by label: 3-byte entries {road id, label slot}; beyond the
// count, 1.
TEST_F(MdbRoad, RoadIndexByLabel) {
  open();
  const std::pair<int, uint8_t> want[] = {{2, 1}, {0, 0}, {1, 3}};
  for (uint32_t n = 0; n < 3; ++n) {
    MDB_road_index_entry e{};
    ASSERT_EQ(MDB_read_road_index_entry(&ctx_, ctx_.net, n, &e), 0);
    EXPECT_EQ(e.road, ids_[size_t(want[n].first)]);
    EXPECT_EQ(e.label_slot, want[n].second);
    EXPECT_EQ(e.city, -1);
    EXPECT_EQ(e.postal_code, -1);
  }
  MDB_road_index_entry e{};
  EXPECT_EQ(MDB_read_road_index_entry(&ctx_, ctx_.net, 3, &e), 1);
}

// A bit-packed road record: labels with their marker, the block, the tail
// with nibbles, fields, a value and the kind; the map's bounds.
TEST_F(MdbRoad, BitPackedRecord) {
  BitWriterLsb b;
  b.put(0x01 | 0x02 | 0x04 | 0x20, 8);
  b.put(0x400000 | 0x111, 24);
  b.put(0x800000 | 0x222, 24);
  b.put_varuint(3);
  b.put_bytes({7, 8, 9});
  b.put(0x01 | (1 << 1) | 0x08 | (2 << 6), 8);
  b.put(0xC, 4), b.put(0x3, 4);
  b.put(2, 2), b.put(1, 2);
  b.put(0x654321, 24);
  mapw::Map m;
  trew::build(tree(), &m);
  m.net->s1 = b.bytes();
  m.net->s1.insert(m.net->s1.end(), 8, 0);
  m.net->s1.push_back(0x01);  // a last record whose labels lie past the section
  m.net->word67 = kNetHeader;
  m.net->word71 = static_cast<uint32_t>(m.net->s1.size());
  m.net->byte75 = 0;
  ASSERT_EQ(open_map(m), 0);
  MDB_road_rec r{};
  r.id = 0;
  ASSERT_EQ(MDB_read_object(&ctx_, &r, false, nullptr, 0), 0);
  EXPECT_EQ(r.labels[0].offset, 0x111);
  EXPECT_EQ(r.labels[1].offset, 0x222);
  EXPECT_EQ(r.labels[2].offset, -1);
  EXPECT_EQ(r.attr, 0xF0 | 2);
  EXPECT_EQ(r.flag_c + r.flag_g + r.flag_e, 3);
  EXPECT_EQ(r.parts_end, kNetHeader + 7 + 1);  // flags and two labels, then the count byte
  EXPECT_EQ(r.label_nibbles[0], 0xC);
  EXPECT_EQ(r.label_nibbles[1], 0x3);
  EXPECT_EQ(r.label_fields[0], 2);
  EXPECT_EQ(r.label_fields[1], 1);
  EXPECT_EQ(r.tail_value, 0x654321);
  EXPECT_EQ(r.tail_kind, 2);
  EXPECT_EQ(r.parts_count, MDB_ROAD_NO_COUNT);
  EXPECT_EQ(r.north, ctx_.bounds.north);
  r.id = static_cast<int32_t>(m.net->s1.size());
  EXPECT_EQ(MDB_read_object(&ctx_, &r, false, nullptr, 0), 3);
  r.id = static_cast<int32_t>(m.net->s1.size() - 1);
  EXPECT_EQ(MDB_read_object(&ctx_, &r, false, nullptr, 0), 1);
}

// Route calculation's reader stands in for a map whose road parts are
// routing-data lines: part k is the two points (k, k) and (k, k + 1).
class FakeRouteData : public MDB_route_data_services {
 public:
  FakeRouteData() { MDB_set_route_data_services(this); }
  ~FakeRouteData() override { MDB_set_route_data_services(nullptr); }
  int decode_line(MDB_map_ctx*, uint16_t index, MDB_line_rec* line, uint16_t) override {
    line_index = index;
    line->obj.point_count = 0;
    return index > 4 ? 3 : 0;
  }
  int find_link(MDB_map_ctx*, MDB_road_id, uint32_t index_pos, uint16_t* link, uint16_t* parts) override {
    ++links;
    last_index_pos = index_pos;
    *link = 7;
    if (parts) *parts = 3;
    return 0;
  }
  int decode_road_part(MDB_map_ctx*, uint32_t, uint16_t link, uint16_t part, MDB_line_rec* line,
                       uint16_t) override {
    if (link != 7 || part >= 3) return 3;
    line->obj.points[0] = GEO_pos_semi{part, part};
    line->obj.points[1] = GEO_pos_semi{part, part + 1};
    line->obj.point_count = 2;
    return 0;
  }
  int part_of_line(MDB_map_ctx*, MDB_obj_id id, uint16_t* part) override {
    *part = static_cast<uint16_t>(id & 0xFF);
    return 0;
  }
  int links = 0;
  uint32_t last_index_pos = 0;
  uint16_t line_index = 0;
};

TEST_F(MdbRoad, PartsAsRoutingDataLines) {
  FakeRouteData fake;
  mapw::Map m;
  trew::build(tree(), &m);
  std::vector<netw::Road> rs = roads();
  rs[1].parts = {{}};
  ids_ = netw::build(rs, &m);
  m.nod->pokes = {mapw::poke32(117, 30), mapw::poke16(121, 10)};
  ASSERT_EQ(open_map(m), 0);
  ASSERT_TRUE(MDB_road_parts_in_nod(&ctx_));
  MDB_road_rec r{};
  r.id = ids_[1];
  ASSERT_EQ(MDB_read_object(&ctx_, &r, true, nullptr, 0), 0);
  PolyRoom line;
  ASSERT_EQ(MDB_road_get_part(&ctx_, &r, 0, &line.line, 8), 0);
  EXPECT_EQ(line.pairs(), (LatLon{{2, 2}, {2, 3}}));
  EXPECT_EQ(fake.last_index_pos, 1u);  // the second-smallest road id
  for (int want : {2, 1, 0}) {
    ASSERT_EQ(want == 2 ? MDB_road_first_part(&ctx_, &r, &line.line, 8) : MDB_road_next_part(&ctx_, &r, &line.line, 8),
              0);
    EXPECT_EQ(line.pairs()[0].first, want);
  }
  EXPECT_EQ(MDB_road_next_part(&ctx_, &r, &line.line, 8), 3);
  EXPECT_EQ(fake.links, 1);
  uint16_t part = 0;
  EXPECT_EQ(MDB_road_part_index(&ctx_, &r, MDB_obj_id_make(2, 1, MDB_OBJ_ID_ROUTE), &part), 0);
  EXPECT_EQ(part, 1);

  // A routing-data line by its id goes to route calculation's reader at its
  // subdivision.
  line.line.obj.id = MDB_obj_id_make(3, 4, MDB_OBJ_ID_ROUTE);
  EXPECT_EQ(MDB_decode_object(&ctx_, &line.line, 8, nullptr), 0);
  EXPECT_EQ(fake.line_index, 4);
  EXPECT_EQ(MDB_current_subdiv(&ctx_)->number, 3);
  line.line.obj.id = MDB_obj_id_make(3, 5, MDB_OBJ_ID_ROUTE);
  EXPECT_EQ(MDB_decode_object(&ctx_, &line.line, 8, nullptr), 3);
}

// Link shapes: a straight link; a road link forwards and against the road,
// trimmed to its point range and closed with its end positions; a link
// without a point range; pieces outside the view passed over.
TEST_F(MdbRoad, LinkShapes) {
  open();
  ctx_.level = 0;
  const GEO_pos_semi start{0x20000010, 0x01000020}, end{0x20000030, 0x01000040};
  auto walk = [&](const MDB_link& link, bool skip = false) {
    std::vector<LatLon> pieces;
    MDB_link_walk state{};
    state.skip_outside_view = skip;
    PolyRoom line;
    int rc = MDB_link_shape_first(&ctx_, &line.line, 64, &link, &state);
    for (int guard = 0; rc == 0 && guard < 10; ++guard) {
      pieces.push_back(line.pairs());
      rc = MDB_link_shape_next(&ctx_, &line.line, 64, &link, &state);
    }
    EXPECT_EQ(rc, 3);
    return pieces;
  };
  const LatLon p1 = part_points(2, 3), p2 = part_points(3, 1);
  const auto se = [&](const GEO_pos_semi& p) { return std::make_pair(p.latitude, p.longitude); };

  MDB_link straight{1, start, end, MDB_NO_ROAD, 0, 0, 0, 0};
  EXPECT_EQ(walk(straight), (std::vector<LatLon>{{se(start), se(end)}}));

  MDB_link fwd{1, start, end, ids_[1], 1, 2, 1, 0};
  EXPECT_EQ(walk(fwd), (std::vector<LatLon>{{se(start), p1[1]}, {p2[0], se(end)}}));

  MDB_link back{1, start, end, ids_[1], 2, 0, 1, 1};
  const LatLon part0 = part_points(2, 2);
  EXPECT_EQ(walk(back),
            (std::vector<LatLon>{{se(start), p2[1], p2[0]}, {p1[1], p1[0]}, {part0[2], part0[1], se(end)}}));

  MDB_link no_range{1, start, end, ids_[1], 0xFFFF, 0xFFFF, 0, 0};
  EXPECT_EQ(walk(no_range), (std::vector<LatLon>{{se(start), se(end)}}));

  MDB_link other_kind = fwd;
  other_kind.kind = 2;
  EXPECT_TRUE(walk(other_kind).empty());

  // A view around the second piece only.
  const GEO_pos_semi far{p2[0].first, p2[0].second};
  ctx_.view = MDB_rect{far.latitude + 0x100, far.longitude + 0x100, far.latitude - 0x100, far.longitude - 0x100};
  EXPECT_EQ(walk(fwd, true), (std::vector<LatLon>{{p2[0], se(end)}}));
}

}  // namespace
