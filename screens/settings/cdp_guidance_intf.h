// What the system services need of the settings and data screens: the
// guidance state, information and alert notifications, and routing to a
// stop of the active route. The screens install their services with
// CDP_set_guidance_services; until then no page shows guidance and no route
// is requested.
#pragma once
#include <atomic>
#include <cstdint>

class CDP_guidance_services {
 public:
  virtual ~CDP_guidance_services() = default;
  // Posts notification 19 with the byte, then raises report 240.
  virtual void post_guidance_state(uint8_t state) = 0;
  // Posts notification 30 (byte0 x 65536 + byte2 x 256 + byte1 of the first
  // word), tells the traffic task of byte2 0x35 with byte0 0, then raises
  // report 240.
  virtual void post_guidance_info(const uint32_t words[4]) = 0;
  // Clears UI status flag 34 or 35 and posts notification 31.
  virtual void post_guidance_alert(const uint32_t words[4]) = 0;
  // Routes the active route towards a stop (255: all stops).
  virtual void route_to_stop(uint16_t stop) = 0;
};

class CDP_guidance_least_services : public CDP_guidance_services {
 public:
  void post_guidance_state(uint8_t) override {}
  void post_guidance_info(const uint32_t*) override {}
  void post_guidance_alert(const uint32_t*) override {}
  void route_to_stop(uint16_t) override {}
};

inline CDP_guidance_least_services g_cdp_guidance_least;
inline std::atomic<CDP_guidance_services*> g_cdp_guidance_services{&g_cdp_guidance_least};

// Installs the screens' services; NULL restores the least ones.
inline void CDP_set_guidance_services(CDP_guidance_services* s) {
  g_cdp_guidance_services.store(s != nullptr ? s : &g_cdp_guidance_least);
}

inline void CDP_post_guidance_state(uint8_t state) { g_cdp_guidance_services.load()->post_guidance_state(state); }
inline void CDP_post_guidance_info(const uint32_t words[4]) {
  g_cdp_guidance_services.load()->post_guidance_info(words);
}
inline void CDP_post_guidance_alert(const uint32_t words[4]) {
  g_cdp_guidance_services.load()->post_guidance_alert(words);
}
inline void CDP_route_to_stop(uint16_t stop) { g_cdp_guidance_services.load()->route_to_stop(stop); }
