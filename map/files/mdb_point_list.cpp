// Sub-point lists of point records (see mdb_ext_object.h).
//
// Stream 1 holds per entry, least significant bit first, a 24-bit signed
// longitude and a 24-bit latitude word (bits 0-22 signed latitude, bit 23
// clear: the entry's flag), both in 24-bit map units, then with the third
// value 24 bits: label offset (bits 0-21) and kind (bits 22-23, 3 no label).
// Stream 2, when present, starts after the entries of stream 1 with a
// variable-length number and holds per entry a bit-packed part: with a label
// 9 bits (6-bit value, flags bits 6-8), without one 2 bits (flags bits 7-8);
// flag bit 7 a 16-bit value; flag bit 8 a variable-length byte count and the
// bytes (skipped); then, with the TRE extra-bit count e, e bits of longitude
// and e bits of latitude below the map unit. Flag bit 6: further labels of
// the entry follow in stream 2, one 32-bit value each (label bits 0-21, kind
// 22-23, value 24-29, bit 31 the last), each given by its own call.
//
// The two streams are read in turn through one bit reader of the sub-file,
// opened again at each stream's bit position.
#include "map/files/mdb_bits.h"
#include "map/files/mdb_ext_object.h"

namespace {

// A bit reader that knows its position.
struct Cursor {
  MDB_bits bits{};
  uint64_t pos = 0;

  int open(const MDB_subfile& sf, uint64_t at) {
    pos = at;
    if (at / 8 > 0x7FFFFFFFu) return 1;
    return MDB_bits_open(sf.ptr, sf.mode, static_cast<uint32_t>(at / 8), static_cast<uint32_t>(at % 8), &bits);
  }
  int get(uint32_t n, uint32_t* out) {
    if (MDB_bits_read(&bits, out, n) != 0) return 1;
    pos += n;
    return 0;
  }
  // Moves n bits on (the reader opens again there).
  int skip(const MDB_subfile& sf, uint64_t n) { return open(sf, pos + n); }
  // The variable-length number, as in the byte form.
  int varuint(uint32_t* out) {
    uint32_t first = 0, next = 0;
    if (const int rc = get(8, &first)) return rc;
    const uint32_t extra = (first & 1) ? 0 : (first & 2) ? 1 : (first & 4) ? 2 : 3;
    if (extra > 0) {
      if (const int rc = get(8 * extra, &next)) return rc;
    }
    const uint32_t v = first | next << 8;
    *out = extra == 0 ? v >> 1 : extra == 1 ? v >> 2 : v >> 3;
    return 0;
  }
};

int32_t sign_extend(uint32_t v, uint32_t n) {
  const uint32_t m = 1u << (n - 1);
  return static_cast<int32_t>(((v & ((1u << n) - 1)) ^ m) - m);
}

const MDB_subfile& source_of(const MDB_map_ctx* ctx, const MDB_sub_point_src& p) {
  return p.source == MDB_SUBPT_LBL ? ctx->lbl : ctx->rgn;
}

// Replaces bits (8 - e) to 7 of a coordinate.
int32_t with_low_bits(int32_t c, uint32_t v, uint32_t e) {
  const uint32_t mask = ((1u << e) - 1) << (8 - e);
  return static_cast<int32_t>((uint32_t(c) & ~mask) | ((v << (8 - e)) & mask));
}

int read_entry(MDB_map_ctx* ctx, MDB_point_list_iter* it) {
  const MDB_sub_point_src& p = *it->point;
  const MDB_subfile& sf = source_of(ctx, p);
  MDB_sub_point e{};
  Cursor c;
  uint32_t lon = 0, lat = 0, third = 0;
  if (c.open(sf, it->bit1) != 0) return 1;
  if (c.get(24, &lon) != 0 || c.get(24, &lat) != 0) return 1;
  if (p.third && c.get(24, &third) != 0) return 1;
  it->bit1 = c.pos;
  e.pos.longitude = static_cast<int32_t>(uint32_t(sign_extend(lon, 24)) << 8);
  e.pos.latitude = static_cast<int32_t>(uint32_t(sign_extend(lat, 23)) << 8);
  e.flag = (lat & 0x800000) == 0;
  e.kind = 3;
  if (p.third) {
    e.label = third & 0x3FFFFF;
    e.kind = static_cast<uint8_t>(third >> 22);
  }

  it->labels = false;
  if (p.second) {
    if (c.open(sf, it->bit2) != 0) return 1;
    uint32_t v = 0;
    if (p.third && e.kind != 3) {
      if (c.get(9, &v) != 0) return 1;
      e.value = static_cast<uint8_t>(v & 0x3F);
      e.flags = static_cast<uint16_t>(v & 0x1C0);
    } else {
      if (c.get(2, &v) != 0) return 1;
      e.flags = static_cast<uint16_t>(v << 7);
    }
    if (e.flags & 0x80) {
      if (c.get(16, &v) != 0) return 1;
      e.extra = static_cast<uint16_t>(v);
    }
    if (e.flags & 0x100) {
      if (c.varuint(&v) != 0 || c.skip(sf, uint64_t(v) * 8) != 0) return 1;
    }
    const uint32_t bits = (ctx->tre_hdr.ext_index.flags >> 11) & 7;
    if (bits != 0) {
      uint32_t dlon = 0, dlat = 0;
      if (c.get(bits, &dlon) != 0 || c.get(bits, &dlat) != 0) return 1;
      e.pos.longitude = with_low_bits(e.pos.longitude, dlon, bits);
      e.pos.latitude = with_low_bits(e.pos.latitude, dlat, bits);
    }
    it->bit2 = c.pos;
    it->labels = (e.flags & 0x40) != 0;
  }
  it->entry = e;
  return 0;
}

// The next further label of the last entry.
int read_label(MDB_map_ctx* ctx, MDB_point_list_iter* it) {
  Cursor c;
  uint32_t v = 0;
  if (c.open(source_of(ctx, *it->point), it->bit2) != 0 || c.get(32, &v) != 0) return 1;
  it->bit2 = c.pos;
  it->entry.label = v & 0x3FFFFF;
  it->entry.kind = static_cast<uint8_t>((v >> 22) & 3);
  it->entry.value = static_cast<uint8_t>((v >> 24) & 0x3F);
  it->entry.further = true;
  it->labels = (v & 0x80000000u) == 0;
  return 0;
}

}  // namespace

int MDB_point_list_open(MDB_map_ctx* ctx, MDB_point_list_iter* it) {
  if (it->point == nullptr) return 1;
  const MDB_sub_point_src& p = *it->point;
  it->left = p.count & 0x0F;
  it->labels = false;
  it->entry = MDB_sub_point{};
  it->bit1 = uint64_t(p.offset) * 8 + (p.bit & 7);
  it->bit2 = 0;
  if (it->left == 0) return 3;
  if (p.second) {
    const uint32_t size = p.third ? 9 : 6;
    Cursor c;
    uint32_t n = 0;
    if (c.open(source_of(ctx, p), it->bit1 + uint64_t(it->left) * size * 8) != 0) return 1;
    if (c.varuint(&n) != 0 || n == 0) return 1;
    it->bit2 = c.pos;
  }
  return MDB_point_list_next(ctx, it);
}

int MDB_point_list_next(MDB_map_ctx* ctx, MDB_point_list_iter* it) {
  if (it->point == nullptr) return 1;
  if (it->labels) return read_label(ctx, it);
  if (it->left == 0) return 3;
  if (const int rc = read_entry(ctx, it)) return rc;
  --it->left;
  return 0;
}
