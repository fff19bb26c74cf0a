// LBL point-group runs (finding, stepping both ways, place values of their
// group headers, the point filter), facility runs, information records and
// the summary's dates, bit records, and coded number texts with their
// faults: prefix numbers past the table, empty and overrun suffix ranges,
// too many digits, small buffers, missing tables.
#include <gtest/gtest.h>

#include <cstring>

#include "lbl_tables_sandbox.h"
#include "map/files/mdb_map_language.h"
#include "map/files/mdb_place.h"

namespace {

using vektest::BitWriterLsb;
using vektest::Bytes;
namespace lblt = vektest::lblt;
namespace mapw = vektest::mapw;

// Shared fixture for the LBL table tests; beyond the sandbox it adds only the teardown below.
class MdbLblTables : public vektest::LblTablesSandbox {
 protected:
  void TearDown() override {
    // Resets the info services that MDB_place_powerup can install, before the sandbox's own
    // teardown, so they do not carry into the next test.
    MDB_set_info_services(nullptr);
    LblTablesSandbox::TearDown();
  }
};

// ---- point groups ---------------------------------------------------------------------
//
// Table (1-based):   1 p(9,1)  - before the run
//   run from 2:      2 header region 1      pos 0
//                    3 p(1,5)               pos 1
//                    4 p(2,5)               pos 2
//                    5 header country 2     pos 3
//                    6 p(3,6)               pos 4
//                    7 header, no place     pos 5
//                    8 p(4,6)               pos 6
//                    9 p(5,6)  - after the run (count 7)

class MdbPointGroups : public MdbLblTables {
 protected:
  // Positions of the texts given to lbl_with below, in the same order: kRegion is "NORD",
  // kCountry1 "ALPHA", kCountry2 "BETA"; label() turns a position into the label value the tables
  // store.
  enum Label { kRegion, kCountry1, kCountry2 };
  void SetUp() override {
    MdbLblTables::SetUp();
    if (HasFatalFailure()) return;
    lblt::Tables t;
    t.countries = {{0}, {0}};
    // One region whose first field is 1; the header naming region 1 reports country 1 as its
    // second place (see the cases below), so that field ties the region to its country.
    t.regions = {{1, 0}};
    // The nine entries drawn above. Header 1 names region 1; 0x4002 sets the 0x4000 bit and names
    // country 2, which yields place0 0 and no region; 0x8000 is a header with no place, reported
    // as -1 for both.
    t.groups = {lblt::point_entry(9, 1),  lblt::header_entry(1),      lblt::point_entry(1, 5),
                lblt::point_entry(2, 5),  lblt::header_entry(0x4002), lblt::point_entry(3, 6),
                lblt::header_entry(0x8000), lblt::point_entry(4, 6),  lblt::point_entry(5, 6)};
    mapw::Lbl l = lbl_with({"NORD", "ALPHA", "BETA"});
    // The label values refer to the texts lbl_with has just laid out, and must be in t before
    // add_tables writes t into the LBL image that open loads.
    t.regions[0].label = uint32_t(label(kRegion));
    t.countries[0].label = uint32_t(label(kCountry1));
    t.countries[1].label = uint32_t(label(kCountry2));
    lblt::add_tables(t, &l);
    open(l);
  }
  // A query over the run from table entry 2 (1-based) spanning 7 entries; find, next and prev read
  // first and count and write back position, point and place.
  static MDB_typed_entry run(uint32_t first = 2, uint32_t count = 7) {
    MDB_typed_entry e{};
    e.first = first;
    e.count = count;
    return e;
  }
  // Arguments follow point_entry(index, subdiv) in the table, while MDB_obj_id_make takes the
  // sub-division first.
  static MDB_obj_id id(uint8_t index, uint16_t subdiv) { return MDB_obj_id_make(subdiv, index); }
};

TEST_F(MdbPointGroups, FindsPointsWithTheirPlaces) {
  struct Case {
    MDB_obj_id point;
    int rc;
    uint32_t position;
    int32_t place0, place1;
  };
  // rc 3 means the point is not in the run. Positions count from 0 at the run's first entry, so
  // p(2,5) at table entry 4 is position 2 (4 - 2).
  const Case cases[] = {
      {MDB_OBJ_ANY, 0, 1, label(kRegion), label(kCountry1)},  // a region and its country
      {id(2, 5), 0, 2, label(kRegion), label(kCountry1)},
      {id(3, 6), 0, 4, 0, label(kCountry2)},                  // a country header: no region
      {id(4, 6), 0, 6, -1, -1},                               // a header without a place
      {id(9, 1), 3, 0, 0, 0},                                 // before the run
      {id(5, 6), 3, 0, 0, 0},                                 // after it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    MDB_typed_entry e = run();
    ASSERT_EQ(MDB_lbl_find_typed_entry(&ctx_, c.point, &e), c.rc);
    if (c.rc != 0) continue;
    EXPECT_EQ(e.position, c.position);
    // MDB_OBJ_ANY yields the first point after the run's leading header, p(1,5).
    EXPECT_EQ(e.point, c.point == MDB_OBJ_ANY ? id(1, 5) : c.point);
    EXPECT_EQ(e.place[0], c.place0);
    EXPECT_EQ(e.place[1], c.place1);
  }
  // Runs that reach past the table stop at its end; a run that starts past
  // it has nothing.
  MDB_typed_entry e = run(2, 1000);
  // Count 1000 from entry 2 runs past the 9-entry table, which cuts the run there, so entry 9,
  // p(5,6), is found at position 7 (9 - 2).
  EXPECT_EQ(MDB_lbl_find_typed_entry(&ctx_, id(5, 6), &e), 0);
  EXPECT_EQ(e.position, 7u);
  e = run(10, 5);
  // Entry 10 is already past the table's 9 entries.
  EXPECT_EQ(MDB_lbl_find_typed_entry(&ctx_, MDB_OBJ_ANY, &e), 3);
  e = run(0, 5);
  // Table entries count from 1, so a run from 0 also reports 3.
  EXPECT_EQ(MDB_lbl_find_typed_entry(&ctx_, MDB_OBJ_ANY, &e), 3);
}

TEST_F(MdbPointGroups, StepsForwardAndBack) {
  MDB_typed_entry e = run();
  ASSERT_EQ(MDB_lbl_find_typed_entry(&ctx_, MDB_OBJ_ANY, &e), 0);
  struct Step {
    uint32_t position;
    int32_t place0, place1;
  };
  // Next passes over the headers at positions 3 and 5, so from position 1 it visits 2, 4 and 6,
  // each with the places of the header above it.
  const Step forward[] = {{2, label(kRegion), label(kCountry1)}, {4, 0, label(kCountry2)}, {6, -1, -1}};
  for (const Step& s : forward) {
    ASSERT_EQ(MDB_lbl_next_typed_entry(&ctx_, &e), 0);
    EXPECT_EQ(e.position, s.position);
    EXPECT_EQ(e.place[0], s.place0);
    EXPECT_EQ(e.place[1], s.place1);
  }
  // After the last point, next reports 3 and leaves the position at 6.
  EXPECT_EQ(MDB_lbl_next_typed_entry(&ctx_, &e), 3);
  EXPECT_EQ(e.position, 6u);
  // Prev mirrors it: 4, 2, then 1, again passing over headers.
  const Step back[] = {{4, 0, label(kCountry2)}, {2, label(kRegion), label(kCountry1)}, {1, label(kRegion), label(kCountry1)}};
  for (const Step& s : back) {
    ASSERT_EQ(MDB_lbl_prev_typed_entry(&ctx_, &e), 0);
    EXPECT_EQ(e.position, s.position);
    EXPECT_EQ(e.place[0], s.place0);
    EXPECT_EQ(e.place[1], s.place1);
  }
  // Before position 1 there is only the header at 0, so prev reports 3 without moving.
  EXPECT_EQ(MDB_lbl_prev_typed_entry(&ctx_, &e), 3);
  EXPECT_EQ(e.position, 1u);
  // From past the run's end, back to its last point.
  e.position = 7;
  // Position 7 is just past the run's positions 0 to 6; prev lands on its last point, p(4,6) at
  // position 6.
  ASSERT_EQ(MDB_lbl_prev_typed_entry(&ctx_, &e), 0);
  EXPECT_EQ(e.point, id(4, 6));
}

TEST_F(MdbPointGroups, PointFilter) {
  points_.points[id(1, 5)] = {0x2A, 0, -1};
  points_.points[id(2, 5)] = {0x2B, 3, -1};
  points_.points[id(3, 6)] = {0x2A, 1, -1};
  // id(4, 6) cannot be read: it never passes.
  const uint16_t types[] = {0x2B};
  // One listed type, 0x2B; a third field of 1 keeps only listed types, and 0 (below) drops them.
  ctx_.filters[0] = MDB_type_filter{types, 1, 1, nullptr};
  MDB_typed_entry e = run();
  ASSERT_EQ(MDB_lbl_find_typed_entry(&ctx_, MDB_OBJ_ANY, &e), 0);
  // Only p(2,5) has type 0x2B, so it is the one point the filtered run yields.
  EXPECT_EQ(e.point, id(2, 5));
  // No other 0x2B point lies after or before it, so next and prev both report 3.
  EXPECT_EQ(MDB_lbl_next_typed_entry(&ctx_, &e), 3);
  EXPECT_EQ(MDB_lbl_prev_typed_entry(&ctx_, &e), 3);
  // A wanted point is found whatever its type.
  ASSERT_EQ(MDB_lbl_find_typed_entry(&ctx_, id(3, 6), &e), 0);
  // The wanted p(3,6), type 0x2A, passes despite the filter and sits at position 4.
  EXPECT_EQ(e.position, 4u);
  ctx_.filters[0] = MDB_type_filter{types, 1, 0, nullptr};  // exclude 0x2B
  // With 0x2B excluded, prev from position 4 skips p(2,5) and stops at p(1,5), type 0x2A.
  ASSERT_EQ(MDB_lbl_prev_typed_entry(&ctx_, &e), 0);
  EXPECT_EQ(e.point, id(1, 5));
  // Resets the filter, which points at the local types array, before that array goes out of scope.
  ctx_.filters[0] = MDB_type_filter{};
}

// ---- facilities -------------------------------------------------------------------------

TEST_F(MdbLblTables, FacilityRuns) {
  for (bool with_byte : {true, false}) {
    SCOPED_TRACE(with_byte);
    lblt::Tables t;
    t.facility_byte = with_byte;
    // The second field marks a run's last facility: from 1 the run is facilities 1 and 2; from 2
    // it is facility 2 alone; from 3 no mark follows, so the run ends with the table at facility
    // 4.
    t.facilities = {{10, false, 1, 2, 3}, {11, true, 0x1F, 7, 0xEE}, {12, false, 4, 0, 1}, {13, false, 5, 1, 2}};
    open(lbl_with({"A"}, t));
    uint32_t count = 0;
    ASSERT_EQ(MDB_lbl_count_facilities(&ctx_, 1, &count), 0);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(MDB_lbl_count_facilities(&ctx_, 2, &count), 0);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(MDB_lbl_count_facilities(&ctx_, 3, &count), 0);  // no end mark: the table's end
    EXPECT_EQ(count, 2u);
    // Start 5 is past the four facilities and 0 is below their 1-based numbering; both report 3.
    EXPECT_EQ(MDB_lbl_count_facilities(&ctx_, 5, &count), 3);
    EXPECT_EQ(MDB_lbl_count_facilities(&ctx_, 0, &count), 3);
    MDB_facility f{};
    f.index = 2;
    ASSERT_EQ(MDB_lbl_read_facility(&ctx_, &f), 0);
    EXPECT_EQ(f.label, 11);
    EXPECT_EQ(f.kind, 0x1F);
    EXPECT_EQ(f.direction, 7);
    // Without the facility byte the record carries no value, which reads as 0.
    EXPECT_EQ(f.value, with_byte ? 0xEE : 0);
    f.index = 5;
    EXPECT_EQ(MDB_lbl_read_facility(&ctx_, &f), 3);
  }
}

// ---- information records ------------------------------------------------------------

TEST_F(MdbLblTables, InformationRecords) {
  lblt::Info a;
  a.byte0 = 0x0B;  // value 3, code 2
  a.offsets[0] = 0xC00001;
  a.offsets[1] = 2;
  a.offsets[2] = 3;
  a.offsets[3] = 0x3FFFFF;
  for (int i = 0; i < 6; ++i) a.coords[i] = 0x800000u + uint32_t(i);
  a.value25 = 0xDEADBEEF;
  a.dates[0] = 2001 | 2 << 12;
  a.dates[1] = 2009 | 11 << 12;
  a.date3 = 2010 | 3 << 12 | 30 << 16;
  a.byte42 = 42;
  a.value43 = 0x4343;
  a.byte45 = 45;
  lblt::Info b;
  b.byte0 = 0x0C;  // code 3: the output keeps its code
  lblt::Tables t;
  t.infos = {a, b};
  t.info_word = 1;  // days count one more
  open(lbl_with({"A"}, t));

  MDB_info_record r{};
  r.index = 1;
  ASSERT_EQ(MDB_lbl_read_info_record(&ctx_, &r), 0);
  EXPECT_EQ(r.value, 3);
  EXPECT_EQ(r.code, 4);
  // Offsets keep 22 bits: 0xC00001 reads as 1, and 0x3FFFFF, the largest, as itself.
  EXPECT_EQ(r.offsets[0], 1);
  EXPECT_EQ(r.offsets[1], 2);
  EXPECT_EQ(r.offsets[2], 3);
  EXPECT_EQ(r.offsets[3], 0x3FFFFF);
  // Coordinates are 24-bit fields shifted into the top of an int32: 0x800000 << 8 is 0x80000000,
  // so the set top bit makes each of them negative.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.coords[i], int32_t((0x800000u + uint32_t(i)) << 8)) << i;
  EXPECT_EQ(r.value25, 0xDEADBEEFu);
  EXPECT_EQ(r.dates[0].year, 2001);
  EXPECT_EQ(r.dates[0].month, 2);
  EXPECT_EQ(r.dates[1].year, 2009);
  EXPECT_EQ(r.dates[1].month, 11);
  EXPECT_EQ(r.dates[2].year, 2010);
  EXPECT_EQ(r.dates[2].month, 3);
  // The stored day 30 reads as 31 because info_word is 1.
  EXPECT_EQ(r.dates[2].day, 31);
  EXPECT_EQ(r.byte42, 42);
  EXPECT_EQ(r.value43, 0x4343);
  EXPECT_EQ(r.byte45, 45);
  r.index = 2;
  ASSERT_EQ(MDB_lbl_read_info_record(&ctx_, &r), 0);
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.value, 0);
  // Records count from 1 and there are two, so 0 and 3 both report 3.
  for (uint32_t n : {0u, 3u}) {
    r.index = n;
    EXPECT_EQ(MDB_lbl_read_info_record(&ctx_, &r), 3) << n;
  }

