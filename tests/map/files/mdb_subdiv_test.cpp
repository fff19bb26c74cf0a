// TRE subdivisions and object streams: numbering from the top level down,
// the fields of a loaded subdivision (half-size 0 meaning 0x8000), the split
// of its RGN data into streams by kind, the extended-offset records with the
// extra-bit count, broken trees, and the type lists of a level.
//
// The tree of these tests (number: level, parent):
//
//   level 2 (16 bits)        1
//                          /   \   .
//   level 1 (20 bits)     2     3
//                        / \   / \  .
//   level 0 (24 bits)   4   5 6   7
#include <gtest/gtest.h>

#include "map/files/mdb_subdiv.h"
#include "obj_map_sandbox.h"

namespace {

using namespace vektest;
using rgnw::Poly;
using rgnw::Pt;

constexpr uint32_t kAuxAreas = 1u << 14, kAuxLines = 1u << 15;

Poly poly(uint8_t type, uint32_t label, std::vector<Pt> pts) {
  Poly p;
  p.type = type;
  p.label = label;
  p.points = std::move(pts);
  return p;
}

trew::Tree sample_tree() {
  trew::Tree t;
  trew::Level top{2, 16, false, {}};
  trew::Subdiv a;
  a.lat = 0x10000000;
  a.lon = 0;
  a.half_width = 0;   // 0x8000 units: half the world at 16 bits
  a.half_height = 0x2000;
  a.data.areas = {poly(0x4B, 0, {{-10, -10}, {10, -10}, {10, 10}})};
  top.subdivs = {a};

  trew::Level mid{1, 20, false, {}};
  for (int i = 0; i < 2; ++i) {
    trew::Subdiv b;
    b.lat = 0x10000000 + i * 0x100000;
    b.lon = 0x01000000 * (i + 1);
    b.half_width = 0x800;
    b.half_height = 0;  // 0x8000 units at 20 bits
    b.parent = 0;
    if (i == 0) b.data.areas = {poly(0x01, 7, {{0, 0}, {50, 0}, {50, 50}})};
    mid.subdivs.push_back(b);
  }

  trew::Level low{0, 24, false, {}};
  for (int i = 0; i < 4; ++i) {
    trew::Subdiv c;
    c.lat = 0x10000000 + i * 0x10000;
    c.lon = 0x01000000 + i * 0x20000;
    c.half_width = 0x100;
    c.half_height = 0x80;
    c.parent = i / 2;
    low.subdivs.push_back(c);
  }
  low.subdivs[0].data.points = {1, 2, 3, 4, 5};
  low.subdivs[0].data.lines = {poly(0x02, 0x11, {{0, 0}, {3, 4}}), poly(0x06, 0x12, {{-5, 5}, {0, 9}, {4, 2}})};
  low.subdivs[0].data.areas = {poly(0x03, 0x21, {{1, 1}, {8, 1}, {8, 8}})};
  low.subdivs[1].data.lines = {poly(0x05, 0x13, {{9, 9}, {1, 1}})};
  // subdivision 6 holds nothing
  low.subdivs[3].data.areas = {poly(0x50, 0x22, {{0, 0}, {0, 30}, {30, 30}})};
  low.subdivs[3].data.route = {0xAA, 0xBB, 0xCC};
  t.levels = {low, top, mid};  // any order
  return t;
}

class MdbSubdiv : public ObjMapSandbox {
 protected:
  int open_tree(const trew::Tree& t, mapw::Map* m = nullptr) {
    mapw::Map local;
    mapw::Map& map = m ? *m : local;
    placed_ = trew::build(t, &map);
    return open_map(map);
  }
  trew::Placed placed_;
};

// Numbers run from the top level down; each loaded subdivision has its
// centre, bounds (half-size 0 meaning 0x8000 units), run flag and child.
TEST_F(MdbSubdiv, NumbersAndFieldsFromTheTopLevelDown) {
  const trew::Tree t = sample_tree();
  ASSERT_EQ(open_tree(t), 0);
  EXPECT_EQ(placed_.number[1][0], 1);
  EXPECT_EQ(placed_.number[2][0], 2);
  EXPECT_EQ(placed_.number[0][3], 7);

  const int levels[] = {-1, 2, 1, 1, 0, 0, 0, 0, -1};
  for (uint32_t n = 0; n <= 8; ++n) EXPECT_EQ(MDB_subdiv_level(&ctx_, n), levels[n]) << n;

  struct Want {
    uint32_t n;
    uint8_t level, bits;
    int32_t lat, lon;
    MDB_rect bounds;
    bool last;
    uint16_t child;
  };
  const Want wants[] = {
      {1, 2, 16, 0x10000000, 0, {0x10000000 + 0x20000000, INT32_MAX, 0x10000000 - 0x20000000, INT32_MIN}, true, 2},
      {2, 1, 20, 0x10000000, 0x01000000,
       {0x10000000 + (0x8000 << 12), 0x01000000 + (0x800 << 12), 0x10000000 - (0x8000 << 12), 0x01000000 - (0x800 << 12)},
       false, 4},
      {3, 1, 20, 0x10100000, 0x02000000, {0x10100000 + (0x8000 << 12), 0x02000000 + (0x800 << 12),
                                           0x10100000 - (0x8000 << 12), 0x02000000 - (0x800 << 12)}, true, 6},
      {5, 0, 24, 0x10010000, 0x01020000, {0x10010000 + 0x8000, 0x01020000 + 0x10000, 0x10010000 - 0x8000,
                                           0x01020000 - 0x10000}, true, 0},
      {7, 0, 24, 0x10030000, 0x01060000, {0x10030000 + 0x8000, 0x01060000 + 0x10000, 0x10030000 - 0x8000,
                                           0x01060000 - 0x10000}, true, 0},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.n);
    ASSERT_EQ(MDB_load_subdiv(&ctx_, w.n, false), 0);
    const MDB_subdiv_state* s = MDB_current_subdiv(&ctx_);
    EXPECT_EQ(s->number, w.n);
    EXPECT_EQ(s->level, w.level);
    EXPECT_EQ(s->bits, w.bits);
    EXPECT_EQ(s->centre_lat, w.lat);
    EXPECT_EQ(s->centre_lon, w.lon);
    EXPECT_EQ(s->bounds.north, w.bounds.north);
    EXPECT_EQ(s->bounds.east, w.bounds.east);
    EXPECT_EQ(s->bounds.south, w.bounds.south);
    EXPECT_EQ(s->bounds.west, w.bounds.west);
    EXPECT_EQ(s->last_of_run, w.last);
    EXPECT_EQ(s->first_child, w.child);
  }
  ASSERT_EQ(MDB_load_subdiv(&ctx_, 4, false), 0);
  EXPECT_FALSE(MDB_current_subdiv(&ctx_)->last_of_run);
  ASSERT_EQ(MDB_load_subdiv(&ctx_, 7, false), 0);
  EXPECT_EQ(MDB_current_subdiv(&ctx_)->kinds, MDB_KIND_AREAS | MDB_KIND_ROUTE);

