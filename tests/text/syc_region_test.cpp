// Product region: the SKU value of the registry to a locale row and a
// region, applying a region (modes, languages with the locale overrides,
// units, currency, position, report 11), regions without a row, the stored
// region choice (tag 265), and the shipped data kept as it is.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "gps/pvt_state_intf.h"
#include "kernel/nvm_sandbox.h"
#include "kernel/tsk_except.h"
#include "platform/plat_registry.h"
#include "text/syc_intf.h"
#include "text/syc_region.h"
#include "ui/cdp_intf.h"
#include "voice/vpm_intf.h"

namespace vektest {
namespace {

// Records what applying a region reaches of the UI settings, voice
// guidance and the position task.
class Recorder : public CDP_least_services, public VPM_least_services, public PVT_state_least_services {
 public:
  // Each fake call appends one line here, in call order. The tests compare whole sequences, so
  // they check which steps applying a region takes and also the order it takes them in.
  std::vector<std::string> log;
  // voice_installed answers true only for languages listed here. With the list empty, applying a
  // region logs neither a "voice" nor a "select" line.
  std::vector<uint8_t> installed_voices;
  // Holds the last pair passed to set_position, latitude first, in radians, because the tests
  // compare it with the output of degrees().
  double position[2] = {0, 0};

  // Puts the preset and the text language on one line, so one string checks both arguments, e.g.
  // "units 3 text 0".
  void apply_unit_preset(int preset, uint8_t language) override {
    log.push_back("units " + std::to_string(preset) + " text " + std::to_string(language));
  }
  void set_currency(const char16_t* code) override { log.push_back("currency " + u8(code)); }
  bool voice_installed(uint8_t language) override {
    for (uint8_t v : installed_voices)
      if (v == language) return true;
    return false;
  }
  void set_voice_language(uint8_t language) override { log.push_back("voice " + std::to_string(language)); }
  void select_voice(uint8_t language) override { log.push_back("select " + std::to_string(language)); }
  // Copies both coordinates before logging, so a test can check the values and also where the
  // position step falls in the sequence.
  void set_position(const double p[2]) override {
    position[0] = p[0];
    position[1] = p[1];
    log.push_back("position");
  }
};

// A global, because the receiver is a plain function with no context argument. SetUp clears it for
// each test.
std::vector<int> g_reports;
// Keeps only the report id and ignores the data pointer.
void record_report(int id, const void*) { g_reports.push_back(id); }

// Converts degrees to radians, e.g. 180 gives pi and 51.5039 gives about 0.8989.
GEO_pos_rad degrees(double lat, double lon) {
  return GEO_pos_rad{lat * std::numbers::pi / 180.0, lon * std::numbers::pi / 180.0};
}

class ProductRegion : public NvmSandbox {
 protected:
  // The store starts before the region state is initialised. All three service hooks point at rec_
  // before any test applies a region, so every reaction is recorded.
  void SetUp() override {
    NvmSandbox::SetUp();
    NVM_start();
    SYC_region_init();
    CDP_set_services(&rec_);
    VPM_set_services(&rec_);
    PVT_set_state_services(&rec_);
    SYC_set_report_receiver(&record_report);
    g_reports.clear();
    // Both modes start at 9. A later read of 1, 2 or 0 therefore shows that applying a region
    // wrote the mode.
    g_syc_least.time_zone_mode.store(9);
    g_syc_least.dst_mode.store(9);
  }
  // Removes every hook installed here or by a test, so nothing calls into this fixture's rec_
  // after it is destroyed. It puts the modes back to 1 and 2, the fresh-store defaults shown in
  // the settings tests.
  void TearDown() override {
    SYC_set_report_receiver(nullptr);
    CDP_set_services(nullptr);
    VPM_set_services(nullptr);
    PVT_set_state_services(nullptr);
    SYC_set_partner_edition_source(nullptr);
    SYC_set_region_choice_source(nullptr);
    g_syc_least.time_zone_mode.store(1);
    g_syc_least.dst_mode.store(2);
    NvmSandbox::TearDown();
  }
  // Writes the SKU as a DWORD. Because this is a helper, a failed ASSERT_TRUE returns only from
  // the helper, not from the test.
  static void set_sku(uint32_t value) {
    ASSERT_TRUE(plat::reg_set_dword(plat::Hive::LocalMachine, SYC_SKU_KEY, SYC_SKU_VALUE, value));
  }
  Recorder rec_;
};

TEST_F(ProductRegion, SkuValuesGiveRegionLanguagesAndCurrency) {
  struct Case {
    const char* what;
    std::vector<uint8_t> registry;  // empty: no value; 4 bytes: binary; 5: the DWORD of the first 4
    uint8_t region, text, voice;
    uint32_t block_locale;
    const char* currency;
  };
  // Builds the four little-endian bytes plus a fifth zero, and that size of 5 selects the DWORD
  // write below. For example, 7178 is 0x1C0A and gives {0x0A, 0x1C, 0, 0, 0}.
  auto dword = [](uint32_t v) {
    return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                                static_cast<uint8_t>(v >> 24), 0};
  };
  // "no value" and "unlisted" both land on region 42 with language 0. Only "no value" also gets
  // the 1033 block with USD; "unlisted" gets locale 0 and an empty currency. The binary bytes
  // 0x0C, 0x04 read as 0x040C = 1036, the same as a DWORD of 1036 would.
  const Case cases[] = {
      {"no value", {}, 42, 0, 0, 1033, "USD"},
      {"7178, the first of its rows", dword(7178), 21, 4, 18, 7178, "DOP"},
      {"3084", dword(3084), 20, 0, 0, 3084, "CAD"},
      {"1031", dword(1031), 15, 1, 1, 1031, "EUR"},
      {"unlisted", dword(4242), 42, 0, 0, 0, ""},
      {"binary 1036", {0x0C, 0x04, 0, 0}, 11, 2, 2, 1036, "EUR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Re-initialising before each case means no case sees state left by the previous SKU.
    SYC_region_init();
    // Deleting first guarantees that the "no value" case really finds no value, and that a binary
    // case replaces any earlier DWORD.
    plat::reg_delete_value(plat::Hive::LocalMachine, SYC_SKU_KEY, SYC_SKU_VALUE);
    // A size of 0 writes nothing, 4 writes raw binary, and 5 rebuilds the DWORD from the first
    // four bytes.
    if (c.registry.size() == 4)
      plat::reg_set_binary(plat::Hive::LocalMachine, SYC_SKU_KEY, SYC_SKU_VALUE, c.registry.data(), 4);
    else if (c.registry.size() == 5)
      set_sku(c.registry[0] | c.registry[1] << 8 | c.registry[2] << 16 | c.registry[3] << 24);
    EXPECT_EQ(SYC_get_region(), c.region);
    EXPECT_EQ(SYC_get_sku_language(), c.text);
    EXPECT_EQ(SYC_get_sku_voice_language(), c.voice);
    // The block is read separately from the region, because the unlisted case shows the two can
    // fall back differently.
    const SYC_sku_block b = SYC_get_sku_block();
    EXPECT_EQ(b.locale, c.block_locale);
    EXPECT_EQ(u8(b.currency), c.currency);
  }
}

TEST_F(ProductRegion, ApplyingARegionSetsModesLanguagesUnitsCurrencyAndPosition) {
  set_sku(2057);
  // Only voice 14 is installed, which is why the log shows the voice step and then the select step
  // for 14.
  rec_.installed_voices = {14};
  // Applies the SKU's own region with the position flag set.
  SYC_set_region(SYC_get_region(), true);
  EXPECT_EQ(rec_.log, (std::vector<std::string>{"voice 14", "select 14", "units 3 text 0", "currency GBP", "position"}));
  // Both modes moved from the sentinel 9 to the values of the applied region.
  EXPECT_EQ(g_syc_least.time_zone_mode.load(), 1);
  EXPECT_EQ(g_syc_least.dst_mode.load(), 2);
  const GEO_pos_rad london = degrees(51.503900, -0.131833);
  EXPECT_DOUBLE_EQ(rec_.position[0], london.latitude);
  EXPECT_DOUBLE_EQ(rec_.position[1], london.longitude);
  // Applying the region raises exactly one report, the units-changed one.
  EXPECT_EQ(g_reports, std::vector<int>{SYC_REPORT_UNITS_CHANGED});

  // Without the position flag, and without an installed voice.
  rec_.log.clear();
  rec_.installed_voices.clear();
  // Region 74 without the position flag logs no position line, and logs no voice lines because the
  // voice list is empty. Its DST mode of 0 differs from the 2 set above, so the mode follows the
  // region applied.
  SYC_set_region(74, false);
  EXPECT_EQ(rec_.log, (std::vector<std::string>{"units 1 text 25", "currency GBP"}));
  EXPECT_EQ(g_syc_least.dst_mode.load(), 0);
}

TEST_F(ProductRegion, SomeLocalesOverrideTheRegionsLanguages) {
  struct Case { uint32_t sku; uint8_t partner; const char* voice; const char* units; };
  const Case cases[] = {
      {3084, 0, "voice 15", "units 1 text 2"},  // region 20's row says 0 and 0
      {2060, 0, "voice 2", "units 1 text 2"},   {4108, 0, "voice 2", "units 1 text 2"},
      {5132, 0, "voice 2", "units 1 text 2"},   {1046, 1, "voice 7", "units 1 text 7"},
      {1046, 2, "voice 17", "units 1 text 7"},
  };
  // Static, so the capture-free lambda can read it. That lambda converts to the plain function the
  // source setter receives.
  static uint8_t partner = 0;
  SYC_set_partner_edition_source([] { return partner; });
  // Every voice any case expects is installed, so each case logs its voice step.
  rec_.installed_voices = {2, 7, 15, 17};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sku);
    // Set before the SKU, so the apply reads the current case's edition. With SKU 1046, edition 1
    // gives voice 7 and edition 2 gives voice 17, while the text language stays 7.
    partner = c.partner;
    set_sku(c.sku);
    rec_.log.clear();
    SYC_set_region(SYC_get_region(), false);
    // Four lines: voice, select, units and currency. There is no position line because the flag is
    // false.
    ASSERT_EQ(rec_.log.size(), 4u);
    // The voice line is first and the units line third, so the checks index the log directly.
    EXPECT_EQ(rec_.log[0], c.voice);
    EXPECT_EQ(rec_.log[2], c.units);
  }
}

