// Road address records: the classic layout's header modes, run lists, extra
// byte, extra place lists, second number part, label masks and linked road;
// the bit-packed layout with its defaults, first runs in bit form and its
// checks; stepping lists node by node; lists that claim more than they hold;
// and data that is plain noise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "addr_file_sandbox.h"
#include "fixtures/hn_stream_writer.h"
#include "fixtures/road_addr_writer.h"
#include "map/files/mdb_road_addr.h"

namespace {

using vektest::Bytes;
using namespace vektest::addrw;

class MdbRoadAddr : public vektest::AddrFileSandbox {
 protected:
  void SetUp() override {
    AddrFileSandbox::SetUp();
    ctx_ = std::make_unique<MDB_map_ctx>();
    ctx_->net_hdr.hdr53 = 24;
    ctx_->lbl_hdr.sect[8].count = 200;    // postal codes: 1-byte indices
    ctx_->lbl_hdr.sect[4].count = 1000;   // cities: 2-byte indices
    add(Bytes(16, 0x55));                 // nothing starts at offset 0
  }
  void open() {
    open_file();
    ctx_->net = handle();
  }
  // The road record as the road reader leaves it.
  static MDB_road_rec road(uint32_t parts_end, bool c, bool e, uint8_t attr = 0xF0, bool d = true) {
    MDB_road_rec r{};
    r.id = 7;
    for (auto& l : r.labels) l = {-1, -1};
    r.labels[0].offset = 100;
    r.labels[1].offset = 200;
    r.attr = attr;
    r.flag_c = c;
    r.flag_e = e;
    r.flag_d = d;
    r.parts_end = parts_end;
    r.tail_value = -1;
    return r;
  }
  // Makes the map one whose road parts are routing-data lines.
  void packed_map() {
    ctx_->nod.hdr117 = 1;
    ctx_->nod.hdr121 = 1;
  }
  // Steps a run list over n nodes and answers each node's (side 0, side 1).
  std::vector<std::pair<int32_t, int32_t>> walk(MDB_addr_run run, int n) {
    MDB_cache c{};
    uint8_t buf[MDB_ADDR_CACHE_SIZE];
    EXPECT_EQ(MDB_addr_cache_init(ctx_.get(), &run, &c, buf), 0);
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(MDB_addr_run_next(&run, &c), 0);
      out.push_back({run.value[0], run.value[1]});
    }
    last_ = run;
    return out;
  }
  std::unique_ptr<MDB_map_ctx> ctx_;
  MDB_addr_run last_{};
};

using Pairs = std::vector<std::pair<int32_t, int32_t>>;

// A mode-2 list: one value for all nodes.
List one_value(uint32_t value, int width) {
  List l;
  l.mode = 2;
  l.value = value;
  l.width = width;
  return l;
}

// A bit-packed list whose first run covers `nodes` with `code`.
PackedList first_run(uint32_t nodes, uint8_t code, uint32_t value = 0, int width = 1, Bytes rest = {}) {
  PackedList l;
  l.nodes = nodes;
  l.code = code;
  l.value = value;
  l.width = width;
  l.rest = std::move(rest);
  return l;
}

// Header modes 2 and 2: one postal code and one city for both sides of all
// nodes, without any run list.
TEST_F(MdbRoadAddr, ModesTwoGiveOneValueToAllNodes) {
  Classic c;
  c.nodes = 5;
  c.postal = one_value(7, 1);
  c.city = one_value(300, 2);
  const uint32_t at = add(write_classic(c));
  open();
  const MDB_road_rec r = road(at, true, false);
  MDB_road_addr a;
  ASSERT_EQ(MDB_read_road_addr(ctx_.get(), &r, &a, nullptr), 0);
  EXPECT_EQ(a.node_count, 5);
  EXPECT_EQ(a.postal.nodes_left, -1);
  EXPECT_EQ(walk(a.postal, 5), Pairs(5, {7, 7}));
  EXPECT_EQ(last_.exhausted, 1u);
  EXPECT_EQ(walk(a.city, 5), Pairs(5, {300, 300}));
  EXPECT_EQ(a.numbers[0].bytes_left, 0);  // no streams
  EXPECT_EQ(a.numbers[1].bytes_left, 0);
  EXPECT_EQ(a.header_size, 2u + 1 + 2);
  EXPECT_EQ(a.linked_road, -1);
  for (const MDB_place_list& p : a.extra) EXPECT_EQ(p.kind, 255);
}

