// The product region (module syc_localization_prj): the locale table from
// the SKU value to a region, the region table with each region's languages,
// units, time modes and default position, and applying a region. The
// tables are the product's data as shipped; some rows look odd (region 37
// has the Hungarian text language, regions 26, 31 and 32 a position in
// Poland) and are kept as they are.
#include "text/syc_region.h"

#include <atomic>
#include <cstring>

#include "gps/pvt_state_intf.h"
#include "kernel/nvm_intf.h"
#include "kernel/utl_assert.h"
#include "kernel/utl_bits.h"
#include "platform/plat_registry.h"
#include "text/syc_intf.h"
#include "ui/cdp_intf.h"
#include "voice/vpm_intf.h"

namespace {

// Converts a position given in degrees to the radians that GEO_pos_rad holds. Each table row uses
// it, e.g. latitude 90.0 gives 90 × kPi / 180 ≈ 1.5708.
constexpr double kPi = 3.14159265358979323846;
constexpr GEO_pos_rad deg(double latitude, double longitude) {
  return GEO_pos_rad{latitude * kPi / 180.0, longitude * kPi / 180.0};
}

}  // namespace

// Searched from the first row: 2067 occurs twice with the same content, and
// of the two rows of 7178 the first (DOP) is the one found.
const SYC_locale_row SYC_locale_table[] = {
    {1033, 42, {1, 1, 1}, u"USD"},
    {2057, 2, {1, 1, 1}, u"GBP"},
    {3081, 18, {1, 1, 1}, u"AUD"},
    {4105, 20, {1, 1, 1}, u"CAD"},
    {6153, 2, {1, 1, 1}, u"EUR"},
    {1053, 5, {1, 1, 1}, u"SEK"},
    {2077, 5, {1, 1, 1}, u"SEK"},
    {2067, 8, {1, 1, 1}, u"EUR"},
    {1036, 11, {1, 1, 1}, u"EUR"},
    {1040, 12, {1, 1, 1}, u"EUR"},
    {2064, 12, {1, 1, 1}, u"CHF"},
    {1031, 15, {1, 1, 1}, u"EUR"},
    {3079, 15, {1, 1, 1}, u"EUR"},
    {2055, 15, {1, 1, 1}, u"CHF"},
    {5127, 15, {1, 1, 1}, u"EUR"},
    {4103, 15, {1, 1, 1}, u"EUR"},
    {1045, 25, {1, 1, 1}, u"PLN"},
    {1046, 22, {1, 1, 1}, u"BRL"},
    {5129, 19, {1, 1, 1}, u"NZD"},
    {2058, 21, {1, 1, 1}, u"MXN"},
    {1078, 44, {0, 0, 1}, u"ZAR"},
    {1052, 12, {0, 0, 1}, u"ALL"},
    {2092, 35, {0, 0, 1}, u"AZN"},
    {1069, 13, {0, 0, 1}, u"EUR"},
    {1059, 35, {0, 0, 1}, u"BYR"},
    {1026, 37, {0, 1, 1}, u"BGN"},
    {1027, 13, {0, 0, 1}, u"EUR"},
    {1050, 29, {1, 1, 1}, u"HRK"},
    {1029, 23, {1, 1, 1}, u"CZK"},
    {1030, 7, {1, 1, 1}, u"DKK"},
    {2067, 8, {1, 1, 1}, u"EUR"},
    {1043, 8, {1, 1, 1}, u"EUR"},
    {10249, 20, {1, 1, 1}, u"BZD"},
    {9225, 42, {1, 1, 1}, u"USD"},
    {8201, 42, {1, 1, 1}, u"JMD"},
    {13321, 18, {1, 1, 0}, u"PHP"},
    {7177, 44, {1, 1, 1}, u"ZAR"},
    {11273, 20, {1, 1, 1}, u"TTD"},
    {12297, 44, {1, 1, 0}, u"ZWD"},
    {1061, 32, {1, 1, 1}, u"EEK"},
    {1035, 6, {1, 1, 1}, u"EUR"},
    {2060, 8, {1, 1, 1}, u"EUR"},
    {3084, 20, {1, 1, 1}, u"CAD"},
    {5132, 8, {1, 1, 1}, u"EUR"},
    {6156, 11, {1, 1, 1}, u"EUR"},
    {4108, 15, {1, 1, 1}, u"CHF"},
    {1071, 35, {0, 0, 1}, u"MKD"},
    {1032, 24, {1, 1, 1}, u"EUR"},
    {1038, 28, {1, 1, 1}, u"HUF"},
    {1039, 4, {0, 0, 1}, u"ISK"},
    {1062, 35, {0, 0, 1}, u"LVL"},
    {1063, 31, {0, 1, 1}, u"LTL"},
    {1044, 4, {1, 1, 1}, u"NOK"},
    {2068, 4, {1, 1, 1}, u"NOK"},
    {2070, 14, {1, 1, 1}, u"EUR"},
    {1048, 30, {1, 1, 1}, u"RON"},
    {1049, 46, {1, 1, 1}, u"RUB"},
    {3098, 39, {0, 1, 1}, u"RSD"},
    {2074, 39, {0, 1, 1}, u"RSD"},
    {1051, 26, {1, 1, 1}, u"SKK"},
    {1060, 27, {1, 1, 1}, u"SIT"},
    {11274, 45, {1, 1, 1}, u"ARS"},
    {16394, 45, {1, 1, 1}, u"BOB"},
    {13322, 45, {1, 1, 1}, u"CLP"},
    {9226, 45, {1, 1, 1}, u"COP"},
    {5130, 21, {1, 1, 1}, u"CRC"},
    {7178, 21, {1, 1, 1}, u"DOP"},
    {12298, 45, {1, 1, 1}, u"USD"},
    {7178, 21, {1, 1, 1}, u"USD"},
    {4106, 21, {1, 1, 1}, u"GTQ"},
    {18442, 21, {1, 1, 1}, u"HNL"},
    {3082, 13, {1, 1, 1}, u"EUR"},
    {19466, 21, {1, 1, 1}, u"NIO"},
    {6154, 21, {1, 1, 1}, u"PAB"},
    {15370, 45, {1, 1, 1}, u"PYG"},
    {10250, 45, {1, 1, 1}, u"PEN"},
    {20490, 21, {1, 1, 1}, u"USD"},
    {1034, 13, {1, 1, 1}, u"EUR"},
    {14346, 45, {1, 1, 1}, u"UYU"},
    {8202, 45, {1, 1, 1}, u"VEB"},
    {1089, 44, {0, 0, 0}, u"KES"},
    {1092, 35, {0, 0, 1}, u"EUR"},
    {1055, 43, {1, 1, 1}, u"TRY"},
    {1058, 35, {0, 0, 1}, u"UAH"},
    {2115, 35, {0, 0, 1}, u"UZS"},
    {1091, 43, {0, 0, 1}, u"UZS"},
    {1028, 73, {1, 1, 1}, u"TWD"},
    {2052, 74, {1, 1, 1}, u"CNY"},
    {1054, 75, {1, 1, 1}, u"THB"},
    {14345, 78, {1, 1, 1}, u"IDR"},
    {1057, 78, {1, 1, 1}, u"IDR"},
    {17417, 79, {1, 1, 1}, u"MYR"},
    {1086, 79, {1, 1, 1}, u"MYR"},
    {18441, 80, {1, 1, 1}, u"SGD"},
    {4100, 80, {1, 1, 1}, u"SGD"},
    {15369, 81, {1, 1, 1}, u"HKD"},
    {3076, 81, {1, 1, 1}, u"HKD"},
    {5124, 82, {1, 1, 1}, u"MOP"},
    {1093, 57, {1, 1, 1}, u"INR"},
    {16393, 57, {1, 1, 1}, u"INR"},
    {2145, 57, {1, 1, 1}, u"INR"},
    {1113, 57, {1, 1, 1}, u"INR"},
    {1081, 57, {1, 1, 1}, u"INR"},
    {2080, 57, {1, 1, 1}, u"INR"},
    {1037, 83, {0, 0, 1}, u"ILS"},
};
// The row count comes from the array itself, so find_locale's loop follows any change to the
// table.
const int SYC_locale_table_size = sizeof SYC_locale_table / sizeof SYC_locale_table[0];
// Pins the locale table at 105 rows, so adding or removing a row also needs this number changed.
static_assert(sizeof SYC_locale_table / sizeof SYC_locale_table[0] == 105);