TEST_F(ProductRegion, RegionsWithoutARowDoNothing) {
  // A sentinel that a failed lookup must leave unchanged.
  const GEO_pos_rad untouched{1.5, -2.5};
  for (uint8_t region : {0, 1, 3, 9, 10, 84, 85, 255}) {
    SCOPED_TRACE(region);
    SYC_set_region(region, true);
    // Reset for each region, so a write by any one lookup would be caught.
    GEO_pos_rad out = untouched;
    EXPECT_FALSE(SYC_get_region_position(region, &out));
    EXPECT_EQ(out.latitude, untouched.latitude);
  }
  // Even with the position flag set, these regions reached no service and raised no report.
  EXPECT_TRUE(rec_.log.empty());
  EXPECT_TRUE(g_reports.empty());
  // A caller that applies such an id directly breaks its own invariant.
  for (uint8_t region : {0, 3, 85}) EXPECT_THROW(SYC_apply_region_id(region, false), TSK_assertion);
}

TEST_F(ProductRegion, TheShippedDataStaysAsGiven) {
  GEO_pos_rad p{};
  // Regions 26, 31 and 32 share one position.
  const GEO_pos_rad warsaw_north = degrees(52.409133, 21.028083);
  for (uint8_t region : {26, 31, 32}) {
    ASSERT_TRUE(SYC_get_region_position(region, &p));
    EXPECT_DOUBLE_EQ(p.latitude, warsaw_north.latitude) << int(region);
    EXPECT_DOUBLE_EQ(p.longitude, warsaw_north.longitude) << int(region);
  }
  set_sku(1026);  // Bulgarian locale: region 37, Hungarian texts, voice 31
  // With SKU 1026, the text language (13) and the voice language (31) come from the locale row,
  // not from one shared value.
  EXPECT_EQ(SYC_get_region(), 37);
  EXPECT_EQ(SYC_get_sku_language(), 13);
  EXPECT_EQ(SYC_get_sku_voice_language(), 31);
  // Every locale row leads to a region row.
  for (int i = 0; i < SYC_locale_table_size; ++i)
    EXPECT_TRUE(SYC_get_region_position(SYC_locale_table[i].region, &p)) << SYC_locale_table[i].locale;
}

