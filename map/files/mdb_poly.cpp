// Decoding classic RGN lines and areas by object id: record headers, the
// stream position, the type filter and callbacks, the geometry and the
// auxiliary extra-precision bits (see mdb_poly.h).
#include "map/files/mdb_poly.h"

#include <cstring>

#include "map/files/mdb_ext_object.h"
#include "map/files/mdb_geom.h"
#include "map/files/mdb_hdr_local.h"
#include "map/files/mdb_route_data_intf.h"
#include "map/files/mdb_subdiv.h"
#include "map/files/mdb_type_filter.h"

namespace {

// Masks a label word to its low 22 bits, the label offset; MDB_decode_area applies it so that bits
// 22 and 23 never reach an area's caller.
constexpr uint32_t kLabelMask = 0x3FFFFF;

// The context keeps callbacks as untyped pointers, indexed by slot (MDB_CALLBACK_LINES or
// MDB_CALLBACK_AREAS); this casts one back to the callback type.
MDB_poly_callback callback_of(const MDB_map_ctx* ctx, int slot) {
  return reinterpret_cast<MDB_poly_callback>(ctx->callbacks[slot]);
}

// The variable-length number at offset (1 to 4 bytes, its length in the
// lowest set bit of the first byte); *size gets its byte count.
int read_varlen(const MDB_subfile& sf, uint64_t offset, uint32_t* value, uint32_t* size) {
  uint8_t b[4] = {};
  if (const int rc = mdb_hdr::read_at(sf, offset, b, 1)) return rc;
  // When none of bits 0-2 of the first byte is set, the number takes four bytes.
  uint32_t n = 4;
  if (b[0] & 1) n = 1;
  else if (b[0] & 2) n = 2;
  else if (b[0] & 4) n = 3;
  if (n > 1) {
    if (const int rc = mdb_hdr::read_at(sf, offset + 1, b + 1, n - 1)) return rc;
  }
  // The length marker bits are shifted out. Example: first byte 0x06 has bit 1 set, so n is 2 and
  // the value is (0x06 >> 2) | b[1] << 6, that is 1 + 64 * b[1].
  switch (n) {
    case 1: *value = b[0] >> 1; break;
    case 2: *value = (b[0] >> 2) | uint32_t(b[1]) << 6; break;
    case 3: *value = (b[0] >> 3) | uint32_t(b[1]) << 5 | uint32_t(b[2]) << 13; break;
    default: *value = (b[0] >> 3) | uint32_t(b[1]) << 5 | uint32_t(b[2]) << 13 | uint32_t(b[3]) << 21; break;
  }
  *size = n;
  return 0;
}

// Stream indices are 1-based, like the index in an object id; index always names the record that
// the next header read will yield.
void restart(MDB_stream* s) {
  s->current = s->start;
  s->index = 1;
}

// The sum is taken in 64 bits so that a stream ending near the top of the 32-bit range cannot
// wrap.
bool at_end(const MDB_stream& s) { return uint64_t(s.current) >= uint64_t(s.start) + s.size; }

void clear_attrs(void* attrs) {
  // A null attrs pointer is allowed and leaves nothing to clear.
  if (attrs) std::memset(attrs, 0, MDB_ATTR_RECORD_SIZE);
}

}  // namespace

void MDB_set_poly_callback(MDB_map_ctx* ctx, int slot, MDB_poly_callback fn, uint32_t user) {
  // Slots other than 0 and 1 are ignored without any answer.
  if (slot < 0 || slot > 1) return;
  ctx->callbacks[slot] = reinterpret_cast<void*>(fn);
  ctx->callback_words[slot] = user;
}

GEO_pos_semi MDB_last_decoded_point(MDB_map_ctx* ctx) { return MDB_obj_state_of(ctx)->last_point; }

