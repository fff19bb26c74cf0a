// Bit-stream readers: the worked values, fields that straddle windows of
// every small size, the three orders against the test writers, push-back,
// the end of data, and the same over real container sub-files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "fixtures/bit_writer.h"
#include "map/files/mdb_bits.h"
#include "map/files/mdb_subfile.h"
#include "map_files_sandbox.h"

namespace {

using vektest::Bytes;

// Reading the seed from VEK_TEST_SEED lets a failing random run be repeated; unset, it is 7, and
// text that strtoul cannot read as a number gives 0.
uint32_t seed() {
  const char* env = std::getenv("VEK_TEST_SEED");
  return env ? static_cast<uint32_t>(std::strtoul(env, nullptr, 10)) : 7u;
}

// A memory stream handed out in windows of `step` bytes, the way the
// container hands out sector windows (a step of 0 gives the whole rest).
struct Chunked {
  Bytes data;
  uint32_t step = 0;
};

// The reader sets b->load to the offset it wants next, and this refill points ptr there with
// window_end at most `step` bytes on. For 10 bytes, step 4 and load 8, n is 2 and window_end is
// 10. A null ptr is how the end of data is reported.
void refill_chunked(MDB_bits* b) {
  auto* c = static_cast<Chunked*>(b->handle);
  if (b->load >= c->data.size()) {
    b->ptr = nullptr;
    return;
  }
  uint32_t n = static_cast<uint32_t>(c->data.size()) - b->load;
  if (c->step && n > c->step) n = c->step;
  b->ptr = c->data.data() + b->load;
  b->window_end = b->load + n;
}

// Backward windows end at b->load and reach down at most `step` bytes, including that byte. With
// load 5 and step 3, upto is 3 and window_start is 2, so bytes 3 to 5 are in the window. At or
// past the end, the window is left empty with a null ptr.
void refill_chunked_back(MDB_bits_back* b) {
  auto* c = static_cast<Chunked*>(b->handle);
  if (b->load >= c->data.size()) {
    b->ptr = nullptr;
    b->window_start = b->load;
    return;
  }
  uint32_t upto = b->load + 1;
  if (c->step && upto > c->step) upto = c->step;
  b->ptr = c->data.data() + b->load;
  b->window_start = b->load - upto;
}

// `data` must outlive the returned reader, because the range only points into it. Mode 2 takes its
// bytes from the range, and the handle is null.
MDB_bits open_mem(const Bytes& data, MDB_mem_range* range) {
  range->base = data.data();
  range->end = static_cast<uint32_t>(data.size());
  MDB_bits b{};
  EXPECT_EQ(MDB_bits_init(nullptr, 2, 0, 0, MDB_bits_refill_mem, range, &b), 0);
  return b;
}

// Mode 7 with the chunked refill: the Chunked object is the handle and there is no range, so `c`
// must outlive the reader.
MDB_bits open_chunked(Chunked* c, uint32_t start = 0) {
  MDB_bits b{};
  EXPECT_EQ(MDB_bits_init(c, 7, start, 0, refill_chunked, nullptr, &b), 0);
  return b;
}

TEST(MdbBits, WorkedValues) {
  MDB_mem_range r;
  uint32_t v = 0, f = 0, w = 0;

  Bytes word = {0x78, 0x56, 0x34, 0x12, 0xAA};
  MDB_bits b = open_mem(word, &r);
  ASSERT_EQ(MDB_bits_get(&b, &v, 32), 0);
  EXPECT_EQ(v, 0x12345678u);  // a 32-bit field at count 0 is the little-endian word

  Bytes a53c = {0xA5, 0x3C};
  b = open_mem(a53c, &r);
  ASSERT_EQ(MDB_bits_get(&b, &v, 3), 0);
  EXPECT_EQ(v, 5u);
  // LSB order: 0xA5 gives its low 3 bits, 101 = 5. The next 8 bits are the remaining 10100 (0x14)
  // of 0xA5, then the low 3 bits 100 of 0x3C above them: 0x14 | 4 << 5 = 0x94.
  ASSERT_EQ(MDB_bits_get(&b, &v, 8), 0);
  EXPECT_EQ(v, 0x94u);

  b = open_mem(a53c, &r);
  MDB_bits_make_msb(&b);
  ASSERT_EQ(MDB_bits_get_msb(&b, &v, 3), 0);
  EXPECT_EQ(v, 5u);
  // MSB order: the top bits 101 of 0xA5 give 5, then 00101 and the top 3 bits 001 of 0x3C give
  // 00101001 = 0x29.
  ASSERT_EQ(MDB_bits_get_msb(&b, &v, 8), 0);
  EXPECT_EQ(v, 0x29u);

  struct Var {
    Bytes bytes;
    uint32_t value;
  } vars[] = {{{0x03}, 1}, {{0x02, 0x01}, 64}, {{0x04, 0x00, 0x01}, 8192}, {{0x00, 0x00, 0x00, 0x01}, 1u << 21}, {{0x08, 0x00, 0x00, 0x01}, (1u << 21) + 1}};
  for (const auto& c : vars) {
    b = open_mem(c.bytes, &r);
    ASSERT_EQ(MDB_bits_read_varuint(&b, &v), 0);
    EXPECT_EQ(v, c.value);
  }

  Bytes pair = {0x2A};
  b = open_mem(pair, &r);
  // 0x2A is 0010 1010. With bit 0 clear, bits 1 and 2 give field 1 and bits 3 to 7 give value 5,
  // and the reported width is 2.
  ASSERT_EQ(MDB_bits_read_pair(&b, &v, &f, &w), 0);
  EXPECT_EQ(f, 1u);
  EXPECT_EQ(v, 5u);
  EXPECT_EQ(w, 2u);
}

TEST(MdbBits, PushBackGoesInFrontOfTheNextWholeByte) {
  Bytes data = {0xF1, 0x22, 0x33, 0x44, 0x55, 0x66};
  Chunked c{data, 0};
  MDB_bits b = open_chunked(&c);
  uint32_t v = 0;
  ASSERT_EQ(MDB_bits_get(&b, &v, 4), 0);  // 0x1; 28 bits of the word unread
  EXPECT_EQ(v, 1u);
  // Pushing 3 bits back while 4 bits of 0xF1 are still unread puts them ahead of 0x22, so the
  // reads below expect 5, then 0x3322, then 0x44.
  ASSERT_EQ(MDB_bits_push_back(&b, 5, 3), 0);
  ASSERT_EQ(MDB_bits_get(&b, &v, 3), 0);
  EXPECT_EQ(v, 5u);
  // 3 whole bytes were unread (0x22 0x33 0x44); the half byte 0xF is dropped.
  ASSERT_EQ(MDB_bits_get(&b, &v, 16), 0);
  EXPECT_EQ(v, 0x3322u);
  EXPECT_EQ(MDB_bits_push_back(&b, 1, 0), 0);   // n outside 1..32: nothing
  EXPECT_EQ(MDB_bits_push_back(&b, 1, 33), 0);
  ASSERT_EQ(MDB_bits_get(&b, &v, 8), 0);
  EXPECT_EQ(v, 0x44u);
}

// A random sequence of fields, written by the test writers and read back
// through windows of 1 to 9 bytes and the whole stream at once.
TEST(MdbBits, FieldsStraddlingWindowsOfEverySize) {
  std::mt19937 rng(seed());
  struct Field {
    int kind;  // 0 bits, 1 varuint, 2 pair, 3 bytes
    uint32_t n, value, field;
  };
  std::vector<Field> fields;
  vektest::BitWriterLsb lsb;
  vektest::BitWriterMsb msb;
  std::vector<std::pair<uint32_t, uint32_t>> msb_fields;
  // Two streams are built side by side: the mixed LSB fields, and an independent sequence of plain
  // MSB fields of 1 to 32 bits.
  for (int i = 0; i < 400; ++i) {
    Field fl{static_cast<int>(rng() % 4), 0, 0, 0};
    if (fl.kind == 0) {
      fl.n = 1 + rng() % 32;
      // The mask is built apart for n = 32, because 1u << 32 is undefined in C++.
      fl.value = static_cast<uint32_t>(rng()) & (fl.n == 32 ? ~0u : (1u << fl.n) - 1);
      lsb.put(fl.value, static_cast<int>(fl.n));
    } else if (fl.kind == 1) {
      // Shifting right by 3 to 31 keeps each value below 2^29, the most that four bytes minus
      // three marker bits can hold.
      fl.value = static_cast<uint32_t>(rng()) >> (3 + rng() % 29);
      lsb.put_varuint(fl.value);
    } else if (fl.kind == 2) {
      fl.n = (rng() % 3) * 4 + 2;  // widths 2, 6, 10
      fl.field = static_cast<uint32_t>(rng()) % (1u << fl.n);
      // The value limits are 2^5, 2^8 and 2^12 for widths 2, 6 and 10. For width 2 this is the
      // 5-bit value field traced in WorkedValues.
      fl.value = static_cast<uint32_t>(rng()) % (fl.n == 2 ? 32 : fl.n == 6 ? 256 : 4096);
      lsb.put_pair(fl.field, fl.value, static_cast<int>(fl.n));
    } else {
      fl.n = 1 + rng() % 9;
      fl.value = static_cast<uint32_t>(rng());
      Bytes bytes(fl.n, static_cast<uint8_t>(fl.value));
      lsb.put_bytes(bytes);
    }
    fields.push_back(fl);
    uint32_t mn = 1 + rng() % 32;
    uint32_t mv = static_cast<uint32_t>(rng()) & (mn == 32 ? ~0u : (1u << mn) - 1);
    msb.put(mv, static_cast<int>(mn));
    msb_fields.emplace_back(mn, mv);
  }

  // Steps of 1 to 9 bytes give windows smaller than, equal to and larger than a 4-byte word, and
  // step 0 gives the whole stream in one window.
  for (uint32_t step : {1u, 2u, 3u, 4u, 5u, 7u, 9u, 0u}) {
    Chunked c{lsb.bytes(), step};
    MDB_bits b = open_chunked(&c);
    for (size_t i = 0; i < fields.size(); ++i) {
      const Field& fl = fields[i];
      uint32_t v = 0, f = 0, w = 0;
      switch (fl.kind) {
        case 0:
          ASSERT_EQ(MDB_bits_get(&b, &v, fl.n), 0) << i;
          ASSERT_EQ(v, fl.value) << "step " << step << " field " << i;
          break;
        case 1:
          ASSERT_EQ(MDB_bits_read_varuint(&b, &v), 0);
          ASSERT_EQ(v, fl.value) << "step " << step << " field " << i;
          break;
        case 2:
          ASSERT_EQ(MDB_bits_read_pair(&b, &v, &f, &w), 0);
          ASSERT_EQ(std::make_tuple(v, f, w), std::make_tuple(fl.value, fl.field, fl.n)) << i;
          break;
        default: {
          Bytes got(fl.n);
          ASSERT_EQ(MDB_bits_read_bytes(&b, got.data(), fl.n), 0);
          ASSERT_EQ(got, Bytes(fl.n, static_cast<uint8_t>(fl.value))) << i;
        }
      }
      // Varuints, pairs and bytes start on whole bytes: realign the writer's
      // padding before them.
      if (i + 1 < fields.size() && fields[i + 1].kind != 0 && b.count % 8) {
        uint32_t pad = 0;
        // Skipping count % 8 bits brings the reader onto the byte boundary where the writer's
        // padding ended. The return code is not checked.
        MDB_bits_get(&b, &pad, b.count % 8);
      }
    }

    Chunked cm{msb.bytes(), step};
    MDB_bits m = open_chunked(&cm);
    // The MSB reader is opened in the normal way and then switched with make_msb before its first
    // read, as in WorkedValues.
    MDB_bits_make_msb(&m);
    for (size_t i = 0; i < msb_fields.size(); ++i) {
      uint32_t v = 0;
      ASSERT_EQ(MDB_bits_get_msb(&m, &v, msb_fields[i].first), 0);
      ASSERT_EQ(v, msb_fields[i].second) << "msb step " << step << " field " << i;
    }
  }
}

TEST(MdbBits, BackwardReadsFallingOffsets) {
  std::mt19937 rng(seed() + 1);
  vektest::BitWriterBack w;
  struct Item {
    int kind;
    uint32_t n, value, field;
  };
  std::vector<Item> items;
  for (int i = 0; i < 300; ++i) {
    Item it{static_cast<int>(rng() % 3), 0, 0, 0};
    if (it.kind == 0) {
      it.n = 8 * (1 + rng() % 4);  // whole bytes keep the other kinds aligned
      it.value = static_cast<uint32_t>(rng()) & (it.n == 32 ? ~0u : (1u << it.n) - 1);
      w.put(it.value, static_cast<int>(it.n));
    } else if (it.kind == 1) {
      it.value = static_cast<uint32_t>(rng()) >> (3 + rng() % 29);
      w.put_varuint(it.value);
    } else {
      it.n = (rng() % 3) * 4 + 2;
      it.field = static_cast<uint32_t>(rng()) % (1u << it.n);
      it.value = static_cast<uint32_t>(rng()) % (it.n == 2 ? 32 : it.n == 6 ? 256 : 4096);
      w.put_pair(it.field, it.value, static_cast<int>(it.n));
    }
    items.push_back(it);
  }
  const Bytes data = w.bytes();
  for (uint32_t step : {1u, 2u, 3u, 5u, 8u, 0u}) {
    Chunked c{data, step};
    MDB_bits_back b{};
    // Fields are set by hand in the order the refill needs: load and handle have to be in place
    // before the first call, because refill_chunked_back reads both.
    b.count = 32;
    b.load = static_cast<uint32_t>(data.size() - 1);
    b.handle = &c;
    b.refill = refill_chunked_back;
    b.refill(&b);
    for (size_t i = 0; i < items.size(); ++i) {
      uint32_t v = 0, f = 0, wd = 0;
      if (items[i].kind == 0) {
        ASSERT_EQ(MDB_bits_get_back(&b, &v, items[i].n), 0);
        ASSERT_EQ(v, items[i].value) << "step " << step << " item " << i;
      } else if (items[i].kind == 1) {
        ASSERT_EQ(MDB_bits_read_back_varuint(&b, &v), 0);
        ASSERT_EQ(v, items[i].value) << "step " << step << " item " << i;
      } else {
        ASSERT_EQ(MDB_bits_read_back_pair(&b, &v, &f, &wd), 0);
        ASSERT_EQ(std::make_tuple(v, f, wd), std::make_tuple(items[i].value, items[i].field, items[i].n)) << i;
      }
    }
    // Past the first byte: zero bits for what is missing, then the end.
    int rc = 0;
    for (int k = 0; k < 3 && rc == 0; ++k) {
      uint32_t v = 0;
      rc = MDB_bits_get_back(&b, &v, 32);
      if (rc == 0) {
        EXPECT_EQ(v, 0u);
      }
    }
    // After the first byte, each 32-bit read yields zero until the reader reports 1. The loop
    // makes at most three reads, so the end must come within them.
    EXPECT_EQ(rc, 1);
  }
}

TEST(MdbBits, MemoryRangeIsUsedOnceAndEnds) {
  Bytes data = {1, 2, 3, 4, 5, 6};
  MDB_mem_range r{data.data(), 6};
  MDB_bits b{};
  ASSERT_EQ(MDB_bits_init(nullptr, 2, 0, 3, MDB_bits_refill_mem, &r, &b), 0);  // skips 3 bits
  EXPECT_EQ(b.range, nullptr);  // detached after the first refill
  uint32_t v = 0;
  ASSERT_EQ(MDB_bits_get(&b, &v, 5), 0);
  EXPECT_EQ(v, 0u);  // bits 3..7 of 0x01
  MDB_bits none{};
  // A start equal to the range's end gives no window, so init fails with 1. Reusing `r` is
  // possible because only `b.range` was cleared.
  EXPECT_EQ(MDB_bits_init(nullptr, 2, 6, 0, MDB_bits_refill_mem, &r, &none), 1);  // at the end
  EXPECT_EQ(MDB_bits_init(nullptr, 2, 0, 0, MDB_bits_refill_mem, nullptr, &none), 1);
}

// ---- over container sub-files ----------------------------------------------------------

class MdbBitsOnImage : public vektest::MapFilesSandbox {};

TEST_F(MdbBitsOnImage, SixByteSubFileEndsWithZeroBitsThenOne) {
  using vektest::img::make_file;
  Bytes big = vektest::img::pattern_bytes("BIG", 3000);
  mount_base(vektest::img::simple_image({make_file("SIX.TRE", {1, 2, 3, 4, 5, 6}), make_file("BIG.RGN", big)}));
  FIL_file* f = nullptr;
  ASSERT_EQ(FIL_open(&f, "0:SIX.TRE", FIL_NO_ENTRY), FIL_OK);
  MDB_bits b{};
  ASSERT_EQ(MDB_bits_open(f, MDB_MODE_FILE, 0, 0, &b), 0);
  uint32_t v = 0;
  ASSERT_EQ(MDB_bits_get(&b, &v, 32), 0);
  EXPECT_EQ(v, 0x04030201u);
  ASSERT_EQ(MDB_bits_get(&b, &v, 32), 0);
  // Only bytes 5 and 6 remain, and the 32-bit read fills the missing top bytes with zero bits. The
  // third read finds nothing and returns 1.
  EXPECT_EQ(v, 0x0605u);
  EXPECT_EQ(MDB_bits_get(&b, &v, 32), 1);
  FIL_close(f);

  // A field crossing the sector windows of a larger sub-file loses nothing,
  // forward from every offset near a boundary and backward from the end.
  ASSERT_EQ(FIL_open(&f, "0:BIG.RGN", FIL_NO_ENTRY), FIL_OK);
  // Starting from seven neighbouring offsets shifts where the four-byte fields meet a window edge,
  // so every split of a field across two windows is met. Reads run up to offset 1600.
  for (uint32_t start : {505u, 506u, 507u, 508u, 509u, 510u, 511u, 1020u}) {
    ASSERT_EQ(MDB_bits_open(f, MDB_MODE_FILE, start, 0, &b), 0);
    for (uint32_t off = start; off + 4 <= 1600; off += 4) {
      ASSERT_EQ(MDB_bits_get(&b, &v, 32), 0);
      ASSERT_EQ(v, uint32_t(big[off]) | big[off + 1] << 8 | big[off + 2] << 16 | uint32_t(big[off + 3]) << 24)
          << start << " " << off;
    }
  }
  MDB_bits_back bb{};
  // Opened at the last byte 2999, each backward 32-bit read takes bytes off down to off - 3, with
  // big[off] as the top byte. The loop's last read covers bytes 4 to 7, so bytes 0 to 3 are left.
  ASSERT_EQ(MDB_bits_open_back(f, MDB_MODE_FILE, 2999, 0, &bb), 0);
  for (int off = 2999; off >= 7; off -= 4) {
    ASSERT_EQ(MDB_bits_get_back(&bb, &v, 32), 0);
    ASSERT_EQ(v, uint32_t(big[off - 3]) | big[off - 2] << 8 | big[off - 1] << 16 | uint32_t(big[off]) << 24) << off;
  }
  Bytes tail(4);
  ASSERT_EQ(MDB_bits_read_back_bytes(&bb, tail.data(), 4), 0);
  // Backward byte reads store the bytes in falling order, so big[3] comes first; after them
  // nothing is left, and a further byte read returns 1.
  EXPECT_EQ(tail, (Bytes{big[3], big[2], big[1], big[0]}));
  EXPECT_EQ(MDB_bits_read_back_bytes(&bb, tail.data(), 1), 1);

  Bytes mid(700);
  ASSERT_EQ(MDB_bits_open(f, MDB_MODE_FILE, 300, 0, &b), 0);
  // A 700-byte run read from offset 300 must come back whole across the window boundaries inside
  // it.
  ASSERT_EQ(MDB_bits_read_bytes(&b, mid.data(), 700), 0);
  EXPECT_EQ(mid, Bytes(big.begin() + 300, big.begin() + 1000));
  FIL_close(f);
  EXPECT_EQ(MDB_bits_open(f, MDB_MODE_FILE, 0, 0, &b), 1);  // a closed handle gives no window
}

}  // namespace
