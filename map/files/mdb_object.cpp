// The decoded-line fix-ups of classic lines, and the packing of the owners'
// class-specific records into 16-byte object references. Reference bytes are
// part of the type (references are stored and compared as 16-byte blocks), so
// every field is written at its byte position, little-endian.
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "map/files/mdb_object.h"

static_assert(std::is_trivially_copyable_v<MDB_obj_ref>);
static_assert(offsetof(MDB_obj_ref, map) == 0 && offsetof(MDB_obj_ref, id) == 4);
static_assert(offsetof(MDB_obj_ref, obj_class) == 8 && offsetof(MDB_obj_ref, class_bytes) == 9);

namespace {

// Little-endian reads of the source record and writes into the reference.
uint32_t word(const uint8_t* src, int k) {
  const uint8_t* p = src + 4 * k;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t half(const uint8_t* src, int n) { return uint16_t(src[n] | src[n + 1] << 8); }

void put32(uint8_t* out, int n, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[n + i] = uint8_t(v >> (8 * i));
}
void put16(uint8_t* out, int n, uint16_t v) {
  out[n] = uint8_t(v);
  out[n + 1] = uint8_t(v >> 8);
}

// A semicircle coordinate at 24-bit precision: its top byte and the 16 bits
// below it.
void put_coord(uint8_t* out, int top_at, int low_at, uint32_t v) {
  out[top_at] = uint8_t(v >> 24);
  put16(out, low_at, uint16_t(v >> 8));
}

// Classes 3, 13 and 15: the position of words 1 and 2, low 8 bits dropped.
void put_position(uint8_t* out, const uint8_t* src) {
  put_coord(out, 9, 12, word(src, 1));
  put_coord(out, 10, 14, word(src, 2));
}

// Whether the map has a road section in either NET form.
bool has_road_section(const MDB_map_ctx* map) {
  return map->net_hdr.s1_size != 0 || map->net_hdr.hdr71 != 0;
}

}  // namespace

void MDB_line_rec_clear(MDB_line_rec* line) {
  line->direction = 0;
  line->road_id = MDB_NO_ROAD;
  line->obj.attrs.kind = MDB_ATTR_KIND_LINE;
  for (int32_t& s : line->obj.attrs.slot) s = -1;
}

void MDB_line_split_label(MDB_line_rec* line) {
  MDB_object_rec& o = line->obj;
  if (o.label & 0x800000) {
    line->road_id = static_cast<MDB_road_id>(o.label & 0x3FFFFF);
    o.label = 0xFFFFFFFF;
  } else {
    o.label &= 0x3FFFFF;
  }
  line->direction = (o.type >> 6) & 1;
  o.type &= 0x3F;
}

int MDB_convert_obj_ref(int obj_class, MDB_obj_ref* ref, const uint8_t source[MDB_OBJ_SOURCE_SIZE],
                        const MDB_map_ctx* map) {
  uint8_t out[16] = {};
  const uint8_t* s = source;
  put32(out, 0, word(s, 0));
  int result = 0;
  switch (obj_class) {
    case 1: {
      uint32_t id = word(s, 3);
      if (s[17] & 0x04) id |= 0x80000000u;
      else id &= 0x7FFFFFFFu;
      put32(out, 4, id);
      out[8] = 1;
      out[9] = uint8_t((s[16] & 0x1F) + ((s[17] & 3) << 5) + (s[19] << 7));
      put16(out, 10, half(s, 20));
      put32(out, 12, (word(s, 6) & 0x0FFFFFFF) + (uint32_t(s[18]) << 28));
      break;
    }
    case 3:
    case 13:
      put32(out, 4, word(s, 3));
      out[8] = uint8_t(obj_class);
      put_position(out, s);
      break;
    case 5:
    case 8:
    case 12:
    case 14:
    case 18:
    case 20:
    case 32:
      put32(out, 4, word(s, 3));
      out[8] = uint8_t(obj_class);
      break;
    case 15:
    case 30: {
      put32(out, 4, word(s, 3));
      out[8] = 15;
      uint8_t b = s[20] & 0x0F;
      if (map != nullptr && !has_road_section(map)) b = uint8_t(b + (map->level << 4));
      out[11] = b;
      put_position(out, s);
      break;
    }
    case 31:
    case 33: {
      uint32_t id = word(s, 1);
      out[8] = uint8_t(obj_class);
      out[9] = s[20];
      if (obj_class == 33 || word(s, 3) == 0xFFFFFFFFu) {
        put_coord(out, 10, 12, word(s, 4) + 128);
      } else {
        put16(out, 12, uint16_t(word(s, 3)));
        out[10] = s[14];
        if (s[21] != 0) id |= 1u << 22;
      }
      put_coord(out, 11, 14, word(s, 2) + 128);
      static const int kBits[6] = {23, 24, 25, 26, 27, 30};
      for (int i = 0; i < 6; ++i)
        if (s[22 + i] != 0) id |= 1u << kBits[i];
      id |= uint32_t(s[28]) << 28;
      put32(out, 4, id);
      break;
    }
    case 42: {
      uint32_t id = word(s, 1) & ~0x7FC00000u;
      id |= uint32_t(s[12] & 0x1F) << 22;
      id |= uint32_t(s[13] & 0x07) << 27;
      id |= uint32_t(s[14] & 0x01) << 30;
      put32(out, 4, id);
      out[8] = 42;
      put16(out, 12, uint16_t(word(s, 2)));
      out[9] = s[10];
      put16(out, 14, uint16_t(word(s, 4)));
      out[10] = s[18];
      break;
    }
    case 43:
      put32(out, 4, (word(s, 1) & 0xFFFF0000u) + half(s, 10));
      out[8] = 43;
      out[9] = s[20];
      out[10] = uint8_t(word(s, 1) >> 8);
      out[11] = uint8_t(word(s, 2) >> 8);
      put32(out, 12, word(s, 4));
      break;
    default:
      std::memset(out, 0, sizeof out);
      put32(out, 4, 0xFFFFFFFFu);
      result = 1;
      break;
  }
  std::memcpy(ref, out, sizeof out);
  return result;
}
