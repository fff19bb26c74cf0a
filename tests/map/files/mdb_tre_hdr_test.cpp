// The TRE header: fields by header length, levels and subdivision numbering,
// broken level tables, bounds, the map number from the name, the fixed draw
// priority of some old maps; then the level choice and the view window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "map/files/mdb_tre_hdr.h"
#include "map_ctx_sandbox.h"

namespace {

using vektest::Bytes;
using namespace vektest::mapw;
namespace img = vektest::img;

constexpr int32_t kMap = 1;

// A TRE with every optional field set to a recognisable value.
Tre full_tre(uint16_t length) {
  Tre t;
  t.header_length = length;
  t.date.year = 2005;
  t.map_flags = (5u << 13) | (7u << 18) | (1u << 26) | 0x3;
  t.overview[0] = {0x1000, 30, 3, 0x41};
  t.overview[1] = {0x2000, 40, 4, 0x42};
  t.overview[2] = {0x3000, 50, 5, 0x43};
  t.map_number = 0xF7654321;
  t.ext_index = {0x4000, 130, 13, 0x99};  // 10 records: count 9
  t.ext_overview_offset = 0x5000;
  t.ext_overview_rec = 6;
  t.ext_overview_counts[0] = 0xF002;  // low 12 bits: 2
  t.ext_overview_counts[1] = 3;
  t.ext_overview_counts[2] = 4;
  t.level_bits = {23, 0, 19, 17};
  t.level_bits_rec = 2;
  t.hdr206 = 0x5A;
  return t;
}

class MdbTreHdr : public vektest::MapCtxSandbox {
 protected:
  // Mounts TRE sub-files named by the given names, all of map kMap.
  void mount_tres(const std::vector<std::pair<std::string, Tre>>& tres) {
    std::vector<img::SubFile> files;
    for (const auto& [name, tre] : tres) files.push_back(img::make_file(name + ".TRE", write_tre(tre)));
    records().add_separate(kMap);
    mount(files);
  }
  int read(const std::string& name, uint32_t* number = nullptr) {
    MDB_close_map(&ctx_);
    ctx_ = MDB_map_ctx{};
    const std::string full = "0:" + name;
    std::snprintf(ctx_.name, sizeof ctx_.name, "%s", full.c_str());
    ctx_.map_index = kMap;
    uint32_t n = 0;
    const int rc = MDB_read_tre_header(&ctx_, &n);
    if (number) *number = n;
    return rc;
  }
};

// Each optional field exists exactly when the header is longer than its
// threshold (and, for the extended index and overview, dated 2001 or later).
// The lengths are each threshold and the end of the field(s) it guards.
TEST_F(MdbTreHdr, FieldsByHeaderLength) {
  const uint16_t lengths[] = {63, 67, 74, 88, 102, 112, 116, 120, 134, 138, 148, 154, 198, 206, 207};
  std::vector<std::pair<std::string, Tre>> tres;
  for (uint16_t l : lengths) tres.push_back({"T" + std::to_string(l), full_tre(l)});
  Tre old = full_tre(207);
  old.date.year = 2000;
  tres.push_back({"OLD", old});
  mount_tres(tres);

  for (uint16_t l : lengths) {
    SCOPED_TRACE(l);
    uint32_t number = 0;
    ASSERT_EQ(read("T" + std::to_string(l), &number), 0);
    const MDB_tre_block& t = ctx_.tre_hdr;
    EXPECT_EQ(t.map_flags != 0, l > 63);
    EXPECT_EQ(t.draw_group, l > 63 ? 5 : 0);
    EXPECT_EQ(t.draw_priority, l > 63 ? 7 + 64 : 0);
    EXPECT_EQ(t.overview[0].count, l > 74 ? 10 : 0);
    EXPECT_EQ(t.overview_flags[0], l > 74 ? 1 : 0);
    EXPECT_EQ(t.overview[1].count, l > 88 ? 10 : 0);
    EXPECT_EQ(t.overview[1].offset, l > 88 ? 0x2000u : 0u);
    EXPECT_EQ(t.overview[2].rec_size, l > 112 ? 5 : 0);
    EXPECT_EQ(t.overview_flags[2], l > 112 ? 3 : 0);
    if (l > 116) {
      EXPECT_EQ(number, 0x07654321u);  // top 4 bits cleared
    } else {
      EXPECT_EQ(number, MDB_map_number_from_name(2005, 3, 14, 10, 20, ctx_.name));
    }
    EXPECT_EQ(t.ext_index.count, l > 134 ? 9 : 0);
    EXPECT_EQ(t.ext_index.first_subdiv, l > 134 ? 8 - 9 + 1 : 0);
    EXPECT_EQ(t.ext_index.flags, l > 134 ? 0x99u : 0u);
    EXPECT_EQ(t.ext_overview[0].count, l > 148 ? 2 : 0);
    EXPECT_EQ(t.ext_overview[1].offset, l > 148 ? 0x5000u + 2 * 6 : 0u);
    EXPECT_EQ(t.ext_overview[2].offset, l > 148 ? 0x5000u + 5 * 6 : 0u);
    EXPECT_EQ(t.ext_overview[2].count, l > 148 ? 4 : 0);
    EXPECT_EQ(t.draw_bits[0], l > 198 ? 23 : 24);
    EXPECT_EQ(t.draw_bits[1], 22);  // a 0 record keeps the level's own bits
    EXPECT_EQ(t.draw_bits[2], l > 198 ? 19 : 20);
    EXPECT_EQ(t.draw_bits[3], l > 198 ? 17 : 18);
    EXPECT_EQ(t.level_bits[0], 24);
    EXPECT_EQ(t.hdr206, l > 206 ? 0x5A : 0);
  }
  ASSERT_EQ(read("OLD"), 0);
  EXPECT_EQ(ctx_.tre_hdr.ext_index.count, 0);
  EXPECT_EQ(ctx_.tre_hdr.ext_overview[0].count, 0);
  EXPECT_EQ(ctx_.tre_hdr.hdr206, 0x5A);
}

// Levels in any order: counts, first subdivision numbers from the highest
// level down, the hidden-level mask and the level range.
TEST_F(MdbTreHdr, LevelsAndSubdivisionNumbers) {
  Tre t;
  t.levels = {{2, 20, 3}, {0, 24, 10}, {4, 16, 1, true}, {1, 22, 0}};
  mount_tres({{"LEVELS", t}});
  ASSERT_EQ(read("LEVELS"), 0);
  const MDB_tre_block& b = ctx_.tre_hdr;
  EXPECT_EQ(b.subdiv_count, 14);
  EXPECT_EQ(b.first_subdiv[4], 1);
  EXPECT_EQ(b.first_subdiv[3], 0);
  EXPECT_EQ(b.first_subdiv[2], 2);
  EXPECT_EQ(b.first_subdiv[1], 0);  // a level without subdivisions has no numbers
  EXPECT_EQ(b.first_subdiv[0], 5);
  EXPECT_EQ(b.hidden_levels, 0xFFFF & ~0x7u);
  EXPECT_EQ(b.min_level, 0);
  EXPECT_EQ(b.max_level, 4);
  EXPECT_EQ(b.level_bits[2], 20);
  EXPECT_EQ(ctx_.level, 0);
}

// Level tables that would overrun the nine-level arrays or divide by zero
// are read soundly.
TEST_F(MdbTreHdr, BrokenLevelTables) {
  struct Case {
    const char* name;
    Tre tre;
    uint16_t want_count;
    uint8_t want_max;
  };
  Tre many;  // twelve records, the size claiming 0xFFFF bytes
  many.levels.clear();
  for (int i = 0; i < 12; ++i) many.levels.push_back({uint8_t(i % 9), uint8_t(24 - i), 1});
  many.levels_size = 0x1234FFFF;  // the low 16 bits count
  Tre big_z;  // level numbers above 8 and repeated ones
  big_z.levels = {{0, 24, 2}, {12, 10, 5}, {127, 9, 7}, {0, 23, 9}, {8, 12, 1}};
  Tre zero_rec;  // record sizes of 0 everywhere
  zero_rec.overview[0] = {0x100, 50, 0, 0};
  zero_rec.ext_index = {0x200, 50, 0, 0};
  zero_rec.level_bits = {1, 2, 3};
  zero_rec.level_bits_rec = 0;
  zero_rec.level_bits_size = 0xFFFFFFFF;
  Tre small_index;  // an extended index smaller than one record
  small_index.ext_index = {0x200, 5, 13, 0};
  small_index.date.year = 2002;
  Tre long_bits;  // more level-bits records than levels
  long_bits.level_bits = Bytes(40, 9);
  long_bits.levels = {{1, 22, 1}, {2, 20, 1}};
  Case cases[] = {
      {"MANY", many, 9, 8},
      {"BIGZ", big_z, 3, 8},
      {"ZEROREC", zero_rec, 8, 3},
      {"SMALLIDX", small_index, 8, 3},
      {"LONGBITS", long_bits, 2, 2},
  };
  std::vector<std::pair<std::string, Tre>> tres;
  for (const Case& c : cases) tres.push_back({c.name, c.tre});
  mount_tres(tres);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(read(c.name), 0);
    const MDB_tre_block& b = ctx_.tre_hdr;
    EXPECT_EQ(b.subdiv_count, c.want_count);
    EXPECT_EQ(b.max_level, c.want_max);
    for (int z = 0; z < MDB_LEVELS; ++z) EXPECT_LE(b.first_subdiv[z], c.want_count);
  }
  ASSERT_EQ(read("BIGZ"), 0);
  EXPECT_EQ(ctx_.tre_hdr.level_bits[0], 24);  // the first record of level 0 counts
  ASSERT_EQ(read("ZEROREC"), 0);
  EXPECT_EQ(ctx_.tre_hdr.overview[0].count, 0);
  EXPECT_EQ(ctx_.tre_hdr.ext_index.count, 0);
  EXPECT_EQ(ctx_.tre_hdr.draw_bits[0], 24);
  ASSERT_EQ(read("SMALLIDX"), 0);
  EXPECT_EQ(ctx_.tre_hdr.ext_index.count, 0);
  ASSERT_EQ(read("LONGBITS"), 0);
  EXPECT_EQ(ctx_.tre_hdr.draw_bits[0], 0);  // level 0 absent: untouched
  EXPECT_EQ(ctx_.tre_hdr.draw_bits[1], 9);
  EXPECT_EQ(ctx_.tre_hdr.draw_bits[2], 9);
  EXPECT_EQ(ctx_.tre_hdr.draw_bits[3], 0);
}

