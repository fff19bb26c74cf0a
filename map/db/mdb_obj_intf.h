// What the navigation sentences and the feature types need of the map
// database: the properties of a point (class, map object, name), the
// attributes of a map object (labels, road class, maneuver flags, position),
// the kind of map an object lies in, and the symbol set chosen for
// navigation aids. The map database installs its services with
// MDB_set_obj_services; until then there is no point and no object: every
// query fails and the symbol set is 0.
//
// Labels are map data: a service fills at most the buffer it is given, and
// callers still terminate what they read.
#pragma once
#include <atomic>
#include <cstdint>

#include "geo/geo_pos.h"

// The 16-byte reference of a map object.
struct MDB_obj_ref {
  uint32_t map = 0;       // map number
  uint32_t id = 0;        // object id or class word
  uint8_t obj_class = 0;  // class byte
  uint8_t class_bytes[7] = {};
};
static_assert(sizeof(MDB_obj_ref) == 16);

// Property codes of DBM_get_point_info.
enum : int {
  DBM_POINT_CLASS = 11,   // uint8_t: 2..11 map points, 11 a road point of a route
  DBM_POINT_OBJECT = 12,  // MDB_obj_ref
  DBM_POINT_NAME = 16,    // wide text, out_size units with the terminator
};

// Attribute codes of MDB_object_get_attrs.
enum : uint32_t {
  MDB_ATTR_POSITION = 44,      // GEO_pos_semi
  MDB_ATTR_NAME_LABEL = 125,   // wide text by label code
  MDB_ATTR_ROAD_CLASS = 129,   // uint16_t; 8 and 9 are ramps and exits
  MDB_ATTR_MANEUVER = 144,     // uint8_t: bits 0-4 maneuver class, 5 ramp, 6-7 variant
  MDB_ATTR_LABEL = 145,        // wide text by label code
};

// Label codes of the label attributes, and their modifier bits.
enum : uint32_t {
  MDB_LABEL_SHORT_NAME = 2156,
  MDB_LABEL_NAME = 18540,
  MDB_LABEL_STREET = 904,
  MDB_LABEL_SECOND_LINE = 1064,
  MDB_LABEL_FULL = 0x1,         // the whole label with its separators
  MDB_LABEL_SECOND = 0x200000,  // the label's second text: a code unit, then the text
};

// One attribute to read: labels into a buffer of out_size units; the other
// codes into their own type (out_size unused).
struct MDB_attr_item {
  uint32_t code = 0;
  uint32_t label_code = 0;
  void* out = nullptr;
  uint32_t out_size = 0;
  uint32_t index = 0;  // which one, for an object with several labels of a code
};

class MDB_obj_services {
 public:
  virtual ~MDB_obj_services() = default;
  // One property of a point; true when the point has it.
  virtual bool point_info(int code, uint16_t point, void* out, uint32_t out_size) = 0;
  // Reads the items of an object; 0 when every item was read.
  virtual int object_get_attrs(const MDB_obj_ref& object, int count, MDB_attr_item* items) = 0;
  // True when the object's map is of kind 144, 147 or 156 or carries flag bit 0.
  virtual bool obj_map_flag(const MDB_obj_ref& object) = 0;
  // The object's flags word (bit 0x2000000: the ramp leaves to the right).
  virtual uint32_t obj_flags(const MDB_obj_ref& object) = 0;
  // Symbol set of navigation aids, 0 or 1 (settings tag 4419).
  virtual uint8_t symbol_set() = 0;
};

class MDB_obj_least_services : public MDB_obj_services {
 public:
  bool point_info(int, uint16_t, void*, uint32_t) override { return false; }
  int object_get_attrs(const MDB_obj_ref&, int, MDB_attr_item*) override { return 1; }
  bool obj_map_flag(const MDB_obj_ref&) override { return false; }
  uint32_t obj_flags(const MDB_obj_ref&) override { return 0; }
  uint8_t symbol_set() override { return 0; }
};

inline MDB_obj_least_services g_mdb_obj_least;
inline std::atomic<MDB_obj_services*> g_mdb_obj_services{&g_mdb_obj_least};

// Installs the map database's object services; NULL restores the least ones.
inline void MDB_set_obj_services(MDB_obj_services* s) {
  g_mdb_obj_services.store(s != nullptr ? s : &g_mdb_obj_least);
}

// 1 when the point has the property (written to out), else 0.
inline int DBM_get_point_info(int code, uint16_t point, void* out, uint32_t out_size) {
  return g_mdb_obj_services.load()->point_info(code, point, out, out_size) ? 1 : 0;
}
inline int MDB_object_get_attrs(const MDB_obj_ref* object, int count, MDB_attr_item* items) {
  return object != nullptr ? g_mdb_obj_services.load()->object_get_attrs(*object, count, items) : 1;
}
inline bool MDB_obj_map_flag(const MDB_obj_ref* object) {
  return object != nullptr && g_mdb_obj_services.load()->obj_map_flag(*object);
}
inline uint32_t MDB_obj_flags(const MDB_obj_ref* object) {
  return object != nullptr ? g_mdb_obj_services.load()->obj_flags(*object) : 0;
}
inline uint8_t MDB_get_symbol_set() { return g_mdb_obj_services.load()->symbol_set(); }
