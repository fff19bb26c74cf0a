// Field blocks and fixed bytes of extended objects, the readers of single
// fields (size field, line and area class, point field), the accepted type
// override codes and the extended readers' state of a context (see
// mdb_ext_object.h).
#include <algorithm>
#include <new>

#include "map/files/mdb_ext_local.h"
#include "map/files/mdb_ext_object.h"

namespace {

using mdb_ext::read_le;

constexpr int kNone = -1;      // no slot
constexpr int kValue = 100;    // area field 6: its value into slot 4
constexpr int kOverride = 101; // point field 5: the type override code into slot 8

// Slot (1-10) of each field by object kind.
constexpr int kAreaSlots[MDB_EXT_FIELDS] = {1, 6, 2, 5, 3, 7, kValue, 10, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                                            kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                                            kNone, kNone, kNone, kNone};
constexpr int kLineSlots[MDB_EXT_FIELDS] = {1, 6, 5, 2, 7, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                                            kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                                            kNone, kNone, kNone, kNone, kNone, kNone};
constexpr int kPointSlots[MDB_EXT_FIELDS] = {5, 6, 1, 2, kNone, kOverride, 7, 3, 9, 10, kNone, kNone, kNone, kNone,
                                             kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                                             kNone, kNone, kNone, kNone, kNone};

// Accepted override codes: type byte and the range of its subtypes.
struct Override {
  uint8_t type;
  uint8_t low, high;
};
constexpr Override kOverrides[] = {
    {0x35, 0, 31},  {0x36, 0, 10},  {0x37, 0, 11},  {0x0C, 5, 7},   {0x11, 9, 11},  {0x0E, 12, 19},
    {0x0F, 12, 13}, {0x0D, 13, 23}, {0x14, 13, 13}, {0x0B, 19, 31}, {0x10, 24, 31},
};

// Unit multipliers of the size field by unit code.
constexpr uint32_t kUnits[4] = {33, 3, 107, 11};

// Maps a field index to its 1-based slot in the attribute block by the block's kind; any kind
// other than area, line or point gets kNone, so place ignores the field.
int slot_of(uint8_t kind, int field) {
  switch (kind) {
    case MDB_ATTR_KIND_AREA: return kAreaSlots[field];
    case MDB_ATTR_KIND_LINE: return kLineSlots[field];
    case MDB_ATTR_KIND_POINT: return kPointSlots[field];
    default: return kNone;
  }
}

// The end of the extended section that holds pos; 0 when none does.
uint64_t section_of(const MDB_map_ctx* ctx, uint64_t pos) {
  // Scans the three extended sections; a section with offset 0 is skipped, and the end it returns
  // serves the single-field readers below as their read limit.
  for (int k = 0; k < 3; ++k) {
    const MDB_rgn_section& s = ctx->rgn_hdr.ext[k];
    if (s.offset != 0 && pos >= s.offset && pos < uint64_t(s.offset) + s.size) return uint64_t(s.offset) + s.size;
  }
  return 0;
}

// Places one present field: start is where it begins, data where its bytes
// begin, length their count.
int place(MDB_map_ctx* ctx, MDB_attr_block* attrs, int field, uint32_t code, uint64_t start, uint64_t data,
          uint32_t length, uint64_t limit) {
  // For ordinary slots the field's start is stored, not its value: for a size code of 3 that start
  // is before the length prefix, which is what MDB_read_size_field expects to read first.
  const int slot = slot_of(attrs->kind, field);
  if (slot == kNone) return 0;
  if (slot == kValue) {
    // Size codes 0-2 read the field's own 1-3 bytes; code 3 reads a width taken from the count of
    // the label index section, not the varlen length.
    const uint32_t w = code < 3 ? length : MDB_attr_width(ctx->lbl_hdr.sect[MDB_LBL_INDEX_SECTION].count);
    uint32_t v = 0;
    if (const int rc = read_le(ctx->rgn, data, w, limit, &v)) return rc;
    attrs->slot[4 - 1] = static_cast<int32_t>(v);
    return 0;
  }
  if (slot == kOverride) {
    // Only a 2-byte field (code 1) can carry an override; an unaccepted code stores 0 in slot 8.
    if (code != 1) return 0;
    uint32_t v = 0;
    if (const int rc = read_le(ctx->rgn, data, 2, limit, &v)) return rc;
    attrs->slot[8 - 1] = MDB_ext_override_accept(v);
    return 0;
  }
  attrs->slot[slot - 1] = static_cast<int32_t>(start);
  return 0;
}

}  // namespace

