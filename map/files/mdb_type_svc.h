// What the feature types need of the map reader's style tables: the names
// of area and line types, and the symbols and names of extended point types
// (256..312), which each map carries in its symbol sub-file. The map reader
// installs these with MDB_set_type_services once it reads maps; until then
// area and line types have their default names (UI texts 7562 and 7900) and
// extended points the default symbol and the text "Other".
#pragma once
#include <atomic>
#include <cstdint>

#include "text/txt_text.h"

struct MDB_attr_rec;

class MDB_type_services {
 public:
  virtual ~MDB_type_services() = default;
  virtual const char16_t* area_type_name(uint32_t type, uint32_t subtype) = 0;
  virtual const char16_t* line_type_name(uint32_t type, uint32_t subtype) = 0;
  // Symbol code of an extended point type; with an attribute record of kind
  // 8 whose flag is set, type 258 looks subtypes 19 and 20 up as 6.
  virtual uint16_t ext_point_symbol(uint32_t type, uint32_t subtype, const MDB_attr_rec* attrs) = 0;
  // Text id of an extended point type's name.
  virtual uint16_t ext_point_name(uint32_t type, uint32_t subtype) = 0;
};

class MDB_type_least_services : public MDB_type_services {
 public:
  const char16_t* area_type_name(uint32_t, uint32_t) override { return TXT_get_text(7562); }
  const char16_t* line_type_name(uint32_t, uint32_t) override { return TXT_get_text(7900); }
  uint16_t ext_point_symbol(uint32_t, uint32_t, const MDB_attr_rec*) override { return 159; }
  uint16_t ext_point_name(uint32_t, uint32_t) override { return 474; }  // "Other"
};

inline MDB_type_least_services g_mdb_type_least;
inline std::atomic<MDB_type_services*> g_mdb_type_services{&g_mdb_type_least};

// Installs the map reader's style-table services; NULL restores the least ones.
inline void MDB_set_type_services(MDB_type_services* s) {
  g_mdb_type_services.store(s != nullptr ? s : &g_mdb_type_least);
}

inline const char16_t* MDB_area_type_name(uint32_t type, uint32_t subtype) {
  return g_mdb_type_services.load()->area_type_name(type, subtype);
}
inline const char16_t* MDB_line_type_name(uint32_t type, uint32_t subtype) {
  return g_mdb_type_services.load()->line_type_name(type, subtype);
}
inline uint16_t MDB_ext_point_symbol(uint32_t type, uint32_t subtype, const MDB_attr_rec* attrs) {
  return g_mdb_type_services.load()->ext_point_symbol(type, subtype, attrs);
}
inline uint16_t MDB_ext_point_name(uint32_t type, uint32_t subtype) {
  return g_mdb_type_services.load()->ext_point_name(type, subtype);
}
