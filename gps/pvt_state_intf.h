// What the system services need of the GPS position task: its fix state,
// speed and signal state, the GPS setting and mode reaction, the time fields
// of its position record, and the device-clock setter. The position task
// installs its services with PVT_set_state_services; until then the least
// services answer a GPS that is off: no fix (1), no speed, signal state 0,
// and changes that go nowhere. The device clock is not set.
#pragma once
#include <atomic>
#include <cstdint>

class PVT_state_services {
 public:
  virtual ~PVT_state_services() = default;
  // Fix state code: 1 no fix .. 6 three-dimensional differential.
  virtual int32_t get_fix_state() = 0;
  // Ground speed of the last fix in m/s; false (and 0) without a fix.
  virtual bool get_speed(float* speed) = 0;
  virtual int32_t get_signal_state() = 0;
  virtual void set_signal_state(int32_t state) = 0;
  // Stores the one-byte GPS setting (tag 4097) and raises report 386.
  virtual void store_gps_setting(uint8_t value) = 0;
  // The position task's reaction to a new GPS mode.
  virtual void gps_mode_changed() = 0;
  // Sets the current position (radians).
  virtual void set_position(const double position[2]) = 0;
  // Time fields of the position record from the system clock.
  virtual void set_gps_week(int32_t week10) = 0;
  virtual void set_gps_week_number(int32_t week) = 0;
  virtual void set_gps_time_of_week(int32_t tow) = 0;
  // Recomputes the record's time fields after a time-zone change.
  virtual void refresh_time(int flags) = 0;
  // Sets the device clock (time-base seconds); raises report 41 when it was
  // more than 60 s off; marks the clock as set by the program.
  virtual void set_system_time(uint32_t seconds) = 0;
};

class PVT_state_least_services : public PVT_state_services {
 public:
  int32_t get_fix_state() override { return 1; }
  bool get_speed(float* speed) override {
    if (speed != nullptr) *speed = 0.0f;
    return false;
  }
  int32_t get_signal_state() override { return 0; }
  void set_signal_state(int32_t) override {}
  void store_gps_setting(uint8_t) override {}
  void gps_mode_changed() override {}
  void set_position(const double*) override {}
  void set_gps_week(int32_t) override {}
  void set_gps_week_number(int32_t) override {}
  void set_gps_time_of_week(int32_t) override {}
  void refresh_time(int) override {}
  void set_system_time(uint32_t) override {}
};

inline PVT_state_least_services g_pvt_state_least;
inline std::atomic<PVT_state_services*> g_pvt_state_services{&g_pvt_state_least};

// Installs the position task's services; NULL restores the least ones.
inline void PVT_set_state_services(PVT_state_services* s) {
  g_pvt_state_services.store(s != nullptr ? s : &g_pvt_state_least);
}

inline int32_t PVT_get_fix_state() { return g_pvt_state_services.load()->get_fix_state(); }
inline bool PVT_get_speed(float* speed) { return g_pvt_state_services.load()->get_speed(speed); }
inline int32_t PVT_get_signal_state() { return g_pvt_state_services.load()->get_signal_state(); }
inline void PVT_set_signal_state(int32_t state) { g_pvt_state_services.load()->set_signal_state(state); }
inline void PVT_store_gps_setting(uint8_t value) { g_pvt_state_services.load()->store_gps_setting(value); }
inline void PVT_gps_mode_changed() { g_pvt_state_services.load()->gps_mode_changed(); }
inline void PVT_set_position(const double position[2]) { g_pvt_state_services.load()->set_position(position); }
inline void PVT_set_gps_week(int32_t week10) { g_pvt_state_services.load()->set_gps_week(week10); }
inline void PVT_set_gps_week_number(int32_t week) { g_pvt_state_services.load()->set_gps_week_number(week); }
inline void PVT_set_gps_time_of_week(int32_t tow) { g_pvt_state_services.load()->set_gps_time_of_week(tow); }
inline void PVT_refresh_time(int flags) { g_pvt_state_services.load()->refresh_time(flags); }
inline void HWM_set_system_time(uint32_t seconds) { g_pvt_state_services.load()->set_system_time(seconds); }
