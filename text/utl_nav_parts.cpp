// Navigation sentence parts: the part list and its texts, the phrase slots,
// and the single parts a sentence is made of (compass points, road names
// from map labels and along a route, connectors, ordinals, nouns, ramps).
// Route and map answers may fail at any time (a recalculation replaces the
// route underneath): a failed read leaves the part out, with a warning where
// it shows inconsistent data.
#include "text/utl_nav_parts.h"

#include <cmath>
#include <cstring>

#include "kernel/utl_assert.h"
#include "map/files/mdb_type_sym.h"
#include "text/txt_text.h"
#include "text/uni_char.h"
#include "text/utl_nav_local.h"
#include "userdata/udb_route_rec.h"

namespace utl_nav {

// A pass-through to the route store; UTL_nav_road_chain_name treats a false answer as inconsistent
// data, warning and ending its walk.
bool route_point(uint8_t route_id, uint32_t index, uint16_t* handle) {
  return UDB_route_point_handle(route_id, index, handle);
}

uint8_t point_class(uint16_t handle) {
  uint8_t c = 0;
  // c starts at 0, so a failed read answers class 0, which is_map_point_class rejects; the chain
  // walk then ends without a warning.
  return DBM_get_point_info(DBM_POINT_CLASS, handle, &c, sizeof c) ? c : 0;
}

bool point_object(uint16_t handle, MDB_obj_ref* object) {
  return DBM_get_point_info(DBM_POINT_OBJECT, handle, object, sizeof *object) != 0;
}

void point_name(uint16_t handle, char16_t* name, int size) {
  name[0] = 0;
  // A failed read may have written part of the buffer, so the name is emptied again; the last unit
  // is then always forced to a terminator, which cuts a name that fills the buffer by one unit.
  if (!DBM_get_point_info(DBM_POINT_NAME, handle, name, static_cast<uint32_t>(size))) name[0] = 0;
  name[size - 1] = 0;
}

bool road_class(const MDB_obj_ref* object, uint16_t* cls) {
  MDB_attr_item item;
  item.code = MDB_ATTR_ROAD_CLASS;
  item.out = cls;
  // MDB_object_get_attrs answers 0 on success; on failure cls is not written here, so callers
  // start it at 0.
  return MDB_object_get_attrs(object, 1, &item) == 0;
}

bool maneuver_flags(const MDB_obj_ref* object, uint8_t* flags) {
  MDB_attr_item item;
  item.code = MDB_ATTR_MANEUVER;
  item.out = flags;
  return MDB_object_get_attrs(object, 1, &item) == 0;
}

bool read_label(const MDB_obj_ref* object, uint32_t attr, uint32_t label_code, char16_t* text, int size,
                uint32_t index) {
  text[0] = 0;
  MDB_attr_item item;
  item.index = index;
  item.code = attr;
  item.label_code = label_code;
  item.out = text;
  item.out_size = static_cast<uint32_t>(size);
  bool ok = MDB_object_get_attrs(object, 1, &item) == 0;
  // Map labels are outside data: never trust them to be terminated.
  text[size - 1] = 0;
  // The text is emptied even if the service wrote part of it, so a false answer always comes with
  // an empty text.
  if (!ok) text[0] = 0;
  return ok;
}

void copy_text(char16_t* dst, int size, const char16_t* src) {
  int i = 0;
  // A null src copies nothing; size must be at least 1. Example: size 4 and src "abcdef" give
  // "abc" and a terminator.
  for (; src && src[i] && i < size - 1; ++i) dst[i] = src[i];
  dst[i] = 0;
}

void append_text(char16_t* dst, int size, const char16_t* src) {
  int n = 0;
  while (n < size - 1 && dst[n]) ++n;
  // The scan stops at size - 1 when dst is unterminated, so copy_text still gets room for at least
  // the terminator. Example: size 10 and dst "road" give n = 4 and up to 5 more units.
  copy_text(dst + n, size - n, src);
}

namespace {

// A new block holding the first length units of text and a terminator.
TSK_mem_handle copy_block(const char16_t* text, int length) {
  // Room for length units plus the terminator; only length units are copied, so a trimmed text
  // ends where the trim cut it.
  TSK_mem_handle h = TSK_mem_alloc(static_cast<uint32_t>(length + 1) * sizeof(char16_t), 0);
  auto* p = static_cast<char16_t*>(TSK_mem_lock(h));
  std::memcpy(p, text, static_cast<size_t>(length) * sizeof(char16_t));
  p[length] = 0;
  TSK_mem_unlock(h);
  return h;
}

int trimmed_length(const char16_t* text) {
  int n = UNI_str_len(text);
  while (n > 0 && text[n - 1] == u' ') --n;
  return n;
}

bool add_part(UTL_nav_list* list, int32_t kind, const char16_t* text, const char16_t* second, bool trim) {
  // The empty check comes before trimming, so a text of spaces alone still makes a part holding an
  // empty block; the ramp markers are such parts.
  if (text == nullptr || text[0] == 0) return false;
  // The templates never fill more than the list holds; a further part is
  // dropped rather than written past the list.
  if (list->count < 0 || list->count >= UTL_NAV_MAX_PARTS) return false;
  // The count is raised before the part is filled; the check above keeps the index below
  // UTL_NAV_MAX_PARTS.
  UTL_nav_part& part = list->parts[list->count++];
  part.kind = kind;
  part.text = copy_block(text, trim ? trimmed_length(text) : UNI_str_len(text));
  part.second = nullptr;
  part.second_code = UTL_NAV_NO_CODE;
  // second[0] is the code unit and the text starts at second[1]; a code with nothing after it adds
  // no second text. The second text is always trimmed, even for kept parts, and the code is
  // narrowed to its low byte.
  if (second != nullptr && second[0] != 0 && second[1] != 0) {
    part.second = copy_block(second + 1, trimmed_length(second + 1));
    part.second_code = static_cast<uint8_t>(second[0]);
  }
  return true;
}

const char16_t* locked_text(TSK_mem_handle h) {
  // A null handle yields null, so a missing second text reaches callers as null rather than an
  // empty string.
  return h ? static_cast<const char16_t*>(TSK_mem_lock(h)) : nullptr;
}

void give_part(const UTL_nav_part& part, const char16_t** text, uint8_t* code, const char16_t** second) {
  if (text) *text = locked_text(part.text);
  if (second) *second = locked_text(part.second);
  // The stored code is reported only while a second text exists.
  if (code) *code = part.second ? part.second_code : UTL_NAV_NO_CODE;
}

}  // namespace

bool add_part_kept(UTL_nav_list* list, int32_t kind, const char16_t* text) {
  // trim false keeps the trailing space of an ordinal such as "second ", so joining it with the
  // following noun needs no separator.
  return add_part(list, kind, text, nullptr, false);
}

}  // namespace utl_nav

