// Storage regions: the open rules and results, reads and sizes of a region
// over a file, regions without a file, the 32-slot limit with reuse of closed
// slots, the 0xFF fill arithmetic, and parallel readers of one region.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "kernel/gfs_rgn.h"
#include "kernel/tsk_except.h"
#include "kernel/tsk_mem.h"
#include "support/kernel_sandbox.h"

namespace {

std::string region_bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + (i >> 8));
  return s;
}

class GfsRgn : public vektest::KernelSandbox {
 protected:
  void SetUp() override {
    KernelSandbox::SetUp();
    GFS_powerup();
    write_file(u"\\System\\r1000.bin", region_bytes(1000));
  }
  void TearDown() override {
    GFS_powerdown();
    KernelSandbox::TearDown();
  }
};

TEST_F(GfsRgn, OpenResults) {
  EXPECT_EQ(GFS_rgn_open(1, 51, u"0:/System/r1000.bin"), GFS_RGN_OPENED);
  EXPECT_EQ(GFS_rgn_open(1, 51, u"0:/System/r1000.bin"), GFS_RGN_ALREADY_OPEN);
  EXPECT_NE(GFS_rgn_get_file(51), nullptr);
  // Absent file, absent folder: open without a file.
  EXPECT_EQ(GFS_rgn_open(1, 52, u"0:/System/none.bin"), GFS_RGN_NO_FILE);
  EXPECT_EQ(GFS_rgn_open(1, 53, u"0:/Nowhere/none.bin"), GFS_RGN_NO_FILE);
  EXPECT_EQ(GFS_rgn_open(1, 53, u"0:/System/r1000.bin"), GFS_RGN_ALREADY_OPEN);
  // No card at all: "1:" expands to nothing, the region is open and empty.
  EXPECT_EQ(GFS_rgn_open(1, 54, u"1:/System/r.bin"), GFS_RGN_NO_FILE);
  // A folder cannot be opened as a file: failure, the region stays absent.
  EXPECT_EQ(GFS_rgn_open(1, 55, u"0:/System"), GFS_RGN_FAILED);
  EXPECT_EQ(GFS_rgn_open(1, 55, u"0:/System"), GFS_RGN_FAILED);
  EXPECT_EQ(GFS_rgn_open(1, 55, u"0:/System/r1000.bin"), GFS_RGN_OPENED);
  // Region numbers outside 0..254 and null paths are refused.
  EXPECT_EQ(GFS_rgn_open(1, 255, u"0:/System/r1000.bin"), GFS_RGN_FAILED);
  EXPECT_EQ(GFS_rgn_open(1, 0xFFFFFFFF, u"0:/System/r1000.bin"), GFS_RGN_FAILED);
  EXPECT_EQ(GFS_rgn_open(1, 56, nullptr), GFS_RGN_FAILED);
}

TEST_F(GfsRgn, ReadOnlyFileOpensForReading) {
  write_file(u"\\System\\ro.bin", "read only");
  ASSERT_EQ(GFS_set_attributes(u"0:/System/ro.bin", GFS_ATTR_READ_ONLY), GFS_OK);
  ASSERT_EQ(GFS_rgn_open(1, 7, u"0:/System/ro.bin"), GFS_RGN_OPENED);
  char buf[9];
  EXPECT_EQ(GFS_rgn_read(7, 0, 9, buf), 9u);
  EXPECT_EQ(std::string(buf, 9), "read only");
}

TEST_F(GfsRgn, ReadsAndSizesOfAFileRegion) {
  const std::string content = region_bytes(1000);
  ASSERT_EQ(GFS_rgn_open(1, 51, u"0:/System/r1000.bin"), GFS_RGN_OPENED);
  EXPECT_EQ(GFS_rgn_get_size(51, 1), 1000u);
  EXPECT_EQ(GFS_rgn_get_size(51, 0), 512u);  // whole blocks plus no extra size
  struct Case {
    uint32_t offset, length, want;
  } cases[] = {
      {0, 1000, 1000}, {10, 20, 20},   {990, 10, 10},          {600, 100, 100},  // inside
      {900, 200, 100}, {999, 5, 1},                                           // past the end
      {1000, 10, 0},   {5000, 10, 0},  {0xFFFFFFF0u, 0x20, 0}, {0, 0, 0},
  };
  std::vector<char> buf(4096);
  for (const Case& c : cases) {
    std::fill(buf.begin(), buf.end(), '\x55');
    uint32_t len = std::min<uint32_t>(c.length, 4096);
    EXPECT_EQ(GFS_rgn_read(51, c.offset, len, buf.data()), c.want) << c.offset << "+" << c.length;
    if (c.want) {
      EXPECT_EQ(std::string(buf.data(), c.want), content.substr(c.offset, c.want)) << c.offset;
    }
  }
  EXPECT_EQ(GFS_rgn_read(51, 0, 10, nullptr), 0u);
  // The region's file is the one opened, under its path.
  TSK_mem_handle p = nullptr;
  ASSERT_EQ(GFS_get_path(GFS_rgn_get_file(51), &p), GFS_OK);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(TSK_mem_lock(p))), u"/System/r1000.bin");
  TSK_mem_unlock(p);
  TSK_mem_free(&p);
}

