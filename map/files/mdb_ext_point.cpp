// Decoding extended points by object id: the record with its label,
// attribute record, field block and type override, point groups, and the
// extra-precision bits of the subdivision (see mdb_ext_object.h).
//
// States of the extended point stream (per context):
//   at a record        the next index is the record at the stream's offset
//   inside a group     a head record (type byte 10) opened a group; its
//                      members take the next indices, read by the group
//                      reader; the stream's offset stays on the head until
//                      the last member, then moves past the whole group
// Restarting the stream (an id that is not the next one) closes the group.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "map/files/mdb_ext_local.h"
#include "map/files/mdb_ext_object.h"
#include "map/files/mdb_subdiv.h"
#include "map/files/mdb_type_filter.h"

namespace {

using mdb_ext::read_le;

constexpr uint32_t kNoLabelBits = 0xC00000;
constexpr uint8_t kGroupHead = 10;
constexpr uint32_t kOverrideField = 1u << 5;  // the point section allows field 5

// Point types whose label is the first value of their attribute record.
bool label_in_attrs(uint16_t type) { return (type >= 267 && type <= 273) || type == 276; }

void restart(MDB_stream* s) {
  s->current = s->start;
  s->index = 1;
}

int32_t sign_extend(uint32_t v, uint32_t n) {
  const uint32_t m = 1u << (n - 1);
  return static_cast<int32_t>((v ^ m) - m);
}

// Marks the group state as belonging to the stream where it stands now.
void save_group(mdb_ext::State* es, uint16_t subdiv, const MDB_stream& s) {
  es->group_subdiv = subdiv;
  es->group_index = s.index;
  es->group_current = s.current;
}

void filtered(MDB_ext_point_rec* pt) {
  pt->spare[0] = 0;
  pt->spare[1] = 0xFFFF;
}

// The point's extra-precision bits: 2(u + 1) bits for point v of the
// subdivision at bit (v - 1) x 2(u + 1) of the auxiliary stream, a signed
// longitude and a signed latitude correction in units of 2^(8 - u).
int refine(MDB_map_ctx* ctx, const MDB_stream& aux, uint32_t u, uint32_t v, GEO_pos_semi* pos) {
  if (aux.size == 0 || u == 0 || u > 7) return 0;
  const uint32_t per = 2 * (u + 1);
  const uint64_t bit = uint64_t(v - 1) * per;
  if (bit + per > uint64_t(aux.size) * 8) return 1;
  const uint64_t base = uint64_t(ctx->rgn_ext[0]) + aux.start;
  const uint64_t first = base + bit / 8;
  const uint32_t skip = static_cast<uint32_t>(bit % 8);
  const uint32_t n = (skip + per + 7) / 8;
  uint32_t word = 0;
  if (const int rc = read_le(ctx->rgn, first, n, base + aux.size, &word)) return rc;
  word >>= skip;
  const uint32_t mask = (1u << (u + 1)) - 1;
  const int32_t dlon = sign_extend(word & mask, u + 1);
  const int32_t dlat = sign_extend((word >> (u + 1)) & mask, u + 1);
  pos->longitude = static_cast<int32_t>(uint32_t(pos->longitude) + (uint32_t(dlon) << (8 - u)));
  pos->latitude = static_cast<int32_t>(uint32_t(pos->latitude) + (uint32_t(dlat) << (8 - u)));
  return 0;
}

}  // namespace

