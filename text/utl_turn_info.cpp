// The turn-info record of a stop of the navigated route (module
// utl_turn_info): the stop's kind, its side, the sectors of the turn's exit
// heading, of the bearing to the route ahead and of the vehicle's heading,
// and the road-alarm value up to the next stop.
#include <cstring>

#include "kernel/mth_vec.h"
#include "kernel/utl_assert.h"
#include "nav/nav_intf.h"
#include "text/utl_turn_info.h"

namespace {

constexpr uint8_t kRoadPointClass = 11;
constexpr uint8_t kExitRampClass = 10;
constexpr uint8_t kClassMask = 0x1F;
constexpr uint8_t kBitsMask = 0xE0;
constexpr uint8_t kExitLeftBit = 0x40;
constexpr uint8_t kActiveRoute = '2';
constexpr float kPiF = 3.14159265f;

uint8_t sector_of(float heading) {
  uint8_t sector = UTL_NO_SECTOR;
  UTL_compass_sector(&sector, &heading);
  return sector;
}

}  // namespace

void UTL_turn_info(UTL_turn_info_rec* record, uint16_t stop) {
  UTL_turn_sources& sources = *g_utl_turn_sources.load();
  std::memset(record, 0, sizeof *record);
  const int count = NAV_get_stop_count();
  bool marker = false;

  // 1-2: the kind of point the stop is.
  if (stop + 1 == count) {
    record->status = UTL_TURN_LAST_STOP;
  } else {
    const uint16_t point = NAV_get_stop_point_id(stop);
    uint8_t point_class = 0;
    if (point == NAV_NO_POINT) {
      record->status = UTL_TURN_NO_POINT;
    } else if (sources.point_class(point, &point_class) && point_class == kRoadPointClass) {
      uint8_t flags = 0;
      if (sources.maneuver_flags(point, &flags)) {
        record->maneuver_class = flags & kClassMask;
        record->maneuver_bits = flags & kBitsMask;
      }
      record->status = UTL_TURN_ROAD_POINT;
      if (record->maneuver_class == 22 || record->maneuver_class == 23)
        marker = NAV_stop_marker_test(stop, record->maneuver_class);
    } else {
      record->status = UTL_TURN_OTHER_POINT;
    }
  }

  // 3-4: the stop value and the side.
  float side_value = 0.0f;
  float value = UTL_NO_STOP_VALUE;
  if (stop == NAV_NO_INDEX || !sources.stop_info(stop, &side_value, &value)) {
    value = UTL_NO_STOP_VALUE;
    side_value = 0.0f;
    UTL_assert_warn("utl_turn_info", __LINE__);
  }
  record->stop_value = value;
  if (NAV_get_state() == NAV_STATE_FOLLOW)
    record->side = side_value > 0.0f ? UTL_SIDE_RIGHT : UTL_SIDE_LEFT;
  else
    record->side = UTL_SIDE_NONE;
  if (record->maneuver_class == kExitRampClass)
    record->side = (record->maneuver_bits & kExitLeftBit) == 0 ? UTL_SIDE_RIGHT : UTL_SIDE_LEFT;

  // 5-7: the three sectors.
  const uint16_t route_point = NAV_get_stop_route_index(stop);
  record->exit_sector = UTL_NO_SECTOR;
  if (route_point != NAV_NO_INDEX) {
    int16_t entry = 0;
    int16_t exit = 0;
    NAV_get_turn_headings(route_point, &entry, &exit);
    record->exit_sector = sector_of(MTH_norm_angle_f(static_cast<float>(exit) * kPiF / 32768.0f));
  }
  float bearing = 0.0f;
  record->route_sector = NAV_road_get_bearing(0, &bearing) ? sector_of(bearing) : UTL_NO_SECTOR;
  float heading = 0.0f;
  record->heading_sector = MMP_get_heading(&heading, true) ? sector_of(MTH_norm_angle_f(heading)) : UTL_NO_SECTOR;

  // 8: the road alarm up to the next stop.
  if (!marker && stop + 2 < count) {
    const int alarm =
        NAV_road_alarm_between(kActiveRoute, route_point, NAV_get_stop_route_index(static_cast<uint16_t>(stop + 1)));
    record->road_alarm = static_cast<uint8_t>(alarm);
  }
}

void UTL_turn_info_next(UTL_turn_info_rec* record) { UTL_turn_info(record, NAV_get_next_stop_number()); }

void UTL_turn_info_after_next(UTL_turn_info_rec* record) {
  const uint16_t next = NAV_get_next_stop_number();
  UTL_turn_info(record, next == NAV_NO_INDEX ? next : static_cast<uint16_t>(next + 1));
}
