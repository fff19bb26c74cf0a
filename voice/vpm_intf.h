// What the system services and the navigation sentences need of voice
// guidance: speaking a guidance event, the open voice file's version, the
// voice language and voices, and the guidance text module's test. Voice
// guidance installs its services with VPM_set_services; until then no voice
// is installed: nothing is said and the version is 0.
#pragma once
#include <atomic>
#include <cstdint>

// A guidance voice event; the bytes not named are zero.
struct VPM_voice_event {
  uint16_t kind = 0;
  uint32_t word = 0;
  uint8_t number = 0;
};

class VPM_services {
 public:
  virtual ~VPM_services() = default;
  // Speaks the event; nothing without a voice and with text-to-speech off.
  virtual void say_event(const VPM_voice_event& event) = 0;
  // Three-digit version in the open voice file's header; 0 when none is open.
  virtual uint32_t get_voice_version() = 0;
  virtual void set_voice_language(uint8_t language) = 0;
  virtual void select_voice(uint8_t language) = 0;
  virtual bool voice_installed(uint8_t language) = 0;
  // True when the guidance text module has its own text for the point.
  virtual bool point_has_text(uint8_t route_id, uint32_t route_point) = 0;
};

class VPM_least_services : public VPM_services {
 public:
  void say_event(const VPM_voice_event&) override {}
  uint32_t get_voice_version() override { return 0; }
  void set_voice_language(uint8_t) override {}
  void select_voice(uint8_t) override {}
  bool voice_installed(uint8_t) override { return false; }
  bool point_has_text(uint8_t, uint32_t) override { return false; }
};

inline VPM_least_services g_vpm_least;
inline std::atomic<VPM_services*> g_vpm_services{&g_vpm_least};

// Installs voice guidance's services; NULL restores the least ones.
inline void VPM_set_services(VPM_services* s) { g_vpm_services.store(s != nullptr ? s : &g_vpm_least); }

inline void VPM_say_event(const VPM_voice_event* event) {
  if (event != nullptr) g_vpm_services.load()->say_event(*event);
}
inline uint32_t VPM_get_voice_version() { return g_vpm_services.load()->get_voice_version(); }
inline void VPM_set_voice_language(uint8_t language) { g_vpm_services.load()->set_voice_language(language); }
inline void VPM_select_voice(uint8_t language) { g_vpm_services.load()->select_voice(language); }
inline bool VPM_voice_installed(uint8_t language) { return g_vpm_services.load()->voice_installed(language); }
inline bool ATM_point_has_text(uint8_t route_id, uint32_t route_point) {
  return g_vpm_services.load()->point_has_text(route_id, route_point);
}
