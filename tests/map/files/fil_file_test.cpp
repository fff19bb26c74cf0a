// Container files: names, reads across sectors, blocks and directory parts
// in contiguous and scattered layouts, the handle limit, the read span, the
// read-ahead of fixed images, retried reads, and directory entries or
// images that point outside the data.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "map_files_sandbox.h"
#include "platform/plat_clock.h"
#include "platform/plat_fault.h"

namespace {

using vektest::Bytes;
using namespace vektest::img;

class FilFile : public vektest::MapFilesSandbox {
 protected:
  // A partition with small and multi-part files in the given layout.
  static Partition files_partition(uint8_t block_shift, bool scatter) {
    Partition p;
    p.block_shift = block_shift;
    p.scatter = scatter;
    p.files = {make_file("MAP00001.TRE", pattern_bytes("tre", 1000)),
               make_file("MAP00001.RGN", pattern_bytes("rgn", 300000)),  // parts at block shift 0
               make_file("MAP00002.TRE", pattern_bytes("tre2", 511)),
               make_file("EMPTY.LBL", Bytes()),
               make_file("MAP00001.LBL", pattern_bytes("lbl", 4096), 0x02),
               make_file("12345678.MPS", pattern_bytes("mps", 77))};
    return p;
  }
};

TEST_F(FilFile, NamesOpenByPatternAndCase) {
  Image im;
  im.partitions = {files_partition(0, false)};
  mount_base(write_image(im));
  struct Case {
    const char* name;
    int rc;
    const char* stored;  // the entry's name the handle takes
  } cases[] = {
      {"0:MAP00001.TRE", FIL_OK, "MAP00001TRE"},
      {"0:map00001.tre", FIL_OK, "MAP00001TRE"},
      {"0:MaP00001.Lbl", FIL_OK, "MAP00001LBL"},
      {"0:MAP0000?.T?E", FIL_OK, "MAP00001TRE"},  // the first that matches
      {"0:????????.MPS", FIL_OK, "12345678MPS"},
      {"000:MAP00002.TRE", FIL_OK, "MAP00002TRE"},
      {"0:", FIL_OK, "           "},                 // the header-area entry
      {"0:NOFILE.TRE", FIL_ERR_NOT_FOUND, nullptr},
      {"0:MAP00001", FIL_ERR_NOT_FOUND, nullptr},
      {"MAP00001.TRE", FIL_ERR, nullptr},
      {":MAP00001.TRE", FIL_ERR, nullptr},
      {"1234:MAP00001.TRE", FIL_ERR, nullptr},
      {"396:MAP00001.TRE", FIL_ERR, nullptr},
      {"7:MAP00001.TRE", FIL_ERR, nullptr},          // slot 7 holds nothing
      {"0:MAP000001.TRE", FIL_ERR, nullptr},
      {"0:MAP00001.TREE", FIL_ERR, nullptr},
      {"0:MAP*.TRE", FIL_ERR, nullptr},
      {"0:MAP-1.TRE", FIL_ERR, nullptr},
      {"0:MAP.TR.E", FIL_ERR, nullptr},
  };
  for (const auto& c : cases) {
    FIL_file* f = nullptr;
    EXPECT_EQ(FIL_open(&f, c.name, FIL_NO_ENTRY), c.rc) << c.name;
    if (c.rc != FIL_OK) {
      EXPECT_EQ(f, nullptr);
      continue;
    }
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::string(f->name, 11), c.stored) << c.name;
    EXPECT_EQ(FIL_close(f), FIL_OK);  // closing a file that was only read
    EXPECT_EQ(FIL_close(f), FIL_ERR);
  }
  FIL_file* f = nullptr;
  ASSERT_EQ(FIL_open(&f, "0:map00001.lbl", FIL_NO_ENTRY), FIL_OK);
  EXPECT_EQ(f->flags & FIL_FLAG_READ_ONLY, FIL_FLAG_READ_ONLY);
  char name[9];
  ASSERT_EQ(FIL_get_file_name(f, name), FIL_OK);
  EXPECT_STREQ(name, "MAP00001");
  FIL_close(f);
  EXPECT_EQ(FIL_get_file_name(f, name), FIL_ERR);
  EXPECT_EQ(FIL_open(nullptr, "0:MAP00001.TRE", FIL_NO_ENTRY), FIL_ERR);
}

