// Helpers shared by the address readers (mdb_addr_*.cpp): a road's shape at
// the lowest level as one polyline with its address nodes and the length
// along it, and the cached readers over a road's address data.
#pragma once
#include <cstdint>
#include <vector>

#include "map/files/mdb_addr_search.h"

namespace mdb_addr {

struct ShapePoint {
  GEO_pos_semi pos;
  int32_t cos;             // Q31 cosine of the mean latitude of the point's part
  bool node;               // an address node starts here
};

// The points of a road's parts in order (the first point of a part that
// repeats the last of the part before is merged into it), where each part
// starts, the address nodes (node 0 at the first point) and the length up
// to each point.
struct Shape {
  std::vector<ShapePoint> points;
  std::vector<uint32_t> part_start;   // index of each part's first point
  std::vector<uint32_t> part_end;     // index of each part's last point
  std::vector<uint32_t> nodes;        // index of each node's point
  std::vector<int64_t> length;        // along the road up to each point
};

// Reads the road's shape at the map's lowest level (the context's level is
// kept). 0, or the road reader's error.
int read_shape(MDB_map_ctx* ctx, MDB_road_id road, Shape* out);
// The length of the segment from a to b with the longitude factor cos.
int64_t segment_length(GEO_pos_semi a, GEO_pos_semi b, int32_t cos);
// The point at `along` (0 ... the segment's length) of the segment a-b.
GEO_pos_semi interpolate(GEO_pos_semi a, GEO_pos_semi b, int64_t along, int64_t length);
// The stretch of node k: its first and last point (the next node's point or
// the road's end).
void node_span(const Shape& s, uint32_t k, uint32_t* from, uint32_t* to);

// Sets up the cached readers over the record's lists and streams. 0, or 1
// when the NET is not open.
int open_readers(const MDB_map_ctx* ctx, const MDB_road_addr* addr, MDB_addr_readers* rd);
// Steps the postal-code, city and extra place lists by one node.
int step_lists(MDB_road_addr* addr, MDB_addr_readers* rd);
// Whether every list in use has no more runs.
bool lists_done(const MDB_road_addr* addr);

}  // namespace mdb_addr
