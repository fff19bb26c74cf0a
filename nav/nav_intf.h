// What the system services and the navigation sentences need of navigation,
// map matching and the proximity alerts: the navigation state and its stops,
// reactions to changed points and routes, mode flags, bearings and the
// proximity-alert report reaction. Navigation installs its services with
// NAV_set_services; until then nothing is navigated: state 0, route 255, no
// stops (1501, 0xFFFF), no bearings, and reactions that do nothing.
#pragma once
#include <atomic>
#include <cstdint>

#include "geo/geo_pos.h"

constexpr uint8_t NAV_NO_ROUTE = 255;
constexpr uint16_t NAV_NO_POINT = 0xFFFF;
constexpr uint16_t NAV_NO_INDEX = 1501;

// Navigation states: 0 not navigating, 1 and 2 towards a target point,
// 3 waiting for a route or recalculating, 4 following a route.
enum : uint8_t {
  NAV_STATE_OFF = 0,
  NAV_STATE_RECALCULATE = 3,
  NAV_STATE_FOLLOW = 4,
};

// Record of report 200 and NAV_rename_point.
struct NAV_rename_rec {
  uint8_t route_id;
  uint16_t old_point;
  uint16_t new_point;
};

class NAV_services {
 public:
  virtual ~NAV_services() = default;
  // ---- state ----
  virtual uint8_t get_state() = 0;
  virtual uint8_t get_route_id() = 0;
  virtual uint16_t get_target_point_id() = 0;
  virtual uint16_t get_current_stop_point() = 0;
  virtual uint16_t get_next_stop_number() = 0;
  virtual uint16_t get_stop_count() = 0;
  virtual uint16_t get_stop_route_index(uint16_t stop) = 0;
  virtual uint16_t get_stop_point_id(uint16_t stop) = 0;
  virtual bool is_arriving() = 0;
  virtual bool is_at_destination() = 0;
  virtual bool is_off_route() = 0;
  virtual bool route_active() = 0;
  virtual bool route_joined() = 0;
  virtual bool road_is_alarm_active() = 0;
  // ---- reactions ----
  virtual void stop_navigation() = 0;
  virtual void reload_route() = 0;
  virtual void point_changed(uint16_t point_id) = 0;
  virtual void target_deleted() = 0;
  virtual void rename_point(const NAV_rename_rec& record) = 0;
  virtual void save_state() = 0;
  virtual void set_flag(uint8_t flag) = 0;
  virtual void mmp_set_flag(uint8_t flag) = 0;
  // Proximity alerts: reports 374..381.
  virtual void prx_on_report(int32_t id, const void* data) = 0;
  // ---- bearings ----
  // Bearing (radians) to the next route point / along the route ahead.
  virtual bool get_bearing(int kind, float* out) = 0;
  virtual bool road_get_bearing(int kind, float* out) = 0;
  // Heading of the matched road or the GPS course; true only with a fix and
  // a speed above 2.2352 m/s.
  virtual bool mmp_get_heading(float* out, bool require_fix) = 0;
  // Great-circle distance (m) from a to b and, when asked, the bearing.
  virtual void distance_bearing(const GEO_pos_semi* a, const GEO_pos_semi* b, float* distance,
                                float* bearing) = 0;
  // Entry and exit headings of the turn at a route point (pi/32768 units).
  virtual void get_turn_headings(uint16_t route_point, int16_t* entry, int16_t* exit) = 0;
  // Navigation's stop test for maneuver class 22 or 23.
  virtual bool stop_marker_test(uint16_t stop, int maneuver_class) = 0;
  // Road-alarm value of a stretch of a route; 0 when it cannot be read.
  virtual int road_alarm_between(uint8_t route_id, uint16_t from, uint16_t to) = 0;
};

class NAV_least_services : public NAV_services {
 public:
  uint8_t get_state() override { return NAV_STATE_OFF; }
  uint8_t get_route_id() override { return NAV_NO_ROUTE; }
  uint16_t get_target_point_id() override { return NAV_NO_POINT; }
  uint16_t get_current_stop_point() override { return NAV_NO_POINT; }
  uint16_t get_next_stop_number() override { return NAV_NO_INDEX; }
  uint16_t get_stop_count() override { return 0; }
  uint16_t get_stop_route_index(uint16_t) override { return NAV_NO_INDEX; }
  uint16_t get_stop_point_id(uint16_t) override { return NAV_NO_POINT; }
  bool is_arriving() override { return false; }
  bool is_at_destination() override { return false; }
  bool is_off_route() override { return false; }
  bool route_active() override { return false; }
  bool route_joined() override { return false; }
  bool road_is_alarm_active() override { return false; }
  void stop_navigation() override {}
  void reload_route() override {}
  void point_changed(uint16_t) override {}
  void target_deleted() override {}
  void rename_point(const NAV_rename_rec&) override {}
  void save_state() override {}
  void set_flag(uint8_t) override {}
  void mmp_set_flag(uint8_t) override {}
  void prx_on_report(int32_t, const void*) override {}
  bool get_bearing(int, float* out) override { return no_value(out); }
  bool road_get_bearing(int, float* out) override { return no_value(out); }
  bool mmp_get_heading(float* out, bool) override { return no_value(out); }
  void distance_bearing(const GEO_pos_semi*, const GEO_pos_semi*, float* distance, float* bearing) override {
    if (distance != nullptr) *distance = 0.0f;
    if (bearing != nullptr) *bearing = 0.0f;
  }
  void get_turn_headings(uint16_t, int16_t* entry, int16_t* exit) override {
    if (entry != nullptr) *entry = 0;
    if (exit != nullptr) *exit = 0;
  }
  bool stop_marker_test(uint16_t, int) override { return false; }
  int road_alarm_between(uint8_t, uint16_t, uint16_t) override { return 0; }