  for (uint32_t n : {0u, 8u, 0xFFFFu}) {
    EXPECT_EQ(MDB_load_subdiv(&ctx_, n, false), 3) << n;
    EXPECT_EQ(MDB_current_subdiv(&ctx_)->number, 0);
  }
}

// The data splits into per-kind streams: a table entry for every present
// kind but the first; one kind starts at offset 0; no kind, five empty
// streams.
TEST_F(MdbSubdiv, StreamsSplitByKind) {
  const trew::Tree t = sample_tree();
  ASSERT_EQ(open_tree(t), 0);
  const auto& low = t.levels[0].subdivs;
  const uint32_t pts = 5;
  uint32_t lines = 0, areas = 0;
  for (const Poly& p : low[0].data.lines) lines += static_cast<uint32_t>(rgnw::encode_poly(p).size());
  for (const Poly& p : low[0].data.areas) areas += static_cast<uint32_t>(rgnw::encode_poly(p, false).size());

  struct Want {
    uint32_t n;
    uint32_t start[5], size[5];
  };
  const uint32_t one_line = static_cast<uint32_t>(rgnw::encode_poly(low[1].data.lines[0]).size());
  const uint32_t big_area = static_cast<uint32_t>(rgnw::encode_poly(low[3].data.areas[0], false).size());
  const Want wants[] = {
      {4, {4, 4 + pts, 4 + pts, 4 + pts + lines, 4 + pts + lines + areas}, {pts, 0, lines, areas, 0}},
      {5, {0, 0, 0, one_line, one_line}, {0, 0, one_line, 0, 0}},
      {6, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
      {7, {2, 2, 2, 2, 2 + big_area}, {0, 0, 0, big_area, 3}},
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.n);
    ASSERT_EQ(MDB_load_subdiv(&ctx_, w.n, false), 0);
    ASSERT_EQ(MDB_load_subdiv_streams(&ctx_), 0);
    for (int k = 0; k < 5; ++k) {
      const MDB_stream* s = MDB_subdiv_stream(&ctx_, static_cast<MDB_stream_kind>(k));
      EXPECT_EQ(s->size, w.size[k]) << k;
      if (w.size[k] != 0) {
        EXPECT_EQ(s->start, w.start[k]) << k;
      }
      EXPECT_EQ(s->current, s->start) << k;
      EXPECT_EQ(s->index, 1) << k;
    }
    for (int k = MDB_STREAM_EXT_AREAS; k < MDB_STREAM_COUNT; ++k)
      EXPECT_EQ(MDB_subdiv_stream(&ctx_, static_cast<MDB_stream_kind>(k))->size, 0u) << k;
  }
}

