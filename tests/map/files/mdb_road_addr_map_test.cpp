// Road address records in a whole map: roads of the NET road section with
// their address data behind the part references, read with the road reader
// and then decoded; the road index looked up by the road's label.
//
// Roads (label, address data):
//   0 "ELM ST"   classic data of 3 nodes, a label-mask list, a linked road
//   1 "ASH RD"   none
//   2 "OAK AVE"  one postal code and city for all nodes
//   3 "ELM ST"   none (a second road of the same name)
//   4 "PINE CT"  none, and not in the road index
// Road index, sorted by label: ASH RD (1), ELM ST (3), ELM ST (0), OAK AVE (2).
#include <gtest/gtest.h>

#include "fixtures/hn_stream_writer.h"
#include "fixtures/lbl_writer.h"
#include "fixtures/road_addr_writer.h"
#include "map/files/mdb_road_addr.h"
#include "obj_map_sandbox.h"

namespace {

using namespace vektest;
using namespace vektest::addrw;

trew::Tree tree() {
  trew::Tree t;
  trew::Level low{0, 24, false, {}};
  trew::Subdiv a;
  a.lat = 0x20000000;
  a.lon = 0x01000000;
  rgnw::Poly p;
  p.type = 0x03;
  p.points = {{0, 0}, {10, 0}};
  a.data.lines = {p};
  low.subdivs = {a};
  t.levels = {low};
  return t;
}

class MdbRoadAddrMap : public ObjMapSandbox {
 protected:
  void SetUp() override {
    ObjMapSandbox::SetUp();
    if (HasFatalFailure()) return;
    const lblw::LabelData labels =
        lblw::label_data({lblw::encode8("ELM ST"), lblw::encode8("ASH RD"), lblw::encode8("OAK AVE"),
                          lblw::encode8("PINE CT")});
    const uint32_t elm = labels.index[0], ash = labels.index[1], oak = labels.index[2], pine = labels.index[3];

    std::vector<netw::Road> roads(5);
    for (auto& r : roads) r.parts = {{{1, 1}}};
    roads[0].labels = {elm};
    roads[0].flag_c = roads[0].flag_e = roads[0].flag_d = true;
    roads[0].attr = 0x08;  // label masks (high nibble 0) and a linked road
    roads[1].labels = {ash};
    roads[2].labels = {oak, ash};
    roads[2].flag_c = true;
    roads[2].attr = 0x20;
    roads[3].labels = {elm};
    roads[4].labels = {pine};

    hnw::NumStreamWriter w(0, 24);
    w.header(6, 2, 6, 2, 100, false, 10);
    hnw::NumStreamWriter::Both b;
    b.d0 = 0, b.s0 = 11, b.d1 = 1, b.s1 = 11;
    w.both(b);
    Classic elm_st;
    elm_st.flag_e = true;
    elm_st.nodes = 3;
    elm_st.postal.mode = 0;
    elm_st.postal.runs = runs({run(2, 0, {12}), run(1, 3, {13, 14})});
    elm_st.city.mode = 2;
    elm_st.city.value = 250;
    elm_st.city.width = 2;
    elm_st.numbers = w.bytes();
    PlaceList region;
    region.kind = 1;
    region.value = 4;
    region.width = 2;
    elm_st.places = {region};
    elm_st.masks = Bytes{0x42, 0x03};
    elm_st.linked = 0x000ABC;
    Classic oak_ave;
    oak_ave.nodes = 4;
    oak_ave.postal.mode = 2;
    oak_ave.postal.value = 9;
    oak_ave.city.mode = 2;
    oak_ave.city.value = 260;
    oak_ave.city.width = 2;
    const netw::Written section =
        write_roads_with_addr(roads, {write_classic(elm_st), {}, write_classic(oak_ave)}, 1);
    ids_ = section.ids;

    mapw::Map m;
    trew::build(tree(), &m);
    m.lbl->label_data = labels.bytes;
    m.lbl->sections[4].data = Bytes(300 * 3, 0);  // 300 cities: 2-byte indices
    m.lbl->sections[4].rec_size = 3;
    m.lbl->sections[8].data = Bytes(50 * 2, 0);   // 50 postal codes: 1 byte
    m.lbl->sections[8].rec_size = 2;
    mapw::Net& net = *m.net;
    net.s1 = section.section;
    net.s1_shift = 1;
    net.byte53 = 1;
    net.byte54 = 19;  // number width 24
    net.word55 = 2;
    net.s3.clear();
    for (auto [road, slot] : std::vector<std::pair<int, uint32_t>>{{1, 0}, {3, 0}, {0, 0}, {2, 0}})
      put_u24le(net.s3, static_cast<uint32_t>(ids_[size_t(road)]) | slot << 22);
    net.s3_rec_size = 3;
    ASSERT_EQ(open_map(m), 0);
  }

