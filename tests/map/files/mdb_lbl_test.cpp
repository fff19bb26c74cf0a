// Label text: offsets (none, invalid, past the label data, inline in RGN),
// every label encoding with its end position, escapes and double-byte
// characters, packed labels with their word tables, the extension block,
// the display flags (second text, shields, short and suffix forms, depths
// and heights), and damaged label data.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "fixtures/lbl_writer.h"
#include "fixtures/srt_writer.h"
#include "map/files/mdb_lbl.h"
#include "map/files/mdb_srt.h"
#include "map_ctx_sandbox.h"
#include "text/syc_settings.h"

namespace {

using vektest::Bytes;
using namespace vektest::lblw;
namespace mapw = vektest::mapw;

// The alphabet of the packed test labels.
const std::string kAlphabet =
    std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789-") + "\x01\x02\x03\x07\x1D\x1E\x1F\x10\x81\x80\x41\xC1";

class MdbLbl : public vektest::MapCtxSandbox {
 protected:
  // Opens a map with this LBL (and RGN object data).
  void open(const mapw::Lbl& lbl, const Bytes& rgn_data = {0xAA}) {
    MDB_close_map(&ctx_);
    records().clear();
    mapw::Map m;
    m.lbl = lbl;
    m.rgn->data = rgn_data;
    records().add_separate(1);
    mount(mapw::separate_files(m));
    ASSERT_EQ(MDB_open_map(&ctx_, "0:????????", nullptr, 1), 0);
  }
  // An LBL whose label data holds the texts in the encoding.
  mapw::Lbl labels(uint8_t encoding, const std::vector<std::string>& texts, uint8_t shift = 0,
                   uint16_t code_page = 1252) {
    std::vector<Bytes> encoded;
    for (const std::string& t : texts) encoded.push_back(encode(encoding, t, &table_));
    const LabelData d = label_data(encoded, shift);
    index_ = d.index;
    sizes_.clear();
    for (const Bytes& e : encoded) sizes_.push_back(static_cast<uint32_t>(e.size()));
    mapw::Lbl l;
    l.label_data = d.bytes;
    l.offset_shift = shift;
    l.encoding = encoding;
    l.code_page = code_page;
    mapw::LblSection s12;
    s12.data = write_table(table_);
    l.sections[12] = s12;
    return l;
  }
  std::string read(int32_t offset, uint32_t flags = MDB_LF_RAW, int* rc = nullptr, int32_t* end = nullptr,
                   uint32_t size = 151) {
    std::vector<char> buf(size, 'Z');
    const int r = MDB_read_label(&ctx_, offset, buf.data(), size, flags, end);
    if (rc) *rc = r;
    EXPECT_NE(std::memchr(buf.data(), 0, size), nullptr);  // always terminated
    return std::string(buf.data());
  }
  uint32_t position(size_t label) const {
    return ctx_.lbl_hdr.sect[1].offset + (index_[label] << ctx_.lbl_hdr.offset_shift);
  }
  int32_t label(size_t i) const { return static_cast<int32_t>(index_[i]); }

