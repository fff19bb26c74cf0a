// The system report dispatcher (see text/syc_report.h): the tables of
// reactions, first stage (API hook, flush hold-off, filter, switch) and
// second stage. The dispatcher takes no lock of its own for the reactions;
// each reaction takes the lock of what it touches. Only the notice text of
// report 252 is shared state, and it has a lock of its own, since reports
// are raised from every thread.
#include "text/syc_report.h"

#include <atomic>
#include <cstring>

#include "api/server/vekapi_intf.h"
#include "app/app_tasks_intf.h"
#include "geo/geo_datum.h"
#include "gps/pvt_state_intf.h"
#include "kernel/nvm_intf.h"
#include "map/db/mdb_sys_intf.h"
#include "mapview/mpm_ctrl_intf.h"
#include "nav/nav_intf.h"
#include "platform/plat_thread.h"
#include "screens/settings/cdp_guidance_intf.h"
#include "search/fnd_intf.h"
#include "services/csm_intf.h"
#include "text/syc_region_intf.h"
#include "text/syc_settings.h"
#include "text/uni_char.h"
#include "traffic/trf_intf.h"
#include "ui/cdp_intf.h"
#include "userdata/udb_intf.h"
#include "voice/vpm_intf.h"

namespace {

// Task names that post() addresses with APP_post_task_event.
constexpr char16_t kPvt[] = u"PVT main";
constexpr char16_t kNav[] = u"NAV main";
constexpr char16_t kPrx[] = u"PRX main";
constexpr char16_t kTrk[] = u"TRK main";
constexpr char16_t kIop[] = u"IOP main";
constexpr char16_t kMmp[] = u"MMP main";
constexpr char16_t kFcd[] = u"FCD main";

// Event bits posted to those tasks; a report posts 0x100, 0x200 or 0x400 depending on its case.
constexpr uint32_t kEvt100 = 0x100;
constexpr uint32_t kEvt200 = 0x200;
constexpr uint32_t kEvt400 = 0x400;

// Kind of every map-view command and control here.
constexpr int kViewKind = 5;
// Kind of the guidance voice events.
constexpr uint16_t kVoiceKind = 5;
// Byte of reports 47-49 sent without data.
constexpr uint8_t kDefaultPage = 5;
// Speed above which the fast-travel notice is shown (m/s), and its mode.
constexpr float kFastTravelSpeed = 15.0f;
// Travel mode compared with CDP_get_travel_mode in report 271.
constexpr uint8_t kTravelModeFast = 4;

// Set by report 129 and cleared only by SYC_report_reset; read through SYC_maps_ready.
std::atomic<bool> g_maps_ready{false};
// Set by report 174 and consumed once by SYC_take_route_layer_flag.
std::atomic<bool> g_route_layer{false};
// Recomputed on each report 388.
std::atomic<bool> g_alt_distance_style{false};
// Keeps the fast-travel notice to once until SYC_report_reset.
std::atomic<bool> g_fast_travel_shown{false};

// The notice text of report 252: appended by the map database's notice
// check, taken by the pages that show it, on other threads.
plat::CriticalSection& notice_lock() {
  // A function-local static, constructed on first use. C++ makes that construction safe when
  // reports from several threads arrive at once.
  static plat::CriticalSection cs;
  return cs;
}
// Must only be touched while notice_lock() is held.
std::u16string& notice_text() {
  static std::u16string text;
  return text;
}

// ---- data of a report -------------------------------------------------------------

uint8_t data_byte(const void* data, uint8_t if_null = 0) {
  // Reads the first byte of the report's data. Without data it answers if_null, e.g. kDefaultPage
  // for reports 47-49.
  return data != nullptr ? *static_cast<const uint8_t*>(data) : if_null;
}
// memcpy reads data without assuming alignment. Null data gives 0.
uint16_t data_u16(const void* data) {
  uint16_t v = 0;
  if (data != nullptr) std::memcpy(&v, data, sizeof v);
  return v;
}
uint32_t data_u32(const void* data) {
  uint32_t v = 0;
  if (data != nullptr) std::memcpy(&v, data, sizeof v);
  return v;
}
// The four 32-bit words of a report's record (zero without data).
struct Words {
  // Zero-initialised, so a report without data yields four zero words.
  uint32_t w[4] = {};
};
Words data_words(const void* data) {
  Words out;
  // Copies exactly 16 bytes, so the data of reports that use it must be at least that long.
  if (data != nullptr) std::memcpy(out.w, data, sizeof out.w);
  return out;
}

// ---- reactions ----------------------------------------------------------------------

void post(const char16_t* task, uint32_t bits) { APP_post_task_event(task, bits); }
void notify(uint32_t code) { CDP_post_notification(code); }
void notify_param(uint32_t code, uintptr_t parameter) { CDP_post_notification_param(code, parameter); }
// Every map-view control here uses kind 5 and passes the report's data pointer unchanged.
void control(int command, const void* data) { MPM_ctrl_varargs(command, kViewKind, data); }

// Map-view command 85 with the marker record {0, point}.
void marker(uint16_t point_id) {
  // Only point_id is set here. Callers pass NAV_NO_POINT to clear the marker or the current stop
  // point to show it.
  MPM_marker_record record;
  record.point_id = point_id;
  MPM_ctrl_command(85, kViewKind, -1, &record, 0);
}

// Queues a guidance voice event of kind 5 with the given number.
void say(uint8_t event_number) {
  VPM_voice_event event;
  event.kind = kVoiceKind;
  event.number = event_number;
  VPM_say_event(&event);
}

// Table 3: the guidance prompt of a filtered report; -1 none. Reports 185
// and 186 say nothing while the GPS is off.
int prompt_of(int32_t id) {
  // Example: 185 answers 15 with the GPS on and -1 with it off. The filter then says nothing but
  // still posts guidance notification 16.
  switch (id) {
    case 178: return 0;
    case 179: return 6;
    case 180: return 1;
    case 182:
    case 194: return 10;
    case 183: return 11;
    case 184: return 12;
    case 185:
    case 186: return SYC_get_gps_mode() == SYC_GPS_OFF ? -1 : (id == 185 ? 15 : 16);
    case 187: return 17;
    case 188: return 18;
    case 189: return 28;
    default: return -1;
  }
}

// Table 4: the guidance page notification of a filtered report.
void guidance_page(int32_t id) {
  // 183 first sends map-view command 29 with a zeroed marker record, then notification 12.
  switch (id) {
    case 176: notify(15); break;
    case 178:
    case 179: notify(13); break;
    case 182:
    case 194: notify(14); break;
    case 183: {
      MPM_marker_record record;  // first byte 0
      MPM_ctrl_command(29, kViewKind, -1, &record, 0);
      notify(12);
      break;
    }
    case 185:
    case 186: notify(16); break;
    case 196: CDP_set_status_flag(36); break;
    default: break;
  }
}

// The UI status flag that reports 206-217 clear (and 218-229 set).
uint32_t guidance_flag(int32_t clear_id) {
  // Reports 218-229 reuse this table through id - 12. For example 219 maps to 207 (flag 58) and
  // 222 to 210 (flag 45).
  switch (clear_id) {
    case 206: return 42;
    case 209: return 39;
    case 210: return 45;
    case 211: return 43;
    case 213: return 44;
    case 214: return 17;
    case 215: return 21;
    default: return 58;  // 207, 208, 212, 216, 217
  }
}

// Ids 174, 178-180, 182-189 and 192-194 hold the settings flush before their reaction runs. 176,
// 181, 190 and 191 do not.
bool holds_flush(int32_t id) {
  return id == 174 || (id >= 178 && id <= 180) || (id >= 182 && id <= 189) ||
         (id >= 192 && id <= 194);
}

// Report 252: the text and a line feed after the notice so far.
void append_notice(const void* data) {
  // Null data adds nothing. Each text is appended with its own line feed, so two reports "A" and
  // "B" leave "A\nB\n".
  if (data == nullptr) return;
  const auto* text = static_cast<const char16_t*>(data);
  plat::CsGuard hold(notice_lock());
  notice_text().append(text, static_cast<size_t>(UNI_str_len(text)));
  notice_text().push_back(u'\n');
}

// Report 388: the alternate distance style holds for voice language 14 with
// a distance unit of miles, feet or yards, region choice 2 and a voice file
// of version 230 or more.
void alt_distance_style(const void* data) {
  // The first 16 bits of the data hold the voice language. The region choice stays 0, and the
  // style false, until SYC_region_init has installed its source.
  const uint8_t unit = SYC_get_unit(SYC_UNIT_DISTANCE);
  const bool style = data != nullptr && data_u16(data) == 14 && (unit == 10 || unit == 7 || unit == 58) &&
                     SYC_get_region_choice() == 2 && VPM_get_voice_version() >= 230;
  g_alt_distance_style.store(style);
}

// Table 2: the first-stage switch.
void first_stage_switch(int32_t id, const void* data) {
  // Runs only for reports that SYC_report_filter did not handle.
  switch (id) {
    case 21:
      if (data_u32(data) == 1) post(kPvt, kEvt200);
      break;
    case 28:
      if (data_byte(data) == 1) post(kNav, kEvt200);
      break;
    case 47: {
      // A page byte from the data, or 5 without data, is both notified and passed to the API
      // server.
      const uint8_t page = data_byte(data, kDefaultPage);
      notify_param(1, page);
      VekAPI_note_page_drawn(page);
      break;
    }
    case 48: notify_param(2, data_byte(data, kDefaultPage)); break;
    case 49: notify_param(20, data_byte(data, kDefaultPage)); break;
    case 129:
      // Maps-ready is set before the view is invalidated and notices are raised, so code they
      // trigger already sees the maps as ready.
      g_maps_ready.store(true);
      MPM_invalidate_all(0);
      control(6, nullptr);
      if (data_byte(data) != 0) MDB_reset_code_pages();
      TRF_clear_events();
      notify(23);
      FND_maps_built();
      MDB_raise_due_notices();
      break;
    case 132:
      post(kPrx, kEvt200);
      control(32, data);
      notify_param(24, data_u16(data));
      break;
    case 133:
      control(33, data);
      post(kPrx, kEvt200);
      notify_param(25, data_u16(data));
      NAV_point_changed(data_u16(data));
      break;
    case 134:
      control(34, data);
      post(kPrx, kEvt200);
      notify_param(25, data_u16(data));
      if (data_u16(data) == NAV_get_target_point_id()) NAV_target_deleted();
      break;
    case 136:
      control(19, data);
      notify(17);
      break;
    case 138:
      // Only when the changed route is the active one and navigation is recalculating is the route
      // reloaded. Navigation stops if the reload leaves the state off.
      if (data_byte(data) == NAV_get_route_id() && NAV_get_state() == NAV_STATE_RECALCULATE) {
        NAV_reload_route();
        if (NAV_get_state() == NAV_STATE_OFF) NAV_stop_navigation();
      }
      control(21, data);
      notify(17);
      post(kPrx, kEvt400);
      break;
    case 139:
      control(22, data);
      notify(17);
      post(kPrx, kEvt400);
      if (data_byte(data) == NAV_get_route_id()) NAV_stop_navigation();
      break;
    case 140: control(30, data); break;
    case 142: control(29, data); break;
    case 165: {
      // Any byte other than 1 is sent as 0.
      const uint8_t flag = data_byte(data) == 1 ? 1 : 0;
      MPM_ctrl_command(32, kViewKind, -1, &flag, 0);
      break;
    }
    case 248: {
      FND_notify_rec record;
      const Words w = data_words(data);
      // Copies the report's four words into the search notification record.
      std::memcpy(record.words, w.w, sizeof record.words);
      FND_notify_all(&record);
      break;
    }
    case 252: append_notice(data); break;
    case 374: case 375: case 376: case 377: case 378: case 379: case 380: case 381:
      PRX_on_report(id, data);
      break;
    case 388: alt_distance_style(data); break;
    // The data pointer itself is passed as the notification parameter, not the value it points to.
    case 467: notify_param(42, reinterpret_cast<uintptr_t>(data)); break;
    case 468: notify(49); break;
    case 469:
      if (data_byte(data) != 0) {
        notify(46);
      } else {
        notify_param(45, reinterpret_cast<uintptr_t>(data));
      }
      break;
    case 476:
      MMP_set_flag(0);
      NAV_set_flag(0);
      break;
    case 477:
      MMP_set_flag(1);
      NAV_set_flag(1);
      break;
    case 506:
      // Posts notification 66 only while no friend alert is pending, and marks one pending.
      if (CDP_GetFriendAlertPending() == 0) {
        CDP_SetFriendAlertPending(1);
        notify(66);
      }
      break;
    case 507: notify(67); break;
    case 508: notify(68); break;
    case 509: notify(69); break;
    default: break;
  }
}

// The second stage: reports raised without data through SYC_dispatch.
void second_stage(int32_t id) {
  // Reached only through SYC_dispatch, after the first stage has run for the same id with null
  // data.
  switch (id) {
    case 3: SYC_set_gps_mode(SYC_GPS_OFF); break;
    case 11: {
      SYC_save_settings();
      const uint8_t base = SYC_get_unit(SYC_UNIT_ALTITUDE_BASE);
      MDB_set_metric_units(base == 9 || base == 11);
      control(31, nullptr);
      notify(9);
      break;
    }
    case 25: post(kPvt, kEvt200); break;
    case 26:
      PVT_store_gps_setting(0);
      SYC_set_gps_mode(SYC_get_gps_mode());
      notify(8);
      break;
    case 27:
      // When the signal state is already 1, nothing happens, including no notification.
      if (PVT_get_signal_state() == 1) break;
      PVT_set_signal_state(2);
      CDP_set_status_flag(7);
      if (CDP_is_foreground() && NAV_get_state() != NAV_STATE_OFF) say(13);
      TRK_force_point();
      post(kTrk, kEvt200);
      post(kNav, kEvt200);
      notify(5);
      VekAPI_broadcast_change(2);
      break;
    case 28:
      // The fix state is compared as a signed 16-bit value. Any state above 1 makes this report do
      // nothing.
      if (static_cast<int16_t>(PVT_get_fix_state()) > 1) break;
      TRK_force_point();
      post(kNav, kEvt200);
      post(kTrk, kEvt200);
      CDP_clear_status_flag(7);
      notify(5);
      PVT_set_signal_state(3);
      VekAPI_broadcast_change(1);
      break;
    case 31: notify(37); break;
    case 32:
      post(kIop, kEvt200);
      post(kMmp, kEvt100);
      break;
    case 34: post(kIop, kEvt100); break;
    case 54: control(10, nullptr); break;
    case 88: control(26, nullptr); break;
    case 89: control(27, nullptr); break;
    case 91: CDP_set_status_flag(18); break;
    case 111:
    case 112:
      // The store is thrown away; modules holding copies of its records
      // read them again.
      NVM_discard_all(id == 111 ? 1 : 0);
      GEO_init_settings();
      GEO_start();
      break;
    case 236: CDP_set_status_flag(22); break;
    case 240:
      MDB_store_flags();
      MPM_ctrl_command(23, kViewKind, -1, nullptr, 0);
      NAV_save_state();
      TRK_store_settings();
      SYC_save_settings();
      NVM_request_flush();
      break;
    case 244: CDP_set_status_flag(23); break;
    case 246:
      if (MDB_all_products_enabled()) CDP_set_status_flag(5);
      break;
    case 271: {
      notify(4);
      post(kNav, kEvt100);
      post(kPrx, kEvt100);
      post(kTrk, kEvt100);
      post(kFcd, kEvt100);
      float speed = 0.0f;
      // The notice needs fast mode, a speed reading above 15 m/s and a first exchange. The
      // exchange lets only one thread see false, so notification 63 is posted once until
      // SYC_report_reset.
      if (CDP_get_travel_mode() == kTravelModeFast && PVT_get_speed(&speed) && speed > kFastTravelSpeed &&
          !g_fast_travel_shown.exchange(true)) {
        notify(63);
      }
      VekAPI_broadcast_change(0);
      break;
    }
    case 402:
    case 403: post(kPrx, kEvt200); break;
    case 457: case 458: case 459: case 460:
      // Reports 457-460 become parameters 0-3.
      notify_param(38, static_cast<uintptr_t>(id - 457));
      break;
    default: break;
  }
}

}  // namespace

