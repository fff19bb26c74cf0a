// The system settings: the program-wide choices every part of the program
// reads (unit of each kind of quantity, time zone and daylight saving, north
// reference, position format, user-grid and time-difference parameters),
// kept as one 129-byte record under settings tag 4153, and the small system
// state that goes with it (GPS mode, settings version, screen size,
// diagnostics switch, clock-set flag).
//
// The time-zone offset and modes, the daylight-saving rule, the user
// variation, the position format and the GPS mode are read through the
// getters of text/syc_intf.h; the rest through the getters below. Every
// field is read and written whole without a lock; writers are the settings
// pages and the start-up code. The setters do not save: SYC_save_settings
// does (on reports 11 and 240 and after a time-zone update).
#pragma once
#include <cstdint>

#include "text/syc_intf.h"

// Tags of the settings store owned here.
constexpr uint16_t SYC_TAG_SETTINGS = 4153;
constexpr uint16_t SYC_TAG_VERSION = 2;
constexpr uint32_t SYC_RECORD_SIZE = 129;
// The software version this program writes into tag 2, and its product id.
constexpr uint16_t SYC_SETTINGS_VERSION = 55220;
constexpr uint16_t SYC_PRODUCT_ID = 0;
constexpr int SYC_UNIT_SLOTS = 9;
constexpr uint8_t SYC_MAX_UNIT_ROW = 108;

// Unit slots.
enum : int {
  SYC_UNIT_ALTITUDE_BASE = 0,  // rows 9 and 11 here count as metric
  SYC_UNIT_ELEVATION = 1,
  SYC_UNIT_DISTANCE = 2,       // map scale and distance texts
  SYC_UNIT_COMPASS = 3,
  SYC_UNIT_PRESSURE = 4,
  SYC_UNIT_SPEED = 5,
  SYC_UNIT_TEMPERATURE = 6,
  SYC_UNIT_TIME = 7,
  SYC_UNIT_VERTICAL_SPEED = 8,
};

// GPS modes.
enum : uint8_t {
  SYC_GPS_ON = 0,
  SYC_GPS_OFF = 2,     // positions assigned or simulated
  SYC_GPS_UNSET = 9,   // from start-up until set
};

// ---- the record ---------------------------------------------------------------

// Row id of unit slot 0..8; a larger slot is a fatal assertion ("syc_units").
uint8_t SYC_get_unit(int slot);
// Stores row 0..108 in slot 0..8; anything else is a fatal assertion and
// nothing is stored.
void SYC_set_unit(int slot, int row);
uint8_t SYC_get_north_reference();
// Stores and activates a position format (see syc_settings.cpp).
void SYC_set_position_format(uint8_t id);
// The user-grid parameters: the caller's record holds the four doubles after
// two leading 32-bit words.
struct SYC_user_grid {
  uint32_t word0;
  uint32_t word1;
  double params[4];  // false easting, false northing, scale, central meridian (radians)
};
void SYC_get_user_grid(SYC_user_grid* out);
void SYC_set_user_grid(const SYC_user_grid* in);
// Hands the five time-difference values to the time-difference format
// without storing them.
void SYC_apply_time_difference(uint8_t chain, uint8_t station1, uint8_t station2, float offset1,
                               float offset2);
uint8_t SYC_get_loran_chain();
uint8_t SYC_get_loran_station1();
uint8_t SYC_get_loran_station2();
float SYC_get_loran_offset1();
float SYC_get_loran_offset2();
void SYC_set_loran_chain(uint8_t value);
void SYC_set_loran_station1(uint8_t value);
void SYC_set_loran_station2(uint8_t value);
void SYC_set_loran_offset1(float value);
void SYC_set_loran_offset2(float value);
// Writes the 129-byte record to tag 4153, replacing the stored one.
void SYC_save_settings();
// Defaults, then the stored record over them, then the user-grid defaults
// for an old store and the migration of an old north-reference setting.
void SYC_set_defaults();
// The record as stored (129 bytes), for tests and diagnostics.
void SYC_encode_settings(uint8_t out[SYC_RECORD_SIZE]);

// ---- system state ---------------------------------------------------------------

// Stores the GPS mode and lets the position task, the pages, navigation and
// the API know.
void SYC_set_gps_mode(uint8_t mode);
// The GPS-mode-changed flag and its counter (set to 1 and 0 by
// SYC_set_gps_mode; the position task and the map view read them).
uint8_t SYC_get_gps_mode_changed();
uint16_t SYC_get_gps_mode_counter();
// The second word of tag 2 read from the store now (0 when missing).
uint16_t SYC_get_settings_version();
// The settings version read at start-up (55220 after SYC_store_settings_version).
uint16_t SYC_get_current_settings_version();
// Writes tag 2 as {SYC_PRODUCT_ID, 55220} and makes 55220 the current version.
void SYC_store_settings_version();
// The diagnostics switch ("EnableDiag", set by the application shell).
uint8_t SYC_get_diag_enabled();
void SYC_set_diag_enabled(uint8_t value);
// Screen size seen at start-up.
uint16_t SYC_get_screen_width();
uint16_t SYC_get_screen_height();
// Marks that the program set the device clock (the device-clock setter).
void SYC_note_clock_set();
// The device unit id of the settings store.
uint32_t SYC_get_unit_id();
// True when the current text language is 20 or 27.
bool SYC_is_rtl_language();
// Drops a value.
void SYC_discard(uint32_t value);
// Power-up phase 1, the system-services hook.
void SYC_init();
// Takes the system's time zone, stores the GPS time of the device clock in
// the position record, saves the settings.
void SYC_update_time_zone();
