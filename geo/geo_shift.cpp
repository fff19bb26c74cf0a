// Region position shift: when a position is passed through the device's
// shift routine, and the conversion to and from the routine's units. The
// mainland region and the excluded region (the two special administrative
// regions on the south coast) are polygons in semicircles; their degrees
// below are rounded to five decimals.
//
// State: no routine -> the hardware manager is asked for the routine on the
// first call and on every later call while none is loaded (and the map-set
// counter differs from the stored 0); once loaded it is probed once and
// kept. A probe that
// passes lets every position through; otherwise only positions inside the
// mainland region and outside the excluded one, or inside the excluded one
// while a class-28 map lies in its rectangle, are shifted.
#include "geo/geo_shift.h"

#include <cmath>

#include "gps/pvt_intf.h"

namespace {

constexpr double kSemiPerDegree = 2147483648.0 / 180.0;
constexpr double kSemiPerRad = 2147483648.0 / 3.14159265358979323846;
constexpr double kSecondsPerWeek = 604800.0;

constexpr int32_t semi_of(double degrees) {
  const double s = degrees * kSemiPerDegree;
  return static_cast<int32_t>(s < 0 ? s - 0.5 : s + 0.5);
}
constexpr GEO_pos_semi semi(double latitude, double longitude) {
  return GEO_pos_semi{semi_of(latitude), semi_of(longitude)};
}

constexpr GEO_pos_semi kMainland[] = {
    semi(45, 75),
    semi(45, 80),
    semi(50, 85),
    semi(50, 90),
    semi(45, 95),
    semi(45, 110),
    semi(55, 120),
    semi(55, 125),
    semi(50, 130),
    semi(50, 135),
    semi(45, 135),
    semi(40, 130),
    semi(40, 125),
    semi(30, 125),
    semi(15, 110),
    semi(20, 105),
    semi(20, 100),
    semi(25, 95),
    semi(25, 85),
    semi(40, 70),
    semi(45, 75),
};
static_assert(sizeof kMainland / sizeof kMainland[0] == 21);

constexpr GEO_pos_semi kExcluded[] = {
    semi(22.13119, 113.60868),
    semi(22.18490, 113.82559),
    semi(22.14353, 113.89052),
    semi(22.14726, 114.50064),
    semi(22.54567, 114.45840),
    semi(22.56703, 114.43206),
    semi(22.56765, 114.27691),
    semi(22.54458, 114.22847),
    semi(22.54449, 114.22638),
    semi(22.54537, 114.22564),
    semi(22.55090, 114.22309),
    semi(22.55100, 114.22302),
    semi(22.55112, 114.22287),
    semi(22.53940, 114.12803),
    semi(22.53933, 114.12613),
    semi(22.53151, 114.11508),
    semi(22.52996, 114.11231),
    semi(22.53150, 114.11046),
    semi(22.53565, 114.10680),
    semi(22.51648, 114.07692),
    semi(22.51749, 114.07117),
    semi(22.51666, 114.06582),
    semi(22.51332, 114.05907),
    semi(22.50588, 114.05550),
    semi(22.50501, 114.05146),
    semi(22.50377, 114.01055),
    semi(22.51265, 113.99637),
    semi(22.21047, 113.58850),
    semi(22.21613, 113.55042),
    semi(22.21677, 113.54808),
    semi(22.21474, 113.53859),
    semi(22.21432, 113.53034),
    semi(22.20720, 113.53416),
    semi(22.17445, 113.52004),
    semi(22.15022, 113.54585),
    semi(22.14075, 113.54915),
    semi(22.10727, 113.54619),
    semi(22.10729, 113.58166),
    semi(22.13119, 113.60868),
};
static_assert(sizeof kExcluded / sizeof kExcluded[0] == 39);

}  // namespace

const GEO_cn_region GEO_cn_mainland = {21, kMainland, semi_of(55.0), semi_of(135.0), semi_of(15.0), semi_of(70.0)};
const GEO_cn_region GEO_cn_excluded = {39, kExcluded, semi_of(22.567649), semi_of(114.500644), semi_of(22.107271),
                                       semi_of(113.520036)};

