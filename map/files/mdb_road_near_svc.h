// What the address at a point needs of navigation's road search: the point
// of a road nearest to a position. Navigation installs its implementation
// with MDB_set_road_near_services; until then no road point is ever found
// (3), so an address asked for by position is not available.
//
// Who may call: the holder of the map context.
#pragma once
#include <atomic>
#include <cstdint>

#include "geo/geo_pos.h"

struct MDB_map_ctx;
struct MDB_road_rec;

// The road point nearest to a position: its part and point index along the
// road's parts, and its position.
struct MDB_road_point {
  uint16_t part;
  uint16_t point;
  GEO_pos_semi position;
};

class MDB_road_near_services {
 public:
  virtual ~MDB_road_near_services() = default;
  // The point of the road (road->id set) nearest to the position: 0 and the
  // record, or an error.
  virtual int road_nearest_point(MDB_map_ctx* ctx, GEO_pos_semi position, MDB_road_rec* road, uint32_t walk_flags,
                                 MDB_road_point* out) = 0;
};

class MDB_road_near_least_services : public MDB_road_near_services {
 public:
  int road_nearest_point(MDB_map_ctx*, GEO_pos_semi, MDB_road_rec*, uint32_t, MDB_road_point*) override { return 3; }
};

inline MDB_road_near_least_services g_mdb_road_near_least;
inline std::atomic<MDB_road_near_services*> g_mdb_road_near_services{&g_mdb_road_near_least};

// Installs navigation's road search; NULL restores the least one.
inline void MDB_set_road_near_services(MDB_road_near_services* s) {
  g_mdb_road_near_services.store(s != nullptr ? s : &g_mdb_road_near_least);
}

inline int MDB_road_nearest_point(MDB_map_ctx* ctx, GEO_pos_semi position, MDB_road_rec* road, uint32_t walk_flags,
                                  MDB_road_point* out) {
  return g_mdb_road_near_services.load()->road_nearest_point(ctx, position, road, walk_flags, out);
}
