// House-number streams: the header's width specs, stretches and their
// parity trim, skips, one-call width changes, the extended stream's styles,
// masks and node ends, streams that end early or fail to read, and seeded
// random round trips of both formats through the stream writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "addr_file_sandbox.h"
#include "fixtures/hn_stream_writer.h"
#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_num_stream.h"

namespace {

using vektest::Bytes;
using vektest::hnw::NumStreamWriter;

// The tests build their streams into the sandbox's file first, then open it
// and read each stream through a reader set up as the address search does.
class MdbNumStream : public vektest::AddrFileSandbox {
 public:
  struct Block {
    uint32_t start;
    uint16_t length;
  };
  // Appends a stream; `length` (default: its size) is the length the
  // stream's set-up claims.
  Block block(const Bytes& bytes, int64_t length = -1) {
    return {add(bytes), static_cast<uint16_t>(length < 0 ? bytes.size() : length)};
  }
};

struct Reader {
  Reader(MDB_subfile h, MdbNumStream::Block b, uint8_t rule0 = 1, uint8_t rule1 = 2, uint8_t label_count = 1,
         uint8_t mask = 15) {
    MDB_num_init(&s, b.start, b.length, rule0, rule1, label_count, mask);
    EXPECT_EQ(MDB_cache_init(&cache, h.ptr, h.mode, static_cast<int32_t>(b.start), buf, MDB_NUM_CACHE_SIZE), 0);
  }
  int next(int format, uint32_t w = 24) { return MDB_num_next_w(w, &s, &cache, format); }
  MDB_num_stream s;
  MDB_cache cache{};
  uint8_t buf[MDB_NUM_CACHE_SIZE];
};

void expect_numbers(const MDB_num_stream& s, int32_t f0, int32_t l0, int32_t f1, int32_t l1, int line) {
  EXPECT_EQ(s.first[0], f0) << "line " << line;
  EXPECT_EQ(s.last[0], l0) << "line " << line;
  EXPECT_EQ(s.first[1], f1) << "line " << line;
  EXPECT_EQ(s.last[1], l1) << "line " << line;
}
#define EXPECT_NUMBERS(s, f0, l0, f1, l1) expect_numbers(s, f0, l0, f1, l1, __LINE__)

TEST_F(MdbNumStream, HeaderWidthSpecs) {
  const struct {
    int format;
    uint32_t start_field, start_mode, step_field, step_mode;
    uint8_t start_spec, step_spec;
  } cases[] = {
      {0, 3, 2, 0, 0, 9 | MDB_WIDTH_SIGNED, 2},        // start width 3 + 5, one more bit for the sign
      {0, 15, 1, 15, 2, 20 | MDB_WIDTH_NEGATIVE, 18 | MDB_WIDTH_SIGNED},
      {0, 0, 3, 4, 3, 5, 6},                           // sign mode 3 means nothing
      {1, 0, 0, 31, 2, 0, 32 | MDB_WIDTH_SIGNED},
      {1, 12, 1, 7, 0, 12 | MDB_WIDTH_NEGATIVE, 7},
  };
  std::vector<Block> blocks;
  for (const auto& c : cases) {
    NumStreamWriter w(c.format, 24);
    w.header(c.start_field, c.start_mode, c.step_field, c.step_mode, 77, false, 10);
    w.rules(0, 0);
    w.shared(true, true, 0, 0);
    blocks.push_back(block(w.bytes()));
  }
  open_file();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    Reader r(handle(), blocks[i]);
    ASSERT_EQ(r.next(c.format), 0);
    EXPECT_EQ(r.s.start_width, c.start_spec) << c.format << "/" << c.start_field;
    EXPECT_EQ(r.s.step_width, c.step_spec) << c.format << "/" << c.step_field;
    EXPECT_EQ(r.s.current[0], 77);
    EXPECT_EQ(r.s.current[1], 77);
    // A start width of 0 (format 1) is a header already read: the next call
    // reads a command, not a second header.
    EXPECT_EQ(r.s.header_read, 1);
  }
}

