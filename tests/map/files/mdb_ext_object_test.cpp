// Extended lines, areas and points: labels, field blocks and their slots,
// type overrides, the size test, extra-precision bits, point groups, the
// geometry and the stream position, callbacks, and broken records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "map/files/mdb_poly.h"
#include "map/files/mdb_type_filter.h"
#include "ext_map_sandbox.h"

namespace {

using namespace vektest;
using rgnw::Pt;
using rgnx::ExtPoint;
using rgnx::ExtPoly;
using rgnx::Fields;

constexpr uint16_t kRoom = 64;

MDB_obj_id ext_id(uint16_t index, uint16_t subdiv = 1) { return MDB_obj_id_make(subdiv, index, MDB_OBJ_ID_EXT); }

ExtPoly poly(uint8_t type, std::vector<Pt> pts = {{0, 0}, {10, 0}, {10, 10}}) {
  ExtPoly p;
  p.type = type;
  p.points = std::move(pts);
  return p;
}

Fields with_fields(std::map<int, Bytes> values, rgnx::Presence form = rgnx::Presence::Auto,
                   std::optional<uint32_t> bits = std::nullopt) {
  Fields f;
  f.values = std::move(values);
  f.form = form;
  f.presence_bits = bits;
  return f;
}

ExtPoint point(uint8_t type, Pt at = {5, -5}, uint8_t subtype = 0) {
  ExtPoint p;
  p.type = type;
  p.subtype = subtype;
  p.at = at;
  return p;
}

class MdbExtObject : public ExtMapSandbox {
 protected:
  int area(uint16_t index, ExtRoom& r, uint16_t request = kRoom, MDB_attr_rec* attrs = nullptr) {
    r.obj().id = ext_id(index);
    return MDB_ext_decode_object(&ctx_, MDB_STREAM_EXT_AREAS, &r.obj(), request, attrs);
  }
  int line(uint16_t index, ExtRoom& r, uint16_t request = kRoom, MDB_attr_rec* attrs = nullptr) {
    r.obj().id = ext_id(index);
    return MDB_ext_decode_object(&ctx_, MDB_STREAM_EXT_LINES, &r.obj(), request, attrs);
  }
  int pt(uint16_t index, MDB_ext_point_rec* p, MDB_attr_rec* attrs = nullptr) {
    *p = MDB_ext_point_rec{};
    p->id = ext_id(index);
    return MDB_decode_ext_point(&ctx_, p, attrs);
  }
  GEO_pos_semi semi(const trew::Tree& t, Pt p) { return trew::to_semi(t.levels[0].subdivs[0], 24, p); }
};

bool same(const GEO_pos_semi& a, const GEO_pos_semi& b) {
  return a.latitude == b.latitude && a.longitude == b.longitude;
}

// The size table holds one 2-bit code per allowed field (counted among the
// allowed ones only, over two words); the fixed bytes are the sum of
// sixteen 2-bit counts.
TEST(MdbExtFields, SizeTableAndFixedBytes) {
  rgnx::Section all;
  all.allowed = 0x1FFFFFFF;
  for (int i = 0; i < 29; ++i) all.size_code[i] = uint8_t((i * 7) % 4);
  all.fixed = 0xE4E4;  // 0 + 1 + 2 + 3, twice
  MDB_rgn_section s{};
  const auto words = rgnx::section_words(all);
  std::copy(words.begin(), words.end(), s.words);
  for (uint32_t n = 0; n < 29; ++n) EXPECT_EQ(MDB_ext_size_code(s, n), (n * 7) % 4) << n;
  EXPECT_EQ(MDB_ext_fixed_size(s), 12u);

  rgnx::Section sparse;
  sparse.allowed = (1u << 3) | (1u << 20);
  sparse.size_code = {{3, 2}, {20, 1}};
  const auto w2 = rgnx::section_words(sparse);
  std::copy(w2.begin(), w2.end(), s.words);
  EXPECT_EQ(MDB_ext_size_code(s, 0), 2u);
  EXPECT_EQ(MDB_ext_size_code(s, 1), 1u);
  EXPECT_EQ(s.words[MDB_EXT_WORD_FIELDS], (1u << 3) | (1u << 20));
}

// Label words with bit 22 or 23 set count as no label, for every kind.
TEST_F(MdbExtObject, LabelFlagBitsGiveNoLabel) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0x000123, 0x123}, {0x3FFFFF, 0x3FFFFF}, {0x400123, 0}, {0x800123, 0}, {0xC00123, 0}};
  rgnx::ExtData d;
  for (const auto& [word, want] : cases) {
    ExtPoly p = poly(0x01);
    p.label = word;
    d.areas.push_back(p);
    d.lines.push_back(p);
    ExtPoint q = point(0x20);
    q.label = word;
    d.points.push_back(q);
  }
  rgnx::Ext ext;
  ext.subdivs[{0, 0}] = d;
  open_tree(one_subdiv(), ext);
  for (uint16_t i = 1; i <= std::size(cases); ++i) {
    SCOPED_TRACE(i);
    ExtRoom a, l;
    ASSERT_EQ(area(i, a), 0);
    EXPECT_EQ(a.obj().label, cases[i - 1].second);
    ASSERT_EQ(line(i, l), 0);
    EXPECT_EQ(l.obj().label, cases[i - 1].second);
    MDB_ext_point_rec p;
    ASSERT_EQ(pt(i, &p), 0);
    EXPECT_EQ(p.label, cases[i - 1].second);
  }
}

