// Helpers shared by the sub-file header readers of this folder: little-endian
// fields of a header buffer, the common-header check and reads at offsets
// taken from map data.
#pragma once
#include <cstdint>
#include <cstring>

#include "map/files/mdb_subfile.h"

namespace mdb_hdr {

inline uint8_t u8(const uint8_t* p, uint32_t at) { return p[at]; }
inline uint16_t u16(const uint8_t* p, uint32_t at) { return static_cast<uint16_t>(p[at] | p[at + 1] << 8); }
inline uint32_t u32(const uint8_t* p, uint32_t at) {
  return p[at] | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
}

// Offsets of the common header.
inline constexpr uint32_t kLength = 0;
inline constexpr uint32_t kSignature = 2;
inline constexpr uint32_t kFormat = 12;
inline constexpr uint32_t kCommonSize = 21;

// Whether the 10 signature bytes at offset 2 are "KELVOR " + kind (three
// letters).
inline bool signature_ok(const uint8_t* hdr, const char* kind) {
  char want[10];
  std::memcpy(want, "KELVOR ", 7);
  std::memcpy(want + 7, kind, 3);
  return std::memcmp(hdr + kSignature, want, 10) == 0;
}

// The signature and the format word wanted.
inline bool common_ok(const uint8_t* hdr, const char* kind, uint16_t format) {
  return signature_ok(hdr, kind) && u16(hdr, kFormat) == format;
}

// Reads n bytes at a sub-file offset computed from map data. Offsets that the
// sub-file layer cannot address (2^31 and above) fail like a read past the
// end instead of being taken for "the current position".
inline int read_at(const MDB_subfile& sf, uint64_t offset, void* buffer, uint32_t n) {
  if (offset > 0x7FFFFFFFu) return 1;
  return MDB_subfile_read(sf.ptr, sf.mode, static_cast<int32_t>(offset), buffer, n);
}

// size / rec_size, 0 when the record size is 0.
inline uint32_t count_of(uint32_t size, uint32_t rec_size) { return rec_size ? size / rec_size : 0; }

}  // namespace mdb_hdr