  // Records shorter than the layout read as zeros past their end.
  t.info_rec_size = 38;
  t.info_word = 0;
  open(lbl_with({"A"}, t));
  r = MDB_info_record{};
  r.index = 2;
  ASSERT_EQ(MDB_lbl_read_info_record(&ctx_, &r), 0);
  r.index = 1;
  ASSERT_EQ(MDB_lbl_read_info_record(&ctx_, &r), 0);
  EXPECT_EQ(r.dates[1].year, 2009 & 0xFF);  // the record ends inside the date
  EXPECT_EQ(r.dates[1].month, 0);
  EXPECT_EQ(r.dates[2].year, 0);
  EXPECT_EQ(r.byte45, 0);
}

TEST_F(MdbLblTables, SummaryDatesComeFromRecordOne) {
  lblt::Info a;
  a.dates[1] = 2009 | 11 << 12;
  a.date3 = 2010 | 3 << 12 | 5 << 16;
  lblt::Tables t;
  t.infos = {a};
  open(lbl_with({"A"}, t));
  MDB_info_date first{}, second{};
  EXPECT_EQ(g_mdb_info_services.load()->info_dates(&ctx_, &first, &second), 3);  // not installed yet
  MDB_place_powerup();
  // Once MDB_place_powerup has installed the services, record 1's second date field gives the
  // first date, which carries no day, and its third date gives the second.
  ASSERT_EQ(g_mdb_info_services.load()->info_dates(&ctx_, &first, &second), 0);
  EXPECT_EQ(first.year, 2009);
  EXPECT_EQ(first.month, 11);
  EXPECT_EQ(first.day, 0);
  EXPECT_EQ(second.year, 2010);
  EXPECT_EQ(second.day, 5);
  open(lbl_with({"A"}));  // no information table
  EXPECT_EQ(g_mdb_info_services.load()->info_dates(&ctx_, &first, &second), 3);
}

