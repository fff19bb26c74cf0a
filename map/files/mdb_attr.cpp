// Attribute records of extended objects: the framing, the table that picks
// a decoder kind, and the decoders of kinds 5, 10, 12, 14, 15, 16, 18 and 19
// (see mdb_attr.h).
#include "map/files/mdb_attr.h"

#include <bit>
#include <cstring>
#include <iterator>
#include <limits>

#include "map/files/mdb_bits.h"
#include "map/files/mdb_ext_local.h"

namespace {

using mdb_ext::read_le;

// Limit that bounds nothing: limit_of answers it for groups other than areas, lines and points,
// and the exported MDB_attr_read_* entry points pass it, so no section end bounds their reads
// here.
constexpr uint64_t kNoLimit = std::numeric_limits<uint64_t>::max();
// Subtype mask with all 32 bits set, so the row matches any subtype 0-31.
constexpr uint32_t kAll = 0xFFFFFFFF;

// A row applies when group and full type are equal and bit `subtype` of `subtypes` is set. For
// example type 0x103 of group 18 takes kind 2 for subtypes 1, 12 and 13 (0x3002) and kind 3 for
// every other subtype, because the next row's mask 0xFFFFCFFD is the complement.
struct Row {
  uint8_t kind;
  uint8_t group;
  uint16_t type;
  uint32_t subtypes;
};

// First matching row wins.
constexpr Row kRows[] = {
    {3, 2, 0x81, 0x00000020},   {2, 2, 0x83, 0x0000007C},   {3, 12, 0x41, 0x000000E0},
    {2, 12, 0x43, 0x0000007E},  {2, 18, 0x103, 0x00003002}, {3, 18, 0x103, 0xFFFFCFFD},
    {4, 12, 0x44, kAll},        {4, 12, 0x45, kAll},        {4, 12, 0x46, kAll},
    {5, 18, 0x105, kAll},       {6, 12, 0x41, 0x00000100},  {7, 18, 0x101, kAll},
    {8, 18, 0x102, kAll},       {9, 18, 0x104, kAll},       {10, 18, 0x109, 0x00000008},
    {11, 2, 0x81, 0x00000010},  {11, 12, 0x41, 0x00000200}, {12, 2, 0x87, 0x00000012},
    {12, 18, 0x108, kAll},      {12, 18, 0x109, 0x00000004}, {5, 2, 0x86, 0x00000402},
    {14, 18, 0x10B, kAll},      {14, 18, 0x10C, kAll},      {14, 18, 0x10D, kAll},
    {14, 18, 0x10E, kAll},      {14, 18, 0x10F, kAll},      {14, 18, 0x110, kAll},
    {14, 18, 0x111, kAll},      {14, 18, 0x114, kAll},      {14, 18, 0x135, kAll},
    {14, 18, 0x137, kAll},      {14, 18, 0x136, kAll},      {15, 18, 0x107, 0x00002000},
    {16, 2, 0x86, 0x00280000},  {12, 2, 0x8E, 0x00020000},  {17, 2, 0x8D, 0x00000008},
    {18, 2, 0x92, 0x00000001},  {19, 2, 0x93, 0x00000780},
};
// Pins the table at the 38 rows the header describes; adding or dropping a row fails the build
// until this count changes too.
static_assert(std::size(kRows) == 38);

// Zeroes bytes 4-51 only, so the kind byte set by MDB_read_attributes_in and the three head bytes
// survive.
void clear_words(MDB_attr_rec* out) { std::memset(out->data, 0, sizeof out->data); }

// The extended section an attribute record of the group lies in.
uint64_t limit_of(const MDB_map_ctx* ctx, uint32_t group) {
  // Areas, lines and points read inside extended sections 0, 1 and 2; any other group gets no end.
  switch (group) {
    case MDB_ATTR_GROUP_AREAS: return mdb_ext::section_end(ctx, 0);
    case MDB_ATTR_GROUP_LINES: return mdb_ext::section_end(ctx, 1);
    case MDB_ATTR_GROUP_POINTS: return mdb_ext::section_end(ctx, 2);
    default: return kNoLimit;
  }
}

// Width of (count - 1) of the label index table; 0 for an empty table.
uint32_t index_width(const MDB_map_ctx* ctx) {
  // For example 300 index entries give the largest index 299, which needs 2 bytes.
  const uint32_t count = ctx->lbl_hdr.sect[MDB_LBL_INDEX_SECTION].count;
  return count == 0 ? 0 : MDB_attr_width(count - 1);
}

// Kind 10. With no data the low 7 flag bits go to byte 4; 3 or more data bytes turn the record
// into kind 1 with result 0, not a refusal. Otherwise word 1 is the low 5 flag bits plus 32 times
// the little-endian data: flag 0x8B (code 4, one byte) with data 3 gives 11 + 96 = 107.
int small(MDB_map_ctx* ctx, uint32_t p, uint8_t f, uint32_t d, uint64_t limit, MDB_attr_rec* out) {
  clear_words(out);
  if (d == 0) {
    MDB_attr_set_byte(out, 4, f & 0x7F);
    return 0;
  }
  if (d > 2) {
    out->kind = 1;
    return 0;
  }
  uint32_t v = 0;
  if (const int rc = read_le(ctx->rgn, p, d, limit, &v)) return rc;
  MDB_attr_set_word(out, 1, (f & 0x1Fu) + 32u * v);
  return 0;
}

// Kind 12, like kind 10 but with up to 3 data bytes, and the low 5 flag bits sit above the data
// instead of being added: flag 0xC5 (code 6, three bytes) with data 0x010203 gives word 1 =
// 0x05010203.
int packed(MDB_map_ctx* ctx, uint32_t p, uint8_t f, uint32_t d, uint64_t limit, MDB_attr_rec* out) {
  clear_words(out);
  if (d == 0) {
    MDB_attr_set_byte(out, 4, f & 0x7F);
    return 0;
  }
  if (d > 3) {
    out->kind = 1;
    return 0;
  }
  uint32_t v = 0;
  if (const int rc = read_le(ctx->rgn, p, d, limit, &v)) return rc;
  MDB_attr_set_word(out, 1, v | (uint32_t(f & 0x1F) << (8 * d)));
  return 0;
}

// Kind 15 refuses a record without data. Flag bit 1 goes to byte 5 and also decides whether a
// second byte follows; flag bit 0 goes to byte 4. The fields are read from p by their own widths
// (index width, 1, optionally 1), bounded by limit.
int index_byte(MDB_map_ctx* ctx, uint32_t p, uint8_t f, uint32_t d, uint64_t limit, MDB_attr_rec* out) {
  clear_words(out);
  if (d == 0) return 1;
  const bool second = (f & 2) != 0;
  MDB_attr_set_byte(out, 5, second ? 1 : 0);
  MDB_attr_set_byte(out, 4, f & 1);
  const uint32_t n = index_width(ctx);
  uint64_t at = p;
  uint32_t v = 0;
  if (const int rc = read_le(ctx->rgn, at, n, limit, &v)) return rc;
  MDB_attr_set_word(out, 2, v);
  at += n;
  if (const int rc = read_le(ctx->rgn, at, 1, limit, &v)) return rc;
  MDB_attr_set_word(out, 4, v);
  at += 1;
  if (second) {
    if (const int rc = read_le(ctx->rgn, at, 1, limit, &v)) return rc;
    // The second byte becomes the top byte of word 3 (record byte 15); the word's other bytes stay
    // 0.
    MDB_attr_set_word(out, 3, v << 24);
    at += 1;
  }
  // Word 5 keeps the RGN offset after the last field read, e.g. p 100, a 2-byte index and a second
  // byte give 104.
  MDB_attr_set_word(out, 5, static_cast<uint32_t>(at));
  return 0;
}

// Kind 16 refuses a record without data. With flag bit 0, flag bits 3-4 and 1-2 plus 24 go to
// bytes 5 and 4 (flag 0x0B gives 25 and 25); without it but with bits 3-4 nonzero the base is 25;
// otherwise both bytes stay 0. The label index goes to word 2, then four 32-bit words to words
// 3-6.
int indexed(MDB_map_ctx* ctx, uint32_t p, uint8_t f, uint32_t d, uint64_t limit, MDB_attr_rec* out) {
  clear_words(out);
  if (d == 0) return 1;
  if (f & 1) {
    MDB_attr_set_byte(out, 5, static_cast<uint8_t>(((f >> 3) & 3) + 24));
    MDB_attr_set_byte(out, 4, static_cast<uint8_t>(((f >> 1) & 3) + 24));
  } else if (f & 0x18) {
    MDB_attr_set_byte(out, 5, static_cast<uint8_t>(((f >> 3) & 3) + 25));
    MDB_attr_set_byte(out, 4, static_cast<uint8_t>(((f >> 1) & 3) + 25));
  }
  const uint32_t n = index_width(ctx);
  uint32_t v = 0;
  if (const int rc = read_le(ctx->rgn, p, n, limit, &v)) return rc;
  MDB_attr_set_word(out, 2, v);
  for (int w = 0; w < 4; ++w) {
    // The offset is computed in 64 bits so p + n + 12 cannot wrap before limit is checked.
    if (const int rc = read_le(ctx->rgn, uint64_t(p) + n + 4u * w, 4, limit, &v)) return rc;
    MDB_attr_set_word(out, 3 + w, v);
  }
  return 0;
}

// Kind 18. A variable record holds one number sized by the LBL country table count (300 countries
// give 2 bytes), read whatever d is; a fixed record keeps the low 7 flag bits when it has no data,
// else its 1-3 data bytes in word 1.
int bytes(MDB_map_ctx* ctx, uint32_t p, uint8_t f, uint32_t d, bool variable, uint64_t limit, MDB_attr_rec* out) {
  uint32_t v = 0;
  if (variable) {
    const uint32_t n = MDB_attr_width(ctx->lbl_hdr.sect[MDB_LBL_COUNTRY_SECTION].count);
    if (const int rc = read_le(ctx->rgn, p, n, limit, &v)) return rc;
    MDB_attr_set_word(out, 1, v);
  } else if (d == 0) {
    MDB_attr_set_byte(out, 4, f & 0x7F);
  } else {
    if (const int rc = read_le(ctx->rgn, p, d, limit, &v)) return rc;
    MDB_attr_set_word(out, 1, v);
  }
  return 0;
}

// Kind 19, a bit-packed record read least significant bit first. The first field is as wide as the
// region count needs, the last is 10 bits with flag bit 0 and 6 without: 5 regions and flag bit 0
// clear give 3 + 31 + 6 = 40 bits.
int bitfields(MDB_map_ctx* ctx, uint32_t p, uint8_t f, uint32_t d, uint64_t limit, MDB_attr_rec* out) {
  clear_words(out);
  if (d == 0) return 1;
  const uint32_t first = MDB_attr_bit_count(ctx->lbl_hdr.sect[MDB_LBL_REGION_SECTION].count);
  const uint32_t last = (f & 1) ? 10 : 6;
  const uint32_t total = first + 7 + 1 + 2 + 9 + 1 + 2 + 9 + last;
  // The whole bit run, rounded up to bytes (40 bits make 5), must end inside limit before the bit
  // reader opens, since that reader is not given limit.
  if (uint64_t(p) + (total + 7) / 8 > limit) return 1;
  MDB_bits bits{};
  if (MDB_bits_open(ctx->rgn.ptr, ctx->rgn.mode, p, 0, &bits) != 0) return 1;
  struct Field {
    uint32_t n;
    int at;
    int width;  // bytes written at byte `at`
  };
  // Fields in stream order with their targets: width 4 writes word at/4 (words 1, 3, 5), width 2
  // the 16-bit value at byte 28, width 1 a single byte.
  const Field fields[] = {{first, 4, 4}, {7, 8, 1},  {1, 16, 1}, {2, 17, 1}, {9, 12, 4},
                          {1, 24, 1},    {2, 25, 1}, {9, 20, 4}, {last, 28, 2}};
  for (const Field& fl : fields) {
    uint32_t v = 0;
    if (MDB_bits_read(&bits, &v, fl.n) != 0) return 1;
    if (fl.width == 4) MDB_attr_set_word(out, fl.at / 4, v);
    else if (fl.width == 2) MDB_attr_set_half(out, fl.at, static_cast<uint16_t>(v));
    else MDB_attr_set_byte(out, fl.at, static_cast<uint8_t>(v));
  }
  // Flag bit 1 lands in byte 26, after the 1- and 2-bit fields at bytes 24 and 25.
  MDB_attr_set_byte(out, 26, (f >> 1) & 1);
  return 0;
}

// Runs the decoder of the record's kind.
int decode(MDB_map_ctx* ctx, uint32_t p, uint8_t f, uint32_t d, bool variable, uint64_t limit, MDB_attr_rec* out) {
  // Kind 5 keeps the low 4 flag bits when there is no data and becomes kind 1 otherwise. Kind 14
  // with flag bit 0 stores the data position itself with bit 31 set; without it, the low 22 bits
  // of 3 data bytes.
  switch (out->kind) {
    case 5:
      if (d == 0) MDB_attr_set_byte(out, 4, f & 0x0F);
      else out->kind = 1;
      return 0;
    case 10: return small(ctx, p, f, d, limit, out);
    case 12: return packed(ctx, p, f, d, limit, out);
    case 14:
      if (f & 1) {
        MDB_attr_set_word(out, 1, p | 0x80000000u);
      } else {
        uint32_t v = 0;
        if (const int rc = read_le(ctx->rgn, p, 3, limit, &v)) return rc;
        MDB_attr_set_word(out, 1, v & 0x3FFFFF);
      }
      return 0;
    case 15: return index_byte(ctx, p, f, d, limit, out);
    case 16: return indexed(ctx, p, f, d, limit, out);
    case 18: return bytes(ctx, p, f, d, variable, limit, out);
    case 19: return bitfields(ctx, p, f, d, limit, out);
    // These kinds go to the installed extended readers; until some are installed the least readers
    // only set kind 1.
    case 2: case 3: case 4: case 6: case 7: case 8: case 9: case 11: case 17:
      return MDB_attr_kinds()->read(ctx, out->kind, p, f, d, variable, out);
    default: return 0;  // 1 and 13 carry nothing
  }
}

}  // namespace

