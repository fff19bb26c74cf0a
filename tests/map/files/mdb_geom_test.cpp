// Geometry bit streams of lines and areas: streams written by the test coder
// decode point for point (width codes, fixed and variable signs, escapes),
// the extra bits per point, streams cut short at every length, a full point
// room, the extra-precision passes and short point lists. The RGN bytes lie
// in a memory image, with filler bytes after each stream that must never be
// read as part of it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixtures/rgn_writer.h"
#include "map/files/mdb_geom.h"
#include "map/files/mdb_subfile.h"

namespace {

using vektest::Bytes;
using vektest::BitWriterLsb;
using vektest::rgnw::GeomOptions;
using vektest::rgnw::Pt;
using vektest::rgnw::encode_geometry;

constexpr uint32_t kAt = 16;  // where a stream starts in the image

GEO_pos_semi semi(Pt p, uint8_t bits) {
  const int s = 32 - bits;
  return GEO_pos_semi{static_cast<int32_t>(uint32_t(p.lat) << s), static_cast<int32_t>(uint32_t(p.lon) << s)};
}

std::vector<std::pair<int32_t, int32_t>> pairs(const std::vector<GEO_pos_semi>& v) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (const GEO_pos_semi& p : v) out.emplace_back(p.latitude, p.longitude);
  return out;
}

std::vector<GEO_pos_semi> expected(const std::vector<Pt>& pts, uint8_t bits) {
  std::vector<GEO_pos_semi> out;
  for (const Pt& p : pts) out.push_back(semi(p, bits));
  return out;
}

class MdbGeom : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = MDB_mem_image_record(); }
  void TearDown() override { MDB_mem_image_record() = saved_; }

  // Puts the stream into the memory image between filler bytes.
  void place(const Bytes& stream) {
    image_.assign(kAt, 0xEE);
    image_.insert(image_.end(), stream.begin(), stream.end());
    image_.insert(image_.end(), 64, 0x5A);
    MDB_mem_image& rec = MDB_mem_image_record();
    rec.address = image_.data();
    rec.words[0] = static_cast<uint32_t>(image_.size());
    ctx_.rgn = MDB_subfile{image_.data(), MDB_MODE_MEMORY};
  }

  // Decodes `length` bytes of the placed stream.
  std::vector<GEO_pos_semi> decode(uint32_t length, uint8_t bits, uint8_t flags, GEO_pos_semi first,
                                   uint32_t capacity, MDB_geom_state* out = nullptr) {
    MDB_geom_state st{};
    st.ctx = &ctx_;
    st.offset = kAt;
    st.length = length;
    st.bits = bits;
    st.flags = flags;
    st.first = first;
    std::vector<GEO_pos_semi> pts(capacity + 1);
    const uint32_t n = MDB_decode_geometry(&st, pts.data(), capacity, 0);
    pts.resize(n);
    if (out) *out = st;
    return pts;
  }

  Bytes image_;
  MDB_map_ctx ctx_{};
  MDB_mem_image saved_{};
};