// Run bytes E3 41: 4 + 32 x 1 = 36 nodes of code 2 (side 1 only, one value).
TEST_F(MdbRoadAddr, RunListsStepNodeByNode) {
  Classic c;
  c.nodes = 50;
  c.postal.mode = 0;
  c.postal.runs = runs({run(2, 0, {5}), Bytes{0xE3, 0x41, 9}, run(3, 3, {1, 2}), run(1, 5), run(1, 6), run(2, 1, {8}),
                        run(1, 4), run(1, 0, {3})});
  c.city.mode = 1;
  c.city.runs = runs({run(40, 0, {600}, 2)});
  const uint32_t at = add(write_classic(c));
  open();
  const MDB_road_rec r = road(at, true, false);
  MDB_road_addr a;
  ASSERT_EQ(MDB_read_road_addr(ctx_.get(), &r, &a, nullptr), 0);
  Pairs want = {{5, 5}, {5, 5}};
  for (int i = 0; i < 36; ++i) want.push_back({5, 9});
  want.insert(want.end(), {{1, 2}, {1, 2}, {1, 2}, {-1, 2}, {-1, -1}, {8, -1}, {8, -1}, {-1, -1}, {3, 3}});
  want.push_back({-1, -1});  // the list is used up
  EXPECT_EQ(walk(a.postal, static_cast<int>(want.size())), want);
  EXPECT_EQ(last_.exhausted, 1u);
  const Pairs cities = walk(a.city, 41);
  EXPECT_EQ(cities[39], (std::pair<int32_t, int32_t>{600, 600}));
  EXPECT_EQ(cities[40], (std::pair<int32_t, int32_t>{-1, -1}));
}

// A classic list of 0x8000 to 0xFFFF bytes keeps its exact count (a 16-bit
// signed count would turn negative): every run is read, then the list ends.
TEST_F(MdbRoadAddr, LongClassicListsCountExactly) {
  const uint32_t sizes[] = {0x8000, 0xFFFF};
  std::vector<uint32_t> at;
  for (uint32_t bytes : sizes) {
    Classic c;
    c.nodes = 1024;
    c.postal.mode = 1;
    std::vector<Bytes> list;
    for (uint32_t i = 0; i < bytes / 2; ++i) list.push_back(run(1, 0, {i & 0xFF}));
    if (bytes % 2) list.push_back(run(1, 4));
    c.postal.runs = runs(list);
    at.push_back(add(write_classic(c)));
  }
  open();
  for (size_t k = 0; k < std::size(sizes); ++k) {
    const uint32_t bytes = sizes[k];
    SCOPED_TRACE(bytes);
    const MDB_road_rec r = road(at[k], true, false);
    MDB_road_addr a;
    ASSERT_EQ(MDB_read_road_addr(ctx_.get(), &r, &a, nullptr), 0);
    EXPECT_EQ(a.postal.bytes_left, bytes);
    EXPECT_EQ(a.header_size, 2 + 2 + bytes);
    const int runs_written = static_cast<int>(bytes / 2 + bytes % 2);
    const Pairs got = walk(a.postal, runs_written + 1);
    for (uint32_t i = 0; i < bytes / 2; ++i) ASSERT_EQ(got[i].first, static_cast<int32_t>(i & 0xFF)) << i;
    EXPECT_EQ(got.back(), (std::pair<int32_t, int32_t>{-1, -1}));
    EXPECT_EQ(last_.exhausted, 1u);
  }
}