TEST_F(ProductRegion, AnUnlistedSkuStartsAtRegion42sPosition) {
  set_sku(12345);
  GEO_pos_rad p{};
  // An unlisted SKU still yields a default position, taken from region 42.
  ASSERT_TRUE(SYC_get_default_position(&p));
  const GEO_pos_rad kansas = degrees(38.855550, -94.799017);
  EXPECT_DOUBLE_EQ(p.latitude, kansas.latitude);
  EXPECT_DOUBLE_EQ(p.longitude, kansas.longitude);
  EXPECT_EQ(SYC_get_sku_language(), 0);
}

TEST_F(ProductRegion, RegionChoiceIsOneByteInTag265) {
  // No record exists until the first read.
  EXPECT_EQ(records(SYC_TAG_REGION_CHOICE).size(), 0u);
  EXPECT_EQ(SYC_get_region_choice(), 0);  // through the installed source
  // The first read wrote one record holding a single zero byte.
  EXPECT_EQ(records(SYC_TAG_REGION_CHOICE), std::vector<std::string>{std::string(1, '\0')});
  SYC_set_region_choice(84);
  EXPECT_EQ(SYC_read_region_choice(), 84);
  // A choice of 90 reads back as 0.
  SYC_set_region_choice(90);
  EXPECT_EQ(SYC_read_region_choice(), 0);
  // Setting the choice twice still leaves exactly one record, so each set replaces the record
  // rather than adding another.
  EXPECT_EQ(records(SYC_TAG_REGION_CHOICE).size(), 1u);
}

TEST_F(ProductRegion, SignStyleFollowsTheDeviceRegion) {
  // 1033 and 3081 give true; 1031 and 2057 give false.
  const struct { uint32_t sku; bool style; } cases[] = {{1033, true}, {3081, true}, {1031, false}, {2057, false}};
  for (const auto& c : cases) {
    set_sku(c.sku);
    EXPECT_EQ(SYC_region_sign_style(), c.style) << c.sku;
  }
}

}  // namespace
}  // namespace vektest