// True means the report is fully handled here and SYC_dispatch_with_data skips the first-stage
// switch.
bool SYC_report_filter(int32_t id, const void* data) {
  switch (id) {
    case 46:
      marker(NAV_NO_POINT);
      control(0, nullptr);
      return true;
    case 174:
      control(10, nullptr);
      notify(17);
      notify(17);
      g_route_layer.store(true);
      return true;
    case 175:
      marker(NAV_NO_POINT);
      return true;
    case 176: case 178: case 179: case 182: case 183: case 184: case 185: case 186: case 187:
    case 188: case 189: case 194: case 195: case 196: case 197: case 198: {
      const int event = prompt_of(id);
      if (event >= 0) say(static_cast<uint8_t>(event));
      guidance_page(id);
      return true;
    }
    case 180:
      marker(NAV_get_current_stop_point());
      CSM_send_location_update();
      say(1);
      return true;
    case 181: case 205: case 230: case 231:
      return true;
    case 190:
    case 232:
      if (data_byte(data) != 0) {
        CDP_clear_status_flag(34);
        CDP_set_status_flag(35);
      } else {
        CDP_clear_status_flag(35);
        CDP_set_status_flag(34);
      }
      marker(NAV_NO_POINT);
      return true;
    case 191:
    case 233: {
      const Words w = data_words(data);
      CDP_post_guidance_alert(w.w);
      marker(NAV_NO_POINT);
      return true;
    }
    case 192:
    case 234:
      CDP_clear_status_flag(35);
      CDP_clear_status_flag(34);
      CDP_post_guidance_state(data_byte(data));
      return true;
    case 193:
    case 235: {
      const Words w = data_words(data);
      CDP_post_guidance_info(w.w);
      return true;
    }
    case 200:
      NAV_rename_point(static_cast<const NAV_rename_rec*>(data));
      return true;
    case 203:
      CDP_route_to_stop(255);
      return true;
    case 204:
      CDP_route_to_stop(data_u16(data));
      return true;
    default:
      break;
  }
  // Ranges come after the switch, so ids handled above never reach them.
  if (id >= 206 && id <= 217) {
    CDP_clear_status_flag(guidance_flag(id));
    return true;
  }
  if (id >= 218 && id <= 229) {
    CDP_set_status_flag(guidance_flag(id - 12));
    return true;
  }
  return false;
}

