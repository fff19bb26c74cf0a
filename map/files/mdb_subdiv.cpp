// Loading TRE subdivisions, splitting their RGN data into object streams and
// reading their extended-offset records (see mdb_subdiv.h).
//
// States of the current subdivision in the object readers' state:
//   none (number 0) --MDB_load_subdiv--> current (streams not set up)
//   current --MDB_load_subdiv_streams--> current with streams
// Loading another subdivision, or a failed load, goes back through "none";
// the streams are set up again only for a subdivision whose number differs
// from the one they were set up for.
#include "map/files/mdb_subdiv.h"

#include <algorithm>
#include <bit>
#include <iterator>

#include "map/files/mdb_hdr_local.h"

namespace {

using mdb_hdr::u16;
using mdb_hdr::u32;

// A subdivision record's size; records at the lowest level lack the 2-byte first-child field.
constexpr uint32_t kRecordSize = 16;
constexpr uint32_t kLowestRecordSize = 14;
// The low 28 bits of a record's first word are its RGN data offset, and the top 4 bits are its
// object kinds.
constexpr uint32_t kOffsetMask = 0x0FFFFFFF;

// Flag word of the extended-offset table.
enum : uint32_t {
  kExtAreas = 1u << 0,
  kExtLines = 1u << 1,
  kExtPoints = 1u << 2,
  // When set, a type mask of 1 to 4 bytes follows the three offsets; its length is flag bits 4-5
  // plus one, so 2 there means 3 bytes.
  kTypeMask = 1u << 10,
  kAuxAreas = 1u << 14,
  kAuxLines = 1u << 15,
  kAuxPoints = 1u << 16,
};

// Bits 11-13 of the flag word; a non-zero count enables the auxiliary values.
uint8_t extra_bit_count(uint32_t flags) { return static_cast<uint8_t>((flags >> 11) & 7); }

int32_t s24(const uint8_t* p) {
  const uint32_t v = p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  // Shifting the 24-bit value to the top and back with an arithmetic shift sign-extends it:
  // 0xFFFFFF gives -1.
  return static_cast<int32_t>(v << 8) >> 8;
}

// A half-size in level units (0 meaning 0x8000) as semicircles.
uint32_t half_size(uint16_t units, int shift) {
  // Bit 15 is a flag and is masked off, and the result is capped at 0x80000000: units 0x100 at 24
  // level bits (shift 8) give 0x10000.
  const uint64_t u = (units & 0x7FFF) ? (units & 0x7FFF) : 0x8000;
  return static_cast<uint32_t>(std::min<uint64_t>(u << shift, 0x80000000u));
}

void clear_ext(MDB_subdiv_state* s) {
  s->ext_read = false;
  std::fill(std::begin(s->ext_offset), std::end(s->ext_offset), 0u);
  std::fill(std::begin(s->ext_size), std::end(s->ext_size), 0u);
  s->type_mask = 0;
}

void set_stream(MDB_stream* st, uint32_t start, uint32_t size) {
  st->start = start;
  st->current = start;
  st->size = size;
  st->index = 1;
}

// Reads one extended-offset record's values at the cache's position.
int read_ext_record(MDB_cache* c, uint32_t flags, uint32_t values[MDB_EXT_VALUES], uint32_t* type_mask) {
  uint8_t b[4];
  // Values are read in file order: the area, line and point offsets whose flags are set, then the
  // type mask, then the auxiliary values. The auxiliary values exist only with a non-zero
  // extra-bit count.
  const uint32_t kinds[3] = {kExtAreas, kExtLines, kExtPoints};
  for (int k = 0; k < 3; ++k) {
    values[k] = 0;
    if (flags & kinds[k]) {
      if (const int rc = MDB_cache_read(c, b, 4)) return rc;
      values[k] = u32(b, 0);
    }
  }
  *type_mask = 0;
  if (flags & kTypeMask) {
    const uint16_t n = static_cast<uint16_t>(((flags >> 4) & 3) + 1);
    if (const int rc = MDB_cache_read(c, b, n)) return rc;
    for (int i = 0; i < n; ++i) *type_mask |= uint32_t(b[i]) << (8 * i);
  }
  const uint32_t aux[6] = {kExtAreas, kExtLines, kExtPoints, kAuxAreas, kAuxLines, kAuxPoints};
  for (int k = 0; k < 6; ++k) {
    values[MDB_AUX_EXT_AREAS + k] = 0;
    if (extra_bit_count(flags) != 0 && (flags & aux[k])) {
      if (const int rc = MDB_cache_read(c, b, 4)) return rc;
      values[MDB_AUX_EXT_AREAS + k] = u32(b, 0);
    }
  }
  return 0;
}

}  // namespace