// Offsets and sizes pointing outside the sub-file answer an error.
TEST_F(MdbTreHdr, OffsetsOutsideTheSubFile) {
  Tre levels_out;
  levels_out.levels_offset = 0x7FFFFF00;
  Tre levels_huge;
  levels_huge.levels_offset = 0xFFFFFFF0;
  Tre bits_out = full_tre(207);
  bits_out.pokes = {poke32(188, 0x00F00000)};
  mount_tres({{"LVLOUT", levels_out}, {"LVLHUGE", levels_huge}, {"BITSOUT", bits_out}});
  for (const char* name : {"LVLOUT", "LVLHUGE", "BITSOUT"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(read(name), 0);
  }
}

// A TRE sub-file shorter than the header block is read as far as it goes;
// one shorter than the common header is refused.
TEST_F(MdbTreHdr, ShortSubFile) {
  Tre t;
  t.header_length = 116;
  t.levels = {{0, 24, 1}};
  Tre tiny;
  tiny.header_length = 14;
  tiny.levels.clear();
  mount_tres({{"SHORT", t}, {"TINY", tiny}});
  ASSERT_EQ(read("SHORT"), 0);
  EXPECT_EQ(ctx_.tre_hdr.subdiv_count, 1);
  EXPECT_NE(read("TINY"), 0);
}

// Bounds: 24-bit values, sign-extended and shifted; east equal to west (the
// whole longitude range) becomes west - 1.
TEST_F(MdbTreHdr, Bounds) {
  Tre t;
  t.north = 0x00FFFF00;
  t.south = -0x10000000;
  t.east = t.west = INT32_MIN;
  mount_tres({{"BOUNDS", t}});
  ASSERT_EQ(read("BOUNDS"), 0);
  EXPECT_EQ(ctx_.bounds.north, 0x00FFFF00);
  EXPECT_EQ(ctx_.bounds.south, -0x10000000);
  EXPECT_EQ(ctx_.bounds.west, INT32_MIN);
  EXPECT_EQ(ctx_.bounds.east, INT32_MAX);
}

// The map number of short headers: digits behind the ':' (an 'I' skipped),
// decimal or hexadecimal, kept to 18 bits with the month's low bits above;
// else the creation time in minutes.
TEST(MdbMapNumber, FromNameOrCreationTime) {
  const auto minutes = [](int mo, int d, int h, int mi) {
    const uint32_t v = uint32_t((((mo - 1) * 31 + d - 1) * 24 + h) * 60 + mi) & 0xFFFF;
    return v ? v : 0xFFFFu;
  };
  struct Case {
    const char* name;
    int month;
    uint32_t want;
  } cases[] = {
      {"0:12345678", 3, (12345678u & 0x3FFFF) + (3u << 18)},
      {"0:12345678", 5, (12345678u & 0x3FFFF) + (1u << 18)},
      {"0:I12345678", 3, (12345678u & 0x3FFFF) + (3u << 18)},
      {"12345678", 2, (12345678u & 0x3FFFF) + (2u << 18)},
      {"7:00C0FFEE", 4, (0xC0FFEEu & 0x3FFFF)},
      {"7:IABC", 1, 0xABCu + (1u << 18)},
      {"7:", 2, 2u << 18},                      // nothing behind the ':'
      {"", 3, minutes(3, 14, 10, 20)},          // no name at all
      {"7:MAP", 3, minutes(3, 14, 10, 20)},
      {"7:12G4", 12, minutes(12, 14, 10, 20)},
      {"7:99999999999", 3, (uint32_t(99999999999ull) & 0x3FFFF) + (3u << 18)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MDB_map_number_from_name(2009, c.month, 14, 10, 20, c.name), c.want) << c.name << " " << c.month;
  EXPECT_EQ(MDB_map_number_from_name(2009, 1, 1, 0, 0, "X:Y"), 0xFFFFu);  // minute 0 of the year
}

// Old maps dated 2001-02-02 draw with priority 71 and group 6, unless their
// word 116 is 2125566 or their value 69 is not 11.
TEST_F(MdbTreHdr, FixedPriorityOfOldMaps) {
  struct Case {
    const char* name;
    Date date;
    uint32_t word116;
    uint16_t value69;
    bool fixed;
  } cases[] = {
      {"FIXED", {2001, 2, 2}, 5, 11, true},
      {"NUMBER", {2001, 2, 2}, 2125566, 11, false},
      {"VALUE", {2001, 2, 2}, 5, 12, false},
      {"DAY", {2001, 2, 3}, 5, 11, false},
      {"YEAR", {2002, 2, 2}, 5, 11, false},
  };
  std::vector<std::pair<std::string, Tre>> tres;
  for (const Case& c : cases) {
    Tre t;
    t.date = c.date;
    t.map_number = c.word116;
    t.map_flags = (3u << 13) | (9u << 18);
    t.pokes = {poke16(69, c.value69)};
    tres.push_back({c.name, t});
  }
  mount_tres(tres);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(read(c.name), 0);
    EXPECT_EQ(ctx_.tre_hdr.draw_priority, c.fixed ? 71 : 9);
    EXPECT_EQ(ctx_.tre_hdr.draw_group, c.fixed ? 6 : 3);
    const Bytes raw = write_tre(tres[i].second);
    EXPECT_EQ(MDB_tre_has_fixed_priority(raw.data()), c.fixed);
  }
}

// The container file's own name replaces the pattern behind the ':'.
TEST_F(MdbTreHdr, TakesTheFileName) {
  mount_tres({{"ABCD", Tre{}}});
  ctx_ = MDB_map_ctx{};
  std::snprintf(ctx_.name, sizeof ctx_.name, "0:????????");
  ctx_.map_index = kMap;
  ASSERT_EQ(MDB_read_tre_header(&ctx_, nullptr), 0);
  EXPECT_STREQ(ctx_.name, "0:ABCD");
  EXPECT_EQ(MDB_take_file_name(&ctx_.tre, &ctx_), 0);
  MDB_map_ctx plain{};
  std::snprintf(plain.name, sizeof plain.name, "ABCD");
  EXPECT_EQ(MDB_take_file_name(&ctx_.tre, &plain), 1);
  EXPECT_STREQ(plain.name, "ABCD");
}

// ---- level choice -----------------------------------------------------------------------

struct LevelSpec {
  uint8_t bits;
  uint16_t subdivs;
  bool hidden;
};

// A context with the given levels 0 .. n-1.
MDB_map_ctx levels_ctx(const std::vector<LevelSpec>& levels) {
  MDB_map_ctx c{};
  c.tre_hdr.hidden_levels = 0xFFFF;
  c.tre_hdr.min_level = 8;
  int z = 0;
  uint16_t next = 1;
  for (const LevelSpec& l : levels) {
    c.tre_hdr.level_bits[z] = c.tre_hdr.draw_bits[z] = l.bits;
    if (l.subdivs) c.tre_hdr.first_subdiv[z] = next;
    next = uint16_t(next + l.subdivs);
    if (!l.hidden) c.tre_hdr.hidden_levels &= uint16_t(~(1u << z));
    c.tre_hdr.min_level = std::min<uint8_t>(c.tre_hdr.min_level, uint8_t(z));
    c.tre_hdr.max_level = uint8_t(z);
    ++z;
  }
  return c;
}

TEST(MdbLevelForScale, ChoiceAndSteps) {
  // Levels 0-2 with 24, 22 and 20 bits; level 3 inherited, no subdivisions.
  const std::vector<LevelSpec> levels{{24, 4, false}, {22, 2, false}, {20, 1, false}, {18, 0, true}};
  struct Case {
    const char* what;
    int wanted, step;
    uint8_t level;
  } cases[] = {
      {"finest wanted", 30, 0, 0},
      {"between levels", 23, 0, 1},
      {"exact", 20, 0, 2},
      {"coarser than all", 10, 0, 2},  // the last usable level below the highest
      {"step up", 30, 1, 1},
      {"step up past the top", 30, 5, 2},
      {"step up from the top", 20, 1, 2},
      {"step down", 20, -1, 1},
      {"step down past the bottom", 20, -9, 0},
  };
  for (const Case& c : cases) {
    MDB_map_ctx ctx = levels_ctx(levels);
    const uint8_t bits = MDB_level_for_scale(&ctx, c.wanted, c.step);
    EXPECT_EQ(ctx.level, c.level) << c.what;
    EXPECT_EQ(bits, ctx.tre_hdr.draw_bits[c.level]) << c.what;
  }
}

TEST(MdbLevelForScale, UnusableLevels) {
  const std::vector<LevelSpec> middle_hidden{{24, 4, false}, {22, 2, true}, {20, 1, false}, {18, 1, true}};
  const std::vector<LevelSpec> top_usable{{24, 4, false}, {22, 2, false}, {20, 1, false}};
  struct Case {
    const char* what;
    std::vector<LevelSpec> levels;
    int wanted, step;
    uint8_t level;
  } cases[] = {
      {"hidden level skipped", middle_hidden, 23, 0, 2},
      {"step down over a hidden level", middle_hidden, 20, -1, 0},
      {"inherited top never chosen", middle_hidden, 5, 3, 2},
      {"usable top not chosen by the bits", top_usable, 5, 0, 1},
      {"usable top by a step", top_usable, 5, 1, 2},
      {"no levels at all", {}, 24, 1, 8},
  };
  for (const Case& c : cases) {
    MDB_map_ctx ctx = levels_ctx(c.levels);
    MDB_level_for_scale(&ctx, c.wanted, c.step);
    EXPECT_EQ(ctx.level, c.level) << c.what;
  }
}

// ---- view window ------------------------------------------------------------------------

TEST(MdbSetViewRect, WindowsAroundAPoint) {
  MDB_map_ctx c{};
  // The equator: no widening.
  MDB_set_view_rect(&c, {0, 0}, 1000, 0);
  EXPECT_EQ(c.view.north, 1000);
  EXPECT_EQ(c.view.south, -1000);
  EXPECT_EQ(c.view.east, 1000);
  EXPECT_EQ(c.view.west, -1000);
  EXPECT_EQ(std::memcmp(&c.outer, MDB_no_rect(), sizeof(MDB_rect)), 0);

  // 60 degrees: the longitude half size doubles.
  const int32_t lat60 = 0x2AAAAAAB;
  MDB_set_view_rect(&c, {lat60, 100000}, 100000, 50000);
  EXPECT_NEAR(c.view.east - 100000, 200000, 2);
  EXPECT_NEAR(100000 - c.view.west, 200000, 2);
  EXPECT_EQ(c.outer.north, lat60 + 50000);
  EXPECT_NEAR(c.outer.east - 100000, 100000, 2);

  // Near the pole: latitudes clamp to +/-2^30 and the longitude half size
  // stays unwidened where widening would overflow.
  MDB_set_view_rect(&c, {0x3FFFFF00, 0}, 0x1000, -5);
  EXPECT_EQ(c.view.north, 0x40000000);
  EXPECT_EQ(c.view.south, 0x3FFFFF00 - 0x1000);
  EXPECT_GE(c.view.east, 0x1000);
  EXPECT_EQ(std::memcmp(&c.outer, MDB_no_rect(), sizeof(MDB_rect)), 0);
  MDB_set_view_rect(&c, {-0x3FFFFFF0, 0}, 0x100, 0);
  EXPECT_EQ(c.view.south, -0x40000000);

  // The 180-degree seam: longitudes wrap.
  MDB_set_view_rect(&c, {0, 0x7FFFFF00}, 0x200, 0);
  EXPECT_EQ(c.view.west, 0x7FFFFD00);
  EXPECT_EQ(c.view.east, static_cast<int32_t>(0x80000100));
}

TEST(MdbTreConstants, NoRectAndRoadTypes) {
  const MDB_rect* r = MDB_no_rect();
  EXPECT_EQ(r->north, static_cast<int32_t>(0xBFFFFFFF));
  EXPECT_EQ(r->east, 0x7FFFFFFF);
  EXPECT_EQ(r->south, static_cast<int32_t>(0xBFFFFFFF));
  EXPECT_EQ(r->west, 0x7FFFFFFF);
  const uint16_t want[] = {1, 2, 3, 4, 5, 6, 8, 9, 11, 10, 12, 7, 13, 14, 15, 16, 17, 18, 19, 22, 27};
  EXPECT_TRUE(std::equal(std::begin(want), std::end(want), MDB_road_line_types()));
}

}  // namespace
