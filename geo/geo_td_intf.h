// The time-difference position format's chain setting, as the system
// settings hand it over: the chain, its two secondary stations and their
// offsets. The time-difference format installs its services with
// GEO_set_td_services when it is built; until then the values are taken
// and not used (no time-difference format is available).
#pragma once
#include <atomic>
#include <cstdint>

class GEO_td_services {
 public:
  virtual ~GEO_td_services() = default;
  // Chain index, first and second secondary station, offsets in microseconds.
  virtual void set_chain(uint8_t chain, uint8_t station1, uint8_t station2, float offset1,
                         float offset2) = 0;
};

class GEO_td_least_services : public GEO_td_services {
 public:
  void set_chain(uint8_t, uint8_t, uint8_t, float, float) override {}
};

inline GEO_td_least_services g_geo_td_least;
inline std::atomic<GEO_td_services*> g_geo_td_services{&g_geo_td_least};

// Installs the format's services; NULL restores the least ones.
inline void GEO_set_td_services(GEO_td_services* s) {
  g_geo_td_services.store(s != nullptr ? s : &g_geo_td_least);
}

inline void GEO_td_set_chain(uint8_t chain, uint8_t station1, uint8_t station2, float offset1, float offset2) {
  g_geo_td_services.load()->set_chain(chain, station1, station2, offset1, offset2);
}
