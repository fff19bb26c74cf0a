// Object-type filters: the filter test, the sorted-list look-up, whether an
// open map holds a type that passes a filter (over a written TRE type table),
// and the category ids collected from the maps around a position.
#include <gtest/gtest.h>

#include <vector>

#include "fake_map_set.h"
#include "map/files/mdb_subdiv.h"
#include "map/files/mdb_type_filter.h"
#include "map_ctx_sandbox.h"

namespace {

using vektest::Bytes;
using namespace vektest::mapw;

TEST(MdbTypeFilter, FilterTest) {
  const uint16_t t2f[] = {0x2F};
  const uint32_t m4[] = {0x00000004};
  const uint32_t all[] = {MDB_ALL_SUBTYPES};
  const MDB_type_filter include_masked{t2f, 1, 1, m4};
  const MDB_type_filter include_all{t2f, 1, 1, all};
  const MDB_type_filter exclude_plain{t2f, 1, 0, nullptr};
  const MDB_type_filter exclude_masked{t2f, 1, 0, m4};
  const MDB_type_filter include_empty{t2f, 0, 1, nullptr};
  const MDB_type_filter exclude_empty{t2f, 0, 0, nullptr};
  const MDB_type_filter include_null_list{nullptr, 0, 1, nullptr};
  struct Case {
    const char* what;
    const MDB_type_filter* f;
    uint32_t type, subtype;
    int pass;
  } cases[] = {
      {"include, masked subtype", &include_masked, 0x2F, 2, 1},
      {"include, other subtype", &include_masked, 0x2F, 3, 0},
      {"include, other type", &include_masked, 0x30, 2, 0},
      {"include, subtype beyond 31", &include_masked, 0x2F, 34, 0},
      {"include, all subtypes", &include_all, 0x2F, 40, 1},
      {"exclude without masks, listed", &exclude_plain, 0x2F, 0, 0},
      {"exclude without masks, other", &exclude_plain, 0x30, 0, 1},
      {"exclude masked, masked subtype", &exclude_masked, 0x2F, 2, 0},
      {"exclude masked, other subtype", &exclude_masked, 0x2F, 1, 1},
      {"include with an empty list", &include_empty, 0x2F, 0, 0},
      {"exclude with an empty list", &exclude_empty, 0x2F, 0, 1},
      {"no list at all", &include_null_list, 0x2F, 0, 1},
      {"no filter", nullptr, 0x2F, 0, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(MDB_type_filter_test(c.f, c.type, c.subtype), c.pass) << c.what;
}

TEST(MdbTypeFilter, SortedListFind) {
  const uint16_t list[] = {1, 3, 3, 7, 0x120};
  const uint32_t masks[] = {0x1, 0x6, 0x8, 0x1, 0x10};
  uint32_t index = 99;
  EXPECT_EQ(MDB_type_list_find(3, 0x2, list, masks, 5, &index), 0);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(MDB_type_list_find(0x120, 0x10, list, masks, 5, &index), 0);
  EXPECT_EQ(index, 4u);
  EXPECT_EQ(MDB_type_list_find(1, MDB_ALL_SUBTYPES, list, nullptr, 5, &index), 0);
  EXPECT_EQ(index, 0u);
  // The first equal entry decides.
  EXPECT_EQ(MDB_type_list_find(3, 0x8, list, masks, 5, nullptr), 3);
  EXPECT_EQ(MDB_type_list_find(4, MDB_ALL_SUBTYPES, list, masks, 5, nullptr), 3);
  EXPECT_EQ(MDB_type_list_find(0, MDB_ALL_SUBTYPES, list, masks, 5, nullptr), 3);
  EXPECT_EQ(MDB_type_list_find(0x121, MDB_ALL_SUBTYPES, list, masks, 5, nullptr), 3);
  EXPECT_EQ(MDB_type_list_find(1, MDB_ALL_SUBTYPES, list, masks, 0, nullptr), 3);
  EXPECT_EQ(MDB_type_list_find(1, MDB_ALL_SUBTYPES, nullptr, masks, 5, nullptr), 1);
}

// A map whose TRE lists three line types: 0x01 up to level 3, 0x02 up to
// level 1 and 0x06 at level 0 only; it has no area or point tables.
class MdbMapTypes : public vektest::MapCtxSandbox {
 protected:
  void SetUp() override {
    MapCtxSandbox::SetUp();
    if (HasFatalFailure()) return;
    Map m;
    const Bytes table{0x01, 3, 0x02, 1, 0x06, 0};
    const uint32_t at = static_cast<uint32_t>(write_tre(*m.tre).size());
    m.tre->overview[0] = TreTable{at, static_cast<uint32_t>(table.size()), 2, 0};
    m.tre->tail = table;
    records().add_separate(1);
    mount(separate_files(m));
    ASSERT_EQ(MDB_open_map(&ctx_, "0:????????", nullptr, 1), 0);
  }
  void TearDown() override {
    MDB_type_list_cache_free(&cache_);
    MapCtxSandbox::TearDown();
  }

  // Runs the presence test for the line class with the context's own filter.
  int lines(std::vector<uint16_t> types, uint8_t include, uint8_t level = 0) {
    types_ = std::move(types);
    ctx_.level = level;
    MDB_type_filter& f = ctx_.filters[MDB_CLASS_LINES];
    f = MDB_type_filter{types_.data(), static_cast<uint16_t>(types_.size()), include, nullptr};
    const int r = MDB_map_has_filtered_type(&ctx_, &f, &MDB_type_table_of(&ctx_, MDB_CLASS_LINES),
                                            &MDB_ext_type_table_of(&ctx_, MDB_CLASS_LINES), 4, &cache_);
    // The lister's view of the filter is put back.
    EXPECT_EQ(f.types, types_.data());
    EXPECT_EQ(f.count, types_.size());
    EXPECT_EQ(f.mode, include);
    return r;
  }

  std::vector<uint16_t> types_;
  MDB_type_list_cache cache_{};
};

TEST_F(MdbMapTypes, IncludeAndExcludeAgainstTheMapsTypesAtTheLevel) {
  struct Case {
    std::vector<uint16_t> types;
    uint8_t include, level;
    int answer;
  } cases[] = {
      {{0x06}, 1, 0, 1},
      {{0x20, 0x06}, 1, 0, 1},
      {{0x20}, 1, 0, 0},
      {{0x06}, 1, 1, 0},              // 0x06 exists at level 0 only
      {{0x02}, 1, 1, 1},
      {{0x06}, 1, 0, 1},              // back at level 0 the list is rebuilt
      {{0x01, 0x02, 0x06}, 0, 0, 0},  // everything excluded
      {{0x01}, 0, 0, 1},
      {{0x01, 0x02}, 0, 2, 0},        // only 0x01 reaches level 2
      {{}, 1, 0, 1},                  // an empty filter passes at once
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "level " << int(c.level) << " include " << int(c.include) << " first "
                                    << (c.types.empty() ? -1 : c.types[0]));
    EXPECT_EQ(lines(c.types, c.include, c.level), c.answer);
  }
}

TEST_F(MdbMapTypes, MapsThatCannotBeJudgedAreKept) {
  const uint16_t area[] = {0x03};
  MDB_type_filter f{area, 1, 1, nullptr};
  // The map has no area tables at all: kept.
  EXPECT_EQ(MDB_map_has_filtered_type(&ctx_, &f, &MDB_type_table_of(&ctx_, MDB_CLASS_AREAS),
                                      &MDB_ext_type_table_of(&ctx_, MDB_CLASS_AREAS), 0, &cache_),
            1);
  // A table that belongs to no class: kept.
  const MDB_tre_table stray{10, 1, 2};
  EXPECT_EQ(MDB_map_has_filtered_type(&ctx_, &f, &stray, &stray, 0, &cache_), 1);
  // No map open: nothing to hold.
  MDB_close_map(&ctx_);
  EXPECT_EQ(MDB_map_has_filtered_type(&ctx_, &f, &MDB_type_table_of(&ctx_, MDB_CLASS_LINES),
                                      &MDB_ext_type_table_of(&ctx_, MDB_CLASS_LINES), 0, &cache_),
            0);
}

// ---- category coverage -----------------------------------------------------------------------

class MdbCategories : public testing::Test {
 protected:
  static constexpr MDB_rect kNear{1000, 1000, -1000, -1000};
  static constexpr MDB_rect kFar{0x20001000, 0x20001000, 0x20000000, 0x20000000};
  static constexpr uint32_t kListed = 0x80000000;

  int collect(uint32_t capacity, int32_t half = 100) {
    ids_.assign(capacity, 0x1234);
    masks_.assign(capacity, 0x5555);
    count_ = capacity;
    return MDB_collect_categories_near({0, 0}, half, ids_.data(), masks_.data(), &count_);
  }

  vektest::FakeMapSet set_;
  std::vector<uint16_t> ids_;
  std::vector<uint32_t> masks_;
  uint32_t count_ = 0;
};

TEST_F(MdbCategories, RunsRepeatedRunsAndEmptyRuns) {
  // Map 0: ids 5 and 9; map 1 repeats them with masks of its own; map 2 has
  // none; map 3: id 3.
  set_.categories[0] = {{{kNear, kNear, kNear, kNear},
                         {kListed, kListed, kListed, kListed},
                         {5, 0x8009, 0xFFFE, 0xFFFF, 0x8003},
                         {0x1, 0x2, 0x10, 0x20, 0x4}}};
  EXPECT_EQ(collect(6), 0);
  EXPECT_EQ(count_, 3u);
  EXPECT_EQ(ids_, (std::vector<uint16_t>{5, 9, 3, 0xFFFF, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(masks_, (std::vector<uint32_t>{0x11, 0x22, 0x4, 0, 0, 0}));
}

TEST_F(MdbCategories, WhichMapsTakePart) {
  // Map 0 far away, map 1 near but not listed, map 2 near and listed.
  set_.categories[4] = {{{kFar, kNear, kNear}, {kListed, 0, kListed}, {0x8001, 0x8002, 0x8003}, {1, 2, 4}}};
  EXPECT_EQ(collect(4), 0);
  EXPECT_EQ(count_, 1u);
  EXPECT_EQ(ids_[0], 3);

  // While the lists are incomplete an unlisted map takes part by its bounds.
  set_.state = 1;
  EXPECT_EQ(collect(4), 0);
  EXPECT_EQ(ids_, (std::vector<uint16_t>{2, 3, 0xFFFF, 0xFFFF}));

  // The whole-world half-size takes every map without box tests.
  set_.state = 2;
  EXPECT_EQ(collect(4, MDB_EVERY_MAP), 0);
  EXPECT_EQ(ids_, (std::vector<uint16_t>{1, 2, 3, 0xFFFF}));
}

TEST_F(MdbCategories, OverflowKeepsTheFirstIds) {
  set_.categories[0] = {{{kNear, kNear}, {kListed, kListed}, {1, 2, 3, 4, 0x8005, 0x8006}, {1, 1, 1, 1, 1, 1}}};
  EXPECT_EQ(collect(4), 2);
  EXPECT_EQ(count_, 4u);
  EXPECT_EQ(ids_, (std::vector<uint16_t>{1, 2, 3, 4}));
  // Without room at all, the first id overflows.
  EXPECT_EQ(collect(0), 2);
  EXPECT_EQ(count_, 0u);
}

TEST_F(MdbCategories, BrokenBlocksStopWithoutReadingPastThem) {
  struct Case {
    const char* what;
    std::vector<uint16_t> ids;
    std::vector<uint32_t> masks;
    std::vector<uint16_t> want;
  } cases[] = {
      {"a run without its last entry", {0x8001, 2, 3}, {1, 1, 1}, {1}},
      {"masks run out", {0x8001, 0x8002}, {1}, {1}},
      {"ids run out before the maps", {0x8001}, {1}, {1}},
      {"a repeat of nothing", {0xFFFE, 0x8002}, {1}, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_.categories[0] = {{{kNear, kNear}, {kListed, kListed}, c.ids, c.masks}};
    EXPECT_EQ(collect(3), 0);
    ids_.resize(count_);
    EXPECT_EQ(ids_, c.want);
  }
}

}  // namespace
