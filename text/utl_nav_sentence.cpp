// Navigation sentence assembly. UTL_nav_sentence looks at the route point
// and picks one sentence: the arrival at the last point, an exit sign, a
// maneuver, the approach to a point with a guidance text of its own, or a
// plain direction; without a followed route it heads for the target point.
// Maneuver and sign sentences run a template, a row of codes chosen by the
// maneuver class, each code adding at most one part. Every route read is
// checked: the route may be replaced while a sentence is built.
#include "text/utl_nav_sentence.h"

#include <cmath>

#include "kernel/utl_assert.h"
#include "map/db/mdb_obj_intf.h"
#include "nav/nav_intf.h"
#include "nav/nav_route_intf.h"
#include "text/txt_text.h"
#include "text/uni_char.h"
#include "text/utl_nav_local.h"
#include "userdata/udb_route_rec.h"
#include "voice/vpm_intf.h"

using namespace utl_nav;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kSignTextSize = 102;  // 101 characters and the terminator
// Capacity in char16_t of the point-name buffers handed to point_name, so a name keeps at most 100
// code units plus its terminator.
constexpr int kPointNameSize = 101;
constexpr int kNextPointNameSize = 83;  // 82 characters

// Maneuver templates, codes 0-7; rows 1 and 18 are unused.
constexpr uint8_t kTemplates[20][8] = {
    /*  0 */ {2, 2, 15, 34, 6, 48, 15, 15},
    /*  1 */ {},
    /*  2 */ {53, 15, 15, 34, 6, 48, 15, 15},
    /*  3 */ {54, 15, 15, 34, 6, 48, 15, 15},
    /*  4 */ {55, 15, 15, 34, 6, 48, 15, 15},
    /*  5 */ {51, 15, 15, 48, 15, 48, 15, 15},
    /*  6 */ {58, 15, 15, 48, 6, 50, 15, 15},
    /*  7 */ {57, 15, 15, 49, 8, 48, 15, 15},
    /*  8 */ {3, 15, 15, 37, 6, 48, 15, 15},
    /*  9 */ {20, 15, 15, 48, 6, 48, 15, 15},
    /* 10 */ {21, 15, 15, 48, 15, 34, 6, 15},
    /* 11 */ {0, 2, 15, 34, 6, 48, 15, 15},
    /* 12 */ {54, 15, 15, 32, 5, 48, 15, 15},
    /* 13 */ {52, 15, 15, 34, 6, 48, 15, 15},
    /* 14 */ {58, 15, 15, 48, 10, 59, 11, 15},
    /* 15 */ {58, 3, 15, 48, 11, 38, 8, 15},
    /* 16 */ {13, 15, 15, 37, 8, 48, 15, 2},
    /* 17 */ {6, 15, 15, 38, 8, 48, 15, 2},
    /* 18 */ {},
    /* 19 */ {0, 0, 15, 38, 8, 48, 15, 15},
};
// Row used instead of the class's own row when maneuver is called as the sign's fallback on the
// active route while navigation reports it is off the route or has not joined it.
constexpr int kTemplateOffRoute = 19;

// Sign templates, codes 0-9.
constexpr uint8_t kSignTemplates[13][10] = {
    /*  0 */ {58, 28, 15, 12, 50, 15, 48, 15, 48, 15},
    /*  1 */ {58, 27, 4, 15, 39, 15, 48, 13, 48, 15},
    /*  2 */ {2, 48, 15, 15, 39, 15, 48, 13, 48, 15},
    /*  3 */ {56, 48, 15, 15, 39, 15, 48, 13, 48, 15},
    /*  4 */ {58, 28, 15, 12, 50, 15, 39, 13, 48, 15},
    /*  5 */ {56, 48, 15, 15, 34, 15, 48, 14, 48, 15},
    /*  6 */ {2, 48, 15, 15, 33, 15, 48, 14, 48, 15},
    /*  7 */ {56, 48, 15, 15, 37, 15, 48, 14, 48, 15},
    /*  8 */ {58, 48, 15, 14, 50, 15, 39, 13, 48, 15},
    /*  9 */ {2, 48, 15, 15, 33, 15, 48, 14, 39, 13},
    /* 10 */ {56, 48, 15, 15, 37, 15, 48, 14, 39, 13},
    /* 11 */ {58, 28, 15, 12, 50, 15, 38, 14, 48, 15},
    /* 12 */ {58, 28, 15, 12, 50, 15, 38, 14, 39, 13},
};

// Template codes.
constexpr uint8_t kNone15 = 15;
// In maneuver bytes 3 and 5 and in sign connector bytes, this code means no connector is added at
// that position.
constexpr uint8_t kNone48 = 48;
// In byte 0 of a sign template, this code means the verb comes from the point's maneuver class
// rather than from the byte itself.
constexpr uint8_t kClassVerb = 56;
// In maneuver byte 5, this code adds a comma in German; otherwise it adds the "to" connector
// followed by the ordinal of the next route point.
constexpr uint8_t kOrdinalOfNext = 59;

bool valid_angle(float a) { return a < UTL_NAV_INVALID_ANGLE; }  // NaN is not valid either

// What every sentence of a route point works with.
struct Point {
  // Phrase table used for every slot text; it is held by reference, so it must outlive the
  // sentence build.
  const UTL_nav_phrases& phrases;
  // Output list; every builder resets it to its own sentence kind before adding parts.
  UTL_nav_list* list;
  uint8_t route_id;
  // Route-point index, already checked to be below count by route_sentence.
  uint32_t index;
  // Point count of the route, read once at the start; later reads go through copy and are checked
  // again.
  uint32_t count;
  // Point handle from route_point, used for the point's name, address and map object.
  uint16_t handle;
  uint8_t point_class;
  // Route copy taken and released by UTL_nav_sentence; builders only query through it and never
  // free it.
  NAV_route_copy* copy;
  // Live navigation state (arrival, bearings, the road alarm) describes only the active route, so
  // each such check is guarded by this test.
  bool active() const { return route_id == UTL_NAV_ACTIVE_ROUTE; }
};

// The route-point record of index; false when the route no longer has it.
bool point_record(NAV_route_copy* copy, uint32_t index, NAV_point_record* rec) {
  NAV_query q;
  q.id = NAV_QUERY_POINT;
  q.argument = static_cast<int32_t>(index);
  q.output = rec;
  q.output_size = sizeof *rec;
  // Success needs both a zero return from the query and no error recorded in the query itself.
  return NAV_route_query(copy, &q) == 0 && q.error == 0;
}

// The turn angle at a route point (invalid when it cannot be read).
float turn_angle(NAV_route_copy* copy, uint32_t index) {
  NAV_point_record rec;
  return point_record(copy, index, &rec) ? rec.turn_angle : UTL_NAV_INVALID_ANGLE;
}

// Side of a turn angle: more than 0 and less than pi is right.
int side_of(float angle) { return angle > 0.0f && angle < kPi ? UTL_SIDE_RIGHT : UTL_SIDE_LEFT; }

