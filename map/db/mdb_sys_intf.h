// What the system services need of the map database: its code-page reset,
// the raising of due map notices, the metric-units note, the storing of its
// one-byte settings, and whether every product is enabled. The map database
// installs its services with MDB_set_sys_services; until then no map set is
// built: there are no notices and no products.
#pragma once
#include <atomic>

class MDB_sys_services {
 public:
  virtual ~MDB_sys_services() = default;
  // Sets the map database's three code-page settings to 1252.
  virtual void reset_code_pages() = 0;
  // Raises report 252 for each stored notice (tag 4466) that is due and
  // whose product is installed; answers the store's last cursor result.
  virtual int raise_due_notices() = 0;
  // Whether the distance units are metric, for the map database's own use.
  virtual void set_metric_units(bool metric) = 0;
  // Stores the two one-byte settings (tags 4121 and 4125).
  virtual void store_flags() = 0;
  virtual bool all_products_enabled() = 0;
};

class MDB_sys_least_services : public MDB_sys_services {
 public:
  void reset_code_pages() override {}
  int raise_due_notices() override { return -1; }
  void set_metric_units(bool) override {}
  void store_flags() override {}
  bool all_products_enabled() override { return false; }
};

inline MDB_sys_least_services g_mdb_sys_least;
inline std::atomic<MDB_sys_services*> g_mdb_sys_services{&g_mdb_sys_least};

// Installs the map database's services; NULL restores the least ones.
inline void MDB_set_sys_services(MDB_sys_services* s) {
  g_mdb_sys_services.store(s != nullptr ? s : &g_mdb_sys_least);
}

inline void MDB_reset_code_pages() { g_mdb_sys_services.load()->reset_code_pages(); }
inline int MDB_raise_due_notices() { return g_mdb_sys_services.load()->raise_due_notices(); }
inline void MDB_set_metric_units(bool metric) { g_mdb_sys_services.load()->set_metric_units(metric); }
inline void MDB_store_flags() { g_mdb_sys_services.load()->store_flags(); }
inline bool MDB_all_products_enabled() { return g_mdb_sys_services.load()->all_products_enabled(); }