using namespace utl_nav;

// ---- the part list ----------------------------------------------------------------

void UTL_nav_list_reset(UTL_nav_list* list, uint8_t type) {
  // All UTL_NAV_MAX_PARTS slots are cleared, not just the first count. With UTL_NAV_KEEP_TEXTS the
  // blocks are not freed, only forgotten by the list.
  for (UTL_nav_part& part : list->parts) {
    if (type != UTL_NAV_KEEP_TEXTS) {
      TSK_mem_free(&part.text);
      TSK_mem_free(&part.second);
    }
    part.kind = UTL_NAV_FREE;
    part.text = nullptr;
    part.second = nullptr;
    part.second_code = UTL_NAV_NO_CODE;
  }
  list->verb_flag = 0;
  list->combined_flag = 0;
  list->reserved = 0;
  list->ramp_flag = 0;
  list->complete_flag = 1;
  list->count = 0;
  list->type = type;
}

bool UTL_nav_add_part(UTL_nav_list* list, int32_t kind, const char16_t* text, const char16_t* second) {
  return utl_nav::add_part(list, kind, text, second, true);
}

int UTL_nav_joined_length(const UTL_nav_list* list) {
  int total = 0;
  // Only main texts count. Example: three parts of 120 units give 120, 240, then 360, so 300 comes
  // back at the third.
  for (int i = 0; i < list->count && i < UTL_NAV_MAX_PARTS; ++i) {
    if (const char16_t* t = locked_text(list->parts[i].text)) total += UNI_str_len(t);
    if (total >= UTL_NAV_JOINED_MAX) return UTL_NAV_JOINED_MAX;
  }
  return total;
}

