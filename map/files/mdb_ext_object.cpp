// Decoding extended lines and areas by object id: the record with its label,
// attribute record, field block and fixed bytes, the size test of areas, the
// callbacks, the geometry and the extra-precision bits (see
// mdb_ext_object.h).
//
// The extended stream of the kind moves forward one whole record at a time:
// each record is read to its end (its length is the sum of its parts), so a
// decode of the id that follows the last one read costs one record.
#include <algorithm>
#include <iterator>

#include "map/files/mdb_ext_local.h"
#include "map/files/mdb_ext_object.h"
#include "map/files/mdb_geom.h"
#include "map/files/mdb_poly.h"
#include "map/files/mdb_subdiv.h"
#include "map/files/mdb_type_filter.h"

namespace {

using mdb_ext::read_le;

// Tested against the RGN header's flag word: any set bit sends the geometry to the installed
// route-geometry reader instead of the classic decoder.
constexpr uint32_t kRouteForm = 0x1E;   // RGN flag bits 1-4: geometry in route calculation's form
// Bits 22 and 23 of the 3-byte label word; a word with either set gives label 0.
constexpr uint32_t kNoLabelBits = 0xC00000;

// What differs between extended areas and lines.
struct KindInfo {
  int section;                  // RGN extended section and extended-offset value
  int ext_value;
  MDB_stream_kind aux;
  // Added to the record's type byte to give the full type, e.g. type byte 5 becomes 133 for an
  // area and 69 for a line.
  uint16_t type_offset;
  uint32_t group;
  uint8_t attr_kind;
  // Index into ctx->callbacks and ctx->callback_words; mode is passed to that callback as its
  // kind.
  int callback;
  int mode;
};
constexpr KindInfo kAreas{MDB_EXT_SECTION_AREAS, MDB_EXT_AREAS, MDB_STREAM_AUX_EXT_AREAS, 128,
                          MDB_ATTR_GROUP_AREAS, MDB_ATTR_KIND_AREA, MDB_CALLBACK_AREAS, MDB_MODE_AREA};
constexpr KindInfo kLines{MDB_EXT_SECTION_LINES, MDB_EXT_LINES, MDB_STREAM_AUX_EXT_LINES, 64,
                          MDB_ATTR_GROUP_LINES, MDB_ATTR_KIND_LINE, MDB_CALLBACK_LINES, MDB_MODE_LINE};

// Rewinds to the stream's first record, which has index 1, since id index 0 names nothing.
void restart(MDB_stream* s) {
  s->current = s->start;
  s->index = 1;
}

// One record as read.
struct Record {
  // Type byte, flag byte, then the relative longitude and latitude of the first point, each 16-bit
  // little-endian.
  uint8_t head[6];
  uint32_t geom_at;     // RGN offset of the point stream
  uint32_t geom_length;
  uint32_t aux_at;      // the record's auxiliary bits (length 0: none)
  uint32_t aux_length;
};

// Reads the auxiliary entry at the auxiliary stream's position: its bits and
// where the next entry starts. A subdivision without auxiliary data for the
// kind has empty entries.
int read_aux(MDB_map_ctx* ctx, const MDB_stream& aux, Record* r, uint32_t* next) {
  // Cleared first so that a stream without auxiliary data leaves the record with no extra bits and
  // *next on the unchanged position.
  r->aux_at = 0;
  r->aux_length = 0;
  *next = aux.current;
  if (aux.size == 0) return 0;
  // Auxiliary stream offsets are relative to this base, so *next is stored relative to it as well.
  const uint64_t base = ctx->rgn_ext[0];
  const uint64_t end = base + aux.start + aux.size;
  uint64_t at = base + aux.current;
  uint32_t n = 0;
  // The entry's byte length as a variable-length number, e.g. a first byte 0x0B has bit 0 set: one
  // byte, length 0x0B >> 1 = 5 bytes of bits following.
  if (const int rc = mdb_ext::read_varlen(ctx->rgn, &at, end, &n)) return rc;
  if (at + n > end) return 1;
  r->aux_at = static_cast<uint32_t>(at);
  r->aux_length = n;
  *next = static_cast<uint32_t>(at + n - base);
  return 0;
}

// Runs the geometry of the wanted record into rec by the request.
int decode_geometry(MDB_map_ctx* ctx, MDB_obj_state* st, const Record& r, GEO_pos_semi first, MDB_object_rec* rec,
                    uint16_t request) {
  const MDB_subdiv_state& sub = st->sub;
  // Zero without a points buffer; otherwise the request's capacity field clipped to the buffer,
  // e.g. request 50 and rec->capacity 20 give 20.
  const uint32_t capacity = rec->points ? std::min<uint32_t>(request & MDB_REQ_CAPACITY, rec->capacity) : 0;
  const bool route_form = (ctx->rgn_hdr.flags & kRouteForm) != 0;
  // Set even when no points are wanted, so the caller still learns the first point.
  st->last_point = first;
  if (capacity == 0) return 0;
  rec->points[0] = first;
  rec->point_count = 1;
  // The bounds start as the single first point and stay so when only that point fits.
  MDB_rect b{first.latitude, first.longitude, first.latitude, first.longitude};
  // The route-form reader also runs for one point when extra bits exist, since it applies them
  // itself.
  if (route_form && (capacity > 1 || sub.extra_bits != 0)) {
    const uint32_t got = MDB_route_geom()->decode(ctx, r.geom_at, r.geom_length, sub.bits, sub.extra_bits,
                                                  rec->points, capacity, &b);
    if (got == 0) return 2;
    rec->point_count = static_cast<uint16_t>(std::min(got, capacity));
    st->last_point = rec->points[rec->point_count - 1];
  } else if (capacity > 1) {
    MDB_geom_state g{};
    g.ctx = ctx;
    g.offset = r.geom_at;
    g.length = r.geom_length;
    g.bits = sub.bits;
    g.flags = MDB_GEOM_EXT_HEADER;
    g.first = first;
    const uint32_t got = MDB_decode_geometry(&g, rec->points, capacity, 0);
    if (got == 0) return 2;
    rec->point_count = static_cast<uint16_t>(got);
    b = g.bounds;
    rec->extra = g.extra;
    st->last_point = g.last;
    // When the decoder reports full, the bounds gathered so far are stored and the call answers 2
    // without the extra-bit pass.
    if (g.full) {
      rec->north = b.north;
      rec->east = b.east;
      rec->south = b.south;
      rec->west = b.west;
      return 2;
    }
  }
  // The extra-bit pass is only for classic geometry with auxiliary bits; the low two bits of
  // rgn_ext[2] pick the decoder: 0 reruns the geometry decoder at bits + extra_bits, 1 the
  // extra-geometry decoder, 2 and 3 leave points unrefined.
  if (!route_form && sub.extra_bits != 0 && r.aux_length != 0) {
    const uint32_t mode = ctx->rgn_ext[2] & 3;
    if (mode <= 1) {
      MDB_geom_state g{};
      g.ctx = ctx;
      g.offset = r.aux_at;
      g.length = r.aux_length;
      g.bits = static_cast<uint8_t>(sub.bits + sub.extra_bits);
      g.extra_bits = sub.extra_bits;
      const uint32_t got = mode == 0 ? MDB_decode_geometry(&g, rec->points, rec->point_count, 1)
                                     : MDB_decode_extra_geometry(&g, rec->points, rec->point_count);
      if (got == 0) return 2;
      b = g.bounds;
      // Only a result one short of the first pass shrinks point_count; any other count leaves it
      // as decoded.
      if (got + 1 == rec->point_count) rec->point_count = static_cast<uint16_t>(got);
    }
  }
  rec->north = b.north;
  rec->east = b.east;
  rec->south = b.south;
  rec->west = b.west;
  return 0;
}

}  // namespace