// Whether the point is the route point of the next stop.
bool is_next_stop_point(uint32_t index) {
  // Compares the route index of navigation's next stop with this point, so it holds only for one
  // point of the active route.
  return NAV_get_stop_route_index(NAV_get_next_stop_number()) == index;
}

// The kind-21 marker when navigation's stop test holds for the class.
void stop_marker(int maneuver_class, UTL_nav_list* list) {
  // The marker part is a single space; only its kind matters to the list.
  if (NAV_stop_marker_test(NAV_get_next_stop_number(), maneuver_class))
    UTL_nav_add_part(list, UTL_NAV_STOP_MARKER, u" ");
}

// The compass part of a heading; nothing for a missing heading.
void compass_part(float heading, UTL_nav_list* list) {
  if (valid_angle(heading)) UTL_nav_add_part(list, UTL_NAV_COMPASS, UTL_nav_compass_text(heading));
}

// The maneuver flags of a point (class 0, no bits, unless it is a road
// point whose object gives them).
uint8_t point_flags(uint16_t handle, uint8_t point_class) {
  // Non-road points have no maneuver object and report class 0. The low bits (kClassMask) hold the
  // class, the other bits the variant and ramp flags.
  if (point_class != kRoadPointClass) return 0;
  MDB_obj_ref obj;
  uint8_t flags = 0;
  if (point_object(handle, &obj) && maneuver_flags(&obj, &flags)) return flags;
  return 0;
}

// The address of a map point into address (a code unit, then the text).
void point_address(uint16_t handle, uint8_t point_class, char16_t* address, int size) {
  // Cleared first so callers get an empty, terminated address on every early return.
  address[0] = 0;
  if (!is_map_point_class(point_class)) return;
  MDB_obj_ref obj;
  if (!point_object(handle, &obj)) return;
  read_label(&obj, MDB_ATTR_NAME_LABEL, MDB_LABEL_NAME | MDB_LABEL_SECOND, address, size);
}

// The side word of a side (slot 48 without one).
const char16_t* side_word(const UTL_nav_phrases& ph, int side) {
  if (side == UTL_SIDE_RIGHT) return UTL_nav_slot_text(ph, UTL_SLOT_RIGHT);
  if (side == UTL_SIDE_LEFT) return UTL_nav_slot_text(ph, UTL_SLOT_LEFT);
  return UTL_nav_slot_text(ph, UTL_SLOT_NO_SIDE);
}

// Adds the turn verb of code for the side; answers the slot used (-1: none).
int turn_verb(const Point& p, int code, int side) {
  // Codes 51 and 58 need no side and return early; the others pick a right/left slot pair and then
  // the side decides.
  int right = -1, left = -1;
  switch (code) {
    case 51: {
      // The "possible" U-turn slot is used only on the active route, at the next stop's point,
      // while navigation reports it is arriving.
      int slot = p.active() && is_next_stop_point(p.index) && NAV_is_arriving() ? UTL_SLOT_U_TURN_POSSIBLE
                                                                                : UTL_SLOT_U_TURN;
      UTL_nav_add_part(p.list, UTL_NAV_VERB, UTL_nav_slot_text(p.phrases, slot));
      return slot;
    }
    case 52: right = UTL_SLOT_KEEP_RIGHT; left = UTL_SLOT_KEEP_LEFT; break;
    case 53: right = UTL_SLOT_BEAR_RIGHT; left = UTL_SLOT_BEAR_LEFT; break;
    case 54: right = UTL_SLOT_TURN_RIGHT; left = UTL_SLOT_TURN_LEFT; break;
    case 55: right = UTL_SLOT_SHARP_RIGHT; left = UTL_SLOT_SHARP_LEFT; break;
    case 57: right = UTL_SLOT_EXIT_RIGHT; left = UTL_SLOT_EXIT_LEFT; break;
    case 58:
      // German gets no verb for code 58, and the answer is -1.
      if (UTL_nav_is_german()) return -1;
      UTL_nav_add_part(p.list, UTL_NAV_VERB, UTL_nav_slot_text(p.phrases, UTL_SLOT_TAKE));
      return UTL_SLOT_TAKE;
    default:
      UTL_assert_fatal(__FILE__, __LINE__);  // a verb code outside the templates' codes
  }
  if (side == UTL_SIDE_NONE) {
    // The side comes from the route's turn angle, which a changed route may
    // no longer give: no verb rather than a wrong one.
    UTL_assert_warn(__FILE__, __LINE__);
    return -1;
  }
  int slot = side == UTL_SIDE_RIGHT ? right : left;
  // The code's offset from 51 (1 for 52 up to 6 for 57), the route and the side are passed along
  // with the slot.
  UTL_nav_add_part(p.list, UTL_NAV_TURN_VERB, UTL_nav_slot_text(p.phrases, slot, code - 51, p.route_id, side));
  return slot;
}

// ---- the maneuver sentence ----------------------------------------------------------

// The ordinal of the route point after p's, read through the route.
void ordinal_of_next(const Point& p, char16_t* text, int size) {
  // Starts at 0 and a negative answer is rejected; on any failure text is left as the caller
  // cleared it.
  int32_t next = 0;
  NAV_query q;
  q.id = NAV_QUERY_NEXT_POINT;
  q.argument = static_cast<int32_t>(p.index);
  q.output = &next;
  q.output_size = sizeof next;
  uint16_t handle;
  if (NAV_route_query(p.copy, &q) != 0 || q.error != 0 || next < 0 ||
      !route_point(p.route_id, static_cast<uint32_t>(next), &handle))
    return;
  // The next point's class is read from its own handle, because its class can differ from p's.
  uint8_t flags = point_flags(handle, point_class(handle));
  UTL_nav_ordinal_text(p.phrases, flags & kClassMask, flags, text, size);
}

