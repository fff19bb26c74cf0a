// Packed lookup tables and the bit utilities: lookups through the direct
// table and the ranges, byte and bit-packed values, decoding in blocks and
// in text mode, the bit writer, damaged tables, a map's tables in LBL
// section 12, reference lists, and the rounded product.
#include <gtest/gtest.h>

#include <climits>

#include "fixtures/lbl_writer.h"
#include "map/files/mdb_ptab.h"
#include "map_ctx_sandbox.h"

namespace {

using vektest::Bytes;
using namespace vektest::lblw;

// A stored table held in a memory handle, laid out.
struct Held {
  TSK_mem_handle mem = nullptr;
  MDB_ptab t{};
  int rc = 1;
  explicit Held(const Bytes& b) {
    mem = TSK_mem_alloc(static_cast<uint32_t>(b.size() ? b.size() : 1), TSK_MEM_GLOBAL);
    std::copy(b.begin(), b.end(), static_cast<uint8_t*>(TSK_mem_lock(mem)));
    rc = MDB_ptab_layout(mem, static_cast<uint32_t>(b.size()), &t);
  }
  ~Held() { TSK_mem_free(&mem); }
};

class MdbPtab : public vektest::KernelSandbox {};

// Codes of lengths 1 to 6: values 'a' (1 bit) ... and two of length 6.
PackedTable mixed(int direct_bits) {
  return make_table({{'a', 1}, {'b', 2}, {'c', 3}, {'d', 4}, {'e', 5}, {'f', 6}, {0, 6}}, direct_bits);
}

TEST_F(MdbPtab, LooksUpEveryCode) {
  for (int f : {0, 1, 3, 6}) {
    SCOPED_TRACE(f);
    const PackedTable pt = mixed(f);
    Held h(write_table(pt));
    ASSERT_EQ(h.rc, 0);
    EXPECT_EQ(h.t.direct_bits, f);
    EXPECT_EQ(h.t.key_bits, 6);
    EXPECT_EQ(h.t.symbols, 7u);
    for (size_t i = 0; i < pt.symbols.size(); ++i) {
      const int len = pt.symbols[i].length;
      // Left-aligned code followed by arbitrary bits.
      const uint32_t code = pt.codes[i] << (32 - len) | (0x5A5A5A5Au >> len);
      uint32_t value = 99, length = 99;
      ASSERT_EQ(MDB_ptab_lookup(&h.t, code, &value, &length), 0);
      EXPECT_EQ(value, pt.symbols[i].value);
      EXPECT_EQ(length, static_cast<uint32_t>(len));
    }
  }
}

TEST_F(MdbPtab, BitPackedValuesCrossBytes) {
  std::vector<Symbol> s;
  for (uint32_t v = 0; v < 32; ++v) s.push_back({31 - v, 5});
  const PackedTable pt = make_table(s, 2, true, 5);
  Held h(write_table(pt));
  ASSERT_EQ(h.rc, 0);
  EXPECT_EQ(h.t.value_mode, 1);
  for (size_t i = 0; i < pt.symbols.size(); ++i) {
    uint32_t value, length;
    ASSERT_EQ(MDB_ptab_lookup(&h.t, pt.codes[i] << 27, &value, &length), 0);
    EXPECT_EQ(value, pt.symbols[i].value) << i;
  }
  // Decoding writes the 5-bit values packed least significant bit first.
  uint8_t out[8] = {};
  MDB_bit_writer w{out, 0, 0, 8, 0};
  const Bytes in = encode_codes(pt, {1, 2, 3, 4, 5, 6, 7, 8});
  uint32_t used = 0;
  EXPECT_EQ(MDB_ptab_decode(&w, 5, &h.t, in.data(), static_cast<uint32_t>(in.size()), nullptr, nullptr, &used), 5u);
  EXPECT_EQ(used, 40u);
  vektest::BitWriterLsb expect;
  for (uint32_t v = 1; v <= 8; ++v) expect.put(v, 5);
  EXPECT_EQ(Bytes(out, out + 5), expect.bytes());
}

TEST_F(MdbPtab, DecodesInBlocksAndStopsAtTheTextEnd) {
  const PackedTable pt = text_table("HELO WRD", 3);
  Held h(write_table(pt));
  ASSERT_EQ(h.rc, 0);
  Bytes in = encode_packed(pt, "HELLO WORLD");
  const Bytes more = encode_packed(pt, "OLD");
  in.insert(in.end(), more.begin(), more.end());
  // Whole: text mode stops after the first 0 even though input remains.
  {
    char out[32] = {};
    MDB_bit_writer w{reinterpret_cast<uint8_t*>(out), 0, 0, 8, 0};
    uint32_t pending = 0, count = 0, used = 0;
    EXPECT_EQ(MDB_ptab_decode(&w, -32, &h.t, in.data(), static_cast<uint32_t>(in.size()), &pending, &count, &used),
              12u);
    EXPECT_STREQ(out, "HELLO WORLD");
    EXPECT_EQ(count, 0u);
    EXPECT_LT(used, in.size() * 8);
  }
  // Split at every byte: the pending bits carry over.
  for (size_t cut = 1; cut < in.size(); ++cut) {
    char out[32] = {};
    MDB_bit_writer w{reinterpret_cast<uint8_t*>(out), 0, 0, 8, 0};
    uint32_t pending = 0, count = 0, used1 = 0, used2 = 0;
    const uint32_t n1 = MDB_ptab_decode(&w, -32, &h.t, in.data(), static_cast<uint32_t>(cut), &pending, &count, &used1);
    uint32_t n2 = 0;
    if (n1 == 0 || out[n1 - 1] != 0) {  // the text goes on in the next block
      n2 = MDB_ptab_decode(&w, -static_cast<int32_t>(32 - n1), &h.t, in.data() + cut,
                           static_cast<uint32_t>(in.size() - cut), &pending, &count, &used2);
    }
    EXPECT_EQ(n1 + n2, 12u) << cut;
    EXPECT_STREQ(out, "HELLO WORLD") << cut;
  }
  // A full output stops the decode and drops the pending bits.
  char out[4] = {};
  MDB_bit_writer w{reinterpret_cast<uint8_t*>(out), 0, 0, 8, 0};
  uint32_t pending = 0, count = 0, used = 0;
  EXPECT_EQ(MDB_ptab_decode(&w, -3, &h.t, in.data(), static_cast<uint32_t>(in.size()), &pending, &count, &used), 3u);
  EXPECT_EQ(std::string(out, 3), "HEL");
  EXPECT_EQ(count, 0u);
}

TEST_F(MdbPtab, BitWriter) {
  uint8_t out[6] = {};
  MDB_bit_writer w{out, 6, 0, 8, 0};
  EXPECT_EQ(MDB_bits_put(&w, 0x1234, 16), 1);   // whole bytes, low first
  EXPECT_EQ(MDB_bits_put(&w, 0b101, 3), 1);     // packed from bit 0
  EXPECT_EQ(MDB_bits_put(&w, 0b11110, 5), 1);   // completes the byte
  EXPECT_EQ(MDB_bits_put(&w, 0xABCDEF, 24), 0);  // fills the output
  EXPECT_EQ(Bytes(out, out + 6), (Bytes{0x34, 0x12, 0xF5, 0xEF, 0xCD, 0xAB}));
  EXPECT_EQ(MDB_bits_put(&w, 1, 8), 0);  // nothing more fits
  uint8_t text[4] = {9, 9, 9, 9};
  MDB_bit_writer t{text, 4, 1, 8, 0};
  EXPECT_EQ(MDB_bits_put(&t, 'x', 8), 1);
  EXPECT_EQ(MDB_bits_put(&t, 0, 8), 0);  // a text ends at its 0
  EXPECT_EQ(Bytes(text, text + 4), (Bytes{'x', 0, 9, 9}));
}

TEST_F(MdbPtab, DamagedTablesAreRefused) {
  const Bytes good = write_table(mixed(3));
  ASSERT_EQ(Held(good).rc, 0);
  struct Case {
    const char* what;
    size_t at;  // byte to change (after the length varlen of 1 byte)
    uint8_t value;
    int layout;
  } cases[] = {
      {"key bits 0", 2, 0, 1},          {"key bits 33", 2, 33, 1},   {"value bits 40", 4, 40, 1},
      {"more symbols than values", 5, 0x7F, 1}, {"more ranges than bytes", 3, 200, 1},
  };
  for (const Case& k : cases) {
    Bytes b = good;
    b[k.at] = k.value;
    EXPECT_EQ(Held(b).rc, k.layout) << k.what;
  }
  for (size_t n = 0; n < good.size(); ++n) EXPECT_EQ(Held(Bytes(good.begin(), good.begin() + n)).rc, 1) << n;
  // A range whose base leads past the symbols, and a direct entry naming
  // ranges that do not exist: the lookup fails and a decode ends there.
  const PackedTable pt = mixed(0);
  Bytes b = write_table(pt);
  Held ok(b);
  ASSERT_EQ(ok.rc, 0);
  const size_t base_at = ok.t.range_offset + ok.t.key_bytes + 1;  // base of range 0
  b[base_at] = 200;
  Held bad(b);
  ASSERT_EQ(bad.rc, 0);
  uint32_t v, l;
  EXPECT_EQ(MDB_ptab_lookup(&bad.t, 0, &v, &l), 1);
  uint8_t out[8];
  MDB_bit_writer w{out, 0, 0, 8, 0};
  const Bytes in = encode_codes(pt, {'b', 'a', 'a'});
  EXPECT_EQ(MDB_ptab_decode(&w, 8, &bad.t, in.data(), static_cast<uint32_t>(in.size()), nullptr, nullptr, nullptr),
            1u);
  Bytes d = write_table(mixed(2));
  Held dh(d);
  ASSERT_EQ(dh.rc, 0);
  const size_t entry3 = static_cast<size_t>(dh.t.direct - static_cast<const uint8_t*>(TSK_mem_lock(dh.mem))) +
                        3 * dh.t.direct_size;
  d[entry3] = 31 << 1;  // first range 31
  Held dbad(d);
  EXPECT_EQ(MDB_ptab_lookup(&dbad.t, 0xFFFFFFFF, &v, &l), 1);
}

TEST_F(MdbPtab, Arithmetic) {
  struct Case {
    int32_t a, b, c, r;
  } cases[] = {{3, 1, 2, 2},   {-3, 1, 2, -1}, {5, 3, 4, 4},  {1, 1, 3, 0},       {2, 1, 3, 1},
               {-2, 1, 3, 0}, {7, 0, 5, 0},   {9, 9, 0, 0},  {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
               {1000000, 1000000, 3, 0}};
  cases[9].r = static_cast<int32_t>(static_cast<int64_t>((2LL * 1000000 * 1000000 / 3 + 1) >> 1));
  for (const Case& k : cases) EXPECT_EQ(MDB_mul_div_round(k.a, k.b, k.c), k.r) << k.a << " " << k.b << " " << k.c;
  const uint8_t bytes[] = {0x78, 0x56, 0x34, 0x12};
  EXPECT_EQ(MDB_le_value(bytes, 1), 0x78u);
  EXPECT_EQ(MDB_le_value(bytes, 3), 0x345678u);
  EXPECT_EQ(MDB_le_value(bytes, 4), 0x12345678u);
}

// ---- a map's tables and reference lists ------------------------------------------------

class MdbPtabMap : public vektest::MapCtxSandbox {
 protected:
  void open(const vektest::mapw::Map& m) {
    records().add_separate(1);
    mount(vektest::mapw::separate_files(m));
    ASSERT_EQ(MDB_open_map(&ctx_, "0:????????", nullptr, 1), 0);
  }
};

TEST_F(MdbPtabMap, TablesOfLabelSection12) {
  vektest::mapw::Map m;
  Bytes tables;
  std::vector<PackedTable> pts;
  for (int i = 0; i < 6; ++i) {
    pts.push_back(text_table(std::string("ABCDEFGH").substr(0, i + 1), 2));
    const Bytes t = write_table(pts.back());
    tables.insert(tables.end(), t.begin(), t.end());
  }
  vektest::mapw::LblSection s12;
  s12.data = tables;
  m.lbl->sections[12] = s12;
  open(m);
  for (uint32_t n : {0u, 3u, 5u}) {
    SCOPED_TRACE(n);
    MDB_ptab t;
    uint8_t owned = 9;
    ASSERT_EQ(MDB_ptab_open(&ctx_, n, &t, &owned), 0);
    EXPECT_EQ(owned, n < 4 ? 1 : 0);
    EXPECT_EQ(t.symbols, n + 2);
    if (n < 4) {
      EXPECT_EQ(t.mem, ctx_.ptab[n]);  // held by the context, read once
      MDB_ptab again;
      ASSERT_EQ(MDB_ptab_open(&ctx_, n, &again, &owned), 0);
      EXPECT_EQ(again.mem, t.mem);
    } else {
      TSK_mem_free(&t.mem);
    }
  }
  MDB_ptab t;
  uint8_t owned;
  EXPECT_EQ(MDB_ptab_open(&ctx_, 6, &t, &owned), 1);
  // A table whose length runs past the section is not read.
  ctx_.lbl_hdr.sect[12].size -= 1;
  EXPECT_EQ(MDB_ptab_open(&ctx_, 5, &t, &owned), 1);
  ctx_.lbl_hdr.sect[12].size = 0;
  EXPECT_EQ(MDB_ptab_open(&ctx_, 4, &t, &owned), 1);
}

TEST_F(MdbPtabMap, ReferenceLists) {
  // Section 26 of 300 records: indexes take 9 bits.
  vektest::mapw::Map m;
  vektest::mapw::LblSection s26;
  s26.data = Bytes(300 * 2, 0);
  s26.rec_size = 2;
  m.lbl->sections[26] = s26;
  struct List {
    bool single;
    std::vector<std::pair<uint32_t, uint8_t>> entries;
  } lists[] = {{true, {{300, 31}}}, {false, {{1, 0}}},
               {false, {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {299, 8}}}};
  Bytes data;
  std::vector<uint32_t> at;
  for (const List& l : lists) {
    vektest::BitWriterLsb w;
    w.put_varuint(7);
    w.put(l.single ? 1 : 0, 1);
    if (!l.single) w.put(static_cast<uint32_t>(l.entries.size() - 1), 3);
    for (auto [index, kind] : l.entries) {
      w.put(index - 1, 9);
      w.put(kind, 5);
    }
    at.push_back(static_cast<uint32_t>(data.size()));
    data.insert(data.end(), w.bytes().begin(), w.bytes().end());
  }
  data.resize(data.size() + 4, 0);
  m.rgn->data = data;
  open(m);
  for (size_t i = 0; i < std::size(lists); ++i) {
    SCOPED_TRACE(i);
    const uint32_t off = ctx_.rgn_hdr.data_offset + at[i];
    const auto& want = lists[i].entries;
    uint32_t count = 0;
    MDB_ref_entry all[8];
    ASSERT_EQ(MDB_read_ref_lists(&ctx_, off, &count, 8, all), 0);
    ASSERT_EQ(count, want.size());
    for (size_t k = 0; k < want.size(); ++k) {
      EXPECT_EQ(all[k].index, want[k].first);
      EXPECT_EQ(all[k].kind, want[k].second);
      MDB_ref_entry one;
      ASSERT_EQ(MDB_read_ref_list(&ctx_, off, static_cast<uint32_t>(k), &one), 0);
      EXPECT_EQ(one.index, want[k].first);
    }
    MDB_ref_entry one;
    EXPECT_EQ(MDB_read_ref_list(&ctx_, off, static_cast<uint32_t>(want.size()), &one), 1);
    // Too small an array: 1, with the count given.
    count = 0;
    EXPECT_EQ(MDB_read_ref_lists(&ctx_, off, &count, static_cast<uint32_t>(want.size() - 1), all), 1);
    EXPECT_EQ(count, want.size());
    EXPECT_EQ(MDB_read_ref_lists(&ctx_, off, &count, 0, nullptr), 0);
  }
  uint32_t count;
  EXPECT_EQ(MDB_read_ref_lists(&ctx_, 0x7FFFFFF0u, &count, 0, nullptr), 1);  // past the sub-file
}

}  // namespace
