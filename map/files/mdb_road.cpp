// Reading NET road records: the classic record with its part lists and the
// bytes stored before it, the bit-packed record, and the road's bounds from
// its parts (see mdb_road.h).
#include "map/files/mdb_road.h"

#include <algorithm>

#include "map/files/mdb_bits.h"
#include "map/files/mdb_hdr_local.h"
#include "map/files/mdb_poly.h"
#include "map/files/mdb_rect.h"
#include "map/files/mdb_road_local.h"

namespace {

constexpr uint32_t kMaxRecord = 46;  // four labels with extras, flags, length, nine 2-byte counts
constexpr uint32_t kMaxBefore = 7;   // attribute bytes, label nibbles and fields
// One part list per level at most; a record announcing more is bad data.
constexpr int kMaxLists = MDB_LEVELS;

// Little-endian 24-bit value of the three bytes at p.
uint32_t u24(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

// Resets every field but the id the caller set; labels -1, world bounds and no attribute, so a
// record that fails partway leaves defined values.
void clear_road(MDB_map_ctx* ctx, MDB_road_rec* road, bool reversed) {
  const MDB_road_id id = road->id;
  *road = MDB_road_rec{};
  road->id = id;
  for (MDB_road_label& l : road->labels) l = MDB_road_label{-1, -1};
  road->attr = MDB_ROAD_NO_ATTR;
  road->highest_level = ctx->tre_hdr.min_level;
  road->reversed = reversed ? 1 : 0;
  road->link = 0xFFFF;
  road->index_pos = -1;
  road->tail_value = -1;
  mdb_road::world_bounds(road);
}

// Rounds a coordinate down or up to a multiple of k (a power of two),
// longitudes wrapping.
uint32_t align_down(uint32_t v, uint32_t k) { return v & ~(k - 1); }
// With k = 0x100: align_up(0x1201) = 0x1300, align_up(0x1200) = 0x1200; align_down(0x12FF) =
// 0x1200.
uint32_t align_up(uint32_t v, uint32_t k) { return (v + k - 1) & ~(k - 1); }

// Bounds of a road of several parts: the rectangle of the points whose
// distances to the first point of the first part and the last point of the
// last part add up to the road's length.
int bounds_from_parts(MDB_map_ctx* ctx, MDB_road_rec* road, MDB_line_rec* out, uint16_t request) {
  // No parts: the world bounds from clear_road stay.
  if (road->list0_count == 0) return 0;
  const uint16_t last = static_cast<uint16_t>(road->list0_count - 1);
  MDB_rect r{};
  // A single part gives its own decoded bounds; a result of 2 is taken like 0 as long as points
  // came back.
  if (road->list0_count == 1) {
    const int rc = mdb_road::decode_list0_part(ctx, road, 0, out, request);
    if (rc != 0 && rc != 2) return rc;
    if (out->obj.point_count == 0) return 0;
    r = MDB_rect{out->obj.north, out->obj.east, out->obj.south, out->obj.west};
  } else {
    // Only the far end point is wanted, so a two-slot buffer on the stack is enough; the point
    // comes from the context's last decoded point, read at once before part 0 is decoded.
    GEO_pos_semi room[2];
    MDB_line_rec far{};
    far.obj.points = room;
    far.obj.capacity = 2;
    int rc = mdb_road::decode_list0_part(ctx, road, last, &far, 2);
    if (rc != 0 && rc != 2) return rc;
    const GEO_pos_semi end = MDB_last_decoded_point(ctx);
    rc = mdb_road::decode_list0_part(ctx, road, 0, out, 1);
    if (rc != 0 && rc != 2) return rc;
    if (out->obj.point_count == 0) return 0;
    // The road length is clamped to INT32_MAX so the ellipse distance stays a valid signed value.
    r = MDB_segment_rect(out->obj.points[0], end, static_cast<int32_t>(std::min<uint32_t>(road->length, INT32_MAX)));
  }
  // Pads each side by one grid step of 2^(32 - bits) and rounds outward; with bits 24, k = 256 and
  // a north of 0x1234 becomes 0x1334, then 0x1400. Bits of 0 or 32 and above would make the shift
  // undefined, so they skip the padding.
  const uint8_t bits = ctx->tre_hdr.level_bits[std::min<int>(ctx->level, MDB_LEVELS - 1)];
  if (bits > 0 && bits < 32) {
    // k divides 2^32, so rounding the 32-bit patterns rounds the signed
    // values; latitudes stay far from the wrap.
    const uint32_t k = 1u << (32 - bits);
    r.north = static_cast<int32_t>(align_up(uint32_t(r.north) + k, k));
    r.south = static_cast<int32_t>(align_down(uint32_t(r.south) - k, k));
    r.east = static_cast<int32_t>(align_up(uint32_t(r.east) + k, k));
    r.west = static_cast<int32_t>(align_down(uint32_t(r.west) - k, k));
  }
  road->north = r.north;
  road->east = r.east;
  road->south = r.south;
  road->west = r.west;
  return 0;
}

// A bit reader over the packed road section that knows its byte position.
struct PackedReader {
  // Set by the aggregate initialiser before open is called.
  MDB_map_ctx* ctx;
  MDB_bits bits{};
  uint64_t start = 0;     // byte offset the reader was opened at
  uint64_t used = 0;      // bits read since
  uint64_t end = 0;       // end of the section
  // Offsets past the section or above 2^31 - 1 are refused, since MDB_bits_open takes a 32-bit
  // offset.
  bool open(uint64_t at) {
    if (at >= end || at > 0x7FFFFFFFu) return false;
    start = at;
    used = 0;
    return MDB_bits_open(ctx->net.ptr, ctx->net.mode, static_cast<uint32_t>(at), 0, &bits) == 0;
  }
  // Bits used round up to whole bytes: start 100 with 13 bits used gives 102.
  uint64_t pos() const { return start + (used + 7) / 8; }
  // A zero-width field yields 0 without touching the stream; otherwise the read fails when its
  // last bit lies past the section end.
  bool get(uint32_t n, uint32_t* v) {
    if (n == 0) {
      *v = 0;
      return true;
    }
    if (MDB_bits_read(&bits, v, n) != 0) return false;
    used += n;
    return start * 8 + used <= end * 8;
  }
  // A variable-length count and the bytes it counts: the bytes' offset.
  bool block(uint32_t* offset) {
    // Same varlen format as the RGN length prefixes: the lowest set bit of the first byte gives 0
    // to 3 extra bytes. First byte 0x05 gives a count of 2; 0x06 gives 1 | rest << 6.
    uint32_t first = 0, n = 0;
    if (!get(8, &first)) return false;
    uint32_t extra = (first & 1) ? 0 : (first & 2) ? 1 : (first & 4) ? 2 : 3;
    uint32_t rest = 0;
    if (extra && !get(8 * extra, &rest)) return false;
    switch (extra) {
      case 0: n = first >> 1; break;
      case 1: n = (first >> 2) | rest << 6; break;
      default: n = (first >> 3) | rest << 5; break;
    }
    *offset = static_cast<uint32_t>(pos());
    const uint64_t next = pos() + n;
    if (next > end) return false;
    // A block ending exactly at the section end cannot be reopened there, since open refuses it,
    // so used is advanced instead and any further read fails the end check.
    if (next == end) {
      used += 8ull * n;
      return true;
    }
    // Reopening after the counted bytes skips them.
    return open(next);
  }
};

}  // namespace

namespace mdb_road {

// Latitudes run from -2^30 to 2^30; the span from INT32_MIN east to INT32_MAX has unsigned width
// 0xFFFFFFFF, so every longitude passes MDB_lon_in_span.
void world_bounds(MDB_road_rec* road) {
  road->north = 0x40000000;
  road->east = INT32_MAX;
  road->south = static_cast<int32_t>(0xC0000000);
  road->west = INT32_MIN;
}

// Part i of list 0: past the count it answers 3; when the parts live in NOD the routing decoder
// takes over; otherwise the line reference sits at a 3-byte stride.
int decode_list0_part(MDB_map_ctx* ctx, MDB_road_rec* road, uint16_t i, MDB_line_rec* line, uint16_t request) {
  if (i >= road->list0_count) return 3;
  if (MDB_road_parts_in_nod(ctx)) return decode_routing_part(ctx, road, i, line, request);
  uint8_t ref[MDB_ROAD_LINE_REF_SIZE];
  if (const int rc = mdb_hdr::read_at(ctx->net, uint64_t(road->list0_offset) + 3ull * i, ref, sizeof ref)) return rc;
  line->obj.id = MDB_obj_id_from_road_ref(ref);
  return MDB_decode_object(ctx, line, request, nullptr);
}

}  // namespace mdb_road

// Both NOD header fields must be non-zero.
bool MDB_road_parts_in_nod(const MDB_map_ctx* ctx) { return ctx->nod.hdr117 != 0 && ctx->nod.hdr121 != 0; }

int MDB_read_object(MDB_map_ctx* ctx, MDB_road_rec* road, bool reversed, MDB_line_rec* out, uint16_t request) {
  clear_road(ctx, road, reversed);
  const MDB_net_block& net = ctx->net_hdr;
  // A non-zero packed section offset and size (hdr67, hdr71) switch to the bit-packed format.
  if (net.hdr67 != 0 && net.hdr71 != 0) return MDB_read_object_packed(ctx, road, reversed);
  if (road->id == MDB_NO_ROAD || road->id < 0) return 3;
  const uint64_t offset = MDB_road_offset(road->id, net.s1_shift);
  if (offset >= net.s1_size) return 3;
  const uint64_t pos = uint64_t(net.s1_offset) + offset;
  const uint64_t end = uint64_t(net.s1_offset) + net.s1_size;

  uint8_t b[kMaxRecord] = {};
  // At most 46 bytes are read, fewer near the section end; every field below checks against n.
  const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kMaxRecord, end - pos));
  if (const int rc = mdb_hdr::read_at(ctx->net, pos, b, n)) return rc;

  uint32_t at = 0;
  int labels = 0;
  // Each label is a 24-bit word: bits 0-21 the offset, bit 22 an extra 3-byte word follows, bit 23
  // the last label; 0x800123 gives offset 0x123 and ends the list.
  for (; labels < MDB_ROAD_LABELS;) {
    if (at + 3 > n) return 1;
    const uint32_t v = u24(b + at);
    at += 3;
    MDB_road_label& l = road->labels[labels++];
    l.offset = static_cast<int32_t>(v & 0x3FFFFF);
    if (v & 0x400000) {
      if (at + 3 > n) return 1;
      l.extra = static_cast<int32_t>(u24(b + at));
      at += 3;
    }
    if (v & 0x800000) break;
  }
  if (at + 4 > n) return 1;
  const uint8_t flags = b[at++];
  // The stored length is taken in units of 256.
  road->length = u24(b + at) << 8;
  at += 3;
  road->flag_a = (flags >> 1) & 1;
  // Flags b and c also need their NET header bits.
  road->flag_b = (flags & 0x08) && (net.hdr55 & 2) ? 1 : 0;
  road->flag_c = (flags & 0x10) && net.hdr53 != 0 ? 1 : 0;
  road->flag_d = (flags >> 5) & 1;
  road->flag_e = (flags >> 6) & 1;

  uint16_t counts[kMaxLists] = {};
  int lists = 0;
  // Flag bit 0 picks 2-byte counts (15 bits, bit 15 the last) over 1-byte counts (7 bits, bit 7
  // the last); bytes 0x03 0x82 give counts 3 and 2.
  for (bool last = false; !last;) {
    if (lists >= kMaxLists) return 1;
    if (flags & 1) {
      if (at + 2 > n) return 1;
      const uint16_t v = static_cast<uint16_t>(b[at] | b[at + 1] << 8);
      at += 2;
      counts[lists++] = v & 0x7FFF;
      last = (v & 0x8000) != 0;
    } else {
      if (at + 1 > n) return 1;
      counts[lists++] = b[at] & 0x7F;
      last = (b[at++] & 0x80) != 0;
    }
  }
  // The 3-byte part references follow the counts, all lists back to back; each must fit in section
  // 1.
  const uint64_t refs = pos + at;
  uint64_t total = 0;
  for (int k = 0; k < lists; ++k) total += counts[k];
  if (refs + 3 * total > end) return 1;

  road->lists = static_cast<uint16_t>(lists);
  road->list0_offset = static_cast<uint32_t>(refs);
  road->list0_count = counts[0];
  road->parts_end = static_cast<uint32_t>(refs + 3 * total);
  // The level's list c starts after the references of the earlier lists: counts {4, 2} with c = 1
  // give parts_offset refs + 12 and parts_count 2. When c is not a stored list, parts_count stays
  // 0.
  const int level = std::min<int>(ctx->level, MDB_LEVELS - 1);
  const uint8_t c = net.level_index[level];
  uint64_t skip = 0;
  if (c < lists) {
    for (int k = 0; k < c; ++k) skip += counts[k];
    road->parts_count = counts[c];
  }
  road->parts_offset = static_cast<uint32_t>(refs + 3 * skip);
  // Ends at the highest level whose list is stored; 0xFF marks a level without one.
  for (int z = 0; z < MDB_LEVELS; ++z)
    if (net.level_index[z] != 0xFF && net.level_index[z] < lists) road->highest_level = static_cast<uint8_t>(z);
  road->current_part = reversed ? static_cast<uint16_t>(road->parts_count - 1) : 0;

  // The bytes stored before the record, nearest first.
  uint8_t before[kMaxBefore] = {};
  // The preceding bytes are placed at the buffer's end so prev walks backwards from the record,
  // taking no more than the sub-file holds before pos.
  const uint32_t back = static_cast<uint32_t>(std::min<uint64_t>(kMaxBefore, pos));
  uint32_t k = 0;  // bytes taken so far
  auto prev = [&](uint8_t* v) {
    if (k >= back) return false;
    *v = before[kMaxBefore - 1 - k++];
    return true;
  };
  // Needed for the attribute byte (flag bit 2 clear) or the extra byte s (flag bit 7).
  const bool need_before = !(flags & 0x04) || (flags & 0x80);
  if (need_before && back > 0) {
    if (const int rc = mdb_hdr::read_at(ctx->net, pos - back, before + kMaxBefore - back, back)) return rc;
  }
  if (!(flags & 0x04) && !prev(&road->attr)) return 1;
  // In s, bit 1 is flag_f, bit 0 announces label nibble bytes, bits 2-3 a per-label field width in
  // 2-bit steps.
  if (flags & 0x80) {
    uint8_t s = 0;
    if (!prev(&s)) return 1;
    road->flag_f = (s >> 1) & 1;
    if (s & 1) {
      uint8_t near = 0, far = 0;
      if (!prev(&near)) return 1;
      // With three or more labels two nibble bytes follow; the farther one holds labels 0 and 1.
      if (labels >= 3) {
        if (!prev(&far)) return 1;
        road->label_nibbles[0] = far & 0x0F;
        road->label_nibbles[1] = far >> 4;
        road->label_nibbles[2] = near & 0x0F;
        road->label_nibbles[3] = near >> 4;
      } else {
        road->label_nibbles[0] = near & 0x0F;
        road->label_nibbles[1] = near >> 4;
      }
    }
    // Width 4 with 3 labels needs 12 bits, so 2 bytes joined little-endian, label i taking bits 4i
    // to 4i + 3.
    const uint32_t width = 2u * ((s >> 2) & 3);
    if (width != 0) {
      const uint32_t bytes = (width * labels + 7) / 8;
      uint32_t packed = 0;
      for (uint32_t i = 0; i < bytes; ++i) {
        uint8_t v = 0;
        if (!prev(&v)) return 1;
        packed |= uint32_t(v) << (8 * i);
      }
      for (int i = 0; i < labels; ++i) road->label_fields[i] = (packed >> (width * i)) & ((1u << width) - 1);
    }
  }

  // Bounds are computed only when a line buffer and a request are given; otherwise the world
  // bounds stay.
  if (out != nullptr && request != 0) return bounds_from_parts(ctx, road, out, request);
  return 0;
}