// from_sign is true only when sign() found no usable parts and falls back to this sentence.
void maneuver(const Point& p, bool from_sign) {
  UTL_nav_list* list = p.list;
  // Resetting drops any parts a failed sign sentence left behind.
  UTL_nav_list_reset(list, UTL_NAV_MANEUVER);
  MDB_obj_ref obj;
  // Only road points have a map object with maneuver flags; flags stay 0 (class 0) otherwise.
  bool have_obj = p.point_class == kRoadPointClass && point_object(p.handle, &obj);
  uint8_t flags = have_obj ? point_flags(p.handle, p.point_class) : 0;
  int cls = flags & kClassMask;
  bool ramp_bit = (flags & kRampBit) != 0;

  // The template and the side by the maneuver class.
  int templ = -1;
  int side = UTL_SIDE_NONE;
  int marker = 0;  // ramp marker kind, 0 none
  if (p.active() && from_sign && (NAV_is_off_route() || !NAV_route_joined())) {
    templ = kTemplateOffRoute;
  } else {
    switch (cls) {
      // Classes 0 and 8 share row 0; class 8 adds a ramp marker only when the variant-6 bit and
      // the object's map flag are both set.
      case 0: case 8:
        templ = 0;
        if (cls == 8 && (flags & kVariant6) && have_obj && MDB_obj_map_flag(&obj))
          marker = MDB_obj_flags(&obj) & kRampRightFlag ? UTL_NAV_RAMP_RIGHT : UTL_NAV_RAMP_LEFT;
        break;
      // Example: class 1 gives row 2, class 3 row 4. Rows 2-4 are shared with the mirrored left
      // classes, so the side is what tells them apart.
      case 1: case 2: case 3: templ = cls + 1; side = UTL_SIDE_RIGHT; break;
      // Example: class 7 gives row 2, 6 row 3, 5 row 4, all on the left.
      case 7: case 6: case 5: templ = 9 - cls; side = UTL_SIDE_LEFT; break;
      case 4: templ = 5; break;
      case 10:
        // Class 10: variant-7 bit picks row 7 over row 6, and variant-6 bit picks the left side.
        templ = flags & kVariant7 ? 7 : 6;
        side = flags & kVariant6 ? UTL_SIDE_LEFT : UTL_SIDE_RIGHT;
        break;
      case 11: templ = 8; break;
      case 12: templ = 9; break;
      case 13: templ = 10; break;
      case 14: templ = 14; break;
      case 15: case 18: templ = 15; side = UTL_SIDE_RIGHT; break;
      case 16: case 19: templ = 15; side = UTL_SIDE_LEFT; break;
      case 17: templ = flags & kVariant6 ? 17 : 16; break;
      // The stop marker is added before any template part, so it comes first in the list.
      case 22: stop_marker(22, list); templ = 11; break;
      case 23: stop_marker(23, list); templ = 12; break;
      case 24: templ = 13; side = UTL_SIDE_LEFT; break;
      case 25: templ = 13; side = UTL_SIDE_RIGHT; break;
      default: break;  // 9, 20, 21: no template
    }
  }
  // Classes without a row end with the list empty apart from the reset.
  if (templ < 0) {
    UTL_assert_warn(__FILE__, __LINE__);
    return;
  }
  const uint8_t* t = kTemplates[templ];

  // The road before the maneuver.
  char16_t before[UTL_NAV_NAME_SIZE] = {};
  char16_t before_second[UTL_NAV_SECOND_SIZE] = {};
  // The roads before the point are needed only by templates holding code 5; class 22 never reads
  // them, and the exit answer is not used here.
  if (UTL_nav_template_has(5, t) && cls != 22) {
    bool exit = false;
    UTL_nav_next_road_names(p.route_id, p.index, p.count, before, before_second, &exit);
  }

  // Bearings and the exit direction.
  float route_bearing = UTL_NAV_INVALID_ANGLE;
  // Only on the active route: code 1 takes navigation's bearing, otherwise code 0 takes the road
  // bearing. A failed read leaves the angle invalid, and compass_part then adds nothing.
  if (p.active()) {
    bool ok = true;
    if (UTL_nav_template_has(1, t))
      ok = NAV_get_bearing(0, &route_bearing);
    else if (UTL_nav_template_has(0, t))
      ok = NAV_road_get_bearing(0, &route_bearing);
    if (!ok) route_bearing = UTL_NAV_INVALID_ANGLE;
  }
  float exit_direction = UTL_NAV_INVALID_ANGLE;
  if (UTL_nav_template_has(2, t)) {
    int16_t dir = 0;
    NAV_query q;
    q.id = NAV_QUERY_EXIT_DIR;
    q.argument = static_cast<int32_t>(p.index);
    q.output = &dir;
    q.output_size = sizeof dir;
    if (NAV_route_query(p.copy, &q) != 0 || q.error != 0) {
      // A template holding code 2 cannot be said without the exit direction, so the whole list,
      // including a stop marker already added, is dropped.
      UTL_nav_list_reset(list, UTL_NAV_MANEUVER);  // no sentence without its direction
      return;
    }
    // The raw value is a fraction of a half turn. Example: 16384 gives 16384 * pi/32768 ≈ 1.5708
    // rad, and -32768 gives -pi.
    exit_direction = static_cast<float>(dir * (3.14159265358979323846 / 32768.0));
  }

  // The road after the maneuver.
  UTL_nav_chain after;
  // Non-road points and class 23 name the road after the maneuver by the point's own name, cut to
  // the road buffer.
  if (p.point_class != kRoadPointClass || cls == 23) {
    char16_t name[kPointNameSize];
    point_name(p.handle, name, kPointNameSize);
    copy_text(after.text, UTL_NAV_ROAD_SIZE, name);
  } else if (have_obj) {
    // Only the first name type the template holds is walked, in the order combine, single, last.
    // walk and ramp are copies, so obj and ramp_bit are not changed by the walk.
    for (int type : {UTL_NAV_NAME_COMBINE, UTL_NAV_NAME_SINGLE, UTL_NAV_NAME_LAST}) {
      if (!UTL_nav_template_has(static_cast<uint8_t>(type), t)) continue;
      bool ramp = ramp_bit;
      MDB_obj_ref walk = obj;
      UTL_nav_road_chain_name(p.phrases, p.route_id, p.index, p.count, &walk, cls, type, &ramp, &after, false);
      if (after.exit) list->ramp_flag = 1;
      if (after.combined) list->combined_flag = 1;
      break;
    }
  }
  UTL_nav_roads roads{before, before_second, &after};

  // Classes that fix no side take it from the route's turn angle. If that angle is missing the
  // side stays none, side_word gives the no-side slot, and turn_verb adds no verb.
  if (side == UTL_SIDE_NONE) {
    float angle = turn_angle(p.copy, p.index);
    if (valid_angle(angle)) side = side_of(angle);
  }
  const char16_t* side_text = side_word(p.phrases, side);

  // Codes 0 and 1 both print route_bearing; which source filled it was chosen above. Code 3 is the
  // ordinal of this point's own class.
  auto compass_code = [&](uint8_t code) {
    if (code == kNone15) return;
    if (code == 0 || code == 1) {
      compass_part(route_bearing, list);
    } else if (code == 2) {
      compass_part(exit_direction, list);
    } else if (code == 3) {
      char16_t ordinal[UTL_NAV_ROAD_SIZE] = {};
      UTL_nav_ordinal_text(p.phrases, cls, flags, ordinal, UTL_NAV_ROAD_SIZE);
      add_part_kept(list, UTL_NAV_ORDINAL, ordinal);
    } else {
      UTL_assert_warn(__FILE__, __LINE__);
    }
  };
  auto noun_code = [&](uint8_t code) {
    if (code != kNone15) UTL_nav_noun_part(p.phrases, code, roads, list);
  };

  // byte 0: the verb
  uint8_t c = t[0];
  // Byte 0 is 49-58 for a turn verb taken through turn_verb with the side, 1-47 for a plain slot,
  // and 0 or 48 for no verb. Example: row 8 starts with 3 (slot 3), and row 11 starts with 0 (no
  // verb).
  if (c >= 49 && c <= 58) {
    turn_verb(p, c, side);
    list->verb_flag = 1;
  } else if (c >= 1 && c <= 47) {
    UTL_nav_add_part(list, UTL_NAV_VERB, UTL_nav_slot_text(p.phrases, c));
    list->verb_flag = 1;
  }
  compass_code(t[1]);
  // Byte 2 is either 4, which adds the side word, or 15, which adds nothing.
  if (t[2] == 4)
    UTL_nav_add_part(list, UTL_NAV_SIDE, side_text);
  else if (t[2] != kNone15)
    UTL_assert_warn(__FILE__, __LINE__);
  // The connector sees ramp_bit and the side, so the same code can render differently on ramps and
  // by side.
  if (t[3] != kNone48) UTL_nav_connector(p.phrases, t[3], ramp_bit, side, list);
  noun_code(t[4]);
  // Byte 5 appears with this code only in row 14.
  if (t[5] == kOrdinalOfNext) {
    if (UTL_nav_is_german()) {
      UTL_nav_add_part(list, UTL_NAV_COMMA, u",");
    } else {
      UTL_nav_connector(p.phrases, UTL_SLOT_TO, ramp_bit, side, list);
      char16_t ordinal[UTL_NAV_ROAD_SIZE] = {};
      ordinal_of_next(p, ordinal, UTL_NAV_ROAD_SIZE);
      add_part_kept(list, UTL_NAV_ORDINAL, ordinal);
    }
  } else if (t[5] != kNone48) {
    UTL_nav_connector(p.phrases, t[5], ramp_bit, side, list);
  }
  noun_code(t[6]);
  compass_code(t[7]);
  // The ramp marker from class 8 comes last, after every template part.
  if (marker) UTL_nav_add_part(list, marker, u" ");
}