TEST_F(MdbNumStream, ReadSignedAppliesTheSpec) {
  const struct {
    uint32_t bits;
    uint8_t spec;
    int32_t want;
  } cases[] = {
      {0x1FF, 9, 511},
      {0x1FF, 9 | MDB_WIDTH_SIGNED, -1},
      {0x0FF, 9 | MDB_WIDTH_SIGNED, 255},
      {0x100, 9 | MDB_WIDTH_SIGNED, -256},
      {0x005, 9 | MDB_WIDTH_NEGATIVE, -5},
      {0x000, 0, 0},
  };
  std::vector<Block> blocks;
  for (const auto& c : cases) {
    vektest::BitWriterLsb b;
    b.put(c.bits, c.spec & MDB_WIDTH_MASK);
    b.put(0, 8);
    blocks.push_back(block(b.bytes()));
  }
  open_file();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    Reader r(handle(), blocks[i]);
    int32_t v = 12345;
    ASSERT_EQ(MDB_num_read_signed(&r.s, &r.cache, c.spec, &v), 0);
    EXPECT_EQ(v, c.want) << std::hex << c.bits << " spec " << int(c.spec);
  }
}

TEST(MdbNumRule, ParityRuleTrimsTheStretch) {
  const struct {
    uint8_t rule;
    int32_t first, stored_last, want_first, want_last;
  } cases[] = {
      {1, 10, 20, 10, 18}, {2, 10, 20, 11, 19}, {3, 10, 20, 10, 19}, {0, 10, 20, 0, 0},
      {2, 21, 9, 21, 11},  {1, 21, 9, 20, 10},  {3, 21, 9, 21, 10},  {3, 5, 5, 5, 5},
      {2, -7, -1, -7, -3},  // odd and even hold for negative numbers too
  };
  for (const auto& c : cases) {
    int32_t f = c.first, l = c.stored_last;
    MDB_num_apply_rule(c.rule, &f, &l);
    EXPECT_EQ(f, c.want_first) << c.first << ".." << c.stored_last << " rule " << int(c.rule);
    EXPECT_EQ(l, c.want_last) << c.first << ".." << c.stored_last << " rule " << int(c.rule);
  }
}

// Stored 10..20 on both sides: side 0 even gives 10-18, side 1 odd 11-19;
// then 21..9 descending on both, rule 3 and rule 2: 21..10 and 21..11.
TEST_F(MdbNumStream, StretchesDecodeThroughTheStream) {
  NumStreamWriter w(0, 24);
  w.header(4, 2, 4, 2, 10, false, 8);
  NumStreamWriter::Both b;
  b.l = true, b.k = true, b.z = true, b.s0 = 10, b.e = true;  // both sides from 10, same length
  w.both(b);
  w.rules(3, 2);
  NumStreamWriter::Both b2;
  b2.d0 = 1, b2.s0 = -12, b2.d1 = 1, b2.s1 = -12;
  w.both(b2);
  const Block blk = block(w.bytes());
  open_file();
  Reader r(handle(), blk);
  ASSERT_EQ(r.next(0), 0);
  EXPECT_NUMBERS(r.s, 10, 18, 11, 19);
  EXPECT_EQ(r.s.node_complete, 1);
  ASSERT_EQ(r.next(0), 0);
  EXPECT_NUMBERS(r.s, 21, 10, 21, 11);
  EXPECT_EQ(r.s.rule[0], 3);
  EXPECT_EQ(r.s.rule[1], 2);
  EXPECT_EQ(r.s.end_reached, 0);
}

