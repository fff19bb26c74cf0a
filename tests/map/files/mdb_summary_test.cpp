// The map summary: each feature flag from a map written to set it, the
// header bytes by TRE header length, the notice offsets, the listed levels
// with the elevation value, the marine bit, and the date from the TRE or,
// for data class 18, from the LBL information table.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "map/files/mdb_summary.h"
#include "map_ctx_sandbox.h"
#include "mapview/dem_level_intf.h"

namespace {

using vektest::Bytes;
using namespace vektest::mapw;
namespace img = vektest::img;

// Elevation levels by map level.
class FakeDemLevels : public DEM_level_services {
 public:
  // Elevation value per map level; a level missing from the map makes level_value return false and
  // leaves the output untouched.
  std::map<uint8_t, uint32_t> values;
  bool level_value(const MDB_map_ctx*, uint8_t z, uint32_t* value) override {
    const auto it = values.find(z);
    if (it == values.end()) return false;
    *value = it->second;
    return true;
  }
};

// The information table's dates, or its absence (rc).
class FakeInfo : public MDB_info_services {
 public:
  int rc = 0;
  MDB_info_date first{}, second{};
  // Both dates are written out before rc is returned, so the reader gets them even when rc marks
  // the table as absent.
  int info_dates(MDB_map_ctx*, MDB_info_date* a, MDB_info_date* b) override {
    *a = first;
    *b = second;
    return rc;
  }
};

// A map with TRE, RGN and LBL only.
Map bare() {
  Map m;
  // Dropping NET and NOD keeps road and routing flags off, so each feature case below turns on
  // only what its own maker adds.
  m.net.reset();
  m.nod.reset();
  return m;
}

// Where the TRE tail starts in a separate ".TRE".
uint32_t tre_tail_at(const Tre& t) { return t.header_length + 4u * uint32_t(t.levels.size()); }

class MdbSummary : public vektest::MapCtxSandbox {
 protected:
  // Both hooks are cleared because the fakes a test installs are its own locals; a pointer left
  // behind would outlive them and reach the next test.
  void TearDown() override {
    DEM_set_level_services(nullptr);
    MDB_set_info_services(nullptr);
    MapCtxSandbox::TearDown();
  }

  // Mounts the maps as map indices 1, 2 ... named "S0000001" ...
  void mount_maps(std::vector<Map> maps, const std::vector<bool>& combined = {}) {
    std::vector<img::SubFile> files;
    for (size_t i = 0; i < maps.size(); ++i) {
      // Maps get their names here, so callers pass unnamed maps and the index fixes the name.
      maps[i].name = name(i);
      // A combined list shorter than the maps counts the missing entries as separate, so the
      // default empty list mounts every map as separate sub-files.
      const bool gmp = i < combined.size() && combined[i];
      if (gmp) {
        // Record indices start at 1, matching the int32_t(i + 1) that summarize opens with.
        records().add_combined(int32_t(i + 1));
        add(files, gmp_files(maps[i]));
      } else {
        records().add_separate(int32_t(i + 1));
        add(files, separate_files(maps[i]));
      }
    }
    mount(files);
  }

  // Opens map i and reads its summary; a failed open fails the test.
  int summarize(size_t i, MDB_map_summary* s, uint32_t capacity = 0, uint32_t* notices = nullptr) {
    // Closing first lets the same ctx_ be reused across calls; tests call summarize again and
    // again on one fixture.
    MDB_close_map(&ctx_);
    const std::string n = "0:" + name(i);
    const int rc = MDB_open_map(&ctx_, n.c_str(), nullptr, int32_t(i + 1));
    EXPECT_EQ(rc, 0) << n;
    // -1 is distinct from the reader's own return codes (0, 1 and 3 in these tests), so a failed
    // open can't pass as an expected result.
    if (rc != 0) return -1;
    return MDB_read_map_summary(&ctx_, s, capacity, notices);
  }