TEST_F(FilFile, ReadsMatchTheDataInEveryLayout) {
  struct Layouts {
    uint8_t shift;
    bool scatter;
    bool packed;
  } layouts[] = {{0, false, false}, {0, true, false}, {3, false, false}, {3, true, false}, {1, false, true}};
  for (const auto& l : layouts) {
    SCOPED_TRACE(testing::Message() << "shift " << int(l.shift) << " scatter " << l.scatter);
    FIL_remount_slot(0, false, nullptr);
    Image im;
    im.partitions = {files_partition(l.shift, l.scatter)};
    im.partitions[0].packed_dir = l.packed;
    mount_base(write_image(im));
    for (const auto& sf : im.partitions[0].files) {
      Bytes got;
      ASSERT_EQ(read_whole("0:" + sf.name, &got), FIL_OK) << sf.name;
      EXPECT_EQ(got, sf.data) << sf.name;
    }
    // Pieces at offsets around sector, block and part boundaries.
    const Bytes& rgn = im.partitions[0].files[1].data;
    FIL_file* f = nullptr;
    ASSERT_EQ(FIL_open(&f, "0:MAP00001.RGN", FIL_NO_ENTRY), FIL_OK);
    for (uint32_t off : {0u, 511u, 512u, 4095u, 122879u, 122880u, 245759u, 299990u}) {
      for (uint32_t n : {1u, 2u, 10u, 513u}) {
        if (off + n > rgn.size()) continue;
        Bytes got(n);
        f->position = off;
        ASSERT_EQ(FIL_read(f, got.data(), n), FIL_OK) << off << "+" << n;
        ASSERT_EQ(got, Bytes(rgn.begin() + off, rgn.begin() + off + n)) << off << "+" << n;
        EXPECT_EQ(f->position, off + n);
      }
    }
    // Past the end: -2, nothing read, the position kept.
    Bytes sentinel(20, 0xEE);
    f->position = 299990;
    EXPECT_EQ(FIL_read(f, sentinel.data(), 11), FIL_ERR_PAST_END);
    EXPECT_EQ(sentinel, Bytes(20, 0xEE));
    EXPECT_EQ(f->position, 299990u);
    f->position = 0xFFFFFFF0u;
    EXPECT_EQ(FIL_read(f, sentinel.data(), 0x20), FIL_ERR_PAST_END);  // no wrap-around
    FIL_close(f);
    EXPECT_EQ(FIL_read(f, sentinel.data(), 1), FIL_ERR);  // closed
  }
}

TEST_F(FilFile, HandleLimitIs196) {
  mount_base(simple_image({make_file("A.TRE", Bytes(100, 1))}));
  std::vector<FIL_file*> open;
  for (int i = 0; i < FIL_FILE_COUNT; ++i) {
    FIL_file* f = nullptr;
    ASSERT_EQ(FIL_open(&f, "0:A.TRE", FIL_NO_ENTRY), FIL_OK) << i;
    open.push_back(f);
  }
  FIL_file* extra = nullptr;
  EXPECT_EQ(FIL_open(&extra, "0:A.TRE", FIL_NO_ENTRY), FIL_ERR);
  EXPECT_EQ(FIL_close(open.back()), FIL_OK);
  EXPECT_EQ(FIL_open(&extra, "0:A.TRE", FIL_NO_ENTRY), FIL_OK);
  EXPECT_EQ(extra, open.back());  // the handle given back is taken again
  open.back() = extra;
  // A failed open gives its handle back.
  FIL_close(open.front());
  EXPECT_EQ(FIL_open(&extra, "0:NONE.TRE", FIL_NO_ENTRY), FIL_ERR_NOT_FOUND);
  EXPECT_EQ(FIL_open(&extra, "0:A.TRE", FIL_NO_ENTRY), FIL_OK);
  open.front() = extra;
  for (FIL_file* f : open) FIL_close(f);
}

TEST_F(FilFile, ReadSpanEndsAtTheSectorOrTheFile) {
  const Bytes data = pattern_bytes("span", 1300);
  mount_base(simple_image({make_file("S.NET", data)}));
  FIL_file* f = nullptr;
  ASSERT_EQ(FIL_open(&f, "0:S.NET", FIL_NO_ENTRY), FIL_OK);
  struct Case {
    uint32_t pos, span, index;
  } cases[] = {{0, 512, 1}, {100, 412, 101}, {511, 1, 512}, {512, 512, 1}, {1100, 200, 77}, {1299, 1, 276},
               {1300, 0, 0}, {5000, 0, 0}};
  for (const auto& c : cases) {
    f->position = c.pos;
    const uint8_t* p = nullptr;
    uint32_t index = 99;
    EXPECT_EQ(FIL_get_read_span(f, &p, &index), c.span) << c.pos;
    EXPECT_EQ(index, c.index) << c.pos;
    if (c.span) {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(Bytes(p, p + c.span), Bytes(data.begin() + c.pos, data.begin() + c.pos + c.span));
    } else {
      EXPECT_EQ(p, nullptr);
    }
  }
  FIL_close(f);
}

