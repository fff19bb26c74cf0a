// Style records, style list entries and range list entries of the RGN
// sub-file. Style records and entries are read through a 12-byte cached
// reader that stays inside the record's length; range entries are a few
// bytes read directly.
#include <cstring>

#include "map/files/mdb_rgn_lists.h"
#include "map/files/mdb_rgn_lists_local.h"
#include "map/files/mdb_subfile.h"

namespace {

// Size of the byte window that each RecordReader's cache reads through.
constexpr uint16_t kCacheSize = 12;
constexpr uint32_t kListRoom = 3;   // values a style record's byte list keeps

// A cached reader over one length-prefixed record: reads beyond the
// record's length are bad data.
struct RecordReader {
  MDB_cache cache{};
  uint8_t buffer[kCacheSize] = {};
  // pos and end are absolute offsets in the RGN sub-file, kept in 64 bits so that offset plus
  // lengths cannot overflow before the range check.
  int64_t pos = 0;
  int64_t end = 0;

  // Opens the record whose length prefix lies at offset.
  int open(MDB_map_ctx* ctx, int32_t offset) {
    // read_varlen yields the record length and the size of its prefix, and the body follows the
    // prefix: offset 100, a 1-byte prefix and length 20 give pos 101 and end 121. An end past
    // 0x7FFFFFFF is refused because the cache takes 32-bit signed positions.
    uint32_t length = 0, size = 0;
    if (const int rc = mdb_rgnl::read_varlen(ctx, offset, &length, &size)) return rc;
    pos = int64_t(offset) + size;
    end = pos + length;
    if (end > 0x7FFFFFFF) return 1;
    return MDB_cache_init(&cache, ctx->rgn.ptr, ctx->rgn.mode, static_cast<int32_t>(pos), buffer, kCacheSize);
  }
  int bytes(void* out, uint32_t n) {
    // A read that would cross end fails before the cache is touched and leaves pos unchanged.
    if (pos + n > end) return 1;
    if (const int rc = MDB_cache_read(&cache, out, static_cast<uint16_t>(n))) return rc;
    pos += n;
    return 0;
  }
  // A little-endian value of n (1..4) bytes.
  int value(uint32_t n, uint32_t* out) {
    // Zeroed so that the unread high bytes of a value shorter than 4 bytes are 0.
    uint8_t b[4] = {};
    if (const int rc = bytes(b, n)) return rc;
    *out = mdb_rgnl::le(b, n);
    return 0;
  }
};

}  // namespace

int MDB_read_style_record(MDB_map_ctx* ctx, int32_t offset, MDB_style_rec* out) {
  if (ctx == nullptr || out == nullptr) return 1;
  *out = MDB_style_rec{};
  // -1 marks the 3-byte values and the data position as absent; only the flag bits handled below
  // replace them.
  out->bit3_value = out->bit4_value = out->bit5_value = -1;
  out->data = -1;
  RecordReader r;
  if (const int rc = r.open(ctx, offset)) return rc;
  uint32_t f = 0;
  // The 4-byte flag word holds count in bits 6-8, a flag in bit 10 and a 2-bit value in bits
  // 11-12. Bits 0-5 and 9 say which optional fields follow, in that order, so the reads must keep
  // bit order.
  if (const int rc = r.value(4, &f)) return rc;
  out->count = static_cast<uint8_t>((f >> 6) & 7);
  out->bit10_flag = static_cast<uint8_t>((f >> 10) & 1);
  out->bits11_value = static_cast<uint8_t>((f >> 11) & 3);

  uint32_t v = 0;
  if (f & (1u << 0)) {
    if (const int rc = r.value(1, &v)) return rc;
    out->bit0_value = static_cast<uint8_t>(v & 0x7F);
  }
  if (f & (1u << 1)) {
    if (const int rc = r.value(1, &v)) return rc;
    out->bit1_value = static_cast<uint8_t>(v & 0x3F);
  }
  if (f & (1u << 2)) {
    if (const int rc = r.value(1, &v)) return rc;
    out->bit2_value = static_cast<uint8_t>(v);
  }
  int32_t* wide[] = {&out->bit3_value, &out->bit4_value, &out->bit5_value};
  for (int bit = 3; bit <= 5; ++bit) {
    if (!(f & (1u << bit))) continue;
    if (const int rc = r.value(3, &v)) return rc;
    *wide[bit - 3] = static_cast<int32_t>(v);
  }
  // Each list byte carries a value in its low 7 bits; bit 7 set means another byte follows.
  if (f & (1u << 9)) {
    // The list has room for 3 values and the terminator; longer lists keep
    // their first 3 values and the rest is read past.
    uint32_t kept = 0;
    for (;;) {
      if (const int rc = r.value(1, &v)) return rc;
      if (kept < kListRoom) out->bit9_list[kept++] = static_cast<uint8_t>(v & 0x7F);
      if (!(v & 0x80)) break;
    }
  }
  // The record's data follows the fields just read; its position is given only when count is
  // non-zero.
  if (out->count != 0) out->data = static_cast<int32_t>(r.pos);
  return 0;
}