// Written shapes of every coding come back exactly, with their bounds.
TEST_F(MdbGeom, DecodesWhatTheCoderWrote) {
  struct Case {
    const char* name;
    std::vector<Pt> pts;
    GeomOptions opt;
    uint8_t bits;
    bool lon_variable, lat_variable;
    bool escapes;
  };
  const std::vector<Case> cases = {
      {"one sign each", {{0, 0}, {3, 1}, {10, 7}, {11, 9}}, {}, 24, false, false, false},
      {"negative longitudes", {{100, 5}, {97, 6}, {90, 60}}, {}, 24, false, false, false},
      {"mixed signs", {{0, 0}, {200, -30}, {-150, 40}, {5, 5}}, {}, 22, true, true, false},
      {"all zero deltas", {{7, 7}, {7, 7}, {7, 7}}, {}, 18, false, false, false},
      {"a single point", {{-40, 12}}, {}, 24, false, false, false},
      {"escapes up", {{0, 0}, {70, 1}, {-3, 200}}, {2, 1, true, true, true}, 24, true, true, true},
      {"escapes down", {{0, 0}, {-70, -9}, {1, 1}}, {1, 0, true, true, true}, 20, true, true, true},
      {"the widest code", {{0, 0}, {4000000, -4000000}, {-10, 5}}, {}, 24, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto g = encode_geometry(c.pts, c.opt);
    EXPECT_EQ(g.lon_variable, c.lon_variable);
    EXPECT_EQ(g.lat_variable, c.lat_variable);
    EXPECT_EQ(g.escapes > 0, c.escapes);
    place(g.bytes);
    MDB_geom_state st{};
    const auto got = decode(static_cast<uint32_t>(g.bytes.size()), c.bits, 0, semi(c.pts[0], c.bits), 64, &st);
    const auto want = expected(c.pts, c.bits);
    EXPECT_EQ(pairs(got), pairs(want));
    EXPECT_FALSE(st.full);
    EXPECT_EQ(st.extra, 0);
    int32_t n = want[0].latitude, s = n, e = want[0].longitude, w = e;
    for (const GEO_pos_semi& p : want) {
      n = std::max(n, p.latitude);
      s = std::min(s, p.latitude);
      e = std::max(e, p.longitude);
      w = std::min(w, p.longitude);
    }
    EXPECT_EQ(st.bounds.north, n);
    EXPECT_EQ(st.bounds.south, s);
    EXPECT_EQ(st.bounds.east, e);
    EXPECT_EQ(st.bounds.west, w);
  }
}

// The header fields by hand: width codes 0x5A, the fixed negative sign and
// an escape.
TEST_F(MdbGeom, HeaderFieldsByHand) {
  {
    SCOPED_TRACE("info byte 0x5A: longitude width 13, latitude width 7");
    BitWriterLsb w;
    w.put(0x5A, 8);
    w.put(1, 1), w.put(0, 1);  // longitude: one sign, positive
    w.put(1, 1), w.put(1, 1);  // latitude: one sign, negative
    w.put(0x1ABC, 13);
    w.put(0x55, 7);
    place(w.bytes());
    const auto got = decode(static_cast<uint32_t>(w.bytes().size()), 24, 0, GEO_pos_semi{0, 0}, 8);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].longitude, 0x1ABC << 8);
    EXPECT_EQ(got[1].latitude, -(0x55 << 8));
  }
  {
    SCOPED_TRACE("negative fixed sign: a field of 3 is -3 units");
    BitWriterLsb w;
    w.put(0x00, 8);            // widths 2 and 2
    w.put(1, 1), w.put(1, 1);  // longitude negative
    w.put(1, 1), w.put(0, 1);  // latitude positive
    w.put(3, 2), w.put(0, 2);
    w.put(0, 2), w.put(1, 2);  // a second point keeps the bits per point above the padding
    place(w.bytes());
    const auto got = decode(static_cast<uint32_t>(w.bytes().size()), 20, 0, GEO_pos_semi{0, 0}, 8);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[1].longitude, -3 << 12);
  }
  {
    SCOPED_TRACE("an escape of -(2^w) then 5 is 5 + 2^w - 1");
    BitWriterLsb w;
    w.put(0x33, 8);            // widths 5 and 5
    w.put(0, 1);               // longitude variable
    w.put(1, 1), w.put(0, 1);  // latitude positive
    w.put(uint32_t(-32) & 0x3F, 6);
    w.put(5, 6);
    w.put(2, 5);
    place(w.bytes());
    const auto got = decode(static_cast<uint32_t>(w.bytes().size()), 24, 0, GEO_pos_semi{0, 0}, 8);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].longitude, (5 + 32 - 1) << 8);
    EXPECT_EQ(got[1].latitude, 2 << 8);
  }
}

