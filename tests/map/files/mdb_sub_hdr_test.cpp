// The RGN, LBL, NET and NOD headers: fields by header length, derived values
// (LBL flags and code page, NET flags, section 3 replacement and level
// index, NOD output words and route search state), refused headers and
// offsets outside the sub-file; and the MAR sub-file of ".GMP" maps.
#include <gtest/gtest.h>

#include <cstdio>

#include "map/files/mdb_sub_hdr.h"
#include "map_ctx_sandbox.h"

namespace {

using vektest::Bytes;
using namespace vektest::mapw;
namespace img = vektest::img;

// Map index under which every test mounts its sub-files; only the MAR test also registers a second
// map, 2.
constexpr int32_t kMap = 1;

// Each test builds its sub-files, mounts them once with mount_files(), then calls name() before
// every header read so that each read starts from an empty context.
class MdbSubHdr : public vektest::MapCtxSandbox {
 protected:
  // Mounts separate sub-files of map kMap.
  void mount_files(const std::vector<img::SubFile>& files) {
    // The map's record is added before mounting, the same order the MAR test uses with
    // add_combined and add_separate.
    records().add_separate(kMap);
    mount(files);
  }
  // A context naming the map "0:<name>", nothing open.
  void name(const std::string& n) {
    // Closes whatever the previous read opened, then zeroes the whole context, so fields read from
    // an earlier file can't satisfy the expectations of 0 for fields a shorter header doesn't
    // reach.
    MDB_close_map(&ctx_);
    ctx_ = MDB_map_ctx{};
    std::snprintf(ctx_.name, sizeof ctx_.name, "0:%s", n.c_str());
    ctx_.map_index = kMap;
  }
};

// ---- RGN --------------------------------------------------------------------------------

TEST_F(MdbSubHdr, RgnFieldsByLength) {
  // Every optional field is set, so cutting the header length shows which fields are read: the
  // extension fields need at least 105 bytes, s5 and flags need 125.
  Rgn full;
  full.ext[0] = {Bytes(8, 1), {11, 12, 13, 14, 15}};
  full.ext[1] = {Bytes(4, 2), {21, 22, 23, 24, 25}};
  full.ext[2] = {Bytes(2, 3), {31, 32, 33, 34, 35}};
  full.s5 = Bytes(6, 5);
  full.flags = 0x80;
  std::vector<img::SubFile> files;
  // Each threshold (105, 125) is paired with a length just below it; 112 lies between them.
  const uint16_t lengths[] = {29, 104, 105, 112, 125};
  for (uint16_t l : lengths) {
    Rgn r = full;
    r.header_length = l;
    files.push_back(img::make_file("R" + std::to_string(l) + ".RGN", write_rgn(r)));
  }
  mount_files(files);
  for (uint16_t l : lengths) {
    SCOPED_TRACE(l);
    name("R" + std::to_string(l));
    ASSERT_EQ(MDB_read_rgn_header(&ctx_), 0);
    const MDB_rgn_block& r = ctx_.rgn_hdr;
    EXPECT_EQ(r.data_offset, l);  // the data follows the header
    EXPECT_EQ(r.data_size, 4u);
    EXPECT_EQ(r.ext[0].size, l >= 105 ? 8u : 0u);
    EXPECT_EQ(r.ext[0].words[4], l >= 105 ? 15u : 0u);
    EXPECT_EQ(r.ext[1].words[0], l >= 105 ? 21u : 0u);
    // The third extension follows the 4 data bytes and the first two extensions (8 and 4 bytes),
    // so at a length of 105 its offset is 105 + 4 + 8 + 4 = 121.
    EXPECT_EQ(r.ext[2].offset, l >= 105 ? l + 4u + 8 + 4 : 0u);
    EXPECT_EQ(r.ext[0].spare, 0u);
    EXPECT_EQ(r.s5_size, l >= 125 ? 6u : 0u);
    EXPECT_EQ(r.flags, l >= 125 ? 0x80u : 0u);
  }
}

// The header extension: its words, a short extension, and a header over
// 125 bytes with the extension flag (refused).
TEST_F(MdbSubHdr, RgnExtension) {
  // The extension flag with three words; short_ext cuts the extension to 6 bytes, long_hdr pairs
  // the flag with a 126-byte header, and long_no_flag has a 140-byte header without the flag.
  Rgn ext;
  ext.flags = 1;
  ext.ext_words = {0x01020304, 0x05060708, 0x090A0B0C};
  Rgn short_ext = ext;
  short_ext.ext_length = 6;
  Rgn long_hdr = ext;
  long_hdr.header_length = 126;
  Rgn long_no_flag;
  long_no_flag.header_length = 140;
  mount_files({img::make_file("EXT.RGN", write_rgn(ext)), img::make_file("SHORT.RGN", write_rgn(short_ext)),
               img::make_file("LONG.RGN", write_rgn(long_hdr)),
               img::make_file("LONG2.RGN", write_rgn(long_no_flag))});
  name("EXT");
  ASSERT_EQ(MDB_read_rgn_header(&ctx_), 0);
  EXPECT_EQ(ctx_.rgn_ext[0], 0x01020304u);
  EXPECT_EQ(ctx_.rgn_ext[2], 0x090A0B0Cu);
  name("SHORT");
  ASSERT_EQ(MDB_read_rgn_header(&ctx_), 0);
  EXPECT_EQ(ctx_.rgn_ext[0], 0x01020304u);
  // Word 0 fills bytes 0 to 3; word 1 would need bytes 4 to 7 but only 4 and 5 exist, so a partial
  // word is not stored.
  EXPECT_EQ(ctx_.rgn_ext[1], 0u);  // only 6 bytes read
  EXPECT_EQ(ctx_.rgn_ext[2], 0u);
  name("LONG");
  // A header over 125 bytes is refused only when the extension flag is set, as LONG2 shows next.
  EXPECT_EQ(MDB_read_rgn_header(&ctx_), 1);
  name("LONG2");
  EXPECT_EQ(MDB_read_rgn_header(&ctx_), 0);
}

TEST_F(MdbSubHdr, RgnRefused) {
  // Each file breaks one rule: a 12-byte header, a changed signature byte, format 0, or a flag
  // word at 121 with no data after it; "NONE" is never mounted.
  Rgn tiny;
  tiny.header_length = 12;
  Rgn sig;
  sig.pokes = {{2, Bytes{'k'}}};
  Rgn fmt;
  fmt.format = 0;
  Rgn past;  // the flag announces an extension past the sub-file's end
  past.data.clear();
  past.pokes = {poke32(121, 1)};
  mount_files({img::make_file("TINY.RGN", write_rgn(tiny)), img::make_file("SIG.RGN", write_rgn(sig)),
               img::make_file("FMT.RGN", write_rgn(fmt)), img::make_file("PAST.RGN", write_rgn(past))});
  for (const char* n : {"TINY", "SIG", "FMT", "PAST", "NONE"}) {
    name(n);
    EXPECT_NE(MDB_read_rgn_header(&ctx_), 0) << n;
  }
}

// ---- LBL --------------------------------------------------------------------------------

// An LBL whose every section holds 12 bytes of 4-byte records and a word.
Lbl full_lbl(uint16_t length) {
  // Each section from 2 to 26 holds 12 bytes of value k with 4-byte records, so its expected count
  // is 12 / 4 = 3 and its word is 0x1000 + k.
  Lbl l;
  l.header_length = length;
  l.label_data = Bytes(16, 0x41);
  l.offset_shift = 1;
  l.encoding = 11;
  for (int k = 2; k <= 26; ++k) l.sections[k] = LblSection{Bytes(12, uint8_t(k)), 4, 0x1000u + k, {}, {}};
  l.point_shift = 3;
  l.point_mask = 0xABCD;
  l.code_page = 1250;
  l.sort_id1 = 7;
  l.sort_id2 = 0x8002;
  l.s13_bytes[0] = 0x13;
  l.byte41 = 3;
  l.byte55 = 1;
  l.byte69 = 1;
  // Unnamed words, set only where they lie inside the header.
  for (uint32_t at : {176u, 192u, 204u, 342u, 406u, 454u, 494u})
    if (at + 4 <= length) l.pokes.push_back(poke32(at, at / 100 * 256 + at / 10 % 10 * 16 + at % 10));
  return l;
}

TEST_F(MdbSubHdr, LblPiecesByLength) {
  // Pairs of lengths straddle each field's threshold; a field is expected only when the header
  // reaches past it.
  const uint16_t lengths[] = {14, 30, 31, 44, 45, 58, 59, 72, 73, 99, 100, 155, 156, 169, 170, 191, 192,
                              207, 208, 235, 236, 333, 334, 345, 346, 409, 410, 457, 458, 497, 498};
  std::vector<img::SubFile> files;
  for (uint16_t l : lengths) files.push_back(img::make_file("L" + std::to_string(l) + ".LBL", write_lbl(full_lbl(l))));
  mount_files(files);
  for (uint16_t l : lengths) {
    SCOPED_TRACE(l);
    name("L" + std::to_string(l));
    ASSERT_EQ(MDB_read_lbl_header(&ctx_), 0);
    const MDB_lbl_block& b = ctx_.lbl_hdr;
    EXPECT_EQ(b.sect[1].size, l > 30 ? 16u : 0u);
    EXPECT_EQ(b.encoding, l > 30 ? 11 : 0);
    EXPECT_EQ(b.offset_shift, l > 30 ? 1 : 0);
    EXPECT_EQ(b.sect[2].count, l > 44 ? 3u : 0u);
    EXPECT_EQ(b.sect[2].rec_size, l > 44 ? 4 : 0);
    EXPECT_EQ(b.sect[3].count, l > 58 ? 3u : 0u);
    EXPECT_EQ(b.sect[4].count, l > 72 ? 3u : 0u);
    // With full_lbl's byte41 = 3, byte55 = 1 and byte69 = 1, the three steps add 0x18, 0x04 and
    // 0x03, so a header of 73 bytes or more gives 0x1F.
    EXPECT_EQ(b.flags, (l > 44 ? 0x18 : 0) | (l > 58 ? 0x4 : 0) | (l > 72 ? 0x3 : 0));
    EXPECT_EQ(b.sect[6].size, l > 99 ? 12u : 0u);
    EXPECT_EQ(b.point_shift, l > 99 ? 3 : 0);
    EXPECT_EQ(b.point_mask, l > 99 ? 0xABCDu : 0u);
    EXPECT_EQ(b.sect[10].word, l > 155 ? 0x100Au : 0u);
    EXPECT_EQ(b.sect[11].count, l > 169 ? 3u : 0u);
    // A header that ends before the code page still reports 1252, not 0.
    EXPECT_EQ(b.code_page, l > 191 ? 1250 : 1252);
    EXPECT_EQ(b.sort_id2, l > 191 ? 0x8002 : 0);
    EXPECT_EQ(b.hdr176[0], l > 191 ? 0x176u : 0u);
    // The word at 192 needs bytes 192 to 195, so it appears only from a length of 196 on; a length
    // of 192 still gives 0.
    EXPECT_EQ(b.hdr192, l > 195 ? 0x192u : 0u);
    EXPECT_EQ(b.hdr196[2], l > 207 ? 0x204u : 0u);
    EXPECT_EQ(b.sect[12].word, l > 221 ? 0x100Cu : 0u);
    EXPECT_EQ(b.s13_bytes[0], l > 235 ? 0x13 : 0);
    EXPECT_EQ(b.sect[13].size, l > 235 ? 12u : 0u);
    EXPECT_EQ(b.sect[19].rec_size, l > 319 ? 4 : 0);
    EXPECT_EQ(b.sect[20].word, l > 333 ? 0x1014u : 0u);
    EXPECT_EQ(b.hdr334[2], l > 345 ? 0x342u : 0u);
    EXPECT_EQ(b.sect[24].count, l > 409 ? 3u : 0u);
    EXPECT_EQ(b.s24_words[2], l > 409 ? 0x406u : 0u);
    EXPECT_EQ(b.hdr410[3][2], l > 457 ? 0x454u : 0u);
    EXPECT_EQ(b.sect[26].count, l > 485 ? 3u : 0u);
    EXPECT_EQ(b.hdr486[2], l > 497 ? 0x494u : 0u);
    // Reads each section back through the LBL handle at the offset the header reported, checking
    // that the offset and not just the size is right.
    for (int k : {2, 6, 26}) {  // sections are where they were written
      if (b.sect[k].size == 0) continue;
      Bytes got(12);
      ASSERT_EQ(MDB_subfile_read(ctx_.lbl.ptr, ctx_.lbl.mode, int32_t(b.sect[k].offset), got.data(), 12), 0);
      EXPECT_EQ(got, Bytes(12, uint8_t(k))) << k;
    }
  }
}

TEST_F(MdbSubHdr, LblFlagsAndCodePage) {
  // CLEAR7 changes byte41 to 1, which drops 0x10 from the full 0x1F; SET7 clears bytes 55 and 69
  // and sets bit 7 of byte 72, leaving only 0x10.
  Lbl clear7 = full_lbl(498);
  clear7.byte41 = 1;
  clear7.byte72 = 0x7F;
  Lbl set7 = full_lbl(498);
  set7.byte41 = 2;
  set7.byte55 = 0;
  set7.byte69 = 0;
  set7.byte72 = 0x80;
  Lbl no_cp = full_lbl(498);
  // A stored code page of 0 is reported as 1252.
  no_cp.code_page = 0;
  Lbl zero_rec = full_lbl(498);
  // Counts elsewhere are size / rec_size (12 / 4 = 3); with a record size of 0 every count must
  // come out 0.
  for (auto& [k, s] : zero_rec.sections) s.rec_size = 0;
  mount_files({img::make_file("CLEAR7.LBL", write_lbl(clear7)), img::make_file("SET7.LBL", write_lbl(set7)),
               img::make_file("NOCP.LBL", write_lbl(no_cp)), img::make_file("ZEROREC.LBL", write_lbl(zero_rec))});
  name("CLEAR7");
  ASSERT_EQ(MDB_read_lbl_header(&ctx_), 0);
  EXPECT_EQ(ctx_.lbl_hdr.flags, 0x08 | 0x04 | 0x01 | 0x02);
  name("SET7");
  ASSERT_EQ(MDB_read_lbl_header(&ctx_), 0);
  EXPECT_EQ(ctx_.lbl_hdr.flags, 0x10);
  name("NOCP");
  ASSERT_EQ(MDB_read_lbl_header(&ctx_), 0);
  EXPECT_EQ(ctx_.lbl_hdr.code_page, 1252);
  name("ZEROREC");
  ASSERT_EQ(MDB_read_lbl_header(&ctx_), 0);
  for (int k = 2; k <= 26; ++k) EXPECT_EQ(ctx_.lbl_hdr.sect[k].count, 0u) << k;
}

TEST_F(MdbSubHdr, LblRefused) {
  Lbl sig;
  // A changed signature byte, format 3, a header length of 400 written over a short file, and ten
  // zero bytes are each refused.
  sig.pokes = {{9, Bytes{'X'}}};
  Lbl fmt;
  fmt.format = 3;
  Lbl claims;  // a header length beyond the sub-file's end
  claims.header_length = 40;
  claims.label_data = Bytes(2, 0);
  claims.pokes = {poke16(0, 400)};
  mount_files({img::make_file("SIG.LBL", write_lbl(sig)), img::make_file("FMT.LBL", write_lbl(fmt)),
               img::make_file("CLAIMS.LBL", write_lbl(claims)), img::make_file("TINY.LBL", Bytes(10, 0))});
  for (const char* n : {"SIG", "FMT", "CLAIMS", "TINY", "NONE"}) {
    name(n);
    EXPECT_NE(MDB_read_lbl_header(&ctx_), 0) << n;
    // Even after a refusal the code page is reported as 1252.
    EXPECT_EQ(ctx_.lbl_hdr.code_page, 1252) << n;
  }
}

// ---- NET --------------------------------------------------------------------------------

Net full_net(uint16_t length) {
  // Each field gets a distinct value so that a field read from the wrong offset shows up.
  Net n;
  n.header_length = length;
  n.s1_shift = 2;
  n.s2_shift = 3;
  n.s3 = Bytes(12, 3);
  n.s3_rec_size = 4;
  n.byte53 = 1;
  n.byte54 = 7;
  n.word55 = 0x55;
  n.features = 1 << 6;
  n.flags = 0x100;
  n.word67 = 0x67;
  n.word71 = 0x71;
  n.byte75 = 0x75;
  n.s4 = Bytes(10, 4);
  n.s4_rec_size = 5;
  n.word96 = 0x96;
  return n;
}

// The lengths are each threshold and one that holds the whole field.
TEST_F(MdbSubHdr, NetFieldsByLength) {
  const uint16_t lengths[] = {29, 30, 38, 39, 54, 55, 56, 59, 67, 100};
  std::vector<img::SubFile> files;
  for (uint16_t l : lengths) files.push_back(img::make_file("N" + std::to_string(l) + ".NET", write_net(full_net(l))));
  mount_files(files);
  for (uint16_t l : lengths) {
    SCOPED_TRACE(l);
    name("N" + std::to_string(l));
    ASSERT_EQ(MDB_read_net_header(&ctx_), 0);
    const MDB_net_block& n = ctx_.net_hdr;
    EXPECT_EQ(n.s1_size, l >= 30 ? 8u : 0u);
    EXPECT_EQ(n.s1_shift, l >= 30 ? 2 : 0);
    EXPECT_EQ(n.s2_size, l >= 39 ? 2u : 0u);
    // Section 3 holds 12 bytes of 4-byte records, giving a count of 3.
    EXPECT_EQ(n.s3_count, l >= 55 ? 3u : 0u);
    EXPECT_EQ(n.hdr53, l >= 55 ? 12 : 0);
    EXPECT_EQ(n.hdr55, l >= 56 ? 0x55u : 0u);
    // The stored flags 0x100 are combined with 0x400010, which the features bit 1 << 6 yields (see
    // the next test).
    EXPECT_EQ(n.flags, l >= 60 ? 0x100u | 0x400010u : 0u);
    EXPECT_EQ(n.hdr75, l >= 68 ? 0x75 : 0);
    // Section 4 holds 10 bytes of 5-byte records, giving a count of 2.
    EXPECT_EQ(n.s4_count, l >= 68 ? 2u : 0u);
    EXPECT_EQ(n.hdr96, l >= 68 ? 0x96u : 0u);
    // A second handle on the NET sub-file stays open after the read.
    EXPECT_TRUE(MDB_subfile_is_open(ctx_.net2.ptr, ctx_.net2.mode));
  }
}

TEST_F(MdbSubHdr, NetFlagsFromFeatureBits) {
  struct Case {
    uint32_t features;
    uint32_t want;
  } cases[] = {
      {1, 0},
      {1u << 6, 0x400010},
      {1u << 5, 0x442010},
      {1u << 10, 0x442010},
      {1u << 12, 0x4000000},
      {(1u << 14) | (1u << 15) | (1u << 16) | (1u << 4), 0},
      {(1u << 6) | (1u << 13), 0x4400010},
  };
  std::vector<img::SubFile> files;
  for (size_t i = 0; i < std::size(cases); ++i) {
    Net n;
    n.features = cases[i].features;
    files.push_back(img::make_file("F" + std::to_string(i) + ".NET", write_net(n)));
  }
  mount_files(files);
  for (size_t i = 0; i < std::size(cases); ++i) {
    name("F" + std::to_string(i));
    ASSERT_EQ(MDB_read_net_header(&ctx_), 0);
    EXPECT_EQ(ctx_.net_hdr.flags, cases[i].want) << i;
  }
}

// Section 3 comes from offsets 76-85 when its own count is 0 and the header
// has them; the byte at 53 selects the stored value of byte 54.
TEST_F(MdbSubHdr, NetSectionThreeReplacement) {
  struct Case {
    const char* name;
    uint16_t length;
    uint16_t rec;
    uint16_t alt_rec;
    uint32_t want_count;
    bool want_alt;
  } cases[] = {
      {"OWN", 100, 4, 2, 3, false},     // own records: kept
      {"ALT", 100, 0, 2, 40, true},     // 10 bytes x 8 / 2
      {"ALTZERO", 100, 0, 0, 0, true},  // replacement record size 0 too
      {"SHORT", 67, 0, 2, 0, false},    // no replacement fields
  };
  std::vector<img::SubFile> files;
  for (const Case& c : cases) {
    Net n;
    n.header_length = c.length;
    n.s3 = Bytes(12, 3);
    n.s3_rec_size = c.rec;
    n.s3_alt = Bytes(10, 7);
    n.s3_alt_rec_size = c.alt_rec;
    // With byte 53 = 2, hdr53 comes out 0 in every case, unlike full_net's byte 53 = 1, which gave
    // 12.
    n.byte53 = 2;
    n.byte54 = 9;
    files.push_back(img::make_file(std::string(c.name) + ".NET", write_net(n)));
  }
  mount_files(files);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    name(c.name);
    ASSERT_EQ(MDB_read_net_header(&ctx_), 0);
    EXPECT_EQ(ctx_.net_hdr.s3_count, c.want_count);
    EXPECT_EQ(ctx_.net_hdr.s3_rec_size, c.want_alt ? c.alt_rec : c.rec);
    EXPECT_EQ(ctx_.net_hdr.hdr53, 0);
    if (c.want_alt) {
      Bytes got(10);
      // The replaced section's offset must point at the 10 bytes of value 7 written for offsets 76
      // to 85.
      ASSERT_EQ(MDB_subfile_read(ctx_.net.ptr, ctx_.net.mode, int32_t(ctx_.net_hdr.s3_offset), got.data(), 10), 0);
      EXPECT_EQ(got, Bytes(10, 7));
    }
  }
}