// Not found is the count, so callers compare the answer with list->count.
int UTL_nav_find_kind(int32_t kind, const UTL_nav_list* list) {
  for (int i = 0; i < list->count; ++i)
    if (list->parts[i].kind == kind) return i;
  return list->count;
}

int UTL_nav_next_of_kind(int start, int32_t kind, const UTL_nav_list* list, const char16_t** text,
                         uint8_t* code, const char16_t** second) {
  // The answer is the index after the part found, so passing it back as start continues the scan;
  // a negative start counts as 0. Example: parts of kinds 3, 6, 6 and kind 6 answer 2 from start 0
  // and 3 from start 2.
  for (int i = start < 0 ? 0 : start; i < list->count; ++i) {
    if (list->parts[i].kind != kind) continue;
    give_part(list->parts[i], text, code, second);
    return i + 1;
  }
  // When none is left every output is cleared, and the count answered ends a caller's loop.
  if (text) *text = nullptr;
  if (second) *second = nullptr;
  if (code) *code = UTL_NAV_NO_CODE;
  return list->count;
}

int UTL_nav_part_at(int index, const UTL_nav_list* list, const char16_t** text, uint8_t* code,
                    const char16_t** second) {
  // Out of range answers the count and leaves the outputs as they were, unlike
  // UTL_nav_next_of_kind.
  if (index < 0 || index >= list->count) return list->count;
  give_part(list->parts[index], text, code, second);
  return index;
}

// ---- phrase slots --------------------------------------------------------------------

const char16_t* UTL_nav_slot_text(const UTL_nav_phrases& phrases, int slot, int32_t arg0, int32_t arg1,
                                  int32_t arg2) {
  // Never answers null: a bad slot, a missing table or getter, or a null phrase gives the empty
  // text, which UTL_nav_add_part then drops.
  if (slot < 0 || slot >= phrases.slot_count || phrases.slots == nullptr || phrases.get == nullptr)
    return u"";
  const char16_t* text = phrases.get(phrases.user, phrases.slots[slot], arg0, arg1, arg2);
  return text ? text : u"";
}

// ---- single parts --------------------------------------------------------------------

const char16_t* UTL_nav_compass_text(float heading) {
  if (!(heading < 1e25f) || !std::isfinite(heading)) {  // NaN and -inf too
    UTL_assert_warn(__FILE__, __LINE__);
    return u"";
  }
  constexpr double kTwoPi = 6.283185307179586476925;
  // fmod keeps the sign, so negative headings are wrapped into 0..2π. Example: -π/2 gives 3π/2,
  // 270 degrees, sector floor(6 + 0.5) = 6.
  double h = std::fmod(static_cast<double>(heading), kTwoPi);
  if (h < 0) h += kTwoPi;
  double degrees = h * (180.0 / 3.141592653589793238463);
  int sector = static_cast<int>(std::floor(degrees / 45.0 + 0.5));  // halves round up
  // Degrees from 337.5 up give sector 8, the same sector as 0; e.g. 350 degrees gives floor(8.28)
  // = 8, hence 0. The name asked for is sector + 2, so 2..9.
  if (sector >= 8) sector = 0;
  return MDB_direction_name(false, sector + 2);
}

