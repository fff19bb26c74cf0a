// The system settings record and system state (see text/syc_settings.h).
//
// The record lives in two places that never overlap: the fields every
// thread reads through text/syc_intf.h (time-zone offset and modes,
// daylight-saving rule, user variation, position format) in that header's
// atomic record, and the other fields in this module's atomic record.
// SYC_encode_settings builds the stored 129-byte image from both, keeping
// the reserved bytes as they were read; decoding a stored image fills both.
//
// A stored record is outside data: rows beyond the unit table, a
// daylight-saving mode beyond 2 and a position format without a row would
// stop the program where they are used, so decoding replaces them by their
// defaults.
#include "text/syc_settings.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

#include "api/server/vekapi_intf.h"
#include "app/app_tasks_intf.h"
#include "geo/geo_fmt.h"
#include "geo/geo_intf.h"
#include "geo/geo_td_intf.h"
#include "gps/hwm_time.h"
#include "gps/pvt_state_intf.h"
#include "kernel/nvm_intf.h"
#include "kernel/utl_assert.h"
#include "platform/plat_clock.h"
#include "platform/plat_debug.h"
#include "text/syc_region.h"
#include "text/syc_report.h"
#include "text/txt_lang_intf.h"
#include "text/utl_cnv_time.h"
#include "text/utl_cnvt.h"
#include "ui/cdp_intf.h"