// ---- the exit-sign sentence ----------------------------------------------------------

void sign(const Point& p, const NAV_sign_record& rec) {
  UTL_nav_list* list = p.list;
  // Resetting to the sign kind drops whatever an earlier sentence left in the list.
  UTL_nav_list_reset(list, UTL_NAV_SIGN);
  MDB_obj_ref obj;
  // Unlike maneuver, the object is looked up for any point class; point_flags still reports class
  // 0 for non-road points.
  bool have_obj = point_object(p.handle, &obj);
  uint8_t flags = point_flags(p.handle, p.point_class);
  int cls = flags & kClassMask;
  bool ramp_bit = (flags & kRampBit) != 0;

  // The class verb and side.
  int side = UTL_SIDE_NONE;
  int verb = UTL_SLOT_GO;
  bool is_ramp = false, plain = false;
  // The verb is a slot for plain verbs or a turn-verb code for turn_verb. Side is fixed for the
  // right/left classes and stays none for the rest, and the default marks the class as plain.
  switch (cls) {
    case 1: case 2: case 3: case 15: case 18: side = UTL_SIDE_RIGHT; verb = UTL_SLOT_TURN_RIGHT; break;
    case 5: case 6: case 7: case 16: case 19: side = UTL_SIDE_LEFT; verb = UTL_SLOT_TURN_LEFT; break;
    case 10:
      is_ramp = true;
      side = flags & kVariant6 ? UTL_SIDE_LEFT : UTL_SIDE_RIGHT;
      verb = side == UTL_SIDE_LEFT ? UTL_SLOT_TURN_LEFT : UTL_SLOT_TURN_RIGHT;
      break;
    // 54 is the turn-verb code, so these classes take their side later from the turn angle.
    case 14: case 17: verb = 54; break;
    case 24: side = UTL_SIDE_LEFT; verb = UTL_SLOT_KEEP_LEFT; break;
    case 25: side = UTL_SIDE_RIGHT; verb = UTL_SLOT_KEEP_RIGHT; break;
    default: verb = UTL_SLOT_GO; plain = true; break;
  }

  // The sign's texts.
  char16_t number[kSignTextSize] = {}, name[kSignTextSize] = {}, dest[kSignTextSize] = {};
  // The size limit excludes the terminator slot. On failure all three texts are cleared, giving
  // row 0.
  if (!NAV_get_sign_texts(&rec, static_cast<int32_t>(p.index), kSignTextSize - 1, number, name, dest)) {
    number[0] = name[0] = dest[0] = 0;
  }
  // Forced terminators, so no text runs past its buffer whatever the query wrote.
  number[kSignTextSize - 1] = name[kSignTextSize - 1] = dest[kSignTextSize - 1] = 0;
  // A name identical to the road number is dropped, so the number is not said twice.
  if (name[0] && UNI_str_cmp(name, number) == 0) name[0] = 0;

  // A missing name comes from the road after the exit.
  UTL_nav_chain chain;
  bool combined = false;
  int ramp_kind = 0;  // a completed ramp
  // Overwrites name with the chain's text and keeps chain, whose second text is used by code 14.
  auto chain_name = [&](int type) {
    if (!have_obj) return;
    bool ramp = ramp_bit;
    MDB_obj_ref walk = obj;
    UTL_nav_road_chain_name(p.phrases, p.route_id, p.index, p.count, &walk, cls, type, &ramp, &chain, false);
    copy_text(name, kSignTextSize, chain.text);
    combined = chain.combined;
    if (chain.exit) list->ramp_flag = 1;
  };
  // The name is taken from the road chain when it is missing and exactly one of number and
  // destination is present; with both or neither, the sign's texts are used as they are.
  if (!name[0] && ((number[0] != 0) != (dest[0] != 0))) {
    chain_name(is_ramp ? UTL_NAV_NAME_COMBINE : UTL_NAV_NAME_LAST);
  } else if (name[0] && !number[0] && is_ramp) {
    // Ramp kind is 1 or 2 by the object's ramp-right flag when its map flag is set, and 3 without
    // an object or map flag.
    ramp_kind = have_obj && MDB_obj_map_flag(&obj) ? (MDB_obj_flags(&obj) & kRampRightFlag ? 1 : 2) : 3;
    chain_name(UTL_NAV_NAME_COMBINE);
  }
  if (combined) list->combined_flag = 1;

  char16_t before[UTL_NAV_NAME_SIZE] = {};
  char16_t before_second[UTL_NAV_SECOND_SIZE] = {};
  bool exit = false;
  // The road before the exit is always read, for code 5; the exit answer is not used.
  UTL_nav_next_road_names(p.route_id, p.index, p.count, before, before_second, &exit);

  int templ;
  // Example: name and destination but no number, on a non-ramp, non-plain class, gives row 10. A
  // number with a name gives 11 or 12 by the destination, and with no texts at all row 0.
  if (name[0]) {
    if (number[0])
      templ = dest[0] ? 12 : 11;
    else if (!dest[0])
      templ = is_ramp ? 5 : plain ? 6 : 7;
    else
      templ = is_ramp ? 8 : plain ? 9 : 10;
  } else if (dest[0]) {
    templ = number[0] ? 4 : is_ramp ? 1 : plain ? 2 : 3;
  } else {
    templ = 0;
  }
  const uint8_t* t = kSignTemplates[templ];

  if (side == UTL_SIDE_NONE) {
    float angle = turn_angle(p.copy, p.index);
    if (valid_angle(angle)) side = side_of(angle);
  }
  const char16_t* side_text = side_word(p.phrases, side);

  auto side_code = [&](uint8_t code) {
    if (code == 4) UTL_nav_add_part(list, UTL_NAV_SIDE, side_text);
  };
  auto connector_code = [&](uint8_t code) {
    if (code != kNone48) UTL_nav_connector(p.phrases, code, ramp_bit, side, list);
  };
  // compass is true only for byte 3, so code 1 prints the bearing only there.
  auto text_code = [&](uint8_t code, bool compass) {
    switch (code) {
      case kNone15: return;
      case 1:
        if (!compass) break;
        {
          float bearing = UTL_NAV_INVALID_ANGLE;
          if (NAV_get_bearing(0, &bearing)) compass_part(bearing, list);
        }
        return;
      case 5: UTL_nav_add_part(list, UTL_NAV_ROUTE_ROAD, before, before_second); return;
      case 12: UTL_nav_add_part(list, UTL_NAV_ROAD_NUMBER, number); return;
      case 13: UTL_nav_add_part(list, UTL_NAV_SIGN_DEST, dest); return;
      case 14:
        // A completed ramp puts its ramp words, marker and a "to" connector before the road name,
        // and counts as a verb.
        if (ramp_kind) {
          UTL_nav_ramp_part(p.phrases, ramp_kind, list);
          UTL_nav_ramp_marker(ramp_kind, list);
          UTL_nav_connector(p.phrases, UTL_SLOT_TO, ramp_bit, side, list);
          list->verb_flag = 1;
        }
        // A combined chain name gets its own part kind, and the chain's second text goes along
        // only when it is not empty.
        UTL_nav_add_part(list, combined ? UTL_NAV_COMBINED_ROAD : UTL_NAV_ROAD, name,
                         chain.second[0] ? chain.second : nullptr);
        return;
      default: break;
    }
    UTL_assert_fatal(__FILE__, __LINE__);  // a code outside the sign templates' codes
  };

  // byte 0: the class verb
  uint8_t c = t[0];
  // Class verbs above 47 are turn-verb codes that go through turn_verb with the side; lower ones
  // are plain slots.
  if (c == kClassVerb) {
    if (verb > 47)
      turn_verb(p, verb, side);
    else
      UTL_nav_add_part(list, UTL_NAV_TURN_VERB, UTL_nav_slot_text(p.phrases, verb));
  } else if (c < 48) {
    UTL_nav_add_part(list, UTL_NAV_VERB, UTL_nav_slot_text(p.phrases, c));
  }
  // Byte 1 is a second verb slot unless it is 48.
  if (t[1] != kNone48) UTL_nav_add_part(list, UTL_NAV_VERB, UTL_nav_slot_text(p.phrases, t[1]));
  side_code(t[2]);
  text_code(t[3], true);
  connector_code(t[4]);
  side_code(t[5]);
  connector_code(t[6]);
  text_code(t[7], false);
  connector_code(t[8]);
  text_code(t[9], false);

  // If the sign gave no parts, or only empty ones, the maneuver sentence replaces it; maneuver
  // resets the list first.
  if (list->count == 0 || UTL_nav_joined_length(list) == 0) maneuver(p, true);
}

