// What the system services and the navigation sentences need of the user
// data: the track log's forced point and settings store, and reads from a
// stored route. The user data installs its services with
// UDB_set_services; until then there is no track log and no route.
#pragma once
#include <atomic>
#include <cstdint>

// Answer of UDB_route_get on success.
constexpr int UDB_ROUTE_OK = 11;
// Operations of UDB_route_get.
enum : int {
  UDB_ROUTE_HANDLE = 106,       // the route's memory handle
  UDB_ROUTE_POINT = 110,        // the 16-bit point handle of a route point
  UDB_ROUTE_POINT_COUNT = 111,  // the number of route points
};

class UDB_services {
 public:
  virtual ~UDB_services() = default;
  // The track log records the next position regardless of its filter
  // (raises report 88).
  virtual void force_point() = 0;
  // Restarts track recording when on and the GPS mode is not 2, stores the
  // track log's settings (tag 4155) and raises report 93.
  virtual void store_settings() = 0;
  // Reads from route id by operation; the record's layout is the
  // operation's. UDB_ROUTE_OK on success.
  virtual int route_get(int operation, uint8_t route_id, void* record) = 0;
};

class UDB_least_services : public UDB_services {
 public:
  void force_point() override {}
  void store_settings() override {}
  int route_get(int, uint8_t, void*) override { return 0; }
};

inline UDB_least_services g_udb_least;
inline std::atomic<UDB_services*> g_udb_services{&g_udb_least};

// Installs the user data's services; NULL restores the least ones.
inline void UDB_set_services(UDB_services* s) { g_udb_services.store(s != nullptr ? s : &g_udb_least); }

inline void TRK_force_point() { g_udb_services.load()->force_point(); }
inline void TRK_store_settings() { g_udb_services.load()->store_settings(); }
inline int UDB_route_get(int operation, uint8_t route_id, void* record) {
  return g_udb_services.load()->route_get(operation, route_id, record);
}
