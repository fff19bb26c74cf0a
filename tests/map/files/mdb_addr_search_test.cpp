// House-number search and road addresses on a whole map: streets found
// through the road index in two passes, wanted places and postal codes,
// road lists, roads without address data, the extended stream, nodes
// beyond the road's points, a missing road index and a stop request; the
// address at a point (classic and extended numbers, linked roads, failures);
// roads serving places, place references and the label a road shows.
//
// The roads (points in level units around the map's centre, * an address
// node; runs north unless noted):
//   0 MAIN ST  two parts (0,0)* (0,40) (0,80)* | (0,80) (0,120); city 3,
//              postal 7; node 0: 10-18 / 11-19, node 1: 20-28 / 21-29
//   1 MAIN ST  (10,0)* (10,50); city 4, postal 8, an extra region list
//              (region 6); 100-198 / 101-199
//   2 ELM AVE, SR-5   (20,0)* (20,50); classic 100-108 / none for label 0;
//              extended: 200-208 / 201-209 for label 1, then 300-308 /
//              12S341-12S349 (style 7, p 1) for label 0
//   3 OAK RD   (30,0)* (30,50); no address data
//   4 routes   (40,0)* (40,10); postal 9, no numbers; linked to 3
//   5 routes   (45,0)* (45,10); no address data; linked to 6
//   6 HILL RD  (50,0)* (50,100); city 3; 2-10 / 19-11
//   7 TEST RD  (60,0)* (60,20); 1024 nodes, only node 1023 numbered 500-510 / 501-511
//   8, 9       routes linked to each other
//  10 EAST ST  runs east: (-50,-20)* (-50,-20) (50,-20); no address data
//  11 LAST RD  (80,0)* (80,20); 1024 nodes, numbers 600-610 / 601-611 only at node 1024
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "fixtures/addr_map_writer.h"
#include "fixtures/hn_stream_writer.h"
#include "map/files/mdb_addr_search.h"
#include "map/files/mdb_road_label.h"
#include "map/files/mdb_road_near_svc.h"
#include "obj_map_sandbox.h"