TEST_F(FilFile, NeighbouringSectorsOfAFixedImageCostOneRead) {
  const Bytes data = pattern_bytes("near", 8000);
  Layout lay;
  mount_base(simple_image({make_file("N.RGN", data)}, 0, &lay));
  // The file starts at block 4 (sector 4 of the image); its sectors 4 and 5
  // are image sectors 8 and 9, in the read-ahead group 8..15.
  ASSERT_EQ(lay.partitions[0].files[1].blocks[0], 4);
  FIL_file* f = nullptr;
  ASSERT_EQ(FIL_open(&f, "0:N.RGN", FIL_NO_ENTRY), FIL_OK);
  FIL_reset_stats();
  Bytes got(600);
  f->position = 4 * 512 + 100;
  ASSERT_EQ(FIL_read(f, got.data(), 600), FIL_OK);
  FIL_stats st{};
  FIL_get_stats(&st);
  EXPECT_EQ(st.image_reads, 1u);
  EXPECT_EQ(st.image_read_bytes, 4096u);
  EXPECT_EQ(got, Bytes(data.begin() + 2148, data.begin() + 2748));
  FIL_close(f);
}

TEST_F(FilFile, LastBytesOfAnImageShorterThanItsReadAhead) {
  // The image ends inside a read-ahead group: the short read still serves
  // the sectors it delivered.
  const Bytes data = pattern_bytes("tail", 700);
  Bytes image = simple_image({make_file("T.TRE", data)});
  ASSERT_EQ(image.size() % 4096 != 0, true);
  mount_base(image);
  Bytes got;
  ASSERT_EQ(read_whole("0:T.TRE", &got), FIL_OK);
  EXPECT_EQ(got, data);
}

TEST_F(FilFile, EntriesAndImagesPointingOutsideTheData) {
  SubFile wild = make_file("WILD.RGN", Bytes(3000, 7));
  wild.blocks = std::vector<uint16_t>{6, 60000};  // beyond the partition's blocks
  SubFile far = make_file("FAR.RGN", Bytes(1024, 9));
  far.blocks = std::vector<uint16_t>{40, 41};  // inside the block count, beyond the file
  SubFile big = make_file("BIG.TRE", Bytes(600, 3));
  big.stored_size = 10 * 512;  // more than its one block
  Image im;
  Partition p;
  p.files = {make_file("OK.TRE", pattern_bytes("ok", 512)), wild, far, big};
  p.block_count = 100;
  im.partitions = {p};
  mount_base(write_image(im));

  FIL_file* f = nullptr;
  Bytes buf(3000);
  ASSERT_EQ(FIL_open(&f, "0:WILD.RGN", FIL_NO_ENTRY), FIL_OK);
  EXPECT_EQ(FIL_read(f, buf.data(), 512), FIL_OK);           // block 6 exists
  EXPECT_EQ(FIL_read(f, buf.data(), 512), FIL_ERR);          // block 60000 does not
  f->position = 3 * 512;
  EXPECT_EQ(FIL_read(f, buf.data(), 10), FIL_ERR);           // no block listed: would need a write
  FIL_close(f);

  ASSERT_EQ(FIL_open(&f, "0:FAR.RGN", FIL_NO_ENTRY), FIL_OK);
  EXPECT_EQ(FIL_read(f, buf.data(), 100), FIL_ERR);          // the image file ends before block 40
  FIL_close(f);
  EXPECT_NE(error_log().find("ReadFile from disk 0 failed with error code 38."), std::string::npos);

  ASSERT_EQ(FIL_open(&f, "0:BIG.TRE", FIL_NO_ENTRY), FIL_OK);
  EXPECT_EQ(FIL_read(f, buf.data(), 600), FIL_OK);
  f->position = 4 * 512;
  EXPECT_EQ(FIL_read(f, buf.data(), 10), FIL_ERR);           // beyond the blocks it lists
  FIL_close(f);

  // A truncated image: the directory survives, the data does not.
  FIL_remount_slot(0, false, nullptr);
  Bytes image = simple_image({make_file("A.TRE", pattern_bytes("a", 512)), make_file("B.TRE", pattern_bytes("b", 9000))});
  image.resize(image.size() - 4000);
  mount_base(image);
  Bytes got;
  EXPECT_EQ(read_whole("0:A.TRE", &got), FIL_OK);
  EXPECT_EQ(read_whole("0:B.TRE", &got), FIL_ERR);
}

