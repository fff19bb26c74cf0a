// The system report dispatcher: one table of reports (id, data, the state
// the neighbours answer with) and the reactions they must cause, in order,
// as the recording fakes see them; then the notice text of report 252, the
// alternate distance style of report 388 and the store reset of 111/112.
#include <functional>
#include <thread>

#include "kernel/nvm_sandbox.h"
#include "support/fake_services.h"
#include "text/syc_region_intf.h"
#include "text/syc_report.h"
#include "text/syc_settings.h"

namespace vektest {
namespace {

// Report data is passed by address. These values live in static storage so the pointers stay valid
// for every case, and each case points at the one whose width its report reads.
const uint8_t kZero = 0;
const uint8_t kOne = 1;
const uint8_t kThree = 3;
const uint16_t kItem = 7;
const uint16_t kLanguage14 = 14;
const uint16_t kLanguage13 = 13;
const uint32_t kWordOne = 1;
const uint32_t kWordTwo = 2;
const uint32_t kWords[4] = {1, 2, 3, 4};
const NAV_rename_rec kRename{1, 5, 6};

using Calls = std::vector<std::string>;
using Given = std::function<void(FakeServices&)>;

class SycReport : public NvmSandbox {
 protected:
  // Each test starts with a fresh store, initialised system state, an empty fake log and no flush
  // hold-off.
  void SetUp() override {
    NvmSandbox::SetUp();
    NVM_start();
    SYC_init();
    fake.clear();
    clear_hold();
  }
  // Removes the region choice source a test may install, so its lambda is not called by later
  // tests.
  void TearDown() override {
    SYC_set_region_choice_source(nullptr);
    NvmSandbox::TearDown();
  }
  // Clears both flags under hold_cs, so a hold started by one case cannot show in the next case's
  // NVM_flush_held check.
  static void clear_hold() {
    plat::CsGuard guard(state().hold_cs);
    state().hold_active = false;
    state().hold_pending = false;
  }
  FakeServices fake;
};

// How a case raises its report.
enum Stage { kWithData, kWithout };

struct Case {
  int32_t id;
  // nullptr raises the report with no data. Some reports then fall back to a value, e.g. 47 uses 5
  // as its byte.
  const void* data;
  // kWithData goes through SYC_dispatch_with_data; kWithout goes through SYC_dispatch.
  Stage stage;
  Calls calls;          // after "api.report <id>", which every report starts with
  bool hold = false;    // starts the settings store's flush hold-off
  // Runs before the log is cleared, so calls it makes on the fakes are not counted as reactions.
  Given given = nullptr;
};

// The closing marker command shared by several reports.
const Calls kMarker = {"mpm.cmd 85 marker 65535"};

// Returns a copy of a with b appended. It builds expected logs such as the "api.report" prefix
// followed by a case's calls.
Calls with(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One id can appear more than once to cover each branch. Report 21 with word 1 posts to PVT, while
// with word 2 it does nothing. Report 134 adds "nav.target_deleted" only when the target point
// equals the data 7. Report 506 does nothing once a friend request is pending.
const Case kCases[] = {
    // ---- filter: consumed reports --------------------------------------------------
    {46, nullptr, kWithData, {"mpm.cmd 85 marker 65535", "mpm.ctrl 0"}},
    {174, nullptr, kWithData, {"mpm.ctrl 10", "ui.notify 17", "ui.notify 17"}, true},
    {175, nullptr, kWithData, kMarker},
    {176, nullptr, kWithData, {"ui.notify 15"}},
    {178, nullptr, kWithData, {"vpm.say 0", "ui.notify 13"}, true},
    {179, nullptr, kWithData, {"vpm.say 6", "ui.notify 13"}, true},
    {180, nullptr, kWithData, {"mpm.cmd 85 marker 12", "csm.update", "vpm.say 1"}, true,
     [](FakeServices& f) { f.nav_current_stop_point = 12; }},
    {181, nullptr, kWithData, {}},
    {182, nullptr, kWithData, {"vpm.say 10", "ui.notify 14"}, true},
    {183, nullptr, kWithData, {"vpm.say 11", "mpm.cmd 29 marker 65535", "ui.notify 12"}, true},
    {184, nullptr, kWithData, {"vpm.say 12"}, true},
    {185, nullptr, kWithData, {"vpm.say 15", "ui.notify 16"}, true},
    {186, nullptr, kWithData, {"vpm.say 16", "ui.notify 16"}, true},
    {187, nullptr, kWithData, {"vpm.say 17"}, true},
    {188, nullptr, kWithData, {"vpm.say 18"}, true},
    {189, nullptr, kWithData, {"vpm.say 28"}, true},
    // Report 185 while the GPS is off notifies the page but says nothing.
    {185, nullptr, kWithData, {"ui.notify 16"}, true, [](FakeServices&) { g_syc_least.gps_mode.store(2); }},
    {190, &kOne, kWithData, with({"ui.clear 34", "ui.set 35"}, kMarker)},
    {232, &kZero, kWithData, with({"ui.clear 35", "ui.set 34"}, kMarker)},
    {191, kWords, kWithData, with({"cdp.alert 1 2 3 4"}, kMarker)},
    {233, nullptr, kWithData, with({"cdp.alert 0 0 0 0"}, kMarker)},
    {192, &kThree, kWithData, {"ui.clear 35", "ui.clear 34", "cdp.state 3"}, true},
    {234, &kOne, kWithData, {"ui.clear 35", "ui.clear 34", "cdp.state 1"}},
    {193, kWords, kWithData, {"cdp.info 1 2 3 4"}, true},
    {235, kWords, kWithData, {"cdp.info 1 2 3 4"}},
    {194, nullptr, kWithData, {"vpm.say 10", "ui.notify 14"}, true},
    {195, nullptr, kWithData, {}},
    {196, nullptr, kWithData, {"ui.set 36"}},
    {200, &kRename, kWithData, {"nav.rename 1 5 6"}},
    {203, nullptr, kWithData, {"cdp.route_to_stop 255"}},
    {204, &kItem, kWithData, {"cdp.route_to_stop 7"}},
    {206, nullptr, kWithData, {"ui.clear 42"}},
    {207, nullptr, kWithData, {"ui.clear 58"}},
    {209, nullptr, kWithData, {"ui.clear 39"}},
    {214, nullptr, kWithData, {"ui.clear 17"}},
    {215, nullptr, kWithData, {"ui.clear 21"}},
    {217, nullptr, kWithData, {"ui.clear 58"}},
    {218, nullptr, kWithData, {"ui.set 42"}},
    {227, nullptr, kWithData, {"ui.set 21"}},
    {229, nullptr, kWithData, {"ui.set 58"}},
    // ---- first-stage switch ------------------------------------------------------------
    {21, &kWordOne, kWithData, {"post PVT main 0x200"}},
    {21, &kWordTwo, kWithData, {}},
    {28, &kOne, kWithData, {"post NAV main 0x200"}},
    // Reports 47-49 without data take 5 for the byte.
    {47, nullptr, kWithData, {"ui.notify 1(5)", "api.page 5"}},
    {47, &kThree, kWithData, {"ui.notify 1(3)", "api.page 3"}},
    {48, nullptr, kWithData, {"ui.notify 2(5)"}},
    {49, nullptr, kWithData, {"ui.notify 20(5)"}},
    {129, &kOne, kWithData,
     {"mpm.invalidate", "mpm.ctrl 6", "mdb.code_pages", "trf.clear", "ui.notify 23", "fnd.maps_built",
      "mdb.notices"}},
    {129, &kZero, kWithData,
     {"mpm.invalidate", "mpm.ctrl 6", "trf.clear", "ui.notify 23", "fnd.maps_built", "mdb.notices"}},
    {132, &kItem, kWithData, {"post PRX main 0x200", "mpm.ctrl 32 data", "ui.notify 24(7)"}},
    {133, &kItem, kWithData, {"mpm.ctrl 33 data", "post PRX main 0x200", "ui.notify 25(7)", "nav.point_changed 7"}},
    {134, &kItem, kWithData, {"mpm.ctrl 34 data", "post PRX main 0x200", "ui.notify 25(7)", "nav.target_deleted"},
     false, [](FakeServices& f) { f.nav_target_point = 7; }},
    {134, &kItem, kWithData, {"mpm.ctrl 34 data", "post PRX main 0x200", "ui.notify 25(7)"}},
    {136, &kOne, kWithData, {"mpm.ctrl 19 data", "ui.notify 17"}},
    {138, &kThree, kWithData, {"nav.reload", "nav.stop", "mpm.ctrl 21 data", "ui.notify 17", "post PRX main 0x400"},
     false, [](FakeServices& f) {
       // Route id 3 matches the data 3 and the state stays 3, so report 138 reloads and then
       // stops.
       f.nav_route_id = 3;
       f.nav_state = 3;
     }},
    {138, &kThree, kWithData, {"nav.reload", "mpm.ctrl 21 data", "ui.notify 17", "post PRX main 0x400"}, false,
     [](FakeServices& f) {
       f.nav_route_id = 3;
       f.nav_state = 3;
       // The reload moves the state to 4, so this time there is no stop after it.
       f.nav_state_after_reload = 4;
     }},
    {138, &kThree, kWithData, {"mpm.ctrl 21 data", "ui.notify 17", "post PRX main 0x400"}, false,
     [](FakeServices& f) {
       f.nav_route_id = 3;
       // The state is already 4 before the report, so there is neither a reload nor a stop.
       f.nav_state = 4;
     }},
    {139, &kThree, kWithData, {"mpm.ctrl 22 data", "ui.notify 17", "post PRX main 0x400", "nav.stop"}, false,
     [](FakeServices& f) { f.nav_route_id = 3; }},
    {139, &kOne, kWithData, {"mpm.ctrl 22 data", "ui.notify 17", "post PRX main 0x400"}, false,
     [](FakeServices& f) { f.nav_route_id = 3; }},
    {140, nullptr, kWithData, {"mpm.ctrl 30"}},
    {142, nullptr, kWithData, {"mpm.ctrl 29"}},
    {165, &kOne, kWithData, {"mpm.cmd 32 flag 1"}},
    {165, &kThree, kWithData, {"mpm.cmd 32 flag 0"}},
    {248, kWords, kWithData, {"fnd.notify 1 2 3 4"}},
    {374, nullptr, kWithData, {"prx.report 374"}},
    {381, nullptr, kWithData, {"prx.report 381"}},
    {467, nullptr, kWithData, {"ui.notify 42(0)"}},
    {468, nullptr, kWithData, {"ui.notify 49"}},
    {469, &kOne, kWithData, {"ui.notify 46"}},
    {469, nullptr, kWithData, {"ui.notify 45(0)"}},
    {476, nullptr, kWithData, {"mmp.flag 0", "nav.flag 0"}},
    {477, nullptr, kWithData, {"mmp.flag 1", "nav.flag 1"}},
    {506, nullptr, kWithData, {"ui.friend 1", "ui.notify 66"}},
    {506, nullptr, kWithData, {}, false, [](FakeServices& f) { f.friend_pending = 1; }},
    {507, nullptr, kWithData, {"ui.notify 67"}},
    {509, nullptr, kWithData, {"ui.notify 69"}},
    {999, nullptr, kWithData, {}},
    // A second-stage report raised with data runs the first stage only.
    {25, nullptr, kWithData, {}},
    {27, nullptr, kWithData, {}},
    // ---- second stage ----------------------------------------------------------------------
    {3, nullptr, kWithout,
     {"pvt.mode_changed", "post PVT main 0x400", "ui.notify 22", "post NAV main 0x200", "api.change 4"}},
    {11, nullptr, kWithout, {"mdb.metric 0", "mpm.ctrl 31", "ui.notify 9"}},
    {11, nullptr, kWithout, {"mdb.metric 1", "mpm.ctrl 31", "ui.notify 9"}, false,
     [](FakeServices&) { SYC_set_unit(0, 11); }},
    {25, nullptr, kWithout, {"post PVT main 0x200"}},
    {26, nullptr, kWithout,
     {"pvt.gps_setting 0", "pvt.mode_changed", "post PVT main 0x400", "ui.notify 22", "post NAV main 0x200",
      "api.change 4", "ui.notify 8"}},
    {27, nullptr, kWithout,
     {"pvt.signal 2", "ui.set 7", "vpm.say 13", "trk.force", "post TRK main 0x200", "post NAV main 0x200",
      "ui.notify 5", "api.change 2"},
     false,
     [](FakeServices& f) {
       // In the foreground with state 4, report 27 adds "vpm.say 13". The next case, without these
       // answers, lacks that line.
       f.foreground = true;
       f.nav_state = 4;
     }},
    {27, nullptr, kWithout,
     {"pvt.signal 2", "ui.set 7", "trk.force", "post TRK main 0x200", "post NAV main 0x200", "ui.notify 5",
      "api.change 2"}},
    // Signal state 1: report 27 does nothing.
    {27, nullptr, kWithout, {}, false, [](FakeServices& f) { f.signal_state = 1; }},
    {28, nullptr, kWithout,
     {"trk.force", "post NAV main 0x200", "post TRK main 0x200", "ui.clear 7", "ui.notify 5", "pvt.signal 3",
      "api.change 1"}},
    {28, nullptr, kWithout, {}, false, [](FakeServices& f) { f.fix_state = 3; }},
    {31, nullptr, kWithout, {"ui.notify 37"}},
    {32, nullptr, kWithout, {"post IOP main 0x200", "post MMP main 0x100"}},
    {34, nullptr, kWithout, {"post IOP main 0x100"}},
    {54, nullptr, kWithout, {"mpm.ctrl 10"}},
    {88, nullptr, kWithout, {"mpm.ctrl 26"}},
    {89, nullptr, kWithout, {"mpm.ctrl 27"}},
    {91, nullptr, kWithout, {"ui.set 18"}},
    {236, nullptr, kWithout, {"ui.set 22"}},
    {240, nullptr, kWithout, {"mdb.store_flags", "mpm.cmd 23", "nav.save", "trk.store"}},
    {244, nullptr, kWithout, {"ui.set 23"}},
    {246, nullptr, kWithout, {}},
    {246, nullptr, kWithout, {"ui.set 5"}, false, [](FakeServices& f) { f.products_enabled = true; }},
    {271, nullptr, kWithout,
     {"ui.notify 4", "post NAV main 0x100", "post PRX main 0x100", "post TRK main 0x100", "post FCD main 0x100",
      "api.change 0"}},
    {402, nullptr, kWithout, {"post PRX main 0x200"}},
    {457, nullptr, kWithout, {"ui.notify 38(0)"}},
    {460, nullptr, kWithout, {"ui.notify 38(3)"}},
    // A filtered report raised without data: the second stage has no row.
    {183, nullptr, kWithout, {"vpm.say 11", "mpm.cmd 29 marker 65535", "ui.notify 12"}, true},
    {176, nullptr, kWithout, {"ui.notify 15"}},
};

TEST_F(SycReport, EachReportCausesItsReactionsInOrder) {
  FakeServices& f = fake;
  for (const Case& c : kCases) {
    // Restores the fake's answers that an earlier case's given may have changed.
    f.reset_answers();
    // Resets the GPS mode and unit slot 0 for each case, because case 185 sets mode 2 and case 11
    // sets unit 11. Slot 0 at 8 yields "mdb.metric 0", while 11 yields "mdb.metric 1".
    g_syc_least.gps_mode.store(9);
    SYC_set_unit(0, 8);
    // Applied before the clear, so only the report's own calls remain to be compared.
    if (c.given) c.given(f);
    f.clear();
    clear_hold();
    if (c.stage == kWithData) {
      SYC_dispatch_with_data(c.id, c.data);
    } else {
      SYC_dispatch(c.id);
    }
    // Every log starts with "api.report <id>", followed by the case's own calls.
    EXPECT_EQ(f.log(), with({"api.report " + std::to_string(c.id)}, c.calls))
        << "report " << c.id << (c.stage == kWithout ? " without data" : "");
    // Checks that only cases marked hold started the store's flush hold-off.
    EXPECT_EQ(NVM_flush_held(nullptr), c.hold) << "report " << c.id;
  }
}

TEST_F(SycReport, FilteredReportsEndTheFirstStage) {
  // The filter gets four zero words as data for every id.
  const uint32_t zeros[4] = {};
  for (int32_t id = 0; id < 520; ++id) {
    const bool filtered = SYC_report_filter(id, zeros);
    // 177, 199, 201 and 202 sit between filtered ranges but are not filtered. Filtered ids such as
    // 183 and 176 therefore give the same calls with or without data.
    const bool listed = id == 46 || (id >= 174 && id <= 176) || (id >= 178 && id <= 198) || id == 200 ||
                        (id >= 203 && id <= 235);
    EXPECT_EQ(filtered, listed) << "report " << id;
  }
}

TEST_F(SycReport, TheFastTravelNoticeShowsOncePerRun) {
  // Travel mode 4 at speed 16 shows notice 63.
  fake.travel_mode = 4;
  fake.has_speed = true;
  fake.speed = 16.0f;
  SYC_dispatch(271);
  // The second report shows no second notice.
  SYC_dispatch(271);
  EXPECT_EQ(fake.log_of("ui.notify 63").size(), 1u);
  fake.clear();
  // The reset arms the notice again, and at speed 15 it is not shown.
  SYC_report_reset();
  fake.speed = 15.0f;
  SYC_dispatch(271);
  EXPECT_TRUE(fake.log_of("ui.notify 63").empty());
}

TEST_F(SycReport, MapsReadyAndRouteLayerFlags) {
  EXPECT_FALSE(SYC_maps_ready());
  // Report 129 marks the maps ready whatever its byte.
  SYC_dispatch_with_data(129, &kZero);
  EXPECT_TRUE(SYC_maps_ready());
  SYC_dispatch_with_data(174, nullptr);
  // The flag set by report 174 is cleared when taken, so the second take is false.
  EXPECT_TRUE(SYC_take_route_layer_flag());
  EXPECT_FALSE(SYC_take_route_layer_flag());
  // Re-initialising clears the ready state.
  SYC_init();
  EXPECT_FALSE(SYC_maps_ready());
}

TEST_F(SycReport, NoticeTextGetsOneLinePerReport) {
  SYC_dispatch_with_data(252, u"Map update available");
  SYC_dispatch_with_data(252, u"Second notice");
  // No data adds no line.
  SYC_dispatch_with_data(252, nullptr);
  // Each text is followed by a newline, and taking it empties the buffer.
  EXPECT_EQ(SYC_take_notice_text(), u"Map update available\nSecond notice\n");
  EXPECT_EQ(SYC_take_notice_text(), u"");
}

// The notice text is appended and taken on different threads.
TEST_F(SycReport, NoticeTextIsSharedSafely) {
  // constexpr, so the capture-free lambdas can read it.
  constexpr int kLines = 300;
  std::u16string taken;
  std::thread writer([] {
    for (int i = 0; i < kLines; ++i) SYC_dispatch_with_data(252, u"n");
  });
  // Takes while the writer is still appending, so some takes may return nothing or several lines.
  for (int i = 0; i < kLines; ++i) taken += SYC_take_notice_text();
  writer.join();
  // After the join, one last take collects what remains.
  taken += SYC_take_notice_text();
  // The concatenated takes must hold exactly 300 lines of "n\n", with none lost, repeated or
  // split.
  EXPECT_EQ(taken, [] {
    std::u16string all;
    for (int i = 0; i < kLines; ++i) all += u"n\n";
    return all;
  }());
}

TEST_F(SycReport, AlternateDistanceStyleNeedsEveryCondition) {
  // All rows run with region choice 2.
  SYC_set_region_choice_source([] { return uint8_t{2}; });
  fake.voice_version = 230;
  struct Row {
    const uint16_t* language;
    int unit;
    uint32_t voice;
    bool style;
  } rows[] = {
      {&kLanguage14, 10, 230, true}, {&kLanguage14, 7, 300, true},  {&kLanguage14, 58, 230, true},
      {&kLanguage14, 9, 230, false}, {&kLanguage14, 10, 229, false}, {&kLanguage13, 10, 230, false},
      {nullptr, 10, 230, false},
  };
  for (const Row& r : rows) {
    SYC_set_unit(SYC_UNIT_DISTANCE, r.unit);
    fake.voice_version = r.voice;
    // The data is a pointer to the language; nullptr leaves it out.
    SYC_dispatch_with_data(388, r.language);
    EXPECT_EQ(SYC_get_alt_distance_style(), r.style) << "unit " << r.unit << " voice " << r.voice;
  }
  // With choice 1, the conditions that gave true above give false.
  SYC_set_region_choice_source([] { return uint8_t{1}; });
  SYC_set_unit(SYC_UNIT_DISTANCE, 10);
  SYC_dispatch_with_data(388, &kLanguage14);
  EXPECT_FALSE(SYC_get_alt_distance_style());
}

TEST_F(SycReport, Reports111And112DropTheStoredRecords) {
  for (int32_t id : {111, 112}) {
    // Written again before each id, so both 111 and 112 must remove it.
    put(300, "record");
    SYC_dispatch(id);
    EXPECT_TRUE(records(300).empty()) << id;
  }
}

}  // namespace
}  // namespace vektest