int MDB_decode_ext_point(MDB_map_ctx* ctx, MDB_ext_point_rec* pt, MDB_attr_rec* attrs) {
  pt->attrs.kind = MDB_ATTR_KIND_POINT;
  std::fill(std::begin(pt->attrs.slot), std::end(pt->attrs.slot), -1);
  pt->attr_offset = -1;
  if (attrs) std::memset(attrs, 0, sizeof *attrs);

  MDB_obj_state* st = MDB_obj_state_of(ctx);
  const uint16_t n = MDB_obj_id_subdiv(pt->id);
  if (st->sub.number != n || n == 0) {
    if (const int rc = MDB_load_subdiv(ctx, n, false)) return rc;
  }
  if (const int rc = MDB_load_subdiv_streams(ctx)) return rc;
  if (!st->sub.ext_read) {
    if (const int rc = MDB_read_subdiv_ext_offsets(ctx, n)) return rc;
  }
  const MDB_subdiv_state& sub = st->sub;
  MDB_stream* s = &st->streams[MDB_STREAM_EXT_POINTS];
  MDB_stream* aux = &st->streams[MDB_STREAM_AUX_EXT_POINTS];
  if (s->size == 0) return 3;
  const uint16_t index = MDB_obj_id_index(pt->id);
  if (index == 0) return 3;

  mdb_ext::State* es = mdb_ext::state_of(ctx);
  if (es->group_subdiv != n || es->group_index != s->index || es->group_current != s->current)
    es->group.open = false;
  if (index != s->index) {
    restart(s);
    restart(aux);
    es->group.open = false;
  }

  const MDB_rgn_section& sect = ctx->rgn_hdr.ext[MDB_EXT_SECTION_POINTS];
  const uint64_t base = uint64_t(sect.offset) + sub.ext_offset[MDB_EXT_POINTS];
  const uint64_t stream_end = uint64_t(s->start) + s->size;
  const uint64_t end = base + stream_end;
  if (sect.offset == 0 || end > mdb_ext::section_end(ctx, MDB_EXT_SECTION_POINTS)) return 1;
  const int shift = 32 - sub.bits;

  while (s->index <= index) {
    const bool wanted = s->index == index;
    if (es->group.open) {
      // The next member of the open group takes this index.
      MDB_ext_point_rec scratch = *pt;
      MDB_ext_point_rec* into = wanted ? pt : &scratch;
      const int rc = MDB_point_groups()->next(ctx, into, wanted ? attrs : nullptr, &es->group);
      if (rc != 0) {
        es->group.open = false;
        return rc;
      }
      ++s->index;
      if (es->group.members > 0) --es->group.members;
      if (es->group.members == 0) {
        es->group.open = false;
        if (s->current + uint64_t(es->group.size) > stream_end) return 1;
        s->current += es->group.size;
      }
      save_group(es, n, *s);
      if (!wanted) continue;
      if (!MDB_type_filter_test(ctx->filter, pt->type, pt->subtype)) {
        filtered(pt);
        return 3;
      }
      return 0;
    }

    if (s->current >= stream_end) return 3;
    const uint64_t start = base + s->current;
    uint8_t head[6];
    if (const int rc = mdb_ext::read_bytes(ctx->rgn, start, head, 6, end)) return rc;
    uint64_t at = start + 6;
    const uint8_t flags = head[1];
    uint16_t type = static_cast<uint16_t>(head[0] + 256);
    uint8_t subtype = flags & 0x1F;
    const int16_t rel_lon = static_cast<int16_t>(head[2] | head[3] << 8);
    const int16_t rel_lat = static_cast<int16_t>(head[4] | head[5] << 8);
    const GEO_pos_semi position{static_cast<int32_t>(uint32_t(sub.centre_lat) + (uint32_t(int32_t(rel_lat)) << shift)),
                                static_cast<int32_t>(uint32_t(sub.centre_lon) + (uint32_t(int32_t(rel_lon)) << shift))};

    if (head[0] == kGroupHead) {
      MDB_ext_point_rec group_head = *pt;
      group_head.type = type;
      group_head.subtype = subtype;
      group_head.position = position;
      es->group = MDB_point_group{};
      if (const int rc = MDB_point_groups()->open(ctx, &group_head, static_cast<uint32_t>(start), &es->group)) {
        es->group.open = false;
        return rc;
      }
      // A group that cannot move the stream on is bad data.
      if (es->group.size == 0 || s->current + uint64_t(es->group.size) > stream_end) {
        es->group.open = false;
        return 1;
      }
      es->group.open = es->group.members > 0;
      if (!es->group.open) s->current += es->group.size;
      save_group(es, n, *s);
      continue;
    }

    if (wanted) {
      pt->type = type;
      pt->subtype = subtype;
      pt->position = position;
      pt->label = 0;
    }
    const bool late_filter = (sect.words[MDB_EXT_WORD_FIELDS] & kOverrideField) && (flags & 0x40);
    bool accepted = true;
    if (wanted && !late_filter) accepted = MDB_type_filter_test(ctx->filter, type, subtype) != 0;
    const bool take = wanted && accepted;

    if (flags & 0x20) {
      uint32_t label = 0;
      if (const int rc = read_le(ctx->rgn, at, 3, end, &label)) return rc;
      at += 3;
      if (wanted) pt->label = (label & kNoLabelBits) ? 0 : label;
    }
    const bool attr_label = take && label_in_attrs(type);
    if (flags & 0x80) {
      MDB_attr_rec local{};
      MDB_attr_rec* into = take ? (attrs ? attrs : attr_label ? &local : nullptr) : nullptr;
      uint32_t p = static_cast<uint32_t>(at);
      if (const int rc = MDB_read_attributes_in(ctx, MDB_ATTR_GROUP_POINTS, type, subtype, &p, end, into))
        return rc;
      if (attr_label) {
        pt->label = MDB_attr_word(*into, 1);
        pt->attr_offset = static_cast<int32_t>(at);
      }
      at = p;
    } else if (attr_label) {
      pt->label = 0xFFFFFFFF;
    }
    if (flags & 0x40) {
      if (const int rc = mdb_ext::field_block(ctx, sect, &at, end, take ? &pt->attrs : nullptr)) return rc;
      const int32_t code = pt->attrs.slot[8 - 1];
      if (take && code > 0) {
        type = static_cast<uint16_t>(256 + (code & 0xFF));
        subtype = static_cast<uint8_t>((code >> 8) & 0x1F);
        pt->type = type;
        pt->subtype = subtype;
      }
    }
    if (wanted && late_filter) accepted = MDB_type_filter_test(ctx->filter, type, subtype) != 0;
    if (const int rc = mdb_ext::skip_fixed(sect, &at, end)) return rc;

    const uint32_t v = s->index;
    s->current = static_cast<uint32_t>(at - base);
    ++s->index;
    if (!wanted) continue;
    if (!accepted) {
      filtered(pt);
      return 3;
    }
    if (sub.extra_bits != 0) {
      if (const int rc = refine(ctx, *aux, sub.extra_bits, v, &pt->position)) return rc;
    }
    return 0;
  }
  return 3;
}