  static std::string name(size_t i) {
    char b[32];
    // For i = 0 this yields "S0000001": the index plus one, padded to seven digits.
    std::snprintf(b, sizeof b, "S%07zu", i + 1);
    return b;
  }
};

// A TRE type table of three-byte records {type, highest level, subtype}.
Bytes type_records(const std::vector<uint8_t>& types) {
  Bytes b;
  // Highest level and subtype are both 0, so only the type byte varies between records.
  for (uint8_t t : types) b.insert(b.end(), {t, 0, 0});
  return b;
}

// Point types in the classic table (types below 256) and the extended one.
void point_types(Map* m, const std::vector<uint8_t>& classic, const std::vector<uint8_t>& ext) {
  Tre& t = *m->tre;
  const Bytes c = type_records(classic), e = type_records(ext);
  const uint32_t at = tre_tail_at(t);
  // Entry 2 of the overview table is the point table: offset, byte size, record size 3 and a last
  // field of 0.
  if (!classic.empty()) t.overview[2] = {at, uint32_t(c.size()), 3, 0};
  if (!ext.empty()) {
    // The extended records sit right after the classic ones and are counted in records, not bytes;
    // e.g. classic {14, 5} fill 6 bytes, so one extended type starts at at + 6 with count 1.
    t.ext_overview_offset = at + uint32_t(c.size());
    t.ext_overview_rec = 3;
    t.ext_overview_counts[2] = uint16_t(ext.size());
  }
  // The tail is replaced, not appended to, so the point tables must be the only tail data of that
  // map.
  t.tail = c;
  t.tail.insert(t.tail.end(), e.begin(), e.end());
}

TEST_F(MdbSummary, EachFeatureFlagFromItsHeader) {
  struct Case {
    const char* name;
    std::function<void(Map&)> make;
    uint32_t features;
    uint8_t tre_flags = 0;
  };
  // Section k gets two records of rec bytes each, all zero, which is enough for the section to
  // count as present.
  auto lbl_section = [](int k, uint16_t rec) {
    return [k, rec](Map& m) { m.lbl->sections[k] = LblSection{Bytes(2u * rec, 0), rec, 0, {}, {}}; };
  };
  // s1 and s2 start empty so a NET case sets just the one field under test; assigning m.net also
  // adds the NET that bare() removed.
  auto net = [](std::function<void(Net&)> f) {
    return [f](Map& m) {
      Net n;
      n.s1.clear();
      n.s2.clear();
      f(n);
      m.net = n;
    };
  };
  auto map_flags = [](uint32_t w) { return [w](Map& m) { m.tre->map_flags = w; }; };
  const std::vector<Case> cases = {
      {"bare", [](Map&) {}, 0},
      {"cities", lbl_section(4, 3), MDB_SUM_CITIES | MDB_SUM_CITY_DATA},
      {"cities, place flag bit 1 clear",
       [&](Map& m) {
         // Same city section as the case above, but byte72 = 0x80 drops MDB_SUM_CITIES and keeps
         // MDB_SUM_CITY_DATA.
         lbl_section(4, 3)(m);
         m.lbl->byte72 = 0x80;
       },
       MDB_SUM_CITY_DATA},
      {"plain roads", net([](Net& n) { n.s1 = Bytes(8, 1); }), MDB_SUM_ROADS},
      {"bit-packed roads", net([](Net& n) { n.word71 = 16; }), MDB_SUM_ROADS},
      {"sorted roads",
       net([](Net& n) {
         n.s3 = Bytes(6, 0);
         n.s3_rec_size = 3;
       }),
       MDB_SUM_SORTED_ROADS},
      {"NET section 2", net([](Net& n) { n.s2 = {9, 10}; }), MDB_SUM_NET_S2},
      {"LBL 73", lbl_section(5, 2), MDB_SUM_LBL_S5 | MDB_SUM_PLACES},
      {"LBL 128", lbl_section(9, 2), MDB_SUM_LBL_S9},
      {"postal codes", lbl_section(8, 2), MDB_SUM_POSTAL},
      {"sort id 2 bit 15", [](Map& m) { m.lbl->sort_id2 = 0x8001; }, MDB_SUM_LBL_WIDE},
      {"sort id 2 bit 15, 6-bit labels",
       [](Map& m) {
         // Label encoding 6 or 7 cancels the wide-label flag that bit 15 of sort id 2 sets on its
         // own.
         m.lbl->sort_id2 = 0x8001;
         m.lbl->encoding = 6;
       },
       0},
      {"sort id 2 bit 15, 7-bit labels",
       [](Map& m) {
         m.lbl->sort_id2 = 0x8001;
         m.lbl->encoding = 7;
       },
       0},
      {"NOD", [](Map& m) { m.nod = Nod{}; }, MDB_SUM_ROUTING},
      {"TRE format 0x8001", [](Map& m) { m.tre->format = 0x8001; }, MDB_SUM_TRE_FORMAT},
      {"flag word bit 0", map_flags(0x1), MDB_SUM_TRE_BIT0},
      {"flag word bit 1", map_flags(0x2), MDB_SUM_TRE_BIT1, 0x20},
      {"flag word bit 2", map_flags(0x4), MDB_SUM_TRE_BIT2},
      {"flag word bit 3", map_flags(0x8), MDB_SUM_TRE_BIT3},
      {"flag word bit 4", map_flags(0x10), MDB_SUM_TRE_BIT4},
      {"flag word bit 6", map_flags(0x40), MDB_SUM_TRE_BIT6},
      {"flag word bit 28", map_flags(1u << 28), MDB_SUM_TRE_BIT28},
      {"flag word bit 18", map_flags(1u << 18), MDB_SUM_TRE_BITS18},
      {"flag word bit 25", map_flags(1u << 25), MDB_SUM_TRE_BITS18},
      {"flag word bits 8-12", map_flags(0x1F20 | 0x80 | (1u << 26)), 0, 0x1F},
      {"word 67 bit 0", [](Map& m) { m.tre->pokes.push_back(poke32(67, 1)); }, MDB_SUM_TRE67_BIT0},
      {"fixed-priority map",
       [](Map& m) {
         // Only this date with word 69 = 11 sets MDB_SUM_TRE_BITS18; the next case shows that map
         // number 2125566 turns it off again.
         m.tre->date = Date{2001, 2, 2};
         m.tre->pokes.push_back(poke16(69, 11));
       },
       MDB_SUM_TRE_BITS18},
      {"fixed-priority date, the excepted map number",
       [](Map& m) {
         m.tre->date = Date{2001, 2, 2};
         m.tre->map_number = 2125566;
         m.tre->pokes.push_back(poke16(69, 11));
       },
       0},
      {"city point", [](Map& m) { point_types(&m, {14, 5}, {}); }, MDB_SUM_CITY_DATA},
      {"city point 0x114", [](Map& m) { point_types(&m, {14}, {0x14}); }, MDB_SUM_CITY_DATA},
      {"place point 45", [](Map& m) { point_types(&m, {45}, {}); }, MDB_SUM_PLACES},
      {"place point 267", [](Map& m) { point_types(&m, {14}, {0x0B}); }, MDB_SUM_PLACES},
      {"place point 311", [](Map& m) { point_types(&m, {14}, {0x37}); }, MDB_SUM_PLACES},
      {"other points", [](Map& m) { point_types(&m, {14, 41, 49}, {0x15, 0x0A, 0x38}); }, 0},
  };
  // Maps are mounted in case order, so case i is map index i + 1.
  std::vector<Map> maps;
  for (const Case& c : cases) {
    Map m = bare();
    c.make(m);
    maps.push_back(m);
  }
  mount_maps(maps);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    MDB_map_summary s;
    // Filling with 0xEE makes any field the reader leaves unset show up, e.g. reserved13 must come
    // back 0.
    std::memset(&s, 0xEE, sizeof s);
    ASSERT_EQ(summarize(i, &s), 0);
    EXPECT_EQ(s.features, cases[i].features) << std::hex << s.features;
    EXPECT_EQ(s.tre_flags, cases[i].tre_flags);
    // Map number and bounds must equal what opening the map put into ctx_.
    EXPECT_EQ(s.map_number, ctx_.map_number);
    EXPECT_EQ(std::memcmp(&s.bounds, &ctx_.bounds, sizeof s.bounds), 0);
    EXPECT_EQ(s.reserved13, 0);
  }
}