// A run that needs more bytes than its list has left ends the list: no
// values are read from the bytes after it.
TEST_F(MdbRoadAddr, RunsPastTheirListEndIt) {
  const struct {
    Bytes list;
    uint32_t length;     // as the header says
    Pairs want;
  } cases[] = {
      {runs({run(1, 0, {4}), run(1, 3, {1, 2})}), 4, {{4, 4}, {-1, -1}, {-1, -1}}},  // needs 3, has 2
      {runs({run(1, 0, {4}), run(40, 0, {9})}), 3, {{4, 4}, {-1, -1}}},            // the second byte of the run is missing
      {runs({run(2, 1, {6})}), 1, {{-1, -1}, {-1, -1}}},                          // the value is missing
      {runs({run(1, 4)}), 1, {{-1, -1}, {-1, -1}}},                               // no values needed: fine
  };
  std::vector<uint32_t> at;
  for (const auto& c : cases) {
    Classic cl;
    cl.nodes = 3;
    cl.postal.mode = 0;
    cl.postal.runs = c.list;
    cl.postal.length = c.length;
    cl.postal.runs.insert(cl.postal.runs.end(), {0xFF, 0xFF});  // what lies after the list
    at.push_back(add(write_classic(cl)));
  }
  open();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const MDB_road_rec r = road(at[i], true, false);
    MDB_road_addr a;
    // The header length and the bytes written differ: the list is cut short.
    ASSERT_EQ(MDB_read_road_addr(ctx_.get(), &r, &a, nullptr), 0);
    EXPECT_EQ(walk(a.postal, static_cast<int>(cases[i].want.size())), cases[i].want) << "case " << i;
  }
}

// Flag E without flag C: no header, but the extra byte is read, with its
// skipped bytes, extra place lists and the second number part.
TEST_F(MdbRoadAddr, ExtraByteWithoutHeader) {
  Classic c;
  c.flag_c = false;
  c.flag_e = true;
  c.skipped = 3;
  PlaceList block;
  block.kind = 2;
  block.block = runs({run(2, 0, {20}, 2), run(1, 2, {30}, 2)});  // 1000 cities: 2-byte values
  PlaceList inl;
  inl.kind = 1;
  inl.value = 700;  // cities 1000 << 3 needs 2 bytes
  inl.width = 2;
  c.places = {block, inl};
  c.second_part = true;
  c.second = Bytes{1, 2, 3, 4, 5};
  c.second_long_length = true;
  c.second_extra = Bytes{0x99};
  const Bytes data = write_classic(c);
  const uint32_t at = add(data);
  open();
  const MDB_road_rec r = road(at, false, true);
  MDB_road_addr a;
  ASSERT_EQ(MDB_read_road_addr(ctx_.get(), &r, &a, nullptr), 0);
  EXPECT_EQ(a.node_count, 0);
  EXPECT_EQ(a.extra_count, 2);
  EXPECT_EQ(a.extra[0].kind, 2);
  EXPECT_EQ(a.extra[0].run.width, 2);
  EXPECT_EQ(a.extra[0].two_bit_kind, 0);
  EXPECT_EQ(a.extra[1].kind, 1);
  EXPECT_EQ(a.extra[1].run.value[0], 701);
  EXPECT_EQ(a.extra[2].kind, 255);
  EXPECT_EQ(a.numbers[0].bytes_left, 0);
  EXPECT_EQ(a.numbers[1].bytes_left, 5);
  EXPECT_EQ(a.numbers[1].block_start, at + data.size() - 6);
  EXPECT_EQ(a.header_size, data.size());
  EXPECT_EQ(a.postal.nodes_left, 0);
  EXPECT_EQ(walk(a.postal, 1), Pairs({{-1, -1}}));
}

// Extra place references: the kind in bits 30-31, the index below; lists
// with the two-bit kind carry it in the value's low bits (values below 4
// none), others take 0 as none.
TEST(MdbAddrPlaceRef, KindsAndNone) {
  MDB_place_list plain{2, 0, {}};
  MDB_place_list two{3, 1, {}};
  const struct {
    MDB_place_list* list;
    int32_t value;
    uint32_t want;
  } cases[] = {
      {&plain, 5, 0x80000005u}, {&plain, 0, 0xFFFFFFFFu}, {&plain, -1, 0xFFFFFFFFu},
      {&two, 9, 0x40000002u},   {&two, 3, 0xFFFFFFFFu},   {&two, 4, 0x00000001u}, {&two, -1, 0xFFFFFFFFu},
  };
  for (const auto& c : cases) {
    c.list->run.value[1] = c.value;
    EXPECT_EQ(MDB_addr_place_ref(c.list, 1), c.want) << c.value;
  }
}

