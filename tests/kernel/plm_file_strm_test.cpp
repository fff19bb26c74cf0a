// The raw file stream: open flags (access, create, at end), exact reads and
// writes, size, close and delete, and the assertions of misuse.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "kernel/plm_file_strm.h"
#include "kernel/tsk_except.h"
#include "platform/plat_fault.h"
#include "support/kernel_sandbox.h"

namespace {

class PlmFileStream : public vektest::KernelSandbox {
 protected:
  void TearDown() override {
    PLM_file_strm_close(stream_.handle);
    vektest::KernelSandbox::TearDown();
  }
  int open(const char* path, uint32_t flags) {
    PLM_file_strm_close(stream_.handle);
    return PLM_file_strm_open(&stream_, path, flags);
  }
  PLM_FileStream stream_;
};

TEST_F(PlmFileStream, OpenFlags) {
  write_file(u"\\Kelvor\\a.dat", "old content");
  struct Case {
    const char* path;
    uint32_t flags;
    int ok;
    uint32_t size_after;  // of the file once opened
  } cases[] = {
      {"\\Kelvor\\a.dat", PLM_STRM_READ, 1, 11},
      {"\\Kelvor\\missing.dat", PLM_STRM_READ, 0, 0},          // must exist without 0x08
      {"\\Kelvor\\missing.dat", PLM_STRM_READ_WRITE, 0, 0},
      {"\\Kelvor\\a.dat", PLM_STRM_CREATE | PLM_STRM_READ_WRITE, 1, 0},  // replaced
      {"\\New\\b.dat", PLM_STRM_CREATE | PLM_STRM_READ_WRITE, 1, 0},     // folder made
  };
  for (const Case& c : cases) {
    EXPECT_EQ(open(c.path, c.flags), c.ok) << c.path << " " << c.flags;
    if (!c.ok) {
      EXPECT_EQ(stream_.handle, nullptr);
      continue;
    }
    uint32_t size = 99;
    EXPECT_EQ(PLM_file_strm_sz(stream_.handle, &size), 1);
    EXPECT_EQ(size, c.size_after) << c.path;
  }
  EXPECT_TRUE(file_exists(u"\\New\\b.dat"));
}

TEST_F(PlmFileStream, ReadsAndWritesExactCounts) {
  ASSERT_EQ(open("\\Kelvor\\c.dat", PLM_STRM_CREATE | PLM_STRM_READ_WRITE), 1);
  EXPECT_EQ(PLM_file_strm_wrt(stream_.handle, "0123456789", 10), 1);
  PLM_file_strm_close(stream_.handle);
  stream_.handle = nullptr;
  EXPECT_EQ(read_file(u"\\Kelvor\\c.dat"), "0123456789");

  // At the end after opening: the first read has no data.
  char buf[16] = {};
  ASSERT_EQ(open("\\Kelvor\\c.dat", PLM_STRM_READ | PLM_STRM_AT_END), 1);
  EXPECT_EQ(PLM_file_strm_rd(stream_.handle, buf, 1), 0);

  // Reading 10 bytes with 6 left fails, and the 6 bytes are consumed.
  ASSERT_EQ(open("\\Kelvor\\c.dat", PLM_STRM_READ), 1);
  EXPECT_EQ(PLM_file_strm_rd(stream_.handle, buf, 4), 1);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(PLM_file_strm_rd(stream_.handle, buf, 10), 0);
  EXPECT_EQ(std::string(buf, 6), "456789");
  EXPECT_EQ(PLM_file_strm_rd(stream_.handle, buf, 1), 0);

  // Write access added to read: the file is written where the stream stands.
  ASSERT_EQ(open("\\Kelvor\\c.dat", PLM_STRM_READ | PLM_STRM_WRITE | PLM_STRM_AT_END), 1);
  EXPECT_EQ(PLM_file_strm_wrt(stream_.handle, "AB", 2), 1);
  PLM_file_strm_close(stream_.handle);
  stream_.handle = nullptr;
  EXPECT_EQ(read_file(u"\\Kelvor\\c.dat"), "0123456789AB");
}

TEST_F(PlmFileStream, FailedWriteAndSizeAreLogged) {
  write_file(u"\\Kelvor\\ro.dat", "x");
  ASSERT_EQ(open("\\Kelvor\\ro.dat", PLM_STRM_READ), 1);
  EXPECT_EQ(PLM_file_strm_wrt(stream_.handle, "data", 4), 0);
  ASSERT_EQ(open("\\Kelvor\\full.dat", PLM_STRM_CREATE | PLM_STRM_READ_WRITE), 1);
  plat::fault_plan(plat::Fault::Write, 1);  // this write fails, the log's does not
  EXPECT_EQ(PLM_file_strm_wrt(stream_.handle, "data", 4), 0);
  plat::fault_clear_all();
  uint32_t size = 0;
  EXPECT_EQ(PLM_file_strm_sz(nullptr, &size), 0);
  std::string log = error_log();
  const std::regex write_error(R"(PLM_file_strm_wrt: Error \d+ writing 4 bytes to file\.\r\n)");
  EXPECT_EQ(std::distance(std::sregex_iterator(log.begin(), log.end(), write_error), std::sregex_iterator()), 2)
      << log;
  EXPECT_TRUE(std::regex_search(log, std::regex(R"(PLM_file_strm_sz: Error \(\d+\) getting size from file\.\r\n)")));
}

TEST_F(PlmFileStream, DeleteAndCloseOfNothing) {
  write_file(u"\\Kelvor\\d.dat", "x");
  EXPECT_EQ(PLM_file_delete("\\Kelvor\\d.dat"), 1);
  EXPECT_FALSE(file_exists(u"\\Kelvor\\d.dat"));
  EXPECT_EQ(PLM_file_delete("\\Kelvor\\d.dat"), 0);
  PLM_file_strm_close(nullptr);  // the "not open" handle is left alone
}

TEST_F(PlmFileStream, MisuseIsFatal) {
  EXPECT_THROW(PLM_file_strm_open(nullptr, "\\Kelvor\\a.dat", PLM_STRM_READ), TSK_assertion);
  EXPECT_THROW(open(std::string(300, 'p').c_str(), PLM_STRM_READ), TSK_assertion);
  EXPECT_THROW(open(nullptr, PLM_STRM_READ), TSK_assertion);
  EXPECT_EQ(stream_.handle, nullptr);
  std::string log = error_log();
  EXPECT_NE(log.find("ERROR: Assert failed at PLM_FileStream : 187"), std::string::npos);
  EXPECT_NE(log.find("ERROR: Assert failed at PLM_FileStream : 207"), std::string::npos);
}

}  // namespace