// ---- arrival, heading, direction, approach -----------------------------------------

// The joining word between the streets of an address, by their leading code;
// null when there is none.
const char16_t* street_join(char16_t code) {
  // Only codes 0-5 join; for any other leading code the answer is null, and arrival then drops the
  // whole address.
  switch (code) {
    case 0: case 1: return u" %@nd ";
    case 2: case 4: return u" %e ";
    case 3: return u" %?Unt ";
    case 5: return u" %i ";
    default: return nullptr;
  }
}

void arrival(const Point& p) {
  UTL_nav_list* list = p.list;
  UTL_nav_list_reset(list, UTL_NAV_ARRIVAL);
  MDB_obj_ref obj;
  bool have_obj = is_map_point_class(p.point_class) && point_object(p.handle, &obj);
  char16_t extra[UTL_NAV_SECOND_SIZE] = {};
  char16_t address[UTL_NAV_SECOND_SIZE] = {};
  // Point class 2 brings a second-line label as extra, and class 6 brings street labels as its
  // address.
  if (have_obj && p.point_class == 2)
    read_label(&obj, MDB_ATTR_LABEL, MDB_LABEL_SECOND_LINE, extra, UTL_NAV_SECOND_SIZE);
  if (have_obj && p.point_class == 6) {
    // Up to three streets, joined when they share the first's leading code.
    read_label(&obj, MDB_ATTR_NAME_LABEL, MDB_LABEL_STREET | MDB_LABEL_SECOND, address, UTL_NAV_SECOND_SIZE, 0);
    // Street labels 1 and 2 are tried while the address is not empty. A street whose leading code
    // differs from the first's is skipped, and the appended street loses its leading code unit
    // (street + 1) while the first keeps its own.
    for (uint32_t i = 1; i < 3 && address[0]; ++i) {
      char16_t street[UTL_NAV_SECOND_SIZE];
      if (!read_label(&obj, MDB_ATTR_NAME_LABEL, MDB_LABEL_STREET | MDB_LABEL_SECOND, street,
                      UTL_NAV_SECOND_SIZE, i) ||
          !street[0] || street[0] != address[0])
        continue;
      const char16_t* join = street_join(street[0]);
      if (!join) {
        address[0] = 0;
        break;
      }
      append_text(address, UTL_NAV_SECOND_SIZE, join);
      append_text(address, UTL_NAV_SECOND_SIZE, street + 1);
    }
  } else if (have_obj) {
    read_label(&obj, MDB_ATTR_NAME_LABEL, MDB_LABEL_NAME | MDB_LABEL_SECOND, address, UTL_NAV_SECOND_SIZE);
  }
  char16_t name[kPointNameSize];
  point_name(p.handle, name, kPointNameSize);
  // A point without a name gets no sentence; the list stays empty after its reset.
  if (!name[0]) return;

  // The "arriving" slot is used only on the active route when navigation reports it is at the
  // destination.
  int verb = p.active() && NAV_is_at_destination() ? UTL_SLOT_ARRIVING : UTL_SLOT_ARRIVE;
  UTL_nav_add_part(list, UTL_NAV_VERB, UTL_nav_slot_text(p.phrases, verb));
  UTL_nav_add_part(list, UTL_NAV_CONNECTOR, UTL_nav_slot_text(p.phrases, UTL_SLOT_AT));
  UTL_nav_add_part(list, UTL_NAV_DEST_LABEL, extra);
  UTL_nav_add_part(list, UTL_NAV_DEST_NAME, name, address);

  NAV_point_record rec;
  // A failed record read leaves the parts already added and only omits the side.
  if (!point_record(p.copy, p.index, &rec)) {
    UTL_assert_warn(__FILE__, __LINE__);
    return;
  }
  // Same rule as side_of: an angle between 0 and pi says "on the right".
  if (valid_angle(rec.turn_angle))
    UTL_nav_add_part(list, UTL_NAV_SIDE_CONNECTOR,
                     UTL_nav_slot_text(p.phrases, rec.turn_angle > 0.0f && rec.turn_angle < kPi ? UTL_SLOT_ON_RIGHT
                                                                                                : UTL_SLOT_ON_LEFT));
}