// The lowest level of a map with an extra-bit count reads its extended
// offsets on loading: auxiliary streams sized by the next record; other
// levels and maps without the table (or dated 2000) have none.
TEST_F(MdbSubdiv, ExtendedOffsetsAndExtraBits) {
  trew::Tree t = sample_tree();
  t.ext_flags = (2u << 11) | kAuxAreas | kAuxLines;
  {
    mapw::Map m;
    ASSERT_EQ(open_tree(t, &m), 0);
    ASSERT_EQ(MDB_load_subdiv(&ctx_, 4, false), 0);
    const MDB_subdiv_state* s = MDB_current_subdiv(&ctx_);
    EXPECT_EQ(s->extra_bits, 2);
    EXPECT_TRUE(s->ext_read);
    const rgnw::EncodedSubdiv e = rgnw::encode_subdiv(t.levels[0].subdivs[0].data, 2);
    EXPECT_EQ(s->ext_size[MDB_AUX_AREAS], e.aux_areas.size());
    EXPECT_EQ(s->ext_size[MDB_AUX_LINES], e.aux_lines.size());
    ASSERT_EQ(MDB_load_subdiv_streams(&ctx_), 0);
    const MDB_stream* aux = MDB_subdiv_stream(&ctx_, MDB_STREAM_AUX_LINES);
    EXPECT_EQ(aux->start, s->ext_offset[MDB_AUX_LINES]);
    EXPECT_EQ(aux->size, e.aux_lines.size());
    ASSERT_EQ(MDB_load_subdiv(&ctx_, 2, false), 0);
    EXPECT_EQ(MDB_current_subdiv(&ctx_)->extra_bits, 0);
    EXPECT_EQ(MDB_read_subdiv_ext_offsets(&ctx_, 9), 1);  // beyond the covered subdivisions
  }
  for (const char* form : {"no table", "dated 2000"}) {
    SCOPED_TRACE(form);
    MDB_close_map(&ctx_);
    records().clear();
    mapw::Map m;
    trew::Tree plain = t;
    if (form[0] == 'n') plain.ext_flags = 0;
    placed_ = trew::build(plain, &m);
    if (form[0] == 'd') m.tre->date.year = 2000;
    ASSERT_EQ(open_map(m), 0);
    ASSERT_EQ(MDB_load_subdiv(&ctx_, 4, false), 0);
    ASSERT_EQ(MDB_load_subdiv_streams(&ctx_), 0);
    EXPECT_EQ(MDB_current_subdiv(&ctx_)->extra_bits, 0);
    for (int k = MDB_STREAM_EXT_AREAS; k < MDB_STREAM_COUNT; ++k)
      EXPECT_EQ(MDB_subdiv_stream(&ctx_, static_cast<MDB_stream_kind>(k))->size, 0u) << k;
  }
}

// Broken trees end in errors: a subdivision section outside the TRE, data
// outside the RGN data area, and an offset table that points past the data.
TEST_F(MdbSubdiv, BrokenTreesAreErrors) {
  {
    SCOPED_TRACE("subdivision section beyond the sub-file");
    mapw::Map m;
    trew::build(sample_tree(), &m);
    m.tre->subdiv_offset = 0x00FFFF00;
    ASSERT_EQ(open_map(m), 0);
    EXPECT_NE(MDB_load_subdiv(&ctx_, 3, false), 0);
    EXPECT_EQ(MDB_current_subdiv(&ctx_)->number, 0);
  }
  {
    SCOPED_TRACE("a level claiming more subdivisions than the section holds");
    MDB_close_map(&ctx_);
    records().clear();
    mapw::Map m;
    trew::build(sample_tree(), &m);
    for (mapw::Level& l : m.tre->levels)
      if (l.z == 0) l.subdivs = 0x7000;
    ASSERT_EQ(open_map(m), 0);
    EXPECT_EQ(MDB_load_subdiv(&ctx_, 7, false), 0);
    EXPECT_NE(MDB_load_subdiv(&ctx_, 0x7000, false), 0);
    EXPECT_EQ(MDB_current_subdiv(&ctx_)->number, 0);
    // Records read from the bytes after the section never reach outside
    // the sub-files.
    for (uint32_t n = 8; n < 40; ++n) {
      if (MDB_load_subdiv(&ctx_, n, true) == 0) MDB_load_subdiv_streams(&ctx_);
    }
  }
  {
    SCOPED_TRACE("data beyond the RGN data area");
    MDB_close_map(&ctx_);
    records().clear();
    trew::Tree t = sample_tree();
    t.levels[0].subdivs[2].rgn_offset = 0x0FFFFF00;
    t.levels[0].subdivs[2].kinds = MDB_KIND_LINES;
    mapw::Map m;
    trew::build(t, &m);
    ASSERT_EQ(open_map(m), 0);
    ASSERT_EQ(MDB_load_subdiv(&ctx_, 6, false), 0);
    EXPECT_EQ(MDB_load_subdiv_streams(&ctx_), 1);
  }
  {
    SCOPED_TRACE("an offset table entry past the data");
    MDB_close_map(&ctx_);
    records().clear();
    mapw::Map m;
    placed_ = trew::build(sample_tree(), &m);
    // Subdivision 4's table: entries for the lines and areas kinds.
    const uint32_t at = m.rgn->header_length + placed_.rgn_offset[0][0];
    m.rgn->pokes.push_back(mapw::poke16(at + 2, 0x7FFF));
    ASSERT_EQ(open_map(m), 0);
    ASSERT_EQ(MDB_load_subdiv(&ctx_, 4, false), 0);
    EXPECT_EQ(MDB_load_subdiv_streams(&ctx_), 1);
  }
}

