// What the kernel and the unit conversions need of the system services: the
// time-zone, daylight-saving, GPS-mode and north-reference settings, and the
// raising of system reports. The settings live in one small record of
// atomics that the system settings (text/syc_settings.cpp) keep current and
// every thread reads; reports go to the dispatcher (text/syc_report.h).
#pragma once
#include <atomic>
#include <cstdint>

// The least settings record, with the defaults of a fresh store.
struct SYC_least_settings {
  std::atomic<int32_t> utc_offset{-21600};  // seconds added to UTC for local time
  std::atomic<uint8_t> time_zone_mode{1};   // 2: no offset applied
  std::atomic<uint8_t> dst_mode{2};         // 0 standard, 1 daylight, 2 automatic
  std::atomic<uint8_t> dst_rule{23};
  std::atomic<uint8_t> gps_mode{9};         // 9 until set, 0 on, 2 off
  std::atomic<float> user_variation{0.0f};  // radians
  std::atomic<uint8_t> position_format{1};
};
inline SYC_least_settings g_syc_least;

inline int32_t SYC_get_utc_offset() { return g_syc_least.utc_offset.load(); }
inline uint8_t SYC_get_time_zone_mode() { return g_syc_least.time_zone_mode.load(); }
inline uint8_t SYC_get_dst_mode() { return g_syc_least.dst_mode.load(); }
inline uint8_t SYC_get_dst_rule() { return g_syc_least.dst_rule.load(); }
inline uint8_t SYC_get_gps_mode() { return g_syc_least.gps_mode.load(); }
inline float SYC_get_user_variation() { return g_syc_least.user_variation.load(); }
inline uint8_t SYC_get_position_format() { return g_syc_least.position_format.load(); }

int SYC_dispatch_with_data(int32_t id, const void* data);
int SYC_dispatch(int32_t id);

// Observer of raised reports (id, data), called before the dispatcher runs;
// tests record reports through it. NULL: none.
using SYC_report_fn = void (*)(int id, const void* data);
inline std::atomic<SYC_report_fn> g_syc_report_receiver{nullptr};
inline void SYC_set_report_receiver(SYC_report_fn fn) { g_syc_report_receiver.store(fn); }

// Raises a report with data: the dispatcher's first stage. Callers do not
// use the result.
inline int SYC_report_with_data(int id, const void* data) {
  if (SYC_report_fn fn = g_syc_report_receiver.load()) fn(id, data);
  return SYC_dispatch_with_data(id, data);
}
// Raises a report without data: both stages.
inline int SYC_report(int id) {
  if (SYC_report_fn fn = g_syc_report_receiver.load()) fn(id, nullptr);
  return SYC_dispatch(id);
}