namespace {

// The module state. The routine is written once by the GPS task and read
// by the route calculation; the done flag is read by any thread.
struct ShiftState {
  std::atomic<GEO_shift_fn> routine{nullptr};
  bool probe_passed = false;
  bool called = false;          // the first call has happened
  uint32_t stored_serial = 0;   // the map-set counter stored at the first call
  std::atomic<int> done{0};
};
ShiftState g_shift;

// Radians to the routine's units, truncated; false for a value that is not
// a finite angle.
bool to_units(double radians, int32_t* out) {
  if (!std::isfinite(radians) || std::fabs(radians) > 4.0) return false;
  *out = static_cast<int32_t>(radians * GEO_CN_UNITS_PER_RAD);
  return true;
}

int32_t to_semi(double radians) {
  const double s = std::trunc(radians * kSemiPerRad);
  if (s >= 2147483647.0) return INT32_MAX;
  if (s <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(s);
}

// The fix's time of week in milliseconds; a negative time counts from one
// week later.
uint32_t time_of_week_ms(const double* seconds) {
  if (seconds == nullptr || !std::isfinite(*seconds)) return 0;
  double t = *seconds;
  if (t < 0.0) t += kSecondsPerWeek;
  const double ms = t * 1000.0;
  if (ms <= 0.0) return 0;
  if (ms >= 4294967295.0) return UINT32_MAX;
  return static_cast<uint32_t>(ms);
}

int32_t whole_metres(const float* altitude) {
  if (altitude == nullptr || !std::isfinite(*altitude) || std::fabs(*altitude) > 1.0e9f) return 0;
  return static_cast<int32_t>(*altitude);
}

// Calls the routine in mode 1 and, when it answers 0, puts its outputs in
// the position.
int convert(GEO_shift_fn routine, GEO_pos_rad* position, int32_t lon, int32_t lat, int32_t altitude, int32_t week,
            uint32_t tow) {
  int32_t out_lon = 0;
  int32_t out_lat = 0;
  if (routine(1, lon, lat, altitude, week, tow, &out_lon, &out_lat) != 0) return 0;
  position->latitude = out_lat * GEO_CN_RAD_PER_UNIT;
  position->longitude = out_lon * GEO_CN_RAD_PER_UNIT;
  return 1;
}

}  // namespace

int GEO_point_in_region(const GEO_cn_region& region, const GEO_pos_semi& point) {
  const bool seam = region.east < region.west;
  // Longitudes as 64-bit values, relative to the west edge across the seam.
  auto x_of = [&](int32_t longitude) -> int64_t {
    if (seam) return static_cast<int64_t>(static_cast<uint32_t>(longitude) - static_cast<uint32_t>(region.west));
    return longitude;
  };
  const int64_t px = x_of(point.longitude);
  const int64_t py = point.latitude;
  bool inside = false;
  for (int i = 0, j = region.count - 1; i < region.count; j = i++) {
    const int64_t xi = x_of(region.vertices[i].longitude), yi = region.vertices[i].latitude;
    const int64_t xj = x_of(region.vertices[j].longitude), yj = region.vertices[j].latitude;
    if ((yi > py) == (yj > py)) continue;
    // The edge's longitude at the point's latitude, compared exactly: the
    // point lies west of it when (px - xi) * (yj - yi) < (xj - xi) * (py - yi)
    // with the sign of (yj - yi) taken into account.
    const long double lhs = static_cast<long double>(px - xi) * static_cast<long double>(yj - yi);
    const long double rhs = static_cast<long double>(xj - xi) * static_cast<long double>(py - yi);
    if (yj > yi ? lhs < rhs : lhs > rhs) inside = !inside;
  }
  return inside ? 1 : 0;
}

int GEO_cn_shift_active() { return g_geo_shift_env.load()->shift_maps_loaded(); }

int GEO_cn_shift_done() { return g_shift.done.load(); }

int GEO_cn_shift_pos(GEO_pos_rad* position, const double* time_of_week, const float* altitude,
                     const int32_t* gps_week) {
  GEO_shift_env& env = *g_geo_shift_env.load();
  int32_t lon = 0;
  int32_t lat = 0;
  if (!to_units(position->longitude, &lon) || !to_units(position->latitude, &lat)) {
    g_shift.done.store(0);
    return 0;
  }
  const int32_t alt = whole_metres(altitude);
  const int32_t week = gps_week != nullptr ? *gps_week : 0;
  const uint32_t tow = time_of_week_ms(time_of_week);

  // The first call counts as counter -1; later calls read the map set's.
  int64_t current = -1;
  if (!g_shift.called) {
    g_shift.called = true;
    g_shift.stored_serial = 0;
  } else {
    current = env.map_set_serial();
  }
  if (g_shift.routine.load() == nullptr && current != g_shift.stored_serial) {
    g_shift.probe_passed = false;
    if (GEO_shift_fn routine = env.load_shift_module()) {
      g_shift.routine.store(routine);
      int32_t out_lon = 0;
      int32_t out_lat = 0;
      if (routine(0, lon, lat, alt, week, tow, &out_lon, &out_lat) == GEO_CN_PROBE_ANSWER)
        g_shift.probe_passed = true;
    }
  }

  const GEO_pos_semi at{to_semi(position->latitude), to_semi(position->longitude)};
  const bool in_excluded = GEO_point_in_region(GEO_cn_excluded, at) != 0;
  const GEO_shift_fn routine = g_shift.routine.load();
  if (routine == nullptr) {
    g_shift.done.store(0);
    return 0;
  }
  if (!g_shift.probe_passed) {
    const bool qualifies = in_excluded ? (env.shift_map_flags() & GEO_CN_MAP_IN_EXCLUDED) != 0
                                       : GEO_point_in_region(GEO_cn_mainland, at) != 0;
    if (!qualifies) {
      g_shift.done.store(0);
      return 0;
    }
  }
  const int shifted = convert(routine, position, lon, lat, alt, week, tow);
  g_shift.done.store(shifted);
  return shifted;
}

int GEO_cn_shift_pos_simple(GEO_pos_rad* position) {
  const GEO_shift_fn routine = g_shift.routine.load();
  int32_t lon = 0;
  int32_t lat = 0;
  if (routine == nullptr || !to_units(position->longitude, &lon) || !to_units(position->latitude, &lat)) return 0;
  return convert(routine, position, lon, lat, 0, PVT_get_gps_week() & 0x3FF, 0);
}

void GEO_cn_shift_reset() {
  g_shift.routine.store(nullptr);
  g_shift.probe_passed = false;
  g_shift.called = false;
  g_shift.stored_serial = 0;
  g_shift.done.store(0);
}
