// Recording fakes of the neighbouring subsystems the system services call
// (API server, map view, UI toolkit, GPS position task, user data,
// navigation, voice guidance, search engine, settings screens, traffic,
// connected services, map database, the task directory, the time-difference
// format). One FakeServices object installs itself in every interface for
// its lifetime and writes each reaction into one ordered log, so a test
// sees which reactions ran and in what order. Queries are not logged; their
// answers are the public fields below.
//
// Log entries, one per call:
//   "api.report 263"  "api.page 5"  "api.change 2"
//   "mpm.ctrl 10" (no data) / "mpm.ctrl 32 data"  "mpm.cmd 85 marker 65535"
//   "mpm.cmd 32 flag 1"  "mpm.cmd 23"  "mpm.invalidate"
//   "ui.notify 17"  "ui.notify 1(5)"  "ui.set 35"  "ui.clear 34"  "ui.friend 1"
//   "pvt.signal 2"  "pvt.gps_setting 0"  "pvt.mode_changed"  "pvt.week10 903"
//   "pvt.week 1927"  "pvt.tow 3600"  "pvt.refresh"  "hwm.set_time 12345"
//   "trk.force"  "trk.store"
//   "nav.stop"  "nav.reload"  "nav.point_changed 7"  "nav.target_deleted"
//   "nav.rename 1 5 6"  "nav.save"  "nav.flag 0"  "mmp.flag 0"  "prx.report 374"
//   "vpm.say 15"  "fnd.notify 1 2 3 4"  "fnd.maps_built"
//   "cdp.state 3"  "cdp.info 1 2 3 4"  "cdp.alert 1 2 3 4"  "cdp.route_to_stop 255"
//   "trf.clear"  "csm.update"  "mdb.code_pages"  "mdb.notices"  "mdb.metric 1"
//   "mdb.store_flags"  "post PVT main 0x200"  "geo.td 22 1 3 0 0"
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "api/server/vekapi_intf.h"
#include "app/app_tasks_intf.h"
#include "geo/geo_td_intf.h"
#include "gps/pvt_state_intf.h"
#include "map/db/mdb_sys_intf.h"
#include "mapview/mpm_ctrl_intf.h"
#include "nav/nav_intf.h"
#include "screens/settings/cdp_guidance_intf.h"
#include "search/fnd_intf.h"
#include "services/csm_intf.h"
#include "traffic/trf_intf.h"
#include "ui/cdp_intf.h"
#include "userdata/udb_intf.h"
#include "voice/vpm_intf.h"

namespace vektest {

class FakeServices : public VekAPI_least_services,
                     public MPM_ctrl_least_services,
                     public CDP_least_services,
                     public PVT_state_least_services,
                     public UDB_least_services,
                     public NAV_least_services,
                     public VPM_least_services,
                     public FND_least_services,
                     public CDP_guidance_least_services,
                     public TRF_least_services,
                     public CSM_least_services,
                     public MDB_sys_least_services,
                     public APP_task_directory,
                     public GEO_td_services {
 public:
  FakeServices();
  ~FakeServices() override;
  FakeServices(const FakeServices&) = delete;
  FakeServices& operator=(const FakeServices&) = delete;

  // The log so far, and clearing it.
  std::vector<std::string> log() const;
  void clear();
  // Entries of the log that start with prefix.
  std::vector<std::string> log_of(const std::string& prefix) const;

  // Puts every answer below back to its default.
  void reset_answers();

  // Called (outside the log lock) for every report the API hook sees.
  std::function<void(int32_t id, const void* data)> on_report_hook;

  // Answers of the queries.
  uint8_t nav_state = NAV_STATE_OFF;
  uint8_t nav_route_id = NAV_NO_ROUTE;
  uint16_t nav_target_point = NAV_NO_POINT;
  uint16_t nav_current_stop_point = NAV_NO_POINT;
  // States navigation goes through on reload_route (next state afterwards).
  uint8_t nav_state_after_reload = NAV_STATE_OFF;
  int32_t fix_state = 1;
  bool has_speed = false;
  float speed = 0.0f;
  int32_t signal_state = 0;  // set_signal_state changes it
  bool foreground = false;
  uint8_t travel_mode = 0;
  uint8_t friend_pending = 0;  // set_friend_alert_pending changes it
  uint32_t voice_version = 0;
  bool products_enabled = false;

  // ---- the interfaces ----
  void on_report(int32_t id, const void* data) override;
  void note_page_drawn(uint8_t page) override;
  void broadcast_change(int type) override;
  void ctrl_varargs(int command, int kind, const void* data) override;
  void ctrl_command(int command, int kind, int page, const void* argument, int flags) override;
  void invalidate_all(int flags) override;
  void post_notification(uint32_t code) override;
  void post_notification_param(uint32_t code, uintptr_t parameter) override;
  void set_status_flag(uint32_t id) override;
  void clear_status_flag(uint32_t id) override;
  uint8_t get_friend_alert_pending() override;
  void set_friend_alert_pending(uint8_t value) override;
  bool is_foreground() override;
  uint8_t get_travel_mode() override;
  int32_t get_fix_state() override;
  bool get_speed(float* out) override;
  int32_t get_signal_state() override;
  void set_signal_state(int32_t state) override;
  void store_gps_setting(uint8_t value) override;
  void gps_mode_changed() override;
  void set_gps_week(int32_t week10) override;
  void set_gps_week_number(int32_t week) override;
  void set_gps_time_of_week(int32_t tow) override;
  void refresh_time(int flags) override;
  void set_system_time(uint32_t seconds) override;
  void force_point() override;
  void store_settings() override;
  uint8_t get_state() override;
  uint8_t get_route_id() override;
  uint16_t get_target_point_id() override;
  uint16_t get_current_stop_point() override;
  void stop_navigation() override;
  void reload_route() override;
  void point_changed(uint16_t point_id) override;
  void target_deleted() override;
  void rename_point(const NAV_rename_rec& record) override;
  void save_state() override;
  void set_flag(uint8_t flag) override;
  void mmp_set_flag(uint8_t flag) override;
  void prx_on_report(int32_t id, const void* data) override;
  void say_event(const VPM_voice_event& event) override;
  uint32_t get_voice_version() override;
  void notify_all(const FND_notify_rec& record) override;
  void maps_built() override;
  void post_guidance_state(uint8_t state) override;
  void post_guidance_info(const uint32_t words[4]) override;
  void post_guidance_alert(const uint32_t words[4]) override;
  void route_to_stop(uint16_t stop) override;
  void clear_events() override;
  void send_location_update() override;
  void reset_code_pages() override;
  int raise_due_notices() override;
  void set_metric_units(bool metric) override;
  void store_flags() override;
  bool all_products_enabled() override;
  void post_event(const char16_t* task_name, uint32_t bits) override;
  void set_chain(uint8_t chain, uint8_t station1, uint8_t station2, float offset1, float offset2) override;

 private:
  void add(std::string entry);
  mutable std::mutex mutex_;
  std::vector<std::string> log_;
};

// A record-table report as a test sees it: the id, the table and the slot
// number the data pointed to when it was raised.
struct TableReport {
  int32_t id;
  const void* table;
  uint16_t slot;
  bool operator==(const TableReport&) const = default;
};

// Collects the record-table reports (263-266) that pass the API hook of a
// FakeServices.
class TableReportRecorder {
 public:
  explicit TableReportRecorder(FakeServices& fake);
  ~TableReportRecorder();
  std::vector<TableReport> reports() const;
  void clear();
 private:
  FakeServices& fake_;
  mutable std::mutex mutex_;
  std::vector<TableReport> seen_;
};

}  // namespace vektest
