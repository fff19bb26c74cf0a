// System settings: the 129-byte record of tag 4153 byte for byte, the
// defaults of a fresh store, a stored record over the defaults (also a
// short or damaged one), the migration of an old north reference, the
// settings version of tag 2, the GPS mode, the time-zone update and the
// fatal unit-slot errors of callers.
#include <cstring>
#include <limits>
#include <numbers>

#include "kernel/nvm_sandbox.h"
#include "kernel/tsk_except.h"
#include "platform/plat_debug.h"
#include "support/fake_services.h"
#include "text/syc_report.h"
#include "text/syc_settings.h"
#include "text/txt_lang_intf.h"

namespace vektest {
namespace {

// A settings record described field by field (little-endian, offsets of
// the stored layout).
struct Image {
  // Zero-initialised, so every byte a case does not set reads as 0.
  uint8_t b[SYC_RECORD_SIZE] = {};
  // Writes sizeof(T) bytes at the offset and returns itself for chaining, e.g. at<int32_t>(12,
  // -21600) fills bytes 12 to 15.
  template <typename T>
  Image& at(uint32_t offset, T value) {
    std::memcpy(b + offset, &value, sizeof value);
    return *this;
  }
  // Fills the unit slots from byte 0, one byte each. Bytes after the last given value keep what
  // they held, so units({9, 11, 9}) changes only bytes 0 to 2.
  Image& units(std::initializer_list<uint8_t> rows) {
    uint32_t i = 0;
    for (uint8_t r : rows) b[i++] = r;
    return *this;
  }
  // The first n bytes. A smaller n makes a short record, such as one written by an older version.
  std::string bytes(size_t n = SYC_RECORD_SIZE) const { return std::string(reinterpret_cast<const char*>(b), n); }
};

// The record a fresh store ends with.
Image fresh_record() {
  Image im;
  // The nine unit slots take bytes 0 to 8; bytes not set between the fields stay 0.
  im.units({8, 7, 10, 51, 26, 33, 38, 40, 30})
      .at<int32_t>(12, -21600)
      .at<uint8_t>(16, 1)
      .at<uint8_t>(17, 2)
      .at<uint8_t>(18, 17)
      .at<float>(20, 0.0f)
      .at<uint8_t>(24, 1)
      .at<double>(40, 1000000.0)
      .at<double>(48, 100000.0)
      .at<double>(56, 0.9996)
      .at<double>(64, -95.0 * std::numbers::pi / 180.0)
      .at<uint8_t>(112, 22)
      .at<uint8_t>(113, 1)
      .at<uint8_t>(114, 3)
      .at<uint8_t>(128, 23);
  return im;
}

// Product id in bytes 0 and 1, version in bytes 2 and 3.
std::string version_record(uint16_t product, uint16_t version) {
  std::string out(4, '\0');
  std::memcpy(out.data(), &product, 2);
  std::memcpy(out.data() + 2, &version, 2);
  return out;
}

class SycSettings : public NvmSandbox {
 protected:
  void SetUp() override {
    NvmSandbox::SetUp();
    NVM_start();
  }
  void TearDown() override {
    TXT_set_language_source(nullptr);
    // Undoes a clock fix a test may have set, so the system clock is back for later tests.
    plat::wallclock_fix(-1, 0);
    NvmSandbox::TearDown();
  }
  // Restarts the store with the given records of tags 4153 and 2 in the
  // main settings file.
  void start_with(const std::vector<std::string>& settings, const std::vector<std::string>& version = {}) {
    // Shuts down first so that NVM_start reads the newly placed file instead of the records it
    // already holds.
    NVM_shutdown();
    // An empty version list still places a tag 2 block, with no record in it.
    std::vector<nvm::Block> blocks{nvm::block(SYC_TAG_VERSION, version), nvm::block(SYC_TAG_SETTINGS, settings)};
    nvm::place(0, nvm::file(1, blocks));
    NVM_start();
  }
  // Encodes the settings in memory without saving them, so a test can compare them with the bytes
  // it stored.
  static std::string encoded() {
    uint8_t out[SYC_RECORD_SIZE];
    SYC_encode_settings(out);
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
  }
  FakeServices fake;
};

TEST_F(SycSettings, FreshStoreGetsTheDefaultsAndSavesTheUserGrid) {
  SYC_set_defaults();
  const uint8_t units[] = {8, 7, 10, 51, 26, 33, 38, 40, 30};
  for (int i = 0; i < SYC_UNIT_SLOTS; ++i) EXPECT_EQ(SYC_get_unit(i), units[i]) << "slot " << i;
  EXPECT_EQ(SYC_get_utc_offset(), -21600);
  EXPECT_EQ(SYC_get_time_zone_mode(), 1);
  EXPECT_EQ(SYC_get_dst_mode(), 2);
  EXPECT_EQ(SYC_get_north_reference(), 17);
  EXPECT_EQ(SYC_get_position_format(), 1);
  EXPECT_EQ(SYC_get_loran_chain(), 22);
  EXPECT_EQ(SYC_get_loran_station1(), 1);
  EXPECT_EQ(SYC_get_loran_station2(), 3);
  EXPECT_EQ(SYC_get_dst_rule(), 23);
  // The defaults' chain and stations reach the position library once, as "22 1 3", with zero
  // offsets.
  EXPECT_EQ(fake.log_of("geo.td"), (std::vector<std::string>{"geo.td 22 1 3 0 0"}));
  // Tag 4153, byte for byte.
  EXPECT_EQ(records(SYC_TAG_SETTINGS), (std::vector<std::string>{fresh_record().bytes()}));
  SYC_user_grid grid{};
  SYC_get_user_grid(&grid);
  // The grid doubles start at byte 40, so params[2] is the double at byte 56.
  EXPECT_EQ(grid.params[2], 0.9996);
}

TEST_F(SycSettings, AStoredRecordReplacesTheDefaultsAndKeepsItsReservedBytes) {
  Image im = fresh_record();
  im.units({9, 11, 9, 51, 26, 31, 37, 39, 30}).at<int32_t>(12, 3600).at<uint8_t>(17, 0).at<uint8_t>(24, 0);
  // Bytes 10, 30, 100 and 127 belong to no field and must survive the load and save unchanged.
  im.at<uint8_t>(10, 0xAB).at<uint8_t>(30, 0xCD).at<uint8_t>(100, 0xEF).at<uint8_t>(127, 0x12);
  im.at<double>(40, 5.0);  // a stored grid stays once the version is 100 or more
  start_with({im.bytes()}, {version_record(0, SYC_SETTINGS_VERSION)});
  SYC_set_defaults();
  EXPECT_EQ(SYC_get_unit(5), 31);
  EXPECT_EQ(SYC_get_utc_offset(), 3600);
  EXPECT_EQ(SYC_get_dst_mode(), 0);
  EXPECT_EQ(SYC_get_position_format(), 0);
  // The encoded record equals the stored one, reserved bytes included.
  EXPECT_EQ(encoded(), im.bytes());
  SYC_save_settings();
  EXPECT_EQ(records(SYC_TAG_SETTINGS), (std::vector<std::string>{im.bytes()}));
}

// A record written by an older version is shorter: the bytes it has replace
// the defaults, the rest keep them.
TEST_F(SycSettings, AShortRecordOverlaysOnlyItsOwnBytes) {
  Image im = fresh_record();
  im.units({9, 11, 9});
  // Only the first three unit bytes are stored.
  start_with({im.bytes(3)}, {version_record(0, SYC_SETTINGS_VERSION)});
  SYC_set_defaults();
  EXPECT_EQ(SYC_get_unit(0), 9);
  EXPECT_EQ(SYC_get_unit(2), 9);
  // Slot 3 lies beyond the short record, so it keeps its default of 51, as byte 128 keeps the rule
  // 23.
  EXPECT_EQ(SYC_get_unit(3), 51);
  EXPECT_EQ(SYC_get_dst_rule(), 23);
}

// Values no part of the program can use are replaced by their defaults.
TEST_F(SycSettings, UnusableStoredValuesFallBackToDefaults) {
  Image im = fresh_record();
  // Slot 0 at 200 and slot 2 at 109 fall back to 8 and 10 while slot 1 keeps 7. A DST mode of 7, a
  // north byte of 250 and a format of 99 fall back to 2, 17 and 1.
  im.units({200, 7, 109}).at<uint8_t>(17, 7).at<uint8_t>(18, 250).at<uint8_t>(24, 99);
  // A NaN variation reads back as 0.
  im.at<float>(20, std::numeric_limits<float>::quiet_NaN());
  start_with({im.bytes()}, {version_record(0, SYC_SETTINGS_VERSION)});
  SYC_set_defaults();
  EXPECT_EQ(SYC_get_unit(0), 8);
  EXPECT_EQ(SYC_get_unit(2), 10);
  EXPECT_EQ(SYC_get_dst_mode(), 2);
  EXPECT_EQ(SYC_get_north_reference(), 17);
  EXPECT_EQ(SYC_get_position_format(), 1);
  EXPECT_EQ(SYC_get_user_variation(), 0.0f);
}

TEST_F(SycSettings, AnOldNorthReferenceInUnitSlot3IsMigrated) {
  struct Row {
    uint8_t slot3, north_byte, north;
  } rows[] = {{17, 5, 17}, {19, 5, 19}, {18, 0, 17}, {18, 1, 18}, {18, 2, 57}, {18, 40, 40}};
  for (const Row& r : rows) {
    Image im = fresh_record();
    im.at<uint8_t>(3, r.slot3).at<uint8_t>(18, r.north_byte);
    start_with({im.bytes()}, {version_record(0, SYC_SETTINGS_VERSION)});
    SYC_set_defaults();
    EXPECT_EQ(SYC_get_north_reference(), r.north) << int(r.slot3) << "/" << int(r.north_byte);
    EXPECT_EQ(SYC_get_unit(3), 51);
    // Saved at once.
    ASSERT_EQ(records(SYC_TAG_SETTINGS).size(), 1u);
    EXPECT_EQ(static_cast<uint8_t>(records(SYC_TAG_SETTINGS)[0][18]), r.north);
    EXPECT_EQ(static_cast<uint8_t>(records(SYC_TAG_SETTINGS)[0][3]), 51);
  }
}

TEST_F(SycSettings, SettingsVersionLivesInTag2) {
  // With no stored version, reads give 0.
  EXPECT_EQ(SYC_get_settings_version(), 0);
  SYC_store_settings_version();
  EXPECT_EQ(records(SYC_TAG_VERSION), (std::vector<std::string>{version_record(SYC_PRODUCT_ID, 55220)}));
  EXPECT_EQ(SYC_get_settings_version(), 55220);
  EXPECT_EQ(SYC_get_current_settings_version(), 55220);
  // Storing again replaces the record rather than adding a second.
  SYC_store_settings_version();
  EXPECT_EQ(records(SYC_TAG_VERSION).size(), 1u);
}

TEST_F(SycSettings, CallerErrorsOnUnitSlotsAreFatal) {
  SYC_set_defaults();
  // Slot 9 is past the last slot.
  EXPECT_THROW(SYC_get_unit(9), TSK_assertion);
  // 109 is refused while 108 is accepted, and the refused set leaves slot 0 at 8.
  EXPECT_THROW(SYC_set_unit(0, 109), TSK_assertion);
  EXPECT_THROW(SYC_set_unit(9, 5), TSK_assertion);
  EXPECT_EQ(SYC_get_unit(0), 8);
  SYC_set_unit(8, 108);
  EXPECT_EQ(SYC_get_unit(8), 108);
}

TEST_F(SycSettings, TimeDifferenceFormatGetsTheStoredChain) {
  SYC_set_defaults();
  SYC_set_loran_chain(9);
  SYC_set_loran_station1(2);
  SYC_set_loran_station2(4);
  SYC_set_loran_offset1(1.5f);
  fake.clear();
  SYC_set_position_format(25);
  // Choosing format 25 passes the stored chain, both stations and offset 1 to the position
  // library.
  EXPECT_EQ(fake.log_of("geo.td"), (std::vector<std::string>{"geo.td 9 2 4 1.5 0"}));
  EXPECT_EQ(SYC_get_position_format(), 25);
  // Restores format 1 for the store left behind.
  SYC_set_position_format(1);
}

TEST_F(SycSettings, GpsModeChangeTellsEveryone) {
  SYC_set_gps_mode(2);
  EXPECT_EQ(SYC_get_gps_mode(), 2);
  EXPECT_EQ(SYC_get_gps_mode_changed(), 1);
  EXPECT_EQ(SYC_get_gps_mode_counter(), 0);
  // The same five calls that report 3 causes in the report tests.
  EXPECT_EQ(fake.log(), (std::vector<std::string>{"pvt.mode_changed", "post PVT main 0x400", "ui.notify 22",
                                                  "post NAV main 0x200", "api.change 4"}));
}

// 2023-11-14 22:13:20 UTC: GPS week 2288, 252800 s into it.
constexpr int64_t kNow = 1700000000;

TEST_F(SycSettings, TimeZoneUpdateTakesTheSystemOffsetAndStoresGpsTime) {
  SYC_set_defaults();
  // An offset of 120 minutes becomes 7200 seconds.
  plat::wallclock_fix(kNow, 120);
  fake.clear();
  SYC_update_time_zone();
  EXPECT_EQ(SYC_get_utc_offset(), 7200);
  EXPECT_EQ(SYC_get_dst_mode(), 0);
  // 2288 mod 1024 gives the 10-bit week 240.
  EXPECT_EQ(fake.log(), (std::vector<std::string>{"pvt.week10 240", "pvt.week 2288", "pvt.tow 252800",
                                                  "pvt.refresh"}));
  // The DST mode of 0 was saved at once.
  EXPECT_EQ(static_cast<uint8_t>(records(SYC_TAG_SETTINGS)[0][17]), 0);
}

// The device clock is set again only when the program set it and a manual
// daylight-saving mode changed.
TEST_F(SycSettings, ClockSetByTheProgramIsCorrectedAfterAManualModeChange) {
  // kNow minus 631065600 is 1068934400, the value expected in "hwm.set_time".
  const uint32_t base = static_cast<uint32_t>(kNow - 631065600);
  for (uint8_t mode : {uint8_t{1}, uint8_t{2}}) {
    Image im = fresh_record();
    im.at<uint8_t>(17, mode);
    start_with({im.bytes()}, {version_record(0, SYC_SETTINGS_VERSION)});
    SYC_set_defaults();
    plat::wallclock_fix(kNow, 0);
    // Marks the clock as set by the program, which a later time-zone update then checks.
    SYC_note_clock_set();
    fake.clear();
    SYC_update_time_zone();
    // Only the manual mode 1 sets the clock again; mode 2 leaves it alone.
    EXPECT_EQ(fake.log_of("hwm.set_time"),
              mode == 1 ? std::vector<std::string>{"hwm.set_time " + std::to_string(base)} : std::vector<std::string>{})
        << int(mode);
    fake.clear();
    SYC_update_time_zone();  // the flag was cleared
    EXPECT_TRUE(fake.log_of("hwm.set_time").empty());
  }
}

TEST_F(SycSettings, InitSetsTheStartUpState) {
  const plat::ScreenSize before = plat::screen_size();
  // Set before SYC_init, which reads the screen size.
  plat::screen_size_set(480, 272);
  // Report 129 makes the maps ready, so clearing them is visible after SYC_init.
  SYC_dispatch_with_data(129, nullptr);
  SYC_init();
  // Restored before any check, so a failing expectation cannot leave the size changed.
  plat::screen_size_set(before.width, before.height);
  EXPECT_EQ(SYC_get_gps_mode(), 9);
  EXPECT_FALSE(SYC_maps_ready());
  EXPECT_EQ(SYC_get_screen_width(), 480);
  EXPECT_EQ(SYC_get_screen_height(), 272);
  EXPECT_EQ(SYC_get_current_settings_version(), 0);
}

TEST_F(SycSettings, RightToLeftLanguages) {
  for (uint8_t lang : {uint8_t{0}, uint8_t{19}, uint8_t{20}, uint8_t{27}, uint8_t{31}}) {
    // Static, so the capture-free lambda can read the current case's language.
    static uint8_t current;
    current = lang;
    TXT_set_language_source([] { return current; });
    // Of the languages listed, only 20 and 27 are right-to-left.
    EXPECT_EQ(SYC_is_rtl_language(), lang == 20 || lang == 27) << int(lang);
  }
}

}  // namespace
}  // namespace vektest