namespace {

constexpr char kUnitsModule[] = "syc_units";

// Offsets of the stored record.
enum : uint32_t {
  kOffUnits = 0,
  kOffUtcOffset = 12,
  kOffZoneMode = 16,
  kOffDstMode = 17,
  kOffNorth = 18,
  kOffVariation = 20,
  kOffFormat = 24,
  kOffGrid = 40,
  kOffChain = 112,
  kOffStation1 = 113,
  kOffStation2 = 114,
  kOffOffset1 = 116,
  kOffOffset2 = 120,
  kOffDstRule = 128,
};

constexpr uint8_t kDefaultUnits[SYC_UNIT_SLOTS] = {8, 7, 10, 51, 26, 33, 38, 40, 30};
constexpr int32_t kDefaultUtcOffset = -21600;
constexpr uint8_t kDefaultZoneMode = 1;
constexpr uint8_t kDefaultDstMode = 2;
constexpr uint8_t kDefaultNorth = 17;
constexpr uint8_t kDefaultFormat = 1;
constexpr uint8_t kDefaultChain = 22;
constexpr uint8_t kDefaultStation1 = 1;
constexpr uint8_t kDefaultStation2 = 3;
constexpr uint8_t kDefaultDstRule = 23;
constexpr double kDefaultGrid[4] = {1000000.0, 100000.0, 0.9996, -95.0 * std::numbers::pi / 180.0};
// Settings versions below this one predate the user-grid parameters.
constexpr uint16_t kGridVersion = 100;
constexpr uint8_t kFormatTimeDifference = 25;
constexpr uint8_t kDstAutomatic = 2;
// Unit row of GPS week and time of week.
constexpr int kRowGpsWeek = 45;
// Compass-unit rows that an old record kept in slot 3 for the north reference.
constexpr uint8_t kOldTrue = 17, kOldMagnetic = 18, kOldGrid = 19;
constexpr uint8_t kCompassRow = 51;
constexpr uint8_t kUserNorth = 57;

// The fields of the record not kept in text/syc_intf.h's record, and the
// stored image's reserved bytes (only their positions are used).
struct Record {
  std::atomic<uint8_t> units[SYC_UNIT_SLOTS];
  std::atomic<uint8_t> north{kDefaultNorth};
  std::atomic<double> grid[4];
  std::atomic<uint8_t> chain{kDefaultChain};
  std::atomic<uint8_t> station1{kDefaultStation1};
  std::atomic<uint8_t> station2{kDefaultStation2};
  std::atomic<float> offset1{0.0f};
  std::atomic<float> offset2{0.0f};
  std::atomic<uint8_t> raw[SYC_RECORD_SIZE];
};
Record g_rec;

// System state.
std::atomic<uint8_t> g_mode_changed{0};
std::atomic<uint16_t> g_mode_counter{0};
std::atomic<uint16_t> g_version{0};
std::atomic<uint8_t> g_diag{0};
std::atomic<uint16_t> g_screen_width{0};
std::atomic<uint16_t> g_screen_height{0};
std::atomic<uint8_t> g_clock_set{0};

template <typename T>
void put(uint8_t* out, uint32_t offset, T value) {
  std::memcpy(out + offset, &value, sizeof value);
}
template <typename T>
T get(const uint8_t* in, uint32_t offset) {
  T value;
  std::memcpy(&value, in + offset, sizeof value);
  return value;
}

bool is_reserved(uint32_t offset) {
  return (offset >= 9 && offset < 12) || offset == 19 || (offset >= 25 && offset < 40) ||
         (offset >= 72 && offset < 112) || offset == 115 || (offset >= 124 && offset < 128);
}

// Fills both records from a stored image, repairing values that cannot be
// used (see the top of this file).
void decode(const uint8_t* in) {
  for (int i = 0; i < SYC_UNIT_SLOTS; ++i) {
    const uint8_t row = in[kOffUnits + i];
    g_rec.units[i].store(row <= SYC_MAX_UNIT_ROW ? row : kDefaultUnits[i]);
  }
  g_syc_least.utc_offset.store(get<int32_t>(in, kOffUtcOffset));
  g_syc_least.time_zone_mode.store(in[kOffZoneMode]);
  g_syc_least.dst_mode.store(in[kOffDstMode] <= kDstAutomatic ? in[kOffDstMode] : kDefaultDstMode);
  g_rec.north.store(in[kOffNorth] <= SYC_MAX_UNIT_ROW ? in[kOffNorth] : kDefaultNorth);
  const float variation = get<float>(in, kOffVariation);
  g_syc_least.user_variation.store(std::isfinite(variation) ? variation : 0.0f);
  const uint8_t format = in[kOffFormat];
  g_syc_least.position_format.store(GEO_find_format(format) != nullptr ? format : kDefaultFormat);
  for (int i = 0; i < 4; ++i) g_rec.grid[i].store(get<double>(in, kOffGrid + 8 * i));
  g_rec.chain.store(in[kOffChain]);
  g_rec.station1.store(in[kOffStation1]);
  g_rec.station2.store(in[kOffStation2]);
  g_rec.offset1.store(get<float>(in, kOffOffset1));
  g_rec.offset2.store(get<float>(in, kOffOffset2));
  g_syc_least.dst_rule.store(in[kOffDstRule]);
  for (uint32_t i = 0; i < SYC_RECORD_SIZE; ++i) {
    if (is_reserved(i)) g_rec.raw[i].store(in[i]);
  }
}

// Replaces the first record of a tag (or appends one).
void store_tag(uint16_t tag, const void* data, uint32_t size) {
  NVM_cursor cursor = nullptr;
  if (NVM_get_tag(tag, &cursor) < 0) cursor = nullptr;
  NVM_set_tag(tag, data, size, &cursor);
}

void set_defaults_in_memory() {
  for (int i = 0; i < SYC_UNIT_SLOTS; ++i) g_rec.units[i].store(kDefaultUnits[i]);
  g_syc_least.utc_offset.store(kDefaultUtcOffset);
  g_syc_least.time_zone_mode.store(kDefaultZoneMode);
  g_syc_least.dst_mode.store(kDefaultDstMode);
  g_rec.north.store(kDefaultNorth);
  g_syc_least.user_variation.store(0.0f);
  g_syc_least.dst_rule.store(kDefaultDstRule);
  for (auto& b : g_rec.raw) b.store(0);
  for (auto& g : g_rec.grid) g.store(0.0);
}

}  // namespace

// ---- the record ------------------------------------------------------------------

uint8_t SYC_get_unit(int slot) {
  if (slot < 0 || slot >= SYC_UNIT_SLOTS) UTL_assert_fatal(kUnitsModule, __LINE__);
  return g_rec.units[slot].load();
}

void SYC_set_unit(int slot, int row) {
  if (slot < 0 || slot >= SYC_UNIT_SLOTS || row < 0 || row > SYC_MAX_UNIT_ROW) {
    UTL_assert_fatal(kUnitsModule, __LINE__);
  }
  g_rec.units[slot].store(static_cast<uint8_t>(row));
}

uint8_t SYC_get_north_reference() { return g_rec.north.load(); }