// ---- bit records --------------------------------------------------------------------

TEST_F(MdbLblTables, BitRecords) {
  lblt::BitRecord plain{0x02, 0xA, 0x3ABCDE, 5, 0xBEEF};
  lblt::BitRecord paired{0x01, 1, 2, 3, 4, 0, 0xC3, 0x9};
  // Same leading fields as paired, but 255 in the sixth field reads back with no pair.
  lblt::BitRecord none{0x01, 1, 2, 3, 4, 255};
  Bytes table = lblt::bit_record(plain);
  const uint32_t at_paired = uint32_t(table.size());
  Bytes b = lblt::bit_record(paired);
  table.insert(table.end(), b.begin(), b.end());
  const uint32_t at_none = uint32_t(table.size());
  b = lblt::bit_record(none);
  table.insert(table.end(), b.begin(), b.end());
  const uint32_t at_cut = uint32_t(table.size());
  b = lblt::bit_record(paired);
  table.insert(table.end(), b.begin(), b.begin() + 8);  // the pair is cut off
  lblt::Tables t;
  t.bit_records = table;
  open(lbl_with({"A"}, t));

  MDB_bit_record r{};
  // Records are addressed by their byte offset in the table, hence the at_ offsets kept while
  // building it.
  ASSERT_EQ(MDB_lbl_read_bits_record(&ctx_, 0, &r), 0);
  EXPECT_EQ(r.flags, 2);
  EXPECT_EQ(r.kind, 0xA);
  EXPECT_EQ(r.offset, 0x3ABCDE);
  EXPECT_EQ(r.value3, 5);
  EXPECT_EQ(r.value16, 0xBEEF);
  EXPECT_EQ(r.pairs, 0);
  ASSERT_EQ(MDB_lbl_read_bits_record(&ctx_, at_paired, &r), 0);
  EXPECT_EQ(r.pairs, 1);
  EXPECT_EQ(r.pair_value, 0xC3);
  EXPECT_EQ(r.pair_kind, 0x9);
  ASSERT_EQ(MDB_lbl_read_bits_record(&ctx_, at_none, &r), 0);
  EXPECT_EQ(r.pairs, 0);
  // A record cut short reports 1, apart from 3 for an offset at or past the table's end.
  EXPECT_EQ(MDB_lbl_read_bits_record(&ctx_, at_cut, &r), 1);
  EXPECT_EQ(MDB_lbl_read_bits_record(&ctx_, uint32_t(table.size()), &r), 3);
  EXPECT_EQ(MDB_lbl_read_bits_record(&ctx_, 0xFFFFFFFF, &r), 3);
}

