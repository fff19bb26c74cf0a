// The fixture of the road-address and house-number stream tests: a map
// files sandbox with one container file ("ADDR.NET" on the base map) whose
// bytes a test appends block by block, then mounts and reads through a
// sub-file handle, as the readers read a map's NET sub-file.
#pragma once
#include <cstdint>

#include "map/files/fil_intf.h"
#include "map/files/mdb_subfile.h"
#include "map_files_sandbox.h"

namespace vektest {

class AddrFileSandbox : public MapFilesSandbox {
 protected:
  void TearDown() override {
    if (file_) FIL_close(file_);
    file_ = nullptr;
    MapFilesSandbox::TearDown();
  }

  // Appends the bytes to the file (before open_file) and answers their offset.
  uint32_t add(const Bytes& bytes) {
    const auto at = static_cast<uint32_t>(data_.size());
    data_.insert(data_.end(), bytes.begin(), bytes.end());
    return at;
  }
  uint32_t size() const { return static_cast<uint32_t>(data_.size()); }

  // Mounts the file and opens it; handle() reads it from then on.
  void open_file() {
    img::Image im;
    img::Partition p;
    p.files = {img::make_file("ADDR.NET", data_.empty() ? Bytes{0} : data_)};
    im.partitions = {p};
    mount_base(img::write_image(im));
    ASSERT_EQ(FIL_open(&file_, "0:ADDR.NET", FIL_NO_ENTRY), FIL_OK);
  }
  MDB_subfile handle() const { return MDB_subfile{file_, MDB_MODE_FILE}; }

 private:
  Bytes data_;
  FIL_file* file_ = nullptr;
};

}  // namespace vektest