void heading_to_point(const UTL_nav_phrases& ph, uint16_t handle, UTL_nav_list* list) {
  UTL_nav_list_reset(list, UTL_NAV_HEADING_TO_POINT);
  char16_t name[kPointNameSize];
  point_name(handle, name, kPointNameSize);
  float bearing = UTL_NAV_INVALID_ANGLE;
  // Needs both a name and a valid bearing; otherwise the list stays empty.
  if (!name[0] || !NAV_get_bearing(0, &bearing) || !valid_angle(bearing)) return;
  char16_t address[UTL_NAV_SECOND_SIZE];
  point_address(handle, point_class(handle), address, UTL_NAV_SECOND_SIZE);
  UTL_nav_add_part(list, UTL_NAV_VERB, UTL_nav_slot_text(ph, UTL_SLOT_GO));
  list->verb_flag = 1;
  UTL_nav_add_part(list, UTL_NAV_COMPASS, UTL_nav_compass_text(bearing));
  UTL_nav_add_part(list, UTL_NAV_CONNECTOR, UTL_nav_slot_text(ph, UTL_SLOT_TO));
  UTL_nav_add_part(list, UTL_NAV_POINT, name, address);
  // The stop marker (class 22 test) is added only while a route is active.
  if (NAV_route_active()) stop_marker(22, list);
}

void simple_direction(const Point& p) {
  UTL_nav_list* list = p.list;
  UTL_nav_list_reset(list, UTL_NAV_DIRECTION);
  char16_t name[kPointNameSize];
  point_name(p.handle, name, kPointNameSize);
  char16_t address[UTL_NAV_SECOND_SIZE];
  point_address(p.handle, p.point_class, address, UTL_NAV_SECOND_SIZE);

  NAV_point_record rec;
  if (!point_record(p.copy, p.index, &rec)) {
    UTL_assert_warn(__FILE__, __LINE__);  // the route changed underneath
    return;
  }
  // A missing direction still gives a sentence, with an empty compass text.
  const char16_t* compass = u"";
  if (valid_angle(rec.direction))
    compass = UTL_nav_compass_text(rec.direction);
  else
    UTL_assert_warn(__FILE__, __LINE__);

  UTL_nav_add_part(list, UTL_NAV_VERB, UTL_nav_slot_text(p.phrases, UTL_SLOT_GO));
  // Without a name, only the verb and the compass are given, and verb_flag stays unset.
  if (!name[0]) {
    UTL_nav_add_part(list, UTL_NAV_COMPASS, compass);
    return;
  }
  list->verb_flag = 1;
  UTL_nav_add_part(list, UTL_NAV_COMPASS, compass);
  // Points after the first are given as "at" the point's name.
  if (p.index != 0) {
    UTL_nav_add_part(list, UTL_NAV_CONNECTOR, UTL_nav_slot_text(p.phrases, UTL_SLOT_AT));
    UTL_nav_add_part(list, UTL_NAV_POINT, name, address);
    return;
  }
  // The first point: towards the road of a via point right after it, or
  // the next point's name.
  UTL_nav_chain road;
  uint16_t next;
  // Only a road point of class 22 at index 1 gives a road-chain name, with the stop marker first.
  // Otherwise point 1's name, cut to 82 code units, is used.
  if (p.count > 1 && route_point(p.route_id, 1, &next)) {
    uint8_t next_class = point_class(next);
    uint8_t flags = point_flags(next, next_class);
    MDB_obj_ref obj;
    if (next_class == kRoadPointClass && (flags & kClassMask) == 22 && point_object(next, &obj)) {
      stop_marker(22, list);
      bool ramp = (flags & kRampBit) != 0;
      UTL_nav_road_chain_name(p.phrases, p.route_id, 1, p.count, &obj, 22, UTL_NAV_NAME_COMBINE, &ramp, &road, false);
    }
    if (!road.text[0]) {
      char16_t next_name[kNextPointNameSize];
      point_name(next, next_name, kNextPointNameSize);
      copy_text(road.text, UTL_NAV_ROAD_SIZE, next_name);
      road.second[0] = 0;
      road.combined = false;
    }
  }
  // With a single-point route, road is never filled, and the connector is followed by whatever
  // road holds.
  UTL_nav_add_part(list, UTL_NAV_CONNECTOR, UTL_nav_slot_text(p.phrases, UTL_SLOT_TO));
  if (road.combined) list->combined_flag = 1;
  UTL_nav_add_part(list, road.combined ? UTL_NAV_COMBINED_ROAD : UTL_NAV_ROAD, road.text,
                   road.second[0] ? road.second : nullptr);
}

void approach(const Point& p) {
  UTL_nav_list* list = p.list;
  UTL_nav_list_reset(list, UTL_NAV_APPROACH);
  char16_t name[kPointNameSize];
  point_name(p.handle, name, kPointNameSize);
  char16_t address[UTL_NAV_SECOND_SIZE];
  point_address(p.handle, p.point_class, address, UTL_NAV_SECOND_SIZE);
  float angle = turn_angle(p.copy, p.index);
  // A missing angle says nothing about a side.
  if (!valid_angle(angle)) angle = 0.0f;

  uint16_t next;
  uint8_t next_flags = 0;
  bool via = false;
  // The point after p is checked only when it exists within the count read at the start.
  if (p.index + 1 < p.count && route_point(p.route_id, p.index + 1, &next)) {
    uint8_t next_class = point_class(next);
    next_flags = point_flags(next, next_class);
    // The point counts as a via point only when the next route point is a road point of class 22.
    via = next_class == kRoadPointClass && (next_flags & kClassMask) == 22;
  }
  if (via) {
    if (p.active() && is_next_stop_point(p.index) && NAV_is_arriving()) {
      UTL_nav_add_part(list, UTL_NAV_VERB, UTL_nav_slot_text(p.phrases, UTL_SLOT_APPROACHING));
    } else {
      char16_t verb[UTL_NAV_ROAD_SIZE];
      copy_text(verb, UTL_NAV_ROAD_SIZE, UTL_nav_slot_text(p.phrases, UTL_SLOT_VIA_POINT));
      int n = UNI_str_len(verb);
      // Without a name, a trailing colon of the via-point verb is removed so the sentence does not
      // end on it.
      if (!name[0] && n > 0 && verb[n - 1] == u':') verb[n - 1] = 0;
      UTL_nav_add_part(list, UTL_NAV_VERB, verb);
    }
    UTL_nav_add_part(list, UTL_NAV_POINT, name, address);
    // The side is said only when the angle is known, on the active route, while the road alarm is
    // active, and at the next stop's point.
    if (angle != 0.0f && p.active() && NAV_road_is_alarm_active() && is_next_stop_point(p.index))
      UTL_nav_add_part(list, UTL_NAV_SIDE_CONNECTOR,
                       UTL_nav_slot_text(p.phrases, side_of(angle) == UTL_SIDE_RIGHT ? UTL_SLOT_ON_RIGHT
                                                                                     : UTL_SLOT_ON_LEFT));
    return;
  }
  UTL_assert_warn(__FILE__, __LINE__);
  // Example: an angle of 1.0 gives the turn-right slot, -1.0 turn-left, and 0 (including a missing
  // angle) the plain turn slot.
  int verb = angle == 0.0f ? UTL_SLOT_TURN : side_of(angle) == UTL_SIDE_RIGHT ? UTL_SLOT_TURN_RIGHT : UTL_SLOT_TURN_LEFT;
  UTL_nav_add_part(list, UTL_NAV_VERB, UTL_nav_slot_text(p.phrases, verb));
  UTL_nav_add_part(list, UTL_NAV_CONNECTOR, UTL_nav_slot_text(p.phrases, UTL_SLOT_AT));
  UTL_nav_add_part(list, UTL_NAV_POINT, name, address);
}

