// Point address details: number labels (digit pairs and label references,
// cut and unterminated ones), the unit split, house-number templates
// (unary and flagged numbers, a replacing label, the table's end, output
// bounds), and whole point address records with their address lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures/lbl_writer.h"
#include "fixtures/point_addr_writer.h"
#include "map/files/mdb_bits.h"
#include "map/files/mdb_map_language.h"
#include "map/files/mdb_point_addr.h"
#include "map_ctx_sandbox.h"

namespace {

using vektest::Bytes;
using vektest::BitWriterLsb;
namespace mapw = vektest::mapw;
namespace paw = vektest::paw;
namespace lblw = vektest::lblw;

// A bit reader over bytes in memory.
struct MemBits {
  Bytes bytes;
  MDB_mem_range range{};
  MDB_bits bits{};
  explicit MemBits(Bytes b) : bytes(std::move(b)) {
    range = MDB_mem_range{bytes.data(), static_cast<uint32_t>(bytes.size())};
    MDB_bits_init(nullptr, 0, 0, 0, MDB_bits_refill_mem, &range, &bits);
  }
};

std::u16string wide(const char* text) {
  std::u16string out;
  for (const char16_t* p = reinterpret_cast<const char16_t*>(text); *p; ++p) out += *p;
  return out;
}

// The labels of the test map, by name.
enum Label : size_t { kMain, kLongStreet, kPhone, kNumberEn, kTmplCut, kTmplPad, kTmplBig, kReplaced, kLabelCount };

class MdbPointAddr : public vektest::MapCtxSandbox {
 protected:
  void TearDown() override {
    MDB_set_map_language(0);
    vektest::MapCtxSandbox::TearDown();
  }

  // Opens a map of these settings whose RGN data holds the records.
  void open(const paw::Settings& s, const std::vector<paw::Record>& records, uint16_t code_page = 1252) {
    MDB_close_map(&ctx_);
    records_of_map().clear();
    mapw::Map m;
    m.lbl->label_data = label_data().bytes;
    m.lbl->encoding = 9;
    m.lbl->code_page = code_page;
    m.lbl->point_mask = s.words;
    mapw::LblSection cities, postal;
    cities.rec_size = postal.rec_size = 5;
    cities.data.assign(5 * size_t(s.cities), 0);
    postal.data.assign(5 * size_t(s.postal_codes), 0);
    m.lbl->sections[4] = cities;
    m.lbl->sections[8] = postal;
    m.lbl->sections[23] = paw::template_section({label(kTmplCut), label(kTmplPad), label(kTmplBig), label(kTmplCut),
                                                    label(kTmplCut), label(kTmplCut), label(kTmplCut), label(kTmplPad)},
                                                   s.setting);
    Bytes data;
    at_.clear();
    for (const paw::Record& r : records) {
      at_.push_back(static_cast<uint32_t>(data.size()));
      const Bytes b = paw::write_record(r, s);
      data.insert(data.end(), b.begin(), b.end());
    }
    data.push_back(0);
    m.rgn->data = data;
    records_of_map().add_separate(1);
    mount(mapw::separate_files(m));
    ASSERT_EQ(MDB_open_map(&ctx_, "0:????????", nullptr, 1), 0);
  }
  vektest::FakeMapRecords& records_of_map() { return records(); }
  // The label data of the test map: the texts of Label in order.
  static lblw::LabelData label_data() {
    const std::vector<std::string> texts = {"MAIN ST", std::string(147, 'S'), "555-0100", "12B", "2-1", "10X9",
                                            std::string(148, 'A') + "9", "REPLACED"};
    std::vector<Bytes> encoded;
    for (const std::string& t : texts) encoded.push_back(lblw::encode8(t));
    return lblw::label_data(encoded);
  }
  uint32_t label(Label l) const { return labels_[l]; }
  // The point of record k.
  MDB_ext_point_rec point(size_t k) const {
    MDB_ext_point_rec p{};
    p.label = 0x123456;
    p.attr_offset = static_cast<int32_t>(ctx_.rgn_hdr.data_offset + at_[k]);
    return p;
  }

