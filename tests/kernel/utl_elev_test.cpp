// Elevation tile decoder: parameters, a hand-coded stream, round trips
// through the test encoder, row access order, and corrupt streams.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "fixtures/elev_encoder.h"
#include "kernel/utl_elev.h"

namespace {

using vektest::Bytes;

// The tile's bytes inside a larger "sub-file" at a base offset; counts the
// chunk requests and can fail from a given offset on.
struct Source {
  Bytes file;
  std::vector<int32_t> offsets;
  int32_t fail_from = -1;
  int fail_code = 7;
};

int read_chunk(uint8_t* buf, uint32_t size, int32_t offset, void* user) {
  auto* s = static_cast<Source*>(user);
  s->offsets.push_back(offset);
  if (s->fail_from >= 0 && offset >= s->fail_from) return s->fail_code;
  for (uint32_t i = 0; i < size; ++i) {
    int64_t at = int64_t(offset) + i;
    buf[i] = at >= 0 && at < int64_t(s->file.size()) ? s->file[at] : 0;
  }
  return 0;
}

// A decoder set up on a source, with its two row buffers.
struct Decoder {
  UTL_elev_dec dec{};
  std::vector<uint16_t> a, b;
  uint16_t* prev;
  uint16_t* cur;

  Decoder(Source* src, uint16_t width, uint16_t height, uint16_t maxval, uint16_t near_, int32_t base = 0)
      : a(width + 3, 0xEEEE), b(width + 3, 0xEEEE), prev(a.data()), cur(b.data()) {
    std::memset(&dec, 0xA5, sizeof dec);  // the caller fills only its fields
    dec.width = width;
    dec.height = height;
    dec.maxval = maxval;
    dec.near_ = near_;
    dec.base_offset = base;
    dec.read_chunk = read_chunk;
    dec.user_data = src;
    dec.rows_decoded = UTL_ELEV_RESTART;
  }
  int row(uint32_t r) { return UTL_elev_get_row(&prev, &cur, &dec, r); }
  std::vector<uint16_t> samples() const { return std::vector<uint16_t>(cur + 1, cur + 1 + dec.width); }
};

// Decodes every row and answers the samples (or fails the test).
std::vector<uint16_t> decode_all(Decoder& d) {
  std::vector<uint16_t> out;
  for (uint32_t r = 0; r < d.dec.height; ++r) {
    EXPECT_EQ(d.row(r), 0) << "row " << r;
    auto s = d.samples();
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

uint32_t seed() {
  const char* env = std::getenv("VEK_TEST_SEED");
  return env ? static_cast<uint32_t>(std::strtoul(env, nullptr, 10)) : 20240611u;
}

// Terrain-like samples: a smooth slope with noise, flat patches and cliffs.
vektest::elev::Tile make_tile(std::mt19937& rng, uint16_t w, uint16_t h, uint16_t maxval, uint16_t near_) {
  vektest::elev::Tile t{w, h, maxval, near_, {}};
  std::uniform_int_distribution<int> noise(-3, 3), pick(0, 9);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int v = (x * 7 + y * 5) % (maxval + 1);
      int kind = pick(rng);
      if (kind < 4) v = maxval / 3;          // flat stretches feed run mode
      else if (kind == 9) v = maxval - v;    // cliffs
      v = std::clamp(v + noise(rng), 0, static_cast<int>(maxval));
      t.samples.push_back(static_cast<uint16_t>(v));
    }
  }
  return t;
}

TEST(UtlElevInit, ParametersFollowMaxvalAndNear) {
  struct Case {
    uint16_t maxval, near_;
    int range, bpp, qbpp, limit, a0;
  } cases[] = {
      {1000, 0, 1001, 10, 10, 29, 16},
      {255, 2, 52, 8, 6, 25, 2},
      {1, 0, 2, 1, 1, 16, 2},
      {127, 0, 128, 7, 7, 22, 2},
  };
  for (const auto& c : cases) {
    Source src;
    Decoder d(&src, 4, 4, c.maxval, c.near_);
    d.dec.chunk_pos = UTL_ELEV_CHUNK;
    d.dec.consumed = 0;
    ASSERT_EQ(UTL_elev_init(&d.dec), 0);
    EXPECT_EQ(d.dec.range, c.range) << c.maxval;
    EXPECT_EQ(d.dec.bpp, c.bpp) << c.maxval;
    EXPECT_EQ(d.dec.qbpp, c.qbpp) << c.maxval;
    EXPECT_EQ(d.dec.regular_limit, c.limit) << c.maxval;
    for (int ctx = 0; ctx < 4; ++ctx) {
      EXPECT_EQ(d.dec.A[ctx], c.a0);
      EXPECT_EQ(d.dec.N[ctx], 1);
      EXPECT_EQ(d.dec.B[ctx], 0);
    }
    EXPECT_EQ(d.dec.run_index, 0);
    EXPECT_EQ(d.dec.rm, 1);
    EXPECT_EQ(src.offsets, std::vector<int32_t>{0});  // the first chunk is fetched
  }
}

// A 2 x 2 tile, MAXVAL 255, coded by hand:
//   row 0 [10, 0]: run of 0 "0"; interruption (type 1, k 2) EMErrval 19
//                  "0000 1 11"; regular (k 2) MErrval 20 "00000 1 00";
//   row 1 [5, 3]:  run of 0 "0"; interruption (type 1, k 3) EMErrval 8
//                  "0 1 000"; regular with prediction 5 + 0 - 10 = -5,
//                  which must be clamped to 0: MErrval 5 "1 101".
// Without the clamp the last sample would come out as 254.
TEST(UtlElevDecode, HandCodedTileWithNegativePrediction) {
  Source src;
  src.file = {0x07, 0x04, 0x23, 0x40};
  Decoder d(&src, 2, 2, 255, 0);
  ASSERT_EQ(d.row(0), 0);
  EXPECT_EQ(d.samples(), (std::vector<uint16_t>{10, 0}));
  ASSERT_EQ(d.row(1), 0);
  EXPECT_EQ(d.samples(), (std::vector<uint16_t>{5, 3}));

  vektest::elev::Tile t{2, 2, 255, 0, {10, 0, 5, 3}};
  Bytes enc = vektest::elev::encode(t).bytes;
  EXPECT_EQ(Bytes(enc.begin(), enc.begin() + 4), src.file);
}

TEST(UtlElevDecode, RoundTripsLosslessAndNearLossless) {
  std::mt19937 rng(seed());
  struct Shape {
    uint16_t w, h, maxval, near_;
  } shapes[] = {
      {1, 9, 255, 0},     {16, 16, 1000, 0},   {64, 33, 4095, 0}, {300, 40, 16383, 0},
      {16, 16, 255, 2},   {77, 21, 1000, 1},   {33, 17, 3000, 7}, {5, 5, 1, 0},
  };
  for (const auto& s : shapes) {
    auto tile = make_tile(rng, s.w, s.h, s.maxval, s.near_);
    auto enc = vektest::elev::encode(tile);
    Source src;
    src.file = Bytes(100, 0xCC);  // the tile lies behind other data
    src.file.insert(src.file.end(), enc.bytes.begin(), enc.bytes.end());
    Decoder d(&src, s.w, s.h, s.maxval, s.near_, 100);
    auto got = decode_all(d);
    ASSERT_EQ(got, enc.recon) << "tile " << s.w << "x" << s.h << " near " << s.near_ << " seed " << seed();
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_LE(std::abs(int(got[i]) - int(tile.samples[i])), s.near_) << i;
    // Big tiles span several chunks, fetched at 508-byte steps from the base.
    for (size_t i = 0; i < src.offsets.size(); ++i) EXPECT_EQ(src.offsets[i], int32_t(100 + 508 * i));
  }
}

TEST(UtlElevDecode, EqualRowsBecomeOneRunEachAndRunIndexSettles) {
  const uint16_t w = 50, h = 40;
  vektest::elev::Tile t{w, h, 1000, 0, std::vector<uint16_t>(size_t(w) * h, 321)};
  auto enc = vektest::elev::encode(t);
  Source src;
  src.file = enc.bytes;
  Decoder d(&src, w, h, 1000, 0);
  EXPECT_EQ(decode_all(d), t.samples);
  // rm grows until one run bit covers the row: J = 6 (rm 64) at index 20.
  EXPECT_EQ(d.dec.run_index, 20);
  EXPECT_EQ(d.dec.rm, 64);
  // Once settled, each further row is one bit: eight more rows, one byte more.
  vektest::elev::Tile taller{w, h + 8, 1000, 0, std::vector<uint16_t>(size_t(w) * (h + 8), 321)};
  EXPECT_EQ(vektest::elev::encode(taller).bytes.size(), enc.bytes.size() + 1);
}

TEST(UtlElevDecode, EarlierRowRestartsFromTheTileStart) {
  std::mt19937 rng(seed());
  auto tile = make_tile(rng, 40, 12, 2000, 0);
  auto enc = vektest::elev::encode(tile);
  Source src;
  src.file = enc.bytes;
  Decoder d(&src, 40, 12, 2000, 0);
  auto row_of = [&](int r) {
    return std::vector<uint16_t>(tile.samples.begin() + r * 40, tile.samples.begin() + (r + 1) * 40);
  };

  ASSERT_EQ(d.row(5), 0);
  EXPECT_EQ(d.dec.rows_decoded, 6);
  EXPECT_EQ(d.samples(), row_of(5));
  EXPECT_EQ(std::vector<uint16_t>(d.prev + 1, d.prev + 41), row_of(4));
  size_t fetches = src.offsets.size();

  ASSERT_EQ(d.row(5), 0);  // already there: nothing decoded
  EXPECT_EQ(src.offsets.size(), fetches);

  ASSERT_EQ(d.row(3), 0);  // earlier: rows 0..3 again from the first chunk
  EXPECT_EQ(d.dec.rows_decoded, 4);
  EXPECT_EQ(src.offsets[fetches], 0);
  EXPECT_EQ(d.samples(), row_of(3));

  EXPECT_EQ(d.row(11), 0);  // the last row
  EXPECT_EQ(d.samples(), row_of(11));
  EXPECT_EQ(d.row(12), 3);  // past the height
  EXPECT_EQ(d.row(70000), 3);
}

TEST(UtlElevDecode, CorruptStreamsAnswerErrors) {
  std::mt19937 rng(seed());
  auto tile = make_tile(rng, 30, 10, 1000, 0);
  auto enc = vektest::elev::encode(tile);

  {  // zero bytes for ever: an endless unary code is refused
    Source src;
    Decoder d(&src, 30, 10, 1000, 0);
    EXPECT_EQ(d.row(0), 3);
    EXPECT_EQ(d.row(4), 3);
  }
  {  // the callback fails at once: the restart's first row fails
    Source src;
    src.file = enc.bytes;
    src.fail_from = 0;
    Decoder d(&src, 30, 10, 1000, 0);
    EXPECT_EQ(d.row(0), 3);
  }
  {  // the callback fails on the second chunk: its code comes back
    vektest::elev::Tile big{100, 60, 16383, 0, {}};
    std::uniform_int_distribution<int> any(0, 16383);
    for (int i = 0; i < 100 * 60; ++i) big.samples.push_back(static_cast<uint16_t>(any(rng)));
    Source src;
    src.file = vektest::elev::encode(big).bytes;
    src.fail_from = 508;
    src.fail_code = 9;
    Decoder d(&src, 100, 60, 16383, 0);
    int rc = 0;
    uint32_t r = 0;
    for (; r < 60 && rc == 0; ++r) rc = d.row(r);
    EXPECT_EQ(rc, 9);
    EXPECT_GT(r, 1u);
    EXPECT_EQ(d.dec.rows_decoded, UTL_ELEV_RESTART);  // the broken row is never handed out
    src.fail_from = -1;
    EXPECT_EQ(d.row(r - 1), 0);  // decoded again from the start
  }
  {  // random bytes end in an answer, never in a read outside the buffers
    for (int trial = 0; trial < 300; ++trial) {
      Source src;
      src.file.resize(64 + trial);
      std::generate(src.file.begin(), src.file.end(), [&] { return static_cast<uint8_t>(rng()); });
      uint16_t w = static_cast<uint16_t>(1 + rng() % 40);
      Decoder d(&src, w, 8, static_cast<uint16_t>(rng() % 5000), static_cast<uint16_t>(rng() % 4));
      for (uint32_t r = 0; r < 8; ++r) {
        int rc = d.row(r);
        EXPECT_TRUE(rc == 0 || rc == 2 || rc == 3) << rc;
        if (rc != 0) continue;
        for (int i = 1; i <= w; ++i) ASSERT_LE(d.cur[i], d.dec.maxval);
      }
    }
  }
}

// Width 20, MAXVAL 100. Row 0: nine run bits raise RUNindex to 9 (n 16),
// "0", J = 2 bits "11" (n 19), interruption "1 0" (sample 100); RUNindex
// drops to 8. Row 1: four run bits (n 16, RUNindex 12, J 3), "0", J bits
// "111": n = 23 passes the row's 20 samples.
TEST(UtlElevDecode, RunPassingTheRowEndIsCorrupt) {
  Source src;
  src.file = {0xFF, 0xBB, 0xDC};
  Decoder d(&src, 20, 4, 100, 0);
  ASSERT_EQ(d.row(0), 0);
  std::vector<uint16_t> row0(20, 0);
  row0[19] = 100;
  EXPECT_EQ(d.samples(), row0);
  EXPECT_EQ(d.row(1), 2);
  EXPECT_EQ(d.row(1), 2);  // asked again: decoded again, same answer
  EXPECT_EQ(d.row(0), 0);
  EXPECT_EQ(d.samples(), row0);
}

}  // namespace
