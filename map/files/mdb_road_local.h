// Helpers shared by the road reader's files (mdb_road*.cpp, mdb_link_shape.cpp).
#pragma once
#include <cstdint>

#include "map/files/mdb_road.h"

namespace mdb_road {

// Sets the road's bounds to the whole world.
void world_bounds(MDB_road_rec* road);
// Decodes part i of the road's lowest-level part list into the line.
int decode_list0_part(MDB_map_ctx* ctx, MDB_road_rec* road, uint16_t i, MDB_line_rec* line, uint16_t request);
// Looks up, once, the road's position in the road-id index and its routing
// link (and, for a road walked backwards, its part count).
int find_routing_link(MDB_map_ctx* ctx, MDB_road_rec* road);
// Decodes part i (absolute, from the road's start) of a road whose parts are
// routing-data lines.
int decode_routing_part(MDB_map_ctx* ctx, MDB_road_rec* road, uint16_t i, MDB_line_rec* line, uint16_t request);
// Decodes part i (absolute) of the road at the context's level.
int decode_part(MDB_map_ctx* ctx, MDB_road_rec* road, uint16_t i, MDB_line_rec* line, uint16_t request);

}  // namespace mdb_road
