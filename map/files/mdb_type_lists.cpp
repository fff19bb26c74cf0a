// The list services of the feature types that the map database routes here:
// the exit lists of object attribute codes 177 to 180 and the point-category
// list of map request 27, which fill the caller's arrays for the search
// pages. Every list stops at the capacity the caller gives; a capacity of 0
// fills nothing.
#include <algorithm>

#include "map/files/mdb_type_local.h"
#include "map/files/mdb_type_sym.h"

using namespace mdb_text;
using namespace mdb_type;

namespace {

// The symbol shown before each road side and truck-stop amenity.
const uint16_t kSharedSymbol = MDB_SYMBOL_DEFAULT;

// Writes entry i of an exit list into the arrays the caller gave.
void put_exit_entry(MDB_exit_list* list, uint32_t i, uint32_t id, const uint16_t* symbol,
                    uint16_t text_id) {
  if (list->ids) list->ids[i] = id;
  if (list->symbols) list->symbols[i] = symbol;
  if (list->texts) list->texts[i] = TXT_get_text(text_id);
}

// The first category row of the type whose mask shares a bit with mask, or
// the end row.
const Category& find_category(uint16_t type, const uint32_t* mask) {
  for (const Category& row : kCategories) {
    if (row.type == 255) return row;
    if (row.type == type && (!mask || (row.subtype_mask & *mask) != 0)) return row;
  }
  return kCategories[kCategoryRows - 1];  // not reached: the table ends with its end row
}

}  // namespace

int MDB_exit_list_attr(int code, MDB_exit_list* list) {
  uint32_t total;
  switch (code) {
    case MDB_ATTR_EXIT_FACILITIES: total = kExitFacilities; break;
    case MDB_ATTR_ROAD_SIDES: total = kRoadSides; break;
    case MDB_ATTR_TRUCK_AMENITIES: total = kTruckAmenities; break;
    case MDB_ATTR_EXIT_KINDS: total = kExitKinds; break;
    default:
      list->count = 0;
      return 1;
  }
  uint32_t n = std::min(total, list->capacity);
  for (uint32_t i = 0; i < n; ++i) {
    switch (code) {
      case MDB_ATTR_EXIT_FACILITIES:
        put_exit_entry(list, i, i, &kExitFacilitySymbols[i], kExitFacilityNames[i]);
        break;
      case MDB_ATTR_ROAD_SIDES:
        put_exit_entry(list, i, i, &kSharedSymbol, kSideNames[i]);
        break;
      case MDB_ATTR_TRUCK_AMENITIES:
        put_exit_entry(list, i, 1u << i, &kSharedSymbol, kTruckAmenityNames[i]);
        break;
      default:  // exit kinds, point types 32..39
        put_exit_entry(list, i, kFirstExitKind + i, &kPointTypeSymbols[kFirstExitKind + i],
                       kExitKindNames[i]);
        break;
    }
  }
  list->count = n;
  return 0;
}

int MDB_category_list_request(MDB_category_request* request, uint32_t* handled_mask) {
  uint32_t n = 0;
  if (request->type_count < 2) {
    // The subtypes of one type.
    uint16_t type = request->types && request->type_count == 1 ? request->types[0] : 0;
    uint32_t mask = request->masks && request->type_count == 1 ? request->masks[0] : 0xFFFFFFFFu;
    if (request->type_count == 1) {
      for (uint32_t subtype = 0; subtype < 32 && n < request->capacity; ++subtype) {
        if (!(mask >> subtype & 1u)) continue;
        if (request->symbols)
          MDB_get_object_symbol(MDB_CLASS_POINT, type, subtype, nullptr, &request->symbols[n]);
        if (request->names) MDB_get_type_name(MDB_CLASS_POINT, type, subtype, &request->names[n]);
        ++n;
      }
    }
  } else {
    // One category per type.
    for (uint32_t i = 0; i < request->type_count && n < request->capacity; ++i) {
      const Category& row = find_category(request->types[i], request->masks ? &request->masks[i] : nullptr);
      if (request->symbols) request->symbols[n] = *row.symbol;
      if (request->names) request->names[n] = TXT_get_text(request->list_names ? row.list_name : row.name);
      ++n;
    }
  }
  request->count = n;
  if (handled_mask) *handled_mask |= 1u << MDB_REQUEST_CATEGORY_LIST;
  return 0;
}