// Searched by region id from the last row backwards.
const SYC_region_row SYC_region_table[] = {
    {42, &SYC_apply_region, 0, 1, 2, 0, 0, deg(38.855550, -94.799017)},
    {2, &SYC_apply_region, 3, 1, 2, 0, 14, deg(51.503900, -0.131833)},
    {5, &SYC_apply_region, 1, 0, 2, 5, 5, deg(59.326167, 18.061517)},
    {8, &SYC_apply_region, 1, 0, 2, 8, 8, deg(50.848367, 4.349683)},
    {11, &SYC_apply_region, 1, 0, 2, 2, 2, deg(48.867183, 2.329100)},
    {12, &SYC_apply_region, 1, 0, 2, 3, 3, deg(41.903233, 12.495567)},
    {13, &SYC_apply_region, 1, 0, 2, 4, 4, deg(40.420283, -3.705783)},
    {15, &SYC_apply_region, 1, 0, 2, 1, 1, deg(48.140717, 11.564483)},
    {25, &SYC_apply_region, 1, 0, 2, 11, 11, deg(52.229583, 21.007400)},
    {18, &SYC_apply_region, 1, 0, 2, 0, 16, deg(-33.820333, 151.120467)},
    {19, &SYC_apply_region, 1, 0, 2, 0, 16, deg(-36.848367, 174.763067)},
    {21, &SYC_apply_region, 1, 1, 2, 4, 18, deg(19.432067, -99.133067)},
    {22, &SYC_apply_region, 1, 0, 2, 7, 17, deg(-23.565667, -46.658933)},
    {35, &SYC_apply_region, 1, 0, 2, 16, 28, deg(50.455100, 30.520700)},
    {46, &SYC_apply_region, 1, 0, 2, 16, 28, deg(55.755783, 37.617800)},
    {31, &SYC_apply_region, 1, 0, 2, 16, 26, deg(52.409133, 21.028083)},
    {29, &SYC_apply_region, 1, 0, 2, 18, 23, deg(46.359550, 16.628117)},
    {39, &SYC_apply_region, 1, 0, 2, 18, 32, deg(46.359550, 16.628117)},
    {44, &SYC_apply_region, 1, 0, 2, 0, 14, deg(-26.202950, 28.037350)},
    {37, &SYC_apply_region, 1, 0, 2, 13, 31, deg(43.145633, 23.558267)},
    {23, &SYC_apply_region, 1, 0, 2, 12, 12, deg(50.087600, 14.421283)},
    {7, &SYC_apply_region, 1, 0, 2, 6, 6, deg(55.676267, 12.569267)},
    {20, &SYC_apply_region, 1, 1, 2, 0, 0, deg(38.855550, -94.799017)},
    {32, &SYC_apply_region, 1, 0, 2, 0, 25, deg(52.409133, 21.028083)},
    {6, &SYC_apply_region, 1, 0, 2, 10, 10, deg(59.326167, 18.061517)},
    {24, &SYC_apply_region, 1, 0, 2, 17, 19, deg(37.975717, 23.737533)},
    {28, &SYC_apply_region, 1, 0, 2, 13, 13, deg(46.359550, 16.628117)},
    {4, &SYC_apply_region, 1, 0, 2, 9, 9, deg(59.326167, 18.061517)},
    {14, &SYC_apply_region, 1, 0, 2, 7, 7, deg(40.420333, -3.705833)},
    {30, &SYC_apply_region, 1, 0, 2, 0, 27, deg(46.359550, 16.628117)},
    {26, &SYC_apply_region, 1, 0, 2, 15, 29, deg(52.409133, 21.028083)},
    {27, &SYC_apply_region, 1, 0, 2, 14, 24, deg(46.359550, 16.628117)},
    {45, &SYC_apply_region, 1, 0, 2, 4, 4, deg(-23.565667, -46.658933)},
    {43, &SYC_apply_region, 1, 0, 2, 19, 30, deg(41.022467, 29.073500)},
    {73, &SYC_apply_region, 1, 0, 0, 26, 34, deg(25.124883, 121.471567)},
    {74, &SYC_apply_region, 1, 0, 0, 25, 21, deg(39.987400, 116.315167)},
    {75, &SYC_apply_region, 1, 0, 0, 28, 36, deg(13.725067, 100.541550)},
    {78, &SYC_apply_region, 1, 0, 0, 0, 0, deg(-6.137617, 106.808450)},
    {79, &SYC_apply_region, 1, 0, 0, 0, 0, deg(3.142000, 101.708833)},
    {80, &SYC_apply_region, 1, 0, 0, 0, 0, deg(1.337517, 103.964017)},
    {81, &SYC_apply_region, 1, 0, 0, 30, 38, deg(22.277967, 114.157217)},
    {82, &SYC_apply_region, 1, 0, 0, 30, 38, deg(22.278767, 114.159033)},
    {57, &SYC_apply_region, 1, 0, 0, 0, 14, deg(28.607667, 77.224000)},
    {83, &SYC_apply_region, 1, 0, 0, 0, 0, deg(32.073583, 34.775317)},
};
// The row count used by both region searches, taken from the array.
const int SYC_region_table_size = sizeof SYC_region_table / sizeof SYC_region_table[0];
// Pins the region table at 44 rows. Each region id in it appears once, so the search direction
// never changes which row is found.
static_assert(sizeof SYC_region_table / sizeof SYC_region_table[0] == 44);

