// The scripted route world of the navigation-sentence and feature-type
// tests (see fake_route.h).
#include "support/fake_route.h"

#include <algorithm>
#include <cstring>

#include "support/sandbox.h"
#include "userdata/udb_route_rec.h"

namespace vektest {

namespace {

// Copies text into a buffer of size units the way a reader of outside data
// may: cut at size, and without a terminator when the text fills it.
void fill(char16_t* out, uint32_t size, const std::u16string& text) {
  // A size of 0 writes nothing, not even a terminator. For example, u"abc" into size 3 copies
  // three units with no terminator, while into size 5 it copies three and writes 0 at index 3.
  if (size == 0) return;
  size_t n = std::min<size_t>(text.size(), size);
  std::copy_n(text.data(), n, out);
  if (n < size) out[n] = 0;
}

// Its address is handed out as the route copy. route_query and route_copy_free never read what it
// points to.
struct FakeCopy {};
FakeCopy g_copy_token;

}  // namespace

FakeRoute::FakeRoute() {
  // Registers this object in all six interfaces. The destructor sets each back to null.
  NAV_set_services(this);
  NAV_set_route_services(this);
  UDB_set_services(this);
  VPM_set_services(this);
  MDB_set_obj_services(this);
  MDB_set_type_services(this);
}

FakeRoute::~FakeRoute() {
  NAV_set_services(nullptr);
  NAV_set_route_services(nullptr);
  UDB_set_services(nullptr);
  VPM_set_services(nullptr);
  MDB_set_obj_services(nullptr);
  MDB_set_type_services(nullptr);
}

FakeObject& FakeRoute::add_point(uint16_t handle, uint8_t point_class, std::u16string name) {
  // operator[] creates or overwrites the point. The object with id equal to the handle is created
  // empty if absent and is returned for the caller to fill.
  FakePoint& p = points[handle];
  p.point_class = point_class;
  p.name = std::move(name);
  p.has_object = true;
  p.object = handle;
  return objects[handle];
}

FakeRoutePoint& FakeRoute::add_route_point(uint16_t handle) {
  // push_back may reallocate, so a reference returned by an earlier call can dangle once another
  // route point is added.
  route.push_back(FakeRoutePoint{});
  route.back().handle = handle;
  return route.back();
}

FakeObject& FakeRoute::add_road_point(uint16_t handle, uint8_t maneuver, std::u16string road_name) {
  FakeObject& obj = add_point(handle, 11);
  obj.maneuver = maneuver;
  // The label goes to index 0 of MDB_LABEL_NAME only when the name is non-empty. An empty name
  // leaves no label, so reads of that label fail.
  if (!road_name.empty()) obj.labels[MDB_LABEL_NAME] = {road_name};
  add_route_point(handle);
  return obj;
}

const FakeObject* FakeRoute::object_of(const MDB_obj_ref& ref) const {
  auto it = objects.find(ref.id);
  return it == objects.end() ? nullptr : &it->second;
}

// ---- navigation ----

uint16_t FakeRoute::get_stop_route_index(uint16_t stop) {
  // Stops beyond the vector answer NAV_NO_INDEX.
  return stop < stop_route_index.size() ? stop_route_index[stop] : NAV_NO_INDEX;
}

bool FakeRoute::get_bearing(int, float* out) {
  *out = bearing_ok ? bearing : UTL_NAV_INVALID_ANGLE;
  return bearing_ok;
}

bool FakeRoute::road_get_bearing(int, float* out) {
  *out = road_bearing_ok ? road_bearing : UTL_NAV_INVALID_ANGLE;
  return road_bearing_ok;
}

bool FakeRoute::mmp_get_heading(float* out, bool) {
  *out = heading_ok ? heading : UTL_NAV_INVALID_ANGLE;
  return heading_ok;
}

void FakeRoute::distance_bearing(const GEO_pos_semi*, const GEO_pos_semi*, float* distance, float* out) {
  // Either output may be null. The distance is always 0, and the bearing is whatever the test set.
  if (distance) *distance = 0.0f;
  if (out) *out = distance_bearing_value;
}

bool FakeRoute::stop_marker_test(uint16_t, int) { return marker_test; }

// ---- route copies and queries ----

NAV_route_copy* FakeRoute::route_copy_get(uint8_t id) {
  // A copy is given only while copies are available and for the scripted route id. The count lets
  // a test check that every copy was freed, bringing copies_out back to 0.
  if (!copy_available || id != route_id) return nullptr;
  ++copies_out;
  return reinterpret_cast<NAV_route_copy*>(&g_copy_token);
}

void FakeRoute::route_copy_free(NAV_route_copy*) { --copies_out; }

int FakeRoute::route_query(NAV_route_copy*, NAV_query* q) {
  // The error is preset to 1 so every early return reports failure; only the success path below
  // sets it to 0.
  q->error = 1;
  // The argument is the route-point index. Negative or out-of-range indices fail.
  if (q->argument < 0 || static_cast<size_t>(q->argument) >= route.size()) return q->error;
  const FakeRoutePoint& rp = route[static_cast<size_t>(q->argument)];
  if (!rp.readable) return q->error;
  switch (q->id) {
    case NAV_QUERY_POINT: {
      if (!rp.record_ok) return q->error;
      NAV_point_record rec;
      rec.point = static_cast<uint32_t>(q->argument);
      rec.direction = rp.direction;
      rec.turn_angle = rp.turn_angle;
      // Copies at most output_size bytes, so a smaller output receives the leading part of the
      // record.
      std::memcpy(q->output, &rec, std::min<size_t>(sizeof rec, q->output_size));
      break;
    }
    case NAV_QUERY_NEXT_POINT: {
      // Answers the following index, so the last point has no next point and fails.
      int32_t next = q->argument + 1;
      if (static_cast<size_t>(next) >= route.size()) return q->error;
      std::memcpy(q->output, &next, sizeof next);
      break;
    }
    case NAV_QUERY_EXIT_DIR:
      if (!rp.exit_dir_ok) return q->error;
      std::memcpy(q->output, &rp.exit_dir, sizeof rp.exit_dir);
      break;
    case NAV_QUERY_SIGN: {
      NAV_sign_record rec;
      rec.present = rp.sign ? 1 : 0;
      // The route index travels in data[0] so get_sign_texts can find the same route point again.
      rec.data[0] = static_cast<uint32_t>(q->argument);
      std::memcpy(q->output, &rec, std::min<size_t>(sizeof rec, q->output_size));
      break;
    }
    default:
      return q->error;
  }
  return q->error = 0;
}

bool FakeRoute::get_sign_texts(const NAV_sign_record& sign, int32_t, int size, char16_t* number, char16_t* name,
                               char16_t* destination) {
  // Each of the three texts is cut at the same size, so a text exactly as long as size arrives
  // without a terminator.
  if (sign.data[0] >= route.size()) return false;
  const FakeRoutePoint& rp = route[sign.data[0]];
  fill(number, static_cast<uint32_t>(size), rp.sign_number);
  fill(name, static_cast<uint32_t>(size), rp.sign_name);
  fill(destination, static_cast<uint32_t>(size), rp.sign_dest);
  return true;
}

int FakeRoute::current_road(MMP_road* road) {
  *road = matched;
  return road_state;
}

bool FakeRoute::matched_position(GEO_pos_semi* position) {
  *position = matched.reference;
  return matched_position_ok;
}

bool FakeRoute::matched_road(MDB_obj_ref* object) {
  *object = matched.object;
  return matched_road_ok;
}

bool FakeRoute::current_road_names(char16_t* number, char16_t* name, char16_t* place, int size, uint32_t,
                                   bool* combined) {
  if (!road_names_ok) return false;
  // An empty field gets MMP_EMPTY_TEXT and a terminator, two units whatever the size.
  auto put = [&](char16_t* out, const std::u16string& text) {
    if (text.empty()) {
      out[0] = MMP_EMPTY_TEXT;
      out[1] = 0;
    } else {
      fill(out, static_cast<uint32_t>(size), text);
    }
  };
  put(number, road_number);
  put(name, road_name);
  put(place, road_place);
  *combined = road_combined;
  return true;
}

// ---- route store and guidance texts ----

int FakeRoute::route_get(int operation, uint8_t id, void* record) {
  // 0 means failure and UDB_ROUTE_OK success. Only the scripted route id is served.
  if (id != route_id) return 0;
  if (operation == UDB_ROUTE_POINT) {
    auto* rec = static_cast<UDB_route_point_rec*>(record);
    // An unreadable point fails even when the count succeeded, which plays a route that changes
    // between the two reads.
    if (rec->index >= route.size() || !route[rec->index].readable) return 0;
    rec->handle = route[rec->index].handle;
    return UDB_ROUTE_OK;
  }
  if (operation == UDB_ROUTE_POINT_COUNT) {
    if (!count_readable) return 0;
    static_cast<UDB_route_count_rec*>(record)->count = static_cast<uint32_t>(route.size());
    return UDB_ROUTE_OK;
  }
  return 0;
}

bool FakeRoute::point_has_text(uint8_t, uint32_t route_point) {
  // Linear search of the points that have a guidance text.
  return std::find(has_text.begin(), has_text.end(), route_point) != has_text.end();
}

// ---- map database ----

bool FakeRoute::point_info(int code, uint16_t point, void* out, uint32_t out_size) {
  auto it = points.find(point);
  if (it == points.end()) return false;
  const FakePoint& p = it->second;
  switch (code) {
    case DBM_POINT_CLASS:
      *static_cast<uint8_t*>(out) = p.point_class;
      return true;
    case DBM_POINT_OBJECT: {
      if (!p.has_object) return false;
      MDB_obj_ref ref;
      ref.id = p.object;
      // Every point object is reported with object class 18.
      ref.obj_class = 18;
      *static_cast<MDB_obj_ref*>(out) = ref;
      return true;
    }
    case DBM_POINT_NAME:
      // An empty name counts as no name and fails.
      if (p.name.empty()) return false;
      fill(static_cast<char16_t*>(out), out_size, p.name);
      return true;
    default:
      return false;
  }
}

int FakeRoute::object_get_attrs(const MDB_obj_ref& ref, int count, MDB_attr_item* items) {
  const FakeObject* obj = object_of(ref);
  // Answers 1 for failure and 0 for success. A failing item stops the loop, and the items before
  // it stay written.
  if (!obj || !obj->readable) return 1;
  for (int i = 0; i < count; ++i) {
    MDB_attr_item& item = items[i];
    switch (item.code) {
      case MDB_ATTR_ROAD_CLASS:
        if (!obj->has_road_class) return 1;
        *static_cast<uint16_t*>(item.out) = obj->road_class;
        break;
      case MDB_ATTR_MANEUVER:
        if (!obj->has_maneuver) return 1;
        *static_cast<uint8_t*>(item.out) = obj->maneuver;
        break;
      case MDB_ATTR_POSITION:
        if (!obj->has_position) return 1;
        *static_cast<GEO_pos_semi*>(item.out) = obj->position;
        break;
      case MDB_ATTR_NAME_LABEL:
      case MDB_ATTR_LABEL: {
        auto it = obj->labels.find(item.label_code);
        // The label code picks the list and item.index picks the entry. For example, with labels
        // {MDB_LABEL_NAME: [u"A", u"B"]}, index 1 fills u"B" and index 2 fails.
        if (it == obj->labels.end() || item.index >= it->second.size()) return 1;
        fill(static_cast<char16_t*>(item.out), item.out_size, it->second[item.index]);
        break;
      }
      default:
        return 1;
    }
  }
  return 0;
}

bool FakeRoute::obj_map_flag(const MDB_obj_ref& ref) {
  const FakeObject* obj = object_of(ref);
  // Unknown objects count as not flagged.
  return obj && obj->map_flag;
}

uint32_t FakeRoute::obj_flags(const MDB_obj_ref& ref) {
  const FakeObject* obj = object_of(ref);
  return obj ? obj->flags : 0;
}

// ---- style tables ----

const char16_t* FakeRoute::area_type_name(uint32_t, uint32_t) { return u"Area type"; }

const char16_t* FakeRoute::line_type_name(uint32_t type, uint32_t) {
  auto it = line_names.find(type);
  // Keeping the name in a member keeps the returned pointer valid until the next call. Types with
  // no entry get u"Line type".
  line_name_ = it == line_names.end() ? u"Line type" : it->second;
  return line_name_.c_str();
}

uint16_t FakeRoute::ext_point_symbol(uint32_t type, uint32_t, const MDB_attr_rec*) {
  auto it = ext_symbols.find(type);
  // Extended types with no entry get symbol 159.
  return it == ext_symbols.end() ? 159 : it->second;
}

uint16_t FakeRoute::ext_point_name(uint32_t, uint32_t) { return 474; }

// ---- phrases ----

namespace {

const char16_t* phrase_getter(void* user, uint16_t phrase, int32_t a0, int32_t a1, int32_t a2) {
  auto* self = static_cast<FakePhrases*>(user);
  // Phrase numbers are 100 + slot, as set by the FakePhrases constructor, so subtracting 100
  // recovers the slot. Each call is recorded before the lookup, so calls for phrases without text
  // are logged too.
  self->calls.push_back({static_cast<int32_t>(phrase) - 100, a0, a1, a2});
  auto it = self->by_slot.find(static_cast<int>(phrase) - 100);
  return it == self->by_slot.end() ? nullptr : it->second.c_str();
}

}  // namespace

FakePhrases::FakePhrases() {
  // Slot i holds phrase number 100 + i, matching the decoding in phrase_getter.
  for (int i = 0; i < UTL_NAV_SLOTS; ++i) slots[i] = static_cast<uint16_t>(100 + i);
}

UTL_nav_phrases FakePhrases::table() {
  UTL_nav_phrases p;
  p.slots = slots;
  p.slot_count = UTL_NAV_SLOTS;
  p.get = phrase_getter;
  // The table points at this object's slots and at this object, so it must not outlive it.
  p.user = this;
  return p;
}

FakePhrases english_phrases() {
  FakePhrases p;
  // Slots 3 and 5 have no text, so the getter answers null for them.
  p.by_slot = {
      {0, u"go"}, {1, u"arrive"}, {2, u"continue"}, {4, u"take"}, {6, u"exit"}, {7, u"exit right"},
      {8, u"exit left"}, {9, u"keep right"}, {10, u"keep left"}, {11, u"bear right"}, {12, u"bear left"},
      {13, u"turn"}, {14, u"turn right"}, {15, u"turn left"}, {16, u"turn sharply right"},
      {17, u"turn sharply left"}, {18, u"when possible, make a u-turn."}, {19, u"make a u-turn"},
      {20, u"board"}, {21, u"leave ferry"}, {22, u"arriving"}, {23, u"approaching"}, {24, u"via point"},
      {25, u"ferry"}, {26, u"roundabout"}, {27, u"ramp"}, {28, u"exit"}, {29, u"left"}, {30, u"right"},
      {31, u"at"}, {32, u"off of"}, {33, u"on"}, {34, u"on"}, {35, u"on right"}, {36, u"on left"},
      {37, u"onto"}, {38, u"to"}, {39, u"towards"}, {40, u"first"}, {41, u"second"}, {42, u"third"},
      {43, u"fourth"}, {44, u"fifth"}, {45, u"sixth"}, {46, u"seventh"}, {47, u"eighth"},
  };
  return p;
}

FakePhrases german_phrases() {
  FakePhrases p;
  // Only a subset of the slots has text; the getter answers null for the rest.
  p.by_slot = {
      {0, u"fahren"}, {1, u"ankommen"}, {4, u"nehmen"}, {14, u"rechts abbiegen"}, {15, u"links abbiegen"},
      {24, u"Zwischenziel:"}, {26, u"Kreisverkehr"}, {28, u"Ausfahrt"}, {29, u"links"}, {30, u"rechts"},
      {31, u"an"}, {34, u"auf"}, {38, u"zur"}, {40, u"erste"}, {41, u"zweite"},
  };
  return p;
}

std::vector<std::string> parts_of(const UTL_nav_list& list) {
  std::vector<std::string> out;
  // For each part, UTL_nav_part_at fills the text, the code and an optional second text. A null
  // text prints as empty.
  for (int i = 0; i < list.count; ++i) {
    const char16_t* text = nullptr;
    const char16_t* second = nullptr;
    uint8_t code = 0;
    UTL_nav_part_at(i, &list, &text, &code, &second);
    // For example, kind 2 with text "turn", code 1 and second text "left" becomes "2:turn|1:left".
    std::string s = std::to_string(list.parts[i].kind) + ":" + u8(text ? text : u"");
    if (second) s += "|" + std::to_string(code) + ":" + u8(second);
    out.push_back(s);
  }
  return out;
}

}  // namespace vektest
