// What the map summary needs of the map view's elevation reader: whether the
// elevation data of an open map has a given map level, and that level's
// value (24 bits). The map view installs its reader with
// DEM_set_level_services; until then no map has elevation levels.
#pragma once
#include <atomic>
#include <cstdint>

struct MDB_map_ctx;

class DEM_level_services {
 public:
  virtual ~DEM_level_services() = default;
  // True and *value when the context's elevation data has map level z.
  virtual bool level_value(const MDB_map_ctx* ctx, uint8_t z, uint32_t* value) = 0;
};

class DEM_level_least_services : public DEM_level_services {
 public:
  bool level_value(const MDB_map_ctx*, uint8_t, uint32_t*) override { return false; }
};

inline DEM_level_least_services g_dem_level_least;
inline std::atomic<DEM_level_services*> g_dem_level_services{&g_dem_level_least};

// Installs the elevation reader; NULL restores the least one.
inline void DEM_set_level_services(DEM_level_services* s) {
  g_dem_level_services.store(s != nullptr ? s : &g_dem_level_least);
}

inline bool DEM_level_value(const MDB_map_ctx* ctx, uint8_t z, uint32_t* value) {
  return g_dem_level_services.load()->level_value(ctx, z, value);
}
