// Headings for display and the turn-info record. Headings are held against
// true north; UTL_true_north_offset gives what the selected north reference
// adds (magnetic variation, grid convergence or the user's variation). The
// turn-info record condenses one stop of the navigated route for the
// speech builder: what kind of point it is, its side, and three headings as
// compass sectors of 45 degrees (0 north .. 7 north-west, 8 none).
//
// Who may call: any thread that reads navigation (the speech builder).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "geo/geo_pos.h"

// North references (unit-conversion rows).
enum : uint8_t {
  UTL_NORTH_TRUE = 17,
  UTL_NORTH_MAGNETIC = 18,
  UTL_NORTH_GRID = 19,
  UTL_NORTH_USER = 57,
};

// What to add (radians) to a true heading for the selected north reference
// at the position (null: the current position). Without a current position
// the magnetic and grid offsets are 0; an unknown reference gives 0 and a
// warning.
float UTL_true_north_offset(const GEO_pos_semi* position);
// The same for a given north reference.
float UTL_true_north_offset_for(uint8_t reference, const GEO_pos_semi* position);

// Converts the heading (radians) in place to units of 45 degrees (0..8),
// stores its sector 0..7 and answers the value rounded half up before it
// was reduced below 8.
int UTL_compass_sector(uint8_t* sector, float* heading);

// Status values of the record.
enum : uint8_t {
  UTL_TURN_ROAD_POINT = 0,  // a road maneuver point
  UTL_TURN_OTHER_POINT = 1,
  UTL_TURN_LAST_STOP = 2,   // the destination
  UTL_TURN_NO_POINT = 4,
};
constexpr uint8_t UTL_SIDE_LEFT = 0;
constexpr uint8_t UTL_SIDE_RIGHT = 1;
constexpr uint8_t UTL_SIDE_NONE = 2;
constexpr uint8_t UTL_NO_SECTOR = 8;
constexpr float UTL_NO_STOP_VALUE = 9.9e24f;

struct UTL_turn_info_rec {
  uint8_t status;
  uint8_t side;
  uint8_t exit_sector;     // the turn's exit heading
  uint8_t route_sector;    // the bearing to the route ahead
  uint8_t heading_sector;  // the vehicle's heading
  uint8_t road_alarm;      // between this stop and the next
  uint8_t reserved[2];
  float stop_value;        // navigation's stop value (9.9e24 when unread)
  uint8_t maneuver_class;  // bits 0-4 of the road point's flags byte
  uint8_t maneuver_bits;   // bits 5-7 of that byte, in place
};
static_assert(offsetof(UTL_turn_info_rec, road_alarm) == 5);
static_assert(offsetof(UTL_turn_info_rec, stop_value) == 8);
static_assert(offsetof(UTL_turn_info_rec, maneuver_class) == 12);
static_assert(offsetof(UTL_turn_info_rec, maneuver_bits) == 13);

// Fills the record for stop n of the navigated route.
void UTL_turn_info(UTL_turn_info_rec* record, uint16_t stop);
// For the next stop, and for the stop after it.
void UTL_turn_info_next(UTL_turn_info_rec* record);
void UTL_turn_info_after_next(UTL_turn_info_rec* record);

// What the turn info reads of navigation and the map database beyond the
// navigation interface: a stop's side and stop value, a point's class and
// a road point's maneuver flags byte. Installed by those subsystems; until
// then no stop has values and no point a class.
class UTL_turn_sources {
 public:
  virtual ~UTL_turn_sources() = default;
  // The third (side: positive right) and fourth outputs of the stop's info;
  // false when the stop has none.
  virtual bool stop_info(uint16_t stop, float* side, float* value) = 0;
  // The point's class (2..11; 11 a road point of a route); false when the
  // point has none.
  virtual bool point_class(uint16_t point_id, uint8_t* point_class) = 0;
  // The maneuver flags byte of the point's map object; false when it cannot
  // be read.
  virtual bool maneuver_flags(uint16_t point_id, uint8_t* flags) = 0;
};

class UTL_turn_least_sources : public UTL_turn_sources {
 public:
  bool stop_info(uint16_t, float*, float*) override { return false; }
  bool point_class(uint16_t, uint8_t*) override { return false; }
  bool maneuver_flags(uint16_t, uint8_t*) override { return false; }
};

inline UTL_turn_least_sources g_utl_turn_least;
inline std::atomic<UTL_turn_sources*> g_utl_turn_sources{&g_utl_turn_least};

// Installs the sources; null restores the least ones.
inline void UTL_set_turn_sources(UTL_turn_sources* s) {
  g_utl_turn_sources.store(s != nullptr ? s : &g_utl_turn_least);
}
