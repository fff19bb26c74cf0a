// Walking a road's parts forwards and backwards, the NET road-id index and
// the road index sorted by label (see mdb_road.h).
#include <algorithm>
#include <bit>

#include "map/files/mdb_bits.h"
#include "map/files/mdb_hdr_local.h"
#include "map/files/mdb_poly.h"
#include "map/files/mdb_road.h"
#include "map/files/mdb_road_local.h"
#include "map/files/mdb_route_data_intf.h"
#include "map/files/mdb_subdiv.h"
#include "screens/search/utl_bsearch_intf.h"

namespace {

// The walker position as a signed number (0xFFFF: -1, before the first).
int32_t current(const MDB_road_rec* road) { return static_cast<int16_t>(road->current_part); }

// A road has a part-reference list only when its parts_count holds a real count. Without one, the
// list walkers answer 3 and MDB_road_part_index answers 1.
bool has_list(const MDB_road_rec* road) { return road->parts_count != MDB_ROAD_NO_COUNT; }

// Part reference i is read from parts_offset + 3 x i. For example, i = 2 reads at parts_offset +
// 6. The bytes are then turned into an object id.
int read_ref(MDB_map_ctx* ctx, const MDB_road_rec* road, uint32_t i, MDB_obj_id* id) {
  uint8_t ref[MDB_ROAD_LINE_REF_SIZE];
  if (const int rc = mdb_hdr::read_at(ctx->net, uint64_t(road->parts_offset) + 3ull * i, ref, sizeof ref)) return rc;
  *id = MDB_obj_id_from_road_ref(ref);
  return 0;
}

// The road-id index search key.
struct IndexSearch {
  // key is the road id being searched for; width is the bytes per index entry (1 to 4).
  MDB_map_ctx* ctx;
  uint32_t key;
  uint32_t width;
};

// Entry i lies at s4_offset + i x width and is read little-endian. Bytes beyond width stay zero
// from b's initialiser, so width 3 and i = 10 reads 3 bytes at s4_offset + 30.
int read_index_entry(MDB_map_ctx* ctx, uint32_t width, int32_t i, uint32_t* value) {
  uint8_t b[4] = {};
  const uint64_t at = uint64_t(ctx->net_hdr.s4_offset) + uint64_t(uint32_t(i)) * width;
  if (const int rc = mdb_hdr::read_at(ctx->net, at, b, width)) return rc;
  *value = b[0] | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return 0;
}

// The low two bits of hdr96 plus 1 give entry widths of 1 to 4 bytes.
uint32_t index_width(const MDB_map_ctx* ctx) { return (ctx->net_hdr.hdr96 & 3) + 1; }

}  // namespace

namespace mdb_road {

// Both lookups are cached on the road record: index_pos < 0 and link 0xFFFF mean "not yet found",
// so repeat calls skip them. The index position must be known first because find_link is keyed by
// it.
int find_routing_link(MDB_map_ctx* ctx, MDB_road_rec* road) {
  if (road->index_pos < 0) {
    uint32_t pos = 0;
    if (const int rc = MDB_road_find_index(ctx, road->id, &pos)) return rc;
    road->index_pos = static_cast<int32_t>(pos);
  }
  if (road->link == 0xFFFF) {
    uint16_t link = 0xFFFF, parts = 0;
    const int rc = MDB_route_data()->find_link(ctx, road->id, uint32_t(road->index_pos), &link,
                                                road->reversed ? &parts : nullptr);
    if (rc != 0) return rc;
    road->link = link;
    // Only reversed roads need the count, since the walkers then start from parts_count - 1 and
    // map n to parts_count - 1 - n.
    if (road->reversed) road->parts_count = parts;
  }
  return 0;
}

int decode_routing_part(MDB_map_ctx* ctx, MDB_road_rec* road, uint16_t i, MDB_line_rec* line, uint16_t request) {
  if (const int rc = find_routing_link(ctx, road)) return rc;
  return MDB_route_data()->decode_road_part(ctx, uint32_t(road->index_pos), road->link, i, line, request);
}

// i is absolute. Routing-data maps go to the route data reader, which answers 3 past the last
// part. Otherwise the reference list is bounds-checked against parts_count.
int decode_part(MDB_map_ctx* ctx, MDB_road_rec* road, uint16_t i, MDB_line_rec* line, uint16_t request) {
  if (MDB_road_parts_in_nod(ctx)) return decode_routing_part(ctx, road, i, line, request);
  if (!has_list(road) || i >= road->parts_count) return 3;
  if (const int rc = read_ref(ctx, road, i, &line->obj.id)) return rc;
  return MDB_decode_object(ctx, line, request, nullptr);
}

}  // namespace mdb_road

