// Attribute records of extended objects: the decoder table, the framing,
// each decoder of this module, the hand-over of the other kinds to the
// extended attribute readers, and records that run past their section.
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/bit_writer.h"
#include "fixtures/rgn_ext_writer.h"
#include "map/files/mdb_attr.h"
#include "ext_map_sandbox.h"

namespace {

using namespace vektest;

constexpr uint32_t kAreas = MDB_ATTR_GROUP_AREAS, kLines = MDB_ATTR_GROUP_LINES, kPoints = MDB_ATTR_GROUP_POINTS;

TEST(MdbAttrTable, KindByGroupTypeSubtype) {
  struct Case {
    uint32_t group, type, subtype;
    int kind;
  };
  const Case cases[] = {
      {kPoints, 0x103, 1, 2},  {kPoints, 0x103, 0, 3},  {kPoints, 0x103, 12, 2}, {kPoints, 0x103, 13, 2},
      {kPoints, 0x103, 14, 3}, {kPoints, 0x103, 31, 3}, {kAreas, 0x81, 5, 3},    {kAreas, 0x81, 4, 11},
      {kAreas, 0x81, 3, 1},    {kLines, 0x41, 5, 3},    {kLines, 0x41, 8, 6},    {kLines, 0x41, 9, 11},
      {kLines, 0x43, 0, 1},    {kLines, 0x43, 6, 2},    {kLines, 0x45, 31, 4},   {kPoints, 0x109, 3, 10},
      {kPoints, 0x109, 2, 12}, {kPoints, 0x109, 4, 1},  {kAreas, 0x86, 1, 5},    {kAreas, 0x86, 10, 5},
      {kAreas, 0x86, 19, 16},  {kAreas, 0x86, 21, 16},  {kAreas, 0x86, 20, 1},   {kPoints, 0x10B, 31, 14},
      {kPoints, 0x114, 0, 14}, {kPoints, 0x136, 7, 14}, {kPoints, 0x107, 13, 15}, {kAreas, 0x8E, 17, 12},
      {kAreas, 0x8D, 3, 17},   {kAreas, 0x92, 0, 18},   {kAreas, 0x93, 7, 19},   {kAreas, 0x93, 11, 1},
      {kPoints, 0x101, 9, 7},  {kPoints, 0x102, 0, 8},  {kPoints, 0x104, 1, 9},  {kLines, 0x99, 0, 1},
      {kAreas, 0x103, 1, 1},   {kPoints, 0x103, 32, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    SCOPED_TRACE(c.subtype);
    EXPECT_EQ(MDB_attr_kind_of(c.group, c.type, c.subtype), c.kind);
  }
  EXPECT_EQ(MDB_attr_width(255), 1u);
  EXPECT_EQ(MDB_attr_width(256), 2u);
  EXPECT_EQ(MDB_attr_width(0xFFFFFF), 3u);
  EXPECT_EQ(MDB_attr_width(0x1000000), 4u);
  EXPECT_EQ(MDB_attr_bit_count(0), 1u);
  EXPECT_EQ(MDB_attr_bit_count(5), 3u);
}

// Records laid one after another in the areas and points sections.
class MdbAttr : public ExtMapSandbox {
 protected:
  struct Placed {
    uint32_t at;     // RGN offset of the record
    uint32_t size;
  };
  std::vector<Placed> areas_, points_;

  // Opens a map whose area and point sections hold the records; LBL counts
  // of the country, region and index tables as given.
  void open_records(const std::vector<Bytes>& areas, const std::vector<Bytes>& points, uint32_t countries = 0,
                    uint32_t regions = 0, uint32_t index = 0) {
    map_ = mapw::Map{};
    auto table = [&](int k, uint32_t count) {
      mapw::LblSection s;
      s.data.assign(count, 0);
      s.rec_size = 1;
      if (count) map_.lbl->sections[k] = s;
    };
    table(2, countries);
    table(3, regions);
    table(9, index);
    for (const Bytes& b : areas) map_.rgn->ext[0].data.insert(map_.rgn->ext[0].data.end(), b.begin(), b.end());
    for (const Bytes& b : points) map_.rgn->ext[2].data.insert(map_.rgn->ext[2].data.end(), b.begin(), b.end());
    ASSERT_EQ(open_map(map_), 0);
    auto place = [](const std::vector<Bytes>& recs, uint32_t at, std::vector<Placed>* out) {
      out->clear();
      for (const Bytes& b : recs) {
        out->push_back(Placed{at, uint32_t(b.size())});
        at += uint32_t(b.size());
      }
    };
    place(areas, ctx_.rgn_hdr.ext[0].offset, &areas_);
    place(points, ctx_.rgn_hdr.ext[2].offset, &points_);
  }

  // Reads record i of the group's section: its result, the record, the
  // position it ended at.
  int read(uint32_t group, uint32_t type, uint32_t subtype, size_t i, MDB_attr_rec* out, uint32_t* end = nullptr) {
    const Placed& p = (group == kAreas ? areas_ : points_)[i];
    uint32_t pos = p.at;
    *out = MDB_attr_rec{};
    const int rc = MDB_read_attributes(&ctx_, group, type, subtype, &pos, out);
    if (end) *end = pos - p.at;
    return rc;
  }
};

// The flag byte's top bits frame the record: 0x9F one data byte, 0x1F none,
// code 7 a variable-length count (0: the record ends after it).
TEST_F(MdbAttr, Framing) {
  Bytes big(200, 0x11);
  const std::vector<Bytes> recs = {{0x9F, 0x01},       {0x1F},          {0x7F},       {0xBF, 1, 2},
                                   {0xDF, 1, 2, 3},    {0xE0, 0x01},    {0xE0, 0x07, 1, 2, 3},
                                   rgnx::attr_record(0xE0, big)};
  const uint32_t sizes[] = {2, 1, 1, 3, 4, 2, 5, 203};
  open_records({}, recs);
  for (size_t i = 0; i < recs.size(); ++i) {
    SCOPED_TRACE(i);
    uint32_t pos = points_[i].at;
    ASSERT_EQ(MDB_read_attributes(&ctx_, kPoints, 0x150, 0, &pos, nullptr), 0);
    EXPECT_EQ(pos - points_[i].at, sizes[i]);
    MDB_attr_rec a;
    uint32_t end = 0;
    ASSERT_EQ(read(kPoints, 0x150, 0, i, &a, &end), 0);  // no decoder: kind 1, same framing
    EXPECT_EQ(a.kind, 1);
    EXPECT_EQ(end, sizes[i]);
  }
}

// Kinds 5, 10 and 12: values in the flag byte or in up to 2 / 3 data bytes.
TEST_F(MdbAttr, SmallValues) {
  struct Case {
    uint32_t type, subtype;
    Bytes rec;
    int kind;
    uint8_t byte4;
    uint32_t word1;
  };
  const Case cases[] = {
      {0x109, 3, {0x1F}, 10, 0x1F, 0},
      {0x109, 3, {0xA3, 0x01, 0x00}, 10, 35, 35},
      {0x109, 3, {0x83, 0x05}, 10, 0xA3, 163},
      {0x109, 3, {0xC3, 1, 2, 3}, 1, 0, 0},
      {0x108, 0, {0x85, 0x42}, 12, 0x42, 0x0542},
      {0x108, 0, {0xA1, 0x34, 0x12}, 12, 0x34, 0x011234},
      {0x108, 0, {0xC2, 1, 2, 3}, 12, 1, 0x02030201},
      {0x108, 0, {0x7F}, 12, 0x7F, 0},
      {0x108, 0, {0xE0, 0x09, 1, 2, 3, 4}, 1, 0, 0},
      {0x105, 0, {0x1A}, 5, 0x0A, 0},
      {0x105, 0, {0x85, 0x01}, 1, 0, 0},
  };
  std::vector<Bytes> recs;
  for (const Case& c : cases) recs.push_back(c.rec);
  open_records({}, recs);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    MDB_attr_rec a;
    ASSERT_EQ(read(kPoints, c.type, c.subtype, i, &a), 0);
    EXPECT_EQ(a.kind, c.kind);
    if (c.kind == 1) continue;
    EXPECT_EQ(MDB_attr_byte(a, 4), c.byte4);
    if (c.rec.size() > 1) {
      EXPECT_EQ(MDB_attr_word(a, 1), c.word1);
    }
  }
}

// Kind 14: the data's position with bit 31 (flag bit 0), else a 22-bit
// label from three bytes.
TEST_F(MdbAttr, LabelValue) {
  open_records({}, {{0x80, 0x12, 0x34, 0xD6}, {0x81, 0x12}});
  MDB_attr_rec a;
  ASSERT_EQ(read(kPoints, 0x10B, 0, 0, &a), 0);
  EXPECT_EQ(a.kind, 14);
  EXPECT_EQ(MDB_attr_word(a, 1), 0x163412u);
  ASSERT_EQ(read(kPoints, 0x10B, 0, 1, &a), 0);
  EXPECT_EQ(MDB_attr_word(a, 1), (points_[1].at + 1) | 0x80000000u);
}

// Kinds 15 and 16: an index of the label index table's width, then bytes
// and words; no data refuses with 1.
TEST_F(MdbAttr, IndexedValues) {
  const std::vector<Bytes> points = {{0xA3, 0x34, 0x12, 0x56, 0x78}, {0x03}, {0x81, 0x34, 0x12, 0x56}};
  Bytes words = {0xE0, 0x25, 0x34, 0x12};  // code 7, 18 bytes: an index and four words
  for (uint32_t w : {0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u}) put_u32le(words, w);
  std::vector<Bytes> areas = {words, {}, {}, {}, {0x0B}};
  areas[1].resize(2 + 2 + 16, 0x55);
  areas[1][0] = 0xE0;
  areas[1][1] = 0x25;
  areas[2] = areas[1];
  areas[2][0] = 0xF0;  // code 7 with bit 4
  areas[3] = areas[1];
  areas[3][0] = 0xE6;  // bits 1-2, neither bit 0 nor bits 3-4
  areas[1][0] = 0xEB;         // bit 0 set: bits 1-2 = 1, bits 3-4 = 1
  open_records(areas, points, 0, 0, 300);  // index width 2

  MDB_attr_rec a;
  ASSERT_EQ(read(kPoints, 0x107, 13, 0, &a), 0);
  EXPECT_EQ(a.kind, 15);
  EXPECT_EQ(MDB_attr_byte(a, 4), 1);
  EXPECT_EQ(MDB_attr_byte(a, 5), 1);
  EXPECT_EQ(MDB_attr_word(a, 2), 0x1234u);
  EXPECT_EQ(MDB_attr_word(a, 4), 0x56u);
  EXPECT_EQ(MDB_attr_word(a, 3), 0x78000000u);
  EXPECT_EQ(MDB_attr_word(a, 5), points_[0].at + 5);
  EXPECT_EQ(read(kPoints, 0x107, 13, 1, &a), 1);
  ASSERT_EQ(read(kPoints, 0x107, 13, 2, &a), 0);  // bit 1 clear: no third byte
  EXPECT_EQ(MDB_attr_byte(a, 4), 1);
  EXPECT_EQ(MDB_attr_byte(a, 5), 0);
  EXPECT_EQ(MDB_attr_word(a, 3), 0u);
  EXPECT_EQ(MDB_attr_word(a, 5), points_[2].at + 4);

  ASSERT_EQ(read(kAreas, 0x86, 19, 0, &a), 0);
  EXPECT_EQ(a.kind, 16);
  EXPECT_EQ(MDB_attr_word(a, 2), 0x1234u);
  for (int w = 0; w < 4; ++w) EXPECT_EQ(MDB_attr_word(a, 3 + w), 0x11111111u * (w + 1));
  struct Flags {
    size_t i;
    uint8_t byte5, byte4;
  };
  for (const Flags& f : {Flags{1, 25, 25}, Flags{2, 27, 25}, Flags{3, 0, 0}}) {
    SCOPED_TRACE(f.i);
    ASSERT_EQ(read(kAreas, 0x86, 21, f.i, &a), 0);
    EXPECT_EQ(MDB_attr_byte(a, 5), f.byte5);
    EXPECT_EQ(MDB_attr_byte(a, 4), f.byte4);
  }
  EXPECT_EQ(read(kAreas, 0x86, 19, 4, &a), 1);
}

// Kind 18 takes the flag byte, the data bytes, or for a variable record as
// many bytes as the country count needs; kind 19 unpacks bit fields sized
// by the region count.
TEST_F(MdbAttr, BytesAndBitfields) {
  BitWriterLsb w;
  w.put(5, 3);       // word 1: bit count of 5 regions
  w.put(0x55, 7);    // byte 8
  w.put(1, 1);       // byte 16
  w.put(2, 2);       // byte 17
  w.put(0x123, 9);   // word 3
  w.put(1, 1);       // byte 24
  w.put(3, 2);       // byte 25
  w.put(0x1AB, 9);   // word 5
  w.put(0x2CD, 10);  // half at byte 28 (flag bit 0)
  const std::vector<Bytes> areas = {{0x1F}, {0xA0, 0x34, 0x12}, {0xE0, 0x07, 0x34, 0x12, 0x99},
                                    rgnx::attr_record(0xE3, w.bytes()), {0x03}};
  open_records(areas, {}, 300, 5);
  MDB_attr_rec a;
  ASSERT_EQ(read(kAreas, 0x92, 0, 0, &a), 0);
  EXPECT_EQ(a.kind, 18);
  EXPECT_EQ(MDB_attr_byte(a, 4), 0x1F);
  ASSERT_EQ(read(kAreas, 0x92, 0, 1, &a), 0);
  EXPECT_EQ(MDB_attr_word(a, 1), 0x1234u);
  ASSERT_EQ(read(kAreas, 0x92, 0, 2, &a), 0);
  EXPECT_EQ(MDB_attr_word(a, 1), 0x1234u);  // two bytes for 300 countries

  ASSERT_EQ(read(kAreas, 0x93, 8, 3, &a), 0);
  EXPECT_EQ(a.kind, 19);
  EXPECT_EQ(MDB_attr_word(a, 1), 5u);
  EXPECT_EQ(MDB_attr_byte(a, 8), 0x55);
  EXPECT_EQ(MDB_attr_byte(a, 16), 1);
  EXPECT_EQ(MDB_attr_byte(a, 17), 2);
  EXPECT_EQ(MDB_attr_word(a, 3), 0x123u);
  EXPECT_EQ(MDB_attr_byte(a, 24), 1);
  EXPECT_EQ(MDB_attr_byte(a, 25), 3);
  EXPECT_EQ(MDB_attr_word(a, 5), 0x1ABu);
  EXPECT_EQ(MDB_attr_half(a, 28), 0x2CD);
  EXPECT_EQ(MDB_attr_byte(a, 26), 1);
  EXPECT_EQ(read(kAreas, 0x93, 8, 4, &a), 1);
}

// Kinds of the extended attribute readers go to them; without them the
// record is kind 1.
TEST_F(MdbAttr, OtherKindsHandedOver) {
  open_records({}, {{0xA5, 1, 2}, {0xE0, 0x05, 9, 9}});
  MDB_attr_rec a;
  ASSERT_EQ(read(kPoints, 0x103, 1, 0, &a), 0);
  EXPECT_EQ(a.kind, 1);

  struct Fake : MDB_attr_kind_services {
    std::vector<std::vector<uint32_t>> calls;
    int read(MDB_map_ctx*, int kind, uint32_t p, uint8_t f, uint32_t d, bool variable, MDB_attr_rec* out) override {
      calls.push_back({uint32_t(kind), p, f, d, variable});
      EXPECT_EQ(out->kind, kind);
      MDB_attr_set_word(out, 1, 0xABCD);
      return kind == 17 ? 1 : 0;
    }
  } fake;
  MDB_set_attr_kind_services(&fake);
  ASSERT_EQ(read(kPoints, 0x103, 1, 0, &a), 0);
  EXPECT_EQ(a.kind, 2);
  EXPECT_EQ(MDB_attr_word(a, 1), 0xABCDu);
  uint32_t end = 0;
  EXPECT_EQ(read(kPoints, 0x103, 0, 1, &a, &end), 0);
  EXPECT_EQ(end, 4u);
  const std::vector<std::vector<uint32_t>> want = {{2, points_[0].at + 1, 0xA5, 2, 0},
                                                   {3, points_[1].at + 2, 0xE0, 2, 1}};
  EXPECT_EQ(fake.calls, want);
}

// A record whose data runs past its section is refused with 1, and reads
// outside the section's end are never made.
TEST_F(MdbAttr, PastTheSection) {
  open_records({{0x85}}, {{0x00}, {0xC3, 1}});
  MDB_attr_rec a;
  uint32_t pos = areas_[0].at;
  EXPECT_EQ(MDB_read_attributes(&ctx_, kAreas, 0x87, 1, &pos, &a), 1);
  EXPECT_EQ(pos, areas_[0].at);
  EXPECT_EQ(read(kPoints, 0x109, 3, 1, &a), 1);
  pos = points_[0].at;  // a point record read as a line's: no line section
  EXPECT_EQ(MDB_read_attributes(&ctx_, kLines, 0x41, 0, &pos, &a), 1);
  EXPECT_EQ(read(kPoints, 0x109, 3, 0, &a), 0);  // kind 10 from the flag byte alone
  EXPECT_EQ(MDB_attr_byte(a, 4), 0);
}

}  // namespace