int MDB_ext_decode_object(MDB_map_ctx* ctx, MDB_stream_kind kind, MDB_object_rec* rec, uint16_t request,
                          void* attrs) {
  // Cleared before the kind check so a rejected call leaves no stale subtype.
  rec->subtype = 0;
  if (kind != MDB_STREAM_EXT_AREAS && kind != MDB_STREAM_EXT_LINES) return 3;
  const KindInfo& k = kind == MDB_STREAM_EXT_AREAS ? kAreas : kLines;
  MDB_obj_state* st = MDB_obj_state_of(ctx);
  const uint16_t n = MDB_obj_id_subdiv(rec->id);
  // Reloads when the id names another subdivision; number 0 always reloads.
  if (st->sub.number != n || n == 0) {
    if (const int rc = MDB_load_subdiv(ctx, n, false)) return rc;
  }
  if (const int rc = MDB_load_subdiv_streams(ctx)) return rc;
  if (!st->sub.ext_read) {
    if (const int rc = MDB_read_subdiv_ext_offsets(ctx, n)) return rc;
  }
  const MDB_subdiv_state& sub = st->sub;
  MDB_stream* s = &st->streams[kind];
  MDB_stream* aux = &st->streams[k.aux];
  if (s->size == 0) return 3;
  const uint16_t index = MDB_obj_id_index(rec->id);
  if (index == 0) return 3;
  // Any id other than the next one rewinds both streams and reads forward from the first record;
  // consecutive ids cost one record each.
  if (index != s->index) {
    restart(s);
    restart(aux);
  }

  const MDB_rgn_section& sect = ctx->rgn_hdr.ext[k.section];
  // Stream offsets are relative to the section's start plus the subdivision's extended offset for
  // the kind.
  const uint64_t base = uint64_t(sect.offset) + sub.ext_offset[k.ext_value];
  const uint64_t end = base + s->start + s->size;
  // The whole stream must lie inside its section, otherwise bad data.
  if (sect.offset == 0 || end > mdb_ext::section_end(ctx, k.section)) return 1;
  MDB_attr_rec* out = static_cast<MDB_attr_rec*>(attrs);

  // Every record up to the wanted one is parsed in full only to find where it ends.
  while (s->index <= index) {
    // An index past the stream's last record names nothing.
    if (s->current >= uint64_t(s->start) + s->size) return 3;
    const bool wanted = s->index == index;
    Record r{};
    uint64_t at = base + s->current;
    if (const int rc = mdb_ext::read_bytes(ctx->rgn, at, r.head, 6, end)) return rc;
    at += 6;
    if (const int rc = mdb_ext::read_varlen(ctx->rgn, &at, end, &r.geom_length)) return rc;
    r.geom_at = static_cast<uint32_t>(at);
    at += r.geom_length;
    // The point stream must end at or below the stream's end.
    if (at > end) return 1;

    const uint8_t flags = r.head[1];
    const uint16_t type = static_cast<uint16_t>(r.head[0] + k.type_offset);
    const uint8_t subtype = flags & 0x1F;
    bool accepted = false;
    if (wanted) {
      rec->type = type;
      rec->subtype = subtype;
      rec->label = 0;
      rec->point_count = 0;
      rec->extra = 0;
      rec->attrs.kind = k.attr_kind;
      // Slot -1 means absent; the field block fills the slots of present fields.
      std::fill(std::begin(rec->attrs.slot), std::end(rec->attrs.slot), -1);
      accepted = MDB_type_filter_test(ctx->filter, type, subtype) != 0;
    }
    if (flags & 0x20) {
      uint32_t label = 0;
      if (const int rc = read_le(ctx->rgn, at, 3, end, &label)) return rc;
      at += 3;
      if (wanted) rec->label = (label & kNoLabelBits) ? 0 : label;
    }
    if (flags & 0x80) {
      uint32_t p = static_cast<uint32_t>(at);
      // Records passed over, or filtered out, still have their attributes read to move past them,
      // but stored nowhere.
      MDB_attr_rec* into = wanted && accepted ? out : nullptr;
      if (const int rc = MDB_read_attributes_in(ctx, k.group, type, subtype, &p, end, into)) return rc;
      at = p;
    }
    if (flags & 0x40) {
      if (const int rc = mdb_ext::field_block(ctx, sect, &at, end, wanted && accepted ? &rec->attrs : nullptr))
        return rc;
    }
    if (const int rc = mdb_ext::skip_fixed(sect, &at, end)) return rc;

    // Stays on the current entry when the subdivision has no extra bits.
    uint32_t aux_next = aux->current;
    if (sub.extra_bits != 0) {
      if (const int rc = read_aux(ctx, *aux, &r, &aux_next)) return rc;
    }
    // The stream moves on before the filter, size test and callbacks can return, so the next id
    // still costs one record.
    s->current = static_cast<uint32_t>(at - base);
    ++s->index;
    if (sub.extra_bits != 0) {
      aux->current = aux_next;
      ++aux->index;
    }
    if (!wanted) continue;
    if (!accepted) return 3;

    // Only for areas with a size field (slot 2) and no slot 4; e.g. size 50 with min_size 100
    // drops the area as filtered.
    if (kind == MDB_STREAM_EXT_AREAS && rec->attrs.slot[1] != -1 && rec->attrs.slot[3] == -1) {
      const mdb_ext::State* es = mdb_ext::state_of(ctx);
      if (es->size_test) {
        MDB_size_field size{};
        if (const int rc = MDB_read_size_field(ctx, rec->attrs.slot[1], &size)) return rc;
        if ((size.flag & 1) && MDB_size_field_size(size) < es->min_size) return 3;
      }
    }

    // Level units to 32-bit semicircles: 24 bits gives shift 8, so a relative longitude of 10 adds
    // 2560 to the centre; unsigned sums wrap instead of overflowing.
    const int shift = 32 - sub.bits;
    const int16_t rel_lon = static_cast<int16_t>(r.head[2] | r.head[3] << 8);
    const int16_t rel_lat = static_cast<int16_t>(r.head[4] | r.head[5] << 8);
    const GEO_pos_semi first{static_cast<int32_t>(uint32_t(sub.centre_lat) + (uint32_t(int32_t(rel_lat)) << shift)),
                             static_cast<int32_t>(uint32_t(sub.centre_lon) + (uint32_t(int32_t(rel_lon)) << shift))};

    const auto cb = reinterpret_cast<MDB_poly_callback>(ctx->callbacks[k.callback]);
    const uint32_t user = ctx->callback_words[k.callback];
    // Without a callback the geometry is decoded. With one, it is first asked with decision 0: any
    // answer other than 2 ends with 0 and no geometry; 2 decodes, then the callback is asked again
    // and its result is returned.
    int decision = 2;
    if (cb) {
      decision = 0;
      if (const int rc = cb(ctx, &decision, k.mode, rec, request, user)) return rc;
      if (decision != 2) return 0;
    }
    if (const int rc = decode_geometry(ctx, st, r, first, rec, request)) return rc;
    if (cb) return cb(ctx, &decision, k.mode, rec, request, user);
    return 0;
  }
  return 3;
}
