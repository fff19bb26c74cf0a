// The program's entry: picks the device root, starts the kernel, adopts the
// main thread as the task "ZidoroZoz", writes the power-up banner to the
// trace, starts the settings store, the UI texts, the system settings,
// geodesy and the file layer, and shuts down in order. The application shell replaces the middle
// part as it grows.
#include <cstdio>
#include <cstring>
#include <string>

#include "geo/geo_datum.h"
#include "kernel/dbg_trace.h"
#include "kernel/gfs_intf.h"
#include "kernel/kvr_version.h"
#include "kernel/nvm_intf.h"
#include "kernel/tsk_ctrl.h"
#include "map/files/mdb_place.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"
#include "platform/plat_types.h"
#include "text/syc_settings.h"
#include "text/txt_lang.h"

namespace {

TSK_user_data g_main_task_data{u"ZidoroZoz"};

void usage() {
  std::fprintf(stderr, "usage: vek [--root FOLDER] [options]\n");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--root") == 0) {
      if (i + 1 >= argc) {
        usage();
        return 2;
      }
      plat::root_set(argv[++i]);
    } else if (std::strcmp(argv[i], "--help") == 0) {
      usage();
      return 0;
    }
  }
  // A new device root starts empty.
  if (!plat::root_create()) {
    std::fprintf(stderr, "vek: cannot create the device root %s\n", plat::root_get().c_str());
    return 1;
  }
  plat::crash_handler_install(&TSK_report_crash);

  // Application initialisation: task layer, banner, settings store.
  TSK_init();
  KVR_powerup_banner();
  // Instance initialisation: the trace file named in the registry opens
  // before the main thread registers itself as a task.
  DBG_trace_open_configured();
  TSK_Setup(&g_main_task_data);
  NVM_powerup();
  // The language manager: language files from "A:/Windows/", then the
  // built-in texts and the product region's language.
  TXT_init();
  TXT_scan_language_files();
  TXT_select_language(0);
  // Power-up phase 1 and 2 of the subsystems built so far.
  SYC_init();
  NVM_upgrade_records();
  GEO_init_settings();
  GFS_powerup();
  MDB_place_powerup();
  TSK_clear_error_text();
  NVM_start_hook();
  GEO_start();

  DBG_trace_w(u"VekNav: device root %s", plat::from_utf8(plat::root_get()).c_str());

  // Power-down in about the reverse order; the task layer ends last.
  GFS_powerdown();
  NVM_powerdown();
  TXT_shutdown();
  TSK_shutdown();
  DBG_trace_close();
  return 0;
}
