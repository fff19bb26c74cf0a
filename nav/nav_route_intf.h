// What the navigation sentences need of navigation and map matching beyond
// nav/nav_intf.h: copies of a route and the queries on them (route-point
// records, next points, exit directions, exit signs), the texts of an exit
// sign, and the matched road with its names. Navigation installs these with
// NAV_set_route_services; until then no route can be copied, every query
// fails and the position is on no road.
//
// Route data changes underneath its readers (a recalculation replaces the
// route): every answer here may fail, and texts are filled at most to the
// size given.
#pragma once
#include <atomic>
#include <cstdint>

#include "geo/geo_pos.h"
#include "map/db/mdb_obj_intf.h"

// A route copy made for queries; navigation's own.
struct NAV_route_copy;

// Query ids of NAV_route_query.
enum : int32_t {
  NAV_QUERY_POINT = 1,       // output NAV_point_record
  NAV_QUERY_NEXT_POINT = 5,  // output int32_t: the index of the route point after argument
  NAV_QUERY_EXIT_DIR = 7,    // output int16_t: exit direction, pi/32768 units
  NAV_QUERY_SIGN = 10,       // output NAV_sign_record
};

// One query: argument is the route point; error is 0 when answered.
struct NAV_query {
  int32_t id = 0;
  int32_t error = 0;
  int32_t argument = 0;
  void* output = nullptr;
  uint32_t output_size = 0;
};

// The 28-byte record of a route point.
struct NAV_point_record {
  uint32_t point = 0;
  float direction = 0.0f;   // direction of travel at the point, radians
  float turn_angle = 0.0f;  // turn angle of the maneuver there, radians
  uint32_t reserved[4] = {};
};
static_assert(sizeof(NAV_point_record) == 28);

// The exit sign of a route point, read back through NAV_get_sign_texts.
struct NAV_sign_record {
  uint32_t present = 0;  // non-zero: the point has a sign
  uint32_t data[7] = {};
};

// The road map matching placed the position on.
struct MMP_road {
  MDB_obj_ref object;
  GEO_pos_semi reference{};  // the matched position on the road
};

// Answers of MMP_get_current_road.
enum : int {
  MMP_ROAD_NONE = 0,
  MMP_ROAD_POSITION_ONLY = 1,
  MMP_ROAD_ON_ROAD = 2,
  MMP_ROAD_ON_ROAD_2 = 3,
};

// Marks an empty text of the current road names.
constexpr char16_t MMP_EMPTY_TEXT = 0xFFFF;

class NAV_route_services {
 public:
  virtual ~NAV_route_services() = default;
  virtual NAV_route_copy* route_copy_get(uint8_t route_id) = 0;
  virtual void route_copy_free(NAV_route_copy* copy) = 0;
  // Answers the query (sets its error field); answers the error too.
  virtual int route_query(NAV_route_copy* copy, NAV_query* query) = 0;
  // The number, name and destination texts of an exit sign, each at most
  // size units with the terminator; true on success.
  virtual bool get_sign_texts(const NAV_sign_record& sign, int32_t key, int size, char16_t* number,
                              char16_t* name, char16_t* destination) = 0;
  virtual int current_road(MMP_road* road) = 0;
  virtual bool matched_position(GEO_pos_semi* position) = 0;
  virtual bool matched_road(MDB_obj_ref* object) = 0;
  // Number, name and place of the current road (MMP_EMPTY_TEXT first: none),
  // each at most size units; combined: the name joins two roads.
  virtual bool current_road_names(char16_t* number, char16_t* name, char16_t* place, int size,
                                  uint32_t flags, bool* combined) = 0;
};

class NAV_route_least_services : public NAV_route_services {
 public:
  NAV_route_copy* route_copy_get(uint8_t) override { return nullptr; }
  void route_copy_free(NAV_route_copy*) override {}
  int route_query(NAV_route_copy*, NAV_query* query) override { return query->error = 1; }
  bool get_sign_texts(const NAV_sign_record&, int32_t, int, char16_t*, char16_t*, char16_t*) override {
    return false;
  }
  int current_road(MMP_road*) override { return MMP_ROAD_NONE; }
  bool matched_position(GEO_pos_semi*) override { return false; }
  bool matched_road(MDB_obj_ref*) override { return false; }
  bool current_road_names(char16_t*, char16_t*, char16_t*, int, uint32_t, bool*) override { return false; }
};

inline NAV_route_least_services g_nav_route_least;
inline std::atomic<NAV_route_services*> g_nav_route_services{&g_nav_route_least};

// Installs navigation's route services; NULL restores the least ones.
inline void NAV_set_route_services(NAV_route_services* s) {
  g_nav_route_services.store(s != nullptr ? s : &g_nav_route_least);
}

// A copy of the route for queries (null when it cannot be made); free it
// with NAV_route_copy_free.
inline NAV_route_copy* NAV_route_copy_get(uint8_t route_id) {
  return g_nav_route_services.load()->route_copy_get(route_id);
}
inline void NAV_route_copy_free(NAV_route_copy* copy) {
  if (copy != nullptr) g_nav_route_services.load()->route_copy_free(copy);
}
// 0 when the query was answered, else its error.
inline int NAV_route_query(NAV_route_copy* copy, NAV_query* query) {
  if (copy == nullptr) return query->error = 1;
  return g_nav_route_services.load()->route_query(copy, query);
}
// 1 on success.
inline int NAV_get_sign_texts(const NAV_sign_record* sign, int32_t key, int size, char16_t* number,
                              char16_t* name, char16_t* destination) {
  return g_nav_route_services.load()->get_sign_texts(*sign, key, size, number, name, destination) ? 1 : 0;
}
inline int MMP_get_current_road(MMP_road* road) { return g_nav_route_services.load()->current_road(road); }
inline bool MMP_get_matched_position(GEO_pos_semi* position) {
  return g_nav_route_services.load()->matched_position(position);
}
inline bool MMP_get_matched_road(MDB_obj_ref* object) { return g_nav_route_services.load()->matched_road(object); }
inline bool MMP_get_current_road_names(char16_t* number, char16_t* name, char16_t* place, int size, uint32_t flags,
                                       bool* combined) {
  return g_nav_route_services.load()->current_road_names(number, name, place, size, flags, combined);
}