namespace {

// Module name passed with __LINE__ to the table and fatal assertions below.
constexpr char kModule[] = "syc_localization_prj";

// The SKU block, kept as atomics so that SYC_read_sku on one thread and SYC_get_sku_block on
// another need no lock. Multi-byte fields are packed into single integers so that each fits one
// atomic.
struct RegionState {
  std::atomic<uint32_t> locale{0};
  // Flag i sits in byte i. For row 1026's flags {0, 1, 1} this is 0 | 1 << 8 | 1 << 16 = 0x010100.
  std::atomic<uint32_t> skip{0};      // the three flags, one byte each
  // Code unit i sits at bits 16·i. "USD" ('U' 0x55, 'S' 0x53, 'D' 0x44, then 0) packs to
  // 0x0000004400530055.
  std::atomic<uint64_t> currency{0};  // four units
  // Null until SYC_set_partner_edition_source installs a function; partner_edition answers 0
  // meanwhile.
  std::atomic<SYC_partner_edition_fn> partner{nullptr};
};
// Starts all zero. SYC_region_init zeroes it again, and only a matching SYC_read_sku fills it.
RegionState g_region;

// The SKU value of the registry (a 32-bit value, or 4 binary bytes), or
// 1033 when it cannot be read.
uint32_t read_sku_value() {
  // Any failed read, another value type, or a binary value of a size other than 4 ends in
  // SYC_DEFAULT_SKU (1033).
  plat::RegValue v;
  if (!plat::reg_get(plat::Hive::LocalMachine, SYC_SKU_KEY, SYC_SKU_VALUE, &v)) return SYC_DEFAULT_SKU;
  if (v.type == plat::RegType::Dword) return v.dword;
  // Binary bytes are read little-endian. The bytes {0x09, 0x04, 0x00, 0x00} give 0x0409 = 1033.
  if (v.type == plat::RegType::Binary && v.bytes.size() == 4)
    return static_cast<uint32_t>(v.bytes[0]) | static_cast<uint32_t>(v.bytes[1]) << 8 |
           static_cast<uint32_t>(v.bytes[2]) << 16 | static_cast<uint32_t>(v.bytes[3]) << 24;
  return SYC_DEFAULT_SKU;
}

// A linear search from the first row, so the first of duplicate locale ids wins. Returns null when
// no row matches.
const SYC_locale_row* find_locale(uint32_t locale) {
  for (int i = 0; i < SYC_locale_table_size; ++i)
    if (SYC_locale_table[i].locale == locale) return &SYC_locale_table[i];
  return nullptr;
}

// The region's row, from the last row backwards; null when it has none.
const SYC_region_row* find_region(uint8_t region) {
  // Compares one byte at the start of each row (the region field, fixed at offset 0 by the
  // static_assert below), stepping by sizeof(SYC_region_row). The -1 selects the backward search.
  const int i = UTL_table_find(&region, 1, SYC_region_table, sizeof(SYC_region_row), SYC_region_table_size, -1);
  return i >= 0 ? &SYC_region_table[i] : nullptr;
}

// The region row of the SKU value, or null when no locale row matches.
const SYC_region_row* sku_region_row() {
  // The registry is read again on each call. An unknown SKU gives null here, not the default
  // region.
  const SYC_locale_row* locale = find_locale(read_sku_value());
  if (locale == nullptr) return nullptr;
  // The assertion fails only for a locale row whose region has no region row. Every region used in
  // the shipped locale table has one.
  const int i = UTL_table_find_assert(&locale->region, 1, SYC_region_table, sizeof(SYC_region_row),
                                      SYC_region_table_size, kModule, __LINE__);
  return &SYC_region_table[i];
}

// Asks the installed source on each call; with no source it answers 0.
uint8_t partner_edition() {
  const SYC_partner_edition_fn fn = g_region.partner.load();
  return fn != nullptr ? fn() : 0;
}

}  // namespace

