// Recording fakes of the neighbouring subsystems (see fake_services.h).
#include "support/fake_services.h"

#include <cstdio>

#include "kernel/gdb_rec.h"
#include "text/syc_intf.h"
#include "text/syc_report.h"

namespace vektest {

namespace {

// Reports raised through text/syc_intf.h reach the dispatcher (its first
// stage: the facade carries no stage of its own yet).
std::string num(long long v) { return std::to_string(v); }

// Each UTF-16 unit below 128 becomes one char and every other unit becomes '?', including each
// half of a surrogate pair. A null pointer gives an empty string. For example, u"PVT main" gives
// "PVT main".
std::string narrow(const char16_t* s) {
  std::string out;
  for (; s != nullptr && *s != 0; ++s) out.push_back(*s < 128 ? static_cast<char>(*s) : '?');
  return out;
}

// Joins the four words with single spaces, so {1,2,3,4} gives "1 2 3 4". This is the tail of the
// fnd.notify, cdp.info and cdp.alert entries.
std::string words(const uint32_t w[4]) {
  return num(w[0]) + " " + num(w[1]) + " " + num(w[2]) + " " + num(w[3]);
}

// %g drops trailing zeros, so 0.0f gives "0" and 1.5f gives "1.5", as in "geo.td 22 1 3 0 0". 32
// chars are ample for any %g of a float.
std::string fixed(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

}  // namespace

// Installs this one object in each of the fourteen interfaces. The destructor clears them in the
// same order.
FakeServices::FakeServices() {
  VekAPI_set_services(this);
  MPM_set_ctrl_services(this);
  CDP_set_services(this);
  PVT_set_state_services(this);
  UDB_set_services(this);
  NAV_set_services(this);
  VPM_set_services(this);
  FND_set_services(this);
  CDP_set_guidance_services(this);
  TRF_set_services(this);
  CSM_set_services(this);
  MDB_set_sys_services(this);
  APP_set_task_directory(this);
  GEO_set_td_services(this);
}

// Sets every interface back to null, so no interface is left pointing at the destroyed fake.
FakeServices::~FakeServices() {
  VekAPI_set_services(nullptr);
  MPM_set_ctrl_services(nullptr);
  CDP_set_services(nullptr);
  PVT_set_state_services(nullptr);
  UDB_set_services(nullptr);
  NAV_set_services(nullptr);
  VPM_set_services(nullptr);
  FND_set_services(nullptr);
  CDP_set_guidance_services(nullptr);
  TRF_set_services(nullptr);
  CSM_set_services(nullptr);
  MDB_set_sys_services(nullptr);
  APP_set_task_directory(nullptr);
  GEO_set_td_services(nullptr);
}

// Restores the same values as the field initializers in the header. The log and on_report_hook are
// left as they are.
void FakeServices::reset_answers() {
  nav_state = NAV_STATE_OFF;
  nav_route_id = NAV_NO_ROUTE;
  nav_target_point = NAV_NO_POINT;
  nav_current_stop_point = NAV_NO_POINT;
  nav_state_after_reload = NAV_STATE_OFF;
  fix_state = 1;
  has_speed = false;
  speed = 0.0f;
  signal_state = 0;
  foreground = false;
  travel_mode = 0;
  friend_pending = 0;
  voice_version = 0;
  products_enabled = false;
}

// Every logged reaction goes through here under mutex_, so calls from several task threads still
// form one total order.
void FakeServices::add(std::string entry) {
  std::lock_guard<std::mutex> lk(mutex_);
  log_.push_back(std::move(entry));
}

// Returns a copy taken under the lock, so a test can inspect it while tasks keep logging.
std::vector<std::string> FakeServices::log() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return log_;
}

void FakeServices::clear() {
  std::lock_guard<std::mutex> lk(mutex_);
  log_.clear();
}

// Filters a snapshot from log(), so the lock is not held while comparing. compare(0, n, prefix)
// clamps n to the entry's length, so a short entry simply fails to match instead of throwing. An
// empty prefix matches every entry, and "nav." matches "nav.stop" but not "mmp.flag 0".
std::vector<std::string> FakeServices::log_of(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const std::string& e : log()) {
    if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
  }
  return out;
}

// ---- API server ----
void FakeServices::on_report(int32_t id, const void* data) {
  // The report is logged first, and the hook runs after add has released the lock, so a hook may
  // itself log or read the log without deadlocking.
  add("api.report " + num(id));
  if (on_report_hook) on_report_hook(id, data);
}
void FakeServices::note_page_drawn(uint8_t page) { add("api.page " + num(page)); }
void FakeServices::broadcast_change(int type) { add("api.change " + num(type)); }