// Reads n references starting at the walker position, in walking order. For a reversed road with
// current 5 and n 3, it reads parts 3, 4 and 5, returns them as 5, 4, 3, and leaves the walker at
// 2.
int MDB_road_read_parts(MDB_map_ctx* ctx, MDB_road_rec* road, MDB_obj_id* ids, uint16_t n) {
  if (n == 0) return 0;
  if (!has_list(road)) return 3;
  const int32_t cur = current(road);
  const int32_t first = road->reversed ? cur - n + 1 : cur;
  // The first < 0 check also catches a walker already past the start (0xFFFF reads as -1).
  if (first < 0 || first + n > road->parts_count) return 3;
  for (uint16_t k = 0; k < n; ++k) {
    if (const int rc = read_ref(ctx, road, uint32_t(first + k), &ids[k])) return rc;
  }
  if (road->reversed) std::reverse(ids, ids + n);
  road->current_part = static_cast<uint16_t>(road->reversed ? cur - n : cur + n);
  return 0;
}

// Decodes the part under the walker, then steps it. A reversed walker stepping below part 0 stores
// 0xFFFF, which current() reads as -1, so the next call answers 3. A forward walker runs past
// parts_count, or past the route data's last part.
int MDB_road_next_part(MDB_map_ctx* ctx, MDB_road_rec* road, MDB_line_rec* line, uint16_t request) {
  const int32_t cur = current(road);
  if (cur < 0) return 3;
  int rc;
  if (MDB_road_parts_in_nod(ctx)) {
    rc = mdb_road::decode_routing_part(ctx, road, static_cast<uint16_t>(cur), line, request);
  } else {
    if (!has_list(road) || cur >= road->parts_count) return 3;
    if ((rc = read_ref(ctx, road, uint32_t(cur), &line->obj.id)) != 0) return rc;
    rc = MDB_decode_object(ctx, line, request, nullptr);
  }
  if (rc != 0) return rc;
  line->obj.id = 0xFFFFFFFFu;
  road->current_part = static_cast<uint16_t>(road->reversed ? cur - 1 : cur + 1);
  return 0;
}

// n counts in walking order. With 4 parts reversed, n 0 decodes part 3. On routing-data maps the
// link lookup runs first so that a reversed road's parts_count is filled in before it is used.
int MDB_road_get_part(MDB_map_ctx* ctx, MDB_road_rec* road, uint16_t n, MDB_line_rec* line, uint16_t request) {
  if (MDB_road_parts_in_nod(ctx)) {
    if (const int rc = mdb_road::find_routing_link(ctx, road)) return rc;
    if (road->reversed && n >= road->parts_count) return 3;
  } else if (!has_list(road) || n >= road->parts_count) {
    return 3;
  }
  const uint16_t i = road->reversed ? static_cast<uint16_t>(road->parts_count - 1 - n) : n;
  return mdb_road::decode_part(ctx, road, i, line, request);
}

// With a reversed road of 0 parts, parts_count - 1 wraps to 0xFFFF. The walker then reads as -1,
// and next_part answers 3.
int MDB_road_first_part(MDB_map_ctx* ctx, MDB_road_rec* road, MDB_line_rec* line, uint16_t request) {
  if (MDB_road_parts_in_nod(ctx)) {
    if (const int rc = mdb_road::find_routing_link(ctx, road)) return rc;
  }
  road->current_part = road->reversed ? static_cast<uint16_t>(road->parts_count - 1) : 0;
  return MDB_road_next_part(ctx, road, line, request);
}

// On routing-data maps, the line's subdivision and its streams must be loaded before the route
// data reader can name the part. Otherwise the list is scanned linearly against the id without its
// MDB_OBJ_ID_KEEP bits. The index is reported in walking order.
int MDB_road_part_index(MDB_map_ctx* ctx, MDB_road_rec* road, MDB_obj_id id, uint16_t* index) {
  if (MDB_road_parts_in_nod(ctx)) {
    if (const int rc = MDB_load_subdiv(ctx, MDB_obj_id_subdiv(id), false)) return rc;
    if (const int rc = MDB_load_subdiv_streams(ctx)) return rc;
    return MDB_route_data()->part_of_line(ctx, id, index);
  }
  if (!has_list(road)) return 1;
  for (uint32_t i = 0; i < road->parts_count; ++i) {
    MDB_obj_id part = 0;
    if (const int rc = read_ref(ctx, road, i, &part)) return rc;
    if (part == (id & ~(MDB_OBJ_ID_KEEP))) {
      *index = static_cast<uint16_t>(road->reversed ? road->parts_count - 1 - i : i);
      return 0;
    }
  }
  return 1;
}

// Serves as the comparator of UTL_bsearch_range: 0 equal, 1 key below the entry, 2 key above. A
// read failure also answers 2. Entries are masked to their width, e.g. 0xFFFF for width 2; the
// width ≥ 4 branch avoids a 32-bit shift.
int MDB_road_index_compare(void* search, int32_t index) {
  auto* s = static_cast<IndexSearch*>(search);
  uint32_t value = 0;
  if (read_index_entry(s->ctx, s->width, index, &value) != 0) return 2;
  value &= s->width >= 4 ? 0xFFFFFFFFu : (1u << (8 * s->width)) - 1;
  return s->key == value ? 0 : s->key < value ? 1 : 2;
}