TEST_F(MdbSubHdr, NetLevelIndex) {
  struct Case {
    std::vector<int> present;
    // Each present level gets the next dense index in ascending order, and absent levels get 255;
    // e.g. {1, 4, 8} maps level 1 to 0, 4 to 1 and 8 to 2.
    std::array<uint8_t, 9> want;
  } cases[] = {
      {{0, 1, 2}, {0, 1, 2, 255, 255, 255, 255, 255, 255}},
      {{1, 4, 8}, {255, 0, 255, 255, 1, 255, 255, 255, 2}},
      {{}, {255, 255, 255, 255, 255, 255, 255, 255, 255}},
  };
  mount_files({img::make_file("LVL.NET", write_net(Net{}))});
  for (const Case& c : cases) {
    // name() zeroes tre_hdr too, so the levels marked for the previous case are cleared before
    // marking this case's.
    name("LVL");
    for (int z : c.present) ctx_.tre_hdr.first_subdiv[z] = 1;
    ASSERT_EQ(MDB_read_net_header(&ctx_), 0);
    for (int z = 0; z < 9; ++z) EXPECT_EQ(ctx_.net_hdr.level_index[z], c.want[z]) << z;
  }
}

// A NET that cannot be used never fails: its fields stay 0.
TEST_F(MdbSubHdr, NetUnusable) {
  Net sig;
  sig.pokes = {{4, Bytes{'x'}}};
  Net fmt;
  fmt.format = 2;
  Net tiny;
  tiny.header_length = 10;
  mount_files({img::make_file("SIG.NET", write_net(sig)), img::make_file("FMT.NET", write_net(fmt)),
               img::make_file("TINY.NET", write_net(tiny))});
  for (const char* n : {"SIG", "FMT", "TINY", "NONE"}) {
    name(n);
    EXPECT_EQ(MDB_read_net_header(&ctx_), 0) << n;
    EXPECT_EQ(ctx_.net_hdr.s1_offset, 0u) << n;
    // In an unusable NET the level index stays 0 and is not filled with 255 as it is for a usable
    // NET with no levels.
    EXPECT_EQ(ctx_.net_hdr.level_index[0], 0) << n;
  }
}