int MDB_subdiv_level(const MDB_map_ctx* ctx, uint32_t n) {
  const MDB_tre_block& t = ctx->tre_hdr;
  if (n == 0 || n > t.subdiv_count) return -1;
  // The first level counting up from 0 whose first number is non-zero and at most n holds n: with
  // level 0 starting at 20 and level 1 at 5, n 7 gives level 1.
  for (int z = 0; z < MDB_LEVELS; ++z)
    if (t.first_subdiv[z] != 0 && t.first_subdiv[z] <= n) return z;
  return -1;
}

const MDB_subdiv_state* MDB_current_subdiv(MDB_map_ctx* ctx) { return &MDB_obj_state_of(ctx)->sub; }

MDB_stream* MDB_subdiv_stream(MDB_map_ctx* ctx, MDB_stream_kind kind) {
  return &MDB_obj_state_of(ctx)->streams[kind];
}

int MDB_load_subdiv(MDB_map_ctx* ctx, uint32_t n, bool with_ext) {
  MDB_obj_state* st = MDB_obj_state_of(ctx);
  MDB_subdiv_state* s = &st->sub;
  // Cleared first so that every early return leaves no subdivision current; the number is set only
  // at the end.
  s->number = 0;
  s->ext_read = false;
  const int z = MDB_subdiv_level(ctx, n);
  if (z < 0) return 3;
  const MDB_tre_block& t = ctx->tre_hdr;
  const uint8_t bits = t.level_bits[z];
  if (bits == 0 || bits > 32) return 1;
  const bool lowest = z == t.min_level;

  s->extra_bits = 0;
  // A non-zero extra-bit count is taken only at the lowest level, and it forces the
  // extended-offset read.
  if (lowest && extra_bit_count(t.ext_index.flags) != 0) {
    s->extra_bits = extra_bit_count(t.ext_index.flags);
    with_ext = true;
  }

  uint64_t at = uint64_t(t.subdiv_offset) + uint64_t(kRecordSize) * (n - 1);
  // Lowest-level records are 2 bytes shorter, so 2 bytes are taken off for each lowest record
  // before n: with level 0 starting at 20, n 22 lies 4 bytes before 16 × 21.
  if (lowest) at -= 2ull * (n - t.first_subdiv[z]);
  uint8_t r[kRecordSize + 4] = {};
  // The 4 extra bytes are the next record's offset word, whose low 28 bits end this subdivision's
  // data.
  const uint32_t size = (lowest ? kLowestRecordSize : kRecordSize) + 4;
  if (const int rc = mdb_hdr::read_at(ctx->tre, at, r, size)) return rc;

  const uint32_t word = u32(r, 0);
  const uint32_t next = u32(r, size - 4);
  s->level = static_cast<uint8_t>(z);
  s->bits = bits;
  s->rgn_offset = word & kOffsetMask;
  s->kinds = static_cast<uint8_t>(word >> 28);
  s->data_size = static_cast<uint16_t>((next & kOffsetMask) - s->rgn_offset);
  // The 24-bit centre is scaled to 32-bit units by shifting left 8.
  s->centre_lon = static_cast<int32_t>(uint32_t(s24(r + 4)) << 8);
  s->centre_lat = static_cast<int32_t>(uint32_t(s24(r + 7)) << 8);
  const uint16_t width = u16(r, 10);
  const uint16_t height = u16(r, 12);
  // Width's top bit marks the last subdivision of a run; height's top bit adds the route kind.
  s->last_of_run = (width & 0x8000) != 0;
  if (height & 0x8000) s->kinds |= MDB_KIND_ROUTE;
  s->first_child = lowest ? 0 : u16(r, 14);

  // Level units become 32-bit units by shifting by 32 minus the level's bits, so 24 bits shift by
  // 8.
  const int shift = 32 - bits;
  const uint32_t hw = half_size(width, shift);
  const uint32_t hh = half_size(height, shift);
  s->bounds.north = static_cast<int32_t>(uint32_t(s->centre_lat) + hh);
  s->bounds.south = static_cast<int32_t>(uint32_t(s->centre_lat) - hh);
  // A half-width of 0x80000000 would put east on west after wrapping, so one is taken off to keep
  // them apart.
  s->bounds.east = static_cast<int32_t>(uint32_t(s->centre_lon) + hw - (hw == 0x80000000u ? 1 : 0));
  s->bounds.west = static_cast<int32_t>(uint32_t(s->centre_lon) - hw);

  clear_ext(s);
  if (with_ext) {
    if (const int rc = MDB_read_subdiv_ext_offsets(ctx, n)) return rc;
  }
  s->number = static_cast<uint16_t>(n);
  return 0;
}