// ---- number texts -------------------------------------------------------------------

class MdbNumberText : public MdbLblTables {
 protected:
  // The number-text tables: prefixes "A" (suffixes 0, 1) and "B" (suffix 2);
  // suffixes "x", "yy", "zzz"; three digits.
  lblt::Tables tables() {
    lblt::Tables t;
    // Each prefix names its first suffix, and its range runs to the next prefix's first or the
    // table's end: A has suffixes 0 and 1 (one offset bit), B only suffix 2 (none).
    t.prefixes = {{"A", 0}, {"B", 2}};
    t.prefix_text = 2;
    t.prefix_base = 1;
    t.suffixes = {"x", "yy", "zzz"};
    t.suffix_text = 3;
    t.digits = 3;
    return t;
  }
  std::string decode(const Bytes& stream, int* rc, uint32_t* used = nullptr, uint32_t size = 32) {
    stream_ = stream;
    stream_.resize(stream_.size() + 8, 0);  // room to read past the text
    range_ = MDB_mem_range{stream_.data(), uint32_t(stream_.size())};
    MDB_bits bits{};
    EXPECT_EQ(MDB_bits_init(nullptr, 2, 0, 0, MDB_bits_refill_mem, &range_, &bits), 0);
    std::vector<char> buf(size, 'Q');
    *rc = MDB_decode_number_text(&ctx_, &bits, buf.data(), size, used);
    // Every non-empty buffer must hold a terminator, even on failure; with size 0 nothing is
    // written and an empty string comes back.
    if (size > 0) {
      EXPECT_NE(std::memchr(buf.data(), 0, size), nullptr);
    }
    return size > 0 ? std::string(buf.data()) : std::string();
  }
  Bytes stream_;
  MDB_mem_range range_{};
};

