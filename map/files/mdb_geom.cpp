// The geometry bit-stream decoder of lines and areas and the extra-precision
// passes over decoded points (see mdb_geom.h). Bits are taken from a 32-bit
// word in hand; the stream's bytes are fetched from RGN in blocks, never
// beyond the stream's length, so a stream that runs out mid-point ends the
// shape there.
#include "map/files/mdb_geom.h"

#include <algorithm>

#include "map/files/mdb_hdr_local.h"

namespace {

// Indexed by a 4-bit code from the info byte, so every code 0-15 has a base width; from code 10 on
// the widths step by 2.
constexpr uint8_t kWidths[16] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 21, 23};
// MDB_geom_list keeps its count in 16 bits, so list capacities are capped here to keep count + n
// within range.
constexpr uint32_t kListMax = 65535;

// A shift by 32 is undefined in C++, so n of 32 or more takes the full mask.
uint32_t low_mask(uint32_t n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1; }

// Treats bit n-1 as the sign. Example: n = 3, v = 6 gives m = 4, (6 ^ 4) - 4 = -2; v = 3 gives 7 -
// 4 = 3.
int32_t sign_extend(uint32_t v, uint32_t n) {
  if (n == 0 || n >= 32) return static_cast<int32_t>(v);
  const uint32_t m = 1u << (n - 1);
  return static_cast<int32_t>((v ^ m) - m);
}

// For a level of 24 bits the shift is 8, so one level unit is 256 semicircles.
int level_shift(uint8_t bits) { return bits >= 32 ? 0 : 32 - bits; }

void grow_bounds(MDB_geom_reader* r, GEO_pos_semi p) {
  // North still unset means no point was seen, so the first point sets all four bounds.
  if (r->north == MDB_GEOM_UNSET) {
    r->north = r->south = p.latitude;
    r->east = r->west = p.longitude;
    return;
  }
  r->north = std::max(r->north, p.latitude);
  r->south = std::min(r->south, p.latitude);
  r->east = std::max(r->east, p.longitude);
  r->west = std::min(r->west, p.longitude);
}

// A sign header: the same-sign bit and, when set, the negative bit.
bool read_sign(MDB_geom_reader* r, MDB_geom_delta* d) {
  uint32_t same = 0, neg = 0;
  if (!MDB_geom_get_bits(r, 1, &same)) return false;
  if (same && !MDB_geom_get_bits(r, 1, &neg)) return false;
  // The coding is variable when the same-sign bit is clear; the negative bit is read only when it
  // is set.
  d->variable = same == 0;
  d->negative = neg != 0;
  return true;
}

// The extra bits of the current point: presence bit (when used) and the
// bits; the latitude's low 8 bits take them (or are cleared).
bool read_point_extra(MDB_geom_reader* r, GEO_pos_semi* p) {
  // Width 0 means the stream has no extra bits, and the latitude is left untouched.
  if (r->extra.width == 0) return true;
  uint32_t present = 1, value = 0;
  if (r->extra.presence && !MDB_geom_get_bits(r, 1, &present)) return false;
  if (present && !MDB_geom_get_bits(r, r->extra.width, &value)) return false;
  if (!present) value = 0;
  // Without MDB_GEOM_STORE_EXTRA the low byte is still cleared. Widths are at most 8, so the mask
  // loses nothing.
  const uint32_t keep = r->extra.store ? (value & 0xFF) : 0;
  p->latitude = static_cast<int32_t>((uint32_t(p->latitude) & ~0xFFu) | keep);
  return true;
}

// The next point after the current one: its deltas and its extra bits.
bool read_next_point(MDB_geom_reader* r, GEO_pos_semi* next) {
  int32_t dlon = 0, dlat = 0;
  if (!MDB_geom_read_delta(r, r->lon, &dlon)) return false;
  if (!MDB_geom_read_delta(r, r->lat, &dlat)) return false;
  // The sums are done in unsigned arithmetic so that they wrap instead of overflowing a signed
  // value.
  GEO_pos_semi p{static_cast<int32_t>(uint32_t(r->point.latitude) + uint32_t(dlat)),
                 static_cast<int32_t>(uint32_t(r->point.longitude) + uint32_t(dlon))};
  if (!read_point_extra(r, &p)) return false;
  *next = p;
  return true;
}