namespace mdb_ext {

State* state_of(MDB_map_ctx* ctx) {
  // The state lives in the context's own handle for it, freed when the map
  // closes or its RGN is opened again.
  if (ctx->ext_state != nullptr) return static_cast<State*>(TSK_mem_lock(ctx->ext_state));
  // The state is made on first use and built with placement new, so every field starts at its
  // default.
  TSK_mem_alloc(sizeof(State), TSK_MEM_GLOBAL, &ctx->ext_state);
  return new (TSK_mem_lock(ctx->ext_state)) State{};
}

int field_block(MDB_map_ctx* ctx, const MDB_rgn_section& s, uint64_t* pos, uint64_t limit, MDB_attr_block* attrs) {
  const uint32_t flags = s.words[MDB_EXT_WORD_FIELDS];
  uint64_t at = *pos;
  uint32_t presence = 0xFFFFFFFF;
  uint32_t presence_bits = MDB_EXT_FIELDS;
  // The first byte's lowest set bit gives the presence word's length, and read_le then re-reads
  // from that same first byte. Example: first byte 0x06 has bit 1 set, so n is 2, the two bytes
  // are shifted right by 2 and leave 14 presence bits.
  if (flags & MDB_EXT_PRESENCE) {
    uint32_t first = 0;
    if (const int rc = read_le(ctx->rgn, at, 1, limit, &first)) return rc;
    const uint32_t n = (first & 1) ? 1 : (first & 2) ? 2 : (first & 4) ? 3 : 4;
    uint32_t v = 0;
    if (const int rc = read_le(ctx->rgn, at, n, limit, &v)) return rc;
    presence = v >> (n == 4 ? 3 : n);
    presence_bits = n == 1 ? 7 : n == 2 ? 14 : n == 3 ? 21 : 29;
    at += n;
  }
  uint32_t allowed = 0;
  for (int i = 0; i < MDB_EXT_FIELDS; ++i) {
    if (!((flags >> i) & 1)) continue;
    // Only fields whose flag bit is set take a presence bit and a size code, numbered in order
    // among those fields; so n, not i, indexes both.
    const uint32_t n = allowed++;
    const bool present = n < presence_bits && ((presence >> n) & 1);
    if (!present) continue;
    const uint32_t code = MDB_ext_size_code(s, n);
    const uint64_t start = at;
    uint32_t length = code + 1;
    if (code == 3) {
      if (const int rc = read_varlen(ctx->rgn, &at, limit, &length)) return rc;
    }
    const uint64_t data = at;
    at += length;
    // A field running past the section end fails the whole block and leaves *pos unchanged; with a
    // limit of 0 any present field fails.
    if (at > limit) return 1;
    if (attrs != nullptr) {
      if (const int rc = place(ctx, attrs, i, code, start, data, length, limit)) return rc;
    }
  }
  *pos = at;
  return 0;
}

int skip_fixed(const MDB_rgn_section& s, uint64_t* pos, uint64_t limit) {
  // Example: a fixed word of 0x9 holds codes 1 and 2 in its low bit pairs, so 3 bytes are skipped.
  const uint64_t at = *pos + MDB_ext_fixed_size(s);
  if (at > limit) return 1;
  *pos = at;
  return 0;
}

}  // namespace mdb_ext

uint32_t MDB_ext_size_code(const MDB_rgn_section& s, uint32_t n) {
  if (n >= 32) return 0;
  // Two bits per field, sixteen to a word. Example: n = 17 reads bits 2-3 of the second size word;
  // n of 32 or more answers 0.
  return (s.words[MDB_EXT_WORD_SIZES + n / 16] >> (2 * (n % 16))) & 3;
}

uint32_t MDB_ext_fixed_size(const MDB_rgn_section& s) {
  uint32_t sum = 0;
  for (int i = 0; i < 16; ++i) sum += (s.words[MDB_EXT_WORD_FIXED] >> (2 * i)) & 3;
  return sum;
}

int MDB_read_field_block(MDB_map_ctx* ctx, const MDB_rgn_section& s, uint32_t* pos, MDB_attr_block* attrs) {
  uint64_t at = *pos;
  // A section with offset 0 gives a limit of 0.
  const uint64_t limit = s.offset == 0 ? 0 : uint64_t(s.offset) + s.size;
  if (const int rc = mdb_ext::field_block(ctx, s, &at, limit, attrs)) return rc;
  *pos = static_cast<uint32_t>(at);
  return 0;
}

int MDB_skip_fixed_fields(MDB_map_ctx*, const MDB_rgn_section& s, uint32_t* pos) {
  uint64_t at = *pos;
  const uint64_t limit = s.offset == 0 ? 0 : uint64_t(s.offset) + s.size;
  if (const int rc = mdb_ext::skip_fixed(s, &at, limit)) return rc;
  *pos = static_cast<uint32_t>(at);
  return 0;
}

