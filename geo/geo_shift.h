// Region position shift. Maps of mainland China (maps of data class 28) are
// drawn in a frame offset from WGS 84 by a non-linear shift that only an
// external conversion routine knows. While such maps are loaded, GPS
// positions (and the points route calculation matches against them) pass
// through that routine. The routine lives in a code module of the device
// (storage region 51) that the hardware manager loads; this system has none,
// so no position is shifted unless a test installs one.
//
// Positions are radians (GEO_pos_rad); the routine takes and gives 1/1024
// arc-seconds. Valid everywhere on the globe; whether the routine is asked
// depends on the regions below.
//
// Who may call: GEO_cn_shift_pos from the GPS position task under the
// position record's lock, GEO_cn_shift_pos_simple from the route
// calculation task.
#pragma once
#include <atomic>
#include <cstdint>

#include "geo/geo_pos.h"

// The conversion routine: mode 0 probes (once after loading), 1 converts.
// Longitude and latitude in 1/1024 arc-seconds, altitude in whole metres,
// the 10-bit GPS week and the milliseconds into the week of the fix. For
// mode 1, 0 means the outputs hold the shifted position.
using GEO_shift_fn = int32_t (*)(int32_t mode, int32_t longitude, int32_t latitude, int32_t altitude, int32_t week,
                                 uint32_t time_of_week, int32_t* out_longitude, int32_t* out_latitude);

// The probe answer of a module able to shift everywhere.
constexpr int32_t GEO_CN_PROBE_ANSWER = 0x53484654;  // "SHFT"

// Radians to 1/1024 arc-seconds and back.
constexpr double GEO_CN_UNITS_PER_RAD = 211215161.59702668;
constexpr double GEO_CN_RAD_PER_UNIT = 4.734508604585323e-09;

// Bit of the map flags: a loaded class-28 map lies inside the excluded
// area's rectangle (north 22.7, east 114.6, south 21.6, west 113.4 degrees).
constexpr uint8_t GEO_CN_MAP_IN_EXCLUDED = 0x04;

// What the shift needs of the map database and the hardware manager. The
// map database answers whether a class-28 map is loaded (caching it until
// the map set changes), the flags of that computation and its map-set
// counter; the hardware manager loads the module and answers its routine.
// Until installed: no such map, counter 0, no module.
class GEO_shift_env {
 public:
  virtual ~GEO_shift_env() = default;
  virtual int shift_maps_loaded() = 0;
  virtual uint8_t shift_map_flags() = 0;
  virtual uint32_t map_set_serial() = 0;
  virtual GEO_shift_fn load_shift_module() = 0;
};

class GEO_shift_least_env : public GEO_shift_env {
 public:
  int shift_maps_loaded() override { return 0; }
  uint8_t shift_map_flags() override { return 0; }
  uint32_t map_set_serial() override { return 0; }
  GEO_shift_fn load_shift_module() override { return nullptr; }
};

inline GEO_shift_least_env g_geo_shift_least;
inline std::atomic<GEO_shift_env*> g_geo_shift_env{&g_geo_shift_least};

// Installs the environment; null restores the least one.
inline void GEO_set_shift_env(GEO_shift_env* env) { g_geo_shift_env.store(env != nullptr ? env : &g_geo_shift_least); }

// A polygon with its bounding box, all in semicircles.
struct GEO_cn_region {
  int count;
  const GEO_pos_semi* vertices;  // latitude, longitude; the last repeats the first
  int32_t north, east, south, west;
};
// The mainland region (21 vertices) and the excluded region of the two
// special administrative regions on the south coast (39 vertices).
extern const GEO_cn_region GEO_cn_mainland;
extern const GEO_cn_region GEO_cn_excluded;

// 1 when the point lies inside the polygon by the even-odd rule; longitudes
// count from the box's west edge when the box crosses 180 degrees.
int GEO_point_in_region(const GEO_cn_region& region, const GEO_pos_semi& point);

// Non-zero while a loaded map needs shifted positions.
int GEO_cn_shift_active();
// 1 when the last GEO_cn_shift_pos shifted its position.
int GEO_cn_shift_done();
// Shifts a GPS position in place: 1 when shifted, else 0 (unchanged). The
// fix's time of week (seconds, a negative one counts from a week later),
// altitude (metres) and 10-bit GPS week go to the routine.
int GEO_cn_shift_pos(GEO_pos_rad* position, const double* time_of_week, const float* altitude,
                     const int32_t* gps_week);
// Shifts a point for route calculation: no region test, no probe, altitude
// and time of week 0, the week of the GPS position record. 1 when shifted.
int GEO_cn_shift_pos_simple(GEO_pos_rad* position);
// Back to the power-up state: no module, first call still to come.
void GEO_cn_shift_reset();