// A short skip with count field 4: this node and 4 more have no numbers.
TEST_F(MdbNumStream, SkipEmptiesTheFollowingNodes) {
  std::vector<Block> blocks;
  for (bool long_form : {false, true}) {
    NumStreamWriter w(0, 24);
    w.header(4, 2, 4, 2, 100, false, 8);
    w.rules(3, 0);
    w.shared(false, false, 2, 5);
    w.skip(5, long_form);
    w.shared(false, false, 1, 3);
    blocks.push_back(block(w.bytes()));
  }
  NumStreamWriter w(1, 24);  // the long form reaches 1024 nodes
  w.header(4, 2, 4, 2, 0, false, 8);
  w.skip(1024, true);
  const Block longest = block(w.bytes());
  open_file();
  for (const Block& blk : blocks) {
    Reader r(handle(), blk, 3, 0);
    ASSERT_EQ(r.next(0), 0);
    EXPECT_NUMBERS(r.s, 102, 106, 0, 0);
    for (int i = 0; i < 5; ++i) {
      ASSERT_EQ(r.next(0), 0);
      EXPECT_NUMBERS(r.s, 0, 0, 0, 0);
      EXPECT_EQ(r.s.nodes_to_skip, 4 - i);
      EXPECT_EQ(r.s.end_reached, 0);
    }
    ASSERT_EQ(r.next(0), 0);
    EXPECT_NUMBERS(r.s, 108, 110, 0, 0);  // on from where the last stretch ended
  }
  Reader r(handle(), longest);
  ASSERT_EQ(r.next(1), 0);
  EXPECT_EQ(r.s.nodes_to_skip, 1023);
  EXPECT_EQ(r.s.node_complete, 1);
}

// A width change holds for the numbers of its own call only: the second
// call's fields are 5 and 2 bits (format 1: 0 and 0), had the decoder kept
// 16 and 9 it would have read other numbers.
TEST_F(MdbNumStream, WidthChangeLastsOneCall) {
  std::vector<Block> blocks;
  for (int format : {0, 1}) {
    NumStreamWriter w(format, 24);
    w.header(0, 0, 0, 0, 0, false, 8);
    w.rules(3, 0);
    w.width(false, format == 0 ? 11 : 16, 0);   // 16-bit start difference
    w.width(true, format == 0 ? 6 : 8, 2);      // 9-bit signed length
    w.shared(false, false, 40000, -200);
    if (format == 1) w.end_bit(true);
    w.shared(false, false, 0, format == 0 ? 3 : 0);
    if (format == 1) w.end_bit(true);
    w.raw(0xFFFF, 16);
    blocks.push_back(block(w.bytes()));
  }
  open_file();
  for (int format : {0, 1}) {
    Reader r(handle(), blocks[format], 3, 0);
    ASSERT_EQ(r.next(format), 0);
    EXPECT_NUMBERS(r.s, 40000, 39801, 0, 0);
    ASSERT_EQ(r.next(format), 0);
    if (format == 0)
      EXPECT_NUMBERS(r.s, 39800, 39802, 0, 0);
    else
      EXPECT_NUMBERS(r.s, 39800, 39800, 0, 0);
    EXPECT_EQ(r.s.start_width, format == 0 ? 5 : 0);  // the stream keeps its header specs
  }
}

// A format-1 header may give start differences 0 bits: its start width
// code is then 0, and still the header is read once only (taking the code
// for "no header yet" would read the next command as a header again).
TEST_F(MdbNumStream, ZeroStartWidthReadsTheHeaderOnce) {
  NumStreamWriter w(1, 24);
  w.header(0, 0, 4, 0, 10, false, 8);
  w.rules(3, 0);
  w.shared(false, false, 0, 5);
  w.end_bit(true);
  w.shared(false, false, 0, 3);
  w.end_bit(true);
  const Block blk = block(w.bytes());
  open_file();
  Reader r(handle(), blk, 3, 0);
  ASSERT_EQ(r.next(1), 0);
  EXPECT_NUMBERS(r.s, 10, 14, 0, 0);
  EXPECT_EQ(r.s.start_width, 0);
  ASSERT_EQ(r.next(1), 0);
  EXPECT_NUMBERS(r.s, 15, 17, 0, 0);
}