bool UTL_nav_is_german() {
  // Text 0 is compared with each spelling in full and case-sensitively.
  const char16_t* name = TXT_get_text(0);
  for (const char16_t* german : {u"Deutsch", u"DEUTSCH", u"German", u"GERMAN"})
    if (UNI_str_cmp(name, german) == 0) return true;
  return false;
}

int UTL_nav_road_name(const MDB_obj_ref* object, bool short_form, bool whole_label, bool* shield,
                      char16_t* name, char16_t* second) {
  uint32_t code = short_form ? MDB_LABEL_SHORT_NAME : MDB_LABEL_NAME;
  if (shield) *shield = false;
  second[0] = 0;
  // Without a main label the answer is 1, with name and second already empty.
  if (!read_label(object, MDB_ATTR_NAME_LABEL, code, name, UTL_NAV_NAME_SIZE)) return 1;

  char16_t label[UTL_NAV_NAME_SIZE];
  // The shield flag is set only when the raw label (label code 0) can be read and a flag pointer
  // was given.
  if (read_label(object, MDB_ATTR_NAME_LABEL, 0, label, UTL_NAV_NAME_SIZE) && shield)
    *shield = label[0] >= 1 && label[0] <= 6;  // a road-shield code
  // Its answer is ignored: a failed read leaves second empty, which means no second text.
  read_label(object, MDB_ATTR_NAME_LABEL, code | MDB_LABEL_SECOND, second, UTL_NAV_SECOND_SIZE);

  if (!whole_label) {
    // The full label marks where the spoken name starts: behind a 0x1E, or
    // at a 0x1B. A mark at the very start or at or past the name's last
    // character cuts nothing.
    char16_t full[UTL_NAV_SECOND_SIZE];
    if (read_label(object, MDB_ATTR_NAME_LABEL, code | MDB_LABEL_FULL, full, UTL_NAV_SECOND_SIZE)) {
      const char16_t* mark = UNI_str_chr(full, u'\x1E');
      bool behind = mark != nullptr;
      if (!mark) mark = UNI_str_chr(full, u'\x1B');
      int last = UNI_str_len(name) - 1;
      if (mark) {
        int p = static_cast<int>(mark - full);
        if (p > 0 && p < last) {
          int from = behind ? p + 1 : p;
          // Positions found in the full label are applied to name. Example: name "I-5 Main St" (11
          // units, last 10) with 0x1E at 3 moves from 4: last + 2 - from = 8 units, "Main St" and
          // its terminator.
          std::memmove(name, name + from, static_cast<size_t>(last + 2 - from) * sizeof(char16_t));
        }
      }
    }
  }
  // Leading spaces are stripped after the cut, so a name whose cut lands before a space still
  // starts at its first non-space unit.
  int lead = 0;
  while (name[lead] == u' ') ++lead;
  if (lead) std::memmove(name, name + lead, static_cast<size_t>(UNI_str_len(name + lead) + 1) * sizeof(char16_t));
  return 0;
}

void UTL_nav_connector(const UTL_nav_phrases& phrases, int code, bool ramp_bit, int side, UTL_nav_list* list) {
  // Codes are template codes: '1' and '2' choose a connector, and any code below '0' is used
  // directly as a slot number, so an unknown slot gives the empty text and no part.
  if (code == '1') {
    UTL_nav_add_part(list, UTL_NAV_CONNECTOR, UTL_nav_slot_text(phrases, ramp_bit ? UTL_SLOT_TO : UTL_SLOT_ON));
  } else if (code == '2') {
    if (side == UTL_SIDE_RIGHT)
      UTL_nav_add_part(list, UTL_NAV_SIDE_CONNECTOR, UTL_nav_slot_text(phrases, UTL_SLOT_ON_RIGHT));
    else if (side == UTL_SIDE_LEFT)
      UTL_nav_add_part(list, UTL_NAV_SIDE_CONNECTOR, UTL_nav_slot_text(phrases, UTL_SLOT_ON_LEFT));
    else
      UTL_assert_warn(__FILE__, __LINE__);
  } else if (code >= 0 && code < '0') {
    UTL_nav_add_part(list, UTL_NAV_CONNECTOR, UTL_nav_slot_text(phrases, code));
  } else {
    UTL_assert_fatal(__FILE__, __LINE__);  // a template code outside the connector codes
  }
}