// Reads the headers in front of the first delta. false for an empty stream.
bool read_headers(MDB_geom_reader* r) {
  uint32_t info = 0;
  if (!MDB_geom_get_bits(r, 8, &info)) return false;
  // The low nibble is the longitude code and the high nibble the latitude code; info is 8 bits, so
  // both indexes stay below 16.
  r->lon.width = kWidths[info & 0x0F];
  r->lat.width = kWidths[info >> 4];
  if (!read_sign(r, &r->lon) || !read_sign(r, &r->lat)) return false;
  // Resets the extra coding for this stream; store follows the reader's flags whatever header
  // comes next.
  r->extra = MDB_geom_extra{0, false, (r->flags & MDB_GEOM_STORE_EXTRA) != 0};
  if (r->flags & MDB_GEOM_EXT_HEADER) {
    uint32_t has = 0, desc = 0;
    if (!MDB_geom_get_bits(r, 1, &has)) return false;
    if (has) {
      if (!MDB_geom_get_bits(r, 5, &desc)) return false;
      // Bits 0-2 give widths 1 to 8, and bit 3 asks for a presence bit before each point's bits.
      r->extra.width = static_cast<uint8_t>((desc & 7) + 1);
      r->extra.presence = (desc & 8) != 0;
    }
  } else if (r->flags & MDB_GEOM_EXTRA_BIT) {
    r->extra.width = 1;
  }
  // The first point's extra bits follow the headers directly; running out here makes the stream
  // count as empty.
  return read_point_extra(r, &r->point);
}

// Decodes points into out[0 .. cap - 1], the current point first.
uint32_t decode_points(MDB_geom_reader* r, GEO_pos_semi* out, uint32_t cap) {
  uint32_t n = 0;
  if (cap == 0) return 0;
  // The current point is always stored first, so with cap > 0 the result is at least 1.
  grow_bounds(r, r->point);
  out[n++] = r->point;
  while (true) {
    GEO_pos_semi next;
    if (!read_next_point(r, &next)) break;
    r->point = next;
    // Decoding goes on past the room so that r->point ends at the stream's last point; the bounds
    // cover only the stored points.
    if (n >= cap) {
      // No room: the rest is only followed to its last point.
      r->full = true;
      continue;
    }
    grow_bounds(r, next);
    out[n++] = next;
  }
  return n;
}

// Refines points with e-bit corrections per coordinate below the level's
// unit; signed for the second coding.
uint32_t refine(MDB_geom_state* st, GEO_pos_semi* points, uint32_t count, bool is_signed) {
  const uint32_t e = st->extra_bits;
  // Two e-bit fields are read per point, and get_bits takes at most 32 bits, so e is limited to
  // 16.
  if (e == 0 || e > 16 || st->length == 0 || points == nullptr) return 0;
  MDB_geom_reader r;
  // Only the bit reader is used, so the flags and start point do not matter here.
  MDB_geom_init(&r, st->ctx, st->offset, st->length, st->bits, 0, GEO_pos_semi{0, 0});
  // st->bits is level bits + e here. Example: with level 24 and e = 2 it is 26, so the shift is 6
  // and one correction unit is 64 semicircles, a quarter of the level's 256.
  const int shift = level_shift(st->bits);
  uint32_t n = 0;
  for (; n < count; ++n) {
    uint32_t vlon = 0, vlat = 0;
    if (!MDB_geom_get_bits(&r, e, &vlon) || !MDB_geom_get_bits(&r, e, &vlat)) break;
    const int32_t dlon = is_signed ? sign_extend(vlon, e) : static_cast<int32_t>(vlon);
    const int32_t dlat = is_signed ? sign_extend(vlat, e) : static_cast<int32_t>(vlat);
    points[n].longitude = static_cast<int32_t>(uint32_t(points[n].longitude) + (uint32_t(dlon) << shift));
    points[n].latitude = static_cast<int32_t>(uint32_t(points[n].latitude) + (uint32_t(dlat) << shift));
  }
  // If no point was refined, the caller's bounds stay as they were.
  if (n == 0) return 0;
  r.north = MDB_GEOM_UNSET;
  // The bounds are recomputed over all count points, including any left unrefined when the bits
  // ran out.
  for (uint32_t i = 0; i < count; ++i) grow_bounds(&r, points[i]);
  st->bounds = MDB_geom_bounds(&r);
  return n;
}

}  // namespace

