// The TRE header reader: bounds, levels and subdivision numbering, map flags,
// overview tables and the extended index of a map, and the map number (from
// the header, or for short headers from the map name or creation time).
#include "map/files/mdb_tre_hdr.h"

#include <algorithm>
#include <cstring>

#include "map/files/fil_intf.h"
#include "map/files/mdb_hdr_local.h"

namespace {

using mdb_hdr::count_of;
using mdb_hdr::u16;
using mdb_hdr::u32;
using mdb_hdr::u8;

// Header offsets.
constexpr uint32_t kYear = 14, kMonth = 16, kDay = 17, kHour = 18, kMinute = 19;
// Each bound is a 3-byte coordinate read by coord24.
constexpr uint32_t kNorth = 21, kEast = 24, kSouth = 27, kWest = 30;
constexpr uint32_t kLevelsOffset = 33, kLevelsSize = 37, kSubdivOffset = 41;
constexpr uint32_t kMapFlags = 63, kMapNumber = 116;
constexpr uint32_t kExtIndex = 124, kExtOverview = 138, kLevelBits = 188, kHdr206 = 206;
// A map number that excludes a map from the fixed-priority test.
constexpr uint32_t kFixedPriorityNumber = 2125566;
// A level record: byte 0 the level number in bits 0-6 with bit 7 clear for a shown level, byte 1
// the bits, bytes 2-3 the subdivision count.
constexpr uint32_t kLevelRecord = 4;

// A 24-bit signed map coordinate as semicircles.
int32_t coord24(const uint8_t* h, uint32_t at) {
  const uint32_t v = h[at] | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16;
  // Shifting left by 8 moves the 24-bit sign into bit 31 and scales by 256: 0x000001 gives 256,
  // 0x800000 gives INT32_MIN.
  return static_cast<int32_t>(v << 8);
}

// Reads the fixed header block. A TRE sub-file shorter than the block (a map
// with few levels and subdivisions) is read as far as it goes; the rest stays
// 0.
int read_block(const MDB_subfile& tre, uint32_t base, uint8_t* h) {
  int rc = mdb_hdr::read_at(tre, base, h, MDB_TRE_HEADER_READ);
  if (rc == 0) return 0;
  // Only a mode-0 sub-file can be measured, so other modes keep the first error.
  if (tre.mode != MDB_MODE_FILE) return rc;
  const int32_t size = MDB_subfile_seek(tre.ptr, tre.mode, 0, 2);
  if (size < 0 || uint32_t(size) <= base) return rc;
  const uint32_t avail = uint32_t(size) - base;
  // A remainder shorter than the common header, or long enough that the full read should have
  // worked, keeps the first error.
  if (avail < mdb_hdr::kCommonSize || avail >= MDB_TRE_HEADER_READ) return rc;
  // Bytes past the remainder must read as 0 whatever the failed read left in the block.
  std::memset(h, 0, MDB_TRE_HEADER_READ);
  return mdb_hdr::read_at(tre, base, h, avail);
}

// The level records (at most nine; level numbers above 8 and repeated level
// numbers are ignored, so that the per-level tables can neither overrun nor
// disagree with the subdivision count) and the subdivision numbering.
int read_levels(const MDB_subfile& tre, const uint8_t* h, MDB_tre_block* t) {
  // Only the low 16 bits of the section size count: 28 gives 7 records, and more than MDB_LEVELS
  // records are cut to MDB_LEVELS.
  const uint32_t records = std::min<uint32_t>((u32(h, kLevelsSize) & 0xFFFF) / kLevelRecord, MDB_LEVELS);
  uint8_t lv[MDB_LEVELS * kLevelRecord] = {};
  if (records > 0) {
    const int rc = mdb_hdr::read_at(tre, u32(h, kLevelsOffset), lv, records * kLevelRecord);
    if (rc != 0) return rc;
  }
  t->subdiv_count = 0;
  // Every level starts hidden; a seen level with bit 7 clear is shown.
  t->hidden_levels = 0xFFFF;
  // With no level records the minimum stays above the maximum, which read_level_bits takes as no
  // levels.
  t->min_level = 8;
  t->max_level = 0;
  uint16_t per_level[MDB_LEVELS] = {};
  bool seen[MDB_LEVELS] = {};
  for (uint32_t i = 0; i < records; ++i) {
    const uint8_t* r = lv + i * kLevelRecord;
    const int z = r[0] & 0x7F;
    if (z >= MDB_LEVELS || seen[z]) continue;
    seen[z] = true;
    const uint16_t count = u16(r, 2);
    // The subdivision count is summed modulo 65536.
    t->subdiv_count = static_cast<uint16_t>(t->subdiv_count + count);
    per_level[z] = count;
    t->level_bits[z] = t->draw_bits[z] = r[1];
    if (!(r[0] & 0x80)) t->hidden_levels = static_cast<uint16_t>(t->hidden_levels & ~(1u << z));
    t->min_level = static_cast<uint8_t>(std::min<int>(t->min_level, z));
    t->max_level = static_cast<uint8_t>(std::max<int>(t->max_level, z));
  }
  // Subdivisions are numbered from 1, highest level first: counts 1, 4 and 20 at levels 2, 1 and 0
  // give first numbers 1, 2 and 6. A level without subdivisions keeps 0, which the summary skips.
  uint16_t next = 1;
  for (int z = MDB_LEVELS - 1; z >= 0; --z) {
    if (per_level[z] == 0) continue;
    t->first_subdiv[z] = next;
    next = static_cast<uint16_t>(next + per_level[z]);
  }
  return 0;
}

// An overview table entry: offset at +0, section size at +4, record size at +8, flags in the low
// six bits of the word at +10.
void read_overview(const uint8_t* h, uint32_t at, MDB_tre_table* table, uint8_t* flags) {
  table->offset = u32(h, at);
  table->rec_size = u16(h, at + 8);
  table->count = static_cast<uint16_t>(count_of(u32(h, at + 4), table->rec_size));
  *flags = u32(h, at + 10) & 0x3F;
}

// Draw bits per level from the level-bits section: one record per level from
// the minimum level up. A record size of 0 gives no records.
int read_level_bits(const MDB_subfile& tre, const uint8_t* h, MDB_tre_block* t) {
  const uint32_t offset = u32(h, kLevelBits);
  const uint16_t rec = u16(h, kLevelBits + 8);
  uint32_t entries = count_of(u32(h, kLevelBits + 4), rec);
  const uint32_t levels = t->max_level >= t->min_level ? uint32_t(t->max_level - t->min_level + 1) : 0;
  // One record per level from the minimum to the maximum level, so the index below stays inside
  // the per-level table.
  entries = std::min(entries, levels);
  for (uint32_t i = 0; i < entries; ++i) {
    uint8_t b = 0;
    const int rc = mdb_hdr::read_at(tre, uint64_t(offset) + uint64_t(i) * rec, &b, 1);
    if (rc != 0) return rc;
    // A zero byte keeps the bits from the level record.
    if (b != 0) t->draw_bits[t->min_level + i] = b;
  }
  return 0;
}

// Answers true for an empty string.
bool all_of(const char* s, bool hex) {
  for (; *s; ++s) {
    const char c = *s;
    const bool dec = c >= '0' && c <= '9';
    const bool hx = (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (!(dec || (hex && hx))) return false;
  }
  return true;
}

}  // namespace

uint32_t MDB_map_number_from_name(int year, int month, int day, int hour, int minute, const char* map_name) {
  (void)year;
  const char* candidate = map_name ? map_name : "";
  // The number is taken after the first colon, skipping one 'I': "K:I12345" gives "12345".
  if (const char* colon = std::strchr(candidate, ':')) {
    candidate = colon + 1;
    if (*candidate == 'I') ++candidate;
  }
  // Whether a prefix was skipped; then an empty remainder still counts as a number, 0.
  const bool started_late = map_name && candidate != map_name;
  const bool decimal = all_of(candidate, false);
  // Decimal is preferred, so "1234" is 1234, while "1A2B" is read as hex, 6699.
  if (decimal || all_of(candidate, true)) {
    uint32_t number = 0;
    for (const char* p = candidate; *p; ++p) {
      const char c = *p;
      const uint32_t d = c <= '9' ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
      number = number * (decimal ? 10u : 16u) + d;
    }
    // The low 18 bits plus the month's low two bits at bit 18: "12345" in month 6 gives 12345 +
    // 524288 = 536633.
    if (*candidate || started_late) return (number & 0x3FFFF) + (uint32_t(month & 3) << 18);
  }
  // Otherwise the minutes since the year's start with 31-day months, cut to 16 bits: month 2, day
  // 3, 04:05 gives 47765; a result of 0 becomes 0xFFFF.
  const uint32_t minutes =
      ((uint32_t((month - 1) * 31 + day - 1) * 24 + uint32_t(hour)) * 60 + uint32_t(minute)) & 0xFFFF;
  return minutes ? minutes : 0xFFFF;
}

int MDB_take_file_name(const MDB_subfile* tre, MDB_map_ctx* ctx) {
  if (tre->mode != MDB_MODE_FILE || !MDB_subfile_is_open(tre->ptr, tre->mode)) return 1;
  char* colon = std::strchr(ctx->name, ':');
  if (!colon) return 1;
  char file[9];
  if (FIL_get_file_name(static_cast<const FIL_file*>(tre->ptr), file) != 0) return 1;
  char* dst = colon + 1;
  // The copy stops before the name's last byte and the rest through it is zeroed, so the name
  // always ends in a terminator.
  char* const end = ctx->name + sizeof ctx->name - 1;
  for (const char* s = file; *s && dst < end; ++s) *dst++ = *s;
  while (dst <= end) *dst++ = '\0';
  return 0;
}

bool MDB_tre_has_fixed_priority(const uint8_t* h) {
  return u16(h, kYear) == 2001 && u8(h, kMonth) == 2 && u8(h, kDay) == 2 &&
         u32(h, kMapNumber) != kFixedPriorityNumber && u16(h, 69) == 11;
}

int MDB_read_tre_header(MDB_map_ctx* ctx, uint32_t* map_number) {
  if (map_number) *map_number = 0;
  // Any earlier TRE handle is let go before the reopen, so repeated calls hold one handle.
  MDB_subfile_release(&ctx->tre);
  int rc = MDB_open_subfile(&ctx->tre, ctx->name, ".TRE", ctx->map_index, &ctx->tre_base);
  if (rc != 0) return rc;

  uint8_t h[MDB_TRE_HEADER_READ] = {};
  rc = read_block(ctx->tre, ctx->tre_base, h);
  if (rc != 0) return rc;
  const uint16_t format = u16(h, mdb_hdr::kFormat);
  // Bit 15 of the format word is what the summary reports as its TRE format flag.
  if (!mdb_hdr::signature_ok(h, "TRE") || (format != 1 && format != 0x8001)) return 1;

  MDB_tre_block t{};
  rc = read_levels(ctx->tre, h, &t);
  if (rc != 0) return rc;

  ctx->bounds = MDB_rect{coord24(h, kNorth), coord24(h, kEast), coord24(h, kSouth), coord24(h, kWest)};
  // Equal east and west bounds are moved apart by taking one from east, wrapping as unsigned.
  if (ctx->bounds.east == ctx->bounds.west) ctx->bounds.east = static_cast<int32_t>(uint32_t(ctx->bounds.east) - 1);

  // Its result is ignored: on failure the name keeps its text, which the map number fallback then
  // reads.
  MDB_take_file_name(&ctx->tre, ctx);

  const uint32_t length = u16(h, mdb_hdr::kLength);
  const int year = u16(h, kYear);
  // The header number drops its top four bits; shorter headers derive it from the name and
  // creation time.
  const uint32_t number = length > kMapNumber
                              ? u32(h, kMapNumber) & 0x0FFFFFFF
                              : MDB_map_number_from_name(year, h[kMonth], h[kDay], h[kHour], h[kMinute], ctx->name);

  t.subdiv_offset = u32(h, kSubdivOffset);
  if (length > kMapFlags) {
    t.map_flags = u32(h, kMapFlags);
    t.draw_group = (t.map_flags >> 13) & 0x1F;
    // Priority is bits 18-25 plus 64 for bit 26: 5 in those bits with bit 26 set gives 69.
    t.draw_priority = static_cast<uint16_t>(((t.map_flags >> 18) & 0xFF) + ((t.map_flags >> 26) & 1 ? 64 : 0));
  }
  if (length > 74) read_overview(h, 74, &t.overview[0], &t.overview_flags[0]);
  if (length > 88) read_overview(h, 88, &t.overview[1], &t.overview_flags[1]);
  if (length > 112) read_overview(h, 102, &t.overview[2], &t.overview_flags[2]);
  if (length > 134 && year >= 2001) {
    t.ext_index.offset = u32(h, kExtIndex);
    t.ext_index.rec_size = u16(h, kExtIndex + 8);
    const uint32_t records = count_of(u32(h, kExtIndex + 4), t.ext_index.rec_size);
    // The first record is not counted, and the listed subdivisions are the last ones: 25
    // subdivisions and 6 records give count 5 from subdivision 21.
    t.ext_index.count = static_cast<uint16_t>(records > 0 ? records - 1 : 0);
    t.ext_index.first_subdiv = static_cast<uint16_t>(t.subdiv_count - t.ext_index.count + 1);
    t.ext_index.flags = u32(h, kExtIndex + 10);
  }
  if (length > 148 && year >= 2001) {
    const uint16_t rec = u16(h, kExtOverview + 8);
    uint32_t start = u32(h, kExtOverview);
    // The three lists lie back to back with one record size: start 1000, record 4 and counts 3, 2,
    // 1 give offsets 1000, 1012 and 1020.
    for (int k = 0; k < 3; ++k) {
      MDB_tre_table& list = t.ext_overview[k];
      list.offset = start;
      list.rec_size = rec;
      list.count = u16(h, kExtOverview + 10 + 2 * k) & 0xFFF;
      start += uint32_t(list.count) * rec;
    }
  }
  if (length > 198) {
    rc = read_level_bits(ctx->tre, h, &t);
    if (rc != 0) return rc;
  }
  if (length > kHdr206) t.hdr206 = h[kHdr206];
  // The fixed-priority maps override whatever the map flags gave.
  if (MDB_tre_has_fixed_priority(h)) {
    t.draw_priority = 71;
    t.draw_group = 6;
  }

  // The context's block is replaced only on success; an earlier failure leaves the TRE handle open
  // and the bounds possibly already set.
  ctx->tre_hdr = t;
  ctx->walk_start = 0;
  if (map_number) *map_number = number;
  return 0;
}