// Presence bits in each form: 0x01 carries no field, 0x03 only the first
// allowed one; every record still ends where the next begins.
TEST_F(MdbExtObject, PresenceForms) {
  rgnx::Ext ext;
  ext.sections[0].allowed = (1u << 2) | (1u << 5);
  ext.sections[0].presence = true;
  struct Case {
    rgnx::Presence form;
    uint32_t bits;
    bool slot2, slot7;  // area field 2 -> slot 2, field 5 -> slot 7
  };
  const Case cases[] = {{rgnx::Presence::Byte, 0, false, false},  {rgnx::Presence::Byte, 1, true, false},
                        {rgnx::Presence::Half, 3, true, true},    {rgnx::Presence::Triple, 2, false, true},
                        {rgnx::Presence::Word, 3, true, true},    {rgnx::Presence::Word, 0, false, false}};
  rgnx::ExtData d;
  for (size_t i = 0; i < std::size(cases); ++i) {
    ExtPoly p = poly(0x10);
    p.subtype = static_cast<uint8_t>(i);
    p.fields = with_fields({{2, {0xA2}}, {5, {0xA5}}}, cases[i].form, cases[i].bits);
    d.areas.push_back(p);
  }
  ext.subdivs[{0, 0}] = d;
  open_tree(one_subdiv(), ext);
  // The bytes 0x01 and 0x03 are the presence bytes of the first two areas.
  const uint32_t base = ctx_.rgn_hdr.ext[0].offset;
  const Bytes first = rgnx::encode_poly(ext.sections[0], d.areas[0]);
  EXPECT_EQ(first[first.size() - 1], 0x01);
  EXPECT_EQ(rgn_bytes(base + uint32_t(first.size()), 1)[0], 0x10);

  for (uint16_t i = 1; i <= std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i - 1];
    ExtRoom r;
    ASSERT_EQ(area(i, r), 0);
    EXPECT_EQ(r.obj().subtype, i - 1);
    const int32_t* slot = r.obj().attrs.slot;
    EXPECT_EQ(slot[2 - 1] != -1, c.slot2);
    EXPECT_EQ(slot[7 - 1] != -1, c.slot7);
    if (c.slot2) {
      EXPECT_EQ(rgn_bytes(uint32_t(slot[1]), 1)[0], 0xA2);
    }
    if (c.slot7) {
      EXPECT_EQ(rgn_bytes(uint32_t(slot[6]), 1)[0], 0xA5);
    }
    const int others = static_cast<int>(std::count(slot, slot + MDB_ATTR_SLOTS, -1));
    EXPECT_EQ(others, MDB_ATTR_SLOTS - int(c.slot2) - int(c.slot7));
  }
}

// Every field of each kind lands in its slot (its position), area field 6
// as a value, point field 5 as the type override code; unlisted fields are
// skipped. Variable fields give the position of their length.
TEST_F(MdbExtObject, FieldSlots) {
  rgnx::Ext ext;
  for (auto& s : ext.sections) s.allowed = 0x3FF;  // fields 0-9
  ext.sections[0].size_code = {{6, 1}, {2, 3}};    // area field 6: 2 bytes; field 2 variable
  ext.sections[2].size_code = {{5, 1}, {7, 2}};    // point field 5: the override code; field 7: 3 bytes
  ext.sections[0].fixed = 0x0000000B;              // 3 + 2 fixed bytes
  Fields f;
  for (int i = 0; i < 10; ++i) f.values[i] = {uint8_t(0x40 + i)};
  Fields area_f = f;
  area_f.values[6] = {0x46, 0x12};
  area_f.values[2] = {0x42, 0xEE, 0xEE};
  Fields point_f = f;
  point_f.values[5] = {0x36, 0x05};
  point_f.values[7] = {0x47, 0x01, 0x02};
  rgnx::ExtData d;
  d.areas = {poly(0x01), poly(0x02)};
  d.areas[0].fields = area_f;
  d.lines = {poly(0x01)};
  d.lines[0].fields = f;
  d.points = {point(0x20), point(0x21)};
  d.points[0].fields = point_f;
  ext.subdivs[{0, 0}] = d;
  open_tree(one_subdiv(), ext);

  // slot (1-10) -> field whose byte (0x40 + field) it points at.
  const std::map<int, int> areas = {{1, 0}, {6, 1}, {5, 3}, {3, 4}, {7, 5}, {10, 7}};
  const std::map<int, int> lines = {{1, 0}, {6, 1}, {5, 2}, {2, 3}, {7, 4}};
  const std::map<int, int> points = {{5, 0}, {6, 1}, {1, 2}, {2, 3}, {7, 6}, {3, 7}, {9, 8}, {10, 9}};
  auto check = [&](const MDB_attr_block& b, const std::map<int, int>& want, std::initializer_list<int> extra) {
    for (int slot = 1; slot <= MDB_ATTR_SLOTS; ++slot) {
      SCOPED_TRACE(slot);
      const auto it = want.find(slot);
      if (it != want.end()) {
        ASSERT_GT(b.slot[slot - 1], 0);
        EXPECT_EQ(rgn_bytes(uint32_t(b.slot[slot - 1]), 1)[0], 0x40 + it->second);
      } else if (std::find(extra.begin(), extra.end(), slot) == extra.end()) {
        EXPECT_EQ(b.slot[slot - 1], -1);
      }
    }
  };
  ExtRoom r;
  ASSERT_EQ(area(1, r), 0);
  EXPECT_EQ(r.obj().attrs.kind, MDB_ATTR_KIND_AREA);
  check(r.obj().attrs, areas, {2, 4});
  EXPECT_EQ(r.obj().attrs.slot[4 - 1], 0x1246);
  EXPECT_EQ(rgn_bytes(uint32_t(r.obj().attrs.slot[2 - 1]), 2), (Bytes{0x03 << 1 | 1, 0x42}));
  ASSERT_EQ(area(2, r), 0);  // the fixed bytes and the variable field were skipped whole
  EXPECT_EQ(r.obj().type, 0x82);

  ASSERT_EQ(line(1, r), 0);
  EXPECT_EQ(r.obj().attrs.kind, MDB_ATTR_KIND_LINE);
  check(r.obj().attrs, lines, {});

  MDB_ext_point_rec p;
  ASSERT_EQ(pt(1, &p), 0);
  EXPECT_EQ(p.attrs.kind, MDB_ATTR_KIND_POINT);
  check(p.attrs, points, {8});
  EXPECT_EQ(p.attrs.slot[8 - 1], 0x0536);
  EXPECT_EQ(p.type, 256 + 0x36);
  EXPECT_EQ(p.subtype, 5);
  ASSERT_EQ(pt(2, &p), 0);
  EXPECT_EQ(p.type, 256 + 0x21);
}