  PackedTable table_ = text_table(kAlphabet, 4);
  std::vector<uint32_t> index_;
  std::vector<uint32_t> sizes_;
};

// ---- offsets and encodings ------------------------------------------------------------

TEST_F(MdbLbl, Offsets) {
  mapw::Lbl l = labels(9, {"FIRST", "SECOND"}, 2);
  open(l, encode8("INLINE"));
  int rc;
  int32_t end = -7;
  EXPECT_EQ(read(0, MDB_LF_RAW, &rc, &end), "");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(end, -7);
  EXPECT_EQ(read(-1, MDB_LF_RAW, &rc), "");
  EXPECT_EQ(rc, 3);
  EXPECT_EQ(read(label(1), MDB_LF_RAW, &rc, &end), "SECOND");
  EXPECT_EQ(end, static_cast<int32_t>(position(1) + 7));
  // The label data ends after the last label: the next index is past it.
  const uint32_t past = (ctx_.lbl_hdr.sect[1].size + 3) >> 2;
  EXPECT_EQ(read(static_cast<int32_t>(past), MDB_LF_RAW, &rc), "");
  EXPECT_EQ(rc, 3);
  EXPECT_EQ(read(0x3FFFFF, MDB_LF_RAW, &rc), "");
  EXPECT_EQ(rc, 3);
  // Bit 31: a byte position in RGN.
  EXPECT_EQ(read(static_cast<int32_t>(0x80000000u | ctx_.rgn_hdr.data_offset), MDB_LF_RAW, &rc, &end), "INLINE");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(end, static_cast<int32_t>(ctx_.rgn_hdr.data_offset + 7));
}

TEST_F(MdbLbl, EveryEncodingRoundTrips) {
  const std::vector<std::string> texts = {"MAIN ST", "A", "ROUTE 66", "\x1E" "N\x1F" "ORTH-7"};
  for (uint8_t enc : {6, 7, 9, 10, 11, 12}) {
    SCOPED_TRACE(int(enc));
    open(labels(enc, texts, 1));
    for (size_t i = 0; i < texts.size(); ++i) {
      int rc;
      int32_t end;
      EXPECT_EQ(read(label(i), MDB_LF_RAW, &rc, &end), texts[i]);
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(end, static_cast<int32_t>(position(i) + sizes_[i])) << i;
    }
  }
  // No label text, and encodings nobody knows: empty texts.
  for (uint8_t enc : {8, 5, 13}) {
    mapw::Lbl l = labels(9, texts);
    l.encoding = enc;
    open(l);
    int rc;
    EXPECT_EQ(read(label(0), MDB_LF_RAW, &rc), "");
    EXPECT_EQ(rc, 0);
  }
}

TEST_F(MdbLbl, SixBitCodes) {
  struct Case {
    std::vector<uint8_t> codes;
    std::string text;
  } cases[] = {
      {{0x08, 0x05, 0x0C, 0x0C, 0x0F, 0x3F}, "HELLO"},
      {{0x1B, 0x01, 0x3F}, "a"},
      {{0x1C, 0x20, 0x3F}, "\xB0"},
      {{0x2A, 0x21, 0x3F}, "\x01" "1"},
      {{0x1B, 0x1B, 0x1B, 0x2B, 0x1C, 0x00, 0x1C, 0x2F, 0x30}, "{\x1B@_"},
  };
  std::vector<Bytes> packed;
  for (const Case& c : cases) packed.push_back(pack6(c.codes));
  const LabelData d = label_data(packed);
  mapw::Lbl l;
  l.label_data = d.bytes;
  l.encoding = 6;
  // "HELLO" once more as the RGN's last bytes, without the byte that only
  // finishes its end code: the carried bits already end the label.
  Bytes cut = pack6(cases[0].codes);
  cut.pop_back();
  open(l, cut);
  for (size_t i = 0; i < std::size(cases); ++i) {
    int rc;
    int32_t end;
    EXPECT_EQ(read(static_cast<int32_t>(d.index[i]), MDB_LF_RAW, &rc, &end), cases[i].text) << i;
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(end, static_cast<int32_t>(ctx_.lbl_hdr.sect[1].offset + d.index[i] + packed[i].size())) << i;
  }
  int rc;
  EXPECT_EQ(read(static_cast<int32_t>(0x80000000u | ctx_.rgn_hdr.data_offset), MDB_LF_RAW, &rc), "HELLO");
  EXPECT_EQ(rc, 0);
  uint8_t c;
  EXPECT_EQ(MDB_label_char6(0x2A, &c), 0);
  EXPECT_EQ(c, 0x01);
  EXPECT_EQ(MDB_label_char6(0x1B, &c), 0);
  EXPECT_EQ(c, 0xFC);
  EXPECT_EQ(MDB_label_char6(64, &c), 1);
}

TEST_F(MdbLbl, SevenAndEightBitRules) {
  // Encoding 7: bit 7 ends; control values become spaces.
  mapw::Lbl l7;
  l7.label_data = {0, 0x41, 0xC2, 0x43, 0x08, 0xC4};
  l7.encoding = 7;
  open(l7);
  int rc;
  int32_t end;
  EXPECT_EQ(read(1, MDB_LF_RAW, &rc, &end), "AB");
  EXPECT_EQ(end, static_cast<int32_t>(ctx_.lbl_hdr.sect[1].offset + 3));
  EXPECT_EQ(read(3, MDB_LF_RAW, &rc, &end), "C D");

  // Encodings 9 and 10: escapes add their second member to the end.
  struct Case {
    uint8_t enc;
    uint16_t code_page;
    std::string text, want;
    int rc;
    uint32_t extra;
  } cases[] = {
      {9, 1252, "A\x07\x41" "B", "AB", 0, 1},
      {9, 1252, "A\x07\x05\x09" "B\x07\xC0", "AB", 0, 9 + 3},
      {9, 1252, "\x07\x41\x07\x41\x07\x41", "", 2, 0},  // a third escape
      {9, 1252, "A\x10" "B\x7F", "A B ", 0, 0},
      {10, 950, "\x81\x07" "B", "\x81\x07" "B", 0, 0},  // 0x07 as a trail byte
      {10, 932, "\x81\x07" "B", "\x81\x07" "B", 0, 0},
      {10, 932, "\xA1\x07\x41" "B", "\xA1" "B", 0, 1},  // 0xA1 leads nothing in 932
      {10, 1252, "\x81\x07\x41", "\x81", 0, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    open(labels(k.enc, {k.text}, 0, k.code_page));
    EXPECT_EQ(read(label(0), MDB_LF_RAW, &rc, &end), k.want);
    EXPECT_EQ(rc, k.rc);
    if (rc == 0) {
      EXPECT_EQ(end, static_cast<int32_t>(position(0) + k.text.size() + 1 + k.extra));
    }
  }
}

TEST_F(MdbLbl, LongLabelsAreCut) {
  for (uint8_t enc : {6, 7, 9, 10}) {
    SCOPED_TRACE(int(enc));
    open(labels(enc, {"ABCDEFGHIJ"}));
    for (uint32_t size : {1u, 2u, 5u}) {
      int rc;
      int32_t end = -1;
      EXPECT_EQ(read(label(0), MDB_LF_RAW, &rc, &end, size), std::string("ABCDEFGHIJ").substr(0, size - 1));
      EXPECT_EQ(rc, 0);
      EXPECT_LE(end, static_cast<int32_t>(position(0) + sizes_[0]));
    }
  }
  // A double-byte character never loses its trail byte.
  open(labels(10, {"A\x81\x40" "B"}, 0, 932));
  EXPECT_EQ(read(label(0), MDB_LF_RAW, nullptr, nullptr, 3), "A");
  EXPECT_EQ(read(label(0), MDB_LF_RAW, nullptr, nullptr, 4), "A\x81\x40");
  // Packed labels that do not fit overflow.
  open(labels(11, {"ABCDEFGHIJ"}));
  int rc;
  read(label(0), MDB_LF_RAW, &rc, nullptr, 5);
  EXPECT_EQ(rc, 2);
}

// ---- packed labels ----------------------------------------------------------------------

TEST_F(MdbLbl, PackedWordsAndEscapes) {
  // Words: 0x80 "STREET" with spaces, 0x81 "NORTH" without.
  mapw::Lbl l = labels(11, {"STREET", "NORTH", "MAIN\x80", "\x81" "X", "\x1E\x80\x1F" "A", "\x80\x80",
                            "A\x07\x41\x07\x41\x07\x41\x07\x41" "B", "A\x07\x41\x07\x41\x07\x41\x07\x41\x07\x41",
                            "\x80" "-\x07\x02\x03" "1"});
  std::vector<uint32_t> entries(0x82, 0);
  entries[0x80] = index_[0] | 0x800000;
  entries[0x81] = index_[1];
  mapw::LblSection s19;
  s19.data = word_table(entries, 3);
  s19.rec_size = 3;
  l.sections[19] = s19;
  open(l);
  struct Case {
    size_t label;
    std::string want;
    int rc;
    uint32_t extra;
  } cases[] = {
      {2, "MAIN STREET", 0, 0},
      {3, "NORTHX", 0, 0},
      {4, "\x1ESTREET\x1F" "A", 0, 0},
      {5, "STREET STREET", 0, 0},
      {6, "AB", 0, 4},
      {7, "A", 2, 0},  // a fifth escape
      {8, "STREET -1", 0, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    int rc;
    int32_t end;
    EXPECT_EQ(read(label(k.label), MDB_LF_RAW, &rc, &end), k.want);
    EXPECT_EQ(rc, k.rc);
    if (rc == 0) {
      EXPECT_EQ(end, static_cast<int32_t>(position(k.label) + sizes_[k.label] + k.extra));
    }
  }
  EXPECT_NE(ctx_.word_table, nullptr);  // kept for the next label
  // Display flags on a packed label.
  EXPECT_EQ(read(label(4), 0), " STREET A");

  // Entry widths the format does not have.
  l.sections[19].rec_size = 5;
  open(l);
  int rc;
  read(label(2), MDB_LF_RAW, &rc);
  EXPECT_EQ(rc, 1);
  // A word that points past the label data.
  entries[0x80] = 0x7FFFFF;
  l.sections[19].data = word_table(entries, 3);
  l.sections[19].rec_size = 3;
  open(l);
  read(label(2), MDB_LF_RAW, &rc);
  EXPECT_EQ(rc, 1);
}

TEST_F(MdbLbl, PackedDoubleByte) {
  open(labels(12, {"\x81\x07" "A", "\x41\x07\x41" "B"}, 0, 932));
  EXPECT_EQ(read(label(0)), "\x81\x07" "A");
  EXPECT_EQ(read(label(1)), "AB");
  // Without a packed table the label cannot be read.
  mapw::Lbl l = labels(11, {"A"});
  l.sections.erase(12);
  open(l);
  int rc;
  read(label(0), MDB_LF_RAW, &rc);
  EXPECT_EQ(rc, 1);
}

// ---- extension ------------------------------------------------------------------------

TEST_F(MdbLbl, ExtensionBlock) {
  // Labels: "NAME" followed by its extension, then the words it uses.
  struct Form {
    bool packed;
    uint32_t head;  // extension flag word bits 2-3
  } forms[] = {{false, 1}, {false, 0}, {true, 1}};
  for (const Form& f : forms) {
    SCOPED_TRACE(f.packed * 10 + f.head);
    const PackedTable idx_table = text_table("\x01\x02\x03" "BERGSTA", 2);
    const uint8_t lang = 0x25;  // value 5 + 2 * 8
    Bytes text{1, 2, 3, 0};
    if (f.packed) text = encode_codes(idx_table, {1, 2, 3, 0});
    Bytes block;
    const uint32_t n = static_cast<uint32_t>(text.size()) + f.head;
    block = vektest::encode_varuint(n);
    if (f.head) block.push_back(static_cast<uint8_t>(lang << 1));
    block.insert(block.end(), text.begin(), text.end());
    Bytes first = encode8("NAME");
    first.insert(first.end(), block.begin(), block.end());
    // The words are in the extension's text form too.
    const auto word = [&](const std::string& w) { return f.packed ? encode_packed(idx_table, w) : encode8(w); };
    const LabelData d = label_data({first, word("BERG"), word("STRASSE")});
    // Table 0 for labels, table 1 for the packed extension text.
    mapw::Lbl l;
    l.label_data = d.bytes;
    l.encoding = 9;
    mapw::LblSection s12;
    s12.data = write_table(table_);
    const Bytes t1 = write_table(idx_table);
    s12.data.insert(s12.data.end(), t1.begin(), t1.end());
    l.sections[12] = s12;
    mapw::LblSection s18;
    s18.data = word_table({'A', d.index[1] | 0x800000, d.index[2] | 0xC00000}, 3);
    s18.rec_size = 3;
    s18.word = 1 | (f.packed ? 2 : 0) | f.head << 2 | (f.packed ? 1 << 4 : 0) | (f.head ? 0 : lang << 8);
    l.sections[18] = s18;
    open(l);
    char buf[64];
    int32_t end = 0;
    ASSERT_EQ(MDB_read_label(&ctx_, static_cast<int32_t>(d.index[0]), buf, sizeof buf, MDB_LF_EXTENSION | 0x4, &end),
              0);
    uint16_t value;
    std::memcpy(&value, buf, 2);
    EXPECT_EQ(value, 21);
    EXPECT_STREQ(buf + 2, "ABERG STRASSE");
    EXPECT_EQ(end, static_cast<int32_t>(ctx_.lbl_hdr.sect[1].offset + d.index[0] + 5 + block.size()));
    // Without the flag the label reads as before.
    int rc;
    EXPECT_EQ(read(static_cast<int32_t>(d.index[0]), 0, &rc), "NAME");
  }
  // A map without extensions: four zero bytes.
  open(labels(9, {"NAME"}));
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  ASSERT_EQ(MDB_read_label(&ctx_, label(0), buf, sizeof buf, MDB_LF_EXTENSION, nullptr), 0);
  EXPECT_EQ(Bytes(buf, buf + 4), (Bytes{0, 0, 0, 0}));
  char two[2] = {'x', 'x'};
  ASSERT_EQ(MDB_read_label(&ctx_, label(0), two, sizeof two, MDB_LF_EXTENSION, nullptr), 0);
  EXPECT_EQ(Bytes(two, two + 2), (Bytes{0, 0}));
}

// ---- display flags ----------------------------------------------------------------------

std::string format(const std::string& text, uint32_t flags, uint16_t code_page = 1252, uint32_t size = 64) {
  MDB_srt_ctx srt{};
  srt.code_page = code_page;
  std::vector<char> buf(size, 0);
  std::memcpy(buf.data(), text.c_str(), std::min<size_t>(text.size() + 1, size));
  buf[size - 1] = 0;
  MDB_label_format(&srt, buf.data(), size, flags);
  return std::string(buf.data());
}

TEST_F(MdbLbl, DisplayFlags) {
  const std::string abc = "A\x1E" "B\x1F" "C";
  struct Case {
    std::string text;
    uint32_t flags;
    std::string want;
    uint16_t code_page = 1252;
  } cases[] = {
      {abc, 0, "A B C"},
      {abc, MDB_LF_SHORT, "B"},
      {abc, MDB_LF_SUFFIX, " C"},
      {abc, MDB_LF_RAW, abc},
      {abc, MDB_LF_KEEP_MARKS, abc},
      {"A\x1B" "B\x1C" "C", 0, "ABC"},
      {"A\x1B" "B\x1C" "C", MDB_LF_SUFFIX, "C"},
      {"AB\x1F" "C", MDB_LF_SHORT, "AB"},
      {"ABC", MDB_LF_SUFFIX, ""},
      {"MAIN\x1DSECOND", 0, "MAIN"},
      {"MAIN\x1DSECOND", MDB_LF_SECOND, "SECOND"},
      {"MAIN\x1DSECOND", MDB_LF_SECOND_ONLY, "SECOND"},
      {"MAIN", MDB_LF_SECOND_ONLY, ""},
      {"MAIN\x1DSECOND", MDB_LF_RAW, "MAIN\x1DSECOND"},
      // Shields.
      {"\x01" "95", MDB_LF_SHIELD, "I-95"},
      {"\x02" "95", MDB_LF_SHIELD, "US 95"},
      {"\x03" "95", MDB_LF_SHIELD | MDB_LF_FULL_PREFIX, "HWY 95"},
      {"\x04" "95", MDB_LF_SHIELD, "95"},
      {"\x04" "95", MDB_LF_SHIELD | MDB_LF_FULL_PREFIX, "HWY 95"},
      {"\x06" "95", MDB_LF_SHIELD, "95"},
      {"\x01" "95", 0, "\x01" "95"},
      {"\x01" "95", MDB_LF_SHIELD | MDB_LF_KEEP_MARKS, "I-\x1B" "95"},
      {"\x01" "9\x1E" "5", MDB_LF_SHIELD | MDB_LF_KEEP_MARKS, "I-9\x1E" "5"},
      {"\x01" "95", MDB_LF_SHIELD | MDB_LF_SHORT, "95"},
      {"\x01" "I\x1E" "95\x1F" "X", MDB_LF_SHORT, "\x01" "95"},
      {"\x01" "95", MDB_LF_SHIELD, "\xB0\xEA\xB9\x44-95", 950},
      {"\x04" "95", MDB_LF_SHIELD, "95", 950},
      {"\x04" "95", MDB_LF_SHIELD | MDB_LF_FULL_PREFIX, "\xAC\xD9\xB9\x44-95", 950},
      {"\x04" "95", MDB_LF_SHIELD, "\x93\x73\x93\xB9-95", 932},
      {"\x01" "95", MDB_LF_SHIELD, "I-95", 932},
  };
  for (const Case& k : cases) EXPECT_EQ(format(k.text, k.flags, k.code_page), k.want) << k.text << " " << k.flags;
  // A prefix that does not fit is cut; the mark takes the last place.
  EXPECT_EQ(format("\x03" "95", MDB_LF_SHIELD | MDB_LF_FULL_PREFIX, 1252, 4), "HWY");
  EXPECT_EQ(format("\x03" "95", MDB_LF_SHIELD | MDB_LF_FULL_PREFIX | MDB_LF_KEEP_MARKS, 1252, 4), "HW\x1B");
  // Under a double-byte sort order the cut falls between characters.
  vektest::srtw::File f;
  vektest::srtw::Sort s;
  s.flags = 1 | 1 << 10;
  s.code_page = 936;
  f.table1 = {s};
  Bytes image = vektest::srtw::write_srt(f);
  MDB_srt_ctx dbcs{};
  dbcs.image = image.data();
  dbcs.image_size = static_cast<uint32_t>(image.size());
  ASSERT_EQ(MDB_srt_find_sort(&dbcs, 1, 0), 0);
  for (uint32_t size : {7u, 8u, 9u}) {
    char buf[16] = "\x03\xB0\xA1\xB0\xA2";
    MDB_label_format(&dbcs, buf, size, MDB_LF_SHIELD | MDB_LF_FULL_PREFIX);
    EXPECT_STREQ(buf, size < 9 ? "HWY \xB0\xA1" : "HWY \xB0\xA1\xB0\xA2") << size;
  }
  EXPECT_STREQ(MDB_shield_prefix(1252, 32, false), "");
  EXPECT_STREQ(MDB_shield_prefix(1252, 0, false), "");
  EXPECT_STREQ(MDB_shield_prefix_for_ui(1, false), "I-");
}

TEST_F(MdbLbl, DepthsAndHeights) {
  struct Case {
    uint8_t depth_unit;
    bool metric;
    std::string text;
    uint32_t flags;
    std::string want;
  } cases[] = {
      {6, false, "60", MDB_LF_DEPTH, "10 FA"},
      {11, false, "60", MDB_LF_DEPTH, "18 M"},
      {9, false, "60", MDB_LF_DEPTH, "18 M"},
      {7, false, "60", MDB_LF_DEPTH, "60 FT"},
      {6, false, "60", MDB_LF_DEPTH | MDB_LF_SHORT, "10"},
      {11, false, " 5", MDB_LF_DEPTH, "2 M"},          // 1.52 rounds to 2
      {11, false, "-5", MDB_LF_DEPTH, "-2 M"},         // halves away from zero
      {11, false, "abc", MDB_LF_DEPTH, "abc"},         // no digit: no conversion
      {7, false, "abc", MDB_LF_DEPTH, "abc FT"},
      {11, false, "123456", MDB_LF_DEPTH, "123456"},   // too long a number
      {7, true, "1000", MDB_LF_HEIGHT, "305 M"},
      {11, false, "1000", MDB_LF_HEIGHT, "1000 FT"},
      {7, true, "PEAK\x1F" "1000", MDB_LF_HEIGHT_AFTER, "PEAK, 305 M"},
      {7, false, "PEAK\x1F" "1000", MDB_LF_HEIGHT_AFTER, "PEAK, 1000 FT"},
      {6, false, "A\x1E" "B\x1F" "12", MDB_LF_DEPTH_AFTER, "A B, 2 FA"},
      {6, false, "PEAK\x1F" "123456", MDB_LF_DEPTH_AFTER, "PEAK,123456"},
  };
  for (const Case& k : cases) {
    SYC_set_unit(1, k.depth_unit);
    MDB_label_set_metric(k.metric);
    EXPECT_EQ(format(k.text, k.flags), k.want) << k.text << " unit " << int(k.depth_unit);
  }
  // The converted text replaces the old only when it fits.
  SYC_set_unit(1, 11);
  EXPECT_EQ(format("60", MDB_LF_DEPTH, 1252, 4), "60");
  EXPECT_EQ(format("60", MDB_LF_DEPTH, 1252, 5), "18 M");
  MDB_label_set_metric(false);
}

// ---- damaged label data -----------------------------------------------------------------

TEST_F(MdbLbl, RunawayLabelsEndAtTheSubFile) {
  // The last label has no end: the sub-file ends first.
  for (uint8_t enc : {6, 9, 10}) {
    SCOPED_TRACE(int(enc));
    mapw::Lbl l = labels(enc, {"A"});
    l.sections.clear();  // the label data is the sub-file's end
    Bytes& data = l.label_data;
    if (enc == 6) {
      data = {0};
      for (int i = 0; i < 3; ++i) data.insert(data.end(), {0x04, 0x10, 0x41});  // "AAAA", never an end code
    } else {
      data.back() = 'B';
    }
    open(l);
    int rc;
    read(label(0), MDB_LF_RAW, &rc);
    EXPECT_NE(rc, 0);
  }
}

TEST_F(MdbLbl, RandomLabelDataNeverBreaksTheReader) {
  // Random label data, word tables and extension words under every
  // encoding: every read answers with a terminated text.
  const uint64_t seed = std::getenv("VEK_SEED") ? std::strtoull(std::getenv("VEK_SEED"), nullptr, 10) : 7;
  std::mt19937 rng(static_cast<uint32_t>(seed));
  for (uint8_t enc : {6, 7, 9, 10, 11, 12}) {
    SCOPED_TRACE(int(enc));
    mapw::Lbl l;
    l.encoding = enc;
    l.code_page = enc % 2 ? 1252 : 932;
    l.label_data.resize(600);
    for (uint8_t& b : l.label_data) b = static_cast<uint8_t>(rng());
    mapw::LblSection s12, s18, s19;
    s12.data = write_table(table_);
    for (int i = 0; i < 40; ++i) s19.data.push_back(static_cast<uint8_t>(rng()));
    s19.rec_size = 1 + rng() % 4;
    for (int i = 0; i < 30; ++i) s18.data.push_back(static_cast<uint8_t>(rng()));
    s18.rec_size = 3;
    s18.word = rng();
    l.sections[12] = s12;
    l.sections[18] = s18;
    l.sections[19] = s19;
    open(l, l.label_data);
    for (int i = 0; i < 300; ++i) {
      const int32_t off = i % 3 == 0 ? static_cast<int32_t>(0x80000000u | (ctx_.rgn_hdr.data_offset + rng() % 600))
                                     : static_cast<int32_t>(rng() % 620);
      const uint32_t flags = rng() % 4 == 0 ? uint32_t{MDB_LF_EXTENSION} : rng() & 0x2433F7u;
      const uint32_t size = 1 + rng() % 40;
      read(off, flags, nullptr, nullptr, size);
    }
  }
}

}  // namespace