int MDB_read_object_packed(MDB_map_ctx* ctx, MDB_road_rec* road, bool reversed) {
  clear_road(ctx, road, reversed);
  const MDB_net_block& net = ctx->net_hdr;
  if (road->id == MDB_NO_ROAD || road->id < 0) return 3;
  // Packed records are located by the hdr75 shift and must start inside the hdr71 bytes at hdr67.
  const uint64_t offset = MDB_road_offset(road->id, net.hdr75);
  if (offset >= net.hdr71) return 3;
  PackedReader r{ctx};
  r.end = uint64_t(net.hdr67) + net.hdr71;
  if (!r.open(uint64_t(net.hdr67) + offset)) return 1;

  uint32_t flags = 0, v = 0;
  if (!r.get(8, &flags)) return 1;
  // Flag bit 0: a label list in 24-bit words; else one label at offset 0. k is the first label
  // without bit 22; 0x400000-marked first label then a clear one gives k = 1 and attr NO_ATTR | 2.
  int labels = 1;
  if (flags & 1) {
    labels = 0;
    int k = MDB_ROAD_LABELS;
    while (labels < MDB_ROAD_LABELS) {
      if (!r.get(24, &v)) return 1;
      road->labels[labels].offset = static_cast<int32_t>(v & 0x3FFFFF);
      if (!(v & 0x400000) && k == MDB_ROAD_LABELS) k = labels;
      ++labels;
      if (v & 0x800000) break;
    }
    if (k != 0) road->attr = static_cast<uint8_t>(MDB_ROAD_NO_ATTR | (k + 1));
  } else {
    road->labels[0].offset = 0;
  }
  // Flag bit 1: a counted block whose data offset goes to parts_end.
  if (flags & 0x02) {
    road->flag_c = 1;
    if (!r.block(&road->parts_end)) return 1;
  }
  road->flag_g = (flags >> 2) & 1;
  road->flag_f = (flags >> 3) & 1;
  road->flag_d = (flags >> 4) & 1;
  road->flag_e = 1;
  // Tail byte: bit 0 a 4-bit nibble per label, bits 1-2 the field width, bit 3 a 24-bit value,
  // bits 4 and 5 byte-aligned blocks, bits 6-7 the tail kind.
  if (flags & 0x20) {
    road->tail_offset = static_cast<uint32_t>(r.pos());
    uint32_t tail = 0;
    if (!r.get(8, &tail)) return 1;
    if (tail & 1) {
      for (int i = 0; i < labels; ++i) {
        if (!r.get(4, &v)) return 1;
        road->label_nibbles[i] = static_cast<uint8_t>(v);
      }
    }
    const uint32_t width = 2u * ((tail >> 1) & 3);
    for (int i = 0; width != 0 && i < labels; ++i) {
      if (!r.get(width, &v)) return 1;
      road->label_fields[i] = static_cast<uint8_t>(v);
    }
    if (tail & 0x08) {
      if (!r.get(24, &v)) return 1;
      road->tail_value = static_cast<int32_t>(v);
    }
    if (tail & 0x10) {
      // Blocks start on a whole byte.
      if (r.used % 8 && !r.get(8 - r.used % 8, &v)) return 1;
      if (!r.block(&road->blocks[0])) return 1;
    }
    if (tail & 0x20) {
      if (r.used % 8 && !r.get(8 - r.used % 8, &v)) return 1;
      if (!r.block(&road->blocks[1])) return 1;
    }
    road->tail_kind = static_cast<uint8_t>(tail >> 6);
  }
  // Packed records carry no bounds or part counts, so the map's bounds and MDB_ROAD_NO_COUNT stand
  // in for them.
  road->north = ctx->bounds.north;
  road->east = ctx->bounds.east;
  road->south = ctx->bounds.south;
  road->west = ctx->bounds.west;
  road->parts_count = MDB_ROAD_NO_COUNT;
  road->current_part = 0;
  return 0;
}
