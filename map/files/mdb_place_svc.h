// What the place tables need of the point reader above them: the type,
// subtype and label of a point named by its object id (a city that is a
// point takes its point's label; point groups are filtered by their points'
// types). The point reader installs its service with
// MDB_set_place_services; until then no point can be read (3).
#pragma once
#include <atomic>
#include <cstdint>

#include "map/files/mdb_object.h"

// A point named by its object id, completed by MDB_get_object_type.
struct MDB_obj_type_rec {
  uint16_t type;
  uint8_t subtype;
  MDB_obj_id id;          // in
  int32_t label;          // -1 when the point has none
};

class MDB_place_services {
 public:
  virtual ~MDB_place_services() = default;
  // Reads the type, subtype and label of the point rec->id: 0, 3 when there
  // is no such point, or a read error.
  virtual int object_type(MDB_map_ctx* ctx, MDB_obj_type_rec* rec) = 0;
};

class MDB_place_least_services : public MDB_place_services {
 public:
  int object_type(MDB_map_ctx*, MDB_obj_type_rec*) override { return 3; }
};

inline MDB_place_least_services g_mdb_place_least;
inline std::atomic<MDB_place_services*> g_mdb_place_services{&g_mdb_place_least};

// Installs the point reader's service; NULL restores the least one.
inline void MDB_set_place_services(MDB_place_services* s) {
  g_mdb_place_services.store(s != nullptr ? s : &g_mdb_place_least);
}

inline int MDB_get_object_type(MDB_map_ctx* ctx, MDB_obj_type_rec* rec) {
  return g_mdb_place_services.load()->object_type(ctx, rec);
}