// Builds the sentence of a route point whose route is followed.
void route_sentence(const UTL_nav_phrases& phrases, uint8_t route_id, uint32_t index, NAV_route_copy* copy,
                    UTL_nav_list* list) {
  // Without an index nothing is built, and the list stays as the caller reset it.
  if (index == UTL_NAV_NO_INDEX) return;
  uint16_t handle;
  uint32_t count = 0;
  // The handle, the count and the range are all read from the stored route, which can differ from
  // the one the index came from.
  if (route_id == NAV_NO_ROUTE || !route_point(route_id, index, &handle) ||
      !UDB_route_point_count(route_id, &count) || count == 0 || index >= count) {
    // The route changed or ended underneath.
    UTL_assert_warn(__FILE__, __LINE__);
    return;
  }
  Point p{phrases, list, route_id, index, count, handle, point_class(handle), copy};
  // The tests run in this order. A non-road first point gets a direction, and the last point an
  // arrival. Road points, or any point while a route is active, get a sign or maneuver. Points
  // with a text of their own get an approach, and the rest a direction. Example: with count 5,
  // index 4 is the arrival.
  if (index == 0 && p.point_class != kRoadPointClass) {
    simple_direction(p);
  } else if (index + 1 == count) {
    arrival(p);
  } else if (p.point_class == kRoadPointClass || NAV_route_active()) {
    NAV_sign_record rec;
    NAV_query q;
    q.id = NAV_QUERY_SIGN;
    q.argument = static_cast<int32_t>(index);
    q.output = &rec;
    q.output_size = sizeof rec;
    // A present sign record gives the sign sentence; without one, road points get a maneuver and
    // other points a direction.
    if (NAV_route_query(copy, &q) == 0 && q.error == 0 && rec.present)
      sign(p, rec);
    else if (p.point_class == kRoadPointClass)
      maneuver(p, false);
    else
      simple_direction(p);
  } else if (ATM_point_has_text(route_id, index)) {
    approach(p);
  } else {
    simple_direction(p);
  }
}

// ---- the current road and heading --------------------------------------------------

// The current heading in radians; false without one.
bool current_heading(float* heading) { return MMP_get_heading(heading, true) && valid_angle(*heading); }

// Verb and connector slots for the current road and heading come from the second phrase table.
void heading_sentence(const UTL_nav_phrases& second, UTL_nav_list* list) {
  UTL_nav_list_reset(list, UTL_NAV_DIRECTION);
  UTL_nav_add_part(list, UTL_NAV_VERB, UTL_nav_slot_text(second, UTL_NAV_SECOND_VERB));
  float heading;
  if (current_heading(&heading)) UTL_nav_add_part(list, UTL_NAV_COMPASS, UTL_nav_compass_text(heading));
}

void current_road(const UTL_nav_phrases& ph, const UTL_nav_phrases& second, const MMP_road& road,
                  bool with_heading, float* bearing, UTL_nav_list* list) {
  UTL_nav_list_reset(list, UTL_NAV_CURRENT_ROAD);
  GEO_pos_semi matched;
  char16_t own[UTL_NAV_NAME_SIZE], own_second[UTL_NAV_SECOND_SIZE];
  // Without a matched position, the sentence is built only with_heading: heading plus the matched
  // road's own name, and it needs a valid heading.
  if (!MMP_get_matched_position(&matched)) {
    if (!with_heading) return;
    MDB_obj_ref obj;
    own[0] = own_second[0] = 0;
    if (MMP_get_matched_road(&obj)) UTL_nav_road_name(&obj, false, false, nullptr, own, own_second);
    float heading;
    if (!current_heading(&heading)) {
      UTL_assert_warn(__FILE__, __LINE__);
      return;
    }
    UTL_nav_add_part(list, UTL_NAV_VERB, UTL_nav_slot_text(second, UTL_NAV_SECOND_VERB));
    UTL_nav_add_part(list, UTL_NAV_COMPASS, UTL_nav_compass_text(heading));
    UTL_nav_add_part(list, UTL_NAV_CONNECTOR, UTL_nav_slot_text(second, UTL_NAV_SECOND_CONNECTOR));
    UTL_nav_add_part(list, UTL_NAV_ROUTE_ROAD, own, own_second[0] ? own_second : nullptr);
    return;
  }

  GEO_pos_semi position;
  MDB_attr_item item;
  item.code = MDB_ATTR_POSITION;
  item.out = &position;
  // The bearing from the road's reference to its position attribute is written only when the
  // attribute read succeeds; otherwise the caller's invalid value stays.
  if (MDB_object_get_attrs(&road.object, 1, &item) == 0)
    NAV_distance_bearing(&road.reference, &position, nullptr, bearing);

  uint16_t rc = 0;
  // Class-8 roads are said as a road number and destination; both labels must be read, or only a
  // warning follows.
  if (road_class(&road.object, &rc) && rc == 8) {
    // A ramp: its short name (a road number) and its destination.
    char16_t number[UTL_NAV_NAME_SIZE], dest[UTL_NAV_NAME_SIZE];
    if (read_label(&road.object, MDB_ATTR_NAME_LABEL, MDB_LABEL_SHORT_NAME, number, UTL_NAV_NAME_SIZE) &&
        read_label(&road.object, MDB_ATTR_NAME_LABEL, MDB_LABEL_NAME, dest, UTL_NAV_NAME_SIZE)) {
      UTL_nav_add_part(list, UTL_NAV_ROAD_NUMBER, number);
      UTL_nav_add_part(list, UTL_NAV_ROAD, dest);
    } else {
      UTL_assert_warn(__FILE__, __LINE__);
    }
  } else {
    char16_t number[kSignTextSize] = {}, name[kSignTextSize] = {}, place[kSignTextSize] = {};
    bool combined = false;
    auto own_name = [&]() {
      UTL_nav_road_name(&road.object, true, true, nullptr, own, own_second);
      UTL_nav_add_part(list, UTL_NAV_ROAD, own, own_second[0] ? own_second : nullptr);
    };
    // The size limit excludes the terminator slot, and the terminators are then forced. The
    // empty-text marker counts as no text.
    if (MMP_get_current_road_names(number, name, place, kSignTextSize - 1, 0, &combined)) {
      for (char16_t* t : {number, name, place}) {
        t[kSignTextSize - 1] = 0;
        if (t[0] == MMP_EMPTY_TEXT) t[0] = 0;
      }
      UTL_nav_add_part(list, UTL_NAV_ROAD_NUMBER, number);
      UTL_nav_add_part(list, UTL_NAV_ROAD, name);
      if (place[0]) {
        // With both the number and name parts in the list, the place follows as a "towards"
        // destination.
        if (UTL_nav_find_kind(UTL_NAV_ROAD_NUMBER, list) < list->count &&
            UTL_nav_find_kind(UTL_NAV_ROAD, list) < list->count) {
          UTL_nav_add_part(list, UTL_NAV_CONNECTOR, UTL_nav_slot_text(ph, UTL_SLOT_TOWARDS));
          UTL_nav_add_part(list, UTL_NAV_SIGN_DEST, place);
        } else if (combined) {
          // Otherwise a combined road reads as the ramp word (first letter raised), "to" and the
          // place, all in one road part flagged as combined.
          char16_t text[UTL_NAV_SECOND_SIZE] = {};
          append_text(text, UTL_NAV_SECOND_SIZE, UTL_nav_slot_text(ph, UTL_SLOT_RAMP));
          append_text(text, UTL_NAV_SECOND_SIZE, u" ");
          text[0] = static_cast<char16_t>(UNI_to_upper(text[0]));
          append_text(text, UTL_NAV_SECOND_SIZE, UTL_nav_slot_text(ph, UTL_SLOT_TO));
          append_text(text, UTL_NAV_SECOND_SIZE, u" ");
          append_text(text, UTL_NAV_SECOND_SIZE, place);
          UTL_nav_add_part(list, UTL_NAV_ROAD, text);
          list->combined_flag = 1;
        } else {
          // When the names include a place but neither case applies, the road's own name is added
          // as well.
          own_name();
        }
      }
    } else {
      own_name();
    }
  }
  // Every sentence from the matched-position branch ends with the second table's connector.
  UTL_nav_add_part(list, UTL_NAV_CONNECTOR, UTL_nav_slot_text(second, UTL_NAV_SECOND_CONNECTOR));
}