// ---- map view ----
void FakeServices::ctrl_varargs(int command, int, const void* data) {
  // Records only whether data is present, never its contents: "mpm.ctrl 10" or "mpm.ctrl 32 data".
  add("mpm.ctrl " + num(command) + (data != nullptr ? " data" : ""));
}
void FakeServices::ctrl_command(int command, int, int, const void* argument, int) {
  std::string e = "mpm.cmd " + num(command);
  // Commands 85 and 29 are read as an MPM_marker_record and 32 as a single flag byte. Any other
  // command, or a null argument, logs just the number, e.g. "mpm.cmd 23".
  if (argument != nullptr && (command == 85 || command == 29)) {
    e += " marker " + num(static_cast<const MPM_marker_record*>(argument)->point_id);
  } else if (argument != nullptr && command == 32) {
    e += " flag " + num(*static_cast<const uint8_t*>(argument));
  }
  add(e);
}
void FakeServices::invalidate_all(int) { add("mpm.invalidate"); }

// ---- UI toolkit ----
void FakeServices::post_notification(uint32_t code) { add("ui.notify " + num(code)); }
void FakeServices::post_notification_param(uint32_t code, uintptr_t parameter) {
  add("ui.notify " + num(code) + "(" + num(static_cast<long long>(parameter)) + ")");
}
void FakeServices::set_status_flag(uint32_t id) { add("ui.set " + num(id)); }
void FakeServices::clear_status_flag(uint32_t id) { add("ui.clear " + num(id)); }
uint8_t FakeServices::get_friend_alert_pending() { return friend_pending; }
// Stores the value first, so a later get_friend_alert_pending answers it, then logs it.
void FakeServices::set_friend_alert_pending(uint8_t value) {
  friend_pending = value;
  add("ui.friend " + num(value));
}
bool FakeServices::is_foreground() { return foreground; }
uint8_t FakeServices::get_travel_mode() { return travel_mode; }

// ---- GPS ----
int32_t FakeServices::get_fix_state() { return fix_state; }
// Writes speed only when has_speed is set and 0 otherwise. A null out is tolerated, and the result
// is has_speed either way.
bool FakeServices::get_speed(float* out) {
  if (out != nullptr) *out = has_speed ? speed : 0.0f;
  return has_speed;
}
int32_t FakeServices::get_signal_state() { return signal_state; }
void FakeServices::set_signal_state(int32_t state) {
  signal_state = state;
  add("pvt.signal " + num(state));
}
void FakeServices::store_gps_setting(uint8_t value) { add("pvt.gps_setting " + num(value)); }
void FakeServices::gps_mode_changed() { add("pvt.mode_changed"); }
void FakeServices::set_gps_week(int32_t week10) { add("pvt.week10 " + num(week10)); }
void FakeServices::set_gps_week_number(int32_t week) { add("pvt.week " + num(week)); }
void FakeServices::set_gps_time_of_week(int32_t tow) { add("pvt.tow " + num(tow)); }
void FakeServices::refresh_time(int) { add("pvt.refresh"); }
// Logged under "hwm." rather than "pvt.", so log_of("pvt.") leaves it out.
void FakeServices::set_system_time(uint32_t seconds) { add("hwm.set_time " + num(seconds)); }

// ---- user data ----
void FakeServices::force_point() { add("trk.force"); }
void FakeServices::store_settings() { add("trk.store"); }

// ---- navigation ----
uint8_t FakeServices::get_state() { return nav_state; }
uint8_t FakeServices::get_route_id() { return nav_route_id; }
uint16_t FakeServices::get_target_point_id() { return nav_target_point; }
uint16_t FakeServices::get_current_stop_point() { return nav_current_stop_point; }
void FakeServices::stop_navigation() { add("nav.stop"); }
// The state changes before logging: a test sets nav_state_after_reload beforehand, and get_state
// answers that value from then on.
void FakeServices::reload_route() {
  nav_state = nav_state_after_reload;
  add("nav.reload");
}
void FakeServices::point_changed(uint16_t point_id) { add("nav.point_changed " + num(point_id)); }
void FakeServices::target_deleted() { add("nav.target_deleted"); }
void FakeServices::rename_point(const NAV_rename_rec& r) {
  add("nav.rename " + num(r.route_id) + " " + num(r.old_point) + " " + num(r.new_point));
}
void FakeServices::save_state() { add("nav.save"); }
void FakeServices::set_flag(uint8_t flag) { add("nav.flag " + num(flag)); }
// Logged under "mmp.", so log_of("nav.") does not catch it.
void FakeServices::mmp_set_flag(uint8_t flag) { add("mmp.flag " + num(flag)); }
// Only the id is logged. Unlike on_report, this never reaches on_report_hook.
void FakeServices::prx_on_report(int32_t id, const void*) { add("prx.report " + num(id)); }