// For example 255 needs 1 byte, 256 needs 2 and 0x1000000 needs 4.
uint32_t MDB_attr_width(uint32_t n) { return n < 0x100 ? 1 : n < 0x10000 ? 2 : n < 0x1000000 ? 3 : 4; }

// For example 5 gives 3 and 256 gives 9; 0 gives 1, so a field sized by it is never 0 bits wide.
uint32_t MDB_attr_bit_count(uint32_t n) { return n == 0 ? 1 : static_cast<uint32_t>(std::bit_width(n)); }

// A subtype of 32 or more has no bit in a 32-bit mask and gets kind 1. For example group 2 type
// 0x86 with subtype 1 meets mask 0x402 and gives kind 5; with subtype 19 it meets mask 0x280000
// and gives kind 16.
int MDB_attr_kind_of(uint32_t group, uint32_t type, uint32_t subtype) {
  if (subtype >= 32) return 1;
  for (const Row& r : kRows)
    if (r.group == group && r.type == type && (r.subtypes >> subtype) & 1) return r.kind;
  return 1;
}

int MDB_read_attributes(MDB_map_ctx* ctx, uint32_t group, uint32_t type, uint32_t subtype, uint32_t* pos,
                        MDB_attr_rec* out) {
  return MDB_read_attributes_in(ctx, group, type, subtype, pos, limit_of(ctx, group), out);
}