TEST_F(MdbNumberText, CodedTexts) {
  open(lbl_with({"HOTLINE"}, tables()));
  struct Case {
    const char* name;
    uint32_t d, o;
    int o_bits;
    uint32_t number;
    const char* text;
    uint32_t used;
  };
  const Case cases[] = {
      // 1 + unary "0" + 1 offset bit + 10 number bits
      {"first prefix", 0, 1, 1, 7, "Ayy007", 13},
      {"second prefix, one suffix: no offset bits", 1, 0, 0, 999, "Bzzz999", 13},
      {"more digits than the count", 0, 0, 1, 1023, "Ax1023", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitWriterLsb w;
    // A leading 1 bit, the prefix number d in unary, o in o_bits bits, then the number in 10 bits.
    // The text is prefix, suffix, and the number zero-padded to 3 digits: o 1 picks "yy" and 7
    // prints "007", while 1023 keeps its four digits.
    lblt::put_number_coded(w, 2, c.d, c.o, c.o_bits, c.number, 10);
    int rc = -1;
    uint32_t used = 0;
    EXPECT_EQ(decode(w.bytes(), &rc, &used), c.text);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(used, c.used);
  }
  BitWriterLsb w;
  // The other form: 23 bits in all, naming a label whose text is returned as it stands.
  lblt::put_number_label(w, uint32_t(label(0)));
  int rc = -1;
  uint32_t used = 0;
  EXPECT_EQ(decode(w.bytes(), &rc, &used), "HOTLINE");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(used, 23u);
}

TEST_F(MdbNumberText, OnePrefixReadsNoUnaryBits) {
  lblt::Tables t = tables();
  t.prefixes = {{"P", 0}};  // suffixes 0-2: 2 offset bits
  open(lbl_with({"A"}, t));
  BitWriterLsb w;
  lblt::put_number_coded(w, 1, 0, 2, 2, 42, 10);
  int rc = -1;
  uint32_t used = 0;
  EXPECT_EQ(decode(w.bytes(), &rc, &used), "Pzzz042");
  EXPECT_EQ(rc, 0);
  // One leading bit, two offset bits and ten number bits; the single prefix needs no unary bits.
  EXPECT_EQ(used, 1u + 2 + 10);
}

TEST_F(MdbNumberText, Faults) {
  struct Case {
    const char* name;
    lblt::Tables tables;
    std::vector<std::pair<uint32_t, int>> bits;   // the stream: (value, width) fields
    int rc;
    uint32_t used;
  };
  lblt::Tables empty_range = tables();
  empty_range.prefixes = {{"A", 0}, {"B", 0}};    // prefix 0 has no suffix
  lblt::Tables reversed = tables();
  reversed.prefixes = {{"A", 3}, {"B", 1}};
  lblt::Tables three = tables();
  three.prefixes = {{"A", 0}};                    // three suffixes: offsets 0-2 in 2 bits
  lblt::Tables ten_digits = tables();
  ten_digits.digits = 10;
  lblt::Tables no_suffixes = tables();
  no_suffixes.suffixes.clear();
  const Case cases[] = {
      // The unary number stops when it reaches the prefix count.
      {"prefix number past the table", tables(), {{1, 1}, {0xFFFF, 16}}, 1, 3},
      {"empty suffix range", empty_range, {{1, 1}, {0, 1}}, 1, 2},
      {"reversed suffix range", reversed, {{1, 1}, {0, 1}}, 1, 2},
      {"offset past the range", three, {{1, 1}, {3, 2}}, 1, 3},
      {"more than 9 digits", ten_digits, {{1, 1}, {0, 1}, {0, 1}}, 2, 3},
      {"no suffix table", no_suffixes, {{1, 1}}, 3, 1},
      {"no tables", lblt::Tables{}, {{1, 1}}, 3, 1},
  };
  // rc 1 marks a prefix or suffix the tables cannot supply, 2 too many digits, 3 a missing table;
  // used counts the bits read before the fault, e.g. 3 for the leading bit and two unary 1 bits
  // when the unary number reaches the prefix count of 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    open(lbl_with({"A"}, c.tables));
    BitWriterLsb w;
    for (const auto& [v, n] : c.bits) w.put(v, n);
    int rc = -1;
    uint32_t used = 0;
    // Every fault leaves an empty, terminated text.
    EXPECT_EQ(decode(w.bytes(), &rc, &used), "");
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(used, c.used);
  }
}

TEST_F(MdbNumberText, BufferTooSmall) {
  open(lbl_with({"A"}, tables()));
  BitWriterLsb w;
  lblt::put_number_coded(w, 2, 1, 0, 0, 5, 10);  // "Bzzz005": 7 bytes and the terminator
  int rc = -1;
  decode(w.bytes(), &rc, nullptr, 8);
  // Size 8 holds the seven characters and the terminator.
  EXPECT_EQ(rc, 0);
  // Size 7 keeps six characters, the terminator, and reports 2.
  EXPECT_EQ(decode(w.bytes(), &rc, nullptr, 7).size(), 6u);
  EXPECT_EQ(rc, 2);
  decode(w.bytes(), &rc, nullptr, 0);
  // Size 0 has no room even for the terminator, so it reports 2.
  EXPECT_EQ(rc, 2);
}

}  // namespace
