// The sector cache: its sizes, the least-recently-released replacement, a
// cache with every entry in use, hits, and dropping a slot's sectors on
// remount.
#include <gtest/gtest.h>

#include <vector>

#include "map_files_sandbox.h"

namespace {

using vektest::Bytes;
using namespace vektest::img;

class FilCache : public vektest::MapFilesSandbox {
 protected:
  // Mounts a one-file image whose data fills sectors 4.. of slot 0.
  void mount_data() { mount_base(simple_image({make_file("D.RGN", pattern_bytes("d", 40 * 512))})); }

  // A handle of disk 0 for driving the cache by partition-relative sector.
  static FIL_file handle() {
    FIL_file f{};
    f.disk = 0;
    return f;
  }
};

TEST_F(FilCache, SizesAfterStart) {
  uint32_t free_count = 0, in_use = 1, idle = 1;
  FIL_cache_counts(&free_count, &in_use, &idle);
  EXPECT_EQ(free_count, 4292u);
  EXPECT_EQ(in_use, 0u);
  EXPECT_EQ(idle, 0u);
}

TEST_F(FilCache, LeastRecentlyReleasedGoesFirst) {
  mount_data();
  // A cache of three entries makes the order visible.
  std::vector<uint8_t> buffers(3 * 512);
  std::vector<uint8_t> entry_mem(3 * FIL_cache_entry_size());
  std::vector<FIL_cache_entry*> buckets(4);
  FIL_cache_setup(reinterpret_cast<FIL_cache_entry*>(entry_mem.data()), 3, buffers.data(), 2, buckets.data());
  FIL_reset();
  FIL_remount_slot(0, true, nullptr);  // FIL_reset cleared the disks
  ASSERT_TRUE(FIL_disk_mounted(0));

  FIL_file a = handle(), b = handle(), c = handle();
  auto touch = [](FIL_file& f, uint32_t sector) {
    ASSERT_EQ(FIL_get_sector(&f, sector, true), FIL_OK);
    ASSERT_EQ(FIL_release_sector(&f, false), FIL_OK);
  };
  touch(a, 10);  // released first
  touch(b, 11);
  touch(c, 12);
  uint32_t free_count = 0, in_use = 0, idle = 0;
  FIL_cache_counts(&free_count, &in_use, &idle);
  EXPECT_EQ(std::make_tuple(free_count, in_use, idle), std::make_tuple(0u, 0u, 3u));

  touch(a, 10);  // a hit: 10 is now the most recently released
  touch(b, 13);  // evicts 11, the oldest release
  EXPECT_TRUE(FIL_cache_holds(0, 10));
  EXPECT_FALSE(FIL_cache_holds(0, 11));
  EXPECT_TRUE(FIL_cache_holds(0, 12));
  EXPECT_TRUE(FIL_cache_holds(0, 13));
  touch(c, 14);  // evicts 12
  EXPECT_FALSE(FIL_cache_holds(0, 12));

  // The buffer handed out holds the sector's bytes.
  FIL_file d = handle();
  ASSERT_EQ(FIL_get_sector(&d, 5, true), FIL_OK);
  const Bytes data = pattern_bytes("d", 40 * 512);
  EXPECT_EQ(Bytes(d.buffer, d.buffer + 512), Bytes(data.begin() + 512, data.begin() + 1024));

  // Every entry in use: the next sector cannot be had.
  ASSERT_EQ(FIL_get_sector(&a, 20, true), FIL_OK);
  ASSERT_EQ(FIL_get_sector(&b, 21, true), FIL_OK);
  FIL_file e = handle();
  EXPECT_EQ(FIL_get_sector(&e, 22, true), FIL_ERR);
  FIL_cache_counts(&free_count, &in_use, &idle);
  EXPECT_EQ(in_use, 3u);
  // Two holders of one sector share its entry.
  ASSERT_EQ(FIL_get_sector(&e, 20, true), FIL_OK);
  EXPECT_EQ(e.buffer, a.buffer);
  for (FIL_file* f : {&a, &b, &d, &e}) FIL_release_sector(f, false);
  FIL_cache_counts(&free_count, &in_use, &idle);
  EXPECT_EQ(std::make_tuple(free_count, in_use, idle), std::make_tuple(0u, 0u, 3u));

  // A remount drops the slot's sectors.
  FIL_remount_slot(0, false, nullptr);
  FIL_cache_counts(&free_count, &in_use, &idle);
  EXPECT_EQ(std::make_tuple(free_count, in_use, idle), std::make_tuple(3u, 0u, 0u));
  FIL_init();  // back to the container's own cache before this one goes away
}

TEST_F(FilCache, RepeatedReadsHitTheCache) {
  mount_data();
  Bytes got;
  ASSERT_EQ(read_whole("0:D.RGN", &got), FIL_OK);
  FIL_reset_stats();
  ASSERT_EQ(read_whole("0:D.RGN", &got), FIL_OK);
  FIL_stats st{};
  FIL_get_stats(&st);
  EXPECT_EQ(st.image_reads, 0u);
  EXPECT_EQ(st.cache_misses, 0u);
  EXPECT_GE(st.cache_hits, 40u);
  uint32_t in_use = 1;
  FIL_cache_counts(nullptr, &in_use, nullptr);
  EXPECT_EQ(in_use, 0u);  // closed handles hold nothing
}

}  // namespace