TEST_F(GfsRgn, RegionsWithoutFileAndNeverOpened) {
  ASSERT_EQ(GFS_rgn_open(1, 52, u"0:/System/none.bin"), GFS_RGN_NO_FILE);
  char buf[16];
  for (uint32_t n : {52u, 60u, 254u, 255u, 100000u}) {
    EXPECT_EQ(GFS_rgn_read(n, 0, 16, buf), 0u) << n;
    EXPECT_EQ(GFS_rgn_get_size(n, 1), 0u) << n;
    EXPECT_EQ(GFS_rgn_get_size(n, 0), 0u) << n;
    EXPECT_EQ(GFS_rgn_get_file(n), nullptr) << n;
  }
  GFS_rgn_close(60);      // not open: nothing
  GFS_rgn_close(100000);  // out of range: nothing
}

TEST_F(GfsRgn, CloseMakesTheRegionAbsent) {
  ASSERT_EQ(GFS_rgn_open(1, 51, u"0:/System/r1000.bin"), GFS_RGN_OPENED);
  GFS_rgn_close(51);
  EXPECT_EQ(GFS_rgn_get_file(51), nullptr);
  char buf[4];
  EXPECT_EQ(GFS_rgn_read(51, 0, 4, buf), 0u);
  // The file is closed: it can be replaced, and the region opens on it again.
  write_file(u"\\System\\r1000.bin", "NEW!");
  ASSERT_EQ(GFS_rgn_open(1, 51, u"0:/System/r1000.bin"), GFS_RGN_OPENED);
  EXPECT_EQ(GFS_rgn_read(51, 0, 4, buf), 4u);
  EXPECT_EQ(std::string(buf, 4), "NEW!");
  GFS_powerdown();
  EXPECT_EQ(GFS_rgn_get_file(51), nullptr);
}

TEST_F(GfsRgn, ThirtyTwoSlotsAndClosedSlotsAreReused) {
  for (uint32_t n = 0; n < GFS_RGN_SLOTS; ++n)
    ASSERT_EQ(GFS_rgn_open(1, n, u"0:/System/r1000.bin"), GFS_RGN_OPENED) << n;
  EXPECT_THROW(GFS_rgn_open(1, 200, u"0:/System/r1000.bin"), TSK_assertion);
  EXPECT_EQ(GFS_rgn_get_file(200), nullptr);
  EXPECT_NE(error_log().find("gfs_rgn : 373"), std::string::npos);
  // The table semaphore was given back: a close and an open still work, and
  // a closed slot serves new regions again and again.
  for (uint32_t round = 0; round < 3 * GFS_RGN_SLOTS; ++round) {
    uint32_t victim = round % GFS_RGN_SLOTS;
    GFS_rgn_close(victim);
    ASSERT_EQ(GFS_rgn_open(1, 100 + round % 100, u"0:/System/none.bin"), GFS_RGN_NO_FILE) << round;
    GFS_rgn_close(100 + round % 100);
    ASSERT_EQ(GFS_rgn_open(1, victim, u"0:/System/r1000.bin"), GFS_RGN_OPENED) << round;
  }
  EXPECT_THROW(GFS_rgn_open(1, 201, u"0:/System/r1000.bin"), TSK_assertion);
}

TEST(GfsRgnFill, FillCoversTheRequestBetweenFileEndAndAllocation) {
  struct Case {
    uint32_t offset, length;
    uint64_t file_size, allocated;
    uint32_t want;
  } cases[] = {
      {0, 100, 1000, 1024, 0},       // inside the file
      {900, 200, 1000, 1024, 24},    // runs past the file, stops at the allocation
      {900, 50, 1000, 1024, 0},      // ends inside the file
      {1000, 10, 1000, 1024, 10},    // wholly in the fill
      {1010, 100, 1000, 1024, 14},
      {1024, 10, 1000, 1024, 0},     // at the allocation's end
      {2000, 10, 1000, 1024, 0},     // past it
      {900, 200, 1000, 512, 0},      // allocation not larger than the file
      {0, 16, 0, 0, 0},              // no file, no allocation
      {0, 16, 0, 8, 8},
      {0xFFFFFFF0u, 0x20, 0, uint64_t{1} << 33, 0x20},  // offset + length past 32 bits
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0x100000000ull, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GFS_rgn_fill_count(c.offset, c.length, c.file_size, c.allocated), c.want)
        << c.offset << "+" << c.length << " size " << c.file_size << " alloc " << c.allocated;
}

// Readers of one region at different offsets: each seek and read pair is
// atomic under the region's semaphore, so every reader sees its own bytes.
TEST_F(GfsRgn, ParallelReadersSeeTheirOwnBytes) {
  const std::string content = region_bytes(64 * 1024);
  const std::string small = region_bytes(1000);
  write_file(u"\\System\\big.bin", content);
  ASSERT_EQ(GFS_rgn_open(1, 9, u"0:/System/big.bin"), GFS_RGN_OPENED);
  ASSERT_EQ(GFS_rgn_open(1, 10, u"0:/System/r1000.bin"), GFS_RGN_OPENED);
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      char buf[256];
      for (int i = 0; i < 300; ++i) {
        uint32_t n = t == 3 ? 10 : 9;
        uint32_t off = static_cast<uint32_t>((t * 4099 + i * 211) % (n == 9 ? 60000 : 700));
        const std::string& src = n == 9 ? content : small;
        if (GFS_rgn_read(n, off, sizeof buf, buf) != sizeof buf ||
            std::string(buf, sizeof buf) != src.substr(off, sizeof buf))
          ++bad;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