// The sentence of the route point of a stop of the active route (no point
// when the stop is 1501).
void stop_sentence(const UTL_nav_phrases& phrases, UTL_nav_list* list, uint16_t stop) {
  // The stop's route index goes through UTL_nav_sentence, so the same state checks and route copy
  // apply.
  uint32_t index = stop == NAV_NO_INDEX ? UTL_NAV_NO_INDEX : NAV_get_stop_route_index(stop);
  UTL_nav_sentence(phrases, UTL_NAV_ACTIVE_ROUTE, index, list);
}

}  // namespace

// ---- entry points ------------------------------------------------------------------------

void UTL_nav_sentence(const UTL_nav_phrases& phrases, uint8_t route_id, uint32_t index, UTL_nav_list* list) {
  // The reset comes first, so an early return in any path leaves an empty maneuver list.
  UTL_nav_list_reset(list, UTL_NAV_MANEUVER);
  // The route copy is held for the whole build and released at the end on every path.
  NAV_route_copy* copy = NAV_route_copy_get(route_id);
  uint8_t state = NAV_get_state();
  uint16_t next = NAV_get_next_stop_number();
  // Example: with 3 stops and next stop 2, the next stop is the last.
  bool last_stop = next != NAV_NO_INDEX && NAV_get_stop_count() > 0 && next + 1 == NAV_get_stop_count();
  // States 1 and 2, or recalculating toward the last stop while not arriving, count as no followed
  // route; the sentence then only heads for a point.
  bool not_followed = state == 1 || state == 2 || (state == NAV_STATE_RECALCULATE && last_stop && !NAV_is_arriving());
  if (not_followed) {
    uint16_t handle;
    // The given route point is preferred; navigation's target point is used only when that point
    // cannot be read.
    if (index != UTL_NAV_NO_INDEX && route_point(route_id, index, &handle) && handle != NAV_NO_POINT)
      heading_to_point(phrases, handle, list);
    else if (uint16_t target = NAV_get_target_point_id(); target != NAV_NO_POINT)
      heading_to_point(phrases, target, list);
  } else {
    route_sentence(phrases, route_id, index, copy, list);
  }
  NAV_route_copy_free(copy);
}

void UTL_nav_next_stop(const UTL_nav_phrases& phrases, UTL_nav_list* list) {
  stop_sentence(phrases, list, NAV_get_next_stop_number());
}

void UTL_nav_after_next_stop(const UTL_nav_phrases& phrases, UTL_nav_list* list) {
  uint16_t next = NAV_get_next_stop_number();
  // Steps forward only when a later stop exists. Example: with 4 stops and next stop 3, stop 3 is
  // kept.
  if (next != NAV_NO_INDEX && next + 1 < NAV_get_stop_count()) ++next;
  stop_sentence(phrases, list, next);
}

void UTL_nav_previous_stop(const UTL_nav_phrases& phrases, UTL_nav_list* list) {
  uint16_t next = NAV_get_next_stop_number();
  // Steps back unless the next stop is already 0.
  if (next != NAV_NO_INDEX && next > 0) --next;
  stop_sentence(phrases, list, next);
}

// Both outputs are set on every path; they stay "none" outside the listed states.
void UTL_nav_stop_target(uint8_t* route_id, uint32_t* point) {
  uint8_t state = NAV_get_state();
  uint8_t route = NAV_get_route_id();
  *route_id = NAV_NO_ROUTE;
  *point = UTL_NAV_NO_INDEX;
  // While following or recalculating, the point is the next stop's route index, or none when there
  // is no next stop.
  if ((state == NAV_STATE_RECALCULATE || state == NAV_STATE_FOLLOW) && route != NAV_NO_ROUTE) {
    *route_id = route;
    uint16_t stop = NAV_get_next_stop_number();
    if (stop != NAV_NO_INDEX) *point = NAV_get_stop_route_index(stop);
  } else if ((state == 1 || state == 2) && NAV_get_target_point_id() != NAV_NO_POINT) {
    *route_id = route;
  }
}

void UTL_nav_current_target(const UTL_nav_phrases& phrases, UTL_nav_list* list) {
  uint8_t route;
  uint32_t point;
  UTL_nav_stop_target(&route, &point);
  UTL_nav_sentence(phrases, route, point, list);
}

void UTL_nav_position_sentence(const UTL_nav_phrases& phrases, const UTL_nav_phrases& second, bool with_heading,
                               float* bearing, UTL_nav_list* list) {
  *bearing = UTL_NAV_INVALID_ANGLE;
  UTL_nav_list_reset(list, UTL_NAV_CURRENT_ROAD);
  float heading;
  MMP_road road;
  // Only with a valid heading and a road state of on-road is the current road described.
  // Otherwise, with_heading gives the heading sentence, and without it the list stays empty.
  if (current_heading(&heading)) {
    int state = MMP_get_current_road(&road);
    if (state == MMP_ROAD_ON_ROAD || state == MMP_ROAD_ON_ROAD_2) {
      current_road(phrases, second, road, with_heading, bearing, list);
      return;
    }
  }
  if (with_heading) heading_sentence(second, list);
}