 private:
  static bool no_value(float* out) {
    if (out != nullptr) *out = 9.9e24f;
    return false;
  }
};

inline NAV_least_services g_nav_least;
inline std::atomic<NAV_services*> g_nav_services{&g_nav_least};

// Installs navigation's services; NULL restores the least ones.
inline void NAV_set_services(NAV_services* s) { g_nav_services.store(s != nullptr ? s : &g_nav_least); }

inline uint8_t NAV_get_state() { return g_nav_services.load()->get_state(); }
inline uint8_t NAV_get_route_id() { return g_nav_services.load()->get_route_id(); }
inline uint16_t NAV_get_target_point_id() { return g_nav_services.load()->get_target_point_id(); }
inline uint16_t NAV_get_current_stop_point() { return g_nav_services.load()->get_current_stop_point(); }
inline uint16_t NAV_get_next_stop_number() { return g_nav_services.load()->get_next_stop_number(); }
inline uint16_t NAV_get_stop_count() { return g_nav_services.load()->get_stop_count(); }
inline uint16_t NAV_get_stop_route_index(uint16_t stop) { return g_nav_services.load()->get_stop_route_index(stop); }
inline uint16_t NAV_get_stop_point_id(uint16_t stop) { return g_nav_services.load()->get_stop_point_id(stop); }
inline bool NAV_is_arriving() { return g_nav_services.load()->is_arriving(); }
inline bool NAV_is_at_destination() { return g_nav_services.load()->is_at_destination(); }
inline bool NAV_is_off_route() { return g_nav_services.load()->is_off_route(); }
inline bool NAV_route_active() { return g_nav_services.load()->route_active(); }
inline bool NAV_route_joined() { return g_nav_services.load()->route_joined(); }
inline bool NAV_road_is_alarm_active() { return g_nav_services.load()->road_is_alarm_active(); }
inline void NAV_stop_navigation() { g_nav_services.load()->stop_navigation(); }
inline void NAV_reload_route() { g_nav_services.load()->reload_route(); }
inline void NAV_point_changed(uint16_t point_id) { g_nav_services.load()->point_changed(point_id); }
inline void NAV_target_deleted() { g_nav_services.load()->target_deleted(); }
inline void NAV_rename_point(const NAV_rename_rec* record) {
  if (record != nullptr) g_nav_services.load()->rename_point(*record);
}
inline void NAV_save_state() { g_nav_services.load()->save_state(); }
inline void NAV_set_flag(uint8_t flag) { g_nav_services.load()->set_flag(flag); }
inline void MMP_set_flag(uint8_t flag) { g_nav_services.load()->mmp_set_flag(flag); }
inline void PRX_on_report(int32_t id, const void* data) { g_nav_services.load()->prx_on_report(id, data); }
inline bool NAV_get_bearing(int kind, float* out) { return g_nav_services.load()->get_bearing(kind, out); }
inline bool NAV_road_get_bearing(int kind, float* out) { return g_nav_services.load()->road_get_bearing(kind, out); }
inline bool MMP_get_heading(float* out, bool require_fix) {
  return g_nav_services.load()->mmp_get_heading(out, require_fix);
}
inline void NAV_distance_bearing(const GEO_pos_semi* a, const GEO_pos_semi* b, float* distance, float* bearing) {
  g_nav_services.load()->distance_bearing(a, b, distance, bearing);
}
inline void NAV_get_turn_headings(uint16_t route_point, int16_t* entry, int16_t* exit) {
  g_nav_services.load()->get_turn_headings(route_point, entry, exit);
}
inline bool NAV_stop_marker_test(uint16_t stop, int maneuver_class) {
  return g_nav_services.load()->stop_marker_test(stop, maneuver_class);
}
inline int NAV_road_alarm_between(uint8_t route_id, uint16_t from, uint16_t to) {
  return g_nav_services.load()->road_alarm_between(route_id, from, to);
}
