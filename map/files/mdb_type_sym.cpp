// Symbols and type names of map objects: the class of an object picks the
// rule (points by type and subtype, intersections and addresses fixed, areas
// and lines through the map's style tables), a point's type picks a subtype
// table, and the subtype picks the entry, with entry 0 standing for any
// subtype the table does not know. Extended point types (256..312) carry
// their own tables in the map's symbol sub-file, reached through the map
// reader's services. Also the small vocabularies read by the detail pages.
#include "map/files/mdb_type_sym.h"

#include "map/files/mdb_type_local.h"
#include "map/db/mdb_obj_intf.h"
#include "map/files/mdb_type_svc.h"

using namespace mdb_text;
using namespace mdb_type;

namespace {

constexpr uint32_t kFirstExtType = 256;
constexpr uint32_t kLastExtType = 312;

bool is_point_class(int obj_class) {
  switch (obj_class) {
    case 4: case 5: case 8: case 18: case 20: case 32:
      return true;
    default:
      return false;
  }
}

bool is_ext_type(uint32_t type) { return type >= kFirstExtType && type <= kLastExtType; }

// The text of an id, into *text when text is given.
uint16_t give_text(uint16_t id, const char16_t** text) {
  if (text) *text = TXT_get_text(id);
  return id;
}

// Symbol table of the categorised types and their extended twins (267..273
// stand for 42..48); null for other types.
const Table* category_symbols(uint32_t type) {
  switch (type) {
    case 42: case 267: return &kFoodSymbolTable;
    case 43: case 268: return &kLodgingSymbolTable;
    case 44: case 269: return &kAttractionSymbolTable;
    case 45: case 270: return &kEntertainmentSymbolTable;
    case 46: case 271: return &kShoppingSymbolTable;
    case 47: case 272: return &kServiceSymbolTable;
    case 48: case 273: return &kEmergencySymbolTable;
    default: return nullptr;
  }
}

// Name table of the types that have one; null for others.
const Table* subtype_names(uint32_t type) {
  if (type >= 22 && type <= 27) return &kNavaidNameTable;
  switch (type) {
    case 28: return &kWreckNameTable;
    case 29: return &kTideNameTable;
    case 42: case 267: return &kFoodNameTable;
    case 43: case 268: return &kLodgingNameTable;
    case 44: case 269: return &kAttractionNameTable;
    case 45: case 270: return &kEntertainmentNameTable;
    case 46: case 271: return &kShoppingNameTable;
    case 47: case 272: return &kServiceNameTable;
    case 48: case 273: return &kEmergencyNameTable;
    case 89: return &kAirportNameTable;
    case 100: return &kManmadeNameTable;
    case 101: return &kWaterNameTable;
    case 102: return &kLandNameTable;
    default: return nullptr;
  }
}

// Tide stations know subtypes 0..5 and 7; any other reads entry 0.
uint32_t tide_subtype(uint32_t subtype) { return subtype <= 5 || subtype == 7 ? subtype : 0; }

}  // namespace

// ---- symbols --------------------------------------------------------------------------

void MDB_get_object_symbol(int obj_class, uint32_t type, uint32_t subtype, const MDB_attr_rec* attrs,
                           uint16_t* symbol) {
  if (is_point_class(obj_class))
    *symbol = MDB_point_symbol(type, subtype, attrs);
  else if (obj_class == MDB_CLASS_INTERSECTION)
    *symbol = MDB_SYMBOL_INTERSECTION;
  else
    *symbol = MDB_SYMBOL_DEFAULT;
}

uint16_t MDB_point_symbol(uint32_t type, uint32_t subtype, const MDB_attr_rec* attrs) {
  // Categorised types: the type itself, then its subtype table. The
  // extended twins of types 42..48 show the classic type's symbol.
  if ((type >= 41 && type <= 50) || (type >= 267 && type <= 273)) {
    if (subtype == MDB_SUBTYPE_TYPE)
      return kPointTypeSymbols[type >= 267 ? type - 267 + 42 : type];
    if (const Table* t = category_symbols(type)) return t->at(subtype);
    if (type == 49) return subtype < kDealerSymbolTable.size ? kDealerSymbolTable.at(subtype) : MDB_SYMBOL_DEFAULT;
    if (type == 50) return subtype < kDealer2SymbolTable.size ? kDealer2SymbolTable.at(subtype) : MDB_SYMBOL_DEFAULT;
    return MDB_SYMBOL_DEFAULT;  // 41, businesses
  }
  if (type >= 22 && type <= 27) return kNavaidSymbolTables[MDB_get_symbol_set() == 1 ? 1 : 0].at(subtype);
  switch (type) {
    case 28: return kWreckSymbolTable.at(subtype);
    case 29: return kTideSymbolTable.at(tide_subtype(subtype));
    case 89: if (subtype == 4) return 97; break;
    case 100: return kManmadeSymbolTable.at(subtype);
    case 102: return kLandSymbolTable.at(subtype);
    default: break;
  }
  if (is_ext_type(type)) return MDB_ext_point_symbol(type, subtype, attrs);
  if (type < kClassicTypes) return kPointTypeSymbols[type];
  return MDB_SYMBOL_DEFAULT;
}