int MDB_read_subdiv_ext_offsets(MDB_map_ctx* ctx, uint32_t n) {
  MDB_obj_state* st = MDB_obj_state_of(ctx);
  MDB_subdiv_state* s = &st->sub;
  clear_ext(s);
  s->ext_read = true;
  const auto& x = ctx->tre_hdr.ext_index;
  // Subdivisions before the covered ones read as all 0 with success; those past them answer 1.
  if (x.count == 0 || n < x.first_subdiv) return 0;
  if (n >= uint32_t(x.first_subdiv) + x.count) return 1;
  // The cache over the extended-offset table is set up once and reused for later subdivisions.
  if (!st->ext_cache_ready) {
    if (MDB_cache_init(&st->ext_cache, ctx->tre.ptr, ctx->tre.mode, static_cast<int32_t>(x.offset),
                       st->ext_cache_buf, MDB_EXT_CACHE_SIZE) != 0)
      return 1;
    st->ext_cache_ready = true;
  }
  uint32_t first[MDB_EXT_VALUES], second[MDB_EXT_VALUES];
  uint32_t mask = 0, mask2 = 0;
  // This subdivision's record and the next are both read, and each size is their difference: area
  // offsets 0x100 then 0x180 give an area size of 0x80. The check keeps both records within 32-bit
  // signed positions.
  const uint64_t at = uint64_t(x.offset) + uint64_t(n - x.first_subdiv) * x.rec_size;
  if (at + 2ull * x.rec_size > 0x7FFFFFFFu) return 1;
  if (const int rc = MDB_cache_seek(&st->ext_cache, static_cast<int32_t>(at))) return rc;
  if (const int rc = read_ext_record(&st->ext_cache, x.flags, first, &mask)) return rc;
  if (const int rc = MDB_cache_seek(&st->ext_cache, static_cast<int32_t>(at + x.rec_size))) return rc;
  if (const int rc = read_ext_record(&st->ext_cache, x.flags, second, &mask2)) return rc;
  for (int k = 0; k < MDB_EXT_VALUES; ++k) {
    s->ext_offset[k] = first[k];
    s->ext_size[k] = second[k] - first[k];
  }
  s->type_mask = mask;
  return 0;
}