  MDB_road_rec road(int k) {
    MDB_road_rec r{};
    r.id = ids_[size_t(k)];
    EXPECT_EQ(MDB_read_object(&ctx_, &r, false, nullptr, 0), 0);
    return r;
  }

  std::vector<std::pair<int32_t, int32_t>> walk(MDB_addr_run run, int n) {
    MDB_cache c{};
    uint8_t buf[MDB_ADDR_CACHE_SIZE];
    EXPECT_EQ(MDB_addr_cache_init(&ctx_, &run, &c, buf), 0);
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(MDB_addr_run_next(&run, &c), 0);
      out.push_back({run.value[0], run.value[1]});
    }
    return out;
  }

  std::vector<int32_t> ids_;
};

using Pairs = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(MdbRoadAddrMap, ClassicAddressDataBehindTheRecord) {
  const MDB_road_rec r = road(0);
  ASSERT_EQ(r.flag_c, 1);
  ASSERT_EQ(r.flag_e, 1);
  MDB_road_addr a;
  ASSERT_EQ(MDB_read_road_addr(&ctx_, &r, &a, nullptr), 0);
  EXPECT_EQ(a.node_count, 3);
  EXPECT_EQ(walk(a.postal, 4), Pairs({{12, 12}, {12, 12}, {13, 14}, {-1, -1}}));
  EXPECT_EQ(walk(a.city, 3), Pairs(3, {250, 250}));
  EXPECT_EQ(a.extra_count, 1);
  EXPECT_EQ(MDB_addr_place_ref(&a.extra[0], 0), 0x40000005u);
  EXPECT_EQ(a.linked_road, 0xABC);

  MDB_cache cache{};
  uint8_t buf[MDB_NUM_CACHE_SIZE];
  ASSERT_EQ(MDB_num_cache_init(&ctx_, &a.numbers[0], &cache, buf), 0);
  ASSERT_EQ(MDB_num_next(&ctx_, &a.numbers[0], &cache, MDB_NUM_CLASSIC), 0);
  EXPECT_EQ(a.numbers[0].first[0], 100);  // flag D: side 0 even
  EXPECT_EQ(a.numbers[0].last[0], 110);
  EXPECT_EQ(a.numbers[0].first[1], 101);
  EXPECT_EQ(a.numbers[0].last[1], 111);

  uint8_t mbuf[MDB_MASK_CACHE_SIZE];
  ASSERT_EQ(MDB_node_list_cache_init(&ctx_, &a.masks, &cache, mbuf), 0);
  ASSERT_EQ(MDB_node_list_next(&a.masks, &cache, a.numbers[0].label_count), 0);
  EXPECT_EQ(MDB_node_list_mask(&a.masks), 3);
}

TEST_F(MdbRoadAddrMap, OneValueForAllNodesAndRoadsWithout) {
  MDB_road_rec r = road(2);
  MDB_road_addr a;
  ASSERT_EQ(MDB_read_road_addr(&ctx_, &r, &a, nullptr), 0);
  EXPECT_EQ(a.node_count, 4);
  EXPECT_EQ(walk(a.postal, 4), Pairs(4, {9, 9}));
  EXPECT_EQ(walk(a.city, 4), Pairs(4, {260, 260}));
  EXPECT_EQ(a.numbers[0].label_count, 2);
  EXPECT_EQ(a.numbers[0].label_mask, 2);  // the attribute's high nibble
  EXPECT_EQ(a.linked_road, -1);
  r = road(1);
  ASSERT_EQ(MDB_read_road_addr(&ctx_, &r, &a, nullptr), 0);
  EXPECT_EQ(a.node_count, 0);
  EXPECT_EQ(walk(a.postal, 1), Pairs({{-1, -1}}));
}

// The binary search finds the label's range (two roads named ELM ST) and
// then the entry that names the road itself.
TEST_F(MdbRoadAddrMap, RoadIndexLookupByLabel) {
  const struct {
    int road;
    int rc;
  } cases[] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 3}};
  for (const auto& c : cases) {
    const MDB_road_rec r = road(c.road);
    MDB_road_index_entry e{};
    ASSERT_EQ(MDB_road_index_lookup(&ctx_, &r, &e), c.rc) << "road " << c.road;
    if (c.rc == 0) {
      EXPECT_EQ(e.road, ids_[size_t(c.road)]);
      EXPECT_EQ(e.label_slot, 0);
    }
  }
}

}  // namespace
