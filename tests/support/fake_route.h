// A scripted route world for the navigation sentences and the feature types:
// points with classes, names and map objects; map objects with labels (by
// label code, several per code), road classes, maneuver flags and map
// flags; one route of points with their records, exit directions and exit
// signs; navigation's state and stops; map matching's road and names; the
// style tables' type names. A FakeRoute installs itself in every interface
// it serves for its lifetime; a test fills the public fields, and may make
// any read fail to play a route that changes underneath.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "map/db/mdb_obj_intf.h"
#include "map/files/mdb_type_svc.h"
#include "nav/nav_intf.h"
#include "nav/nav_route_intf.h"
#include "text/utl_nav_parts.h"
#include "userdata/udb_intf.h"
#include "voice/vpm_intf.h"

namespace vektest {

// A map object: attributes by code, labels by label code.
struct FakeObject {
  bool readable = true;                  // false: every attribute read fails
  bool has_road_class = true;
  uint16_t road_class = 0;
  bool has_maneuver = true;
  uint8_t maneuver = 0;                  // class | ramp bit 0x20 | variant bits 0x40, 0x80
  std::map<uint32_t, std::vector<std::u16string>> labels;  // label code -> labels by index
  bool map_flag = false;
  uint32_t flags = 0;
  bool has_position = false;
  GEO_pos_semi position{};
};

// A point of the point database.
struct FakePoint {
  uint8_t point_class = 0;
  std::u16string name;
  bool has_object = false;
  uint32_t object = 0;  // object id in FakeRoute::objects
};

// A point of the scripted route.
struct FakeRoutePoint {
  uint16_t handle = 0;
  bool readable = true;       // false: route store and every query fail
  bool record_ok = true;      // false: the route-point record query fails
  float direction = 0.0f;
  float turn_angle = 0.0f;
  bool exit_dir_ok = true;
  int16_t exit_dir = 0;       // pi/32768 units
  bool sign = false;
  std::u16string sign_number, sign_name, sign_dest;
};

class FakeRoute : public NAV_least_services,
                  public NAV_route_services,
                  public UDB_least_services,
                  public VPM_least_services,
                  public MDB_obj_services,
                  public MDB_type_services {
 public:
  FakeRoute();
  ~FakeRoute() override;
  FakeRoute(const FakeRoute&) = delete;
  FakeRoute& operator=(const FakeRoute&) = delete;

  // Adds a point with an object of its own (object id = handle); answers the object.
  FakeObject& add_point(uint16_t handle, uint8_t point_class, std::u16string name = u"");
  // Adds a route point for the handle; answers it.
  FakeRoutePoint& add_route_point(uint16_t handle);
  // A road point (class 11) on the route with maneuver flags and a name label.
  FakeObject& add_road_point(uint16_t handle, uint8_t maneuver, std::u16string road_name);

  // ---- the script ----
  std::map<uint16_t, FakePoint> points;
  std::map<uint32_t, FakeObject> objects;
  std::vector<FakeRoutePoint> route;
  uint8_t route_id = '2';
  bool count_readable = true;
  bool copy_available = true;
  int copies_out = 0;                // copies made and not yet freed
  std::vector<uint32_t> has_text;    // route points with a guidance text

  // Navigation.
  uint8_t state = NAV_STATE_FOLLOW;
  uint8_t nav_route = '2';
  uint16_t next_stop = 0;
  uint16_t stop_count = 1;
  std::vector<uint16_t> stop_route_index;  // by stop
  uint16_t target_point = NAV_NO_POINT;
  bool arriving = false, at_destination = false, off_route = false, active = true, joined = true;
  bool alarm_active = false;
  bool bearing_ok = true;
  float bearing = 0.0f;
  bool road_bearing_ok = true;
  float road_bearing = 0.0f;
  bool heading_ok = false;
  float heading = 0.0f;
  bool marker_test = false;

  // Map matching.
  int road_state = MMP_ROAD_NONE;
  MMP_road matched{};
  bool matched_position_ok = false;
  bool matched_road_ok = false;
  bool road_names_ok = false;
  std::u16string road_number, road_name, road_place;  // empty: MMP_EMPTY_TEXT
  bool road_combined = false;
  float distance_bearing_value = 1.0f;

  // Style tables.
  uint8_t symbols = 0;
  std::map<uint32_t, std::u16string> line_names;  // line type -> name
  std::map<uint32_t, uint16_t> ext_symbols;       // extended type -> symbol

  // ---- NAV_services ----
  uint8_t get_state() override { return state; }
  uint8_t get_route_id() override { return nav_route; }
  uint16_t get_target_point_id() override { return target_point; }
  uint16_t get_next_stop_number() override { return next_stop; }
  uint16_t get_stop_count() override { return stop_count; }
  uint16_t get_stop_route_index(uint16_t stop) override;
  bool is_arriving() override { return arriving; }
  bool is_at_destination() override { return at_destination; }
  bool is_off_route() override { return off_route; }
  bool route_active() override { return active; }
  bool route_joined() override { return joined; }
  bool road_is_alarm_active() override { return alarm_active; }
  bool get_bearing(int kind, float* out) override;
  bool road_get_bearing(int kind, float* out) override;
  bool mmp_get_heading(float* out, bool require_fix) override;
  void distance_bearing(const GEO_pos_semi* a, const GEO_pos_semi* b, float* distance, float* bearing) override;
  bool stop_marker_test(uint16_t stop, int maneuver_class) override;

  // ---- NAV_route_services ----
  NAV_route_copy* route_copy_get(uint8_t route_id) override;
  void route_copy_free(NAV_route_copy* copy) override;
  int route_query(NAV_route_copy* copy, NAV_query* query) override;
  bool get_sign_texts(const NAV_sign_record& sign, int32_t key, int size, char16_t* number, char16_t* name,
                      char16_t* destination) override;
  int current_road(MMP_road* road) override;
  bool matched_position(GEO_pos_semi* position) override;
  bool matched_road(MDB_obj_ref* object) override;
  bool current_road_names(char16_t* number, char16_t* name, char16_t* place, int size, uint32_t flags,
                          bool* combined) override;

  // ---- UDB, VPM ----
  int route_get(int operation, uint8_t route_id, void* record) override;
  bool point_has_text(uint8_t route_id, uint32_t route_point) override;

  // ---- MDB_obj_services ----
  bool point_info(int code, uint16_t point, void* out, uint32_t out_size) override;
  int object_get_attrs(const MDB_obj_ref& object, int count, MDB_attr_item* items) override;
  bool obj_map_flag(const MDB_obj_ref& object) override;
  uint32_t obj_flags(const MDB_obj_ref& object) override;
  uint8_t symbol_set() override { return symbols; }

  // ---- MDB_type_services ----
  const char16_t* area_type_name(uint32_t type, uint32_t subtype) override;
  const char16_t* line_type_name(uint32_t type, uint32_t subtype) override;
  uint16_t ext_point_symbol(uint32_t type, uint32_t subtype, const MDB_attr_rec* attrs) override;
  uint16_t ext_point_name(uint32_t type, uint32_t subtype) override;

 private:
  const FakeObject* object_of(const MDB_obj_ref& ref) const;
  std::u16string line_name_;
};

// ---- phrase tables ---------------------------------------------------------------

// A phrase table of one language: slot n holds phrase number 100 + n, and
// the getter answers the text of a phrase number (null for unknown ones).
// It records each call: the slot and the three extra arguments.
struct FakePhrases {
  std::map<int, std::u16string> by_slot;
  uint16_t slots[UTL_NAV_SLOTS] = {};
  std::vector<std::array<int32_t, 4>> calls;
  FakePhrases();
  UTL_nav_phrases table();
};
// The English speech table's phrases, and a German table.
FakePhrases english_phrases();
FakePhrases german_phrases();

// The parts of a list as "kind:text" (second text appended as "|code:text").
std::vector<std::string> parts_of(const UTL_nav_list& list);

}  // namespace vektest
