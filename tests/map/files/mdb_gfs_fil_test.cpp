// Map sub-files held as plain files: positioned reads, reads at the current
// position, seeks from each origin, tell, and the fatal assertion for a
// handle of another mode.
#include <gtest/gtest.h>

#include "kernel/tsk_except.h"
#include "map/files/mdb_gfs_fil.h"
#include "support/kernel_sandbox.h"

namespace {

class MdbGfsFil : public vektest::KernelSandbox {
 protected:
  void SetUp() override {
    KernelSandbox::SetUp();
    if (HasFatalFailure()) return;
    GFS_powerup();
    write_file(u"\\plain.bin", "0123456789ABCDEF");
    ASSERT_EQ(GFS_open(u"0:\\plain.bin", GFS_OPEN_READ, &file_), GFS_OK);
  }
  void TearDown() override {
    if (file_) GFS_close(file_);
    GFS_powerdown();
    KernelSandbox::TearDown();
  }
  std::string read_at(uint32_t low, int32_t high, uint32_t n, int* rc, uint32_t mode = MDB_MODE_PLAIN) {
    std::string s(n, '\0');
    *rc = MDB_file_read_at(file_, mode, low, high, s.data(), n);
    return s;
  }
  GFS_handle file_ = nullptr;
};

TEST_F(MdbGfsFil, ReadSeekTell) {
  int rc = 1;
  EXPECT_EQ(read_at(4, 0, 3, &rc), "456");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(MDB_file_tell(file_, MDB_MODE_PLAIN), 7);
  EXPECT_EQ(read_at(0, -1, 2, &rc), "78");  // a negative high word: the current position
  EXPECT_EQ(rc, 0);
  read_at(14, 0, 4, &rc);  // past the end
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(MDB_file_seek(file_, MDB_MODE_PLAIN, 2, 0, 0), 2);
  EXPECT_EQ(MDB_file_seek(file_, MDB_MODE_PLAIN, 3, 0, 1), 5);
  EXPECT_EQ(MDB_file_seek(file_, MDB_MODE_PLAIN, uint32_t(-1), -1, 2), 15);
  EXPECT_EQ(MDB_file_tell(file_, 0), -1);
  EXPECT_EQ(MDB_file_tell(file_, 2), -1);
}

TEST_F(MdbGfsFil, OtherModesAreFatal) {
  EXPECT_THROW(MDB_file_seek(file_, 0, 0, 0, 0), TSK_assertion);
  EXPECT_THROW(MDB_file_close(file_, 2), TSK_assertion);
  EXPECT_EQ(MDB_file_close(file_, MDB_MODE_PLAIN), 0);
  file_ = nullptr;
  EXPECT_NE(error_log().find("mdb_gfs_fil"), std::string::npos);
}

}  // namespace