int MDB_next_poly_header(MDB_map_ctx* ctx, MDB_stream_kind kind, MDB_poly_header* hdr, MDB_stream_kind aux_kind) {
  MDB_obj_state* st = MDB_obj_state_of(ctx);
  MDB_stream* s = &st->streams[kind];
  MDB_stream* aux = &st->streams[aux_kind];
  if (at_end(*s)) return 3;

  hdr->aux_at = 0;
  hdr->aux_length = 0;
  uint32_t aux_next = aux->current;
  // The auxiliary entry is read first but committed only at the end, so an error in the main
  // header leaves both streams at their old positions.
  if (st->sub.extra_bits != 0) {
    const uint64_t at = uint64_t(ctx->rgn_ext[0]) + aux->current;
    uint32_t n = 0, size = 0;
    if (const int rc = read_varlen(ctx->rgn, at, &n, &size)) return rc;
    // The byte count and its bytes must lie within the auxiliary stream; otherwise the answer is
    // 1.
    if (uint64_t(aux->current) + size + n > uint64_t(aux->start) + aux->size) return 1;
    hdr->aux_at = static_cast<uint32_t>(at + size);
    hdr->aux_length = n;
    aux_next = aux->current + size + n;
  }

  // The record's RGN offset is the section's data offset, plus the subdivision's RGN offset, plus
  // the stream position.
  const uint64_t at = uint64_t(ctx->rgn_hdr.data_offset) + st->sub.rgn_offset + s->current;
  const uint64_t end = uint64_t(s->start) + s->size;
  const uint64_t left = end - s->current;
  if (left < 9) return 1;
  // The header size is known only after byte 0 is read, so ten bytes are read when the stream has
  // them and nine otherwise.
  const uint32_t want = left >= 10 ? 10 : 9;
  std::memset(hdr->bytes, 0, sizeof hdr->bytes);
  if (const int rc = mdb_hdr::read_at(ctx->rgn, at, hdr->bytes, want)) return rc;
  const bool two = (hdr->bytes[0] & 0x80) != 0;
  const uint32_t header = two ? 10 : 9;
  // Example: nine bytes left, with bit 7 of byte 0 set, needs a 10-byte header, so the answer is
  // 1.
  if (left < header) return 1;
  const uint32_t length = two ? uint32_t(hdr->bytes[8] | hdr->bytes[9] << 8) : hdr->bytes[8];
  // The +1 is the info byte. Example: a 9-byte header with length 20 makes a 30-byte record, so at
  // least 30 bytes must be left.
  if (header + uint64_t(length) + 1 > left) return 1;
  hdr->length = length + 1;
  hdr->info_at = static_cast<uint32_t>(at + header);
  s->current += header + length + 1;
  ++s->index;
  if (st->sub.extra_bits != 0) {
    aux->current = aux_next;
    ++aux->index;
  }
  return 0;
}