// ---- NOD --------------------------------------------------------------------------------

Nod full_nod(uint16_t length) {
  Nod n;
  n.header_length = length;
  n.flags = 0x1FF;
  n.byte33 = 0x33;
  n.half35 = 0x3535;
  n.s3 = Bytes(6, 3);
  n.s3_rec_size = 3;
  n.byte59 = 0xFF;
  n.word63 = 0x63;
  n.word67 = 0x67;
  for (int i = 0; i < 8; ++i) n.out_words[i] = 0x700u + i;
  // Words poked at 103, 121 and 123 check the fields that only the longest headers reach.
  n.pokes = {poke32(103, 0x103), poke16(121, 0x121), poke32(123, 0x123)};
  return n;
}

TEST_F(MdbSubHdr, NodFieldsByLength) {
  const uint16_t lengths[] = {48, 49, 62, 63, 67, 68, 70, 71, 103, 104, 127};
  std::vector<img::SubFile> files;
  for (uint16_t l : lengths) files.push_back(img::make_file("D" + std::to_string(l) + ".NOD", write_nod(full_nod(l))));
  mount_files(files);
  for (uint16_t l : lengths) {
    SCOPED_TRACE(l);
    MDB_nod_ctx nod{};
    uint32_t out[10];
    // Filling with 0xDEAD shows that every one of the 10 slots is written: with a value or with 0,
    // including slots 8 and 9, beyond the eight words the header can supply.
    std::fill(std::begin(out), std::end(out), 0xDEADu);
    ASSERT_EQ(MDB_read_nod_header(&nod, ("0:D" + std::to_string(l)).c_str(), kMap, out, 10), 0);
    EXPECT_EQ(nod.flags, l >= 49 ? 0x1FFu : 0u);
    EXPECT_EQ(nod.hdr35, l >= 49 ? 0x3535 : 0);
    EXPECT_EQ(nod.s2_size, l >= 49 ? 1u : 0u);
    EXPECT_EQ(nod.s3_rec_size, l >= 63 ? 3 : 0);
    EXPECT_EQ(nod.hdr59, l >= 71 ? 7 : 0);
    EXPECT_EQ(nod.hdr67, l >= 71 ? 0x67u : 0u);
    // Word i spans bytes 71 + 4i to 74 + 4i, so a 103-byte header holds all eight words and a
    // 71-byte header holds none.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i], l > 67 && i < 8 && 71 + 4 * i + 4 <= l ? 0x700u + i : 0u) << i;
    EXPECT_EQ(nod.hdr123, l >= 127 ? 0x123u : 0u);
    // Headers of 104 bytes or more fill the search words with -1 and the table with 0xFF, while
    // the search bytes stay 0.
    EXPECT_EQ(nod.search_words[7], l >= 104 ? -1 : 0);
    EXPECT_EQ(nod.search_table[159], l >= 104 ? 0xFF : 0);
    EXPECT_EQ(nod.search_bytes[0], 0);
    EXPECT_TRUE(MDB_subfile_is_open(nod.file[1].ptr, nod.file[1].mode));
    // A new context is made in each pass, so both handles are released here rather than by a later
    // read.
    MDB_subfile_release(&nod.file[0]);
    MDB_subfile_release(&nod.file[1]);
  }
}