// The TRE words are read only when the header holds them whole.
TEST_F(MdbSummary, HeaderBytesByTreHeaderLength) {
  struct Case {
    uint16_t length;
    std::vector<Poke> pokes;
    uint32_t features;
    uint8_t tre_flags, byte11, data_class;
    uint16_t value;
  } cases[] = {
      {66, {}, 0, 0, 0, 0, 0},
      {67, {}, MDB_SUM_TRE_BIT0 | MDB_SUM_TRE_BIT1, 0x23, 0, 0, 0},
      {70, {Poke{67, {0x01, 0x34, 0x11}}}, MDB_SUM_TRE_BIT0 | MDB_SUM_TRE_BIT1, 0x23, 0, 0, 0},
      {71, {poke32(67, 0x00113401)}, MDB_SUM_TRE_BIT0 | MDB_SUM_TRE_BIT1 | MDB_SUM_TRE67_BIT0, 0x23, 0x34, 0x11, 0},
      {123, {Poke{120, {100, 0, 0}}}, MDB_SUM_TRE_BIT0 | MDB_SUM_TRE_BIT1, 0x23, 0, 0, 0},
      {124, {poke32(120, 100)}, MDB_SUM_TRE_BIT0 | MDB_SUM_TRE_BIT1, 0x23, 0, 0, 215},
      {207, {poke32(120, 1)}, MDB_SUM_TRE_BIT0 | MDB_SUM_TRE_BIT1, 0x23, 0, 0, 255},
      {207, {poke32(120, 3)}, MDB_SUM_TRE_BIT0 | MDB_SUM_TRE_BIT1, 0x23, 0, 0, 245},
      {207, {poke32(120, 0xFFFFFFFF)}, MDB_SUM_TRE_BIT0 | MDB_SUM_TRE_BIT1, 0x23, 0, 0, 62},
      {207, {poke32(120, 0)}, MDB_SUM_TRE_BIT0 | MDB_SUM_TRE_BIT1, 0x23, 0, 0, 0},
  };
  std::vector<Map> maps;
  for (const Case& c : cases) {
    Map m = bare();
    // Bytes past header_length are not read even when poked; map_flags 0x303 shows bits 0 and 1
    // and tre_flags 0x23 once the header reaches 67 bytes.
    m.tre->header_length = c.length;
    m.tre->map_flags = 0x303;
    m.tre->pokes = c.pokes;
    maps.push_back(m);
  }
  mount_maps(maps);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The index is traced too, since length 207 appears in four cases.
    SCOPED_TRACE(testing::Message() << c.length << " case " << i);
    MDB_map_summary s;
    ASSERT_EQ(summarize(i, &s), 0);
    EXPECT_EQ(s.features, c.features);
    EXPECT_EQ(s.tre_flags, c.tre_flags);
    EXPECT_EQ(s.tre_byte11, c.byte11);
    EXPECT_EQ(s.data_class, c.data_class);
    EXPECT_EQ(s.tre_value, c.value);
  }
}