int MDB_decode_poly(MDB_map_ctx* ctx, MDB_stream_kind kind, MDB_object_rec* rec, uint16_t request,
                    MDB_stream_kind aux_kind) {
  rec->subtype = 0;
  MDB_obj_state* st = MDB_obj_state_of(ctx);
  const uint16_t n = MDB_obj_id_subdiv(rec->id);
  // The subdivision is loaded again when the id names another one; subdivision number 0 is always
  // reloaded.
  if (st->sub.number != n || n == 0) {
    if (const int rc = MDB_load_subdiv(ctx, n, false)) return rc;
  }
  if (const int rc = MDB_load_subdiv_streams(ctx)) return rc;
  MDB_stream* s = &st->streams[kind];
  MDB_stream* aux = &st->streams[aux_kind];
  if (s->size == 0) return 3;
  const uint16_t index = MDB_obj_id_index(rec->id);
  if (index == 0) return 3;
  // Going backwards restarts the auxiliary stream as well, so that its entries stay paired with
  // the records.
  if (index < s->index) {
    restart(s);
    restart(aux);
  }

  MDB_poly_header hdr{};
  // Headers are read until the stream index passes the target, so hdr ends up holding record
  // index. Example: index 3 on a fresh stream reads the headers of records 1, 2 and 3.
  while (s->index <= index) {
    if (const int rc = MDB_next_poly_header(ctx, kind, &hdr, aux_kind)) return rc;
  }

  const bool line = kind == MDB_STREAM_LINES;
  const MDB_subdiv_state& sub = st->sub;
  // Relative coordinates are in level units and are scaled by 32 - bits. Example: with 24 bits the
  // shift is 8, so rel_lat 10 adds 2560. The unsigned arithmetic wraps around the full circle.
  const int shift = 32 - sub.bits;
  const int16_t rel_lon = static_cast<int16_t>(hdr.bytes[4] | hdr.bytes[5] << 8);
  const int16_t rel_lat = static_cast<int16_t>(hdr.bytes[6] | hdr.bytes[7] << 8);
  // Without a points array the room is 0, so no geometry is stored.
  const uint32_t capacity = rec->points ? std::min<uint32_t>(request & MDB_REQ_CAPACITY, rec->capacity) : 0;
  GEO_pos_semi first{static_cast<int32_t>(uint32_t(sub.centre_lat) + (uint32_t(int32_t(rel_lat)) << shift)),
                     static_cast<int32_t>(uint32_t(sub.centre_lon) + (uint32_t(int32_t(rel_lon)) << shift))};

  rec->type = hdr.bytes[0] & 0x7F;
  rec->label = hdr.bytes[1] | uint32_t(hdr.bytes[2]) << 8 | uint32_t(hdr.bytes[3]) << 16;
  rec->point_count = 0;
  rec->attrs.kind = line ? MDB_ATTR_KIND_LINE : MDB_ATTR_KIND_AREA;
  for (int32_t& slot : rec->attrs.slot) slot = -1;
  rec->extra = 0;
  // Lines filter on bits 0-5 only, because bit 6 is the direction flag.
  const uint32_t filter_type = line ? (rec->type & 0x3F) : rec->type;
  const int slot = line ? MDB_CALLBACK_LINES : MDB_CALLBACK_AREAS;
  const int mode = line ? MDB_MODE_LINE : MDB_MODE_AREA;
  if (!MDB_type_filter_test(ctx->filter, filter_type, rec->subtype)) return 3;

  const MDB_poly_callback cb = callback_of(ctx, slot);
  const uint32_t user = ctx->callback_words[slot];
  // Decision 2 means "decode the geometry"; with no callback it stays 2.
  int decision = 2;
  if (cb) {
    decision = 0;
    if (const int rc = cb(ctx, &decision, mode, rec, request, user)) return rc;
    // If the callback leaves the decision at anything other than 2, the decode ends with 0 and no
    // geometry is read.
    if (decision != 2) return 0;
  }

  // last_point starts as the first point, so it is set even when no geometry is decoded.
  st->last_point = first;
  if (capacity > 1) {
    MDB_geom_state g{};
    g.ctx = ctx;
    g.offset = hdr.info_at;
    g.length = hdr.length;
    g.bits = sub.bits;
    g.first = first;
    // A line whose label bits 22 and 23 are both set carries one extra bit per point;
    // MDB_REQ_KEEP_EXTRA stores that bit in the points.
    if (line && (rec->label & 0xC00000) == 0xC00000)
      g.flags = (request & MDB_REQ_KEEP_EXTRA) ? (MDB_GEOM_EXTRA_BIT | MDB_GEOM_STORE_EXTRA) : MDB_GEOM_EXTRA_BIT;
    const uint32_t got = MDB_decode_geometry(&g, rec->points, capacity, 0);
    if (got == 0) return 2;
    rec->point_count = static_cast<uint16_t>(got);
    rec->north = g.bounds.north;
    rec->east = g.bounds.east;
    rec->south = g.bounds.south;
    rec->west = g.bounds.west;
    rec->extra = g.extra;
    st->last_point = g.last;
    // The points that fit stay stored, but a full room still answers 2.
    if (g.full) return 2;
  } else if (capacity == 1) {
    rec->points[0] = first;
    rec->point_count = 1;
    rec->north = rec->south = first.latitude;
    rec->east = rec->west = first.longitude;
  }

  if (sub.extra_bits != 0 && capacity != 0 && rec->point_count > 0) {
    // Only auxiliary modes 0 and 1 are decoded; modes 2 and 3 leave the base precision.
    const uint32_t aux_mode = ctx->rgn_ext[2] & 3;
    if (aux_mode <= 1) {
      MDB_geom_state g{};
      g.ctx = ctx;
      g.offset = hdr.aux_at;
      g.length = hdr.aux_length;
      g.bits = static_cast<uint8_t>(sub.bits + sub.extra_bits);
      g.extra_bits = sub.extra_bits;
      const uint32_t got = aux_mode == 0 ? MDB_decode_geometry(&g, rec->points, rec->point_count, 1)
                                         : MDB_decode_extra_geometry(&g, rec->points, rec->point_count);
      if (got == 0) return 2;
      rec->north = g.bounds.north;
      rec->east = g.bounds.east;
      rec->south = g.bounds.south;
      rec->west = g.bounds.west;
      // When the extra-precision pass yields one point fewer than the base pass, the count drops
      // to match it.
      if (got + 1 == rec->point_count) rec->point_count = static_cast<uint16_t>(got);
    }
  }

  // On this second call the decision is 2, and the callback's answer becomes the answer of the
  // decode.
  if (cb) return cb(ctx, &decision, mode, rec, request, user);
  return 0;
}