// find_region and the table assertions compare only the first byte of a row, so region must stay
// the first member.
static_assert(offsetof(SYC_region_row, region) == 0, "rows are searched by their first byte");

// Unlike sku_region_row, an unmatched SKU answers SYC_DEFAULT_REGION (42) and leaves the block as
// it was. A missing registry value becomes 1033, whose row also gives 42.
uint8_t SYC_read_sku() {
  const SYC_locale_row* row = find_locale(read_sku_value());
  if (row == nullptr) return SYC_DEFAULT_REGION;
  uint64_t currency = 0;
  // Packs the four currency units into one 64-bit word, unit i at bits 16·i, so the store is
  // atomic.
  for (int i = 0; i < 4; ++i) currency |= static_cast<uint64_t>(row->currency[i]) << (16 * i);
  // The three fields are stored one after another. SYC_get_sku_block unpacks them with the same
  // shifts.
  g_region.locale.store(row->locale);
  g_region.skip.store(row->skip[0] | row->skip[1] << 8 | row->skip[2] << 16);
  g_region.currency.store(currency);
  return row->region;
}

// Each call re-reads the registry and rewrites the SKU block as a side effect.
uint8_t SYC_get_region() { return SYC_read_sku(); }

// The row's text language, or 0 when no locale row matches the SKU.
uint8_t SYC_get_sku_language() {
  const SYC_region_row* row = sku_region_row();
  return row != nullptr ? row->text_language : 0;
}