int MDB_road_find_index(MDB_map_ctx* ctx, MDB_road_id road, uint32_t* index) {
  const uint32_t count = ctx->net_hdr.s4_count;
  // An empty index or a negative road id answers 1, and the search's upper bound is clamped to
  // INT32_MAX.
  if (count == 0 || road < 0) return 1;
  IndexSearch s{ctx, uint32_t(road), index_width(ctx)};
  int32_t first = 0;
  const int32_t equal = UTL_bsearch_range(MDB_road_index_compare, &s, 0, int32_t(std::min<uint32_t>(count, INT32_MAX)) - 1,
                                          &first);
  int32_t at = first;
  // When the search returns 0, the entry before first is taken and moved back to the first of a
  // run of equal entries. If first is already 0, there is no such entry and the call answers 1.
  if (equal == 0) {
    if (first == 0) return 1;
    at = first - 1;
    uint32_t value = 0;
    if (const int rc = read_index_entry(ctx, s.width, at, &value)) return rc;
    // The key becomes that entry's masked value, so the walk back compares against it rather than
    // the road id.
    s.key = value & (s.width >= 4 ? 0xFFFFFFFFu : (1u << (8 * s.width)) - 1);
    while (at > 0 && MDB_road_index_compare(&s, at - 1) == 0) --at;
  }
  *index = static_cast<uint32_t>(at);
  return 0;
}

// The defaults are set before any check, so every failure leaves no road, slot 0 and no city or
// postal code. In the classic layout, the 3 little-endian bytes hold the road in bits 0-21 and the
// label slot in bits 22-23. For example, bytes 05 00 40 give road 5, slot 1.
int MDB_read_road_index_entry(MDB_map_ctx* ctx, const MDB_subfile& sf, uint32_t n, MDB_road_index_entry* out) {
  const MDB_net_block& net = ctx->net_hdr;
  out->label_slot = 0;
  out->road = MDB_NO_ROAD;
  out->city = -1;
  out->postal_code = -1;
  if (net.s3_offset == 0 || net.s3_rec_size == 0 || n >= net.s3_count) return 1;
  if (!MDB_road_parts_in_nod(ctx)) {
    uint8_t b[3];
    if (const int rc = mdb_hdr::read_at(sf, uint64_t(net.s3_offset) + uint64_t(n) * net.s3_rec_size, b, 3))
      return rc;
    const uint32_t v = b[0] | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
    out->road = static_cast<MDB_road_id>(v & 0x3FFFFF);
    out->label_slot = static_cast<uint8_t>(v >> 22);
    return 0;
  }
  // Bit-packed: 2 bits label slot, the road id, a postal-code index and a
  // city index, each as wide as its largest value needs.
  const uint32_t e = static_cast<uint32_t>(std::bit_width(net.hdr75 < 32 ? net.hdr71 >> net.hdr75 : 0u));
  const uint32_t g = static_cast<uint32_t>(std::bit_width(ctx->lbl_hdr.sect[8].count));
  const uint32_t f = static_cast<uint32_t>(std::bit_width(ctx->lbl_hdr.sect[4].count));
  // s3_rec_size counts bits in this layout. A record narrower than its fields is bad data: widths
  // e 14, g 10 and f 9 need 2 + 33 = 35 bits.
  if (2 + e + g + f > net.s3_rec_size) return 1;
  // Record n starts at bit n x size. With size 35 and n = 3, that is bit 105, meaning byte 13, bit
  // 1, after s3_offset.
  const uint64_t bit = uint64_t(n) * net.s3_rec_size;
  const uint64_t at = net.s3_offset + bit / 8;
  if (at > 0x7FFFFFFFu) return 1;
  MDB_bits bits{};
  if (MDB_bits_open(sf.ptr, sf.mode, static_cast<uint32_t>(at), static_cast<uint32_t>(bit % 8), &bits)) return 1;
  uint32_t slot = 0, road = 0, postal = 0, city = 0;
  // A zero-width field is not read and stays 0, so an empty postal-code or city section yields -1
  // below.
  if (MDB_bits_read(&bits, &slot, 2) || (e && MDB_bits_read(&bits, &road, e)) ||
      (g && MDB_bits_read(&bits, &postal, g)) || (f && MDB_bits_read(&bits, &city, f)))
    return 1;
  out->label_slot = static_cast<uint8_t>(slot);
  out->road = static_cast<MDB_road_id>(road & 0x7FFFFFFF);
  out->postal_code = postal == 0 ? -1 : static_cast<int32_t>(postal);
  out->city = city == 0 ? -1 : static_cast<int32_t>(city);
  return 0;
}
