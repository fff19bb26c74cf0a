// Helpers shared by the readers of the LBL place, point-group, facility,
// information and number tables: which header section holds which table,
// and reads of a table record that never leave the table.
#pragma once
#include <cstdint>

#include "map/files/mdb_map_ctx.h"

namespace mdb_place {

// Header sections of the tables.
enum : int {
  kCountries = 2,
  kRegions = 3,
  kCities = 4,
  kFacilities = 10,
  kPointGroups = 11,
  kInfo = 20,
  kPrefixes = 21,
  kSuffixes = 22,
  kBitRecords = 17,
};

// Bits 9-12 of header word 192: the digit count of coded numbers.
inline uint32_t digit_count(const MDB_lbl_block& b) { return (b.hdr192 >> 9) & 0xF; }

// n bytes of record `index` (1-based) of the section: 3 for index 0 or
// beyond the count; 1 when the bytes run past the section's end.
int record(const MDB_map_ctx* ctx, const MDB_lbl_section& s, uint32_t index, uint8_t* out, uint32_t n);

inline uint32_t le(const uint8_t* b, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n && i < 4; ++i) v |= uint32_t(b[i]) << (8 * i);
  return v;
}

}  // namespace mdb_place
