// What the map opener needs of the map view's elevation reader: reading the
// header of a map's elevation sub-file into the context's elevation part
// once the opener has opened the sub-file and stored its section base. The
// map view installs its reader with DEM_set_open_services; until then no
// elevation sub-file is usable and every map opens without elevation.
#pragma once
#include <atomic>

struct MDB_map_ctx;

class DEM_open_services {
 public:
  virtual ~DEM_open_services() = default;
  // Reads the header and level tables at ctx->dem: 0 ok; 3 when the header
  // is unusable or describes no level; 1 for a bad signature; or a read
  // error.
  virtual int read_header(MDB_map_ctx* ctx, int flags) = 0;
};

class DEM_open_least_services : public DEM_open_services {
 public:
  int read_header(MDB_map_ctx*, int) override { return 3; }
};

inline DEM_open_least_services g_dem_open_least;
inline std::atomic<DEM_open_services*> g_dem_open_services{&g_dem_open_least};

// Installs the elevation reader; NULL restores the least one.
inline void DEM_set_open_services(DEM_open_services* s) {
  g_dem_open_services.store(s != nullptr ? s : &g_dem_open_least);
}

inline int DEM_read_header(MDB_map_ctx* ctx, int flags) {
  return g_dem_open_services.load()->read_header(ctx, flags);
}