// Activates a format; a change between formats of which not both let the
// user choose the datum applies the new format's own datum (raising report
// 54). The time-difference format gets the stored chain.
void SYC_set_position_format(uint8_t id) {
  const bool both = GEO_get_format_info(id) != 0 && GEO_get_format_info(SYC_get_position_format()) != 0;
  g_syc_least.position_format.store(id);
  GEO_select_format(id);
  if (!both) GEO_apply_format_datum(id);
  if (id == kFormatTimeDifference) {
    SYC_apply_time_difference(g_rec.chain.load(), g_rec.station1.load(), g_rec.station2.load(),
                              g_rec.offset1.load(), g_rec.offset2.load());
  }
}

void SYC_get_user_grid(SYC_user_grid* out) {
  for (int i = 0; i < 4; ++i) out->params[i] = g_rec.grid[i].load();
}

void SYC_set_user_grid(const SYC_user_grid* in) {
  for (int i = 0; i < 4; ++i) g_rec.grid[i].store(in->params[i]);
}

void SYC_apply_time_difference(uint8_t chain, uint8_t station1, uint8_t station2, float offset1,
                               float offset2) {
  GEO_td_set_chain(chain, station1, station2, offset1, offset2);
}

uint8_t SYC_get_loran_chain() { return g_rec.chain.load(); }
uint8_t SYC_get_loran_station1() { return g_rec.station1.load(); }
uint8_t SYC_get_loran_station2() { return g_rec.station2.load(); }
float SYC_get_loran_offset1() { return g_rec.offset1.load(); }
float SYC_get_loran_offset2() { return g_rec.offset2.load(); }
void SYC_set_loran_chain(uint8_t value) { g_rec.chain.store(value); }
void SYC_set_loran_station1(uint8_t value) { g_rec.station1.store(value); }
void SYC_set_loran_station2(uint8_t value) { g_rec.station2.store(value); }
void SYC_set_loran_offset1(float value) { g_rec.offset1.store(value); }
void SYC_set_loran_offset2(float value) { g_rec.offset2.store(value); }

void SYC_encode_settings(uint8_t out[SYC_RECORD_SIZE]) {
  for (uint32_t i = 0; i < SYC_RECORD_SIZE; ++i) out[i] = is_reserved(i) ? g_rec.raw[i].load() : 0;
  for (int i = 0; i < SYC_UNIT_SLOTS; ++i) out[kOffUnits + i] = g_rec.units[i].load();
  put<int32_t>(out, kOffUtcOffset, g_syc_least.utc_offset.load());
  out[kOffZoneMode] = g_syc_least.time_zone_mode.load();
  out[kOffDstMode] = g_syc_least.dst_mode.load();
  out[kOffNorth] = g_rec.north.load();
  put<float>(out, kOffVariation, g_syc_least.user_variation.load());
  out[kOffFormat] = g_syc_least.position_format.load();
  for (int i = 0; i < 4; ++i) put<double>(out, kOffGrid + 8 * i, g_rec.grid[i].load());
  out[kOffChain] = g_rec.chain.load();
  out[kOffStation1] = g_rec.station1.load();
  out[kOffStation2] = g_rec.station2.load();
  put<float>(out, kOffOffset1, g_rec.offset1.load());
  put<float>(out, kOffOffset2, g_rec.offset2.load());
  out[kOffDstRule] = g_syc_least.dst_rule.load();
}

void SYC_save_settings() {
  uint8_t image[SYC_RECORD_SIZE];
  SYC_encode_settings(image);
  store_tag(SYC_TAG_SETTINGS, image, sizeof image);
}

void SYC_set_defaults() {
  set_defaults_in_memory();
  SYC_set_position_format(kDefaultFormat);
  g_rec.chain.store(kDefaultChain);
  g_rec.station1.store(kDefaultStation1);
  g_rec.station2.store(kDefaultStation2);
  g_rec.offset1.store(0.0f);
  g_rec.offset2.store(0.0f);
  SYC_apply_time_difference(kDefaultChain, kDefaultStation1, kDefaultStation2, 0.0f, 0.0f);

  // A stored record (or as much of it as there is) replaces the defaults.
  uint8_t image[SYC_RECORD_SIZE];
  SYC_encode_settings(image);
  NVM_read_tag(SYC_TAG_SETTINGS, image, sizeof image, nullptr);
  decode(image);

  if (SYC_get_settings_version() < kGridVersion) {
    for (int i = 0; i < 4; ++i) g_rec.grid[i].store(kDefaultGrid[i]);
    SYC_save_settings();
  }
  // An old record kept the north reference in unit slot 3.
  const uint8_t old = g_rec.units[SYC_UNIT_COMPASS].load();
  if (old == kOldTrue || old == kOldMagnetic || old == kOldGrid) {
    if (old == kOldMagnetic) {
      switch (g_rec.north.load()) {
        case 0: g_rec.north.store(kOldTrue); break;
        case 1: g_rec.north.store(kOldMagnetic); break;
        case 2: g_rec.north.store(kUserNorth); break;
        default: break;
      }
    } else {
      g_rec.north.store(old);
    }
    g_rec.units[SYC_UNIT_COMPASS].store(kCompassRow);
    SYC_save_settings();
  }
}

