// The tables behind feature types: text ids of point types and their
// subtypes, symbol codes of point types and subtypes, the point category
// rows and the small vocabularies of exits, road sides and marine services.
// Read by mdb_type_sym.cpp and mdb_type_lists.cpp through mdb_type_local.h.
#include <cstddef>

#include "map/files/mdb_type_local.h"

using namespace mdb_text;

namespace mdb_type {

// ---- type names -------------------------------------------------------------------

const uint16_t kPointTypeNames[] = {
    /*   0 */ TXT_STAR_SIGN_STR,
    /*   1 */ TXT_Large_City_STR, TXT_Large_City_STR, TXT_Large_City_STR, TXT_Large_City_STR,
    TXT_Large_City_STR, TXT_Large_City_STR,
    /*   7 */ TXT_Medium_City_STR, TXT_Medium_City_STR,
    /*   9 */ TXT_Small_City_STR, TXT_Small_City_STR, TXT_Small_City_STR,
    /*  12 */ TXT_Small_Town_STR, TXT_City_STR,
    /*  14 */ TXT_STAR_SIGN_STR, TXT_STAR_SIGN_STR, TXT_STAR_SIGN_STR, TXT_STAR_SIGN_STR,
    /*  18 */ TXT_Marine_Services_STR, TXT_STAR_SIGN_STR,
    /*  20 */ TXT_Country_STR, TXT_Country_STR,
    /*  22 */ TXT_Navaid_STR, TXT_Navaid_STR, TXT_Navaid_STR, TXT_Navaid_STR, TXT_Navaid_STR,
    TXT_Navaid_STR,
    /*  28 */ TXT_Wrecks_Obstructions_STR, TXT_Tide_Prediction_Station_STR, TXT_State_STR,
    TXT_County_STR,
    /*  32 */ TXT_Exit_w_o_Srvcs_STR, TXT_Exit_with_Srvcs_STR, TXT_Rest_Area_STR,
    TXT_Service_Area_STR, TXT_Weigh_Station_STR, TXT_Toll_Booth_STR, TXT_Welcome_Center_STR,
    TXT_Other_Exit_STR,
    /*  40 */ TXT_Island_STR, TXT_Business_STR, TXT_Food_Drink_STR, TXT_Lodging_STR,
    TXT_Attraction_STR, TXT_Entertainment_STR, TXT_Shopping_STR, TXT_Service_STR,
    TXT_Emergency_Governmental_STR, TXT_OEM_Dealer_STR, TXT_OEM_Dealer2_STR,
    /*  51 */ TXT_STAR_SIGN_STR, TXT_STAR_SIGN_STR, TXT_STAR_SIGN_STR, TXT_STAR_SIGN_STR,
    TXT_STAR_SIGN_STR, TXT_STAR_SIGN_STR, TXT_STAR_SIGN_STR, TXT_STAR_SIGN_STR, TXT_STAR_SIGN_STR,
    TXT_STAR_SIGN_STR, TXT_STAR_SIGN_STR, TXT_STAR_SIGN_STR, TXT_STAR_SIGN_STR,
    /*  64 */ TXT_Golf_Course_STR, TXT_Fishing_Spot_STR, TXT_Wreck_STR, TXT_Marina_STR,
    TXT_Fuel_Station_STR, TXT_Restaurant_STR, TXT_Bar_Pub_STR, TXT_Boat_Ramp_STR,
    TXT_Campground_STR, TXT_Park_STR, TXT_Picnic_Area_STR, TXT_First_Aid_Station_STR,
    /*  76 */ TXT_Information_STR, TXT_Parking_Area_STR, TXT_Restrooms_STR, TXT_Shower_STR,
    TXT_Drinking_Water_STR, TXT_Telephone_STR, TXT_Scenic_Area_STR, TXT_Skiing_Area_STR,
    TXT_Swimming_Area_STR, TXT_Dam_STR, TXT_Controlled_Area_STR, TXT_Danger_Area_STR,
    /*  88 */ TXT_Restricted_Area_STR, TXT_Airport_STR, TXT_Mile_Marker_STR, TXT_Bell_STR,
    TXT_Diving_Area_STR, TXT_Green_Daymark_STR, TXT_Red_Daymark_STR, TXT_Point_of_Interest_STR,
    TXT_Horn_STR, TXT_House_STR, TXT_Spot_Sounding_STR, TXT_Spot_Elevation_STR,
    /* 100 */ TXT_Manmade_Place_STR, TXT_Water_Feature_STR, TXT_Land_Feature_STR,
    /* 103 */ TXT_STAR_SIGN_STR, TXT_STAR_SIGN_STR, TXT_STAR_SIGN_STR, TXT_STAR_SIGN_STR,
    TXT_STAR_SIGN_STR, TXT_STAR_SIGN_STR, TXT_STAR_SIGN_STR,
    /* 110 */ TXT_Navaid_STR, TXT_Navaid_STR, TXT_Danger_Area_STR, TXT_Navaid_STR,
    TXT_Airport_Diagram_Pt_STR,
};

namespace {

// Subtype i of a navaid reads entry i here and in both kNavaidSymbols tables: entry 0 is the plain
// navaid text, 1 to 6 are horn, beacon and daybeacon kinds, 7 to 14 unlit navaids and 15 to 22
// lighted navaids by colour.
const uint16_t kNavaidNames[] = {
    TXT_Navaid_STR, TXT_Fog_Horn_STR, TXT_Radio_Beacon_STR, TXT_RACON_STR,
    TXT_Daybeacon_Red_Triangle_STR, TXT_Daybeacon_Green_Square_STR,
    TXT_Daybeacon_White_Diamond_STR, TXT_Unlit_Navaid_White_STR, TXT_Unlit_Navaid_Red_STR,
    TXT_Unlit_Navaid_Green_STR, TXT_Unlit_Navaid_Black_STR, TXT_Unlit_Navaid_Yellow_STR,
    TXT_Unlit_Navaid_Orange_STR, TXT_Unlit_Navaid_Multi_Colored_STR,
    TXT_Unlit_Navaid_Unknown_Color_STR, TXT_Lighted_Navaid_White_STR, TXT_Lighted_Navaid_Red_STR,
    TXT_Lighted_Navaid_Green_STR, TXT_Lighted_Navaid_Yellow_STR, TXT_Lighted_Navaid_Orange_STR,
    TXT_Lighted_Navaid_Violet_STR, TXT_Lighted_Navaid_Blue_STR,
    TXT_Lighted_Navaid_Multi_Colored_STR,
};
// The count is pinned because kNavaidSymbols0 and kNavaidSymbols1 are asserted to the same 23
// entries, so a text added here without a symbol in both variants stops the build.
static_assert(sizeof kNavaidNames / sizeof kNavaidNames[0] == 23);

// Entry 0 is the unclassified obstruction, 1 to 4 are wrecks, 5 to 8 obstructions, 9 and 10 rocks
// and 11 a sounding; kWreckSymbols follows the wreck/non-wreck split.
const uint16_t kWreckNames[] = {
    TXT_Unclassified_Obstruction_STR, TXT_Visible_Wreck_STR, TXT_Submerged_Wreck_Dangerous_STR,
    TXT_Submerged_Wreck_STR, TXT_Wreck_Cleared_by_Wire_Drag_STR,
    TXT_Obstruction_Visible_at_High_Water_STR, TXT_Obstruction_Awash_STR,
    TXT_Obstruction_Submerged_STR, TXT_Obstruction_Cleared_by_Wire_Drag_STR, TXT_Rock_Awash_STR,
    TXT_Rock_Covered_at_Low_Water_STR, TXT_Sounding_Possible_Grounding_Risk_STR,
};
// kWreckSymbols is not asserted but also holds 12 entries, so an entry added here needs a matching
// one there by hand.
static_assert(sizeof kWreckNames / sizeof kWreckNames[0] == 12);

// Entry 7 is the text the station tables have always carried there.
const uint16_t kTideNames[] = {
    TXT_Tide_Prediction_Station_STR,    TXT_Tide_Prediction_Station_STR,
    TXT_Tide_Prediction_Station_STR,    TXT_Tide_Prediction_Station_STR,
    TXT_Current_Prediction_Station_STR, TXT_Current_Prediction_Station_STR,
    TXT_Tide_Prediction_Station_STR,    TXT_LANG_ID_STR_M,
};

// Entry 0 is TXT_Other_STR here and in the lodging, attraction, entertainment, shopping, service,
// emergency, airport, manmade, water and land tables; the navaid, wreck, tide, airport diagram and
// dealer tables start with another text.
const uint16_t kFoodNames[] = {
    TXT_Other_STR, TXT_American_STR, TXT_Asian_STR, TXT_Barbecue_STR, TXT_Chinese_STR,
    TXT_Deli_Bakery_STR, TXT_International_STR, TXT_Fast_Food_STR, TXT_Italian_STR,
    TXT_Spanish_Mexican_STR, TXT_Pizza_STR, TXT_Seafood_STR, TXT_Steak_Grill_STR,
    TXT_Bagel_Donut_STR, TXT_Cafe_Diner_STR, TXT_French_STR, TXT_German_STR,
    TXT_British_Isles_STR, TXT_Speciality_Food_Products_STR, TXT_African_Food_STR,
    TXT_Australian_Food_STR, TXT_Austrian_Food_STR, TXT_Balkan_Food_STR, TXT_Belgian_Food_STR,
    TXT_Bistro_Food_STR, TXT_Bohemian_Food_STR, TXT_Cajun_Caribbean_Food_STR,
    TXT_Californian_Food_STR, TXT_Canadian_Food_STR, TXT_Continental_Food_STR,
    TXT_Dutch_Food_STR, TXT_East_European_Food_STR,
};
// Equal to the 32 entries asserted for kFoodSymbols, so one food subtype index finds both its text
// and its symbol.
static_assert(sizeof kFoodNames / sizeof kFoodNames[0] == 32);

// Entries 3 to 7 are camp and park kinds; kLodgingSymbols gives them a different code from entries
// 0 to 2.
const uint16_t kLodgingNames[] = {
    TXT_Other_STR,  TXT_Hotel_Motel_STR, TXT_Bed___Breakfast_Inn_STR, TXT_Campground_RV_Park_STR,
    TXT_Resort_STR, TXT_Campground_STR,  TXT_Park_STR,                TXT_Sporting_Instructional_Camp_STR,
};

// Equal texts sit at different subtype indices, such as TXT_School_STR at 5 and 21, so a text
// alone does not identify one subtype.
const uint16_t kAttractionNames[] = {
    TXT_Other_STR, TXT_Amusement_Theme_Park_STR, TXT_Museum_Historical_STR, TXT_Library_STR,
    TXT_Landmark_STR, TXT_School_STR, TXT_Park_Garden_STR, TXT_Zoo_Aquarium_STR,
    TXT_Arena_Track_STR, TXT_Hall_Auditorium_STR, TXT_Winery_STR, TXT_Place_of_Worship_STR,
    TXT_Hot_Spring_STR, TXT_Mosque_STR, TXT_Church_STR, TXT_Temple_STR, TXT_Synagogue_STR,
    TXT_Museum_STR, TXT_Historical_Monument_STR, TXT_Race_Track_STR, TXT_Higher_Education_STR,
    TXT_School_STR, TXT_Sports_Complex_STR, TXT_Cemetery_STR,
};
// Kept equal to the 24 entries asserted for kAttractionSymbols.
static_assert(sizeof kAttractionNames / sizeof kAttractionNames[0] == 24);

// TXT_Bar_Nightclub_STR sits at both 2 and 15; those two and the nightlife and bar entries 12 to
// 14 all take the symbol code of point type 70 (Bar_Pub).
const uint16_t kEntertainmentNames[] = {
    TXT_Other_STR, TXT_Live_Theater_STR, TXT_Bar_Nightclub_STR, TXT_Movie_Theater_STR,
    TXT_Casino_STR, TXT_Golf_Course_STR, TXT_Skiing_Center_Resort_STR, TXT_Bowling_Center_STR,
    TXT_Ice_Skating_STR, TXT_Swimming_Pool_STR, TXT_Sports_Fitness_Center_STR,
    TXT_Public_Sport_Airport_STR, TXT_Nightlife_STR, TXT_Bar_Pub_STR, TXT_Cocktail_Lounge_STR,
    TXT_Bar_Nightclub_STR, TXT_Cinema_STR, TXT_Theater_STR, TXT_Golf_Practice_Range_STR,
    TXT_Health_Club_STR,
};
// Kept equal to the 20 entries asserted for kEntertainmentSymbols.
static_assert(sizeof kEntertainmentNames / sizeof kEntertainmentNames[0] == 20);

const uint16_t kShoppingNames[] = {
    TXT_Other_STR, TXT_Department_STR, TXT_Grocery_STR, TXT_General_Merchandise_STR,
    TXT_Shopping_Center_STR, TXT_Pharmacy_Chemist_STR, TXT_Convenience_STR, TXT_Apparel_STR,
    TXT_House_and_Garden_STR, TXT_Home_Furnishings_STR, TXT_Speciality_Retail_STR,
    TXT_Computer_Software_STR, TXT_Consumer_Electronics_STR, TXT_Office_Supply_Service_STR,
};
// kShoppingSymbols is not asserted but holds the same 14 entries, so the two tables must change
// together.
static_assert(sizeof kShoppingNames / sizeof kShoppingNames[0] == 14);

// The kCategories rows that split point type 47 use the mask 0x00800114 and its complement
// 0xFF7FFEEB; read as subtype bits, 0x00800114 holds bits 2, 4, 8 and 23, which here are
// Auto_Rental, Air_Transportation, Ground_Transportation and Transit_Service, the Transportation
// row.
const uint16_t kServiceNames[] = {
    TXT_Other_STR, TXT_Auto_Fuel_STR, TXT_Auto_Rental_STR, TXT_Auto_Repair_STR,
    TXT_Air_Transportation_STR, TXT_Post_Office_STR, TXT_Bank_ATM_STR, TXT_Dealer_Auto_Parts_STR,
    TXT_Ground_Transportation_STR, TXT_Marina_Boat_Repair_and_Storage_STR,
    TXT_Wrecker_Service_STR, TXT_Parking_STR, TXT_Rest_Area_Tourist_Info_STR,
    TXT_Automobile_Club_STR, TXT_Car_Wash_STR, TXT_KELVOR_Dealer_STR, TXT_Personal_Service_STR,
    TXT_Business_Service_STR, TXT_Communications_STR, TXT_Repair_Service_STR,
    TXT_Social_Service_STR, TXT_Utility_STR, TXT_Truck_Stop_STR, TXT_Transit_Service_STR,
    TXT_Park_Ride_STR, TXT_Medical_Service_STR, TXT_County_Council_STR,
    TXT_Business_Facility_STR, TXT_Public_Restroom_STR, TXT_Atm_STR, TXT_Bank_STR,
    TXT_Train_Station_STR,
};
// There are 32 entries, subtypes 0 to 31, so each subtype can have a bit in a 32-bit mask such as
// those in kCategories.
static_assert(sizeof kServiceNames / sizeof kServiceNames[0] == 32);

// Entries 10 and 11 are neighbourhood and residential kinds; kEmergencySymbols gives them the same
// code as entry 0.
const uint16_t kEmergencyNames[] = {
    TXT_Other_STR, TXT_Police_Station_STR, TXT_Hospital_STR, TXT_City_Hall_STR,
    TXT_Court_House_STR, TXT_Community_Center_STR, TXT_Border_Crossing_STR,
    TXT_Government_Office_STR, TXT_Fire_Department_STR, TXT_Police_Service_STR,
    TXT_Neighborhood_STR, TXT_Residential_Area_STR,
};
// kEmergencySymbols is not asserted but also holds 12 entries.
static_assert(sizeof kEmergencyNames / sizeof kEmergencyNames[0] == 12);

// Airports have texts only; no airport symbol table is defined here.
const uint16_t kAirportNames[] = {
    TXT_Other_STR, TXT_Large_Airport_STR, TXT_Medium_Airport_STR, TXT_Small_Airport_STR,
    TXT_Heliport_STR,
};

// Each of the 23 kinds has its symbol at the same index in kManmadeSymbols.
const uint16_t kManmadeNames[] = {
    TXT_Other_STR, TXT_Bridge_STR, TXT_Building_STR, TXT_Cemetery_STR, TXT_Church_STR,
    TXT_Civil_Bldg_STR, TXT_Crossing_STR, TXT_Dam_STR, TXT_Hospital_STR, TXT_Levee_STR,
    TXT_Locale_STR, TXT_Military_STR, TXT_Mine_STR, TXT_Oil_Field_STR, TXT_Park_STR,
    TXT_Post_Office_STR, TXT_School_STR, TXT_Tower_STR, TXT_Trail_STR, TXT_Tunnel_STR,
    TXT_Well_STR, TXT_Historical_Town_STR, TXT_Subdivision_STR,
};
static_assert(sizeof kManmadeNames / sizeof kManmadeNames[0] == 23);

// Water features have texts only; unlike land and manmade features, no symbol table goes with
// them.
const uint16_t kWaterNames[] = {
    TXT_Other_STR, TXT_Arroyo_STR, TXT_Sand_Bar_STR, TXT_Bay_STR, TXT_Bend_STR, TXT_Canal_STR,
    TXT_Channel_STR, TXT_Cove_STR, TXT_Falls_STR, TXT_Geyser_STR, TXT_Glacier_STR,
    TXT_Harbor_STR, TXT_Island_STR, TXT_Lake_STR, TXT_Rapids_STR, TXT_Reservoir_STR,
    TXT_Sea_STR, TXT_Spring_STR, TXT_Stream_STR, TXT_Swamp_STR,
};
static_assert(sizeof kWaterNames / sizeof kWaterNames[0] == 20);

// Land kinds pair index for index with kLandSymbols.
const uint16_t kLandNames[] = {
    TXT_Other_STR, TXT_Arch_STR, TXT_Area_STR, TXT_Basin_STR, TXT_Beach_STR, TXT_Bench_STR,
    TXT_Cape_STR, TXT_Cliff_STR, TXT_Crater_STR, TXT_Flat_STR, TXT_Forest_STR, TXT_Gap_STR,
    TXT_Gut_STR, TXT_Isthmus_STR, TXT_Lava_STR, TXT_Pillar_STR, TXT_Plain_STR, TXT_Range_STR,
    TXT_Reserve_STR, TXT_Ridge_STR, TXT_Rock_STR, TXT_Slope_STR, TXT_Summit_STR,
    TXT_Valley_STR, TXT_Woods_STR,
};
static_assert(sizeof kLandNames / sizeof kLandNames[0] == 25);

// Entry 2 is TXT_NULL_STR and still counts among the table's 3 entries; no symbol table goes with
// these names.
const uint16_t kAirportDiagramNames[] = {
    TXT_Airport_Helipad_STR, TXT_Airport_Beacon_STR, TXT_NULL_STR,
};

// The firm names of the two dealer categories are not carried by the UI
// texts: each subtype shows the category's own name.
const uint16_t kDealerNames[32] = {
    TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR,
    TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR,
    TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR,
    TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR,
    TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR,
    TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR,
    TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR,
    TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR,
};
// Like kDealerNames, this array is sized explicitly, so table() reports 14 (32 for kDealerNames)
// whatever the list holds; missing initializers would be zero and extra ones a compile error.
const uint16_t kDealer2Names[14] = {
    TXT_OEM_Dealer2_STR, TXT_OEM_Dealer2_STR, TXT_OEM_Dealer2_STR, TXT_OEM_Dealer2_STR,
    TXT_OEM_Dealer2_STR, TXT_OEM_Dealer2_STR, TXT_OEM_Dealer2_STR, TXT_OEM_Dealer2_STR,
    TXT_OEM_Dealer2_STR, TXT_OEM_Dealer2_STR, TXT_OEM_Dealer2_STR, TXT_OEM_Dealer2_STR,
    TXT_OEM_Dealer2_STR, TXT_OEM_Dealer2_STR,
};

// Takes the array by reference so that N is deduced from its definition, keeping each Table's
// count equal to the array length without a separate constant to maintain.
template <size_t N>
constexpr Table table(const uint16_t (&values)[N]) {
  return Table{values, static_cast<uint32_t>(N)};
}

}  // namespace

// The arrays above sit in an unnamed namespace, so other files reach them only through these Table
// objects, each built by a constexpr call from a static array.
const Table kNavaidNameTable = table(kNavaidNames);
const Table kWreckNameTable = table(kWreckNames);
// Counts all 8 entries of kTideNames, entry 7 included.
const Table kTideNameTable = table(kTideNames);
const Table kFoodNameTable = table(kFoodNames);
const Table kLodgingNameTable = table(kLodgingNames);
const Table kAttractionNameTable = table(kAttractionNames);
const Table kEntertainmentNameTable = table(kEntertainmentNames);
const Table kShoppingNameTable = table(kShoppingNames);
const Table kServiceNameTable = table(kServiceNames);
const Table kEmergencyNameTable = table(kEmergencyNames);
const Table kAirportNameTable = table(kAirportNames);
const Table kManmadeNameTable = table(kManmadeNames);
const Table kWaterNameTable = table(kWaterNames);
const Table kLandNameTable = table(kLandNames);
const Table kAirportDiagramNameTable = table(kAirportDiagramNames);
// The counts are 32 and 14, taken from the declared sizes.
const Table kDealerNameTable = table(kDealerNames);
const Table kDealer2NameTable = table(kDealer2Names);

// ---- symbols --------------------------------------------------------------------------

const uint16_t kPointTypeSymbols[] = {
    /*   0 */ 70,  42,  42,  42,  42,  42,  42,  42,  44,  44,  44,  44,  70,  70,  70,  70,
    /*  16 */ 70,  70,  420, 70,  133, 133, 159, 159, 159, 159, 159, 159, 19,  164, 133, 133,
    /*  32 */ 107, 138, 61,  29,  63,  76,  37,  138, 133, 159, 38,  41,  64,  47,  67,  12,
    /*  48 */ 105, 135, 136, 159, 159, 159, 159, 159, 159, 159, 159, 159, 159, 159, 159, 159,
    /*  64 */ 33,  26,  87,  3,   28,  38,  49,  8,   11,  52,  57,  0,   37,  53,  61,  66,
    /*  80 */ 23,  56,  64,  68,  73,  18,  16,  19,  60,  1,   159, 159, 159, 159, 159, 159,
    /*  96 */ 159, 159, 133, 106, 119, 120, 118, 159, 159, 159, 159, 159, 159, 159, 159, 159,
    /* 112 */ 19,  159, 159,
};

namespace {

// Most food subtypes take 38, the code of point type 42 (Food_Drink); Asian and Chinese (2, 4)
// share 109, Deli_Bakery and Cafe_Diner (5, 14) share 110, Italian and Pizza (8, 10) share 111,
// and Fast_Food (7) takes 25.
const uint16_t kFoodSymbols[] = {38, 38,  109, 38,  109, 110, 38,  25,  111, 38, 111,
                                 112, 113, 38, 110, 38,  38,  38,  38,  38,  38, 38,
                                 38, 38,  38,  38,  38,  38,  38,  38,  38,  38};
static_assert(sizeof kFoodSymbols / sizeof kFoodSymbols[0] == 32);
// Entries 0 to 2 use 41, the code of point type 43 (Lodging); the camp and park kinds 3 to 7 use
// 11, the code of point type 72 (Campground).
const uint16_t kLodgingSymbols[] = {41, 41, 41, 11, 11, 11, 11, 11};
// Landmark (4) takes 64, the code of point type 44 (Attraction); Park_Garden (6) takes 52, the
// code of point type 73 (Park); Place_of_Worship and Church (11, 14) share 15; the three school
// entries 5, 20 and 21 share 65.
const uint16_t kAttractionSymbols[] = {2,  2,  50, 100, 64, 65, 52, 92, 5,  50, 160, 15,
                                       52, 48, 15, 75,  74, 50, 50, 52, 65, 65, 50,  52};
static_assert(sizeof kAttractionSymbols / sizeof kAttractionSymbols[0] == 24);
// Golf_Course (5), Swimming_Pool (9) and Public_Sport_Airport (11) reuse the codes of point types
// 64, 84 and 89; the theatre and cinema entries 3, 16 and 17 share 47, the code of point type 45.
const uint16_t kEntertainmentSymbols[] = {47, 24, 49, 47, 103, 33, 139, 9,  122, 73,
                                          27, 1,  49, 49, 49,  49, 47,  47, 52,  27};
static_assert(sizeof kEntertainmentSymbols / sizeof kEntertainmentSymbols[0] == 20);
// Entries 8 to 11 take 159, a code also given to point-type rows such as 51 to 63, whose names are
// TXT_STAR_SIGN_STR; this table's count of 14 is not asserted.
const uint16_t kShoppingSymbols[] = {67, 72, 67, 72, 67, 55, 29, 72, 159, 159, 159, 159, 72, 72};
// Bank_ATM, Atm and Bank (6, 29, 30) share 22; Ground_Transportation, Park_Ride and Train_Station
// (8, 24, 31) share 102; Auto_Fuel (1) takes 28, the code of point type 68 (Fuel_Station).
const uint16_t kServiceSymbols[] = {159, 28,  14,  13,  1,   43,  22,  12,  102, 3,  161,
                                    53,  61,  12,  12,  166, 159, 159, 159, 159, 159, 159,
                                    79,  159, 102, 159, 159, 159, 159, 22,  22,  102};
static_assert(sizeof kServiceSymbols / sizeof kServiceSymbols[0] == 32);
// The two police entries (1, 9) share 98, and Other, Court_House, Community_Center, Neighborhood
// and Residential share 7.
const uint16_t kEmergencySymbols[] = {7, 98, 0, 104, 7, 7, 101, 159, 159, 98, 7, 7};
// Every dealer subtype takes the single code 133, in the same way that each takes the category's
// own text.
const uint16_t kDealerSymbols[32] = {133, 133, 133, 133, 133, 133, 133, 133, 133, 133, 133,
                                     133, 133, 133, 133, 133, 133, 133, 133, 133, 133, 133,
                                     133, 133, 133, 133, 133, 133, 133, 133, 133, 133};
const uint16_t kDealer2Symbols[14] = {133, 133, 133, 133, 133, 133, 133,
                                      133, 133, 133, 133, 133, 133, 133};
// The wreck entries 1 to 4 use 87, the code of point type 66 (Wreck); all others use 19, the code
// of point type 28 (Wrecks_Obstructions).
const uint16_t kWreckSymbols[] = {19, 87, 87, 87, 87, 19, 19, 19, 19, 19, 19, 19};
// The tide entries use 164, the code of point type 29 (Tide_Prediction_Station); the current
// stations 4 and 5 use 165, and entry 7 uses 0.
const uint16_t kTideSymbols[] = {164, 164, 164, 164, 165, 165, 164, 0};
// Other, Locale and Subdivision (0, 10, 22) take 119, the code of point type 100 (Manmade_Place).
const uint16_t kManmadeSymbols[] = {119, 10, 7,  34, 15, 105, 17, 18, 0,  39,  119, 126,
                                    45,  21, 52, 43, 99, 82,  77, 80, 23, 121, 119};
static_assert(sizeof kManmadeSymbols / sizeof kManmadeSymbols[0] == 23);
// Most entries take 118, the code of point type 102 (Land_Feature); only Beach (4), Forest and
// Woods (10, 24) and Summit (22) differ.
const uint16_t kLandSymbols[] = {118, 118, 118, 118, 6,   118, 118, 118, 118, 118, 78,  118, 118,
                                 118, 118, 118, 118, 118, 118, 118, 118, 118, 54,  118, 78};
static_assert(sizeof kLandSymbols / sizeof kLandSymbols[0] == 25);
// The two navaid variants agree on entries 0 to 3 and 14 to 22 and differ only for the daybeacons
// (4 to 6) and the unlit navaids (7 to 13).
const uint16_t kNavaidSymbols0[] = {257, 258, 259, 259, 268, 264, 264, 275, 275, 275, 275, 275,
                                    275, 275, 159, 288, 288, 288, 288, 288, 288, 288, 288};
const uint16_t kNavaidSymbols1[] = {257, 258, 259, 259, 262, 262, 262, 384, 384, 384, 384, 384,
                                    384, 384, 159, 288, 288, 288, 288, 288, 288, 288, 288};
// Both variants must keep the 23 entries of kNavaidNames, since one subtype index reads the name
// and either variant.
static_assert(sizeof kNavaidSymbols0 / sizeof kNavaidSymbols0[0] == 23);
static_assert(sizeof kNavaidSymbols1 / sizeof kNavaidSymbols1[0] == 23);

}  // namespace

// There are fewer symbol tables than name tables: airport, water and airport diagram kinds have
// names but no symbols.
const Table kFoodSymbolTable = table(kFoodSymbols);
const Table kLodgingSymbolTable = table(kLodgingSymbols);
const Table kAttractionSymbolTable = table(kAttractionSymbols);
const Table kEntertainmentSymbolTable = table(kEntertainmentSymbols);
const Table kShoppingSymbolTable = table(kShoppingSymbols);
const Table kServiceSymbolTable = table(kServiceSymbols);
const Table kEmergencySymbolTable = table(kEmergencySymbols);
const Table kDealerSymbolTable = table(kDealerSymbols);
const Table kDealer2SymbolTable = table(kDealer2Symbols);
const Table kWreckSymbolTable = table(kWreckSymbols);
const Table kTideSymbolTable = table(kTideSymbols);
const Table kManmadeSymbolTable = table(kManmadeSymbols);
const Table kLandSymbolTable = table(kLandSymbols);
// Indexed 0 or 1 to pick one of the two navaid symbol variants; both have the same count.
const Table kNavaidSymbolTables[2] = {table(kNavaidSymbols0), table(kNavaidSymbols1)};

// Both per-type tables run to index 114, so the build passes only with kClassicTypes equal to 115,
// and a new point type needs a row in each.
static_assert(sizeof kPointTypeNames / sizeof kPointTypeNames[0] == kClassicTypes);
static_assert(sizeof kPointTypeSymbols / sizeof kPointTypeSymbols[0] == kClassicTypes);

// ---- point categories ---------------------------------------------------------------

const uint16_t kSymbolDefault = MDB_SYMBOL_DEFAULT;

// The symbol of a row is a reference into the per-type symbol table, so that
// list callers can keep it.
const Category kCategories[kCategoryRows] = {
    {0, 42, 0xFFFFFFFFu, TXT_Food_Drink_STR, TXT_Food___Drink_STR, &kPointTypeSymbols[42]},
    {1, 43, 0xFFFFFFFFu, TXT_Lodging_STR, TXT_Lodging_STR, &kPointTypeSymbols[43]},
    {2, 44, 0xFFFFFFFFu, TXT_Attraction_STR, TXT_Attractions_STR, &kPointTypeSymbols[44]},
    {3, 45, 0xFFFFFFFFu, TXT_Entertainment_STR, TXT_Entertainment_STR, &kPointTypeSymbols[45]},
    {4, 46, 0xFFFFFFFFu, TXT_Shopping_STR, TXT_Shopping_STR, &kPointTypeSymbols[46]},
    {5, 47, 0xFF7FFEEBu, TXT_Service_STR, TXT_Services_STR, &kPointTypeSymbols[47]},
    {6, 47, 0x00800114u, TXT_Transportation_STR, TXT_Transportation_STR, &kPointTypeSymbols[47]},
    {7, 48, 0xFFFFFFFFu, TXT_Emergency_Governmental_STR, TXT_Emergency___Governmental_STR,
     &kPointTypeSymbols[48]},
    {26, 49, 0xFFFFFFFFu, TXT_OEM_Dealer_STR, TXT_OEM_Dealer_STR, &kPointTypeSymbols[49]},
    {27, 50, 0xFFFFFFFFu, TXT_OEM_Dealer2_STR, TXT_OEM_Dealer2_STR, &kPointTypeSymbols[49]},
    {8, 267, 0xFFFFFFFFu, TXT_Food_Drink_STR, TXT_Food___Drink_STR, &kPointTypeSymbols[42]},
    {9, 309, 0xFFFFFFFFu, TXT_Food_Drink_STR, TXT_Food___Drink_STR, &kPointTypeSymbols[42]},
    {10, 310, 0xFFFFFFFFu, TXT_Food_Drink_STR, TXT_Food___Drink_STR, &kPointTypeSymbols[42]},
    {11, 268, 0xFFFFFFFFu, TXT_Lodging_STR, TXT_Lodging_STR, &kPointTypeSymbols[43]},
    {12, 269, 0xFFFFFFFFu, TXT_Attraction_STR, TXT_Attractions_STR, &kPointTypeSymbols[44]},
    {13, 270, 0xFFFFFFFFu, TXT_Entertainment_STR, TXT_Entertainment_STR, &kPointTypeSymbols[45]},
    {14, 271, 0xFFFFFFFFu, TXT_Shopping_STR, TXT_Shopping_STR, &kPointTypeSymbols[46]},
    {15, 272, 0xFF7FFEEBu, TXT_Service_STR, TXT_Services_STR, &kPointTypeSymbols[47]},
    {16, 311, 0xFF7FFEEBu, TXT_Service_STR, TXT_Services_STR, &kPointTypeSymbols[47]},
    {17, 272, 0x00800114u, TXT_Transportation_STR, TXT_Transportation_STR, &kPointTypeSymbols[47]},
    {18, 273, 0xFFFFFFFFu, TXT_Emergency_Governmental_STR, TXT_Emergency___Governmental_STR,
     &kPointTypeSymbols[48]},
    {22, 18, 0xFFFFFFFFu, TXT_Marine_Service_STR, TXT_Marine_Services_STR, &kPointTypeSymbols[18]},
    {23, 100, 0xFFFFFFFFu, TXT_Manmade_Place_STR, TXT_Manmade_Places_STR, &kPointTypeSymbols[100]},
    {24, 101, 0xFFFFFFFFu, TXT_Water_Feature_STR, TXT_Water_Features_STR, &kPointTypeSymbols[101]},
    {25, 102, 0xFFFFFFFFu, TXT_Land_Feature_STR, TXT_Land_Features_STR, &kPointTypeSymbols[102]},
    {28, 255, 0xFFFFFFFFu, TXT_NULL_STR, TXT_NULL_STR, &kSymbolDefault},
    // Fillers after the end row; never reached by a search.
    {28, 255, 0, TXT_NULL_STR, TXT_NULL_STR, &kSymbolDefault},
    {28, 255, 0, TXT_NULL_STR, TXT_NULL_STR, &kSymbolDefault},
};

// ---- small vocabularies -----------------------------------------------------------

const uint16_t kDirectionNames[8][2] = {
    {TXT_N_STR, TXT_North_STR},   {TXT_NE_STR, TXT_Northeast_STR}, {TXT_E_STR, TXT_East_STR},
    {TXT_SE_STR, TXT_Southeast_STR}, {TXT_S_STR, TXT_South_STR},   {TXT_SW_STR, TXT_Southwest_STR},
    {TXT_W_STR, TXT_West_STR},    {TXT_NW_STR, TXT_Northwest_STR},
};

// Entries 5 and 6 hold TXT_ID_NONE rather than a text id, while the declared size keeps all eight
// positions.
const uint16_t kExitServiceNames[8] = {
    TXT_Food_Drink_STR, TXT_Fuel_STR,  TXT_Lodging_STR, TXT_Truck_RV_STR,
    TXT_Other_STR,      TXT_ID_NONE,   TXT_ID_NONE,     TXT_Overnight_Parking_STR,
};

// Sized by kExitFacilities like kExitFacilitySymbols; both lists hold 33 initializers, and a
// larger constant would leave zero entries at the end of each.
const uint16_t kExitFacilityNames[kExitFacilities] = {
    TXT_Truck_Stop_STR, TXT_Truck_Fuel_STR, TXT_Gas_STR, TXT_Food_STR, TXT_Lodging_STR,
    TXT_Auto_Service_STR, TXT_Truck_Service_STR, TXT_Truck_Wash_STR, TXT_Campground_STR,
    TXT_Medical_STR, TXT_ATM_STR, TXT_Park_STR, TXT_Point_of_Interest_STR, TXT_Fast_Food_STR,
    TXT_laundry_STR, TXT_Auto_Rental_STR, TXT_Convenience_Store_STR, TXT_Car_Wash_STR,
    TXT_Department_STR, TXT_Golf_Course_STR, TXT_Grocery_STR, TXT_Outlet_Mall_STR,
    TXT_Office_Service_STR, TXT_Pharmacy_Chemist_STR, TXT_Police_Station_STR,
    TXT_Liquid_Propane_STR, TXT_Package_Service_STR, TXT_Shopping_Center_STR,
    TXT_Amusement_Theme_Park_STR, TXT_Truck_Rental_STR, TXT_Post_Office_STR,
    TXT_Veterinarian_STR, TXT_Welcome_Center_STR,
};

// Gas, Food and Lodging (2 to 4) use the codes of point types 68, 42 and 43, and Fast_Food (13)
// uses the code of food subtype 7.
const uint16_t kExitFacilitySymbols[kExitFacilities] = {
    79, 79, 28, 38, 41, 14, 79, 79, 62, 0, 22, 52, 86, 25, 86, 14, 29,
    12, 72, 0,  33, 72, 86, 55, 98, 137, 86, 72, 2, 79, 43, 0,  86,
};

// The order is North, South, East, West, then the inner, outer and both-sides texts, unlike the
// clockwise kDirectionNames, so an index into one table cannot be used in the other.
const uint16_t kSideNames[kRoadSides] = {
    TXT_North_STR,      TXT_South_STR,      TXT_East_STR,       TXT_West_STR,
    TXT_Inner_Side_STR, TXT_Outer_Side_STR, TXT_Both_Sides_STR,
};

// Holds 7 texts, with kTruckAmenities fixing the array size.
const uint16_t kTruckAmenityNames[kTruckAmenities] = {
    TXT_Truck_RV_Parking_STR, TXT_Convenience_Store_STR, TXT_Diesel_Fuel_STR, TXT_Car_Wash_STR,
    TXT_Liquid_Propane_STR,   TXT_Truck_Scales_STR,      TXT_Open_24_Hours_STR,
};

// Kind k has the same text as point type 32 + k, from Exit_w_o_Srvcs at 32 to Other_Exit at 39.
const uint16_t kExitKindNames[kExitKinds] = {
    TXT_Exit_w_o_Srvcs_STR, TXT_Exit_with_Srvcs_STR, TXT_Rest_Area_STR,      TXT_Service_Area_STR,
    TXT_Weigh_Station_STR,  TXT_Toll_Booth_STR,      TXT_Welcome_Center_STR, TXT_Other_Exit_STR,
};

// Holds 18 texts; entry 12 is TXT_NULL_STR, so that position has no text while later entries keep
// their indices.
const uint16_t kMarineServiceNames[kMarineServices] = {
    TXT_Boat_Ramp_STR, TXT_Drinking_Water_STR, TXT_Restrooms_STR, TXT_Picnic_Area_STR,
    TXT_Campground_STR, TXT_Marina_STR, TXT_Fuel_STR, TXT_Marine_Supplies_STR,
    TXT_Bait_and_Tackle_STR, TXT_Groceries_STR, TXT_Restaurant_STR,
    TXT_Water_Electric_Hookup_STR, TXT_NULL_STR, TXT_Boat_Motor_Rental_STR,
    TXT_Guide_Services_STR, TXT_Lodging_STR, TXT_Dump_Station_STR,
    TXT_Handicapped_Accessible_STR,
};

}  // namespace mdb_type