TEST_F(MdbSummary, NoticeOffsets) {
  // Three entries of 4 bytes: a 24-bit label offset and a spare byte.
  auto with_notices = [](uint16_t length, uint16_t rec, uint32_t offset_shift = 0) {
    Map m = bare();
    Tre& t = *m.tre;
    t.header_length = length;
    t.tail = {0x03, 0x02, 0x01, 0xEE, 0x0C, 0x0B, 0x0A, 0xEE, 0xFF, 0xFF, 0x3F, 0xEE};
    // Word 49 is the notice table offset, word 53 its byte size (12) and 16-bit word 57 the record
    // size, so size 12 and record 4 give three 24-bit entries read little-endian, e.g. 03 02 01 as
    // 0x010203.
    t.pokes = {poke32(49, tre_tail_at(t) + offset_shift), poke32(53, 12), poke16(57, rec)};
    return m;
  };
  struct Case {
    const char* name;
    Map map;
    uint32_t capacity;
    int rc;
    std::vector<uint32_t> want;  // the array afterwards (0xAAAAAAAA untouched)
  };
  // Sentinel for slots the reader must not write.
  const uint32_t u = 0xAAAAAAAA;
  const std::vector<Case> cases = {
      {"all three", with_notices(207, 4), 5, 0, {0x010203, 0x0A0B0C, 0x3FFFFF, u, u}},
      {"capacity 2", with_notices(207, 4), 2, 0, {0x010203, 0x0A0B0C, u, u, u}},
      {"capacity 0", with_notices(207, 4), 0, 0, {u, u, u, u, u}},
      {"record size 0", with_notices(207, 0), 5, 0, {u, u, u, u, u}},
      {"record size 6", with_notices(207, 6), 5, 0, {0x010203, 0xFFEE0A, u, u, u}},
      {"62-byte header", with_notices(62, 4), 5, 0, {u, u, u, u, u}},
      {"63-byte header", with_notices(63, 4), 5, 0, {0x010203, 0x0A0B0C, 0x3FFFFF, u, u}},
      {"past the sub-file", with_notices(207, 4, 8), 5, 1, {0x3FFFFF, u, u, u, u}},
      {"offset out of range", with_notices(207, 4, 0x7FFFFF00), 5, 1, {u, u, u, u, u}},
  };
  std::vector<Map> maps;
  for (const Case& c : cases) maps.push_back(c.map);
  mount_maps(maps);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    std::vector<uint32_t> notices(5, u);
    MDB_map_summary s;
    EXPECT_EQ(summarize(i, &s, cases[i].capacity, notices.data()), cases[i].rc);
    EXPECT_EQ(notices, cases[i].want);
    // A notice failure still returns the filled summary, as the level count check also shows.
    EXPECT_EQ(s.map_number, ctx_.map_number);  // the rest is filled all the same
    EXPECT_EQ(s.level_count, 3);
  }
}

