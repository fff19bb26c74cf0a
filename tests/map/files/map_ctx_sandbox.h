// The fixture of the open-map tests: the container sandbox with a stand-in
// record of installed maps, a stand-in elevation reader whose answer a test
// sets, and a helper that mounts an image of written map sub-files as the
// base map (slot 0, so disk 0 and map indices 0x000000nn).
#pragma once
#include <cstring>
#include <memory>
#include <vector>

#include "fixtures/map_writer.h"
#include "map/files/mdb_map_ctx.h"
#include "map_files_sandbox.h"
#include "mapview/dem_open_intf.h"
#include "support/fake_map_records.h"

namespace vektest {

// Answers a set code and counts its calls.
class FakeDemReader : public DEM_open_services {
 public:
  int code = 0;
  int calls = 0;
  int read_header(MDB_map_ctx*, int) override {
    ++calls;
    return code;
  }
};

class MapCtxSandbox : public MapFilesSandbox {
 protected:
  void SetUp() override {
    MapFilesSandbox::SetUp();
    if (HasFatalFailure()) return;
    records_ = std::make_unique<FakeMapRecords>();
    DEM_set_open_services(&dem_);
    ctx_ = MDB_map_ctx{};
  }
  void TearDown() override {
    MDB_close_map(&ctx_);
    DEM_set_open_services(nullptr);
    records_.reset();
    MapFilesSandbox::TearDown();
  }

  // Mounts the files as the base map's only partition.
  void mount(const std::vector<img::SubFile>& files) { mount_base(img::simple_image(files)); }

  static void add(std::vector<img::SubFile>& to, const std::vector<img::SubFile>& more) {
    to.insert(to.end(), more.begin(), more.end());
  }

  FakeMapRecords& records() { return *records_; }

  // Whether every sub-file handle of the context is closed.
  static bool all_closed(const MDB_map_ctx& c) {
    const MDB_subfile* hs[] = {&c.tre, &c.rgn, &c.lbl, &c.net, &c.net2, &c.nod.file[0], &c.nod.file[1],
                               &c.srt.sf, &c.dem.file};
    for (const MDB_subfile* h : hs)
      if (h->ptr != nullptr) return false;
    return true;
  }

  std::unique_ptr<FakeMapRecords> records_;
  FakeDemReader dem_;
  MDB_map_ctx ctx_{};
};

}  // namespace vektest
