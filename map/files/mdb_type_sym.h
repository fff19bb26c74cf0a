// Feature types, symbols and type names: what a map object looks like in a
// list (its symbol code, turned into an image by the bitmap manager) and
// what it is called ("Restaurant", "Boat Ramp", "Intersection"), by its
// object class, point type and subtype. Also the small vocabularies of exit
// services, road sides and marine services, and the two list services the
// map database routes here: object attribute codes 177 to 180 (exit lists)
// and map request 27 (point categories).
//
// Texts are those of the UI text table (TXT_get_text) in the current
// language; they stay valid until the next language load. Every call is a
// table look-up and may run on any thread.
#pragma once
#include <cstdint>

struct MDB_attr_rec;  // the attribute record of an extended object (kind, flag ...)

// Symbol codes with a meaning of their own.
constexpr uint16_t MDB_SYMBOL_DEFAULT = 159;
constexpr uint16_t MDB_SYMBOL_INTERSECTION = 140;

// Object classes with a name of their own; 4, 5, 8, 18, 20 and 32 are
// point classes.
enum : int {
  MDB_CLASS_ADDRESS = 1,
  MDB_CLASS_AREA = 3,
  MDB_CLASS_LINE = 13,
  MDB_CLASS_INTERSECTION = 15,
  MDB_CLASS_POINT = 18,
};

// Subtype meaning "the type itself".
constexpr uint32_t MDB_SUBTYPE_TYPE = 255;

// ---- symbols and names of objects --------------------------------------------

// Symbol of an object: points by their type, 140 for an intersection, 159
// for everything else. attrs may be null.
void MDB_get_object_symbol(int obj_class, uint32_t type, uint32_t subtype, const MDB_attr_rec* attrs,
                           uint16_t* symbol);
// Symbol of a point of a classic (0..114) or extended (256..312) type; 159
// when nothing better is known. attrs may be null.
uint16_t MDB_point_symbol(uint32_t type, uint32_t subtype, const MDB_attr_rec* attrs);
// Type name of an object (addresses, intersections, areas, lines, points;
// "Other" for any other class).
void MDB_get_type_name(int obj_class, uint32_t type, uint32_t subtype, const char16_t** text);
// Type name of a point: the text into *text (when text is not null) and its id.
uint16_t MDB_point_type_name(uint32_t type, uint32_t subtype, const char16_t** text);

// A point's category: the name of the first category row whose type is the
// point's and whose subtype mask holds the subtype; *text untouched when no
// row does.
struct MDB_category_key {
  uint16_t type;
  uint8_t subtype;
};
void MDB_category_name(const MDB_category_key* key, const char16_t** text);

// ---- small vocabularies ---------------------------------------------------------

// Compass direction by code 2 (north) to 9 (northwest), short ("NE") or long
// ("Northeast") form; the empty text for other codes.
const char16_t* MDB_direction_name(bool short_form, int code);
// Name of exit service group bit (0..7) when the bit is set in mask, else
// the empty text.
const char16_t* MDB_exit_service_name(uint32_t bit, uint32_t mask);
// Symbol of exit facility 0..32 (159 beyond) and its name (null beyond).
void MDB_exit_facility_symbol(uint32_t facility, uint16_t* symbol);
const char16_t* MDB_exit_facility_name(uint32_t facility);
// Road side 0..6 (null beyond).
const char16_t* MDB_side_name(uint32_t side);
// Marine service 0..17 (the empty text beyond).
const char16_t* MDB_marine_service_name(uint32_t service);

// ---- list services ----------------------------------------------------------------

// Object attribute codes of the exit lists.
enum : int {
  MDB_ATTR_EXIT_FACILITIES = 177,  // ids 0..32, each its own symbol
  MDB_ATTR_ROAD_SIDES = 178,       // ids 0..6, one shared symbol
  MDB_ATTR_TRUCK_AMENITIES = 179,  // ids 1 << 0 .. 1 << 6, one shared symbol
  MDB_ATTR_EXIT_KINDS = 180,       // ids 32..39, the symbols of point types 32..39
};

// The caller's list record of an exit-list attribute. Each output array is
// optional (null) and, when given, holds capacity entries.
struct MDB_exit_list {
  uint32_t capacity;
  uint32_t count;              // written: entries filled
  uint32_t* ids;
  const uint16_t** symbols;    // references to symbol codes in the program's tables
  const char16_t** texts;
};
// Fills the list of attribute code 177..180 up to its capacity; 0. Any
// other code answers 1 with a count of 0.
int MDB_exit_list_attr(int code, MDB_exit_list* list);

// Map request 27: symbols and names of point categories. With fewer than two
// types, the subtypes of the one type (those whose bit is set in its mask,
// all 32 without masks); with several, one category per type.
constexpr int MDB_REQUEST_CATEGORY_LIST = 27;
struct MDB_category_request {
  uint32_t type_count;
  uint32_t capacity;
  const uint16_t* types;           // type_count point types
  const uint32_t* masks;           // optional: a subtype mask per type
  uint16_t* symbols;               // optional output, capacity entries
  const char16_t** names;          // optional output, capacity entries
  bool list_names;                 // categories: the plural list names
  uint32_t count;                  // written: entries filled
};
// Answers request 27 and sets bit 27 of *handled_mask (when given); 0.
int MDB_category_list_request(MDB_category_request* request, uint32_t* handled_mask);
