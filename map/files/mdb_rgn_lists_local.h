// Helpers shared by the readers of the RGN label lists, blocks, style
// records and range lists: reads at RGN offsets taken from map data and the
// variable-length number of the length prefixes.
#pragma once
#include <cstdint>

#include "map/files/mdb_map_ctx.h"

namespace mdb_rgnl {

// n bytes at an offset from map data; negative offsets fail like a read
// past the end.
int read(const MDB_map_ctx* ctx, int64_t offset, void* out, uint32_t n);

// The variable-length number at offset: *value, and *size its byte count
// (1 to 4). 0 or a read error.
int read_varlen(const MDB_map_ctx* ctx, int64_t offset, uint32_t* value, uint32_t* size);

// Little-endian value of the first n (0..4) bytes.
uint32_t le(const uint8_t* b, uint32_t n);

}  // namespace mdb_rgnl