// The extended stream: styles and label masks from rule changes, several
// stretches a node, and the bit that ends a node.
TEST_F(MdbNumStream, ExtendedStreamStylesMasksAndNodeEnds) {
  NumStreamWriter w(1, 24);
  w.header(16, 2, 12, 2, 5000, true);
  w.rules(1, 2, uint8_t{0x47}, std::nullopt, uint8_t{0x5}, 3);
  NumStreamWriter::Both b;
  b.d0 = 0, b.s0 = 11, b.d1 = 1, b.s1 = 11;
  w.both(b);
  w.end_bit(false);
  w.rules(1, 2, std::nullopt, uint8_t{0x0B}, std::nullopt, 3);
  NumStreamWriter::Both c;
  c.r = true, c.e = true, c.d0 = 2, c.d1 = 2;  // the same length on both sides
  w.both(c);
  w.end_bit(true);
  const Block blk = block(w.bytes());
  open_file();
  Reader r(handle(), blk, 1, 2, 3, 15);
  ASSERT_EQ(r.next(1), 0);
  EXPECT_NUMBERS(r.s, 5000, 5010, 5001, 5011);
  EXPECT_EQ(r.s.style[0], 0x47);
  EXPECT_EQ(r.s.style[1], 0);
  EXPECT_EQ(r.s.label_mask, 5);
  EXPECT_EQ(r.s.node_complete, 0);
  ASSERT_EQ(r.next(1), 0);
  EXPECT_NUMBERS(r.s, 5014, 5022, 5015, 5023);  // 5013 and 5014 raised to the parity
  EXPECT_EQ(r.s.style[0], 0x47);
  EXPECT_EQ(r.s.style[1], 0x0B);
  EXPECT_EQ(r.s.label_mask, 5);
  EXPECT_EQ(r.s.node_complete, 1);
}

TEST_F(MdbNumStream, EmptyStreamEndsAtOnce) {
  const Block blk = block(Bytes{0xFF, 0xFF}, 0);
  open_file();
  for (int format : {0, 1}) {
    Reader r(handle(), blk);
    ASSERT_EQ(r.next(format), 0);
    EXPECT_EQ(r.s.end_reached, 1);
    EXPECT_EQ(r.s.node_complete, 1);
    EXPECT_NUMBERS(r.s, 0, 0, 0, 0);
    EXPECT_EQ(r.s.header_read, 0);
  }
}

// A stream cut inside a stretch delivers what the zero bits give, then ends;
// a block that runs past the sub-file's end answers the read error.
TEST_F(MdbNumStream, ShortStreamsAndReadErrors) {
  NumStreamWriter w(0, 24);
  w.header(10, 0, 10, 0, 3, false, 5);
  w.rules(3, 3);
  NumStreamWriter::Both b;
  b.d0 = 1000, b.s0 = 100, b.d1 = 2000, b.s1 = 200;
  w.both(b);
  const Bytes bytes = w.bytes();
  const Block cut_block = block(bytes, 5);
  const Block tail = block(bytes, bytes.size() + 40);  // the last block of the file claims more
  open_file();
  Reader cut(handle(), cut_block);
  for (int i = 0; i < 3 && !cut.s.end_reached; ++i) ASSERT_EQ(cut.next(0), 0);
  EXPECT_EQ(cut.s.end_reached, 1);

  Reader failing(handle(), tail);
  int rc = 0;
  for (int i = 0; i < 8 && rc == 0; ++i) rc = failing.next(0);
  EXPECT_EQ(rc, 1);
}

// Map number widths up to 260 bits: the header's long initial number takes
// W - 4 bits, of which only the low 32 count; nothing shifts past 32 bits.
TEST_F(MdbNumStream, WideMapNumberWidths) {
  struct Case {
    uint32_t width;
    int format;
    uint32_t want;
    Block blk;
  };
  std::vector<Case> cases;
  for (uint32_t width : {0u, 3u, 4u, 5u, 36u, 37u, 40u, 200u, 260u}) {
    for (int format : {0, 1}) {
      NumStreamWriter w(format, width);
      const uint32_t low = format == 0 ? 4 : 5;
      const uint32_t initial = width > low ? (123456789u & ((1u << std::min<uint32_t>(width, 31)) - 1)) : 7;
      w.header(4, 2, 4, 2, initial, true);
      w.rules(3, 0);
      w.shared(true, true, 0, 0);
      if (format == 1) w.end_bit(true);
      cases.push_back({width, format, width > low ? initial : initial & ((1u << low) - 1), block(w.bytes())});
    }
  }
  open_file();
  for (const Case& c : cases) {
    Reader r(handle(), c.blk, 3, 0);
    ASSERT_EQ(r.next(c.format, c.width), 0);
    EXPECT_EQ(static_cast<uint32_t>(r.s.first[0]), c.want) << "W " << c.width << " format " << c.format;
  }
}

