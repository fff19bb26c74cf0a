// What the system services need of the search engine: messages to its 16
// search modules. The search engine installs its services with
// FND_set_services; until then there are no search modules.
#pragma once
#include <atomic>
#include <cstdint>

// The record of FND_notify_all: message 43 of kind 6 with four words.
struct FND_notify_rec {
  uint32_t kind = 6;
  uint32_t words[4] = {};
};

class FND_services {
 public:
  virtual ~FND_services() = default;
  // Sends message 43 with the record to each search module in turn.
  virtual void notify_all(const FND_notify_rec& record) = 0;
  // When the maps are ready: message 43 of kind 14 with the map database's
  // tile-enable buffer to each search module.
  virtual void maps_built() = 0;
};

class FND_least_services : public FND_services {
 public:
  void notify_all(const FND_notify_rec&) override {}
  void maps_built() override {}
};

inline FND_least_services g_fnd_least;
inline std::atomic<FND_services*> g_fnd_services{&g_fnd_least};

// Installs the search engine's services; NULL restores the least ones.
inline void FND_set_services(FND_services* s) { g_fnd_services.store(s != nullptr ? s : &g_fnd_least); }

inline void FND_notify_all(const FND_notify_rec* record) {
  if (record != nullptr) g_fnd_services.load()->notify_all(*record);
}
inline void FND_maps_built() { g_fnd_services.load()->maps_built(); }
