// Helpers shared by the readers of extended objects, their field blocks and
// their attribute records: reads of RGN bytes that must stay below a limit
// (the end of the object's section or stream), the 1- to 4-byte
// variable-length number, and the readers' own state of a context.
#pragma once
#include <cstdint>

#include "map/files/mdb_ext_object.h"
#include "map/files/mdb_hdr_local.h"
#include "map/files/mdb_map_ctx.h"

namespace mdb_ext {

// n bytes (n <= 4) at offset as a little-endian number; 1 when they do not
// end at or below limit.
inline int read_le(const MDB_subfile& sf, uint64_t offset, uint32_t n, uint64_t limit, uint32_t* out) {
  uint8_t b[4] = {};
  if (n > 4 || offset + n > limit) return 1;
  if (n > 0) {
    if (const int rc = mdb_hdr::read_at(sf, offset, b, n)) return rc;
  }
  *out = b[0] | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return 0;
}

// Raw bytes at offset; 1 when they do not end at or below limit.
inline int read_bytes(const MDB_subfile& sf, uint64_t offset, void* buffer, uint32_t n, uint64_t limit) {
  if (offset + n > limit) return 1;
  if (n == 0) return 0;
  return mdb_hdr::read_at(sf, offset, buffer, n);
}

// The variable-length number at *offset: the lowest set bit of its first
// byte gives its length (bit 0: 1 byte, 7 bits; bit 1: 2 bytes, 14 bits;
// bit 2: 3 bytes, 21 bits; none: 4 bytes, 29 bits above the three low bits). *offset moves past it.
inline int read_varlen(const MDB_subfile& sf, uint64_t* offset, uint64_t limit, uint32_t* value) {
  uint32_t first = 0;
  if (const int rc = read_le(sf, *offset, 1, limit, &first)) return rc;
  const uint32_t n = (first & 1) ? 1 : (first & 2) ? 2 : (first & 4) ? 3 : 4;
  uint32_t v = first;
  if (n > 1) {
    if (const int rc = read_le(sf, *offset, n, limit, &v)) return rc;
  }
  *value = v >> (n == 4 ? 3 : n);
  *offset += n;
  return 0;
}

// The end of an RGN extended section (0: areas, 1: lines, 2: points); 0
// when the section is absent.
inline uint64_t section_end(const MDB_map_ctx* ctx, int k) {
  const MDB_rgn_section& s = ctx->rgn_hdr.ext[k];
  return s.offset == 0 ? 0 : uint64_t(s.offset) + s.size;
}

// The extended readers' own state of a context: the point group open in the
// extended point stream (valid while that stream stands where the group
// left it) and the size test of extended areas. It is one of the context's
// geometry buffers, so closing or reopening the map drops it.
struct State {
  MDB_point_group group;
  uint16_t group_subdiv;      // where the stream stood when the group state was saved
  uint16_t group_index;
  uint32_t group_current;
  bool size_test;
  uint32_t min_size;
};
State* state_of(MDB_map_ctx* ctx);

// The field block reader with the end of the readable data given.
int field_block(MDB_map_ctx* ctx, const MDB_rgn_section& s, uint64_t* pos, uint64_t limit, MDB_attr_block* attrs);
// Moves *pos past the section's fixed bytes, staying at or below limit.
int skip_fixed(const MDB_rgn_section& s, uint64_t* pos, uint64_t limit);

}  // namespace mdb_ext