// ---- system state -------------------------------------------------------------------

void SYC_set_gps_mode(uint8_t mode) {
  g_syc_least.gps_mode.store(mode);
  g_mode_changed.store(1);
  g_mode_counter.store(0);
  PVT_gps_mode_changed();
  APP_post_task_event(u"PVT main", 0x400);
  CDP_post_notification(22);
  APP_post_task_event(u"NAV main", 0x200);
  VekAPI_broadcast_change(4);
}

uint8_t SYC_get_gps_mode_changed() { return g_mode_changed.load(); }
uint16_t SYC_get_gps_mode_counter() { return g_mode_counter.load(); }

uint16_t SYC_get_settings_version() {
  uint8_t rec[4] = {};
  if (NVM_read_tag(SYC_TAG_VERSION, rec, sizeof rec, nullptr) < 4) return 0;
  return get<uint16_t>(rec, 2);
}

uint16_t SYC_get_current_settings_version() { return g_version.load(); }

void SYC_store_settings_version() {
  uint8_t rec[4];
  put<uint16_t>(rec, 0, SYC_PRODUCT_ID);
  put<uint16_t>(rec, 2, SYC_SETTINGS_VERSION);
  store_tag(SYC_TAG_VERSION, rec, sizeof rec);
  g_version.store(SYC_SETTINGS_VERSION);
}

uint8_t SYC_get_diag_enabled() { return g_diag.load(); }
void SYC_set_diag_enabled(uint8_t value) { g_diag.store(value); }
uint16_t SYC_get_screen_width() { return g_screen_width.load(); }
uint16_t SYC_get_screen_height() { return g_screen_height.load(); }
void SYC_note_clock_set() { g_clock_set.store(1); }
uint32_t SYC_get_unit_id() { return NVM_get_unit_id(); }

bool SYC_is_rtl_language() {
  const uint8_t language = TXT_get_language();
  return language == 20 || language == 27;
}

void SYC_discard(uint32_t) {}

// The platform tells the current offset of local time from UTC, daylight
// time included, but not whether daylight time is in force: the zone is
// taken as one without daylight information, so the daylight-saving mode
// becomes 0 and the offset alone gives local time.
void SYC_update_time_zone() {
  const uint8_t old_dst = g_syc_least.dst_mode.load();
  g_syc_least.dst_mode.store(0);
  g_syc_least.utc_offset.store(plat::local_bias_minutes() * 60);

  uint32_t now = 0;
  HWM_get_system_time(&now);
  UTL_gps_time gps{0, 0};
  UTL_cnvt(&gps, &now, kRowGpsWeek, UTL_TO_UNIT);
  PVT_set_gps_week(gps.week % 1024);
  PVT_set_gps_week_number(gps.week);
  PVT_set_gps_time_of_week(gps.tow);

  SYC_save_settings();

  const uint8_t new_dst = g_syc_least.dst_mode.load();
  if (g_clock_set.load() != 0 && new_dst != old_dst && old_dst != kDstAutomatic) {
    uint32_t utc = 0;
    if (UTL_get_current_time(&utc)) HWM_set_system_time(utc);
  }
  PVT_refresh_time(0);
  g_clock_set.store(0);
}

void SYC_init() {
  g_clock_set.store(0);
  g_syc_least.gps_mode.store(SYC_GPS_UNSET);
  SYC_set_defaults();
  SYC_update_time_zone();
  const plat::ScreenSize screen = plat::screen_size();
  g_screen_height.store(static_cast<uint16_t>(screen.height));
  g_screen_width.store(static_cast<uint16_t>(screen.width));
  g_version.store(SYC_get_settings_version());
  SYC_region_init();  // clears the SKU block
  SYC_report_reset();
}