int MDB_read_attributes_in(MDB_map_ctx* ctx, uint32_t group, uint32_t type, uint32_t subtype, uint32_t* pos,
                           uint64_t limit, MDB_attr_rec* out) {
  uint64_t at = *pos;
  uint32_t f = 0;
  if (const int rc = read_le(ctx->rgn, at, 1, limit, &f)) return rc;
  ++at;
  // The top 3 flag bits are the framing code; for code 7 the provisional d of 4 is replaced by the
  // variable-length number read next.
  const uint32_t code = f >> 5;
  const bool variable = code == 7;
  uint32_t d = code <= 3 ? 0 : code - 3;
  if (variable) {
    if (const int rc = mdb_ext::read_varlen(ctx->rgn, &at, limit, &d)) return rc;
  }
  // The record must end inside limit and at an offset that fits in 32 bits, since p and *pos are
  // 32-bit.
  if (at + d > limit || at + d > 0xFFFFFFFFu) return 1;
  const uint32_t p = static_cast<uint32_t>(at);
  *pos = static_cast<uint32_t>(at + d);
  // Without an output record only the framing is checked and skipped.
  if (out == nullptr) return 0;
  // The kind is set before decode because decode switches on it and the decoders start clearing at
  // byte 4.
  out->kind = static_cast<uint8_t>(MDB_attr_kind_of(group, type, subtype));
  return decode(ctx, p, static_cast<uint8_t>(f), d, variable, limit, out);
}