int MDB_decode_ext_object(MDB_map_ctx* ctx, MDB_stream_kind stream, MDB_object_rec* rec, uint16_t request,
                          void* attrs) {
  return MDB_ext_decode_object(ctx, stream, rec, request, attrs);
}

int MDB_decode_area(MDB_map_ctx* ctx, MDB_object_rec* rec, uint16_t request, void* attrs) {
  clear_attrs(attrs);
  int rc;
  if (MDB_obj_id_is_ext(rec->id))
    rc = MDB_decode_ext_object(ctx, MDB_STREAM_EXT_AREAS, rec, request, attrs);
  else
    rc = MDB_decode_poly(ctx, MDB_STREAM_AREAS, rec, request, MDB_STREAM_AUX_AREAS);
  // The mask is applied whatever rc is, also after an error.
  rec->label &= kLabelMask;
  return rc;
}

int MDB_decode_area_any(MDB_map_ctx* ctx, MDB_object_rec* rec, uint16_t request, void* attrs) {
  MDB_type_filter* saved = ctx->filter;
  ctx->filter = nullptr;
  const int rc = MDB_decode_area(ctx, rec, request, attrs);
  // The caller's filter is restored whatever the decode answered.
  ctx->filter = saved;
  return rc;
}

int MDB_decode_line(MDB_map_ctx* ctx, MDB_line_rec* line, uint16_t request, void* attrs) {
  clear_attrs(attrs);
  line->direction = 0;
  line->road_id = MDB_NO_ROAD;
  if (MDB_obj_id_is_ext(line->obj.id))
    return MDB_decode_ext_object(ctx, MDB_STREAM_EXT_LINES, &line->obj, request, attrs);
  const int rc = MDB_decode_poly(ctx, MDB_STREAM_LINES, &line->obj, request, MDB_STREAM_AUX_LINES);
  // The label word is split also when the points did not fit (rc 2).
  if (rc == 0 || rc == 2) MDB_line_split_label(line);
  return rc;
}

int MDB_decode_object(MDB_map_ctx* ctx, MDB_line_rec* line, uint16_t request, void* attrs) {
  // The filter is cleared and is not restored afterwards.
  ctx->filter = nullptr;
  if (!MDB_obj_id_is_route(line->obj.id)) return MDB_decode_line(ctx, line, request, attrs);
  clear_attrs(attrs);
  line->direction = 0;
  line->road_id = MDB_NO_ROAD;
  const uint16_t n = MDB_obj_id_subdiv(line->obj.id);
  MDB_obj_state* st = MDB_obj_state_of(ctx);
  if (st->sub.number != n || n == 0) {
    if (const int rc = MDB_load_subdiv(ctx, n, false)) return rc;
  }
  if (const int rc = MDB_load_subdiv_streams(ctx)) return rc;
  return MDB_route_data()->decode_line(ctx, MDB_obj_id_index(line->obj.id), line, request);
}