// A variable area field 6 gives the value of its first w bytes, w the width
// of the label index table's count.
TEST_F(MdbExtObject, VariableValueField) {
  rgnx::Ext ext;
  ext.sections[0].allowed = 1u << 6;
  ext.sections[0].size_code = {{6, 3}};
  rgnx::ExtData d;
  d.areas = {poly(0x01)};
  d.areas[0].fields = with_fields({{6, {0x34, 0x12, 0x99}}});
  ext.subdivs[{0, 0}] = d;
  map_ = mapw::Map{};
  mapw::LblSection index;  // 300 records
  index.data.assign(300 * 2, 0);
  index.rec_size = 2;
  map_.lbl->sections[9] = index;
  rgnx::build(one_subdiv(), ext, &map_);
  ASSERT_EQ(open_map(map_), 0);
  ASSERT_EQ(ctx_.lbl_hdr.sect[9].count, 300u);
  ExtRoom r;
  ASSERT_EQ(area(1, r), 0);
  EXPECT_EQ(r.obj().attrs.slot[4 - 1], 0x1234);
}

// Type override codes of extended points: an accepted code replaces type
// and subtype, any other is stored as 0; the type filter sees the result.
TEST_F(MdbExtObject, TypeOverride) {
  struct Case {
    uint16_t code;
    uint16_t stored;
  };
  const Case cases[] = {{0x0B36, 0},      {0x0A36, 0x0A36}, {0x1F35, 0x1F35}, {0x0B37, 0x0B37}, {0x0C37, 0},
                        {0x040C, 0},      {0x050C, 0x050C}, {0x0D14, 0x0D14}, {0x0E14, 0},      {0x130B, 0x130B},
                        {0x120B, 0},      {0x2035, 0},      {0x1810, 0x1810}, {0x0036, 0x0036}, {0x0001, 0}};
  rgnx::Ext ext;
  ext.sections[2].allowed = 1u << 5;
  ext.sections[2].size_code = {{5, 1}};
  rgnx::ExtData d;
  for (const Case& c : cases) {
    ExtPoint p = point(0x20, {1, 1}, 3);
    p.fields = with_fields({{5, {uint8_t(c.code), uint8_t(c.code >> 8)}}});
    d.points.push_back(p);
  }
  ext.subdivs[{0, 0}] = d;
  open_tree(one_subdiv(), ext);
  for (uint16_t i = 1; i <= std::size(cases); ++i) {
    const Case& c = cases[i - 1];
    SCOPED_TRACE(c.code);
    EXPECT_EQ(MDB_ext_override_accept(c.code), c.stored);
    MDB_ext_point_rec p;
    ASSERT_EQ(pt(i, &p), 0);
    EXPECT_EQ(p.attrs.slot[8 - 1], c.stored);
    EXPECT_EQ(p.type, c.stored ? 256 + (c.stored & 0xFF) : 0x120);
    EXPECT_EQ(p.subtype, c.stored ? c.stored >> 8 : 3);
  }

  // Only the overridden type passes an include filter of it.
  const uint16_t wanted[] = {0x136};
  MDB_type_filter filter{wanted, 1, 1, nullptr};
  ctx_.filter = &filter;
  MDB_ext_point_rec p;
  EXPECT_EQ(pt(1, &p), 3);
  EXPECT_EQ(pt(2, &p), 0);
  EXPECT_EQ(pt(14, &p), 0);
  ctx_.filter = nullptr;
}