// The same decoders with kNoLimit, so no section end bounds their reads here.
int MDB_attr_read_small(MDB_map_ctx* ctx, uint32_t p, uint8_t f, uint32_t d, MDB_attr_rec* out) {
  return small(ctx, p, f, d, kNoLimit, out);
}
int MDB_attr_read_packed(MDB_map_ctx* ctx, uint32_t p, uint8_t f, uint32_t d, MDB_attr_rec* out) {
  return packed(ctx, p, f, d, kNoLimit, out);
}
int MDB_attr_read_index_byte(MDB_map_ctx* ctx, uint32_t p, uint8_t f, uint32_t d, MDB_attr_rec* out) {
  return index_byte(ctx, p, f, d, kNoLimit, out);
}
int MDB_attr_read_indexed(MDB_map_ctx* ctx, uint32_t p, uint8_t f, uint32_t d, MDB_attr_rec* out) {
  return indexed(ctx, p, f, d, kNoLimit, out);
}
int MDB_attr_read_bytes(MDB_map_ctx* ctx, uint32_t p, uint8_t f, uint32_t d, bool variable, MDB_attr_rec* out) {
  return bytes(ctx, p, f, d, variable, kNoLimit, out);
}
int MDB_attr_read_bitfields(MDB_map_ctx* ctx, uint32_t p, uint8_t f, uint32_t d, MDB_attr_rec* out) {
  return bitfields(ctx, p, f, d, kNoLimit, out);
}
