// Map contexts and map choice: switching a context to the map it holds,
// choosing the best map at a point by the level it serves, priority, finest
// level and kind, base map against detail maps when zoomed out and in, the
// second-pass maps, the candidate list, the search that refuses maps without
// coverage, the CRC of the map-list check and the map-update notices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_map_set.h"
#include "geo/geo_shift.h"
#include "gps/pvt_state_intf.h"
#include "kernel/nvm_intf.h"
#include "map/files/mdb_map_choice.h"
#include "map_ctx_sandbox.h"
#include "nav/nav_map_intf.h"
#include "text/syc_intf.h"

namespace {

using vektest::FakeMap;
using vektest::FakeMapSet;
using namespace vektest::mapw;

constexpr GEO_pos_semi kPoint{0, 0};

// Map indices: product in the top byte.
constexpr int32_t base(int n) { return n; }
constexpr int32_t detail(int n) { return 0x03000000 + n; }
constexpr int32_t other(int n) { return 0x05000000 + n; }

int32_t choose(uint8_t bits, uint8_t* finest = nullptr, int mode = MDB_CHOOSE_ANY) {
  uint8_t f = 0;
  const int32_t r = MDB_choose_map_at_point(kPoint, bits, nullptr, 0, &f, mode, nullptr, 0, nullptr);
  if (finest != nullptr) *finest = f;
  return r;
}

TEST(MdbMapChoice, NoMapsNoChoice) {
  FakeMapSet set;
  uint8_t finest = 9;
  EXPECT_EQ(choose(20, &finest), -1);
  EXPECT_EQ(finest, 0);
}

TEST(MdbMapChoice, MapsServingTheLevelByPriorityThenFinestBits) {
  struct Case {
    const char* what;
    std::vector<uint8_t> a_levels;
    uint8_t a_priority;
    std::vector<uint8_t> b_levels;
    uint8_t b_priority;
    uint8_t wanted;
    bool b_wins;
  } cases[] = {
      {"higher priority wins", {24, 18}, 1, {22, 16}, 2, 20, true},
      {"higher priority wins when walked first", {22, 16}, 2, {24, 18}, 1, 20, false},
      {"equal priority: the finer finest level", {24, 18}, 1, {22, 16}, 1, 20, false},
      {"equal priority: the finer finest level walked later", {22, 16}, 1, {24, 18}, 1, 20, true},
      {"a map serving the level beats a finer one that does not", {24, 21}, 5, {20, 14}, 0, 18, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeMapSet set;
    set.add(detail(1), c.a_levels, c.a_priority);
    set.add(detail(2), c.b_levels, c.b_priority);
    uint8_t finest = 0;
    EXPECT_EQ(choose(c.wanted, &finest), c.b_wins ? detail(2) : detail(1));
    EXPECT_EQ(finest, std::max(c.a_levels[0], c.b_levels[0]));
  }
}

TEST(MdbMapChoice, BaseMapWinsZoomedOutDetailMapsWinZoomedIn) {
  // A base map and a detail map with equal priority, equal coarsest bits
  // (zoomed out) or equal finest bits (zoomed in); whichever is walked first.
  for (uint32_t base_product : {0u, 5u}) {
    SCOPED_TRACE(base_product);
    FakeMapSet set;
    set.base_product = base_product;
    const int32_t b = base_product == 0 ? base(1) : other(1);
    set.add(b, {24, 14});
    set.add(detail(1), {24, 14});
    EXPECT_EQ(choose(10), b) << "zoomed out";
    EXPECT_EQ(choose(26), detail(1)) << "zoomed in";
  }
}

TEST(MdbMapChoice, KindAndProductRules) {
  // Between maps serving the level equally, kinds 17 and 22 beat 12, 19, 25.
  for (uint16_t general : {12, 19, 25}) {
    FakeMapSet set;
    set.add(detail(1), {24, 16}, 0, 22);
    set.add(detail(2), {24, 16}, 0, general);
    EXPECT_EQ(choose(20), detail(1)) << general;
  }
  // The same kind from different families: the larger product number.
  FakeMapSet set;
  set.add(detail(1), {24, 16}, 0, 5, 1);
  set.add(other(1), {24, 16}, 0, 5, 2);
  EXPECT_EQ(choose(20), other(1));
  set.maps[other(1)].info.family = 1;  // same family: the first stays
  EXPECT_EQ(choose(20), detail(1));
}

// A loaded shifted-map set with a shift routine that moves every position
// one unit, and a GPS fix of a given state.
class ShiftWorld : public GEO_shift_env, public PVT_state_least_services {
 public:
  ShiftWorld() {
    GEO_cn_shift_reset();
    GEO_set_shift_env(this);
    PVT_set_state_services(this);
  }
  ~ShiftWorld() override {
    GEO_set_shift_env(nullptr);
    PVT_set_state_services(nullptr);
    GEO_cn_shift_reset();
    g_syc_least.gps_mode.store(9);
  }
  int shift_maps_loaded() override { return 1; }
  uint8_t shift_map_flags() override { return 0; }
  uint32_t map_set_serial() override { return 1; }
  GEO_shift_fn load_shift_module() override { return &routine; }
  int32_t get_fix_state() override { return fix; }

  // Makes the last GPS position shifted (or not).
  static void shift_position(bool shifted) {
    if (!shifted) {
      GEO_cn_shift_reset();
      return;
    }
    GEO_pos_rad p{0.5, 2.0};
    GEO_cn_shift_pos(&p, nullptr, nullptr, nullptr);
  }

  int32_t fix = 3;

 private:
  static int32_t routine(int32_t mode, int32_t lon, int32_t lat, int32_t, int32_t, uint32_t, int32_t* out_lon,
                         int32_t* out_lat) {
    if (mode == 0) return GEO_CN_PROBE_ANSWER;
    *out_lon = lon + 1;
    *out_lat = lat + 1;
    return 0;
  }
};

TEST(MdbMapChoice, MainlandMapsFollowTheShiftOfThePosition) {
  ShiftWorld world;
  FakeMapSet set;
  // The later map wins by priority unless the shift rule drops it.
  struct Case {
    const char* what;
    uint16_t first_kind, later_kind;
    bool shifted;
    int32_t fix;
    uint8_t gps_mode;
    bool later_dropped;
  } cases[] = {
      {"shifted map while the position is not shifted", 17, 28, false, 3, 0, true},
      {"shifted map with a shifted position", 17, 28, true, 3, 0, false},
      {"unshifted map with a shifted position", 28, 17, true, 3, 0, true},
      {"unshifted map while the position is not shifted", 28, 17, false, 3, 0, false},
      {"no fix", 17, 28, false, 2, 0, false},
      {"GPS off", 17, 28, false, 3, 2, false},
      {"another kind", 17, 22, false, 3, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set.maps.clear();
    set.add(detail(1), {24, 16}, 0, c.first_kind);
    set.add(detail(2), {24, 16}, 5, c.later_kind);
    ShiftWorld::shift_position(c.shifted);
    ASSERT_EQ(GEO_cn_shift_done(), c.shifted ? 1 : 0);
    world.fix = c.fix;
    g_syc_least.gps_mode.store(c.gps_mode);
    EXPECT_EQ(choose(20), c.later_dropped ? detail(1) : detail(2));
  }
}

TEST(MdbMapChoice, MapsThatDoNotTakePart) {
  FakeMapSet set;
  FakeMap& m = set.add(detail(1), {24, 16});
  EXPECT_EQ(choose(20), detail(1));
  m.info.kind = 33;
  EXPECT_EQ(choose(20), -1) << "kind 33";
  m.info.kind = 0;
  m.shown = false;
  EXPECT_EQ(choose(20), -1) << "hidden";
  EXPECT_EQ(choose(20, nullptr, MDB_CHOOSE_MODE0), detail(1)) << "mode 0 takes hidden maps";
  m.shown = true;
  m.info.flags = MDB_MAP_SELECT_MODE1;
  EXPECT_EQ(choose(20, nullptr, MDB_CHOOSE_MODE0), -1);
  EXPECT_EQ(choose(20, nullptr, MDB_CHOOSE_MODE1), detail(1));
  m.info.flags = 0;
  EXPECT_EQ(choose(20, nullptr, MDB_CHOOSE_MODE1), -1);
  EXPECT_EQ(choose(20), detail(1)) << "from mode 3 on no flag is tested";

  // Bounds: the point outside, unless a given rectangle overlaps them.
  m.info.bounds = MDB_rect{2000, 2000, 1000, 1000};
  EXPECT_EQ(choose(20), -1);
  const MDB_rect near{1500, 1500, -10, -10};
  EXPECT_EQ(MDB_choose_map_at_point(kPoint, 20, nullptr, 0, nullptr, MDB_CHOOSE_ANY, nullptr, 0, &near), detail(1));
}

TEST(MdbMapChoice, SecondPassMapsOnlyWithoutOtherCandidates) {
  FakeMapSet set;
  set.add(detail(1), {24, 16}, 9).info.flags |= MDB_MAP_SECOND_PASS;
  FakeMap& plain = set.add(detail(2), {20, 12}, 0);
  EXPECT_EQ(choose(20), detail(2));
  plain.info.bounds = MDB_rect{2000, 2000, 1000, 1000};
  EXPECT_EQ(choose(20), detail(1));
}

TEST(MdbMapChoice, NoLevelNearTheWantedResolution) {
  FakeMapSet set;
  FakeMap& m = set.add(detail(1), {24, 16});
  EXPECT_EQ(choose(12), detail(1));  // 12 + 4 is not below 16
  EXPECT_EQ(choose(11), -1);
  for (uint16_t kind : {6, 7, 16, 30}) {
    m.info.kind = kind;
    EXPECT_EQ(choose(11), detail(1)) << kind;
  }
  m.info.kind = 0;
  set.base_product = 3;  // a base map is always near enough
  EXPECT_EQ(choose(2), detail(1));
}

TEST(MdbMapChoice, CandidateListPutsTheCurrentFamilyFirst) {
  FakeMapSet set;
  const int32_t current = detail(10);
  set.add(detail(1), {24, 16}, 0, 0, 1);   // X
  set.add(detail(2), {24, 16}, 0, 0, 7);   // Y, the current map's family
  set.add(detail(3), {24, 16}, 0, 0, 2);   // Z
  set.add(detail(4), {24, 16}, 0, 0, 7);   // W, the current map's family
  set.add(current, {24, 16}, 99, 0, 7);    // best of all, but it is the current map
  int32_t list[4];
  uint8_t finest = 0;
  const int32_t r = MDB_choose_maps_near(kPoint, 20, &finest, MDB_CHOOSE_ANY, list, 4, nullptr, current);
  EXPECT_EQ(r, detail(1));
  EXPECT_EQ(list[0], current);
  EXPECT_EQ(list[1], detail(4));
  EXPECT_EQ(list[2], detail(2));
  EXPECT_EQ(list[3], detail(1));  // Z fell off the end
  // Without a current map the candidates fill the list in walking order.
  MDB_choose_maps_near(kPoint, 20, &finest, MDB_CHOOSE_ANY, list, 4, nullptr, -1);
  EXPECT_EQ(list[0], detail(1));
  EXPECT_EQ(list[3], detail(4));
}

TEST(MdbMapChoice, TriedBitmapSkipsAndMarksMaps) {
  FakeMapSet set;
  set.add(detail(1), {24, 16}, 2);
  set.add(detail(2), {24, 16}, 1);
  set.add(detail(3), {24, 16}, 0);
  uint8_t tried[1] = {0};
  const auto pick = [&] { return MDB_choose_map_at_point(kPoint, 20, tried, 1, nullptr, 3, nullptr, 0, nullptr); };
  EXPECT_EQ(pick(), detail(1));
  EXPECT_EQ(tried[0], 0x01);
  EXPECT_EQ(pick(), detail(2));
  EXPECT_EQ(pick(), detail(3));
  EXPECT_EQ(tried[0], 0x07);
  EXPECT_EQ(pick(), -1);
}

TEST(MdbMapChoice, Crc32) {
  EXPECT_EQ(MDB_crc32(0xFFFFFFFF, "abc", 3), 0x9B73448Cu);
  EXPECT_EQ(MDB_crc32(0xFFFFFFFF, "123456789", 9), 0x0376E6E7u);
  EXPECT_EQ(MDB_crc32(0x12345678, "", 0), 0x12345678u);
  // The update runs on: two pieces give the whole.
  EXPECT_EQ(MDB_crc32(MDB_crc32(0xFFFFFFFF, "1234", 4), "56789", 5), 0x0376E6E7u);
}

// ---- contexts ------------------------------------------------------------------------------

// A coverage search whose answer a test sets, counting its calls.
class FakeCoverage : public NAV_map_services {
 public:
  FakeCoverage() { NAV_set_map_services(this); }
  ~FakeCoverage() override { NAV_set_map_services(nullptr); }
  int answer = 3;
  std::vector<uint32_t> maps;  // map numbers searched
  int nearest_object_with_ctx(MDB_map_ctx* ctx, GEO_pos_semi, MDB_object_rec*, uint32_t) override {
    maps.push_back(ctx->map_number);
    return answer;
  }
};

class MdbCtxOpen : public vektest::MapCtxSandbox {
 protected:
  static constexpr uint32_t kTreNumber = 0x0123ABCD;

  // One written map, opened through every index the test adds (all product
  // 0, so all named "0:????????").
  void mount_map(uint32_t tre_number = kTreNumber) {
    Map m;
    m.tre->map_number = tre_number;
    mount(separate_files(m));
  }
  FakeMap& add(int32_t index, std::vector<uint8_t> levels, uint8_t priority = 0) {
    records().add_separate(index);
    FakeMap& m = set_.add(index, std::move(levels), priority);
    m.info.map_id = kTreNumber;
    return m;
  }

  FakeMapSet set_;
};

TEST_F(MdbCtxOpen, SwitchingToTheHeldMapIsANoOp) {
  mount_map();
  add(1, {24, 16});
  ASSERT_EQ(MDB_ctx_open_map(&ctx_, 1), 0);
  EXPECT_EQ(ctx_.map_number, kTreNumber);
  EXPECT_EQ(ctx_.map_index, 1);
  const void* tre = ctx_.tre.ptr;
  const void* rgn = ctx_.rgn.ptr;
  ctx_.level = 3;  // a reopen would reset the level
  EXPECT_EQ(MDB_ctx_open_map(&ctx_, 1), 0);
  EXPECT_EQ(ctx_.tre.ptr, tre);
  EXPECT_EQ(ctx_.rgn.ptr, rgn);
  EXPECT_EQ(ctx_.level, 3);

  // Another map id: closed and reopened.
  set_.maps[1].info.map_id = 0x777;
  EXPECT_EQ(MDB_ctx_open_map(&ctx_, 1), 0);
  EXPECT_EQ(ctx_.level, 0);

  // No map: the context is left empty.
  for (int32_t index : {-1, 2}) {
    ASSERT_EQ(MDB_ctx_open_map(&ctx_, 1), 0);
    EXPECT_EQ(MDB_ctx_open_map(&ctx_, index), 1);
    EXPECT_TRUE(all_closed(ctx_));
    EXPECT_EQ(ctx_.map_number, 0u);
  }
}

TEST_F(MdbCtxOpen, SmallTreMapNumbersAreReplacedByTheRecordsMapId) {
  mount_map(0x1234);
  add(1, {24, 16}).info.map_id = 0x00ABCDEF;
  ASSERT_EQ(MDB_ctx_open_map(&ctx_, 1), 0);
  EXPECT_EQ(ctx_.map_number, 0x00ABCDEFu);
}

TEST_F(MdbCtxOpen, FailingOpenLeavesTheContextClosed) {
  mount_map();
  add(1, {24, 16});
  set_.add(2, {24, 16});  // a record but no sub-files on any disk
  ASSERT_EQ(MDB_ctx_open_map(&ctx_, 1), 0);
  EXPECT_NE(MDB_ctx_open_map(&ctx_, 2), 0);
  EXPECT_TRUE(all_closed(ctx_));
}

TEST_F(MdbCtxOpen, FindMapRefusesMapsWithoutCoverage) {
  mount_map();
  FakeCoverage coverage;
  // Map 1 is the best but needs the exact test. Distinct map ids, so every
  // switch opens the map.
  FakeMap& best = add(1, {24, 16}, 2);
  best.info.flags |= MDB_MAP_EXACT_COVERAGE;
  best.info.map_id = 0x0100;
  add(2, {24, 16}, 1).info.map_id = 0x0200;
  add(3, {24, 16}, 0).info.map_id = 0x0300;
  const MDB_map_search search{nullptr, 0, MDB_CHOOSE_ANY};
  uint8_t finest = 0;

  coverage.answer = 3;
  EXPECT_EQ(MDB_find_map_at_point(&ctx_, kPoint, &search, 20, &finest), 2);
  EXPECT_EQ(ctx_.map_index, 2);
  EXPECT_EQ(coverage.maps.size(), 1u);

  coverage.answer = 0;
  EXPECT_EQ(MDB_find_map_at_point(&ctx_, kPoint, &search, 20, &finest), 1);
  EXPECT_EQ(ctx_.map_index, 1);
  EXPECT_TRUE(MDB_map_covers_point(&ctx_, 1, kPoint, nullptr, 0));

  // The second-pass flag excuses the exact test.
  coverage.answer = 3;
  EXPECT_FALSE(MDB_map_covers_point(&ctx_, 1, kPoint, nullptr, 0));
  set_.maps[1].info.flags |= MDB_MAP_SECOND_PASS;
  EXPECT_TRUE(MDB_map_covers_point(&ctx_, 1, kPoint, nullptr, 0));
  EXPECT_FALSE(MDB_map_covers_point(&ctx_, 1, {0x20000000, 0}, nullptr, 0)) << "outside its bounds";
  EXPECT_FALSE(MDB_map_covers_point(&ctx_, 9, kPoint, nullptr, 0)) << "no such map";

  // Every map refused: none.
  for (int i : {1, 2, 3}) set_.maps[i].info.flags = MDB_MAP_EXACT_COVERAGE;
  EXPECT_EQ(MDB_find_map_at_point(&ctx_, kPoint, &search, 20, &finest), -1);
}

// ---- map-update notices --------------------------------------------------------------------

class MdbNotice : public vektest::KernelSandbox {
 protected:
  void SetUp() override {
    KernelSandbox::SetUp();
    if (HasFatalFailure()) return;
    NVM_start();
  }
  void TearDown() override {
    NVM_shutdown();
    KernelSandbox::TearDown();
  }

  // A record {due time, product code, wide name + terminator, extra bytes}.
  static std::string record(uint32_t due, const std::u16string& name, const std::string& extra = "") {
    std::string r(8, '\0');
    std::memcpy(r.data(), &due, 4);
    std::memcpy(r.data() + 4, "PRD1", 4);
    for (char16_t c : name + u'\0') {
      r.push_back(char(c & 0xFF));
      r.push_back(char(c >> 8));
    }
    return r + extra;
  }
  static void put(const std::string& r) {
    NVM_cursor cursor = nullptr;
    NVM_set_tag(4466, r.data(), static_cast<uint32_t>(r.size()), &cursor);
  }
  static std::vector<std::string> records() {
    std::vector<std::string> out;
    NVM_cursor cursor = nullptr;
    for (int n; (n = NVM_get_tag(4466, &cursor)) >= 0;) out.emplace_back(static_cast<const char*>(cursor), n);
    return out;
  }
};

TEST_F(MdbNotice, SetsTheDueTimeOfTheNamedRecordOnly) {
  const std::string tail(9000, 'x');  // a long record keeps all of it
  put(record(100, u"Alpha"));
  put(record(200, u"Beta", tail));
  put(std::string("\x01\x02\x03", 3));  // too short to hold a name
  EXPECT_EQ(MDB_set_update_notice_time(u"Beta", 0xA0B0C0D0), 0);
  const std::vector<std::string> r = records();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], record(100, u"Alpha"));
  EXPECT_EQ(r[1], record(0xA0B0C0D0, u"Beta", tail));
  EXPECT_LT(MDB_set_update_notice_time(u"Gamma", 5), 0);
  EXPECT_LT(MDB_set_update_notice_time(u"Alph", 5), 0);  // a prefix is another name
}

}  // namespace
