// RGN label lists (walk, entry n, language choice, look-up by offset and by
// text), fill bytes, length-prefixed blocks and the numbered block list with
// its cache, style records and style lists, and range lists, each also over
// damaged bytes.
#include <gtest/gtest.h>

#include <cstring>

#include "lbl_tables_sandbox.h"
#include "map/files/mdb_rgn_lists.h"
#include "platform/plat_fault.h"

namespace {

using vektest::Bytes;
namespace lblt = vektest::lblt;
namespace mapw = vektest::mapw;

constexpr int32_t kDefault = 0x1234;

class MdbRgnLists : public vektest::LblTablesSandbox {
 protected:
  // All entries of the list at offset, one call each.
  std::vector<MDB_label_entry> walk(int32_t offset, int32_t def = kDefault, int* last_rc = nullptr) {
    MDB_label_list list{};
    EXPECT_EQ(MDB_label_list_open(&ctx_, offset, def, &list), 0);
    std::vector<MDB_label_entry> out;
    for (int i = 0; i < 16; ++i) {
      MDB_label_entry e{};
      uint32_t n = 0;
      const int rc = MDB_label_list_next(&ctx_, &list, &e, 1, &n);
      if (rc != 0) {
        if (last_rc) *last_rc = rc;
        break;
      }
      out.push_back(e);
    }
    return out;
  }
};

// ---- label lists ----------------------------------------------------------------------

TEST_F(MdbRgnLists, ListOfLengthZeroGivesTheDefaultOnly) {
  Bytes data = lblt::label_list(5, {}, false, 0);
  data.push_back(0x45);  // looks like a header byte, but lies outside the list
  open_rgn(data);
  MDB_label_list list{};
  ASSERT_EQ(MDB_label_list_open(&ctx_, rgn_at(0), kDefault, &list), 0);
  MDB_label_entry out[3];
  uint32_t n = 9;
  ASSERT_EQ(MDB_label_list_next(&ctx_, &list, out, 3, &n), 0);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(out[0].label, kDefault);
  EXPECT_EQ(out[0].language, 0);
  EXPECT_EQ(out[0].kind, 0);
  EXPECT_EQ(out[0].fill, 0);
  const Bytes unfilled(sizeof out[1], 0xFF);
  EXPECT_EQ(std::memcmp(&out[1], unfilled.data(), sizeof out[1]), 0);
  EXPECT_EQ(std::memcmp(&out[2], unfilled.data(), sizeof out[2]), 0);
  EXPECT_EQ(MDB_label_list_next(&ctx_, &list, out, 3, &n), 3);
  EXPECT_EQ(n, 0u);
  // Offset -1: the same without reading anything.
  int rc = 0;
  EXPECT_EQ(walk(-1, kDefault, &rc).size(), 1u);
  EXPECT_EQ(rc, 3);
}

TEST_F(MdbRgnLists, OneEntryWithItsLastMarkGivesDefaultEntryThenNothing) {
  open_rgn(lblt::label_list(5, {{0x2345, 2, 9, true}}));
  int rc = 0;
  const std::vector<MDB_label_entry> e = walk(rgn_at(0), kDefault, &rc);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(rc, 3);
  EXPECT_EQ(e[0].label, kDefault);
  EXPECT_EQ(e[0].language, 5);  // the header's language
  EXPECT_EQ(e[1].label, 0x2345);
  EXPECT_EQ(e[1].kind, 2);
  EXPECT_EQ(e[1].language, 9);
  EXPECT_EQ(e[1].fill, MDB_LABEL_FILL);
}

TEST_F(MdbRgnLists, ListsEndAtTheirLengthWithoutALastMark) {
  struct Case {
    const char* name;
    Bytes list;
    size_t entries;   // the default included
  };
  // Two entries, neither marked last: the list's length ends them.
  const Bytes unmarked = lblt::label_list(1, {{10, 0, 0, false, false}, {11, 0, 0, false, false}});
  // The length cuts the second entry in half.
  const Bytes cut = lblt::label_list(1, {{10, 0, 0, false, false}, {11}}, true, 1 + 4 + 2);
  // Bit 6 clear: the header announces no entries.
  const Bytes none = lblt::label_list(1, {{10}}, false);
  const Case cases[] = {{"unmarked", unmarked, 3}, {"cut", cut, 2}, {"no entries flag", none, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = c.list;
    for (int i = 0; i < 4; ++i) vektest::put_u32le(data, 0x7FFFFFFF);  // entries that are not the list's
    open_rgn(data);
    int rc = 0;
    EXPECT_EQ(walk(rgn_at(0), kDefault, &rc).size(), c.entries);
    EXPECT_EQ(rc, 3);
  }
}

TEST_F(MdbRgnLists, ListPastTheSubFileGivesTheReadError) {
  // The length claims 400 bytes, the sub-file ends after two entries.
  open_rgn(lblt::label_list(1, {{10, 0, 0, false, false}, {11, 0, 0, false, false}}, true, 400));
  int rc = 0;
  EXPECT_EQ(walk(rgn_at(0), kDefault, &rc).size(), 3u);
  EXPECT_NE(rc, 0);
  EXPECT_NE(rc, 3);
  // An offset past the sub-file cannot be opened.
  MDB_label_list list{};
  EXPECT_NE(MDB_label_list_open(&ctx_, 0x7FFFFF00, kDefault, &list), 0);
  EXPECT_NE(MDB_label_list_open(&ctx_, -5, kDefault, &list), 0);
  MDB_label_entry e{};
  uint32_t n = 0;
  EXPECT_EQ(MDB_label_list_next(&ctx_, &list, &e, 0, &n), 1);
  EXPECT_EQ(MDB_label_list_next(&ctx_, nullptr, &e, 1, &n), 1);
}

TEST_F(MdbRgnLists, EntryNAndLanguageChoice) {
  open_rgn(lblt::label_list(3, {{100, 0, 5}, {101, 2, 7}, {102, 1, 7}, {103, 0, 0}}));
  int32_t label = 0;
  const int32_t want[] = {kDefault, 100, 101, 102, 103};
  for (uint32_t n = 0; n < 5; ++n) {
    ASSERT_EQ(MDB_label_list_get(&ctx_, rgn_at(0), kDefault, &label, n), 0) << n;
    EXPECT_EQ(label, want[n]);
  }
  EXPECT_EQ(MDB_label_list_get(&ctx_, rgn_at(0), kDefault, &label, 5), 3);

  struct Case {
    uint8_t language;
    int rc;
    int32_t label;
    uint32_t index;
  };
  const Case cases[] = {
      {3, 0, kDefault, 0},  // the default's language
      {5, 0, 100, 1},
      {7, 0, 102, 3},       // the kind-2 entry of language 7 does not count
      {0, 0, 103, 4},       // language 0 matches only language 0
      {9, 3, kDefault, 0},  // none: the default stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.language));
    MDB_set_map_language(c.language);
    uint32_t index = 77;
    EXPECT_EQ(MDB_label_list_pick_language(&ctx_, rgn_at(0), kDefault, &label, &index), c.rc);
    EXPECT_EQ(label, c.label);
    EXPECT_EQ(index, c.index);
  }
}

TEST_F(MdbRgnLists, FindByOffsetThenByText) {
  mapw::Lbl l = lbl_with({"NORTH", "SOUTH", "NORTH", "EAST"});
  mapw::Rgn r;
  r.data = lblt::label_list(0, {{uint32_t(label(1))}, {uint32_t(label(2))}});
  open(l, r);
  uint32_t index = 0;
  ASSERT_EQ(MDB_label_list_find(&ctx_, rgn_at(0), label(3), label(2), &index), 0);
  EXPECT_EQ(index, 2u);
  ASSERT_EQ(MDB_label_list_find(&ctx_, rgn_at(0), label(3), label(3), &index), 0);
  EXPECT_EQ(index, 0u);
  // Label 0 ("NORTH") is not in the list, label 2 with the same text is.
  ASSERT_EQ(MDB_label_list_find(&ctx_, rgn_at(0), label(3), label(0), &index), 0);
  EXPECT_EQ(index, 2u);
  // Texts that no entry has, and no text at all.
  l = lbl_with({"NORTH", "SOUTH", "NORTH", "EAST", "WEST"});
  open(l, r);
  EXPECT_EQ(MDB_label_list_find(&ctx_, rgn_at(0), label(3), label(4), &index), 3);
  EXPECT_EQ(MDB_label_list_find(&ctx_, rgn_at(0), label(3), 0, &index), 3);
}

// ---- fill bytes and blocks ------------------------------------------------------------

TEST_F(MdbRgnLists, FillBytes) {
  mapw::Rgn r;
  r.data = lblt::block({0x42, 0x43});
  vektest::Bytes empty = lblt::block({});
  r.data.insert(r.data.end(), empty.begin(), empty.end());
  r.ext[2].data = {0};
  r.ext[2].words[0] = 0x99;  // the point section's fill value
  open(mapw::Lbl{}, r);
  MDB_rgn_span full{}, none{};
  ASSERT_EQ(MDB_rgn_varlen_block(&ctx_, rgn_at(0), &full), 0);
  ASSERT_EQ(MDB_rgn_varlen_block(&ctx_, rgn_at(3), &none), 0);
  EXPECT_EQ(full.start, rgn_at(1));
  EXPECT_EQ(full.end, rgn_at(3));
  EXPECT_EQ(none.start, -1);
  EXPECT_EQ(none.end, rgn_at(4));

  struct Case {
    uint8_t fill;
    const MDB_rgn_span* block;
    uint8_t want;
  };
  const Case cases[] = {{0, &full, 0}, {255, &none, 0x99}, {255, nullptr, 0x99}, {255, &full, 0x42}, {7, &full, 7}};
  for (const Case& c : cases) {
    MDB_label_entry e{};
    e.fill = c.fill;
    ASSERT_EQ(MDB_read_fill_byte(&ctx_, &e, c.block), 0);
    EXPECT_EQ(e.fill, c.want) << int(c.fill);
  }
}

TEST_F(MdbRgnLists, VarlenBlockPrefixForms) {
  Bytes data = lblt::block(Bytes(200, 1));        // a 2-byte prefix
  const Bytes big = vektest::encode_varuint(0x100000);  // 3 bytes, data beyond the sub-file
  data.insert(data.end(), big.begin(), big.end());
  open_rgn(data);
  MDB_rgn_span s{};
  ASSERT_EQ(MDB_rgn_varlen_block(&ctx_, rgn_at(0), &s), 0);
  EXPECT_EQ(s.start, rgn_at(2));
  EXPECT_EQ(s.end, rgn_at(202));
  ASSERT_EQ(MDB_rgn_varlen_block(&ctx_, rgn_at(202), &s), 0);  // only the bounds are given
  EXPECT_EQ(s.start, rgn_at(205));
  EXPECT_EQ(s.end, rgn_at(205) + 0x100000);
  EXPECT_NE(MDB_rgn_varlen_block(&ctx_, rgn_at(205), &s), 0);
}

TEST_F(MdbRgnLists, BlockListAndItsCache) {
  std::vector<Bytes> blocks;
  for (int i = 0; i < 6; ++i) blocks.push_back(Bytes(size_t(10 + i), uint8_t(0xB0 + i)));
  blocks[3] = Bytes(300, 0xB3);  // a 2-byte prefix
  open_rgn({0}, lblt::block_list(blocks));

  uint32_t size = 0, offset = 0, at = ctx_.rgn_hdr.s5_offset;
  for (uint32_t n = 0; n < 6; ++n) {
    ASSERT_EQ(MDB_rgn_block_locate(&ctx_, n, &size, &offset), 0) << n;
    const uint32_t prefix = blocks[n].size() < 128 ? 1 : 2;
    EXPECT_EQ(offset, at);
    EXPECT_EQ(size, prefix + blocks[n].size());
    at += size;
  }
  EXPECT_EQ(MDB_rgn_block_locate(&ctx_, 6, &size, &offset), 3);

  // Block 2 twice: one handle of the context, its prefix included.
  bool cached = false;
  TSK_mem_handle a = nullptr, b = nullptr;
  ASSERT_EQ(MDB_rgn_block_get(&ctx_, 2, &cached, &a), 0);
  EXPECT_TRUE(cached);
  ASSERT_EQ(MDB_rgn_block_get(&ctx_, 2, &cached, &b), 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(ctx_.geom[2], a);
  Bytes want = lblt::block(blocks[2]);
  ASSERT_EQ(TSK_mem_size(a) >= want.size(), true);
  EXPECT_EQ(std::memcmp(TSK_mem_lock(a), want.data(), want.size()), 0);

  // Block 5 twice: two loads into handles the caller frees.
  ASSERT_EQ(MDB_rgn_block_get(&ctx_, 5, &cached, &a), 0);
  EXPECT_FALSE(cached);
  ASSERT_EQ(MDB_rgn_block_get(&ctx_, 5, &cached, &b), 0);
  EXPECT_NE(a, b);
  want = lblt::block(blocks[5]);
  EXPECT_EQ(std::memcmp(TSK_mem_lock(b), want.data(), want.size()), 0);
  TSK_mem_free(&a);
  TSK_mem_free(&b);
  EXPECT_EQ(MDB_rgn_block_get(&ctx_, 9, &cached, &a), 3);
  EXPECT_EQ(a, nullptr);

  // A load of block 1 that was cut short (its flag still set) is done again.
  TSK_mem_alloc(4, TSK_MEM_GLOBAL, &ctx_.geom[1]);
  std::memset(TSK_mem_lock(ctx_.geom[1]), 0xEE, 4);
  ctx_.geom_in_use[1] = 1;
  ASSERT_EQ(MDB_rgn_block_get(&ctx_, 1, &cached, &a), 0);
  EXPECT_EQ(ctx_.geom_in_use[1], 0);
  want = lblt::block(blocks[1]);
  EXPECT_EQ(std::memcmp(TSK_mem_lock(a), want.data(), want.size()), 0);
  // The context's handles go with the map.
  MDB_close_map(&ctx_);
  EXPECT_EQ(ctx_.geom[1], nullptr);
  EXPECT_EQ(ctx_.geom[2], nullptr);
}

TEST_F(MdbRgnLists, BlocksLongerThanTheirListAreRefusedBeforeAllocating) {
  // Block 1 says 50 bytes, the list ends 3 bytes later.
  Bytes list = lblt::block({1, 2});
  const Bytes prefix = vektest::encode_varuint(50);
  list.insert(list.end(), prefix.begin(), prefix.end());
  list.insert(list.end(), {7, 7, 7});
  open_rgn({0}, list);
  uint32_t size = 0, offset = 0;
  EXPECT_EQ(MDB_rgn_block_locate(&ctx_, 1, &size, &offset), 1);
  TSK_mem_handle h = nullptr;
  bool cached = true;
  EXPECT_EQ(MDB_rgn_block_get(&ctx_, 1, &cached, &h), 1);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(ctx_.geom[1], nullptr);
  EXPECT_EQ(MDB_rgn_block_load(&ctx_, 1, &h, false), 1);

  // A list whose size runs past the sub-file: a block of 2^28 bytes inside
  // the claimed list but past the file is a read error, not an allocation.
  list = lblt::block({1, 2});
  const Bytes huge = vektest::encode_varuint(1u << 28);
  list.insert(list.end(), huge.begin(), huge.end());
  mapw::Rgn r;
  r.data = {0};
  r.s5 = list;
  r.pokes.push_back(mapw::poke32(117, 0x7FFFFFF0));  // section 5 size
  open(mapw::Lbl{}, r);
  ASSERT_EQ(MDB_rgn_block_locate(&ctx_, 1, &size, &offset), 0);
  EXPECT_EQ(size, 4u + (1u << 28));
  const int rc = MDB_rgn_block_load(&ctx_, 1, &h, false);
  EXPECT_NE(rc, 0);
  EXPECT_NE(rc, 2);
  EXPECT_EQ(h, nullptr);
  // The next block would start past the sub-file.
  EXPECT_NE(MDB_rgn_block_locate(&ctx_, 2, &size, &offset), 0);
}

TEST_F(MdbRgnLists, BlockLoadsShortOfMemory) {
  const Bytes big(300, 0xB1);
  open_rgn({0}, lblt::block_list({{1}, big}));
  const Bytes want = lblt::block(big);
  // Fail the nth allocation, n = 1, 2, ... until a load runs without a
  // fault. A failed first try makes the allocator hand out a smaller block,
  // which must not be filled.
  bool short_block = false;
  for (uint32_t n = 1; n < 50; ++n) {
    SCOPED_TRACE(n);
    TSK_mem_free(&ctx_.geom[1]);
    const uint32_t before = plat::fault_count(plat::Fault::Alloc);
    plat::fault_plan(plat::Fault::Alloc, n);
    bool cached = false;
    TSK_mem_handle h = nullptr;
    const int rc = MDB_rgn_block_get(&ctx_, 1, &cached, &h);
    const bool hit = plat::fault_count(plat::Fault::Alloc) != before;
    plat::fault_clear_all();
    if (rc == 2) short_block = true;
    if (rc != 0) {
      EXPECT_EQ(h, nullptr);
      EXPECT_EQ(ctx_.geom[1], nullptr);
      EXPECT_EQ(ctx_.geom_in_use[1], 0);
    } else {
      ASSERT_EQ(h, ctx_.geom[1]);
      EXPECT_EQ(std::memcmp(TSK_mem_lock(h), want.data(), want.size()), 0);
    }
    if (!hit) {
      EXPECT_EQ(rc, 0);
      break;
    }
  }
  EXPECT_TRUE(short_block);
}

// ---- style records ----------------------------------------------------------------------

TEST_F(MdbRgnLists, StyleRecordDefaultsAndFields) {
  lblt::Style all;
  all.bit0 = 0xFF;
  all.bit1 = 0xFF;
  all.bit2 = 0xFE;
  all.bit3 = 0x123456;
  all.bit4 = 0x010203;
  all.bit5 = 0xABCDEF;
  all.list = {1, 2};
  all.count = 5;
  all.flag10 = true;
  all.value11 = 2;
  all.data = {9, 9};
  Bytes data = lblt::style_record(lblt::Style{});
  const size_t second = data.size();
  const Bytes b = lblt::style_record(all);
  data.insert(data.end(), b.begin(), b.end());
  open_rgn(data);

  MDB_style_rec s{};
  ASSERT_EQ(MDB_read_style_record(&ctx_, rgn_at(0), &s), 0);
  EXPECT_EQ(s.bit0_value, 0);
  EXPECT_EQ(s.bit1_value, 0);
  EXPECT_EQ(s.bit2_value, 0);
  EXPECT_EQ(s.bit3_value, -1);
  EXPECT_EQ(s.bit4_value, -1);
  EXPECT_EQ(s.bit5_value, -1);
  EXPECT_EQ(s.bit9_list[0], 0);
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.data, -1);

  ASSERT_EQ(MDB_read_style_record(&ctx_, rgn_at(second), &s), 0);
  EXPECT_EQ(s.bit0_value, 0x7F);
  EXPECT_EQ(s.bit1_value, 0x3F);
  EXPECT_EQ(s.bit2_value, 0xFE);
  EXPECT_EQ(s.bit3_value, 0x123456);
  EXPECT_EQ(s.bit4_value, 0x010203);
  EXPECT_EQ(s.bit5_value, 0xABCDEF);
  EXPECT_EQ(s.bit9_list[0], 1);
  EXPECT_EQ(s.bit9_list[1], 2);
  EXPECT_EQ(s.bit9_list[2], 0);
  EXPECT_EQ(s.count, 5);
  EXPECT_EQ(s.bit10_flag, 1);
  EXPECT_EQ(s.bits11_value, 2);
  // prefix 1, F 4, three bytes, three 3-byte values, a 2-byte list
  EXPECT_EQ(s.data, rgn_at(second + 1 + 4 + 3 + 9 + 2));
}

TEST_F(MdbRgnLists, StyleByteListKeepsThreeValuesAndItsTerminator) {
  lblt::Style s;
  s.list = {11, 12, 13, 14, 15, 16};
  s.count = 1;
  open_rgn(lblt::style_record(s));
  MDB_style_rec out{};
  std::memset(&out, 0x55, sizeof out);
  ASSERT_EQ(MDB_read_style_record(&ctx_, rgn_at(0), &out), 0);
  EXPECT_EQ(out.bit9_list[0], 11);
  EXPECT_EQ(out.bit9_list[1], 12);
  EXPECT_EQ(out.bit9_list[2], 13);
  EXPECT_EQ(out.bit9_list[3], 0);
  EXPECT_EQ(out.count, 1);
  EXPECT_EQ(out.data, rgn_at(1 + 4 + 6));  // the whole list was read past
}

TEST_F(MdbRgnLists, StyleRecordsEndAtTheirLength) {
  lblt::Style cut;
  cut.bit3 = 0x111111;
  cut.length = 4 + 2;  // the 3-byte field runs past the record
  lblt::Style endless;
  endless.list = {1, 2, 3, 4};
  Bytes b = lblt::style_record(endless);
  b.back() |= 0x80;    // no value ends the list: the record's end does
  b.insert(b.end(), {0x81, 0x81, 0x01});
  for (const Bytes& data : {lblt::style_record(cut), b}) {
    open_rgn(data);
    MDB_style_rec out{};
    EXPECT_EQ(MDB_read_style_record(&ctx_, rgn_at(0), &out), 1);
  }
  EXPECT_NE(MDB_read_style_record(&ctx_, 0x7FFFFFF0, nullptr), 0);
}

TEST_F(MdbRgnLists, StyleListEntries) {
  lblt::StyleEntry a;
  a.low5 = 3;
  a.value5 = 0x2A;
  a.flag11 = true;
  a.flag19 = true;
  a.value_bytes = 3;
  a.value = 0x0A0B0C;
  a.short_byte = 0x1AB;
  a.d = 0x80 | 0x50 | 0x0C;
  a.d_extra = 0xFD;
  a.data = {1, 2, 3};
  lblt::StyleEntry b;
  b.short16 = 0xBEEF;
  b.d = 0x7F;
  Bytes data = lblt::style_entry(a);
  const size_t second = data.size();
  const Bytes bb = lblt::style_entry(b);
  data.insert(data.end(), bb.begin(), bb.end());
  open_rgn(data);

  MDB_style_list list{2, 0, rgn_at(0)};
  MDB_style_list_entry e{};
  ASSERT_EQ(MDB_read_style_entry(&ctx_, &list, &e), 0);
  EXPECT_EQ(e.bits0_value, 3);
  EXPECT_EQ(e.bits5_value, 0x2A);
  EXPECT_EQ(e.bit11_flag, 1);
  EXPECT_EQ(e.bit19_flag, 1);
  EXPECT_EQ(e.value, 0x0A0B0C);
  EXPECT_EQ(e.short_value, 0x1AB);
  EXPECT_EQ(e.d_low, 0x0C);
  EXPECT_EQ(e.d_high, 0x5);
  EXPECT_EQ(e.d_extra, 0x5);
  EXPECT_EQ(e.data, rgn_at(1 + 4 + 3 + 1 + 2));
  EXPECT_EQ(list.position, rgn_at(second));
  EXPECT_EQ(list.count, 1u);

  ASSERT_EQ(MDB_read_style_entry(&ctx_, &list, &e), 0);
  EXPECT_EQ(e.bits0_value, 0);
  EXPECT_EQ(e.value, -1);
  EXPECT_EQ(e.short_value, 0xBEEF);
  EXPECT_EQ(e.d_low, 0x0F);
  EXPECT_EQ(e.d_high, 7);
  EXPECT_EQ(e.d_extra, 0);
  EXPECT_EQ(e.data, -1);
  EXPECT_EQ(list.position, rgn_at(data.size()));
  // The limit is reached.
  EXPECT_EQ(MDB_read_style_entry(&ctx_, &list, &e), 1);
  EXPECT_EQ(list.count, 2u);
  // Fields past the entry's length.
  b.length = 4 + 1;
  open_rgn(lblt::style_entry(b));
  list = MDB_style_list{1, 0, rgn_at(0)};
  EXPECT_EQ(MDB_read_style_entry(&ctx_, &list, &e), 1);
  EXPECT_EQ(list.count, 0u);
}

// ---- range lists ------------------------------------------------------------------------

TEST_F(MdbRgnLists, RangesRunBetweenStarts) {
  struct Case {
    const char* name;
    std::vector<uint16_t> starts;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
  };
  const Case cases[] = {
      {"one entry", {0xF384}, {{0, 3600}}},  // no start is stored for one entry
      {"two", {900, 2700}, {{900, 2700}, {2700, 900}}},
      {"from zero", {0, 1200, 2400}, {{0, 1200}, {1200, 2400}, {2400, 3600}}},
      {"12 bits", {0xF000 | 100, 0xA000 | 200}, {{100, 200}, {200, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<lblt::RangeEntry> entries;
    for (uint16_t s : c.starts) {
      lblt::RangeEntry e;
      e.value = 5;
      e.start = s;
      entries.push_back(e);
    }
    open_rgn(lblt::range_list(entries, false));
    MDB_range_list list{uint32_t(entries.size()), 0, false, rgn_at(0), 0};
    for (const auto& [start, end] : c.ranges) {
      MDB_range_entry e{};
      ASSERT_EQ(MDB_read_range_entry(&ctx_, &list, &e), 0);
      EXPECT_EQ(e.start, start);
      EXPECT_EQ(e.end, end);
      EXPECT_EQ(e.value, 5);
    }
    MDB_range_entry e{};
    EXPECT_EQ(MDB_read_range_entry(&ctx_, &list, &e), 1);
  }
}

TEST_F(MdbRgnLists, RangeSecondValues) {
  std::vector<lblt::RangeEntry> entries(4);
  entries[0] = {1, 2, 0x1234, 100, 0x05, 0};        // b below 64: no more bytes
  entries[1] = {2, 1, 0x77, 200, 0xC7, 0x33};       // bit 7, bit 6: one byte + 256
  entries[2] = {3, 0, 0, 300, 0x88, 0x44};          // bit 7 only: one byte
  entries[3] = {4, 3, 0xABCDEF, 400, 0x49, 0x5678};  // bit 6 only: two bytes
  open_rgn(lblt::range_list(entries, true));
  MDB_range_list list{4, 0, true, rgn_at(0), 0};
  struct Want {
    uint16_t second;
    uint8_t value_b;
    uint16_t second_b;
    uint32_t end;
  };
  const Want want[] = {{0x1234, 5, 0, 200}, {0x77, 7, 0x133, 300}, {0, 8, 0x44, 400}, {0xCDEF, 9, 0x5678, 100}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    MDB_range_entry e{};
    ASSERT_EQ(MDB_read_range_entry(&ctx_, &list, &e), 0);
    EXPECT_EQ(e.value, i + 1);
    EXPECT_EQ(e.second_value, want[i].second);
    EXPECT_EQ(e.value_b, want[i].value_b);
    EXPECT_EQ(e.second_value_b, want[i].second_b);
    EXPECT_EQ(e.end, want[i].end);
  }
  uint32_t start = 0;
  ASSERT_EQ(MDB_read_range_start(&ctx_, rgn_at(0), &start), 0);
  EXPECT_EQ(start, 100u);
  // A list that claims more entries than the sub-file holds.
  list = MDB_range_list{40, 0, true, rgn_at(0), 0};
  int rc = 0;
  for (int i = 0; i < 40 && rc == 0; ++i) {
    MDB_range_entry e{};
    rc = MDB_read_range_entry(&ctx_, &list, &e);
  }
  EXPECT_NE(rc, 0);
}

}  // namespace