namespace {

using namespace vektest;
using hnw::Side;
using hnw::Stretch;

constexpr int32_t kUnit = 256;  // semicircles of a level unit at 24 bits

amw::Part part(std::vector<rgnw::Pt> pts, std::vector<int32_t> nodes) { return amw::Part{std::move(pts), std::move(nodes)}; }

Bytes stream(int format, uint8_t labels, const std::vector<hnw::Node>& nodes) {
  std::mt19937 rng(7);
  hnw::Setup su;
  su.format = format;
  su.number_width = 24;
  su.rule0 = MDB_RULE_EVEN;
  su.rule1 = MDB_RULE_ODD;
  su.label_count = labels;
  su.mask = 15;
  return hnw::encode_stream(su, nodes, &rng).bytes;
}
hnw::Node node(Side a, Side b, uint8_t mask = 0) { return hnw::Node{0, {Stretch{{a, b}, mask}}}; }

addrw::List one(uint32_t v) {
  addrw::List l;
  l.mode = 2;
  l.value = v;
  return l;
}

std::vector<amw::Road> roads() {
  std::vector<amw::Road> r(12);
  const std::vector<std::string> routes = {"\x02" "5", "\x02" "7", "\x02" "9", "\x02" "11"};
  for (auto& x : r) {
    x.rec.flag_d = true;
    x.rec.attr = 0x10;
  }
  r[0].labels = {"MAIN ST"};
  r[0].parts = {part({{0, 0}, {0, 40}, {0, 80}}, {1, 0, 1}), part({{0, 80}, {0, 120}}, {0, 0})};
  r[0].addr = addrw::Classic{};
  r[0].addr->nodes = 2;
  r[0].addr->postal = one(7);
  r[0].addr->city = one(3);
  r[0].addr->numbers = stream(0, 1, {node({10, 18, 1}, {11, 19, 2}), node({20, 28, 1}, {21, 29, 2})});

  r[1].labels = {"MAIN ST"};
  r[1].parts = {part({{10, 0}, {10, 50}}, {1, 0})};
  r[1].addr = addrw::Classic{};
  r[1].addr->flag_e = true;
  r[1].addr->postal = one(8);
  r[1].addr->city = one(4);
  addrw::PlaceList region;
  region.kind = 2;
  region.value = 5;
  r[1].addr->places = {region};
  r[1].addr->numbers = stream(0, 1, {node({100, 198, 1}, {101, 199, 2})});

  r[2].labels = {"ELM AVE", "SR-5"};
  r[2].parts = {part({{20, 0}, {20, 50}}, {1, 0})};
  r[2].addr = addrw::Classic{};
  r[2].addr->flag_e = true;
  r[2].addr->numbers = stream(0, 2, {node({100, 108, 1}, {0, 0, 0})});
  r[2].addr->second_part = true;
  r[2].addr->second = stream(1, 2,
                             {hnw::Node{0, {Stretch{{{200, 208, 1}, {201, 209, 2}}, 2},
                                            Stretch{{{300, 308, 1}, {12341, 12349, 2, MDB_hn_style(7, 1)}}, 1}}}});

  r[3].labels = {"OAK RD"};
  r[3].parts = {part({{30, 0}, {30, 50}}, {1, 0})};

  r[4].labels = routes;
  r[4].parts = {part({{40, 0}, {40, 10}}, {1, 0})};
  r[4].addr = addrw::Classic{};
  r[4].addr->postal = one(9);
  r[4].linked = 3;
  r[4].indexed = false;

  r[5].labels = routes;
  r[5].parts = {part({{45, 0}, {45, 10}}, {1, 0})};
  r[5].linked = 6;
  r[5].indexed = false;

  r[6].labels = {"HILL RD"};
  r[6].parts = {part({{50, 0}, {50, 100}}, {1, 0})};
  r[6].addr = addrw::Classic{};
  r[6].addr->city = one(3);
  r[6].addr->numbers = stream(0, 1, {node({2, 10, 1}, {19, 11, 2})});

  r[7].labels = {"TEST RD"};
  r[7].parts = {part({{60, 0}, {60, 20}}, {1, 0})};
  r[7].addr = addrw::Classic{};
  r[7].addr->nodes = 1024;
  r[7].addr->numbers = stream(0, 1, {hnw::Node{1023, {}}, node({500, 510, 1}, {501, 511, 2})});

  for (int k : {8, 9}) {
    r[size_t(k)].labels = routes;
    r[size_t(k)].parts = {part({{70, 0}, {70, 10}}, {1, 0})};
    r[size_t(k)].linked = k == 8 ? 9 : 8;
    r[size_t(k)].indexed = false;
  }

  r[10].labels = {"EAST ST"};
  r[10].parts = {part({{-50, -20}, {-50, -20}, {50, -20}}, {1, 0, 0})};

  r[11].labels = {"LAST RD"};
  r[11].parts = {part({{80, 0}, {80, 20}}, {1, 0})};
  r[11].addr = addrw::Classic{};
  r[11].addr->nodes = 1024;
  r[11].addr->numbers = stream(0, 1, {hnw::Node{1024, {}}, node({600, 610, 1}, {601, 611, 2})});
  return r;
}

// A nearest-point service that answers a set road point.
class FakeNearest : public MDB_road_near_services {
 public:
  int rc = 0;
  MDB_road_point point{};
  int road_nearest_point(MDB_map_ctx*, GEO_pos_semi, MDB_road_rec*, uint32_t, MDB_road_point* out) override {
    *out = point;
    return rc;
  }
};

class MdbAddrMap : public ObjMapSandbox {
 protected:
  void SetUp() override {
    ObjMapSandbox::SetUp();
    if (HasFatalFailure()) return;
    roads_ = roads();
    mapw::Map m;
    amw::Places places;
    places.countries = 2;
    places.regions = {1, 1, 1, 1, 1, 2};
    places.cities = {0x4001, 0x4001, 2, 0x4001};  // city 3: region 2 (country 1); city 4: country 1
    places.postal_codes = 10;
    built_ = amw::build(roads_, places, &m);
    ASSERT_EQ(open_map(m), 0);
  }
  void TearDown() override {
    MDB_set_road_near_services(nullptr);
    ObjMapSandbox::TearDown();
  }
  int32_t id(size_t k) const { return built_.ids[k]; }
  int32_t label(const std::string& t) const { return static_cast<int32_t>(built_.labels.at(t)); }
  GEO_pos_semi at(size_t road, size_t part, size_t point, int32_t north = 0) const {
    GEO_pos_semi p = built_.position(roads_, road, part, point);
    p.latitude += north * kUnit;
    return p;
  }
  int find(MDB_addr_request& r, const char16_t* number, MDB_addr_match* out, int n = 5) {
    r.number = number;
    return MDB_find_house_number(&ctx_, &r, out, n, nullptr, 0);
  }

