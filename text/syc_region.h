// The product region: the device's product locale ("SKU", a locale id the
// phone's maker writes into the registry) gives a region, and the region
// the first text language, the voice language, the unit preset, the time
// zone and daylight-saving modes, the currency of the connected services,
// the start position before the first fix and the first-run steps that are
// skipped. The user may pick another region later; the choice is one byte
// in settings tag 265.
//
// Who may call: any thread; the registry is read on every call. The SKU
// block is written by SYC_read_sku and read by the first-run pages and the
// connected-services client.
#pragma once
#include <cstdint>

#include "geo/geo_pos.h"
#include "text/syc_region_intf.h"

// The registry value of the product locale, and the locale without one.
inline constexpr char16_t SYC_SKU_KEY[] = u"Software\\Bexo\\LBS";
inline constexpr char16_t SYC_SKU_VALUE[] = u"SKU";
constexpr uint32_t SYC_DEFAULT_SKU = 1033;
constexpr uint8_t SYC_DEFAULT_REGION = 42;
// Region ids run 1..84 (0: none).
constexpr uint8_t SYC_MAX_REGION = 84;
constexpr uint16_t SYC_TAG_REGION_CHOICE = 265;
// Report raised after a region is applied (units changed).
constexpr int SYC_REPORT_UNITS_CHANGED = 11;

// One row of the locale table.
struct SYC_locale_row {
  uint32_t locale;
  uint8_t region;
  uint8_t skip[3];       // skip the text-language, voice-language and units steps
  char16_t currency[4];  // ISO 4217 code
};

// One row of the region table.
struct SYC_region_row;
using SYC_region_apply_fn = void (*)(const SYC_region_row& row, bool set_position);
struct SYC_region_row {
  uint8_t region;
  SYC_region_apply_fn apply;
  uint8_t unit_preset;    // 0, 1 or 3, for the UI settings
  uint8_t time_zone_mode;
  uint8_t dst_mode;
  uint8_t text_language;  // language number of the language files
  uint16_t voice_language;
  GEO_pos_rad position;   // default position, radians
};

extern const SYC_locale_row SYC_locale_table[];
extern const int SYC_locale_table_size;
extern const SYC_region_row SYC_region_table[];
extern const int SYC_region_table_size;

// What SYC_read_sku found: the matched locale row's id, skip flags and
// currency (all zero until a row matched).
struct SYC_sku_block {
  uint32_t locale;
  uint8_t skip[3];
  char16_t currency[4];
};

// Reads the SKU value, fills the SKU block from its locale row and answers
// the row's region; 42 (block unchanged) when no row matches.
uint8_t SYC_read_sku();
// The device region: SYC_read_sku.
uint8_t SYC_get_region();
// Text and voice language of the SKU's region; 0 when no locale row matches.
uint8_t SYC_get_sku_language();
uint16_t SYC_get_sku_voice_language();
// A copy of the SKU block.
SYC_sku_block SYC_get_sku_block();
// Empties the SKU block and installs this module as the source of
// SYC_get_region_choice (the system services' start-up hook calls it).
void SYC_region_init();

// The region's default position; false (out untouched) for 0, above 84 and
// regions without a row.
bool SYC_get_region_position(uint8_t region, GEO_pos_rad* out);
// The default position of the SKU's region (the start position).
bool SYC_get_default_position(GEO_pos_rad* out);
// Applies a region 1..84 that has a row; anything else does nothing.
void SYC_set_region(uint8_t region, bool set_position);
// Applies the region's row and raises report 11. 0, above 84 or a region
// without a row is a fatal assertion.
void SYC_apply_region_id(uint8_t region, bool set_position);
// The apply operation of every row: modes, languages, units, currency and,
// when asked, the position.
void SYC_apply_region(const SYC_region_row& row, bool set_position);

// The stored region choice (tag 265); a missing tag is stored as 0. Read
// elsewhere through SYC_get_region_choice.
uint8_t SYC_read_region_choice();
// Stores the value when below 85, else 0.
void SYC_set_region_choice(uint8_t value);
// True when the device region is 1, 18, 19, 20, 21, 22 or 42: the
// speed-limit field chooses its sign image by it.
bool SYC_region_sign_style();

// The partner edition (0 none, 1 or 2) that the search screens read at
// start-up; until they install their source, 0.
using SYC_partner_edition_fn = uint8_t (*)();
void SYC_set_partner_edition_source(SYC_partner_edition_fn fn);