// Extra bits: the classic per-point bit, kept in the latitude's low bits
// only when asked for; the extended header with presence bits; and a stream
// without extra bits leaves the low bits as decoded.
TEST_F(MdbGeom, ExtraBitsPerPoint) {
  const std::vector<Pt> pts = {{0, 0}, {2, 3}, {5, 4}, {6, 10}};
  const std::vector<int32_t> extra = {1, 0, 1, 1};
  const auto g = encode_geometry(pts, {}, extra, 1, false, false);
  place(g.bytes);
  const auto len = static_cast<uint32_t>(g.bytes.size());
  // With a start whose latitude has low bits set, the clearing shows.
  const GEO_pos_semi first{0x1234567F, 0x100};
  for (bool store : {false, true}) {
    SCOPED_TRACE(store ? "kept" : "dropped");
    MDB_geom_state st{};
    const uint8_t flags = MDB_GEOM_EXTRA_BIT | (store ? MDB_GEOM_STORE_EXTRA : 0);
    const auto got = decode(len, 24, flags, first, 16, &st);
    ASSERT_EQ(got.size(), pts.size());
    EXPECT_EQ(st.extra, 1);
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].latitude & 0xFF, store ? extra[i] : 0) << i;
      EXPECT_EQ(got[i].latitude & ~0xFF, (0x12345600 + (pts[i].lat << 8)) & ~0xFF) << i;
      EXPECT_EQ(got[i].longitude, 0x100 + (pts[i].lon << 8)) << i;
    }
  }
  {
    SCOPED_TRACE("extended header, 3 bits with presence");
    const std::vector<int32_t> ext = {5, -1, 7};
    const std::vector<Pt> p3 = {{0, 0}, {4, 4}, {9, 1}};
    const auto e = encode_geometry(p3, {}, ext, 3, true, true);
    place(e.bytes);
    MDB_geom_state st{};
    const auto got = decode(static_cast<uint32_t>(e.bytes.size()), 24, MDB_GEOM_EXT_HEADER | MDB_GEOM_STORE_EXTRA,
                            GEO_pos_semi{0, 0}, 8, &st);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].latitude & 0xFF, 5);
    EXPECT_EQ(got[1].latitude & 0xFF, 0);  // absent
    EXPECT_EQ(got[2].latitude & 0xFF, 7);
  }
  {
    SCOPED_TRACE("no extra bits: low bits stay");
    const auto plain = encode_geometry(pts);
    place(plain.bytes);
    const auto got = decode(static_cast<uint32_t>(plain.bytes.size()), 28, 0, GEO_pos_semi{0x13, 0x27}, 16);
    ASSERT_EQ(got.size(), pts.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].latitude, 0x13 + (pts[i].lat << 4)) << i;
  }
}

// A stream cut at every length decodes a prefix of the shape and never
// reads beyond the cut (the filler after the cut would add points).
TEST_F(MdbGeom, StreamCutShortGivesAPrefix) {
  const std::vector<Pt> pts = {{0, 0}, {300, -20}, {-50, 700}, {12, 12}, {-900, -1}, {3, 4}};
  const auto g = encode_geometry(pts, GeomOptions{3, 2, true, true, false});
  ASSERT_GT(g.escapes, 0);
  const auto want = pairs(expected(pts, 24));
  size_t last = 0;
  for (uint32_t len = 0; len <= g.bytes.size(); ++len) {
    SCOPED_TRACE(len);
    place(Bytes(g.bytes.begin(), g.bytes.begin() + len));
    const auto got = pairs(decode(len, 24, 0, semi(pts[0], 24), 32));
    ASSERT_LE(got.size(), want.size());
    EXPECT_GE(got.size(), last);
    last = got.size();
    EXPECT_EQ(got, decltype(want)(want.begin(), want.begin() + long(got.size())));
  }
  EXPECT_EQ(last, want.size());
  {
    SCOPED_TRACE("a stream outside the sub-file");
    MDB_geom_state st{};
    st.ctx = &ctx_;
    st.offset = 0x7FFFFF00;
    st.length = 20;
    st.bits = 24;
    GEO_pos_semi room[4];
    EXPECT_EQ(MDB_decode_geometry(&st, room, 4, 0), 0u);
  }
}

