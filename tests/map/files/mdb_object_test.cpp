// Object ids and road ids packed and unpacked, the label split of classic
// lines, and the 16-byte object references packed from the owners' records,
// class by class, byte for byte.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "map/files/mdb_object.h"

namespace {

using Ref = std::array<uint8_t, 16>;

TEST(MdbObjectId, PacksAndUnpacks) {
  // The subdivision fills the high 16 bits and the index the low 12; the ext flag adds 0x8000, so
  // 0x1234, 7 and ext give 0x12348007.
  const MDB_obj_id ext = MDB_obj_id_make(0x1234, 7, MDB_OBJ_ID_EXT);
  EXPECT_EQ(ext, 0x12348007u);
  EXPECT_EQ(MDB_obj_id_subdiv(ext), 0x1234);
  EXPECT_EQ(MDB_obj_id_index(ext), 7);
  EXPECT_TRUE(MDB_obj_id_is_ext(ext));
  EXPECT_FALSE(MDB_obj_id_is_route(ext));

  // The route flag adds 0x2000 instead: 0xFFFF, index 0xFFF and route give 0xFFFF2FFF.
  const MDB_obj_id route = MDB_obj_id_make(0xFFFF, MDB_OBJ_INDEX_MAX, MDB_OBJ_ID_ROUTE);
  EXPECT_EQ(route, 0xFFFF2FFFu);
  EXPECT_EQ(MDB_obj_id_subdiv(route), 0xFFFF);  // the largest subdivision number an id holds
  EXPECT_EQ(MDB_obj_id_index(route), 0xFFF);
  EXPECT_TRUE(MDB_obj_id_is_route(route));

  // Index 0 names no object; a walker moving an id keeps bits 12 and 14.
  EXPECT_EQ(MDB_obj_id_index(MDB_obj_id_make(3, 0)), 0);
  // Only the low 12 bits are replaced: 0x0003D001 keeps 0xD000 and, with index 5, becomes
  // 0x0003D005.
  EXPECT_EQ(MDB_obj_id_with_index(0x0003D001, 5), 0x0003D005u);

  // The 3-byte line reference of a road record names a classic line.
  const uint8_t ref[MDB_ROAD_LINE_REF_SIZE] = {0x07, 0x34, 0x12};
  // Byte 0 is the index and bytes 1-2 the subdivision, low byte first, with no flag bit set.
  EXPECT_EQ(MDB_obj_id_from_road_ref(ref), 0x12340007u);
}

TEST(MdbRoadId, OffsetShiftRoundTrip) {
  // A road id is the offset shifted right by the given shift, and the offset is the id shifted
  // back: 0x1234 >> 2 is 0x48D.
  EXPECT_EQ(MDB_road_id_from_offset(0x1234, 2), 0x48D);
  EXPECT_EQ(MDB_road_offset(0x48D, 2), 0x1234u);
  EXPECT_EQ(MDB_road_id_from_offset(0x7FFFFFFF, 0), 0x7FFFFFFF);
  // An offset beyond what a road id holds names no road.
  EXPECT_EQ(MDB_road_id_from_offset(0x80000000u, 0), MDB_NO_ROAD);
  // The same offset fits once a shift of 1 halves it; a shift of 40 yields id 0.
  EXPECT_EQ(MDB_road_id_from_offset(0x80000000u, 1), 0x40000000);
  EXPECT_EQ(MDB_road_id_from_offset(0x1000, 40), 0);
}

// Type bit 6 becomes the direction and is stripped (0x45 to 0x05, 0x7F to 0x3F); a label with bit
// 23 set becomes a road id from bits 0-21, leaving label 0xFFFFFFFF, otherwise bits 0-21 stay the
// label.
TEST(MdbLineRec, ClassicLabelSplit) {
  struct Case {
    uint16_t type;
    uint32_t label;
    uint16_t out_type;
    uint32_t direction;
    uint32_t out_label;
    MDB_road_id road;
  } cases[] = {
      {0x45, 0x800123, 0x05, 1, 0xFFFFFFFF, 0x123},   // road id, one-way
      {0x05, 0x7FFFFF, 0x05, 0, 0x3FFFFF, MDB_NO_ROAD},  // a label; bit 22 is a flag
      {0x06, 0xC00010, 0x06, 0, 0xFFFFFFFF, 0x10},     // bit 22 is not part of the road id
      {0x7F, 0, 0x3F, 1, 0, MDB_NO_ROAD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MDB_line_rec line{};
    // The split works on this cleared record, so each case starts with no road and only type and
    // label set.
    MDB_line_rec_clear(&line);
    EXPECT_EQ(line.road_id, MDB_NO_ROAD);
    EXPECT_EQ(line.obj.attrs.slot[9], -1);
    line.obj.type = c.type;
    line.obj.label = c.label;
    MDB_line_split_label(&line);
    EXPECT_EQ(line.obj.type, c.out_type);
    EXPECT_EQ(line.direction, c.direction);
    EXPECT_EQ(line.obj.label, c.out_label);
    EXPECT_EQ(line.road_id, c.road);
  }
}

// A source record described by its words and bytes.
struct Source {
  // The raw owner record read by MDB_convert_obj_ref; bytes a case does not set stay 0.
  std::array<uint8_t, MDB_OBJ_SOURCE_SIZE> b{};
  Source& w(int k, uint32_t v) {
    // Word k lands at bytes 4k to 4k+3, low byte first, so w(3, 0x55) puts 0x55 at byte 12.
    for (int i = 0; i < 4; ++i) b[4 * k + i] = uint8_t(v >> (8 * i));
    return *this;
  }
  Source& by(int n, uint8_t v) {
    b[n] = v;
    return *this;
  }
};

// The expected reference: map, id, class, then bytes 9-15.
Ref ref_of(uint32_t map, uint32_t id, uint8_t cls, std::array<uint8_t, 7> tail) {
  Ref r{};
  // Map and id are laid out low byte first, the same order Source uses for its words.
  for (int i = 0; i < 4; ++i) r[i] = uint8_t(map >> (8 * i));
  for (int i = 0; i < 4; ++i) r[4 + i] = uint8_t(id >> (8 * i));
  r[8] = cls;
  for (int i = 0; i < 7; ++i) r[9 + i] = tail[i];
  return r;
}

// When result is given it receives the conversion's return code; map may be null, as most cases
// pass.
Ref convert(int cls, const Source& s, const MDB_map_ctx* map = nullptr, int* result = nullptr) {
  MDB_obj_ref ref;
  std::memset(static_cast<void*>(&ref), 0xEE, sizeof ref);  // must be cleared by the packing
  const int r = MDB_convert_obj_ref(cls, &ref, s.b.data(), map);
  if (result != nullptr) *result = r;
  Ref out;
  std::memcpy(out.data(), &ref, 16);
  return out;
}

TEST(MdbObjRef, PacksEachClassAtItsBytePositions) {
  // In classes 3 and 13, words 1 and 2 lose their low byte: 0x123456 goes out as 0x12 at byte 9
  // and 0x56 0x34 at bytes 12-13. Class 31 rounds instead, so 0x89ABCD80 gives 0x89ABCE. Class 43
  // joins the high halves of words 1 and 2 into id 0xAABB5566.
  constexpr uint32_t kMap = 0x11223344;
  struct Case {
    const char* what;
    int cls;
    Source src;
    Ref want;
  } cases[] = {
      {"class 1: route point", 1,
       Source().w(0, kMap).w(3, 0x55).w(4, 0x01'0A'07'FF).w(5, 0xBEEF).w(6, 0xF1234567),
       ref_of(kMap, 0x80000055, 1, {0xFF, 0xEF, 0xBE, 0x67, 0x45, 0x23, 0xA1})},
      {"class 1 without the bit of byte 17", 1, Source().w(0, kMap).w(3, 0x80000001),
       ref_of(kMap, 0x00000001, 1, {0, 0, 0, 0, 0, 0, 0})},
      {"class 3: position at 24 bits", 3, Source().w(0, kMap).w(1, 0x12345678).w(2, 0x9ABCDEF0).w(3, 77),
       ref_of(kMap, 77, 3, {0x12, 0x9A, 0x00, 0x56, 0x34, 0xDE, 0xBC})},
      {"class 13", 13, Source().w(0, kMap).w(1, 0x12345678).w(2, 0x9ABCDEF0).w(3, 78),
       ref_of(kMap, 78, 13, {0x12, 0x9A, 0x00, 0x56, 0x34, 0xDE, 0xBC})},
      {"class 20: id only", 20, Source().w(0, kMap).w(1, 0xFFFFFFFF).w(3, 0xABCD),
       ref_of(kMap, 0xABCD, 20, {0, 0, 0, 0, 0, 0, 0})},
      {"class 31 without a road: the rounded position of word 4", 31,
       Source().w(0, kMap).w(1, 0x100).w(2, 0x123456FF).w(3, 0xFFFFFFFF).w(4, 0x89ABCD80)
           .by(20, 0x42).by(21, 1).by(22, 1).by(24, 1).by(27, 1).by(28, 2),
       ref_of(kMap, 0x62800100, 31, {0x42, 0x89, 0x12, 0xCE, 0xAB, 0x57, 0x34})},
      {"class 31 with a road: its word 3", 31,
       Source().w(0, kMap).w(1, 0x100).w(2, 0x123456FF).w(3, 0x00EEABCD).w(4, 0x89ABCD80).by(20, 0x42).by(21, 1),
       ref_of(kMap, 0x00400100, 31, {0x42, 0xEE, 0x12, 0xCD, 0xAB, 0x57, 0x34})},
      {"class 33 always takes word 4", 33,
       Source().w(0, kMap).w(1, 0x100).w(2, 0x123456FF).w(3, 0x00EEABCD).w(4, 0x89ABCD80).by(21, 1),
       ref_of(kMap, 0x100, 33, {0x00, 0x89, 0x12, 0xCE, 0xAB, 0x57, 0x34})},
      {"class 42", 42,
       Source().w(0, kMap).w(1, 0xFFFFFFFF).w(2, 0x00CC1234).w(3, 0x00'01'05'15).w(4, 0x00770BEE),
       ref_of(kMap, 0xED7FFFFF, 42, {0xCC, 0x77, 0x00, 0x34, 0x12, 0xEE, 0x0B})},
      {"class 43", 43, Source().w(0, kMap).w(1, 0xAABBCCDD).w(2, 0x5566EE99).w(4, 0xCAFEF00D).by(20, 0x42),
       ref_of(kMap, 0xAABB5566, 43, {0x42, 0xCC, 0xEE, 0x0D, 0xF0, 0xFE, 0xCA})},
  };
  // Every listed class returns 0, and the 0xEE fill makes each compare check all 16 bytes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int result = -1;
    EXPECT_EQ(convert(c.cls, c.src, nullptr, &result), c.want);
    EXPECT_EQ(result, 0);
  }
}

// Byte 11 holds the map level in its high nibble over the low nibble of byte 20, so level 2 and
// 0xF5 give 0x25. With a road section (s1_size or hdr71 nonzero) or no map, only 0x05 remains.
TEST(MdbObjRef, RoadPointsPackTheLevelOfAMapWithoutRoads) {
  const Source src = Source().w(0, 7).w(1, 0x12345678).w(2, 0x9ABCDEF0).w(3, 99).by(20, 0xF5);
  MDB_map_ctx map{};
  map.level = 2;
  // Class 30 gives a reference of class 15.
  for (int cls : {15, 30}) {
    SCOPED_TRACE(cls);
    EXPECT_EQ(convert(cls, src, &map), ref_of(7, 99, 15, {0x12, 0x9A, 0x25, 0x56, 0x34, 0xDE, 0xBC}));
    map.net_hdr.s1_size = 8;  // a NET road section
    EXPECT_EQ(convert(cls, src, &map)[11], 0x05);
    map.net_hdr.s1_size = 0;
    map.net_hdr.hdr71 = 16;   // a bit-packed road section
    EXPECT_EQ(convert(cls, src, &map)[11], 0x05);
    // Both header fields are back at 0, so the next class starts from the same map.
    map.net_hdr.hdr71 = 0;
    EXPECT_EQ(convert(cls, src, nullptr)[11], 0x05);
  }
}

TEST(MdbObjRef, UnknownClassesGiveAnEmptyReference) {
  const Source src = Source().w(0, 0x11223344).w(3, 5);
  // Each of these classes returns 1 yet still overwrites all 16 bytes of the 0xEE fill.
  for (int cls : {0, 2, 4, 99, -1}) {
    SCOPED_TRACE(cls);
    int result = -1;
    EXPECT_EQ(convert(cls, src, nullptr, &result), ref_of(0, 0xFFFFFFFF, 0, {0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(result, 1);
  }
}

}  // namespace