void MDB_geom_init(MDB_geom_reader* r, const MDB_map_ctx* ctx, uint32_t offset, uint32_t length, uint8_t bits,
                   uint8_t flags, GEO_pos_semi first) {
  r->flags = flags;
  r->ctx = ctx;
  r->remaining = length;
  r->next_pos = offset;
  r->block_len = r->block_pos = 0;
  r->word = 0;
  r->left = 0;
  r->read_error = 0;
  r->bits = bits;
  // Until the headers are read, both coordinates use a fixed positive coding of width 2.
  r->lon = r->lat = MDB_geom_delta{2, false, false};
  r->extra = MDB_geom_extra{0, false, false};
  r->point = first;
  r->north = r->east = r->south = r->west = MDB_GEOM_UNSET;
  r->full = false;
}

bool MDB_geom_next_word(MDB_geom_reader* r) {
  // A new block is fetched only when the current one is used up. Blocks are at most 128 bytes, so
  // 16-bit lengths hold them.
  if (r->block_pos >= r->block_len) {
    const uint32_t n = std::min<uint32_t>(r->remaining, MDB_GEOM_BLOCK);
    // After a failed read no further read is tried; remaining is zeroed as well.
    if (n == 0 || r->read_error) return false;
    const int rc = mdb_hdr::read_at(r->ctx->rgn, r->next_pos, r->block, n);
    if (rc != 0) {
      r->read_error = rc;
      r->remaining = 0;
      return false;
    }
    r->next_pos += n;
    r->remaining -= n;
    r->block_len = static_cast<uint16_t>(n);
    r->block_pos = 0;
  }
  // A word never crosses a block, and the last word of a block may be shorter than 4 bytes; left
  // counts only the bits it really holds.
  const uint32_t k = std::min<uint32_t>(4, r->block_len - r->block_pos);
  uint32_t w = 0;
  for (uint32_t i = 0; i < k; ++i) w |= uint32_t(r->block[r->block_pos + i]) << (8 * i);
  r->block_pos = static_cast<uint16_t>(r->block_pos + k);
  r->word = w;
  r->left = 8 * k;
  return true;
}

bool MDB_geom_get_bits(MDB_geom_reader* r, uint32_t n, uint32_t* out) {
  uint32_t v = 0, got = 0;
  while (got < n) {
    // Example: n = 10 with 6 bits left takes those 6 as bits 0-5, fetches a word, then takes 4
    // more as bits 6-9. n = 0 reads nothing.
    if (r->left == 0 && !MDB_geom_next_word(r)) return false;
    const uint32_t take = std::min(n - got, r->left);
    v |= (r->word & low_mask(take)) << got;
    // The guard avoids an undefined shift by 32 after a full word is taken.
    r->word = take >= 32 ? 0 : r->word >> take;
    r->left -= take;
    got += take;
  }
  *out = v;
  return true;
}

bool MDB_geom_read_delta(MDB_geom_reader* r, const MDB_geom_delta& d, int32_t* out) {
  int64_t value = 0;
  if (d.variable) {
    const uint32_t n = d.width + 1u;
    const int64_t escape = -(int64_t(1) << d.width);
    int64_t sum = 0;
    uint32_t raw = 0;
    if (!MDB_geom_get_bits(r, n, &raw)) return false;
    int64_t v = sign_extend(raw, n);
    // Example: w = 3 makes n = 4 and the escape -8. The fields -8, 5 give sum -7 and value 5 + 7 =
    // 12; the fields -8, -2 give -2 - 7 = -9.
    while (v == escape) {
      sum += v + 1;
      if (!MDB_geom_get_bits(r, n, &raw)) return false;
      v = sign_extend(raw, n);
    }
    value = v < 0 ? v + sum : v - sum;
  } else {
    uint32_t m = 0;
    if (!MDB_geom_get_bits(r, d.width, &m)) return false;
    value = d.negative ? -int64_t(m) : int64_t(m);
  }
  *out = static_cast<int32_t>(static_cast<uint32_t>(value) << level_shift(r->bits));
  return true;
}