int MDB_load_subdiv_streams(MDB_map_ctx* ctx) {
  MDB_obj_state* st = MDB_obj_state_of(ctx);
  MDB_subdiv_state* s = &st->sub;
  if (s->number == 0) return 3;
  // streams_loaded names the subdivision the streams were split for. It is cleared before
  // splitting, so a failure forces a new split next time.
  if (s->streams_loaded == s->number) return 0;
  s->streams_loaded = 0;

  // The low 5 bits name the present kinds. k kinds need k - 1 two-byte table entries, since the
  // first kind starts right after the table.
  const uint32_t kinds = s->kinds & 0x1F;
  const int k = std::popcount(kinds);
  const uint32_t size = s->data_size;
  if (uint64_t(s->rgn_offset) + size > ctx->rgn_hdr.data_size) return 1;
  uint8_t table[8] = {};
  if (k > 0) {
    // At most 8 bytes (four entries) are read; data shorter than the table is bad.
    const uint32_t n = std::min<uint32_t>(size, 8);
    if (n < 2u * (k - 1)) return 1;
    if (n > 0) {
      const uint64_t at = uint64_t(ctx->rgn_hdr.data_offset) + s->rgn_offset;
      if (const int rc = mdb_hdr::read_at(ctx->rgn, at, table, n)) return rc;
    }
  }

  // The first present kind starts right after the table, each further one
  // at its table entry; each ends where the next present one starts.
  uint32_t starts[5] = {}, ends[5] = {};
  uint32_t running = k > 0 ? 2u * (k - 1) : 0;
  int entry = 0, seen = 0, prev = -1;
  for (int kind = 0; kind < 5; ++kind) {
    if (!(kinds & (1u << kind))) {
      starts[kind] = ends[kind] = running;
      continue;
    }
    uint32_t start = running;
    if (seen > 0) start = u16(table, 2 * entry++);
    // Starts may not go backward or past the data. With kinds 0 and 2, size 50 and table entry 16:
    // kind 0 spans 2-16, kind 1 is empty at 16, kind 2 spans 16-50, and kinds 3 and 4 are empty at
    // 50.
    if (start < running || start > size) return 1;
    if (prev >= 0) ends[prev] = start;
    // Absent kinds between the two take the new start as their place.
    for (int between = prev + 1; between < kind; ++between) starts[between] = ends[between] = start;
    starts[kind] = start;
    running = start;
    prev = kind;
    ++seen;
  }
  if (prev >= 0) ends[prev] = size;
  for (int kind = prev + 1; kind < 5; ++kind) starts[kind] = ends[kind] = size;

  for (int kind = 0; kind < 5; ++kind) set_stream(&st->streams[kind], starts[kind], ends[kind] - starts[kind]);

  const uint32_t flags = ctx->tre_hdr.ext_index.flags;
  // Extended offsets are read here when the load skipped them and the flags use them.
  if (!s->ext_read && ((flags & 7) != 0 || s->extra_bits != 0)) {
    if (const int rc = MDB_read_subdiv_ext_offsets(ctx, s->number)) return rc;
  }
  // Extended streams are addressed from 0 with their size, while auxiliary streams start at their
  // offset.
  set_stream(&st->streams[MDB_STREAM_EXT_AREAS], 0, s->ext_size[MDB_EXT_AREAS]);
  set_stream(&st->streams[MDB_STREAM_EXT_LINES], 0, s->ext_size[MDB_EXT_LINES]);
  set_stream(&st->streams[MDB_STREAM_EXT_POINTS], 0, s->ext_size[MDB_EXT_POINTS]);
  for (int a = 0; a < 6; ++a)
    set_stream(&st->streams[MDB_STREAM_AUX_EXT_AREAS + a], s->ext_offset[MDB_AUX_EXT_AREAS + a],
               s->ext_size[MDB_AUX_EXT_AREAS + a]);
  // Recorded last, only after every stream is set.
  s->streams_loaded = s->number;
  return 0;
}
