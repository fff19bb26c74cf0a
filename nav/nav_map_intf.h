// What the map readers need of the proximity search of navigation: whether a
// coverage area of the open map holds a point. Navigation installs its
// services with NAV_set_map_services; until then no search can run and every
// answer is "not found" (3), so a map that needs the exact coverage test
// covers no point.
#pragma once
#include <atomic>
#include <cstdint>

#include "geo/geo_pos.h"
#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_object.h"

class NAV_map_services {
 public:
  virtual ~NAV_map_services() = default;
  // Searches the map open in ctx around the point for an area of the
  // coverage types (0x4B, 0x8D) that holds it, decoding into object; 0 when
  // one does. The context's view and search settings are restored after.
  virtual int nearest_object_with_ctx(MDB_map_ctx* ctx, GEO_pos_semi point, MDB_object_rec* object,
                                      uint32_t search_flags) = 0;
};

class NAV_map_least_services : public NAV_map_services {
 public:
  int nearest_object_with_ctx(MDB_map_ctx*, GEO_pos_semi, MDB_object_rec*, uint32_t) override { return 3; }
};

inline NAV_map_least_services g_nav_map_least;
inline std::atomic<NAV_map_services*> g_nav_map_services{&g_nav_map_least};

// Installs navigation's map services; NULL restores the least ones.
inline void NAV_set_map_services(NAV_map_services* s) {
  g_nav_map_services.store(s != nullptr ? s : &g_nav_map_least);
}

inline int MDB_nearest_object_with_ctx(MDB_map_ctx* ctx, GEO_pos_semi point, MDB_object_rec* object,
                                       uint32_t search_flags) {
  return g_nav_map_services.load()->nearest_object_with_ctx(ctx, point, object, search_flags);
}