int SYC_dispatch_with_data(int32_t id, const void* data) {
  // The API hook sees every report, including those the filter handles, before any reaction runs.
  VekAPI_on_report(id, data);
  // The flush hold comes before the filter because most ids it holds are handled by the filter.
  if (holds_flush(id)) NVM_hold_flush();
  // Both paths return 0; the result does not show whether a reaction ran.
  if (SYC_report_filter(id, data)) return 0;
  first_stage_switch(id, data);
  return 0;
}

int SYC_dispatch(int32_t id) {
  // The second stage runs even when the filter handled the id, e.g. 174 in both the filter and the
  // first stage's id range.
  SYC_dispatch_with_data(id, nullptr);
  second_stage(id);
  return 0;
}

bool SYC_maps_ready() { return g_maps_ready.load(); }

std::u16string SYC_take_notice_text() {
  // Swapping under the lock hands over all text appended so far and leaves the store empty for the
  // next notice.
  plat::CsGuard hold(notice_lock());
  std::u16string out;
  out.swap(notice_text());
  return out;
}

// Answers true once per report 174, since the flag is cleared in the same step.
bool SYC_take_route_layer_flag() { return g_route_layer.exchange(false); }

bool SYC_get_alt_distance_style() { return g_alt_distance_style.load(); }

// The flags are cleared without the lock; only the notice text needs it.
void SYC_report_reset() {
  g_maps_ready.store(false);
  g_route_layer.store(false);
  g_alt_distance_style.store(false);
  g_fast_travel_shown.store(false);
  plat::CsGuard hold(notice_lock());
  notice_text().clear();
}