// The context form takes W from the NET header and the reader's sub-file
// from the context's NET handle.
TEST_F(MdbNumStream, NumberWidthAndSubfileFromTheMap) {
  NumStreamWriter w(0, 30);
  w.header(4, 2, 4, 2, 0x3ABCDEF, true);
  w.rules(3, 0);
  w.shared(true, true, 0, 0);
  add(Bytes(7, 0xEE));
  const Block blk = block(w.bytes());
  open_file();
  auto ctx = std::make_unique<MDB_map_ctx>();
  ctx->net_hdr.hdr53 = 30;
  ctx->net = handle();
  MDB_num_stream s;
  MDB_num_init(&s, blk.start, blk.length, 3, 0, 1, 15);
  MDB_cache cache{};
  uint8_t buf[MDB_NUM_CACHE_SIZE];
  ASSERT_EQ(MDB_num_cache_init(ctx.get(), &s, &cache, buf), 0);
  ASSERT_EQ(MDB_num_next(ctx.get(), &s, &cache, 0), 0);
  EXPECT_EQ(s.first[0], 0x3ABCDEF);
}

// The seed of the random round trips: VEK_HN_SEED overrides it.
uint32_t seed() {
  const char* env = std::getenv("VEK_HN_SEED");
  return env ? static_cast<uint32_t>(std::strtoul(env, nullptr, 0)) : 20260412u;
}

TEST_F(MdbNumStream, RandomRoundTrips) {
  const uint32_t base = seed();
  struct Trip {
    vektest::hnw::Setup su;
    vektest::hnw::Encoded enc;
    Block blk;
  };
  std::vector<Trip> trips;
  for (int iter = 0; iter < 300; ++iter) {
    std::mt19937 rng(base + iter);
    vektest::hnw::Setup su;
    su.format = iter % 2;
    su.number_width = std::uniform_int_distribution<uint32_t>(21, 40)(rng);
    su.rule0 = static_cast<uint8_t>(rng() % 4);
    su.rule1 = static_cast<uint8_t>(rng() % 4);
    su.label_count = static_cast<uint8_t>(rng() % 5);
    su.mask = su.format == 0 ? 15 : static_cast<uint8_t>(rng() % 16);
    su.initial = static_cast<int32_t>(rng() % 100000);
    const auto nodes = vektest::hnw::random_nodes(su, 1 + static_cast<int>(rng() % 80), &rng);
    auto enc = vektest::hnw::encode_stream(su, nodes, &rng);
    const Block blk = block(enc.bytes);
    trips.push_back({su, std::move(enc), blk});
  }
  open_file();
  for (size_t t = 0; t < trips.size(); ++t) {
    const auto& [su, enc, blk] = trips[t];
    SCOPED_TRACE("stream seed " + std::to_string(base + t) + " (VEK_HN_SEED=" + std::to_string(base) + ")");
    Reader r(handle(), blk, su.rule0, su.rule1, su.label_count, su.mask);
    for (size_t call = 0; call < enc.calls.size(); ++call) {
      const auto& e = enc.calls[call];
      ASSERT_EQ(r.next(su.format, su.number_width), 0);
      ASSERT_EQ(r.s.end_reached, 0) << "call " << call;
      for (int s = 0; s < 2; ++s) {
        ASSERT_EQ(r.s.first[s], e.first[s]) << "call " << call << " side " << s;
        ASSERT_EQ(r.s.last[s], e.last[s]) << "call " << call << " side " << s;
        ASSERT_EQ(r.s.style[s], e.style[s]) << "call " << call << " side " << s;
      }
      ASSERT_EQ(r.s.label_mask, e.mask) << "call " << call;
      ASSERT_EQ(r.s.node_complete, e.complete ? 1 : 0) << "call " << call;
    }
    // Past the last node the stream ends (the padding bits may make one
    // more call read them first).
    for (int i = 0; i < 2 && !r.s.end_reached; ++i) ASSERT_EQ(r.next(su.format, su.number_width), 0);
    EXPECT_EQ(r.s.end_reached, 1);
  }
}

}  // namespace