// ---- voice ----
void FakeServices::say_event(const VPM_voice_event& event) {
  // An event with kind 5 and word 0 logs just its number. Any other kind or word appends " odd",
  // e.g. "vpm.say 15 odd".
  add("vpm.say " + num(event.number) + (event.kind != 5 || event.word != 0 ? " odd" : ""));
}
uint32_t FakeServices::get_voice_version() { return voice_version; }

// ---- search ----
void FakeServices::notify_all(const FND_notify_rec& record) {
  // A record whose kind is not 6 gets " odd" after its four words, e.g. "fnd.notify 1 2 3 4 odd".
  add("fnd.notify " + words(record.words) + (record.kind != 6 ? " odd" : ""));
}
void FakeServices::maps_built() { add("fnd.maps_built"); }

// ---- settings screens ----
void FakeServices::post_guidance_state(uint8_t state) { add("cdp.state " + num(state)); }
void FakeServices::post_guidance_info(const uint32_t w[4]) { add("cdp.info " + words(w)); }
void FakeServices::post_guidance_alert(const uint32_t w[4]) { add("cdp.alert " + words(w)); }
void FakeServices::route_to_stop(uint16_t stop) { add("cdp.route_to_stop " + num(stop)); }

// ---- traffic, connected services, map database ----
void FakeServices::clear_events() { add("trf.clear"); }
void FakeServices::send_location_update() { add("csm.update"); }
void FakeServices::reset_code_pages() { add("mdb.code_pages"); }
// Always answers -1 after logging.
int FakeServices::raise_due_notices() {
  add("mdb.notices");
  return -1;
}
// The bool is logged as 1 or 0: "mdb.metric 1".
void FakeServices::set_metric_units(bool metric) { add("mdb.metric " + num(metric ? 1 : 0)); }
void FakeServices::store_flags() { add("mdb.store_flags"); }
bool FakeServices::all_products_enabled() { return products_enabled; }

// ---- tasks, time-difference format ----
void FakeServices::post_event(const char16_t* task_name, uint32_t bits) {
  // 16 chars hold "0x", up to eight hex digits of a 32-bit value and the terminator. For example,
  // bits 0x200 for u"PVT main" log "post PVT main 0x200".
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(bits));
  add("post " + narrow(task_name) + " " + hex);
}
// Both offsets go through fixed, so 0.0f logs as "0". The three ids log as plain numbers.
void FakeServices::set_chain(uint8_t chain, uint8_t station1, uint8_t station2, float offset1, float offset2) {
  add("geo.td " + num(chain) + " " + num(station1) + " " + num(station2) + " " + fixed(offset1) + " " +
      fixed(offset2));
}

// ---- record-table reports ----
TableReportRecorder::TableReportRecorder(FakeServices& fake) : fake_(fake) {
  // Replaces any hook already on the fake, and the destructor clears it outright. So one recorder
  // per fake works at a time, and the fake must outlive the recorder.
  fake_.on_report_hook = [this](int32_t id, const void* data) {
    // Ignores ids outside GDB_REPORT_INSERTED..GDB_REPORT_FULL and reports without data. This runs
    // outside the fake's log lock and takes only the recorder's own mutex_.
    if (id < GDB_REPORT_INSERTED || id > GDB_REPORT_FULL || data == nullptr) return;
    const auto* d = static_cast<const GDB_report_data*>(data);
    std::lock_guard<std::mutex> lk(mutex_);
    // The slot value is copied at report time, so later changes to it do not alter the record. A
    // null slot pointer is stored as 0xEEEE instead.
    seen_.push_back(TableReport{id, d->table, d->slot != nullptr ? *d->slot : uint16_t{0xEEEE}});
  };
}

// Clears the hook so the fake never calls into a destroyed recorder.
TableReportRecorder::~TableReportRecorder() { fake_.on_report_hook = nullptr; }

std::vector<TableReport> TableReportRecorder::reports() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return seen_;
}

void TableReportRecorder::clear() {
  std::lock_guard<std::mutex> lk(mutex_);
  seen_.clear();
}

}  // namespace vektest
