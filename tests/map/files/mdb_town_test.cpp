// End to end: a small town written as a map image (four quarters at level 0
// under one subdivision at level 1; streets, some of them named roads that
// run on through the next quarter, and areas at both levels; labels in LBL,
// roads in NET) is found and mounted from the storage card, opened, and read
// back: the area walk yields every area of each level with its exact
// geometry and label, every street decodes with its geometry and its label
// (directly or through its road), and every road walks its parts in order.
//
//   level 1:  +-----------------------+     level 0:  +-----------+-----------+
//             |     subdivision 1     |               |     2     |     3     |
//             |  main roads, big areas|               +-----------+-----------+
//             +-----------------------+               |     4     |     5     |
//                                                     +-----------+-----------+
//
// The town is drawn from a seeded generator; VEK_SEED overrides the seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>

#include "fixtures/lbl_writer.h"
#include "map/files/mdb_lbl.h"
#include "map/files/mdb_poly.h"
#include "map/files/mdb_road.h"
#include "map/files/mdb_subdiv.h"
#include "map/files/mdb_tre_hdr.h"
#include "obj_map_sandbox.h"

namespace {

using namespace vektest;
using rgnw::Poly;
using rgnw::Pt;

constexpr int32_t kLat = 0x1A000000, kLon = 0x02000000;
constexpr int32_t kQuarter = 0x40000;  // half size of a quarter, semicircles

struct Town {
  trew::Tree tree;
  std::vector<std::string> texts;            // label texts; label offset of text i: offsets[i]
  std::vector<uint32_t> offsets;
  std::map<std::pair<uint16_t, uint16_t>, int> line_text;  // (subdivision, line) -> text, for plain streets
  std::map<std::pair<uint16_t, uint16_t>, int> line_road;  // (subdivision, line) -> road number
  std::vector<netw::Road> roads;
  std::vector<int> road_text;
  std::vector<std::vector<std::pair<uint16_t, uint16_t>>> road_parts;
};

uint32_t seed() {
  const char* s = std::getenv("VEK_SEED");
  return s ? static_cast<uint32_t>(std::strtoul(s, nullptr, 10)) : 20240611u;
}

std::vector<Pt> walk_shape(std::mt19937& rng, int points, int32_t limit, int32_t step) {
  std::uniform_int_distribution<int32_t> start(-limit / 2, limit / 2), d(-step, step);
  std::vector<Pt> out{{start(rng), start(rng)}};
  for (int i = 1; i < points; ++i) {
    Pt p{out.back().lon + d(rng), out.back().lat + d(rng)};
    p.lon = std::clamp(p.lon, -limit, limit);
    p.lat = std::clamp(p.lat, -limit, limit);
    out.push_back(p);
  }
  return out;
}

Town make_town(uint32_t s) {
  static const char* names[] = {"Elm", "Oak", "Mill", "Church", "Station", "Market", "River", "Hill",
                                "School", "Bridge", "Castle", "Garden"};
  static const char* kinds[] = {"Street", "Road", "Lane", "Way"};
  std::mt19937 rng(s);
  Town t;
  auto text = [&](std::string v) {
    t.texts.push_back(std::move(v));
    return int(t.texts.size() - 1);
  };

  trew::Level top{1, 20, false, {}};
  trew::Subdiv all;
  all.lat = kLat;
  all.lon = kLon;
  all.half_width = all.half_height = 0x80;  // 2 x kQuarter at 20 bits
  trew::Level low{0, 24, false, {}};
  for (int q = 0; q < 4; ++q) {
    trew::Subdiv sub;
    sub.lat = kLat + (q < 2 ? kQuarter : -kQuarter);
    sub.lon = kLon + (q % 2 == 0 ? -kQuarter : kQuarter);
    sub.half_width = sub.half_height = 0x400;  // kQuarter at 24 bits
    sub.parent = 0;
    low.subdivs.push_back(sub);
  }
  // Level 1: main roads and big areas, labelled directly.
  for (int i = 0; i < 5; ++i) {
    Poly p;
    p.type = static_cast<uint8_t>(1 + i % 3);
    const int lt = text(std::string("Main ") + names[i] + " Avenue");
    p.points = walk_shape(rng, 3 + i % 3, 0x70, 0x20);
    t.line_text[{1, uint16_t(i + 1)}] = lt;
    p.label = static_cast<uint32_t>(lt);  // replaced by the offset below
    all.data.lines.push_back(p);
  }
  for (int i = 0; i < 4; ++i) {
    Poly p;
    p.type = static_cast<uint8_t>(0x4B + i);
    p.label = static_cast<uint32_t>(text(std::string(names[i + 4]) + " Park"));
    p.points = walk_shape(rng, 4 + i, 0x70, 0x30);
    all.data.areas.push_back(p);
  }
  // Level 0: streets; every third one a named road running on into the next quarter.
  int street = 0;
  for (int q = 0; q < 4; ++q) {
    for (int i = 0; i < 8; ++i, ++street) {
      Poly p;
      p.type = static_cast<uint8_t>((1 + street % 12) | (street % 5 == 0 ? 0x40 : 0));
      p.points = walk_shape(rng, 2 + street % 5, 0x3F0, 0x100);
      const int lt = text(std::string(names[street % 12]) + " " + kinds[street % 4] + " " + std::to_string(street));
      const uint16_t sub = uint16_t(2 + q);
      low.subdivs[size_t(q)].data.lines.push_back(p);
      const uint16_t index = uint16_t(low.subdivs[size_t(q)].data.lines.size());
      if (street % 3 == 0) {
        // The road's second part, in the next quarter.
        const int q2 = (q + 1) % 4;
        Poly more = p;
        more.points = walk_shape(rng, 3, 0x3F0, 0x100);
        low.subdivs[size_t(q2)].data.lines.push_back(more);
        const uint16_t index2 = uint16_t(low.subdivs[size_t(q2)].data.lines.size());
        netw::Road r;
        r.labels = {uint32_t(lt)};
        r.length = 0x1000;
        r.attr = static_cast<uint8_t>(street);
        r.parts = {{{sub, uint8_t(index)}, {uint16_t(2 + q2), uint8_t(index2)}}};
        t.road_parts.push_back({{sub, index}, {uint16_t(2 + q2), index2}});
        t.line_road[{sub, index}] = int(t.roads.size());
        t.line_road[{uint16_t(2 + q2), index2}] = int(t.roads.size());
        t.roads.push_back(r);
        t.road_text.push_back(lt);
      } else {
        t.line_text[{sub, index}] = lt;
        low.subdivs[size_t(q)].data.lines.back().label = static_cast<uint32_t>(lt);
      }
    }
    for (int i = 0; i < 4; ++i) {
      Poly a;
      a.type = static_cast<uint8_t>(1 + (q * 4 + i) * 5 % 0x50);
      a.label = static_cast<uint32_t>(text(std::string(names[(q + i) % 12]) + " Square " + std::to_string(q * 4 + i)));
      a.points = walk_shape(rng, 3 + i, 0x3F0, 0x200);
      low.subdivs[size_t(q)].data.areas.push_back(a);
    }
  }
  top.subdivs = {all};
  t.tree.levels = {top, low};
  return t;
}

class MdbTown : public ObjMapSandbox {};

TEST_F(MdbTown, EveryObjectComesBackWithItsGeometryAndLabel) {
  const uint32_t s = seed();
  SCOPED_TRACE("VEK_SEED=" + std::to_string(s));
  Town town = make_town(s);

  // Labels first: their offsets go into the objects and roads.
  std::vector<Bytes> encoded;
  for (const std::string& x : town.texts) encoded.push_back(lblw::encode8(x));
  const lblw::LabelData labels = lblw::label_data(encoded);
  town.offsets = labels.index;
  // Streets and areas carry text numbers; turn them into label offsets, and
  // road streets into road ids.
  const netw::Written w = netw::write_roads([&] {
    std::vector<netw::Road> rs = town.roads;
    for (size_t k = 0; k < rs.size(); ++k) rs[k].labels = {town.offsets[size_t(town.road_text[k])]};
    return rs;
  }());
  for (size_t li = 0; li < town.tree.levels.size(); ++li) {
    trew::Level& l = town.tree.levels[li];
    for (size_t si = 0; si < l.subdivs.size(); ++si) {
      trew::Subdiv& sub = l.subdivs[si];
      const uint16_t n = li == 0 ? 1 : uint16_t(2 + si);
      for (size_t k = 0; k < sub.data.lines.size(); ++k) {
        const auto key = std::make_pair(n, uint16_t(k + 1));
        if (town.line_road.count(key))
          sub.data.lines[k].label = 0x800000 | uint32_t(w.ids[size_t(town.line_road[key])]);
        else
          sub.data.lines[k].label = town.offsets[size_t(town.line_text.at(key))];
      }
      for (Poly& a : sub.data.areas) a.label = town.offsets[a.label];
    }
  }
  for (size_t k = 0; k < town.roads.size(); ++k) town.roads[k].labels = {town.offsets[size_t(town.road_text[k])]};

  mapw::Map m;
  const trew::Placed placed = trew::build(town.tree, &m);
  ASSERT_EQ(placed.number[0][0], 1);
  ASSERT_EQ(placed.number[1][3], 5);
  const std::vector<int32_t> ids = netw::build(town.roads, &m);
  ASSERT_EQ(ids, w.ids);
  m.lbl->label_data = labels.bytes;
  ASSERT_EQ(open_map(m), 0);

  auto text_of = [&](uint32_t offset) {
    char buf[128] = {};
    EXPECT_EQ(MDB_read_label(&ctx_, static_cast<int32_t>(offset), buf, sizeof buf, 0, nullptr), 0);
    return std::string(buf);
  };

  // Every area of each level through the walk, in subdivision order.
  const MDB_rect world{0x40000000, INT32_MAX, int32_t(0xC0000000), INT32_MIN};
  size_t areas_seen = 0;
  for (size_t li = 0; li < 2; ++li) {
    const trew::Level& l = town.tree.levels[li];
    SCOPED_TRACE(l.z);
    ctx_.level = l.z;
    ctx_.view = world;
    ctx_.outer = *MDB_no_rect();
    std::vector<std::pair<std::string, LatLon>> want, got;
    for (const trew::Subdiv& sub : l.subdivs)
      for (const Poly& a : sub.data.areas) want.emplace_back(text_of(a.label), latlon(semi(sub, l.bits, a.points)));
    PolyRoom r;
    int rc = MDB_walk_areas(&ctx_, &r.obj(), 64, nullptr);
    for (int guard = 0; rc == 0 && guard < 100; ++guard) {
      got.emplace_back(text_of(r.obj().label), r.pairs());
      rc = MDB_walk_areas_step(&ctx_, &r.obj(), 64, nullptr);
    }
    EXPECT_EQ(rc, 3);
    EXPECT_EQ(got, want);
    areas_seen += got.size();
  }
  EXPECT_EQ(areas_seen, 20u);

  // Every street by its id: geometry, type, direction and its label, read
  // directly or through its road.
  size_t streets = 0;
  for (size_t li = 0; li < 2; ++li) {
    const trew::Level& l = town.tree.levels[li];
    for (size_t si = 0; si < l.subdivs.size(); ++si) {
      const trew::Subdiv& sub = l.subdivs[si];
      const uint16_t n = placed.number[li][si];
      for (size_t k = 0; k < sub.data.lines.size(); ++k, ++streets) {
        SCOPED_TRACE(std::to_string(n) + "/" + std::to_string(k + 1));
        const Poly& p = sub.data.lines[k];
        PolyRoom r;
        r.line.obj.id = MDB_obj_id_make(n, uint16_t(k + 1));
        ASSERT_EQ(MDB_decode_object(&ctx_, &r.line, 64, nullptr), 0);
        EXPECT_EQ(r.pairs(), latlon(semi(sub, l.bits, p.points)));
        EXPECT_EQ(r.obj().type, p.type & 0x3F);
        EXPECT_EQ(r.line.direction, (p.type >> 6) & 1u);
        const auto key = std::make_pair(n, uint16_t(k + 1));
        if (town.line_road.count(key)) {
          const int road = town.line_road[key];
          EXPECT_EQ(r.line.road_id, ids[size_t(road)]);
          EXPECT_EQ(r.obj().label, 0xFFFFFFFFu);
          MDB_road_rec rr{};
          rr.id = r.line.road_id;
          ASSERT_EQ(MDB_read_object(&ctx_, &rr, false, nullptr, 0), 0);
          EXPECT_EQ(text_of(uint32_t(rr.labels[0].offset)), town.texts[size_t(town.road_text[size_t(road)])]);
        } else {
          EXPECT_EQ(r.line.road_id, MDB_NO_ROAD);
          EXPECT_EQ(text_of(r.obj().label), town.texts[size_t(town.line_text.at(key))]);
        }
      }
    }
  }
  EXPECT_EQ(streets, 5u + 32u + town.roads.size());

  // Every road walks its parts, in order, as the streets they are.
  ctx_.level = 0;
  for (size_t k = 0; k < town.roads.size(); ++k) {
    SCOPED_TRACE(k);
    MDB_road_rec rr{};
    rr.id = ids[k];
    ASSERT_EQ(MDB_read_object(&ctx_, &rr, false, nullptr, 0), 0);
    EXPECT_EQ(rr.attr, town.roads[k].attr);
    PolyRoom part;
    for (size_t i = 0; i < town.road_parts[k].size(); ++i) {
      ASSERT_EQ(i == 0 ? MDB_road_first_part(&ctx_, &rr, &part.line, 64) : MDB_road_next_part(&ctx_, &rr, &part.line, 64),
                0);
      const auto [n, index] = town.road_parts[k][i];
      const trew::Subdiv& sub = town.tree.levels[1].subdivs[size_t(n - 2)];
      EXPECT_EQ(part.pairs(), latlon(semi(sub, 24, sub.data.lines[index - 1].points)));
    }
    EXPECT_EQ(MDB_road_next_part(&ctx_, &rr, &part.line, 64), 3);
  }
}

}  // namespace