// The size field of an area: 2 units of code 1 (size 6) drop the area at
// minimum 7 and keep it at 6; an area with slot 4 is never size-tested.
TEST_F(MdbExtObject, SizeTest) {
  rgnx::Ext ext;
  ext.sections[0].allowed = (1u << 2) | (1u << 6);
  ext.sections[0].presence = true;
  ext.sections[0].size_code = {{2, 3}};
  rgnx::ExtData d;
  d.areas = {poly(0x01), poly(0x02)};
  d.areas[0].fields = with_fields({{2, {0x03, 0x02}}});             // given, unit code 1, width 1, value 2
  d.areas[1].fields = with_fields({{2, {0x03, 0x02}}, {6, {7}}});  // with a slot 4
  ext.subdivs[{0, 0}] = d;
  open_tree(one_subdiv(), ext);

  ExtRoom r;
  ASSERT_EQ(area(1, r), 0);
  MDB_size_field f{};
  ASSERT_EQ(MDB_read_size_field(&ctx_, r.obj().attrs.slot[1], &f), 0);
  EXPECT_EQ(f.flag, 0x03);
  EXPECT_EQ(f.value, 2u);
  EXPECT_EQ(MDB_size_field_size(f), 6u);
  ASSERT_EQ(MDB_read_size_field(&ctx_, -1, &f), 0);
  EXPECT_EQ(f.flag, 0);
  EXPECT_EQ(f.value, 0u);

  struct Case {
    bool on;
    uint32_t min;
    int first, second;
  };
  const Case cases[] = {{false, 100, 0, 0}, {true, 7, 3, 0}, {true, 6, 0, 0}, {true, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min);
    MDB_set_size_test(&ctx_, c.on, c.min);
    EXPECT_EQ(area(1, r), c.first);
    EXPECT_EQ(area(2, r), c.second);
  }

  // Units of each code, and a size not given.
  const std::pair<MDB_size_field, uint32_t> units[] = {
      {{0x01, 2}, 66}, {{0x03, 2}, 6}, {{0x05, 2}, 214}, {{0x07, 2}, 22}, {{0x06, 2}, 0}};
  for (const auto& [field, size] : units) EXPECT_EQ(MDB_size_field_size(field), size);
}

// With u = 1 extra bit, each point's two 2-bit corrections run from -2 to
// 1 in units of 2^7 semicircles.
TEST_F(MdbExtObject, PointExtraBits) {
  const Pt corr[] = {{-2, 1}, {-1, 0}, {0, -1}, {1, -2}};
  rgnx::Ext ext;
  rgnx::ExtData d;
  for (int i = 0; i < 4; ++i) d.points.push_back(point(0x20, {i * 3, -i}));
  d.point_refine.assign(std::begin(corr), std::end(corr));
  ext.subdivs[{0, 0}] = d;
  const trew::Tree t = one_subdiv(0x10000000, 0x02000000, 1u << 11);
  open_tree(t, ext);
  ASSERT_EQ(MDB_current_subdiv(&ctx_)->number, 0);
  for (uint16_t i = 4; i >= 1; --i) {  // restarting each time
    SCOPED_TRACE(i);
    MDB_ext_point_rec p;
    ASSERT_EQ(pt(i, &p), 0);
    ASSERT_EQ(MDB_current_subdiv(&ctx_)->extra_bits, 1);
    const GEO_pos_semi base = semi(t, {(i - 1) * 3, -(i - 1)});
    EXPECT_EQ(p.position.longitude, base.longitude + corr[i - 1].lon * 128);
    EXPECT_EQ(p.position.latitude, base.latitude + corr[i - 1].lat * 128);
  }
}

// Points of types 267-273 and 276 take the first value of their attribute
// record as label (-1 without one) and keep where it starts.
TEST_F(MdbExtObject, AttributeLabels) {
  rgnx::ExtData d;
  const uint8_t types[] = {0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x14};
  for (uint8_t type : types) {
    ExtPoint p = point(type);
    p.label = 0x000777;
    p.attr = rgnx::attr_record(0xC0, {0x56, 0x34, 0xD2});  // 3 bytes; bit 0 clear: the label
    d.points.push_back(p);
  }
  ExtPoint inline_label = point(0x0B);
  inline_label.attr = rgnx::attr_record(0xA1, {1, 2});  // bit 0 set: the data's position
  ExtPoint none = point(0x0C);
  none.label = 0x000777;
  ExtPoint other = point(0x12);
  other.label = 0x000777;
  other.attr = rgnx::attr_record(0xC0, {0x56, 0x34, 0x12});
  d.points.push_back(inline_label);
  d.points.push_back(none);
  d.points.push_back(other);
  rgnx::Ext ext;
  ext.subdivs[{0, 0}] = d;
  open_tree(one_subdiv(), ext);

  uint32_t at = ctx_.rgn_hdr.ext[2].offset;
  for (uint16_t i = 1; i <= std::size(types); ++i) {
    SCOPED_TRACE(i);
    MDB_ext_point_rec p;
    MDB_attr_rec a{};
    ASSERT_EQ(pt(i, &p, &a), 0);
    EXPECT_EQ(p.label, 0x123456u);
    EXPECT_EQ(p.attr_offset, int32_t(at + 6 + 3));
    EXPECT_EQ(a.kind, 14);
    at += uint32_t(rgnx::encode_point({}, d.points[i - 1]).size());
  }
  MDB_ext_point_rec p;
  ASSERT_EQ(pt(9, &p), 0);  // no attribute record asked for: still decoded for the label
  EXPECT_EQ(p.label, (at + 6 + 1) | 0x80000000u);
  EXPECT_EQ(p.attr_offset, int32_t(at + 6));
  ASSERT_EQ(pt(10, &p), 0);
  EXPECT_EQ(p.label, 0xFFFFFFFFu);
  EXPECT_EQ(p.attr_offset, -1);
  ASSERT_EQ(pt(11, &p), 0);
  EXPECT_EQ(p.label, 0x777u);
  EXPECT_EQ(p.attr_offset, -1);
}