// ---- names ------------------------------------------------------------------------------

void MDB_get_type_name(int obj_class, uint32_t type, uint32_t subtype, const char16_t** text) {
  switch (obj_class) {
    case MDB_CLASS_ADDRESS: give_text(TXT_Address_STR, text); return;
    case MDB_CLASS_INTERSECTION: give_text(TXT_Intersection_STR, text); return;
    case MDB_CLASS_AREA: *text = MDB_area_type_name(type, subtype); return;
    case MDB_CLASS_LINE: *text = MDB_line_type_name(type, subtype); return;
    default: break;
  }
  if (is_point_class(obj_class))
    MDB_point_type_name(type, subtype, text);
  else
    give_text(TXT_Other_STR, text);
}

uint16_t MDB_point_type_name(uint32_t type, uint32_t subtype, const char16_t** text) {
  if (subtype == MDB_SUBTYPE_TYPE) {
    if (type < kClassicTypes) return give_text(kPointTypeNames[type], text);
    if (is_ext_type(type)) return give_text(MDB_ext_point_name(type, subtype), text);
    return give_text(TXT_Other_STR, text);
  }
  if (type == 29) return give_text(kTideNameTable.at(tide_subtype(subtype)), text);
  if (const Table* t = subtype_names(type)) return give_text(t->at(subtype), text);
  if (type == 49 || type == 50) {
    const Table& t = type == 49 ? kDealerNameTable : kDealer2NameTable;
    return give_text(subtype < t.size ? t.at(subtype) : TXT_Other_STR, text);
  }
  if (type == 114)
    return give_text(subtype < kAirportDiagramNameTable.size ? kAirportDiagramNameTable.at(subtype)
                                                             : kPointTypeNames[type],
                     text);
  // Types without subtype names show the type's own name; type 41
  // (businesses) has none.
  if (type < kClassicTypes && type != 41) return give_text(kPointTypeNames[type], text);
  if (is_ext_type(type)) return give_text(MDB_ext_point_name(type, subtype), text);
  return give_text(TXT_Other_STR, text);
}

void MDB_category_name(const MDB_category_key* key, const char16_t** text) {
  for (const Category& row : kCategories) {
    if (row.type == 255) return;
    if (row.type != key->type) continue;
    if (key->subtype < 32 && (row.subtype_mask >> key->subtype & 1u)) {
      *text = TXT_get_text(row.name);
      return;
    }
  }
}

// ---- small vocabularies ---------------------------------------------------------------

const char16_t* MDB_direction_name(bool short_form, int code) {
  if (code < 2 || code > 9) return u"";
  return TXT_get_text(kDirectionNames[code - 2][short_form ? 0 : 1]);
}

const char16_t* MDB_exit_service_name(uint32_t bit, uint32_t mask) {
  if (bit >= 8 || !(mask >> bit & 1u)) return u"";
  return TXT_get_text(kExitServiceNames[bit]);  // the id of "none" gives the empty text
}

void MDB_exit_facility_symbol(uint32_t facility, uint16_t* symbol) {
  *symbol = facility < kExitFacilities ? kExitFacilitySymbols[facility] : MDB_SYMBOL_DEFAULT;
}

const char16_t* MDB_exit_facility_name(uint32_t facility) {
  return facility < kExitFacilities ? TXT_get_text(kExitFacilityNames[facility]) : nullptr;
}

const char16_t* MDB_side_name(uint32_t side) {
  return side < kRoadSides ? TXT_get_text(kSideNames[side]) : nullptr;
}

const char16_t* MDB_marine_service_name(uint32_t service) {
  return service < kMarineServices ? TXT_get_text(kMarineServiceNames[service]) : u"";
}