uint16_t MDB_ext_override_accept(uint32_t code) {
  // Codes above 0x1FFF are refused, so the subtype (bits 8 and up) is at most 31; the low byte is
  // the type.
  if (code > 0x1FFF) return 0;
  const uint32_t type = code & 0xFF;
  const uint32_t subtype = code >> 8;
  for (const Override& o : kOverrides)
    if (o.type == type && subtype >= o.low && subtype <= o.high) return static_cast<uint16_t>(code);
  return 0;
}

int MDB_read_size_field(MDB_map_ctx* ctx, int32_t pos, MDB_size_field* out) {
  *out = MDB_size_field{0, 0};
  if (pos == -1) return 0;
  // The position is the field start placed in a slot: a variable length, then a flag byte, then
  // the value.
  uint64_t at = static_cast<uint32_t>(pos);
  const uint64_t limit = section_of(ctx, at);
  uint32_t length = 0, flag = 0, value = 0;
  if (const int rc = mdb_ext::read_varlen(ctx->rgn, &at, limit, &length)) return rc;
  const uint64_t end = at + length;
  if (const int rc = read_le(ctx->rgn, at, 1, std::min(end, limit), &flag)) return rc;
  // Bits 3-4 of the flag give a value width of 1 to 4 bytes. Example: flag 0x19 gives width 4 and
  // unit code 0; both reads stop at the nearer of the field end and the section end.
  const uint32_t width = ((flag >> 3) & 3) + 1;
  if (const int rc = read_le(ctx->rgn, at + 1, width, std::min(end, limit), &value)) return rc;
  *out = MDB_size_field{static_cast<uint8_t>(flag), value};
  return 0;
}

uint32_t MDB_size_field_size(const MDB_size_field& f) {
  // Without flag bit 0 the size is 0; otherwise bits 1-2 pick the multiplier, and the product
  // wraps in 32 bits.
  if (!(f.flag & 1)) return 0;
  return f.value * kUnits[(f.flag >> 1) & 3];
}

int MDB_read_line_class(MDB_map_ctx* ctx, int32_t pos, uint8_t* bits6_9, uint8_t* bits0_5) {
  if (pos == 0 || pos == -1) return 1;
  // Only a line section whose first field has size code 1 (two bytes) holds a class; positions 0
  // and -1 mean no field.
  if (MDB_ext_size_code(ctx->rgn_hdr.ext[MDB_EXT_SECTION_LINES], 0) != 1) return 1;
  uint32_t v = 0;
  const uint64_t at = static_cast<uint32_t>(pos);
  if (const int rc = read_le(ctx->rgn, at, 2, section_of(ctx, at), &v)) return rc;
  *bits6_9 = static_cast<uint8_t>((v >> 6) & 0x0F);
  *bits0_5 = static_cast<uint8_t>(v & 0x3F);
  return 0;
}

int MDB_read_area_class(MDB_map_ctx* ctx, int32_t pos, uint8_t* bits10_15, uint8_t* bits0_5, uint8_t* bits6_9) {
  if (pos == 0 || pos == -1) return 1;
  // Any nonzero size code is accepted here, but only two bytes are read; bits 10-15 come out as
  // the top group.
  if (MDB_ext_size_code(ctx->rgn_hdr.ext[MDB_EXT_SECTION_AREAS], 0) == 0) return 1;
  uint32_t v = 0;
  const uint64_t at = static_cast<uint32_t>(pos);
  if (const int rc = read_le(ctx->rgn, at, 2, section_of(ctx, at), &v)) return rc;
  *bits10_15 = static_cast<uint8_t>(v >> 10);
  *bits0_5 = static_cast<uint8_t>(v & 0x3F);
  *bits6_9 = static_cast<uint8_t>((v >> 6) & 0x0F);
  return 0;
}

int MDB_read_point_field(MDB_map_ctx* ctx, int32_t pos, uint32_t* out) {
  // Bits 6-7 of the first size word are the size code of the fourth counted field; only codes 0
  // and 1 (1 or 2 bytes) are read.
  const uint32_t code = (ctx->rgn_hdr.ext[MDB_EXT_SECTION_POINTS].words[MDB_EXT_WORD_SIZES] >> 6) & 3;
  if (code >= 2) return 1;
  const uint64_t at = static_cast<uint32_t>(pos);
  return read_le(ctx->rgn, at, code + 1, section_of(ctx, at), out);
}

void MDB_set_size_test(MDB_map_ctx* ctx, bool on, uint32_t min_size) {
  // The setting is kept in the context's shared extended state, made here on first use.
  mdb_ext::State* st = mdb_ext::state_of(ctx);
  st->size_test = on;
  st->min_size = min_size;
}