// Label masks of the nodes: a run with mask bytes sets the mask, one without
// shifts it by the road's label count; past the list every label applies.
// The attribute's bit 3 adds the linked road.
TEST_F(MdbRoadAddr, LabelMasksAndLinkedRoad) {
  Classic c;
  c.nodes = 6;
  c.masks = Bytes{0x41, 0x5A, 0x00, 0x80, 0x34, 0x12};
  c.linked = 0x0A0B0C;
  const uint32_t at = add(write_classic(c));
  open();
  const MDB_road_rec r = road(at, true, false, 0x08);
  MDB_road_addr a;
  ASSERT_EQ(MDB_read_road_addr(ctx_.get(), &r, &a, nullptr), 0);
  EXPECT_EQ(a.linked_road, 0x0A0B0C);
  EXPECT_EQ(a.numbers[0].label_mask, 0);   // the attribute's high nibble
  EXPECT_EQ(a.numbers[1].label_mask, 15);
  EXPECT_EQ(a.numbers[0].label_count, 2);
  MDB_cache cache{};
  uint8_t buf[MDB_MASK_CACHE_SIZE];
  ASSERT_EQ(MDB_node_list_cache_init(ctx_.get(), &a.masks, &cache, buf), 0);
  std::vector<int> masks;
  for (int i = 0; i < 6; ++i) {
    ASSERT_EQ(MDB_node_list_next(&a.masks, &cache, 2), 0);
    masks.push_back(MDB_node_list_mask(&a.masks));
  }
  EXPECT_EQ(masks, (std::vector<int>{0xA, 0xA, 0x6, 0x4, 15, 15}));
}

// The classic stream found in the record decodes through the stream reader.
TEST_F(MdbRoadAddr, StreamsHookUpToTheDecoder) {
  vektest::hnw::NumStreamWriter w(0, 24);
  w.header(6, 2, 6, 2, 100, false, 10);
  vektest::hnw::NumStreamWriter::Both b;
  b.d0 = 0, b.s0 = 11, b.d1 = 1, b.s1 = 11;
  w.both(b);
  Classic c;
  c.nodes = 1;
  c.numbers = w.bytes();
  c.numbers_long_length = true;
  const uint32_t at = add(write_classic(c));
  open();
  const MDB_road_rec r = road(at, true, false, 0x30, false);  // flag D clear: side 0 odd
  MDB_road_addr a;
  ASSERT_EQ(MDB_read_road_addr(ctx_.get(), &r, &a, nullptr), 0);
  EXPECT_EQ(a.numbers[0].rule[0], MDB_RULE_ODD);
  EXPECT_EQ(a.numbers[0].rule[1], MDB_RULE_EVEN);
  EXPECT_EQ(a.numbers[0].label_mask, 3);
  MDB_cache cache{};
  uint8_t buf[MDB_NUM_CACHE_SIZE];
  ASSERT_EQ(MDB_num_cache_init(ctx_.get(), &a.numbers[0], &cache, buf), 0);
  ASSERT_EQ(MDB_num_next(ctx_.get(), &a.numbers[0], &cache, MDB_NUM_CLASSIC), 0);
  EXPECT_EQ(a.numbers[0].first[0], 101);
  EXPECT_EQ(a.numbers[0].last[0], 109);
  EXPECT_EQ(a.numbers[0].first[1], 102);
  EXPECT_EQ(a.numbers[0].last[1], 110);
}