// The caller's output array takes at most 8 words; failures leave the
// routing part closed and empty.
TEST_F(MdbSubHdr, NodOutputWordsAndFailures) {
  Nod bad;
  bad.format = 0x8001;
  mount_files({img::make_file("OK.NOD", write_nod(full_nod(127))), img::make_file("BAD.NOD", write_nod(bad))});
  MDB_nod_ctx nod{};
  uint32_t out[3] = {9, 9, 9};
  ASSERT_EQ(MDB_read_nod_header(&nod, "0:OK", kMap, out, 3), 0);
  // Only three slots are given, so the output stops after 0x702, the third word.
  EXPECT_EQ(out[2], 0x702u);
  // A null output with a count of 0 is accepted.
  ASSERT_EQ(MDB_read_nod_header(&nod, "0:OK", kMap, nullptr, 0), 0);  // reading again closes first
  for (const char* n : {"0:BAD", "0:NONE"}) {
    // Both a bad format and a missing sub-file return 1, close the first handle, leave the second
    // null, and zero the output.
    EXPECT_EQ(MDB_read_nod_header(&nod, n, kMap, out, 3), 1) << n;
    EXPECT_FALSE(MDB_subfile_is_open(nod.file[0].ptr, nod.file[0].mode));
    EXPECT_EQ(nod.file[1].ptr, nullptr);
    EXPECT_EQ(nod.flags, 0u);
    EXPECT_EQ(out[0], 0u);
  }
}