// Type lists of a level: types whose highest level reaches it, through the
// context's filter, with group entries; a table with a subtype byte merges
// consecutive records of one type into one entry with both subtypes.
TEST_F(MdbSubdiv, TypeListsOfALevel) {
  trew::Tree t = sample_tree();
  t.ext_flags = 1u << 7;  // group bytes in the area table
  t.area_groups = {{0x03, 2}, {0x4B, 1}};
  mapw::Map m;
  trew::build(t, &m);
  // A point table by hand: (type, highest level, subtype).
  const Bytes points = {0x2F, 1, 2, 0x2F, 1, 5, 0x30, 0, 0, 0x31, 3, 1};
  m.tre->overview[2] = {m.tre->subdiv_offset + static_cast<uint32_t>(m.tre->tail.size()), 12, 3, 0};
  m.tre->tail.insert(m.tre->tail.end(), points.begin(), points.end());
  ASSERT_EQ(open_map(m), 0);

  uint16_t types[8];
  uint32_t bits[8];
  MDB_type_group groups[8];
  int n = 0, g = 0;
  ctx_.level = 0;
  ASSERT_EQ(MDB_list_area_types(&ctx_, types, 8, &n, bits, groups, 8, &g), 0);
  EXPECT_EQ(std::vector<uint16_t>(types, types + n), (std::vector<uint16_t>{0x01, 0x03, 0x4B, 0x50}));
  EXPECT_EQ(bits[0], MDB_ALL_SUBTYPES);
  ASSERT_EQ(g, 2);
  EXPECT_EQ(groups[0].type, 0x03);
  EXPECT_EQ(groups[0].group, 1);
  EXPECT_EQ(groups[1].type, 0x4B);
  EXPECT_EQ(groups[1].group, 0);
  ctx_.level = 1;
  ASSERT_EQ(MDB_list_area_types(&ctx_, types, 8, &n, nullptr, nullptr, 0, nullptr), 0);
  EXPECT_EQ(std::vector<uint16_t>(types, types + n), (std::vector<uint16_t>{0x01, 0x4B}));
  EXPECT_EQ(MDB_list_area_types(&ctx_, types, 1, &n, nullptr, nullptr, 0, nullptr), 2);
  EXPECT_EQ(n, 1);

  const uint16_t wanted[] = {0x4B};
  ctx_.filters[MDB_CLASS_AREAS] = MDB_type_filter{wanted, 1, 1, nullptr};
  ASSERT_EQ(MDB_list_area_types(&ctx_, types, 8, &n, nullptr, nullptr, 0, nullptr), 0);
  EXPECT_EQ(std::vector<uint16_t>(types, types + n), (std::vector<uint16_t>{0x4B}));
  ctx_.filters[MDB_CLASS_AREAS] = MDB_type_filter{nullptr, 0, 1, nullptr};

  ctx_.level = 1;
  ASSERT_EQ(MDB_list_object_types(&ctx_, types, 8, &n, bits, nullptr, 0, nullptr), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(types[0], 0x2F);
  EXPECT_EQ(bits[0], (1u << 2) | (1u << 5));
  EXPECT_EQ(types[1], 0x31);
  const uint16_t has[] = {0x30, 0x31};
  EXPECT_TRUE(MDB_has_point_type(&ctx_, has, 2));
  EXPECT_FALSE(MDB_has_point_type(&ctx_, has, 1));  // 0x30 only reaches level 0

  MDB_tre_table none{0, 0, 2};
  EXPECT_EQ(MDB_read_type_table(ctx_.tre, 0, types, 8, &n, nullptr, nullptr, 0, nullptr, none, nullptr,
                                MDB_type_table_form{127, 0, false, false}),
            3);
}

}  // namespace
