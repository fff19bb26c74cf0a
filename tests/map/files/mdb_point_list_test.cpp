// Sub-point lists of point records: stream 1 alone, both streams with
// labels, flags, skipped runs, extra bits and further labels, in RGN and in
// LBL at a bit offset; lists that cannot be opened.
#include <gtest/gtest.h>

#include <vector>

#include "fixtures/rgn_ext_writer.h"
#include "ext_map_sandbox.h"

namespace {

using namespace vektest;
using rgnx::SubPoint;
using rgnx::SubPointList;

struct Got {
  int32_t lat, lon;
  bool flag;
  uint32_t label;
  uint8_t kind, value;
  uint16_t flags, extra;
  bool further;
  bool operator==(const Got&) const = default;
};

class MdbPointList : public ExtMapSandbox {
 protected:
  MDB_sub_point_src src_{};

  // Opens a map that holds the list in the chosen sub-file and points the
  // descriptor at it.
  void open_list(const SubPointList& l, uint8_t source, uint32_t extra_bits = 0) {
    const Bytes bytes = rgnx::encode_sub_points(l);
    map_ = mapw::Map{};
    if (source == MDB_SUBPT_LBL) {
      map_.lbl->label_data = {0};
      map_.lbl->label_data.insert(map_.lbl->label_data.end(), bytes.begin(), bytes.end());
    } else {
      map_.rgn->ext[2].data = bytes;
    }
    ASSERT_EQ(open_map(map_), 0);
    ctx_.tre_hdr.ext_index.flags = extra_bits << 11;
    src_ = MDB_sub_point_src{static_cast<uint8_t>(l.entries.size()), l.third, l.second, source,
                             source == MDB_SUBPT_LBL ? ctx_.lbl_hdr.sect[1].offset + 1 : ctx_.rgn_hdr.ext[2].offset,
                             static_cast<uint8_t>(l.bit)};
  }

  // Every answer of the list until it ends: the entries and the end code.
  int walk(std::vector<Got>* out) {
    MDB_point_list_iter it{};
    it.point = &src_;
    int rc = MDB_point_list_open(&ctx_, &it);
    for (int guard = 0; rc == 0 && guard < 64; ++guard) {
      const MDB_sub_point& e = it.entry;
      out->push_back(Got{e.pos.latitude, e.pos.longitude, e.flag, e.label, e.kind, e.value, e.flags, e.extra,
                         e.further});
      rc = MDB_point_list_next(&ctx_, &it);
    }
    return rc;
  }
};

TEST_F(MdbPointList, FirstStreamOnly) {
  SubPointList l;
  SubPoint a, b;
  a.lon = -5;
  a.lat = -7;
  a.flag = true;
  b.lon = 0x7FFFFF;
  b.lat = 0x3FFFFF;
  l.entries = {a, b};
  for (const uint8_t source : {MDB_SUBPT_RGN, MDB_SUBPT_LBL}) {
    for (const int bit : {0, 5}) {
      SCOPED_TRACE(bit);
      l.bit = bit;
      open_list(l, source);
      std::vector<Got> got;
      EXPECT_EQ(walk(&got), 3);
      const std::vector<Got> want = {{-7 * 256, -5 * 256, true, 0, 3, 0, 0, 0, false},
                                     {0x3FFFFF * 256, 0x7FFFFF * 256, false, 0, 3, 0, 0, 0, false}};
      EXPECT_EQ(got, want);
    }
  }
}

// Both streams: a labelled entry with a 16-bit value and two further
// labels, an unlabelled one with a skipped run, a plain labelled one; two
// extra bits replace the low bits of each coordinate's map unit.
TEST_F(MdbPointList, BothStreams) {
  SubPointList l;
  l.third = true;
  l.second = true;
  l.extra_bits = 2;
  l.bit = 3;
  SubPoint a;
  a.lon = 100;
  a.lat = -100;
  a.label = 0x1234;
  a.kind = 1;
  a.value = 5;
  a.flags = 0xC0;
  a.extra = 0xBEEF;
  a.low_lon = 3;
  a.low_lat = 1;
  a.further = {0x2A << 24 | 2u << 22 | 0x777, 0x80000000u | 0x15 << 24 | 0x888};
  SubPoint b;
  b.lon = 1;
  b.lat = 2;
  b.flag = true;
  b.flags = 0x100;
  b.skipped = {9, 9, 9};
  b.low_lat = 2;
  SubPoint c;
  c.label = 0x3FFFFF;
  c.kind = 2;
  c.value = 0x3F;
  l.entries = {a, b, c};
  open_list(l, MDB_SUBPT_LBL, 2);
  std::vector<Got> got;
  EXPECT_EQ(walk(&got), 3);
  const int32_t a_lat = -100 * 256 + (1 << 6), a_lon = 100 * 256 + (3 << 6);
  const std::vector<Got> want = {
      {a_lat, a_lon, false, 0x1234, 1, 5, 0xC0, 0xBEEF, false},
      {a_lat, a_lon, false, 0x777, 2, 0x2A, 0xC0, 0xBEEF, true},
      {a_lat, a_lon, false, 0x888, 0, 0x15, 0xC0, 0xBEEF, true},
      {2 * 256 + (2 << 6), 256, true, 0, 3, 0, 0x100, 0, false},
      {0, 0, false, 0x3FFFFF, 2, 0x3F, 0, 0, false},
  };
  EXPECT_EQ(got, want);
}

// No point record: 1; no entries: 3; a second stream whose leading number
// is 0: 1; an entry past the sub-file's end: 1.
TEST_F(MdbPointList, CannotOpen) {
  MDB_point_list_iter it{};
  EXPECT_EQ(MDB_point_list_open(&ctx_, &it), 1);
  EXPECT_EQ(MDB_point_list_next(&ctx_, &it), 1);

  SubPointList l;
  open_list(l, MDB_SUBPT_RGN);
  std::vector<Got> got;
  EXPECT_EQ(walk(&got), 3);

  l.entries = {SubPoint{}};
  l.second = true;
  l.lead = 0;
  open_list(l, MDB_SUBPT_RGN);
  EXPECT_EQ(walk(&got), 1);

  l.second = false;
  open_list(l, MDB_SUBPT_LBL);
  src_.count = 2;  // the second entry lies past the sub-file's end
  got.clear();
  EXPECT_EQ(walk(&got), 1);
}

}  // namespace