TEST_F(MdbSummary, LevelsAndElevation) {
  Map plain = bare();
  Map draw_bits = bare();
  // A zero in level_bits is replaced by the level's own bits: {23, 0, 19} lists as {23, 22, 19}.
  draw_bits.tre->level_bits = {23, 0, 19};
  Map gaps = bare();
  // The level marked true (level 1, 22 bits) is left out of the list, giving {24, 20, 16}.
  gaps.tre->levels = {{2, 20, 1}, {1, 22, 1, true}, {0, 24, 4}, {4, 16, 1}};
  Map dem = bare();
  dem.dem = true;
  // The three DEM maps are identical, so cases 3 to 5 differ only in the services and dem_ state
  // set before each check.
  mount_maps({plain, draw_bits, gaps, dem, dem, dem});

  struct Want {
    std::vector<uint8_t> bits;
    uint32_t elevation;
  };
  auto check = [&](size_t i, const Want& w) {
    SCOPED_TRACE(i);
    MDB_map_summary s;
    ASSERT_EQ(summarize(i, &s), 0);
    EXPECT_EQ(std::vector<uint8_t>(s.level_bits, s.level_bits + s.level_count), w.bits);
    // Slots after level_count, up to the nine in level_bits, are zero.
    EXPECT_EQ(std::vector<uint8_t>(s.level_bits + s.level_count, s.level_bits + 9),
              std::vector<uint8_t>(9 - s.level_count, 0));
    EXPECT_EQ(s.elevation, w.elevation);
  };
  FakeDemLevels levels;
  // Case 4 expects 0x100, the low 24 bits of level 1's 0x1000100, rather than level 0's 0x123456.
  levels.values = {{0, 0x123456}, {1, 0x1000100}, {3, 5}};
  check(0, {{24, 22, 20}, 0});
  check(1, {{23, 22, 19}, 0});
  check(2, {{24, 20, 16}, 0});
  // A DEM without levels keeps 0xFFFFFF; with levels the finest value of
  // the listed levels wins (level 3 is inherited, so its value is not used).
  check(3, {{24, 22, 20}, 0xFFFFFF});
  DEM_set_level_services(&levels);
  check(4, {{24, 22, 20}, 0x100});
  check(0, {{24, 22, 20}, 0});  // no DEM: no elevation value
  // A DEM the elevation reader refuses counts as none.
  dem_.code = 3;
  check(5, {{24, 22, 20}, 0});
}