// A point that fails the type filter answers 3 with its spare words 0 and
// 0xFFFF, and the stream moves on past it.
TEST_F(MdbExtObject, FilteredPoint) {
  rgnx::ExtData d;
  d.points = {point(0x20), point(0x21), point(0x22)};
  rgnx::Ext ext;
  ext.subdivs[{0, 0}] = d;
  open_tree(one_subdiv(), ext);
  const uint16_t excluded[] = {0x121};
  MDB_type_filter filter{excluded, 1, 0, nullptr};
  ctx_.filter = &filter;
  MDB_ext_point_rec p;
  ASSERT_EQ(pt(1, &p), 0);
  EXPECT_EQ(pt(2, &p), 3);
  EXPECT_EQ(p.spare[0], 0u);
  EXPECT_EQ(p.spare[1], 0xFFFFu);
  EXPECT_EQ(MDB_subdiv_stream(&ctx_, MDB_STREAM_EXT_POINTS)->index, 3);
  ASSERT_EQ(pt(3, &p), 0);
  EXPECT_EQ(p.type, 0x122);
  ctx_.filter = nullptr;
}

// A group reader of a simple layout: after the head's 6 bytes a member
// count n, then n members of 6 bytes (type byte, flags, relative position).
class FakeGroups : public MDB_point_group_services {
 public:
  int opened = 0;
  int open(MDB_map_ctx* ctx, const MDB_ext_point_rec* head, uint32_t at, MDB_point_group* g) override {
    ++opened;
    EXPECT_EQ(head->type, 256 + 10);
    uint8_t n = 0;
    if (MDB_subfile_read(ctx->rgn.ptr, ctx->rgn.mode, int32_t(at + 6), &n, 1) != 0) return 1;
    g->members = n;
    g->size = 7u + 6u * n;
    g->pos = at + 7;
    return 0;
  }
  int next(MDB_map_ctx* ctx, MDB_ext_point_rec* pt, MDB_attr_rec*, MDB_point_group* g) override {
    uint8_t b[6];
    if (MDB_subfile_read(ctx->rgn.ptr, ctx->rgn.mode, int32_t(g->pos), b, 6) != 0) return 1;
    g->pos += 6;
    const MDB_subdiv_state* s = MDB_current_subdiv(ctx);
    pt->type = static_cast<uint16_t>(256 + b[0]);
    pt->subtype = b[1] & 0x1F;
    pt->position.longitude = s->centre_lon + (int16_t(b[2] | b[3] << 8) << 8);
    pt->position.latitude = s->centre_lat + (int16_t(b[4] | b[5] << 8) << 8);
    return 0;
  }
};

ExtPoint group(std::vector<std::pair<uint8_t, Pt>> members) {
  ExtPoint g;
  g.raw = {10, 0, 0, 0, 0, 0, uint8_t(members.size())};
  for (const auto& [type, at] : members) {
    g.raw.push_back(type);
    g.raw.push_back(0);
    put_u16le(g.raw, uint16_t(at.lon));
    put_u16le(g.raw, uint16_t(at.lat));
  }
  return g;
}

// Group members take the next indices; the stream continues after the
// group; without a group reader the group and what follows are absent.
TEST_F(MdbExtObject, PointGroups) {
  rgnx::ExtData d;
  d.points = {point(0x20), group({{0x30, {1, 2}}, {0x31, {3, 4}}}), group({}), point(0x21, {7, 7})};
  rgnx::Ext ext;
  ext.subdivs[{0, 0}] = d;
  const trew::Tree t = one_subdiv();
  open_tree(t, ext);

  MDB_ext_point_rec p;
  ASSERT_EQ(pt(1, &p), 0);
  EXPECT_EQ(pt(2, &p), 3);
  EXPECT_EQ(pt(4, &p), 3);

  FakeGroups groups;
  MDB_set_point_group_services(&groups);
  struct Want {
    uint16_t index;
    int rc;
    uint16_t type;
    Pt at;
  };
  const Want walk[] = {{1, 0, 0x120, {5, -5}}, {2, 0, 0x130, {1, 2}}, {3, 0, 0x131, {3, 4}},
                       {4, 0, 0x121, {7, 7}},  {5, 3, 0, {}},         {3, 0, 0x131, {3, 4}},
                       {2, 0, 0x130, {1, 2}},  {4, 0, 0x121, {7, 7}}};
  for (const Want& w : walk) {
    SCOPED_TRACE(w.index);
    ASSERT_EQ(pt(w.index, &p), w.rc);
    if (w.rc != 0) continue;
    EXPECT_EQ(p.type, w.type);
    EXPECT_TRUE(same(p.position, semi(t, w.at)));
  }
}