uint16_t SYC_get_sku_voice_language() {
  const SYC_region_row* row = sku_region_row();
  return row != nullptr ? row->voice_language : 0;
}

// Reverses the packing in SYC_read_sku. Before any match it returns locale 0, zero flags and an
// empty currency.
SYC_sku_block SYC_get_sku_block() {
  SYC_sku_block b{};
  b.locale = g_region.locale.load();
  const uint32_t skip = g_region.skip.load();
  for (int i = 0; i < 3; ++i) b.skip[i] = static_cast<uint8_t>(skip >> (8 * i));
  const uint64_t currency = g_region.currency.load();
  for (int i = 0; i < 4; ++i) b.currency[i] = static_cast<char16_t>(currency >> (16 * i));
  return b;
}

// Until this runs, SYC_get_region_choice answers 0 from the default source, whatever tag 265
// holds.
void SYC_region_init() {
  g_region.locale.store(0);
  g_region.skip.store(0);
  g_region.currency.store(0);
  SYC_set_region_choice_source(&SYC_read_region_choice);
}

bool SYC_get_region_position(uint8_t region, GEO_pos_rad* out) {
  // Rejects out-of-range ids before searching. On any false result *out is left untouched.
  if (region == 0 || region > SYC_MAX_REGION) return false;
  const SYC_region_row* row = find_region(region);
  if (row == nullptr) return false;
  *out = row->position;
  return true;
}

// SYC_get_region never answers 0, and every region it can answer has a row. With the shipped
// tables this therefore returns true.
bool SYC_get_default_position(GEO_pos_rad* out) { return SYC_get_region_position(SYC_get_region(), out); }

// Region ids 1..84 without a row (1, 3, 9 ...) come from stored choices and
// settings pages: they are no region and change nothing.
void SYC_set_region(uint8_t region, bool set_position) {
  // These checks filter out exactly the cases SYC_apply_region_id treats as fatal, so stored or
  // user-picked ids cannot stop the program.
  if (region == 0 || region > SYC_MAX_REGION || find_region(region) == nullptr) return;
  SYC_apply_region_id(region, set_position);
}