  std::vector<amw::Road> roads_;
  amw::Built built_;
};

// ---- forward search -----------------------------------------------------------------------

// MAIN ST 12: the exact number on road 0 in the first pass, the nearest on
// road 1 in the second; the house lies a quarter along node 0's stretch.
TEST_F(MdbAddrMap, StreetInTwoPasses) {
  MDB_addr_request r;
  r.street_label = label("MAIN ST");
  MDB_addr_match m[5];
  ASSERT_EQ(find(r, u"12", m), 0);
  const uint32_t bits = MDB_SCORE_LABEL | MDB_SCORE_PLACE | MDB_SCORE_POSTAL;
  EXPECT_EQ(m[0].road, id(0));
  EXPECT_EQ(m[0].number, 12);
  EXPECT_EQ(m[0].score, bits);
  EXPECT_EQ(m[0].side, 0);
  EXPECT_EQ(m[0].node, 0);
  EXPECT_EQ(m[0].city, 3);
  EXPECT_EQ(m[0].region, 2);
  EXPECT_EQ(m[0].country, 1);
  EXPECT_EQ(m[0].postal_code, 7);
  EXPECT_EQ(m[0].distance, 20 * kUnit);
  EXPECT_EQ(m[0].latitude, at(0, 0, 0, 20).latitude);
  EXPECT_EQ(m[0].longitude, at(0, 0, 0).longitude);
  EXPECT_EQ(m[1].road, id(1));
  EXPECT_EQ(m[1].number, 100);
  EXPECT_EQ(m[1].score, bits | MDB_SCORE_INEXACT | 88);
  EXPECT_EQ(m[1].latitude, at(1, 0, 0).latitude);  // at the stretch's first number
  EXPECT_EQ(m[2].number, -1);
  EXPECT_EQ(m[2].score, MDB_SCORE_NONE);

  // The city list takes the cities of candidates that matched a wanted
  // place (or postal code).
  const MDB_addr_place country{1, MDB_PLACE_COUNTRY};
  r.places = &country;
  r.place_count = 1;
  uint8_t cities[2 + 8 * 4] = {};
  ASSERT_EQ(MDB_find_house_number(&ctx_, &r, m, 5, cities, sizeof cities), 0);
  r.place_count = 0;
  ASSERT_EQ(cities[0], 2);
  uint32_t e[4];
  std::memcpy(e, cities + 2, sizeof e);
  EXPECT_EQ(e[0], ctx_.map_number);
  EXPECT_EQ(e[1], 3u);
  EXPECT_EQ(e[2], ctx_.map_number | 0x80000000u);
  EXPECT_EQ(e[3], 4u);

  // 22 lies on node 1, on the second part.
  ASSERT_EQ(find(r, u"22", m), 0);
  EXPECT_EQ(m[0].node, 1);
  EXPECT_EQ(m[0].latitude, at(0, 1, 0, 10).latitude);
  // With the exact label wanted, roads that carry it lose the label bit.
  r.exact_label = 1;
  ASSERT_EQ(find(r, u"12", m), 0);
  EXPECT_EQ(m[0].score, MDB_SCORE_PLACE | MDB_SCORE_POSTAL);
}

// Wanted places (by city, by the city's region or country) and postal codes
// filter the nodes.
TEST_F(MdbAddrMap, WantedPlacesAndPostalCodes) {
  struct Case {
    MDB_addr_place place;
    int32_t postal;
    int rc;
    int32_t road0, road1;
  } cases[] = {
      {{4, MDB_PLACE_CITY}, -1, 0, 1, -1},    {{2, MDB_PLACE_REGION}, -1, 0, 0, -1},
      {{1, MDB_PLACE_COUNTRY}, -1, 0, 0, 1},  {{2, MDB_PLACE_COUNTRY}, -1, 3, -1, -1},
      {{0, 0}, 7, 0, 0, -1},                  {{0, 0}, 8, 0, 1, -1},
      {{0, 0}, 5, 3, -1, -1},                 {{3, MDB_PLACE_CITY}, 8, 3, -1, -1},
  };
  for (const Case& c : cases) {
    MDB_addr_request r;
    r.street_label = label("MAIN ST");
    r.places = &c.place;
    r.place_count = c.place.kind ? 1 : 0;
    r.postal_code = c.postal;
    MDB_addr_match m[5];
    EXPECT_EQ(find(r, u"13", m), c.rc) << c.place.value << " " << c.postal;
    EXPECT_EQ(m[0].road, c.road0 < 0 ? 0 : id(size_t(c.road0))) << c.place.value << " " << c.postal;
    EXPECT_EQ(m[1].road, c.road1 < 0 ? 0 : id(size_t(c.road1))) << c.place.value << " " << c.postal;
  }
  // The match by place takes the place and postal bits away.
  MDB_addr_place city{4, MDB_PLACE_CITY};
  MDB_addr_request r;
  r.street_label = label("MAIN ST");
  r.places = &city;
  r.place_count = 1;
  r.postal_code = 8;
  MDB_addr_match m[5];
  ASSERT_EQ(find(r, u"13", m), 0);
  EXPECT_EQ(m[0].score, MDB_SCORE_LABEL | MDB_SCORE_INEXACT | 87);
}

// A road list searches its roads in one pass; slots above 3 skip the road.
TEST_F(MdbAddrMap, RoadList) {
  const uint32_t list[] = {static_cast<uint32_t>(id(0)) | 5u << MDB_ROAD_LIST_SLOT_SHIFT,
                           static_cast<uint32_t>(id(1)),
                           static_cast<uint32_t>(id(2)) | 1u << MDB_ROAD_LIST_SLOT_SHIFT};
  MDB_addr_request r;
  r.roads = list;
  r.road_count = 3;
  MDB_addr_match m[5];
  ASSERT_EQ(find(r, u"204", m), 0);
  EXPECT_EQ(m[0].road, id(2));  // its second label: the extended stretch of label 1
  EXPECT_EQ(m[0].label, label("SR-5"));
  EXPECT_EQ(m[0].label_slot, 1);
  EXPECT_EQ(m[0].number, 204);
  EXPECT_EQ(m[1].road, id(1));
  EXPECT_EQ(m[2].number, -1);
}

// A road without address data scores without numbers, unless places or a
// postal code are wanted; the house is half way along its first stretch.
TEST_F(MdbAddrMap, RoadWithoutAddressData) {
  MDB_addr_request r;
  r.street_label = label("OAK RD");
  MDB_addr_match m[5];
  ASSERT_EQ(find(r, u"5", m), 0);
  EXPECT_EQ(m[0].road, id(3));
  EXPECT_EQ(m[0].number, 0);
  EXPECT_EQ(m[0].score, 0xCFFFFFFu | MDB_SCORE_LABEL | MDB_SCORE_PLACE | MDB_SCORE_POSTAL);
  EXPECT_EQ(m[0].latitude, at(3, 0, 0, 25).latitude);
  r.postal_code = 7;
  EXPECT_EQ(find(r, u"5", m), 3);
}

// The extended stream's styles: 12S345 on a 12S341-12S349 side is exact,
// 12N345 differs in its direction only.
TEST_F(MdbAddrMap, ExtendedStreamStyles) {
  MDB_addr_request r;
  r.street_label = label("ELM AVE");
  MDB_addr_match m[5];
  ASSERT_EQ(find(r, u"12S345", m), 0);
  EXPECT_EQ(m[0].number, 12345);
  EXPECT_EQ(m[0].style, MDB_hn_style(7, 1));
  EXPECT_EQ(m[0].side, 1);
  EXPECT_EQ(m[0].score, MDB_SCORE_LABEL | MDB_SCORE_PLACE | MDB_SCORE_POSTAL);
  ASSERT_EQ(find(r, u"12N345", m), 0);
  EXPECT_EQ(m[0].score, MDB_SCORE_DIR_STYLE | MDB_SCORE_LABEL | MDB_SCORE_PLACE | MDB_SCORE_POSTAL);
}

// All 1024 nodes of a road are walked, and no more; node 1023 lies beyond
// the road's one node, so the house is put at the road's end.
TEST_F(MdbAddrMap, NodesBeyondTheRoad) {
  MDB_addr_request r;
  r.street_label = label("TEST RD");
  MDB_addr_match m[5];
  ASSERT_EQ(find(r, u"504", m), 0);
  EXPECT_EQ(m[0].node, 1023);
  EXPECT_EQ(m[0].number, 504);
  EXPECT_EQ(m[0].latitude, at(7, 0, 1).latitude);
  r.street_label = label("LAST RD");
  ASSERT_EQ(find(r, u"604", m), 0);
  EXPECT_EQ(m[0].number, 0);  // a node without numbers: node 1024 is never read
  EXPECT_EQ(m[0].score & MDB_SCORE_INEXACT, MDB_SCORE_INEXACT);
}

int stop_now(uint32_t, uint32_t, void* calls) {
  ++*static_cast<int*>(calls);
  return 0;
}

// Without a road index: 3. A progress operation that answers 0: 4.
TEST_F(MdbAddrMap, NoRoadIndexAndStop) {
  MDB_addr_request r;
  r.street_label = label("MAIN ST");
  int calls = 0;
  r.progress = stop_now;
  r.progress_data = &calls;
  MDB_addr_match m[5];
  EXPECT_EQ(find(r, u"12", m), 4);
  EXPECT_EQ(calls, 1);
  r.progress = nullptr;
  const uint32_t count = ctx_.net_hdr.s3_count;
  ctx_.net_hdr.s3_count = 0;
  EXPECT_EQ(find(r, u"12", m), 3);
  EXPECT_EQ(m[0].number, -1);
  ctx_.net_hdr.s3_count = count;
  r.street_label = label("SR-5");  // a label no road index entry carries
  EXPECT_EQ(find(r, u"12", m), 3);
}

// ---- address at a point ------------------------------------------------------------------

MDB_road_rec road_of(int32_t id) {
  MDB_road_rec r{};
  r.id = id;
  return r;
}

// Numbers at a distance along the road: 2-10 (even) half way is 6, 19-11
// (odd, descending) a quarter along is 17; node 1 of a road of two parts.
TEST_F(MdbAddrMap, NumbersAtADistance) {
  struct Case {
    size_t road;
    int32_t units;
    uint16_t node;
    int32_t n, l;
    int32_t side0, side1;
  } cases[] = {
      {6, 50, 0, 50, 100, 6, 15}, {6, 25, 0, 25, 100, 4, 17}, {6, 0, 0, 0, 100, 2, 19},
      {6, 100, 0, 100, 100, 10, 11}, {0, 100, 1, 20, 40, 24, 25}, {6, 500, 0, 100, 100, 10, 11},
  };
  for (const Case& c : cases) {
    const MDB_road_rec road = road_of(id(c.road));
    MDB_addr_at_request q;
    q.distance = static_cast<uint32_t>(c.units * kUnit);
    MDB_road_address a;
    ASSERT_EQ(MDB_road_address_at(&ctx_, &road, false, &q, &a), 0) << c.units;
    EXPECT_EQ(a.node, c.node) << c.units;
    EXPECT_EQ(a.distance, c.n * kUnit) << c.units;
    EXPECT_EQ(a.stretch_length, c.l * kUnit) << c.units;
    EXPECT_EQ(a.side[0].number, c.side0) << c.units;
    EXPECT_EQ(a.side[1].number, c.side1) << c.units;
    EXPECT_EQ(a.heading, 0);  // the roads run north
  }
  // A road running east; at its start a segment of no length takes the
  // heading of the next one.
  const MDB_road_rec east = road_of(id(10));
  MDB_addr_at_request q;
  MDB_road_address a;
  ASSERT_EQ(MDB_road_address_at(&ctx_, &east, false, &q, &a), 0);
  EXPECT_NEAR(a.heading, 0x40000000, 1);  // a quarter turn, to the unit of the arc tangent
  EXPECT_EQ(a.side[0].number, 0);
  EXPECT_EQ(a.side[0].city, -1);
  q.distance = 10 * kUnit;
  ASSERT_EQ(MDB_road_address_at(&ctx_, &east, false, &q, &a), 0);
  EXPECT_NEAR(a.heading, 0x40000000, 1);
  EXPECT_GT(a.point.longitude, at(10, 0, 0).longitude);

  const MDB_road_rec road = road_of(id(0));
  q.distance = 100 * kUnit;
  ASSERT_EQ(MDB_road_address_at(&ctx_, &road, false, &q, &a), 0);
  EXPECT_EQ(a.point.latitude, at(0, 1, 0, 20).latitude);
  EXPECT_EQ(a.seg_start.latitude, at(0, 1, 0).latitude);
  EXPECT_EQ(a.seg_end.latitude, at(0, 1, 1).latitude);
  for (const MDB_road_address_side& s : a.side) {
    EXPECT_EQ(s.city, 3);
    EXPECT_EQ(s.postal_code, 7);
    EXPECT_EQ(s.label, label("MAIN ST"));
  }
}

// The extended stream serves a side where the classic one has no numbers,
// or lacks the label slot that the extended stretch has; a chosen stretch;
// a mask without the slot reports its first slot's label.
TEST_F(MdbAddrMap, ExtendedNumbersWhereTheyApply) {
  struct Case {
    uint8_t slot, ext;
    int32_t side0, side1;
    uint8_t style1;
    int32_t label0;
  } cases[] = {
      {0, 0, 100, 12341, MDB_hn_style(7, 1), label("ELM AVE")},
      {1, 0, 200, 201, 0, label("SR-5")},
      {0, 2, 300, 12341, MDB_hn_style(7, 1), label("ELM AVE")},
      {1, 2, 300, 12341, MDB_hn_style(7, 1), label("ELM AVE")},  // stretch 2 is for slot 0
  };
  const MDB_road_rec road = road_of(id(2));
  for (const Case& c : cases) {
    MDB_addr_at_request q;
    q.label_slot = c.slot;
    q.ext_stretch = c.ext;
    MDB_road_address a;
    ASSERT_EQ(MDB_road_address_at(&ctx_, &road, false, &q, &a), 0);
    EXPECT_EQ(a.side[0].number, c.side0) << int(c.slot) << " " << int(c.ext);
    EXPECT_EQ(a.side[1].number, c.side1) << int(c.slot) << " " << int(c.ext);
    EXPECT_EQ(a.side[1].style, c.style1) << int(c.slot) << " " << int(c.ext);
    EXPECT_EQ(a.side[0].label, c.label0) << int(c.slot) << " " << int(c.ext);
  }
}

// From a position: the label of a road with only route numbers leads to
// its linked road, whose address data then serves; a linked road without
// address data does not replace one with it. Failures clear the address.
TEST_F(MdbAddrMap, AddressAtAPositionAndLinkedRoads) {
  FakeNearest near;
  MDB_set_road_near_services(&near);
  near.point = MDB_road_point{0, 1, {}};
  MDB_road_rec road = road_of(id(5));
  MDB_road_address a;
  ASSERT_EQ(MDB_get_road_address_at(&ctx_, &road, 0, GEO_pos_semi{}, &a), 0);
  EXPECT_EQ(a.side[0].label, label("HILL RD"));
  EXPECT_EQ(a.side[0].number, 10);  // road 6 at its end
  EXPECT_EQ(a.side[1].number, 11);
  EXPECT_EQ(a.side[0].city, 3);
  EXPECT_EQ(a.point.latitude, at(6, 0, 1).latitude);

  road = road_of(id(4));
  ASSERT_EQ(MDB_get_road_address_at(&ctx_, &road, 0, GEO_pos_semi{}, &a), 0);
  EXPECT_EQ(a.side[0].label, label("\x02" "5"));
  EXPECT_EQ(a.side[0].postal_code, 9);
  EXPECT_EQ(a.side[0].number, 0);

  near.point = MDB_road_point{3, 0, {}};  // no such part
  EXPECT_EQ(MDB_get_road_address_at(&ctx_, &road, 0, GEO_pos_semi{}, &a), 3);
  near.rc = 1;
  EXPECT_EQ(MDB_get_road_address_at(&ctx_, &road, 0, GEO_pos_semi{}, &a), 1);
  MDB_set_road_near_services(nullptr);  // the least service finds no road point
  EXPECT_EQ(MDB_get_road_address_at(&ctx_, &road, 0, GEO_pos_semi{}, &a), 3);
  for (const MDB_road_address_side& s : a.side) {
    EXPECT_EQ(s.city, -1);
    EXPECT_EQ(s.postal_code, -1);
    EXPECT_EQ(s.label, -1);
    EXPECT_EQ(s.number, 0);
  }
}

// ---- places and labels -------------------------------------------------------------------

TEST_F(MdbAddrMap, PlaceReferences) {
  struct Case {
    uint32_t ref;
    MDB_addr_place want;
    bool match;
  } cases[] = {
      {(1u << 30) | 3, {3, MDB_PLACE_CITY}, true},    {(1u << 30) | 3, {2, MDB_PLACE_REGION}, true},
      {(1u << 30) | 3, {1, MDB_PLACE_COUNTRY}, true}, {(1u << 30) | 4, {2, MDB_PLACE_REGION}, false},
      {3, {3, MDB_PLACE_CITY}, true},                 {(2u << 30) | 6, {6, MDB_PLACE_REGION}, true},
      {(2u << 30) | 6, {2, MDB_PLACE_COUNTRY}, true}, {(2u << 30) | 6, {6, MDB_PLACE_CITY}, false},
      {(3u << 30) | 2, {2, MDB_PLACE_COUNTRY}, true}, {(1u << 30) | 99, {1, MDB_PLACE_COUNTRY}, false},
      {MDB_PLACE_REF_NONE, {1, MDB_PLACE_COUNTRY}, false},
  };
  for (const Case& c : cases) {
    bool match = !c.match;
    EXPECT_EQ(MDB_place_matches(&ctx_, c.ref, &c.want, &match), 0);
    EXPECT_EQ(match, c.match) << std::hex << c.ref << " " << c.want.value;
  }
}

// Whether a road touches a place or postal code: cities, their parents,
// extra place lists, and postal codes where the place matched.
TEST_F(MdbAddrMap, RoadServesPlace) {
  struct Case {
    size_t road;
    MDB_addr_place want;
    int32_t postal;
    bool serves;
  } cases[] = {
      {0, {3, MDB_PLACE_CITY}, -1, true},   {0, {4, MDB_PLACE_CITY}, -1, false}, {0, {2, MDB_PLACE_REGION}, -1, true},
      {0, {1, MDB_PLACE_COUNTRY}, 7, true}, {0, {3, MDB_PLACE_CITY}, 8, false},  {0, {0, 0}, 7, true},
      {1, {6, MDB_PLACE_REGION}, -1, true}, {1, {2, MDB_PLACE_COUNTRY}, 8, true}, {3, {3, MDB_PLACE_CITY}, -1, false},
      {3, {0, 0}, -1, true},
  };
  for (const Case& c : cases) {
    MDB_road_rec road = road_of(id(c.road));
    ASSERT_EQ(MDB_read_object(&ctx_, &road, false, nullptr, 0), 0);
    bool serves = !c.serves;
    EXPECT_EQ(MDB_road_serves_place(&ctx_, &road, c.want.kind ? &c.want : nullptr, c.postal, &serves, nullptr), 0);
    EXPECT_EQ(serves, c.serves) << c.road << " " << c.want.value << " " << c.postal;
  }
}

// The label a road shows: its name; a road of route numbers only follows
// its linked road (or keeps its first route number), also when the links
// run in a circle.
TEST_F(MdbAddrMap, RoadLabelLookup) {
  struct Case {
    size_t road;
    bool follow;
    uint32_t mode;
    size_t to;
    std::string text;
    uint8_t slot;
  } cases[] = {
      {0, true, 0, 0, "MAIN ST", 0},       {2, true, 0, 2, "ELM AVE", 0},
      {5, true, 0, 6, "HILL RD", 0},       {5, false, 0, 5, "\x02" "5", 0},
      {5, true, MDB_ROAD_LABEL_PREFER_ROUTE, 5, "\x02" "5", 0},
      {8, true, 0, 8, "\x02" "5", 0},      {4, true, 0, 3, "OAK RD", 0},
  };
  for (const Case& c : cases) {
    MDB_road_id rid = id(c.road);
    int32_t lbl = 0;
    uint8_t slot = 9;
    ASSERT_EQ(MDB_road_label_lookup(&ctx_, &rid, &lbl, &slot, c.follow, c.mode), 0) << c.road;
    EXPECT_EQ(rid, id(c.to)) << c.road;
    EXPECT_EQ(lbl, label(c.text)) << c.road;
    EXPECT_EQ(slot, c.slot) << c.road;
  }
  MDB_road_id none = -1;
  int32_t lbl = 0;
  uint8_t slot = 0;
  EXPECT_EQ(MDB_road_label_lookup(&ctx_, &none, &lbl, &slot, true, 0), 3);
}

}  // namespace
