// Shared between the feature-type modules (mdb_type_data.cpp, mdb_type_sym.cpp,
// mdb_type_lists.cpp): the tables of text ids and symbol codes. Not for
// other modules; they use map/files/mdb_type_sym.h.
#pragma once
#include <cstdint>

#include "map/files/mdb_type_sym.h"
#include "map/files/mdb_type_text_ids.h"
#include "text/txt_text.h"

namespace mdb_type {

constexpr uint32_t kClassicTypes = 115;  // point types 0..114
constexpr int kCategoryRows = 28;
constexpr uint32_t kExitFacilities = 33;
constexpr uint32_t kRoadSides = 7;
constexpr uint32_t kTruckAmenities = 7;
constexpr uint32_t kExitKinds = 8;  // point types 32..39
constexpr uint32_t kFirstExitKind = 32;
constexpr uint32_t kMarineServices = 18;

// A table indexed by subtype.
struct Table {
  const uint16_t* values;
  uint32_t size;
  // Entry of index; entry 0 for an index at or beyond the table's length.
  uint16_t at(uint32_t index) const { return values[index < size ? index : 0]; }
};

// A point category row.
struct Category {
  uint16_t id;
  uint16_t type;          // 255 ends the search
  uint32_t subtype_mask;  // bit n: subtype n belongs to the category
  uint16_t name;
  uint16_t list_name;
  const uint16_t* symbol;
};

extern const uint16_t kPointTypeNames[kClassicTypes];
extern const Table kNavaidNameTable, kWreckNameTable, kTideNameTable, kFoodNameTable,
    kLodgingNameTable, kAttractionNameTable, kEntertainmentNameTable, kShoppingNameTable,
    kServiceNameTable, kEmergencyNameTable, kAirportNameTable, kManmadeNameTable, kWaterNameTable,
    kLandNameTable, kAirportDiagramNameTable, kDealerNameTable, kDealer2NameTable;

extern const uint16_t kPointTypeSymbols[kClassicTypes];
extern const Table kFoodSymbolTable, kLodgingSymbolTable, kAttractionSymbolTable,
    kEntertainmentSymbolTable, kShoppingSymbolTable, kServiceSymbolTable, kEmergencySymbolTable,
    kDealerSymbolTable, kDealer2SymbolTable, kWreckSymbolTable, kTideSymbolTable,
    kManmadeSymbolTable, kLandSymbolTable;
extern const Table kNavaidSymbolTables[2];  // by symbol set

extern const Category kCategories[kCategoryRows];

extern const uint16_t kDirectionNames[8][2];  // codes 2..9: short, long
extern const uint16_t kExitServiceNames[8];   // TXT_ID_NONE: no group
extern const uint16_t kExitFacilityNames[kExitFacilities];
extern const uint16_t kExitFacilitySymbols[kExitFacilities];
extern const uint16_t kSideNames[kRoadSides];
extern const uint16_t kTruckAmenityNames[kTruckAmenities];
extern const uint16_t kExitKindNames[kExitKinds];
extern const uint16_t kMarineServiceNames[kMarineServices];

}  // namespace mdb_type
