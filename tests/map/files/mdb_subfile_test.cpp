// Sub-file handles and the cached byte reader: the extension table and the
// map database's disks, reads, seeks and windows, the memory-image mode,
// and the cached reader's fills and seeks.
#include <gtest/gtest.h>

#include <climits>
#include <map>

#include "map/db/mdb_map_records.h"
#include "map/files/mdb_subfile.h"
#include "map_files_sandbox.h"

namespace {

using vektest::Bytes;
constexpr int32_t kIndexMap = INT32_MIN;  // 0x80000000: the first search-index map
using namespace vektest::img;

// A map database with one map (index 0x00000001) whose sub-files lie on
// disk 0 (and its NOD and DEM on disk 99), a product style file on disk 0,
// and one search-index map 0x80000000 on disk 0.
struct FakeMaps {
  static const MDB_map_record* record(int32_t idx) {
    static const MDB_map_record r{{0, 0, 0, 0, 99, 99, 0}};
    return idx == 1 ? &r : nullptr;
  }
  static const MDB_index_entry* index_entry(uint32_t id) {
    static const MDB_index_entry e{0, 0};
    return id == 0x80000000u ? &e : nullptr;
  }
  static bool is_index(uint32_t id) { return id == 0x80000000u; }
  static const MDB_style_entry* style(int32_t idx) {
    static const MDB_style_entry s{0};
    return (idx & 0xFF000000) == 0 ? &s : nullptr;
  }
  static constexpr MDB_map_record_services services{record, index_entry, is_index, style};
};

class MdbSubfile : public vektest::MapFilesSandbox {
 protected:
  void SetUp() override {
    MapFilesSandbox::SetUp();
    MDB_map_record_services_ptr = &FakeMaps::services;
    Image im;
    Partition p0, p1;
    p0.files = {make_file("M1.TRE", tre_), make_file("M1.GMP", Bytes(10, 'G')), make_file("M1.LBL", Bytes(20, 'L')),
                make_file("M1.NET", Bytes(30, 'N')), make_file("M1.RGN", Bytes(40, 'R')),
                make_file("M1.SRT", Bytes(50, 'S')), make_file("M1.MDR", Bytes(60, 'M')),
                make_file("M1.TYP", Bytes(70, 'Y')), make_file("PLAIN", Bytes(5, 'P'))};
    p1.files = {make_file("M1.NOD", Bytes(80, 'O')), make_file("M1.DEM", Bytes(90, 'D'))};
    im.partitions = {p0, p1};
    mount_base(write_image(im));
  }
  void TearDown() override {
    MDB_map_record_services_ptr = nullptr;
    MapFilesSandbox::TearDown();
  }
  Bytes tre_ = pattern_bytes("tre", 300);
};

TEST_F(MdbSubfile, ExtensionsChooseTheDisk) {
  struct Case {
    int32_t map;
    const char* name;
    int rc;
    size_t size;
  } cases[] = {
      {1, "M1.TRE", 0, 300}, {1, "m1.gmp", 0, 10}, {1, "M1.LBL", 0, 20}, {1, "M1.NET", 0, 30},
      {1, "M1.RGN", 0, 40},  {1, "M1.SRT", 0, 50}, {1, "M1.NOD", 0, 80}, {1, "M1.DEM", 0, 90},
      {1, "M1.TYP", 0, 70},  {kIndexMap, "M1.MDR", 0, 60}, {kIndexMap, "M1.SRT", 0, 50},
      {kIndexMap, "M1.TRE", 1, 0},   // an index map has no tree
      {2, "M1.TRE", 1, 0},            // no such map
      {1, "M1.XYZ", 1, 0},            // "0:"-less name with an unknown extension
      {1, "0:PLAIN", 0, 5},           // no extension: the name carries its disk
      {1, "M1.MDR", 1, 0},            // not an index map: no index entry
  };
  for (const auto& c : cases) {
    MDB_subfile sf;
    EXPECT_EQ(MDB_subfile_open(c.map, &sf, c.name), c.rc) << c.name;
    if (c.rc != 0) continue;
    EXPECT_TRUE(MDB_subfile_is_open(sf.ptr, sf.mode));
    EXPECT_EQ(MDB_subfile_seek(sf.ptr, sf.mode, 0, 2), static_cast<int32_t>(c.size)) << c.name;
    EXPECT_EQ(MDB_subfile_close(&sf), 0);
    EXPECT_FALSE(MDB_subfile_is_open(sf.ptr, sf.mode));
    EXPECT_EQ(MDB_subfile_close(&sf), 1);
  }
  // An unknown extension in a memory-image handle fails at once.
  MDB_subfile mem;
  mem.mode = MDB_MODE_MEMORY;
  EXPECT_EQ(MDB_subfile_open(1, &mem, "0:PLAIN"), 1);
  EXPECT_EQ(mem.ptr, nullptr);
}

TEST_F(MdbSubfile, ReadSeekTellWindow) {
  MDB_subfile sf;
  ASSERT_EQ(MDB_subfile_open(1, &sf, "M1.TRE"), 0);
  Bytes got(10);
  ASSERT_EQ(MDB_subfile_read(sf.ptr, sf.mode, 100, got.data(), 10), 0);
  EXPECT_EQ(got, Bytes(tre_.begin() + 100, tre_.begin() + 110));
  EXPECT_EQ(MDB_subfile_tell(sf.ptr, sf.mode), 110);
  ASSERT_EQ(MDB_subfile_read(sf.ptr, sf.mode, -1, got.data(), 10), 0);  // from the position
  EXPECT_EQ(got, Bytes(tre_.begin() + 110, tre_.begin() + 120));
  EXPECT_EQ(MDB_subfile_read(sf.ptr, sf.mode, 295, got.data(), 10), 1);  // past the end
  EXPECT_EQ(MDB_subfile_seek(sf.ptr, sf.mode, -10, 2), 290);
  EXPECT_EQ(MDB_subfile_seek(sf.ptr, sf.mode, 5, 1), 295);
  EXPECT_EQ(MDB_subfile_seek(sf.ptr, sf.mode, 7, 0), 7);
  const uint8_t* a = nullptr;
  uint32_t index = 0;
  EXPECT_EQ(MDB_subfile_window(sf.ptr, sf.mode, &a, &index), 293u);
  EXPECT_EQ(index, 8u);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(*a, tre_[7]);
  MDB_subfile_seek(sf.ptr, sf.mode, 0, 2);
  EXPECT_EQ(MDB_subfile_window(sf.ptr, sf.mode, &a, nullptr), 0u);
  EXPECT_EQ(a, nullptr);
  for (uint32_t bad : {1u, 3u, 7u}) {
    EXPECT_FALSE(MDB_subfile_is_open(sf.ptr, bad));
    EXPECT_EQ(MDB_subfile_read(sf.ptr, bad, 0, got.data(), 1), 1);
    EXPECT_EQ(MDB_subfile_seek(sf.ptr, bad, 0, 0), -1);
    EXPECT_EQ(MDB_subfile_tell(sf.ptr, bad), -1);
    EXPECT_EQ(MDB_subfile_window(sf.ptr, bad, &a, nullptr), 0u);
  }
  MDB_subfile_close(&sf);
  EXPECT_EQ(MDB_subfile_read(sf.ptr, sf.mode, 0, got.data(), 1), 1);  // closed
}

TEST_F(MdbSubfile, MemoryImageModeStaysInsideTheImage) {
  Bytes image = pattern_bytes("img", 64);
  MDB_mem_image& rec = MDB_mem_image_record();
  rec.words[0] = 64;
  rec.address = image.data();
  rec.uses = 2;
  Bytes got(8);
  EXPECT_TRUE(MDB_subfile_is_open(image.data(), MDB_MODE_MEMORY));
  EXPECT_EQ(MDB_subfile_read(image.data(), MDB_MODE_MEMORY, 56, got.data(), 8), 0);
  EXPECT_EQ(got, Bytes(image.begin() + 56, image.end()));
  EXPECT_EQ(MDB_subfile_read(image.data(), MDB_MODE_MEMORY, 57, got.data(), 8), 1);
  EXPECT_EQ(MDB_subfile_read(image.data(), MDB_MODE_MEMORY, -1, got.data(), 1), 1);
  Bytes other(8);
  EXPECT_EQ(MDB_subfile_read(other.data(), MDB_MODE_MEMORY, 0, got.data(), 1), 1);  // not the image
  EXPECT_EQ(MDB_subfile_seek(image.data(), MDB_MODE_MEMORY, 12, 2), 12);
  EXPECT_EQ(MDB_subfile_tell(image.data(), MDB_MODE_MEMORY), 0);
  MDB_subfile sf{image.data(), MDB_MODE_MEMORY};
  EXPECT_EQ(MDB_subfile_close(&sf), 0);
  EXPECT_EQ(sf.ptr, nullptr);
  EXPECT_EQ(rec.uses, 1u);
  MDB_mem_image_release(image.data());  // the last user: the record is cleared
  EXPECT_EQ(rec.address, nullptr);
  EXPECT_EQ(rec.words[0], 0u);
}

TEST_F(MdbSubfile, CachedReaderFillsAndSeeks) {
  MDB_subfile sf;
  ASSERT_EQ(MDB_subfile_open(1, &sf, "M1.TRE"), 0);
  uint8_t buf[255];
  MDB_cache c{};
  ASSERT_EQ(MDB_cache_init(&c, sf.ptr, sf.mode, 0, buf, 1000), 0);
  EXPECT_EQ(c.size, 255);
  EXPECT_EQ(c.index, 255);
  EXPECT_EQ(c.end, 300);
  EXPECT_EQ(MDB_subfile_tell(sf.ptr, sf.mode), 300);  // init moved the position to the end

  Bytes got(300);
  ASSERT_EQ(MDB_cache_read(&c, got.data(), 255), 0);  // first fill: 255 bytes
  EXPECT_EQ(c.load, 255);
  ASSERT_EQ(MDB_cache_read(&c, got.data() + 255, 45), 0);  // second: 45 into 210..254
  EXPECT_EQ(c.load, 300);
  EXPECT_EQ(Bytes(buf + 210, buf + 255), Bytes(tre_.begin() + 255, tre_.end()));
  EXPECT_EQ(got, tre_);

  // Back by 10 inside the last fill: the same bytes again, no new fill.
  ASSERT_EQ(MDB_cache_seek(&c, 290), 0);
  EXPECT_EQ(c.load, 300);
  Bytes again(10);
  ASSERT_EQ(MDB_cache_read(&c, again.data(), 10), 0);
  EXPECT_EQ(again, Bytes(tre_.begin() + 290, tre_.end()));
  // One byte at the end fails.
  uint8_t one = 0;
  EXPECT_EQ(MDB_cache_read(&c, &one, 1), 1);
  // A seek outside the last fill empties the cache and reads from there.
  ASSERT_EQ(MDB_cache_seek(&c, 17), 0);
  EXPECT_EQ(c.index, c.size);
  ASSERT_EQ(MDB_cache_read(&c, &one, 1), 0);
  EXPECT_EQ(one, tre_[17]);

  // A small cache delivers a long run across many fills.
  uint8_t small[7];
  MDB_cache s{};
  ASSERT_EQ(MDB_cache_init(&s, sf.ptr, sf.mode, 3, small, 7), 0);
  Bytes run(297);
  ASSERT_EQ(MDB_cache_read(&s, run.data(), 297), 0);
  EXPECT_EQ(run, Bytes(tre_.begin() + 3, tre_.end()));
  MDB_subfile_close(&sf);
  EXPECT_EQ(MDB_cache_init(&s, sf.ptr, sf.mode, 0, small, 7), 1);  // not open
}

}  // namespace