// Geometry of extended areas and lines is the writer's, also when the
// stream restarts; capacity 1 gives the first point, 0 no geometry.
TEST_F(MdbExtObject, GeometryAndRestart) {
  rgnx::ExtData d;
  d.areas = {poly(0x01, {{0, 0}, {100, 0}, {100, 100}, {0, 100}}), poly(0x02, {{-50, -50}, {-60, 70}, {20, 30}}),
             poly(0x03, {{5, 5}, {-500, 7}})};
  d.areas[1].label = 0x11;
  d.areas[1].attr = rgnx::attr_record(0x85, {0x42});
  d.lines = {poly(0x10, {{1, 1}, {2, 3}}), poly(0x11, {{0, 0}, {30, -40}, {60, 0}, {90, 40}})};
  d.lines[1].extra = {1, 0, 1, 1};
  d.lines[1].extra_width = 1;
  rgnx::Ext ext;
  ext.subdivs[{0, 0}] = d;
  const trew::Tree t = one_subdiv();
  open_tree(t, ext);
  auto expect = [&](const std::vector<Pt>& pts) {
    std::vector<GEO_pos_semi> out;
    for (const Pt& p : pts) out.push_back(semi(t, p));
    return out;
  };
  auto equal = [](const std::vector<GEO_pos_semi>& a, const std::vector<GEO_pos_semi>& b, bool low_lat) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      const int32_t mask = low_lat ? ~0xFF : ~0;
      if (a[i].longitude != b[i].longitude || (a[i].latitude & mask) != (b[i].latitude & mask)) return false;
    }
    return true;
  };
  for (uint16_t i : {2, 1, 2, 3, 1}) {
    SCOPED_TRACE(i);
    ExtRoom r;
    MDB_attr_rec a{};
    ASSERT_EQ(area(i, r, kRoom, &a), 0);
    EXPECT_EQ(r.obj().type, 128 + i);
    EXPECT_TRUE(equal(r.points(), expect(d.areas[i - 1].points), false));
    EXPECT_EQ(a.kind, i == 2 ? 1 : 0);  // type 0x82 has no decoder row
  }
  for (uint16_t i : {2, 1, 2}) {
    SCOPED_TRACE(i);
    ExtRoom r;
    ASSERT_EQ(line(i, r), 0);
    EXPECT_EQ(r.obj().type, 64 + 0x10 + i - 1);
    EXPECT_TRUE(equal(r.points(), expect(d.lines[i - 1].points), i == 2));
    EXPECT_EQ(r.obj().extra, i == 2 ? 1 : 0);
  }

  ExtRoom r;
  ASSERT_EQ(area(2, r, 1), 0);
  ASSERT_EQ(r.obj().point_count, 1);
  const GEO_pos_semi first = semi(t, {-50, -50});
  EXPECT_TRUE(same(r.points()[0], first));
  EXPECT_EQ(r.obj().north, first.latitude);
  EXPECT_EQ(r.obj().west, first.longitude);
  ASSERT_EQ(area(1, r, 0), 0);
  EXPECT_EQ(r.obj().point_count, 0);
  ExtRoom small(2);
  EXPECT_EQ(area(1, small), 2);  // four points do not fit two
  ASSERT_EQ(area(2, r), 0);      // and the stream went on past it
}

// The auxiliary extra-precision entries of extended areas refine their
// points below the level's unit.
TEST_F(MdbExtObject, AuxiliaryRefinement) {
  rgnx::ExtData d;
  d.areas = {poly(0x01, {{0, 0}, {40, 0}, {40, 40}}), poly(0x02, {{1, 1}, {2, 2}})};
  d.areas[0].refine = {{1, 2}, {3, 0}, {0, 1}};
  const trew::Tree t = one_subdiv(0x10000000, 0x02000000, 2u << 11);  // two extra bits
  rgnx::Ext ext;
  ext.subdivs[{0, 0}] = d;
  open_tree(t, ext);
  for (uint16_t i : {1, 2, 1}) {
    SCOPED_TRACE(i);
    ExtRoom r;
    ASSERT_EQ(area(i, r), 0);
    const auto pts = r.points();
    ASSERT_EQ(pts.size(), d.areas[i - 1].points.size());
    for (size_t k = 0; k < pts.size(); ++k) {
      const GEO_pos_semi base = semi(t, d.areas[i - 1].points[k]);
      const Pt add = i == 1 ? d.areas[0].refine[k] : Pt{0, 0};
      EXPECT_EQ(pts[k].longitude, base.longitude + (add.lon << 6));
      EXPECT_EQ(pts[k].latitude, base.latitude + (add.lat << 6));
    }
  }
}

// Index 0, an index past the stream's last record and an empty stream are
// absent.
TEST_F(MdbExtObject, AbsentIndices) {
  rgnx::ExtData d;
  d.areas = {poly(0x01), poly(0x02)};
  d.points = {point(0x20)};
  rgnx::Ext ext;
  ext.subdivs[{0, 0}] = d;
  open_tree(one_subdiv(), ext);
  ExtRoom r;
  MDB_ext_point_rec p;
  EXPECT_EQ(area(0, r), 3);
  EXPECT_EQ(area(3, r), 3);
  EXPECT_EQ(area(2, r), 0);
  EXPECT_EQ(area(4095, r), 3);
  EXPECT_EQ(line(1, r), 3);
  EXPECT_EQ(pt(2, &p), 3);
  EXPECT_EQ(pt(1, &p), 0);
}

// The area callback: decision 0 skips the geometry; 2 decodes it and calls
// again; a non-zero answer ends the decode with it.
TEST_F(MdbExtObject, Callbacks) {
  rgnx::ExtData d;
  d.areas = {poly(0x01), poly(0x02)};
  rgnx::Ext ext;
  ext.subdivs[{0, 0}] = d;
  open_tree(one_subdiv(), ext);
  static std::vector<int> calls;
  static int answer;
  static int decide;
  MDB_set_poly_callback(&ctx_, MDB_CALLBACK_AREAS,
                        [](MDB_map_ctx*, int* decision, int mode, MDB_object_rec* rec, uint16_t, uint32_t user) {
                          EXPECT_EQ(mode, MDB_MODE_AREA);
                          EXPECT_EQ(user, 77u);
                          calls.push_back(*decision * 10 + rec->point_count);
                          if (*decision == 0) *decision = decide;
                          return answer;
                        },
                        77);
  struct Case {
    int decide, answer, rc;
    std::vector<int> calls;
  };
  const Case cases[] = {{0, 0, 0, {0}}, {2, 0, 0, {0, 23}}, {2, 5, 5, {0}}};
  for (const Case& c : cases) {
    calls.clear();
    decide = c.decide;
    answer = c.answer;
    ExtRoom r;
    EXPECT_EQ(area(1, r), c.rc);
    EXPECT_EQ(calls, c.calls);
  }
  MDB_set_poly_callback(&ctx_, MDB_CALLBACK_AREAS, nullptr, 0);
}