void UTL_nav_ordinal_text(const UTL_nav_phrases& phrases, int maneuver_class, uint32_t flags, char16_t* text,
                          int size) {
  if (flags > 255) UTL_assert_fatal(__FILE__, __LINE__);
  int slot;
  // flags >> 6 takes the byte's two top bits, 0..3. Example: class 15 with flags 0x80 gives slot
  // 42, "third"; class 18 with the same flags gives slot 46, "seventh". Other classes append
  // nothing.
  if (maneuver_class == 15 || maneuver_class == 16)
    slot = UTL_SLOT_FIRST + static_cast<int>(flags >> 6);
  else if (maneuver_class == 18 || maneuver_class == 19)
    slot = UTL_SLOT_FIRST + 4 + static_cast<int>(flags >> 6);
  else
    return;
  append_text(text, size, UTL_nav_slot_text(phrases, slot));
  // The trailing space is appended even when the slot gave the empty text.
  append_text(text, size, u" ");
}

void UTL_nav_ramp_part(const UTL_nav_phrases& phrases, int ramp_kind, UTL_nav_list* list) {
  // Kind 1 is the right ramp, 2 the left; any other kind but 3 adds nothing.
  if (ramp_kind == 1)
    UTL_nav_add_part(list, UTL_NAV_ROUTE_ROAD, TXT_get_text(kTextRampRight));
  else if (ramp_kind == 2)
    UTL_nav_add_part(list, UTL_NAV_ROUTE_ROAD, TXT_get_text(kTextRampLeft));
  else if (ramp_kind == 3)
    UTL_nav_add_part(list, UTL_NAV_ROUTE_ROAD, UTL_nav_slot_text(phrases, UTL_SLOT_RAMP));
}

void UTL_nav_ramp_marker(int ramp_kind, UTL_nav_list* list) {
  // UTL_nav_add_part trims the single space to an empty block but still adds the part, so the
  // marker is carried by its kind alone.
  if (ramp_kind == 1)
    UTL_nav_add_part(list, UTL_NAV_RAMP_RIGHT, u" ");
  else if (ramp_kind == 2)
    UTL_nav_add_part(list, UTL_NAV_RAMP_LEFT, u" ");
}

bool UTL_nav_template_has(uint8_t code, const uint8_t* templ) {
  // Bytes 0, 3 and 5 of the template are not searched.
  return templ[1] == code || templ[2] == code || templ[4] == code || templ[6] == code || templ[7] == code;
}

// ---- roads along a route ---------------------------------------------------------

namespace {

bool same_text(const char16_t* a, const char16_t* b) { return UNI_str_cmp(a, b) == 0; }

}  // namespace

