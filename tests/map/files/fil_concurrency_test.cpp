// Several readers at once, as map drawing, search and routing read: every
// thread opens and reads sub-files of a fixed and a dynamic image through
// the shared sector cache and sees exactly its files' bytes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "map/files/mdb_bits.h"
#include "map/files/mdb_subfile.h"
#include "map_files_sandbox.h"

namespace {

using vektest::Bytes;
using namespace vektest::img;

class FilConcurrent : public vektest::MapFilesSandbox {};

TEST_F(FilConcurrent, ReadersOnSeveralThreadsSeeTheirOwnData) {
  std::vector<SubFile> files;
  for (int i = 0; i < 12; ++i)
    files.push_back(make_file("F" + std::to_string(i) + ".RGN", pattern_bytes("f" + std::to_string(i), 700 + 911 * i)));
  add_card(u"SD");
  write_file(u"\\SD\\System\\KMAPBMAP.IMG", str(simple_image(files, 1)));
  write_file(u"\\SD\\Map\\d.img", str(simple_image(files, 0)));
  FIL_load_all();
  ASSERT_TRUE(FIL_disk_mounted(0));
  ASSERT_TRUE(FIL_disk_mounted(5));

  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 15; ++round) {
        const int i = (t * 5 + round) % 12;
        const std::string disk = (round + t) % 2 ? "5:" : "0:";
        FIL_file* f = nullptr;
        if (FIL_open(&f, (disk + files[i].name).c_str(), FIL_NO_ENTRY) != FIL_OK) {
          ++bad;
          continue;
        }
        Bytes got(f->size);
        if (FIL_read(f, got.data(), f->size) != FIL_OK || got != files[i].data) ++bad;
        // The bit reader over the same handle, from the middle on.
        MDB_bits b{};
        const uint32_t start = f->size / 2;
        if (MDB_bits_open(f, MDB_MODE_FILE, start, 0, &b) != 0) ++bad;
        for (uint32_t off = start; off + 1 <= f->size && off < start + 600; ++off) {
          uint32_t v = 0;
          if (MDB_bits_get(&b, &v, 8) != 0 || v != files[i].data[off]) {
            ++bad;
            break;
          }
        }
        FIL_close(f);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
  uint32_t in_use = 1;
  FIL_cache_counts(nullptr, &in_use, nullptr);
  EXPECT_EQ(in_use, 0u);
}

}  // namespace