TEST_F(MdbSummary, MarineSubFile) {
  Map with_mar = bare();
  with_mar.mar = Mar{};
  Map without = bare();
  // Map 0 is combined with a MAR, map 1 combined without one and map 2 separate, so only the MAR
  // yields the bit.
  mount_maps({with_mar, without, without}, {true, true, false});
  const uint32_t want[] = {MDB_SUM_MARINE, 0, 0};
  for (size_t i = 0; i < 3; ++i) {
    MDB_map_summary s;
    ASSERT_EQ(summarize(i, &s), 0);
    // The marine bit is reported in the elevation field.
    EXPECT_EQ(s.elevation, want[i]) << i;
  }
}

TEST_F(MdbSummary, Date) {
  auto dated = [](uint16_t year, uint8_t month, uint8_t data_class) {
    Map m = bare();
    m.tre->date = Date{year, month, 14};
    // The data class is byte 2 of word 67, i.e. bits 16 to 23.
    m.tre->pokes.push_back(poke32(67, uint32_t(data_class) << 16));
    return m;
  };
  mount_maps({dated(2009, 3, 0), dated(1850, 7, 0), dated(2009, 3, 18), dated(2009, 3, 17)});
  MDB_map_summary s;
  ASSERT_EQ(summarize(0, &s), 0);
  // The date packs (year - 1900) * 16 + month: March 2009 gives 109 * 16 + 3 = 1747; the day is
  // dropped.
  EXPECT_EQ(s.date, (2009 - 1900) * 16 + 3);
  ASSERT_EQ(summarize(1, &s), 0);
  EXPECT_EQ(s.date, 7);  // a year before 1900 counts as 1900
  ASSERT_EQ(summarize(3, &s), 0);
  EXPECT_EQ(s.date, (2009 - 1900) * 16 + 3);

  // Class 18 without an information table: 3, the rest filled.
  EXPECT_EQ(summarize(2, &s), 3);
  EXPECT_EQ(s.data_class, 18);
  EXPECT_EQ(s.date, 0);
  EXPECT_EQ(s.map_number, 0x0123ABCDu);
  EXPECT_EQ(s.level_count, 3);

  FakeInfo info;
  // With services set, the later of the two dates wins by year then month, whatever the day;
  // {2016, 7} beats {2016, 6, 30}, and a zero date loses to 1899 December, which clamps to year
  // 1900 and gives 12.
  MDB_set_info_services(&info);
  struct Case {
    MDB_info_date first, second;
    uint16_t date;
  } cases[] = {
      {{2015, 6, 0}, {2016, 2, 5}, (2016 - 1900) * 16 + 2},
      {{2016, 2, 0}, {2015, 6, 5}, (2016 - 1900) * 16 + 2},
      {{2016, 7, 0}, {2016, 6, 30}, (2016 - 1900) * 16 + 7},
      {{2016, 6, 0}, {2016, 6, 30}, (2016 - 1900) * 16 + 6},
      {{0, 0, 0}, {1899, 12, 1}, 12},
  };
  for (const Case& c : cases) {
    info.first = c.first;
    info.second = c.second;
    EXPECT_EQ(summarize(2, &s), 0);
    EXPECT_EQ(s.date, c.date);
  }
  // A failing information table returns its 1 and leaves date 0.
  info.rc = 1;
  EXPECT_EQ(summarize(2, &s), 1);
  EXPECT_EQ(s.date, 0);
}

}  // namespace
