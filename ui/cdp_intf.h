// What the system services need of the UI toolkit: notifications posted to
// every page, the UI status flags, the friends-alert flag, the foreground
// test, the travel mode, and the region presets (units, currency). The UI
// toolkit installs its services with CDP_set_services; until then no page
// exists: notifications go nowhere, the flags stay clear, no window is in
// the foreground and the travel mode is 0.
#pragma once
#include <atomic>
#include <cstdint>

class CDP_services {
 public:
  virtual ~CDP_services() = default;
  // Posts notification code (parameter 0, or the given one) to every
  // sub-application window.
  virtual void post_notification(uint32_t code) = 0;
  virtual void post_notification_param(uint32_t code, uintptr_t parameter) = 0;
  // Sets or clears bit id of the UI status flags; a change posts
  // notification 10 (set) or 11 (cleared) with the id.
  virtual void set_status_flag(uint32_t id) = 0;
  virtual void clear_status_flag(uint32_t id) = 0;
  virtual uint8_t get_friend_alert_pending() = 0;
  virtual void set_friend_alert_pending(uint8_t value) = 0;
  // True when the system's foreground window is one of the program's.
  virtual bool is_foreground() = 0;
  virtual uint8_t get_travel_mode() = 0;
  // Seven unit settings from the preset's row (0..3); then the text language
  // unless it is 255 or not installed.
  virtual void apply_unit_preset(int preset, uint8_t language) = 0;
  // The connected-services currency code (four wide characters).
  virtual void set_currency(const char16_t* code) = 0;
};

class CDP_least_services : public CDP_services {
 public:
  void post_notification(uint32_t) override {}
  void post_notification_param(uint32_t, uintptr_t) override {}
  void set_status_flag(uint32_t) override {}
  void clear_status_flag(uint32_t) override {}
  uint8_t get_friend_alert_pending() override { return 0; }
  void set_friend_alert_pending(uint8_t) override {}
  bool is_foreground() override { return false; }
  uint8_t get_travel_mode() override { return 0; }
  void apply_unit_preset(int, uint8_t) override {}
  void set_currency(const char16_t*) override {}
};

inline CDP_least_services g_cdp_least;
inline std::atomic<CDP_services*> g_cdp_services{&g_cdp_least};

// Installs the UI toolkit's services; NULL restores the least ones.
inline void CDP_set_services(CDP_services* s) { g_cdp_services.store(s != nullptr ? s : &g_cdp_least); }

inline void CDP_post_notification(uint32_t code) { g_cdp_services.load()->post_notification(code); }
inline void CDP_post_notification_param(uint32_t code, uintptr_t parameter) {
  g_cdp_services.load()->post_notification_param(code, parameter);
}
inline void CDP_set_status_flag(uint32_t id) { g_cdp_services.load()->set_status_flag(id); }
inline void CDP_clear_status_flag(uint32_t id) { g_cdp_services.load()->clear_status_flag(id); }
inline uint8_t CDP_GetFriendAlertPending() { return g_cdp_services.load()->get_friend_alert_pending(); }
inline void CDP_SetFriendAlertPending(uint8_t value) { g_cdp_services.load()->set_friend_alert_pending(value); }
inline bool CDP_is_foreground() { return g_cdp_services.load()->is_foreground(); }
inline uint8_t CDP_get_travel_mode() { return g_cdp_services.load()->get_travel_mode(); }
inline void CDP_apply_unit_preset(int preset, uint8_t language) {
  g_cdp_services.load()->apply_unit_preset(preset, language);
}
inline void CDP_set_currency(const char16_t* code) { g_cdp_services.load()->set_currency(code); }