// A room smaller than the shape: the points that fit, the full mark, and
// the shape's real last point; room 0 decodes nothing.
TEST_F(MdbGeom, FullRoomKeepsTheLastPoint) {
  const std::vector<Pt> pts = {{0, 0}, {1, 9}, {2, 18}, {3, 27}, {4, 36}};
  const auto g = encode_geometry(pts);
  place(g.bytes);
  MDB_geom_state st{};
  const auto got = decode(static_cast<uint32_t>(g.bytes.size()), 24, 0, semi(pts[0], 24), 3, &st);
  EXPECT_EQ(pairs(got), pairs(expected({pts[0], pts[1], pts[2]}, 24)));
  EXPECT_TRUE(st.full);
  EXPECT_EQ(st.last.latitude, semi(pts[4], 24).latitude);
  EXPECT_EQ(st.bounds.north, semi(pts[2], 24).latitude);
  EXPECT_TRUE(decode(static_cast<uint32_t>(g.bytes.size()), 24, 0, semi(pts[0], 24), 0).empty());

  SCOPED_TRACE("a point list of capacity 0 takes up to 65535 points");
  std::vector<Pt> many(70000 / 100);
  for (size_t i = 0; i < many.size(); ++i) many[i] = Pt{int32_t(i), int32_t(i % 3)};
  const auto m = encode_geometry(many);
  place(m.bytes);
  MDB_geom_reader r;
  MDB_geom_init(&r, &ctx_, kAt, static_cast<uint32_t>(m.bytes.size()), 24, 0, GEO_pos_semi{0, 0});
  std::vector<GEO_pos_semi> room(many.size() + 1);
  MDB_geom_list list{0, room.data()};
  EXPECT_EQ(MDB_geom_open(&r, nullptr, &list, 0, false), many.size());
  EXPECT_EQ(list.count, many.size());
}

// The extra-precision passes refine decoded points below the level's unit:
// unsigned refinements, and the second coding's signed corrections.
TEST_F(MdbGeom, ExtraPrecisionPasses) {
  const std::vector<Pt> refine = {{3, 1}, {0, 2}, {1, 3}};
  const Bytes aux = vektest::rgnw::encode_aux(refine, 2);
  place(Bytes(aux.begin() + 1, aux.end()));  // the bits after the count byte
  const std::vector<GEO_pos_semi> base = {{0x10000, 0x20000}, {0x30000, 0x40000}, {0x50000, 0x60000}};
  for (bool is_signed : {false, true}) {
    SCOPED_TRACE(is_signed ? "signed" : "unsigned");
    std::vector<GEO_pos_semi> pts = base;
    MDB_geom_state st{};
    st.ctx = &ctx_;
    st.offset = kAt;
    st.length = static_cast<uint32_t>(aux.size() - 1);
    st.bits = 24 + 2;
    st.extra_bits = 2;
    const uint32_t n = is_signed ? MDB_decode_extra_geometry(&st, pts.data(), 3) : MDB_decode_geometry(&st, pts.data(), 3, 1);
    ASSERT_EQ(n, 3u);
    for (size_t i = 0; i < 3; ++i) {
      const int32_t lon = is_signed && refine[i].lon >= 2 ? refine[i].lon - 4 : refine[i].lon;
      const int32_t lat = is_signed && refine[i].lat >= 2 ? refine[i].lat - 4 : refine[i].lat;
      EXPECT_EQ(pts[i].longitude, base[i].longitude + lon * 64) << i;
      EXPECT_EQ(pts[i].latitude, base[i].latitude + lat * 64) << i;
    }
    EXPECT_EQ(st.bounds.north, pts[2].latitude);
  }
  std::vector<GEO_pos_semi> pts = base;
  MDB_geom_state empty{};
  empty.ctx = &ctx_;
  empty.offset = kAt;
  empty.bits = 26;
  empty.extra_bits = 2;
  EXPECT_EQ(MDB_decode_geometry(&empty, pts.data(), 3, 1), 0u);  // no auxiliary bits
}

// Short point lists: fields of b + 1 bits scaled by 2^(8 - b), ended by
// -(2^b) or the data's end.
TEST_F(MdbGeom, ShortPointList) {
  BitWriterLsb w;
  for (int v : {3, -2, 7, 1}) w.put(uint32_t(v) & 0x1F, 5);  // b = 4: two points
  w.put(uint32_t(-16) & 0x1F, 5);                            // end
  w.put(5, 5), w.put(5, 5);                                  // never read
  place(w.bytes());
  MDB_geom_reader r;
  MDB_geom_init(&r, &ctx_, kAt, static_cast<uint32_t>(w.bytes().size()), 24, 0, GEO_pos_semi{1000, 2000});
  GEO_pos_semi room[8];
  MDB_geom_list list{0, room};
  ASSERT_EQ(MDB_geom_short_list(&r, 4, &list, 8), 2u);
  EXPECT_EQ(room[0].longitude, 2000 + 3 * 16);
  EXPECT_EQ(room[0].latitude, 1000 - 2 * 16);
  EXPECT_EQ(room[1].longitude, 2000 + 10 * 16);
  EXPECT_EQ(room[1].latitude, 1000 - 1 * 16);
}

}  // namespace
