// What the system services need of the traffic module: clearing its event
// lists when the map set changes. The traffic module installs its services
// with TRF_set_services; until then there are no traffic events.
#pragma once
#include <atomic>

class TRF_services {
 public:
  virtual ~TRF_services() = default;
  // Frees the decoded event list, posts event 16 to the traffic task and
  // sets the refresh flag.
  virtual void clear_events() = 0;
};

class TRF_least_services : public TRF_services {
 public:
  void clear_events() override {}
};

inline TRF_least_services g_trf_least;
inline std::atomic<TRF_services*> g_trf_services{&g_trf_least};

// Installs the traffic module's services; NULL restores the least ones.
inline void TRF_set_services(TRF_services* s) { g_trf_services.store(s != nullptr ? s : &g_trf_least); }

inline void TRF_clear_events() { g_trf_services.load()->clear_events(); }