// ---- MAR --------------------------------------------------------------------------------

TEST_F(MdbSubHdr, MarOfGmpMaps) {
  Map with_mar;
  with_mar.mar = Mar{};
  // Table 0 holds 12 bytes of 4-byte records, so its count is 3; table 5 has a record size of 0,
  // so its count is 0.
  MarRecord r0;
  r0.word4 = 0xFF;
  r0.triples[0] = {0x100, 4, 12};
  r0.triples[5] = {0x200, 0, 12};
  r0.bytes = {1, 2, 3, 4};
  MarRecord r1;
  r1.word0 = 0x11;
  with_mar.mar->records = {r0, r1};
  Map no_mar;
  no_mar.name = "NOMAR";
  // The copies each change one thing: a bad format, a record size of 0 with a 500-byte area, or an
  // area offset of 0x7FFFFFF0 poked at 21.
  Map bad_mar = with_mar;
  bad_mar.name = "BADMAR";
  bad_mar.mar->format = 2;
  Map zero_rec = with_mar;
  zero_rec.name = "ZEROREC";
  zero_rec.mar->rec_size = 0;
  zero_rec.mar->area_size = 500;
  Map far_area = with_mar;
  far_area.name = "FAR";
  far_area.mar->pokes = {poke32(21, 0x7FFFFFF0)};

  std::vector<img::SubFile> files;
  for (const Map* m : {&with_mar, &no_mar, &bad_mar, &zero_rec, &far_area}) add(files, gmp_files(*m));
  add(files, separate_files([] {
        Map s;
        s.name = "SEP";
        return s;
      }()));
  // Map kMap is combined (the .GMP files), while map 2 holds the separate SEP files.
  records().add_combined(kMap);
  records().add_separate(2);
  mount(files);

  MDB_map_ctx map{};
  // with_mar keeps the default name, so this opens its MAR.
  std::snprintf(map.name, sizeof map.name, "0:12345678");
  MDB_mar_ctx mar{};
  ASSERT_EQ(MDB_open_mar(&mar, &map, kMap, 77), 0);
  EXPECT_EQ(mar.count, 2u);
  // The last argument comes back unchanged in value.
  EXPECT_EQ(mar.value, 77u);
  EXPECT_EQ(mar.record.kind, 3);
  EXPECT_EQ(mar.record.tables[0].count, 3u);
  EXPECT_EQ(mar.record.tables[5].count, 0u);
  EXPECT_EQ(mar.record.bytes[3], 4);
  MDB_mar_record rec{};
  ASSERT_EQ(MDB_read_mar_record(&mar, 1, &rec), 0);
  EXPECT_EQ(rec.word0, 0x11u);
  EXPECT_EQ(rec.n, 1u);
  // With two records, index 2 is out of range; a null record or a null context also returns 1.
  EXPECT_EQ(MDB_read_mar_record(&mar, 2, &rec), 1);
  EXPECT_EQ(MDB_read_mar_record(&mar, 0, nullptr), 1);
  EXPECT_EQ(MDB_read_mar_record(nullptr, 0, &rec), 1);

  struct Case {
    const char* name;
    int32_t map;
    int want;
  } cases[] = {{"0:NOMAR", kMap, 3}, {"0:SEP", 2, 3}, {"0:BADMAR", kMap, 1}, {"0:ZEROREC", kMap, 0},
               {"0:FAR", kMap, 1}, {"0:MISSING", kMap, 3}};
  for (const Case& c : cases) {
    // The same contexts are reused for every case, so each open must replace what the previous one
    // left.
    std::snprintf(map.name, sizeof map.name, "%s", c.name);
    EXPECT_EQ(MDB_open_mar(&mar, &map, c.map, 0), c.want) << c.name;
  }
  // The last case finds no MAR, and the count it leaves is 0.
  EXPECT_EQ(mar.count, 0u);
  MDB_close_mar(&mar);
  // Closing leaves the file pointer null.
  EXPECT_EQ(mar.file.ptr, nullptr);
}

}  // namespace