uint32_t MDB_geom_read_points(MDB_geom_reader* r, GEO_pos_semi* points, uint32_t count) {
  return decode_points(r, points, count);
}

uint32_t MDB_geom_read_points_ext(MDB_geom_reader* r, MDB_geom_list* list, uint32_t capacity) {
  // Capacity 0 means the 65535 maximum.
  const uint32_t cap = capacity == 0 ? kListMax : std::min(capacity, kListMax);
  // A list that is already full gets nothing, and the stream is not read.
  if (list->count >= cap) return 0;
  const uint32_t n = decode_points(r, list->points + list->count, cap - list->count);
  // count + n is at most cap, which is at most 65535, so it fits in the 16-bit count.
  list->count = static_cast<uint16_t>(list->count + n);
  return n;
}

uint32_t MDB_geom_open(MDB_geom_reader* r, GEO_pos_semi* points, MDB_geom_list* list, uint32_t capacity,
                       bool plain) {
  // Without headers there is no point at all, not even the start point.
  if (!read_headers(r)) return 0;
  if (plain) return points ? MDB_geom_read_points(r, points, capacity) : 0;
  return list ? MDB_geom_read_points_ext(r, list, capacity) : 0;
}

uint32_t MDB_geom_short_list(MDB_geom_reader* r, uint8_t b, MDB_geom_list* list, uint32_t capacity) {
  // Beyond 8 the scale 8 - b would be negative.
  if (b > 8 || list == nullptr) return 0;
  const uint32_t cap = capacity == 0 ? kListMax : std::min(capacity, kListMax);
  const uint32_t n = b + 1u;
  // Example: b = 2 reads 3-bit fields, the terminator is -4 and the scale is 6, so a field of 3
  // adds 192.
  const int32_t end = -(1 << b);
  uint32_t added = 0;
  while (list->count < cap) {
    uint32_t a = 0, c = 0;
    if (!MDB_geom_get_bits(r, n, &a)) break;
    const int32_t first = sign_extend(a, n);
    if (first == end) break;
    if (!MDB_geom_get_bits(r, n, &c)) break;
    const int32_t second = sign_extend(c, n);
    // A terminator in the latitude field also drops the longitude already read, and the current
    // point is left unchanged.
    if (second == end) break;
    const int scale = 8 - b;
    r->point.longitude = static_cast<int32_t>(uint32_t(r->point.longitude) + (uint32_t(first) << scale));
    r->point.latitude = static_cast<int32_t>(uint32_t(r->point.latitude) + (uint32_t(second) << scale));
    grow_bounds(r, r->point);
    list->points[list->count++] = r->point;
    ++added;
  }
  return added;
}

MDB_rect MDB_geom_bounds(const MDB_geom_reader* r) { return MDB_rect{r->north, r->east, r->south, r->west}; }

uint32_t MDB_decode_geometry(MDB_geom_state* st, GEO_pos_semi* points, uint32_t capacity, int pass) {
  // Pass 1 refines without touching the out fields; every other pass value decodes.
  if (pass == 1) return refine(st, points, capacity, false);
  // The out fields are reset before the early returns below.
  st->extra = 0;
  st->full = false;
  if (points == nullptr || capacity == 0) return 0;
  MDB_geom_reader r;
  MDB_geom_init(&r, st->ctx, st->offset, st->length, st->bits, st->flags, st->first);
  const uint32_t n = MDB_geom_open(&r, points, nullptr, capacity, true);
  // A read error rejects the whole shape, even when points were decoded before it.
  if (n == 0 || r.read_error) return 0;
  st->bounds = MDB_geom_bounds(&r);
  st->extra = r.extra.width != 0 ? 1 : 0;
  st->full = r.full;
  // r.point kept following the stream past the room, so last is the stream's final point.
  st->last = r.point;
  return n;
}

uint32_t MDB_decode_extra_geometry(MDB_geom_state* st, GEO_pos_semi* points, uint32_t count) {
  // Signed corrections: an e-bit field of all ones subtracts one unit instead of adding 2^e - 1.
  return refine(st, points, count, true);
}
