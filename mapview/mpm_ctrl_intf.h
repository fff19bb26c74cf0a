// The map view's commands as the system services use them: control commands
// passed to every map page, commands run under the map-view lock, and the
// marking of map pages for rebuilding. The map view installs its services
// with MPM_set_ctrl_services; until then no map page exists and every
// command does nothing.
#pragma once
#include <atomic>
#include <cstdint>

// Argument of command 85 (place or clear the maneuver marker) and 29.
struct MPM_marker_record {
  uint8_t value = 0;
  uint16_t point_id = 0xFFFF;  // 0xFFFF: none
};

class MPM_ctrl_services {
 public:
  virtual ~MPM_ctrl_services() = default;
  // Passes control command (with its report's data) to all map pages.
  virtual void ctrl_varargs(int command, int kind, const void* data) = 0;
  // Runs a command under the map-view lock (85, 29: a marker record; 32: a
  // one-byte flag; 23: no argument).
  virtual void ctrl_command(int command, int kind, int page, const void* argument, int flags) = 0;
  // Marks map pages without valid content for rebuilding.
  virtual void invalidate_all(int flags) = 0;
};

class MPM_ctrl_least_services : public MPM_ctrl_services {
 public:
  void ctrl_varargs(int, int, const void*) override {}
  void ctrl_command(int, int, int, const void*, int) override {}
  void invalidate_all(int) override {}
};

inline MPM_ctrl_least_services g_mpm_ctrl_least;
inline std::atomic<MPM_ctrl_services*> g_mpm_ctrl_services{&g_mpm_ctrl_least};

// Installs the map view's services; NULL restores the least ones.
inline void MPM_set_ctrl_services(MPM_ctrl_services* s) {
  g_mpm_ctrl_services.store(s != nullptr ? s : &g_mpm_ctrl_least);
}

inline void MPM_ctrl_varargs(int command, int kind, const void* data) {
  g_mpm_ctrl_services.load()->ctrl_varargs(command, kind, data);
}
inline void MPM_ctrl_command(int command, int kind, int page, const void* argument, int flags) {
  g_mpm_ctrl_services.load()->ctrl_command(command, kind, page, argument, flags);
}
inline void MPM_invalidate_all(int flags) { g_mpm_ctrl_services.load()->invalidate_all(flags); }