int MDB_read_style_entry(MDB_map_ctx* ctx, MDB_style_list* list, MDB_style_list_entry* out) {
  if (ctx == nullptr || list == nullptr || out == nullptr) return 1;
  // Reading stops at the list's limit. Each call reads the entry at list->position and then moves
  // the list to the next one.
  if (list->count >= list->limit) return 1;
  *out = MDB_style_list_entry{};
  out->value = -1;
  out->data = -1;
  RecordReader r;
  if (const int rc = r.open(ctx, list->position)) return rc;
  uint32_t f = 0;
  if (const int rc = r.value(4, &f)) return rc;
  out->bits5_value = static_cast<uint8_t>((f >> 5) & 0x3F);
  out->bits0_value = static_cast<uint8_t>(f & 0x1F);
  out->bit11_flag = static_cast<uint8_t>((f >> 11) & 1);
  out->bit19_flag = static_cast<uint8_t>((f >> 19) & 1);

  uint32_t v = 0;
  // Bits 17-18 give the width in bytes (0-3) of an optional value; 0 means none, and the -1
  // default stays.
  if (const uint32_t k = (f >> 17) & 3) {
    if (const int rc = r.value(k, &v)) return rc;
    out->value = static_cast<int32_t>(v);
  }
  // With bit 13, one byte follows and bit 12 becomes its ninth bit: bits 12 and 13 set with byte
  // 0x05 give 0x105. Bit 12 alone means a 2-byte value.
  if (f & (1u << 13)) {
    if (const int rc = r.value(1, &v)) return rc;
    out->short_value = static_cast<uint16_t>(v + ((f >> 12) & 1) * 256);
  } else if (f & (1u << 12)) {
    if (const int rc = r.value(2, &v)) return rc;
    out->short_value = static_cast<uint16_t>(v);
  }
  // Bit 20 adds a byte split into its low nibble and bits 4-6. That byte's bit 7 announces one
  // more byte, of which 3 bits are kept.
  if (f & (1u << 20)) {
    uint32_t d = 0;
    if (const int rc = r.value(1, &d)) return rc;
    out->d_low = static_cast<uint8_t>(d & 0x0F);
    out->d_high = static_cast<uint8_t>((d >> 4) & 7);
    if (d & 0x80) {
      if (const int rc = r.value(1, &v)) return rc;
      out->d_extra = static_cast<uint8_t>(v & 7);
    }
  }
  if (out->bits0_value != 0) out->data = static_cast<int32_t>(r.pos);
  // The next entry starts at the record's end, so trailing bytes not read here are skipped.
  list->position = static_cast<int32_t>(r.end);
  ++list->count;
  return 0;
}

int MDB_read_range_start(MDB_map_ctx* ctx, int32_t offset, uint32_t* start) {
  if (ctx == nullptr || start == nullptr) return 1;
  uint8_t a = 0;
  if (const int rc = mdb_rgnl::read(ctx, offset, &a, 1)) return rc;
  uint8_t b[2] = {};
  // The first byte's top two bits count the bytes of its second value, which are skipped: a first
  // byte of 0x80 puts the 12-bit start at offset + 3.
  if (const int rc = mdb_rgnl::read(ctx, int64_t(offset) + 1 + (a >> 6), b, 2)) return rc;
  *start = mdb_rgnl::le(b, 2) & 0xFFF;
  return 0;
}

int MDB_read_range_entry(MDB_map_ctx* ctx, MDB_range_list* list, MDB_range_entry* out) {
  if (ctx == nullptr || list == nullptr || out == nullptr) return 1;
  if (list->count >= list->limit) return 1;
  *out = MDB_range_entry{};
  int64_t pos = list->position;
  uint8_t b[2] = {};
  if (const int rc = mdb_rgnl::read(ctx, pos++, b, 1)) return rc;
  out->value = b[0] & 0x3F;
  // The top two bits of the first byte give 0 to 3 bytes of the second value.
  if (const uint32_t c = b[0] >> 6) {
    uint8_t s[3] = {};
    if (const int rc = mdb_rgnl::read(ctx, pos, s, c)) return rc;
    pos += c;
    out->second_value = static_cast<uint16_t>(mdb_rgnl::le(s, c));
  }
  uint32_t start = 0;
  // An entry carries a 12-bit start only when the list has more than one entry.
  if (list->limit > 1) {
    if (const int rc = mdb_rgnl::read(ctx, pos, b, 2)) return rc;
    pos += 2;
    start = mdb_rgnl::le(b, 2) & 0xFFF;
  }
  if (list->second) {
    uint8_t v = 0;
    if (const int rc = mdb_rgnl::read(ctx, pos++, &v, 1)) return rc;
    out->value_b = v & 0x3F;
    // A v of 64 or more has bit 6 or 7 set. Bit 7 means one byte with bit 6 as its ninth bit, so v
    // 0xC3 with byte 0x10 gives 0x110; bit 6 alone means two bytes.
    if (v >= 64) {
      const uint32_t n = (v & 0x80) ? 1 : 2;
      if (const int rc = mdb_rgnl::read(ctx, pos, b, n)) return rc;
      pos += n;
      out->second_value_b = static_cast<uint16_t>(n == 1 ? b[0] + ((v >> 6) & 1) * 256 : mdb_rgnl::le(b, 2));
    }
  }

  // List positions are stored as int32_t.
  if (pos > 0x7FFFFFFF) return 1;
  // A list with a single entry covers the whole range.
  if (list->limit == 1) {
    out->start = 0;
    out->end = MDB_RANGE_FULL;
  } else {
    // The first entry's start is kept so that the last entry can end at it. A first start of 0
    // makes the last entry run to the full range.
    if (list->count == 0) list->first_start = start;
    out->start = start;
    if (list->count + 1 < list->limit) {
      // The end is the next entry's start, read at the current position without moving the list
      // on.
      if (const int rc = MDB_read_range_start(ctx, static_cast<int32_t>(pos), &out->end)) return rc;
    } else {
      out->end = list->first_start == 0 ? MDB_RANGE_FULL : list->first_start;
    }
  }
  list->position = static_cast<int32_t>(pos);
  ++list->count;
  return 0;
}