void SYC_apply_region_id(uint8_t region, bool set_position) {
  // Out-of-range ids stop here; an in-range id without a row stops in the table assertion below.
  if (region == 0 || region > SYC_MAX_REGION) UTL_assert_fatal(kModule, __LINE__);
  const int i = UTL_table_find_assert(&region, 1, SYC_region_table, sizeof(SYC_region_row), SYC_region_table_size,
                                      kModule, __LINE__);
  const SYC_region_row& row = SYC_region_table[i];
  // Every row's apply pointer is SYC_apply_region. Report 11 is raised only after the row has been
  // fully applied.
  row.apply(row, set_position);
  SYC_report(SYC_REPORT_UNITS_CHANGED);
}

void SYC_apply_region(const SYC_region_row& row, bool set_position) {
  // Time-zone and daylight-saving modes come straight from the row; only the languages can be
  // overridden by the SKU locale.
  g_syc_least.time_zone_mode.store(row.time_zone_mode);
  g_syc_least.dst_mode.store(row.dst_mode);
  uint16_t voice = row.voice_language;
  uint8_t text = row.text_language;
  const SYC_sku_block sku = SYC_get_sku_block();
  // Some locales override the row's languages. Locale 3084 maps to region 20, whose row has text 0
  // and voice 0; here they become text 2 and voice 15. If SYC_read_sku never matched, the locale
  // is 0 and the default branch keeps the row's values.
  switch (sku.locale) {
    case 1046:
      // Locale 1046 changes voice only when the partner edition source reports edition 1.
      if (partner_edition() == 1) voice = 7;
      break;
    case 2060:
    case 4108:
    case 5132:
      voice = 2;
      text = 2;
      break;
    case 3084:
      voice = 15;
      text = 2;
      break;
    default:
      break;
  }
  // The voice APIs take one byte. The table's voice values and the overrides are all at most 38,
  // so nothing is lost.
  const uint8_t voice8 = static_cast<uint8_t>(voice);
  // A voice that is not installed leaves the current voice as it is, while the text language and
  // units below are still applied.
  if (VPM_voice_installed(voice8)) {
    VPM_set_voice_language(voice8);
    VPM_select_voice(voice8);
  }
  CDP_apply_unit_preset(row.unit_preset, text);
  // Takes the currency from the SKU block, not from the row; it is all zero until SYC_read_sku has
  // matched.
  CDP_set_currency(sku.currency);
  if (set_position) {
    // PVT_set_position takes latitude then longitude as a pair of doubles, in radians.
    const double position[2] = {row.position.latitude, row.position.longitude};
    PVT_set_position(position);
  }
}

uint8_t SYC_read_region_choice() {
  uint8_t value = 0;
  NVM_cursor cursor = nullptr;
  // Any read returning at least one byte answers the stored byte as it is, without a range check.
  if (NVM_read_tag(SYC_TAG_REGION_CHOICE, &value, 1, &cursor) >= 1) return value;
  // A missing or unreadable tag is created holding 0, so later reads find it. The cursor is reset
  // before the write.
  value = 0;
  cursor = nullptr;
  NVM_set_tag(SYC_TAG_REGION_CHOICE, &value, 1, &cursor);
  return 0;
}

void SYC_set_region_choice(uint8_t value) {
  // Values above 84 are stored as 0 (none), e.g. 200 stores 0. Values 1..84 are stored even when
  // the region has no row.
  const uint8_t stored = value <= SYC_MAX_REGION ? value : 0;
  uint8_t old = 0;
  NVM_cursor cursor = nullptr;
  // A cursor from a successful read is passed on to NVM_set_tag; after a failed read it is reset
  // to null.
  if (NVM_read_tag(SYC_TAG_REGION_CHOICE, &old, 1, &cursor) < 0) cursor = nullptr;
  NVM_set_tag(SYC_TAG_REGION_CHOICE, &stored, 1, &cursor);
}

bool SYC_region_sign_style() {
  // Goes through SYC_get_region, so each call re-reads the registry and refreshes the SKU block.
  switch (SYC_get_region()) {
    case 1: case 18: case 19: case 20: case 21: case 22: case 42: return true;
    default: return false;
  }
}

// Null is stored as is; partner_edition then answers 0.
void SYC_set_partner_edition_source(SYC_partner_edition_fn fn) { g_region.partner.store(fn); }