// A map whose RGN flag word has a bit of 1-4 hands the geometry to route
// calculation's reader; the least one knows the first point only.
TEST_F(MdbExtObject, RouteFormGeometry) {
  rgnx::ExtData d;
  d.lines = {poly(0x01, {{0, 0}, {10, 10}, {20, 0}})};
  rgnx::Ext ext;
  ext.subdivs[{0, 0}] = d;
  map_ = mapw::Map{};
  const trew::Tree t = one_subdiv();
  rgnx::build(t, ext, &map_);
  map_.rgn->flags |= 0x04;
  ASSERT_EQ(open_map(map_), 0);
  ExtRoom r;
  ASSERT_EQ(line(1, r), 0);
  ASSERT_EQ(r.obj().point_count, 1);
  EXPECT_TRUE(same(r.points()[0], semi(t, {0, 0})));

  struct Fake : MDB_route_geom_services {
    uint32_t length = 0;
    uint32_t decode(MDB_map_ctx*, uint32_t, uint32_t len, uint8_t bits, uint8_t, GEO_pos_semi* pts, uint32_t cap,
                    MDB_rect* b) override {
      length = len;
      EXPECT_EQ(bits, 24);
      EXPECT_GE(cap, 2u);
      pts[1] = GEO_pos_semi{pts[0].latitude + 1, pts[0].longitude + 1};
      *b = MDB_rect{pts[1].latitude, pts[1].longitude, pts[0].latitude, pts[0].longitude};
      return 2;
    }
  } fake;
  MDB_set_route_geom_services(&fake);
  ASSERT_EQ(line(1, r), 0);
  EXPECT_EQ(r.obj().point_count, 2);
  EXPECT_EQ(fake.length, rgnw::encode_geometry(d.lines[0].points, {}, {}, 0, false, true).bytes.size());
  EXPECT_EQ(r.obj().north, r.points()[1].latitude);
}

// The single-field readers.
TEST_F(MdbExtObject, ClassFields) {
  rgnx::Ext ext;
  ext.sections[0].allowed = 1;
  ext.sections[0].size_code = {{0, 1}};
  ext.sections[1].allowed = 1;
  ext.sections[1].size_code = {{0, 1}};
  ext.sections[2].allowed = 0x0F;
  ext.sections[2].size_code = {{3, 1}};
  rgnx::ExtData d;
  d.areas = {poly(0x01)};
  d.areas[0].fields = with_fields({{0, {0xC5, 0xAB}}});  // 0xABC5: bits 10-15 42, 0-5 5, 6-9 15
  d.lines = {poly(0x01)};
  d.lines[0].fields = with_fields({{0, {0xC5, 0x03}}});  // 0x03C5: bits 6-9 15, 0-5 5
  d.points = {point(0x20)};
  d.points[0].fields = with_fields({{3, {0x34, 0x12}}});
  ext.subdivs[{0, 0}] = d;
  open_tree(one_subdiv(), ext);
  ExtRoom r;
  ASSERT_EQ(area(1, r), 0);
  uint8_t a = 0, b = 0, c = 0;
  ASSERT_EQ(MDB_read_area_class(&ctx_, r.obj().attrs.slot[0], &a, &b, &c), 0);
  EXPECT_EQ(a, 42);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(c, 15);
  EXPECT_EQ(MDB_read_area_class(&ctx_, -1, &a, &b, &c), 1);
  EXPECT_EQ(MDB_read_area_class(&ctx_, 0, &a, &b, &c), 1);
  ASSERT_EQ(line(1, r), 0);
  ASSERT_EQ(MDB_read_line_class(&ctx_, r.obj().attrs.slot[0], &a, &b), 0);
  EXPECT_EQ(a, 15);
  EXPECT_EQ(b, 5);
  MDB_ext_point_rec p;
  ASSERT_EQ(pt(1, &p), 0);
  uint32_t v = 0;
  ASSERT_EQ(MDB_read_point_field(&ctx_, p.attrs.slot[2 - 1], &v), 0);  // point field 3 -> slot 2
  EXPECT_EQ(v, 0x1234u);

  // Size codes that do not fit the reader.
  ctx_.rgn_hdr.ext[1].words[MDB_EXT_WORD_SIZES] = 0;
  EXPECT_EQ(MDB_read_line_class(&ctx_, r.obj().attrs.slot[0], &a, &b), 1);
  ctx_.rgn_hdr.ext[0].words[MDB_EXT_WORD_SIZES] = 0;
  EXPECT_EQ(MDB_read_area_class(&ctx_, 100, &a, &b, &c), 1);
  ctx_.rgn_hdr.ext[2].words[MDB_EXT_WORD_SIZES] = 2u << 6;
  EXPECT_EQ(MDB_read_point_field(&ctx_, p.attrs.slot[1], &v), 1);
}