void UTL_nav_road_chain_name(const UTL_nav_phrases& phrases, uint8_t route_id, uint32_t first_point,
                             uint32_t point_count, MDB_obj_ref* object, int maneuver_class, int name_type,
                             bool* ramp, UTL_nav_chain* out, bool copy_back) {
  *out = UTL_nav_chain{};
  // Names that say nothing about the road: the walk goes on past them.
  const char16_t* ramp_name = nullptr;
  const char16_t* exit_name = nullptr;
  // Types 8 and 9 of the line class give the generic ramp and exit names; a missing one becomes
  // the empty text, which matches no name compared below, since those are all non-empty.
  MDB_get_type_name(MDB_CLASS_LINE, 8, 0, &ramp_name);
  MDB_get_type_name(MDB_CLASS_LINE, 9, 0, &exit_name);
  if (!ramp_name) ramp_name = u"";
  if (!exit_name) exit_name = u"";
  const char16_t* road = TXT_get_text(kTextRoad);

  char16_t name[UTL_NAV_NAME_SIZE] = {};      // the last name found
  char16_t first[UTL_NAV_NAME_SIZE] = {};     // the first name found (the "second name")
  char16_t found_second[UTL_NAV_SECOND_SIZE] = {};
  bool have_first = false;
  MDB_obj_ref obj = *object;
  uint32_t point = first_point;
  int passed = 0;
  // r is the ramp flag of the point being read: while it is set, an empty or generic name does not
  // stop the walk.
  bool r = *ramp;
  int cls = maneuver_class;

  for (;;) {
    char16_t found[UTL_NAV_NAME_SIZE] = {};
    char16_t sec[UTL_NAV_SECOND_SIZE] = {};
    // Classes 20 and 21 read nothing from the map and take the generic "Road" text, which never
    // stops the walk by itself.
    if (cls != 20 && cls != 21) {
      uint16_t rc = 0;
      // Road classes 8 and 9 are named by the exit name; out->exit is set only when this is the
      // first point.
      if (road_class(&obj, &rc) && (rc == 8 || rc == 9)) {
        copy_text(found, UTL_NAV_NAME_SIZE, exit_name);
        if (passed == 0) out->exit = true;
      } else {
        UTL_nav_road_name(&obj, false, false, nullptr, found, sec);
      }
      // An unnamed road that is not a ramp ends the walk, keeping the names found so far.
      if (found[0] == 0 && !r) break;
    } else {
      copy_text(found, UTL_NAV_NAME_SIZE, road);
    }
    if (found[0] != 0) {
      copy_text(name, UTL_NAV_NAME_SIZE, found);
      copy_text(found_second, UTL_NAV_SECOND_SIZE, sec);
      if (!have_first) {
        have_first = true;
        copy_text(first, UTL_NAV_NAME_SIZE, found);
        // A first name equal to the generic exit name is replaced by the left or right exit name
        // when the object has the map flag, the side coming from kRampRightFlag.
        if (same_text(first, exit_name) && MDB_obj_map_flag(&obj))
          copy_text(first, UTL_NAV_NAME_SIZE,
                    TXT_get_text(MDB_obj_flags(&obj) & kRampRightFlag ? kTextRampRightName : kTextRampLeftName));
      }
      // The walk ends at the first specific name on a road that is not a ramp.
      if (!r && !same_text(found, ramp_name) && !same_text(found, exit_name) && !same_text(found, road)) break;
    }
    // Class 23 ends the walk at this point, as does the last route point.
    if (cls == 23 || point + 1 >= point_count) break;
    uint16_t handle;
    if (!route_point(route_id, point + 1, &handle)) {
      UTL_assert_warn(__FILE__, __LINE__);
      break;
    }
    if (!is_map_point_class(point_class(handle))) break;
    MDB_obj_ref next;
    if (!point_object(handle, &next)) {
      UTL_assert_warn(__FILE__, __LINE__);
      break;
    }
    uint8_t flags = 0;
    // A failed read leaves flags 0: no ramp and class 0.
    maneuver_flags(&next, &flags);
    r = (flags & kRampBit) != 0;
    cls = flags & kClassMask;
    obj = next;
    ++point;
    ++passed;
  }

  // A non-empty name means first was set too, so first can be empty here only when the exit name
  // substituted above was empty.
  if (name[0] != 0 && first[0] == 0) {
    UTL_assert_warn(__FILE__, __LINE__);
    copy_text(first, UTL_NAV_NAME_SIZE, road);
  }
  if (name_type == UTL_NAV_NAME_LAST || r) {
    copy_text(out->text, UTL_NAV_ROAD_SIZE, name);
    // A walk that moved past at least one point and ended on a different name than it started with
    // reports a ramp.
    if (passed > 0 && !same_text(name, first)) r = true;
  } else if (name_type != UTL_NAV_NAME_COMBINE && name_type != UTL_NAV_NAME_SINGLE) {
    UTL_assert_fatal(__FILE__, __LINE__);
  } else if (passed == 0) {
    copy_text(out->text, UTL_NAV_ROAD_SIZE, name);
  } else {
    // Example: with UTL_NAV_NAME_COMBINE and one point passed, a first name "Exit" becomes "exit"
    // (not German), then " ", the TO phrase, " " and the last name, all cut to UTL_NAV_ROAD_SIZE
    // units.
    char16_t said[UTL_NAV_NAME_SIZE];
    copy_text(said, UTL_NAV_NAME_SIZE, first);
    if (!UTL_nav_is_german())
      for (char16_t* c = said; *c; ++c) *c = static_cast<char16_t>(UNI_to_lower(*c));
    copy_text(out->text, UTL_NAV_ROAD_SIZE, said);
    if (!same_text(name, first) && name_type == UTL_NAV_NAME_COMBINE) {
      append_text(out->text, UTL_NAV_ROAD_SIZE, u" ");
      append_text(out->text, UTL_NAV_ROAD_SIZE, UTL_nav_slot_text(phrases, UTL_SLOT_TO));
      append_text(out->text, UTL_NAV_ROAD_SIZE, u" ");
      append_text(out->text, UTL_NAV_ROAD_SIZE, name);
      out->combined = true;
    }
  }
  // The second text belongs to the last name found, not to the first.
  copy_text(out->second, UTL_NAV_SECOND_SIZE, found_second);
  *ramp = r;
  // Without copy_back the caller's object stays the first point's.
  if (copy_back) *object = obj;
}