  std::vector<uint32_t> labels_ = label_data().index;
  std::vector<uint32_t> at_;
};

// ---- number labels -----------------------------------------------------------------------

// Digit pairs, the trailing hyphens, a small buffer, and labels without
// their end byte at the end of the data or of the record.
TEST_F(MdbPointAddr, DigitLabels) {
  struct Case {
    Bytes bytes;
    uint32_t size;
    uint64_t end_bit;
    int rc;
    const char* text;
    uint32_t bits;
  } cases[] = {
      {{0x8C, 0x97}, 151, 0, 0, "1121", 16},          // pairs 12 and 23
      {{0x81, 0x8A}, 151, 0, 0, "010", 16},           // 0 1 0 '-', the hyphen removed
      {{0x8C, 0x80 | 120}, 151, 0, 0, "11", 16},      // a last pair of two hyphens
      {{0x8C, 0x17, 0xA4}, 151, 0, 0, "112133", 24},  // the end byte is the first after bit 7
      {{0x8C, 0x97}, 3, 0, 0, "11", 16},              // characters beyond the buffer are dropped
      {{0x81, 0x0A, 0x0B}, 151, 0, 1, "", 0},         // no end byte before the data ends
      {{0x81, 0x0A, 0x0B, 0x8B}, 151, 16, 1, "", 0},  // ... nor before the record ends
  };
  for (const Case& c : cases) {
    MemBits m(c.bytes);
    char buf[151];
    std::memset(buf, 'Z', sizeof buf);
    uint32_t used = 0;
    EXPECT_EQ(MDB_read_number_label(&ctx_, &m.bits, buf, c.size, &used, c.end_bit), c.rc) << c.text;
    EXPECT_STREQ(buf, c.text);
    if (c.rc == 0) {
      EXPECT_EQ(used, c.bits) << c.text;
    }
  }
}

// A first byte without bit 7 and 16 more bits name a label.
TEST_F(MdbPointAddr, LabelNumber) {
  open(paw::Settings{}, {});
  MemBits m(paw::number_label_ref(label(kNumberEn)));
  char buf[151];
  uint32_t used = 0;
  ASSERT_EQ(MDB_read_number_label(&ctx_, &m.bits, buf, sizeof buf, &used), 0);
  EXPECT_STREQ(buf, "12B");
  EXPECT_EQ(used, 24u);
}

// ---- unit split --------------------------------------------------------------------------

TEST_F(MdbPointAddr, UnitSplit) {
  struct Case {
    const char* in;
    uint32_t size;
    int rc;
    const char* text;
    const char* unit;
  } cases[] = {
      {"123-15", 151, 0, "123", "APT 5"},    {"123-0", 151, 0, "123", "# "},       {"7-2B", 151, 0, "7", "BLDG B"},
      {"7-3", 151, 0, "7", "DEPT "},         {"7-4 2", 151, 0, "7", "FL  2"},      {"7-5A", 151, 0, "7", "RM A"},
      {"7-6", 151, 0, "7", "STE "},          {"7-712", 151, 0, "7", "UNIT 12"},    {"12--3", 151, 0, "12-3", ""},
      {"12-", 151, 0, "12", ""},             {"12-8B", 151, 0, "12", ""},          {"12-A3", 151, 0, "12", ""},
      {"1--2-15", 151, 0, "1-2", "APT 5"},   {"123-15", 6, 0, "123", "APT 5"},     {"123-15", 5, 2, "123", ""},
      {"", 151, 0, "", ""},
  };
  for (const Case& c : cases) {
    char text[64], unit[151];
    std::strcpy(text, c.in);
    std::memset(unit, 'Z', sizeof unit);
    EXPECT_EQ(MDB_split_unit(&ctx_, text, unit, c.size), c.rc) << c.in;
    EXPECT_STREQ(text, c.text) << c.in;
    EXPECT_STREQ(unit, c.unit) << c.in;
  }
  char text[8] = "1-1", unit[4];
  EXPECT_EQ(MDB_split_unit(&ctx_, text, unit, 0), 1);
  EXPECT_EQ(MDB_split_unit(&ctx_, nullptr, unit, 4), 1);
}

// ---- templates ---------------------------------------------------------------------------

// Template numbers from the unary form, the flagged form and a replacing
// label; a number beyond the table; templates that would overrun.
TEST_F(MdbPointAddr, Templates) {
  paw::Settings s;
  s.words = paw::kTemplates;
  s.setting = paw::template_setting(true, 3);
  open(s, {});
  struct Case {
    paw::Template t;
    const char* number;
    int rc;
    std::string out;
  } cases[] = {
      {{paw::Template::kNone}, "123 B", 0, "123 B"},
      {{paw::Template::kUnary, 1}, "123 B", 0, "12-3"},   // "2-1": 2 bytes, to the next digit, '-', 1 byte
      {{paw::Template::kUnary, 2}, "123 B", 0, "1X23 B"}, // "10X9": '0' dropped, 9 takes what remains
      {{paw::Template::kWide, 8}, "1 2 3", 0, "1X2 3"},   // flagged: 3 bits + 7 is template 8
      {{paw::Template::kLabel, 0, label(kReplaced)}, "123", 0, "REPLACED"},
      {{paw::Template::kUnary, 3}, "123456789", 0, std::string(148, 'A') + "12"},  // cut at 150 bytes
      {{paw::Template::kUnary, 9}, "123", 1, ""},          // beyond the table
      {{paw::Template::kWide, 14}, "123", 1, ""},
  };
  for (const Case& c : cases) {
    BitWriterLsb w;
    paw::write_template(w, c.t, s);
    MemBits m(w.bytes());
    char out[MDB_PD_LINE_SIZE + 8];
    std::memset(out, 'Z', sizeof out);
    const int rc = MDB_format_point_number(&ctx_, &m.bits, c.number, out);
    EXPECT_EQ(rc, c.rc) << c.number << " " << c.t.n;
    if (rc == 0) {
      EXPECT_EQ(std::string(out), c.out);
      EXPECT_LE(std::strlen(out), MDB_PD_LINE_MAX);
    }
  }
  char out[64];
  EXPECT_EQ(MDB_read_number_template(&ctx_, out, sizeof out, 0), 1);
  ASSERT_EQ(MDB_read_number_template(&ctx_, out, sizeof out, 3), 0);
  EXPECT_EQ(std::strlen(out), 63u);  // cut to the buffer
}

// ---- point address records ---------------------------------------------------------------

// Records of every part: the address line from number, street and unit,
// the per-language labels, the parts only a long record has, a line too
// long, a digit label that runs to the record's end, place counts of 1 and 0.
TEST_F(MdbPointAddr, Records) {
  paw::Settings s;
  s.words = paw::kTemplates | paw::kSubBlock | paw::kExtraLabel | paw::kNumberLanguages | paw::kStreetLanguages |
            paw::extra_index_bits(5);
  s.setting = paw::template_setting(false, 0);
  s.cities = 300;
  s.postal_codes = 1;

  paw::Record full;
  full.inline_label = "CAFE";
  full.number = paw::digit_label("123-15");
  full.street = label(kMain);
  full.city = 299;
  full.postal = 1;
  full.phone_label = label(kPhone);
  full.extra_index = 17;
  full.extra_label = 0x2345;
  full.sub = paw::SubBlock{3, 0x5A};
  full.street_languages = {{label(kPhone), 3}, {label(kMain), 5}};
  full.number_languages = {{label(kNumberEn), 5}};

  paw::Record other_street = full;  // no language picks: the long street stays
  other_street.street = label(kLongStreet);

  paw::Record short_form;
  short_form.long_form = false;
  short_form.number = paw::digit_label("7-3");
  short_form.postal = 1;             // one postal code: no index bits
  short_form.extra_index = 3;        // not written: short records have no such parts

  paw::Record unended;
  unended.number = Bytes{0x81, 0x0A, 0x0B};

  struct Case {
    size_t record;
    uint8_t language;
    int rc;
    const char* address;
  } cases[] = {
      {0, 5, 0, "12B MAIN ST"},          // both language lists pick language 5
      {0, 0, 0, "123 MAIN ST APT 5"},    // none selected: the record's own
      {1, 5, 0, "12B MAIN ST"},
      {1, 0, 2, ""},                     // 4 + 147 bytes: over 150
      {2, 0, 0, "7 DEPT "},
      {3, 0, 1, ""},
  };
  open(s, {full, other_street, short_form, unended});
  for (const Case& c : cases) {
    MDB_set_map_language(c.language);
    const MDB_ext_point_rec p = point(c.record);
    MDB_point_detail d;
    EXPECT_EQ(MDB_read_point_address(&ctx_, &p, &d, MDB_PD_RAW), c.rc) << c.record << " " << int(c.language);
    if (c.rc == 0) {
      EXPECT_STREQ(d.address, c.address) << c.record;
    }
  }

  MDB_set_map_language(0);
  MDB_point_detail d;
  const MDB_ext_point_rec p = point(0);
  ASSERT_EQ(MDB_read_point_address(&ctx_, &p, &d, MDB_PD_RAW), 0);
  EXPECT_EQ(d.label, static_cast<int32_t>((p.attr_offset + 2) | 0x80000000u));  // after d and the length
  EXPECT_EQ(d.street, static_cast<int32_t>(label(kMain)));
  EXPECT_EQ(d.city, 299);
  EXPECT_EQ(d.postal_code, 1);
  EXPECT_STREQ(d.phone, "555-0100");
  EXPECT_EQ(std::u16string(d.phone_wide), u"555-0100");
  EXPECT_EQ(d.extra_index, 17);
  EXPECT_EQ(d.extra_label, 0x2345);
  EXPECT_EQ(d.sub_value, 0x5A);
  EXPECT_NE(d.sub_pos, 0xFFFFFFFFu);
  EXPECT_EQ(d.number_length, 3);
  EXPECT_EQ(d.unit_length, 5);
  EXPECT_EQ(d.street_length, 7);

  const MDB_ext_point_rec q = point(2);
  ASSERT_EQ(MDB_read_point_address(&ctx_, &q, &d, 0), 0);  // converted to UTF-16
  EXPECT_EQ(wide(d.address), u"7 DEPT ");
  EXPECT_EQ(d.label, 0x123456);
  EXPECT_EQ(d.postal_code, 1);
  EXPECT_EQ(d.extra_index, -1);
  EXPECT_EQ(d.extra_label, -1);
  EXPECT_EQ(d.street, -1);
  EXPECT_EQ(d.sub_value, 0xFF);

  MDB_ext_point_rec none = q;
  none.attr_offset = -1;
  EXPECT_EQ(MDB_read_point_address(&ctx_, &none, &d, 0), 1);
  EXPECT_EQ(MDB_read_point_address(&ctx_, nullptr, &d, 0), 1);
}

// A city index of a map with one city takes no bits; one without cities
// cannot be read.
TEST_F(MdbPointAddr, CityCounts) {
  paw::Record r;
  r.long_form = false;
  r.city = 1;
  r.postal = 2;
  paw::Settings s;
  s.cities = 1;
  s.postal_codes = 2;
  open(s, {r});
  MDB_point_detail d;
  const MDB_ext_point_rec p = point(0);
  ASSERT_EQ(MDB_read_point_address(&ctx_, &p, &d, MDB_PD_RAW), 0);
  EXPECT_EQ(d.city, 1);
  EXPECT_EQ(d.postal_code, 2);

  s.cities = 0;
  open(s, {r});
  const MDB_ext_point_rec q = point(0);
  EXPECT_EQ(MDB_read_point_address(&ctx_, &q, &d, MDB_PD_RAW), 1);
}

}  // namespace
