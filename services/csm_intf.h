// What the system services need of the connected-services client: the
// friends-finder location update. The client installs its services with
// CSM_set_services; until then location sharing is off and nothing is sent.
#pragma once
#include <atomic>

class CSM_services {
 public:
  virtual ~CSM_services() = default;
  // When location sharing is on, sends a location update with the current
  // position, road and speed.
  virtual void send_location_update() = 0;
};

class CSM_least_services : public CSM_services {
 public:
  void send_location_update() override {}
};

inline CSM_least_services g_csm_least;
inline std::atomic<CSM_services*> g_csm_services{&g_csm_least};

// Installs the client's services; NULL restores the least ones.
inline void CSM_set_services(CSM_services* s) { g_csm_services.store(s != nullptr ? s : &g_csm_least); }

inline void CSM_send_location_update() { g_csm_services.load()->send_location_update(); }