// The bit-packed layout: defaults from the road index entry, first runs in
// bit form continued by byte runs, both streams, extra lists covering the
// whole road, the linked road from the record's tail.
TEST_F(MdbRoadAddr, PackedLayout) {
  Packed p;
  p.postal = first_run(3, 3, 77, 1, runs({run(1, 0, {5})}));
  p.city = first_run(40, 0, 0, 2);
  p.numbers[0] = Bytes{1, 2, 3};
  p.numbers[1] = Bytes{4, 5};
  PlaceList pl;
  pl.kind = 3;
  pl.value = 9;
  pl.width = 2;
  p.places = {pl};
  const uint32_t at = add(write_packed(p));
  open();
  packed_map();
  MDB_road_rec r = road(at, true, true);
  r.tail_value = 0x123456;
  const MDB_road_index_entry entry{0, 7, 44, 6};
  MDB_road_addr a;
  ASSERT_EQ(MDB_read_road_addr(ctx_.get(), &r, &a, &entry), 0);
  EXPECT_EQ(a.node_count, 0);
  EXPECT_EQ(a.linked_road, 0x123456);
  EXPECT_EQ(a.postal.width, 1);
  EXPECT_EQ(walk(a.postal, 5), Pairs({{6, 77}, {6, 77}, {6, 77}, {5, 5}, {-1, -1}}));
  EXPECT_EQ(a.city.width, 2);
  const Pairs cities = walk(a.city, 41);
  EXPECT_EQ(cities[39], (std::pair<int32_t, int32_t>{44, 44}));
  EXPECT_EQ(cities[40], (std::pair<int32_t, int32_t>{-1, -1}));
  EXPECT_EQ(a.numbers[0].bytes_left, 3);
  EXPECT_EQ(a.numbers[1].bytes_left, 2);
  EXPECT_EQ(a.numbers[0].label_mask, 255);
  EXPECT_EQ(a.numbers[1].label_mask, 255);
  EXPECT_EQ(a.extra_count, 1);
  EXPECT_EQ(a.extra[0].run.nodes_left, -1);
  EXPECT_EQ(walk(a.extra[0].run, 3), Pairs(3, {10, 10}));
}

// Without lists of its own a packed road keeps the index entry's values for
// the whole road; without an entry it has none.
TEST_F(MdbRoadAddr, PackedDefaults) {
  const uint32_t at = add(write_packed(Packed{}));
  open();
  packed_map();
  const MDB_road_rec r = road(at, true, true);
  const MDB_road_index_entry entry{1, 7, 12, 34};
  MDB_road_addr a;
  ASSERT_EQ(MDB_read_road_addr_packed(ctx_.get(), &r, 2, &a, &entry), 0);
  EXPECT_EQ(walk(a.postal, 3), Pairs(3, {34, 34}));
  EXPECT_EQ(walk(a.city, 3), Pairs(3, {12, 12}));
  ASSERT_EQ(MDB_read_road_addr_packed(ctx_.get(), &r, 2, &a, nullptr), 0);
  EXPECT_EQ(walk(a.postal, 1), Pairs({{-1, -1}}));
  // Asked to look its entry up in a map without a road index: 1.
  EXPECT_EQ(MDB_read_road_addr(ctx_.get(), &r, &a, nullptr), 1);
}

// What the bit-packed layout refuses: a first run of code 5 or 6, a list
// length of 0x8000, a stream of 0x10000 bytes, parts that run past T.
TEST_F(MdbRoadAddr, PackedLayoutRefusesBadData) {
  std::vector<std::pair<const char*, Packed>> cases;
  Packed p;
  p.postal = first_run(1, 5);
  cases.push_back({"code 5", p});
  p.postal = first_run(40, 6);
  cases.push_back({"code 6", p});
  p.postal = first_run(1, 0);
  p.postal->length = 0x8000;
  cases.push_back({"list 0x8000", p});
  p = Packed{};
  p.numbers[1] = Bytes{1};
  p.number_length[1] = 0x10000;
  cases.push_back({"stream 0x10000", p});
  p = Packed{};
  p.numbers[0] = Bytes{1, 2, 3, 4};
  p.total = 4;  // flag byte, length byte and 4 stream bytes: 6
  cases.push_back({"past T", p});
  std::vector<uint32_t> at;
  for (const auto& c : cases) at.push_back(add(write_packed(c.second)));
  p.total = 6;  // exactly T: fine
  const uint32_t fits = add(write_packed(p));
  open();
  packed_map();
  const MDB_road_index_entry entry{0, 7, 1, 1};
  for (size_t i = 0; i < cases.size(); ++i) {
    const MDB_road_rec r = road(at[i], true, true);
    MDB_road_addr a;
    EXPECT_EQ(MDB_read_road_addr(ctx_.get(), &r, &a, &entry), 1) << cases[i].first;
  }
  const MDB_road_rec r = road(fits, true, true);
  MDB_road_addr a;
  EXPECT_EQ(MDB_read_road_addr(ctx_.get(), &r, &a, &entry), 0);
}