// Broken records: lengths and counts that run past their stream or section
// give 1 (never a read outside); a later decode starts afresh and meets the
// same answer.
TEST_F(MdbExtObject, BrokenRecords) {
  struct Case {
    const char* what;
    void (*edit)(rgnx::Ext*, mapw::Map*);
    int rc[3];  // areas 1, 2, 3
  };
  const Case cases[] = {
      {"stream length", [](rgnx::Ext* e, mapw::Map*) { e->subdivs[{0, 0}].areas[1].length = 200; }, {0, 1, 1}},
      {"attribute length",  // code 7: 63 data bytes that are not there
       [](rgnx::Ext* e, mapw::Map*) { e->subdivs[{0, 0}].areas[1].attr = {0xE0, 0x7F}; }, {0, 1, 1}},
      {"variable field",  // a field length of 127
       [](rgnx::Ext* e, mapw::Map* m) {
         if (m == nullptr) {
           e->sections[0].allowed = 1;
           e->sections[0].size_code = {{0, 3}};
           for (ExtPoly& a : e->subdivs[{0, 0}].areas) a.fields = Fields{};  // empty: its length byte last
           return;
         }
         const auto& areas = e->subdivs[{0, 0}].areas;
         const size_t at = rgnx::encode_poly(e->sections[0], areas[0]).size() +
                           rgnx::encode_poly(e->sections[0], areas[1]).size() - 1;
         m->rgn->ext[0].data[at] = 0xFF;
       },
       {0, 1, 1}},
      {"fixed bytes",  // the last record's fixed bytes cut short
       [](rgnx::Ext* e, mapw::Map*) {
         e->sections[0].fixed = 0x3F;
         e->subdivs[{0, 0}].areas[2].fixed = {0, 0, 0};
       },
       {0, 0, 1}},
      {"section size",
       [](rgnx::Ext*, mapw::Map* m) {
         if (m) m->rgn->pokes.push_back(mapw::poke32(29 + 4, 10));
       },
       {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rgnx::Ext ext;
    ext.subdivs[{0, 0}].areas = {poly(0x01), poly(0x02), poly(0x03)};
    c.edit(&ext, nullptr);
    map_ = mapw::Map{};
    rgnx::build(one_subdiv(), ext, &map_);
    c.edit(&ext, &map_);
    ASSERT_EQ(open_map(map_), 0);
    for (uint16_t i : {1, 2, 3, 3}) {
      ExtRoom r;
      EXPECT_EQ(area(i, r), c.rc[i - 1]) << i;
    }
  }
}

// The area walk yields the extended areas after the classic ones, through
// the area filter; extended lines come through MDB_decode_line with their
// type and label kept and no road.
TEST_F(MdbExtObject, WalkAndLineEntry) {
  trew::Tree t = one_subdiv();
  trew::Subdiv b = t.levels[0].subdivs[0];
  b.lon += 0x100000;
  t.levels[0].subdivs.push_back(b);
  rgnw::Poly classic;
  classic.type = 0x01;
  classic.label = 1;
  classic.points = {{0, 0}, {20, 0}, {20, 20}};
  t.levels[0].subdivs[0].data.areas = {classic};
  rgnx::Ext ext;
  ext.subdivs[{0, 0}].areas = {poly(0x10), poly(0x11)};
  ext.subdivs[{0, 1}].areas = {poly(0x12)};
  ext.subdivs[{0, 0}].lines = {poly(0x43)};
  ext.subdivs[{0, 0}].lines[0].subtype = 2;
  ext.subdivs[{0, 0}].lines[0].label = 0x000456;
  ext.subdivs[{0, 0}].lines[0].attr = rgnx::attr_record(0x85, {1});
  const trew::Placed placed = open_tree(t, ext);
  const uint16_t a = placed.number[0][0], c = placed.number[0][1];

  auto walk = [&]() {
    std::vector<std::pair<uint32_t, uint16_t>> got;
    ExtRoom r;
    int rc = MDB_walk_areas(&ctx_, &r.obj(), kRoom, nullptr);
    for (int guard = 0; rc == 0 && guard < 100; ++guard) {
      got.emplace_back(r.obj().id, r.obj().type);
      rc = MDB_walk_areas_step(&ctx_, &r.obj(), kRoom, nullptr);
    }
    EXPECT_EQ(rc, 3);
    return got;
  };
  const std::vector<std::pair<uint32_t, uint16_t>> all = {
      {MDB_obj_id_make(a, 1), 0x01}, {ext_id(1, a), 0x90}, {ext_id(2, a), 0x91}, {ext_id(1, c), 0x92}};
  EXPECT_EQ(walk(), all);
  const uint16_t wanted[] = {0x91, 0x92};
  ctx_.filters[MDB_CLASS_AREAS] = MDB_type_filter{wanted, 2, 1, nullptr};
  const std::vector<std::pair<uint32_t, uint16_t>> some = {{ext_id(2, a), 0x91}, {ext_id(1, c), 0x92}};
  EXPECT_EQ(walk(), some);

  ExtRoom r;
  MDB_attr_rec attrs;
  std::memset(&attrs, 0xEE, sizeof attrs);
  r.line.obj.id = ext_id(1, a);
  ASSERT_EQ(MDB_decode_line(&ctx_, &r.line, kRoom, &attrs), 0);
  EXPECT_EQ(r.line.obj.type, 64 + 0x43);
  EXPECT_EQ(r.line.obj.subtype, 2);
  EXPECT_EQ(r.line.obj.label, 0x456u);
  EXPECT_EQ(r.line.road_id, MDB_NO_ROAD);
  EXPECT_EQ(r.line.direction, 0u);
  EXPECT_EQ(attrs.kind, 1);  // kind 2 without the extended attribute readers
  EXPECT_EQ(MDB_attr_word(attrs, 1), 0u);
}

}  // namespace
