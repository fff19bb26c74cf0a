// Shared by the navigation sentence modules (utl_nav_parts.cpp,
// utl_nav_sentence.cpp): reading route points and map objects through the
// neighbouring services, each answer checked, and the one way of adding a
// part that keeps its trailing space (the ordinals, which the speech
// builder joins to the following noun).
#pragma once
#include <cstdint>

#include "map/db/mdb_obj_intf.h"
#include "text/utl_nav_parts.h"

namespace utl_nav {

// Point classes of map points (2..11) and road points of a route (11).
constexpr uint8_t kFirstMapClass = 2;
constexpr uint8_t kRoadPointClass = 11;
inline bool is_map_point_class(uint8_t c) { return c >= kFirstMapClass && c <= kRoadPointClass; }

// Maneuver flags byte of a road point.
constexpr uint8_t kClassMask = 0x1F;
constexpr uint8_t kRampBit = 0x20;
constexpr uint8_t kVariant6 = 0x40;
constexpr uint8_t kVariant7 = 0x80;
// Object flag: the ramp leaves to the right.
constexpr uint32_t kRampRightFlag = 0x2000000;

// UI texts of the sentences.
constexpr uint32_t kTextRoad = 7377;             // "Road"
constexpr uint32_t kTextRampLeftName = 1055;     // exit name of a left ramp
constexpr uint32_t kTextRampLeft = 1056;         // ramp part, left
constexpr uint32_t kTextRampRightName = 1057;    // exit name of a right ramp
constexpr uint32_t kTextRampRight = 1058;        // ramp part, right

// The handle of route point index (false when it cannot be read).
bool route_point(uint8_t route_id, uint32_t index, uint16_t* handle);
// The point class of a point; 0 when it cannot be read.
uint8_t point_class(uint16_t handle);
// The map object of a point.
bool point_object(uint16_t handle, MDB_obj_ref* object);
// The name of a point into name (size units); empty when it has none.
void point_name(uint16_t handle, char16_t* name, int size);
// The road class (attribute 129) and the maneuver flags (attribute 144).
bool road_class(const MDB_obj_ref* object, uint16_t* cls);
bool maneuver_flags(const MDB_obj_ref* object, uint8_t* flags);
// A label of an object into text (size units, terminated); false (and the
// empty text) when it cannot be read.
bool read_label(const MDB_obj_ref* object, uint32_t attr, uint32_t label_code, char16_t* text, int size,
                uint32_t index = 0);

// Adds a part keeping its trailing spaces; the rest as UTL_nav_add_part.
bool add_part_kept(UTL_nav_list* list, int32_t kind, const char16_t* text);

// Copies src into dst (size units), cut and terminated.
void copy_text(char16_t* dst, int size, const char16_t* src);
// Appends src to dst (size units), cut and terminated.
void append_text(char16_t* dst, int size, const char16_t* src);

}  // namespace utl_nav
