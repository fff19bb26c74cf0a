// What the unit and time conversions need of the GPS position record: the
// current position, the receiver's GPS time of week, the GPS week and the
// leap-second offset. The position task installs its record through
// PVT_set_time_source; until then the least source answers a receiver that
// has supplied neither a position nor its own time (week 0, 0 leap seconds).
// Tests install their own source.
#pragma once
#include <atomic>
#include <cstdint>

struct PVT_time_source {
  // Position in radians (latitude, longitude); flag 1: in the user's map
  // datum, 0: WGS 84. False when no position is available.
  bool (*position)(int flag, double out[2]);
  // Receiver's GPS time of week in seconds; false until the receiver has
  // supplied its own time.
  bool (*receiver_time)(double* tow);
  int32_t (*gps_week)();
  int32_t (*leap_seconds)();
};

inline bool PVT_least_position(int, double out[2]) {
  out[0] = 0.0;
  out[1] = 0.0;
  return false;
}
inline bool PVT_least_receiver_time(double* tow) {
  *tow = 0.0;
  return false;
}
inline int32_t PVT_least_gps_week() { return 0; }
inline int32_t PVT_least_leap_seconds() { return 0; }

inline constexpr PVT_time_source PVT_least_source{&PVT_least_position, &PVT_least_receiver_time,
                                                  &PVT_least_gps_week, &PVT_least_leap_seconds};
inline std::atomic<const PVT_time_source*> g_pvt_time_source{&PVT_least_source};

// Installs the position record's source; NULL restores the least one. The
// source must outlive its installation.
inline void PVT_set_time_source(const PVT_time_source* source) {
  g_pvt_time_source.store(source != nullptr ? source : &PVT_least_source);
}

inline bool PVT_get_position(int flag, double out[2]) { return g_pvt_time_source.load()->position(flag, out); }
inline bool PVT_get_receiver_time(double* tow) { return g_pvt_time_source.load()->receiver_time(tow); }
inline int32_t PVT_get_gps_week() { return g_pvt_time_source.load()->gps_week(); }
inline int32_t PVT_get_leap_seconds() { return g_pvt_time_source.load()->leap_seconds(); }
