// The fixture of the map-container tests: a kernel sandbox with the file
// layer's regions and the container started (FIL_init), and helpers that put
// images written by the image writer onto the device and storage cards.
#pragma once
#include <string>

#include "fixtures/img_writer.h"
#include "kernel/gfs_intf.h"
#include "kernel/gfs_rgn.h"
#include "map/files/fil_init_dyn_maps.h"
#include "map/files/fil_intf.h"
#include "support/kernel_sandbox.h"
#include "text/txt_text.h"

namespace vektest {

class MapFilesSandbox : public KernelSandbox {
 protected:
  void SetUp() override {
    KernelSandbox::SetUp();
    if (HasFatalFailure()) return;
    GFS_powerup();
    FIL_init();
  }
  void TearDown() override {
    FIL_shutdown();
    GFS_powerdown();
    TXT_reset();
    KernelSandbox::TearDown();
  }

  static std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

  // Writes the image as the base map of card "SD" ("\SD\System\KMAPBMAP.IMG"),
  // loads all slots and checks that slot 0 mounted.
  void mount_base(const Bytes& image, bool expect_mounted = true) {
    if (plat::storage_cards().empty()) add_card(u"SD");
    write_file(u"\\SD\\System\\KMAPBMAP.IMG", str(image));
    FIL_load_all();
    ASSERT_EQ(FIL_disk_mounted(0), expect_mounted);
  }

  // Opens "K:NAME" and reads the whole file.
  static int read_whole(const std::string& name, Bytes* out) {
    FIL_file* f = nullptr;
    int rc = FIL_open(&f, name.c_str(), FIL_NO_ENTRY);
    if (rc != FIL_OK) return rc;
    out->assign(f->size, 0);
    rc = FIL_read(f, out->data(), f->size);
    FIL_close(f);
    return rc;
  }
};

}  // namespace vektest