// Address data that lies past the sub-file's end answers the read error.
TEST_F(MdbRoadAddr, ReadErrorsPassUp) {
  Classic c;
  c.nodes = 3;
  c.postal = one_value(7, 1);
  const Bytes data = write_classic(c);
  const uint32_t at = add(Bytes(data.begin(), data.begin() + 2));  // the header only
  open();
  MDB_road_addr a;
  MDB_road_rec r = road(at, true, false);
  EXPECT_EQ(MDB_read_road_addr(ctx_.get(), &r, &a, nullptr), 1);
  r = road(0x7FFFFFF0u, true, true);
  EXPECT_EQ(MDB_read_road_addr(ctx_.get(), &r, &a, nullptr), 1);
  r.parts_end = 0xFFFFFFF0u;
  EXPECT_EQ(MDB_read_road_addr(ctx_.get(), &r, &a, nullptr), 1);
  // Lists and streams that start past the sub-file's end get no reader.
  MDB_cache cache{};
  uint8_t buf[MDB_ADDR_CACHE_SIZE];
  MDB_addr_run run{};
  run.start = 0x7FFFFFF0u;
  run.bytes_left = 8;
  EXPECT_EQ(MDB_addr_cache_init(ctx_.get(), &run, &cache, buf), 1);
  MDB_node_list list{0x7FFFFFF0u, 8, 0, 0};
  EXPECT_EQ(MDB_node_list_cache_init(ctx_.get(), &list, &cache, buf), 1);
  MDB_num_stream s;
  MDB_num_init(&s, 0x7FFFFFF0u, 8, 1, 2, 1, 15);
  EXPECT_EQ(MDB_num_cache_init(ctx_.get(), &s, &cache, buf), 1);
}

// Noise as address data: every layout and flag combination decodes or
// refuses it, and every list and stream steps through 1024 nodes within its
// bytes. VEK_ADDR_SEED overrides the seed.
TEST_F(MdbRoadAddr, NoiseNeverCrashes) {
  const char* env = std::getenv("VEK_ADDR_SEED");
  std::mt19937 rng(env ? static_cast<uint32_t>(std::strtoul(env, nullptr, 0)) : 4242u);
  std::vector<uint32_t> at;
  for (int i = 0; i < 60; ++i) {
    Bytes noise(static_cast<size_t>(rng() % 200) + 1);
    for (auto& b : noise) b = static_cast<uint8_t>(rng());
    at.push_back(add(noise));
  }
  open();
  for (size_t i = 0; i < at.size(); ++i) {
    for (int layout = 0; layout < 2; ++layout) {
      if (layout == 1) packed_map();
      const MDB_road_index_entry entry{0, 7, 3, 4};
      MDB_road_rec r = road(at[i], rng() & 1, rng() & 1, static_cast<uint8_t>(rng()), rng() & 1);
      MDB_road_addr a;
      const int rc = MDB_read_road_addr(ctx_.get(), &r, &a, &entry);
      if (rc != 0) continue;
      std::vector<MDB_addr_run*> lists = {&a.postal, &a.city};
      for (int k = 0; k < a.extra_count; ++k) lists.push_back(&a.extra[k].run);
      for (MDB_addr_run* run : lists) {
        MDB_cache c{};
        uint8_t buf[MDB_ADDR_CACHE_SIZE];
        if (MDB_addr_cache_init(ctx_.get(), run, &c, buf) != 0) continue;
        for (int n = 0; n < MDB_ADDR_MAX_NODES; ++n)
          if (MDB_addr_run_next(run, &c) != 0) break;
      }
      for (int s = 0; s < 2; ++s) {
        MDB_cache c{};
        uint8_t buf[MDB_NUM_CACHE_SIZE];
        if (MDB_num_cache_init(ctx_.get(), &a.numbers[s], &c, buf) != 0) continue;
        for (int n = 0; n < MDB_ADDR_MAX_NODES && !a.numbers[s].end_reached; ++n)
          if (MDB_num_next(ctx_.get(), &a.numbers[s], &c, s) != 0) break;
      }
    }
    ctx_->nod.hdr117 = ctx_->nod.hdr121 = 0;
  }
}

}  // namespace