// Reads of a fixed image that fail are retried up to eight times, 500 ms
// apart (virtual time), and logged.
TEST_F(FilFile, FailedReadsAreRetriedAndLogged) {
  mount_base(simple_image({make_file("R.TRE", pattern_bytes("r", 20000))}));
  plat::clock_use_virtual(1000);
  // The clock moves 500 ms once for each failed attempt (logged before its
  // wait) and only while that wait is under way, so every wait lasts exactly
  // 500 ms of virtual time however slowly the reader runs.
  auto attempts = [this] {
    const std::string log = error_log();
    size_t n = 0;
    for (size_t at = log.find("ReadFile try "); at != std::string::npos; at = log.find("ReadFile try ", at + 1)) ++n;
    return n;
  };
  std::atomic<bool> done{false};
  std::thread clock([&] {
    auto stuck_since = std::chrono::steady_clock::now();
    for (size_t advanced = 0; !done;) {
      const bool waiting = plat::clock_waiters() > 0;
      // A wait that no log line announced: moved on after 10 s of real time
      // so that the checks below fail instead of the test hanging.
      const bool stuck = waiting && std::chrono::steady_clock::now() - stuck_since > std::chrono::seconds(10);
      if (!waiting) stuck_since = std::chrono::steady_clock::now();
      if (waiting && (attempts() > advanced || stuck)) {
        plat::clock_advance(500);
        ++advanced;
        stuck_since = std::chrono::steady_clock::now();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  // The clock thread is joined however the test ends.
  struct Join {
    std::atomic<bool>& done;
    std::thread& t;
    ~Join() {
      done = true;
      t.join();
    }
  } join{done, clock};
  FIL_file* f = nullptr;
  ASSERT_EQ(FIL_open(&f, "0:R.TRE", FIL_NO_ENTRY), FIL_OK);

  // One failure, then success.
  plat::fault_plan(plat::Fault::Read, 1);
  Bytes got(100);
  f->position = 4096;  // a group not read yet
  EXPECT_EQ(FIL_read(f, got.data(), 100), FIL_OK);
  const std::string log1 = error_log();
  EXPECT_NE(log1.find("ReadFile try 1 from disk 0 failed with error code 31."), std::string::npos) << log1;
  EXPECT_NE(log1.find("Read disk 0 OK after retry 2 times"), std::string::npos) << log1;
  EXPECT_EQ(plat::tick_ms() - 1000, 500u);

  // Every attempt fails: eight tries, then the final line and -1.
  const uint32_t t0 = plat::tick_ms();
  plat::fault_plan(plat::Fault::Read, 1, true);
  f->position = 2 * 4096 + 10;
  EXPECT_EQ(FIL_read(f, got.data(), 100), FIL_ERR);
  plat::fault_clear_all();
  const std::string log2 = error_log();
  EXPECT_NE(log2.find("ReadFile try 8 from disk 0 failed with error code 31."), std::string::npos);
  EXPECT_EQ(log2.find("ReadFile try 9"), std::string::npos);
  EXPECT_NE(log2.find("ReadFile from disk 0 failed with error code 31."), std::string::npos);
  EXPECT_EQ(plat::tick_ms() - t0, 8 * 500u);

  // The file was opened again: later reads work.
  f->position = 2 * 4096 + 10;
  EXPECT_EQ(FIL_read(f, got.data(), 100), FIL_OK);
  FIL_close(f);
}

TEST_F(FilFile, DynamicImagesReadThroughTheFileLayer) {
  add_card(u"SD");
  const Bytes data = pattern_bytes("dyn", 20000);
  write_file(u"\\SD\\Map\\europe.img", str(simple_image({make_file("E.RGN", data)}, 1)));
  FIL_load_all();
  ASSERT_TRUE(FIL_disk_mounted(5));
  Bytes got;
  ASSERT_EQ(read_whole("5:E.RGN", &got), FIL_OK);
  EXPECT_EQ(got, data);
  FIL_stats st{};
  FIL_get_stats(&st);
  EXPECT_GT(st.image_reads, 0u);
}

}  // namespace