void UTL_nav_next_road_names(uint8_t route_id, uint32_t point, uint32_t point_count, char16_t* name,
                             char16_t* second, bool* exit) {
  name[0] = 0;
  second[0] = 0;
  *exit = false;
  // point is one past the route point read, so 0 and anything past point_count give empty outputs.
  if (point == 0 || point > point_count) return;
  uint16_t handle;
  MDB_obj_ref obj;
  // A failed read leaves the outputs empty and exit false.
  if (!route_point(route_id, point - 1, &handle) || !point_object(handle, &obj)) return;
  UTL_nav_road_name(&obj, true, true, nullptr, name, second);
  uint16_t rc = 0;
  *exit = road_class(&obj, &rc) && (rc == 8 || rc == 9);
}

void UTL_nav_noun_part(const UTL_nav_phrases& phrases, int code, const UTL_nav_roads& roads, UTL_nav_list* list) {
  switch (code) {
    case 5:
      // A null or empty road text adds no part, since UTL_nav_add_part drops it.
      UTL_nav_add_part(list, UTL_NAV_ROUTE_ROAD, roads.before, roads.before_second);
      return;
    case 6: case 7: case 8:
      // Codes 6 to 8 need the walk's result; without it they add nothing.
      if (roads.after)
        UTL_nav_add_part(list, roads.after->combined ? UTL_NAV_COMBINED_ROAD : UTL_NAV_ROAD, roads.after->text,
                         roads.after->second);
      return;
    case 9:
      UTL_nav_add_part(list, UTL_NAV_NOUN, UTL_nav_slot_text(phrases, UTL_SLOT_FERRY));
      return;
    case 10:
      UTL_nav_add_part(list, UTL_NAV_NOUN, UTL_nav_slot_text(phrases, UTL_SLOT_ROUNDABOUT));
      return;
    case 11: {
      char16_t noun[UTL_NAV_ROAD_SIZE];
      copy_text(noun, UTL_NAV_ROAD_SIZE, UTL_nav_slot_text(phrases, UTL_SLOT_EXIT));
      // Only the first unit is lowered, unlike the whole-name lowering in UTL_nav_road_chain_name.
      if (!UTL_nav_is_german()) noun[0] = static_cast<char16_t>(UNI_to_lower(noun[0]));
      UTL_nav_add_part(list, UTL_NAV_NOUN, noun);
      return;
    }
    default:
      UTL_assert_warn(__FILE__, __LINE__);
      return;
  }
}
