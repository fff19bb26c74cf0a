// What the kernel and the unit conversions need of the system services: the
// time-zone, daylight-saving, GPS-mode and north-reference settings, and the
// raising of system reports. Until the system settings and the report
// dispatcher are built, these are the least stand-ins: the settings answer
// the defaults of a fresh settings record from a small record that tests
// change, and a report goes to an installable receiver (none by default).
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

// Receiver of raised reports (id, data); NULL drops them.
using SYC_report_fn = void (*)(int id, const void* data);
inline std::atomic<SYC_report_fn> g_syc_report_receiver{nullptr};
inline void SYC_set_report_receiver(SYC_report_fn fn) { g_syc_report_receiver.store(fn); }

// Raises a report with or without data; callers do not use the result.
inline int SYC_report_with_data(int id, const void* data) {
  if (SYC_report_fn fn = g_syc_report_receiver.load()) fn(id, data);
  return 0;
}
inline int SYC_report(int id) { return SYC_report_with_data(id, nullptr); }
