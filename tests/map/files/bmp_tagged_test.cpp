// Tagged bitmap files: signatures and kinds, the tag match, finding and
// stepping through chunks, reading chunk data and unpacking the image
// header, broken lists (lengths that wrap round, cut-off files, failing
// reads at every step), and the two provided read operations over a file
// and over a storage region.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/tagged_bitmap_writer.h"
#include "gps/hwm_region.h"
#include "kernel/gfs_intf.h"
#include "kernel/gfs_rgn.h"
#include "map/files/bmp_tagged.h"
#include "support/kernel_sandbox.h"

namespace {

using vektest::Bytes;
namespace bmpw = vektest::bmpw;

// An in-memory file; the read with number fail_at (1-based) and every later
// one fails when fail_at is set.
struct MemFile {
  Bytes bytes;
  int fail_at = 0;
  int calls = 0;
};

int mem_read(void* user, uint32_t offset, void* buffer, uint32_t length) {
  auto* m = static_cast<MemFile*>(user);
  ++m->calls;
  if (m->fail_at != 0 && m->calls >= m->fail_at) return 0;
  if (uint64_t{offset} + length > m->bytes.size()) return 0;
  std::memcpy(buffer, m->bytes.data() + offset, length);
  return 1;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The list most cases walk: a plain chunk, a header stored with tag 13, a
// chunk of tag -2, a 28-byte chunk and a real header.
bmpw::File sample() {
  bmpw::File f;
  f.chunks = {{5, text("abc")},
              {13, bmpw::image_header({0x1000, 10, 20, 4, 0, 12, 0x2000})},
              {-2, text("any")},
              {7, Bytes(28, 0x77)},
              {0, bmpw::image_header({0x3000, 32, 48, 16, 0x08, 96, 0x4000})}};
  return f;
}

class BmpTagged : public ::testing::Test {
 protected:
  // Opens the file's bytes; the open's result.
  int open(const Bytes& bytes) {
    mem_.bytes = bytes;
    mem_.calls = 0;
    mem_.fail_at = 0;
    return BMP_open(&mem_, mem_read, &reader_);
  }
  MemFile mem_;
  BMP_reader reader_{};
};

TEST_F(BmpTagged, SignaturesGiveTheirKind) {
  struct Case {
    std::string signature;
    int rc;
    uint16_t kind;
  } cases[] = {{"KELVOR BITMAP 01", 0, 0},
               {"KBITMAP       01", 0, 0},
               {"KDEMO         01", 0, 1},
               {"KELVOR BITMAP 02", 3, BMP_KIND_UNKNOWN},
               {"kbitmap       01", 3, BMP_KIND_UNKNOWN},
               {"KDEMO", 3, BMP_KIND_UNKNOWN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signature);
    bmpw::File f;
    f.signature = c.signature;
    EXPECT_EQ(open(bmpw::write(f)), c.rc);
    EXPECT_EQ(reader_.kind, c.kind);
    if (c.rc != 0) {
      EXPECT_EQ(BMP_find_chunk(-2, &reader_), 3);  // an unidentified file is not walked
    }
  }
  // A file shorter than its signature, and no read operation at all.
  EXPECT_EQ(open(text("KDEMO   ")), 3);
  EXPECT_EQ(reader_.kind, BMP_KIND_UNKNOWN);
  EXPECT_EQ(BMP_open(&mem_, nullptr, &reader_), 3);
  EXPECT_EQ(BMP_find_chunk(0, &reader_), 3);
}

TEST_F(BmpTagged, TagMatch) {
  struct Case {
    int32_t tag, wanted;
    bool match;
  } cases[] = {{5, 5, true},   {5, 6, false}, {-2, 5, true},  {-2, 0, true},  {5, -2, true},
               {13, 0, true},  {0, 13, false}, {13, 13, true}, {12, 0, false}, {-1, -2, true},
               {-1, -1, false}, {-1, 0, false}};
  for (const Case& c : cases)
    EXPECT_EQ(BMP_tag_matches(c.tag, c.wanted), c.match) << c.tag << " wanted " << c.wanted;
}

TEST_F(BmpTagged, FindStartsAtTheFirstChunk) {
  ASSERT_EQ(open(bmpw::write(sample())), 0);
  struct Case {
    int32_t wanted;
    int32_t tag;      // of the chunk found
    uint32_t offset;  // of its header
  } cases[] = {{0, 13, 16 + 11}, {5, 5, 16}, {-2, 5, 16}, {13, 13, 27}, {7, -2, 27 + 24}, {99, -2, 51}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wanted);
    reader_.position = 9;
    ASSERT_EQ(BMP_find_chunk(c.wanted, &reader_), 0);
    EXPECT_EQ(reader_.tag, c.tag);
    EXPECT_EQ(reader_.chunk_offset, c.offset);
    EXPECT_EQ(reader_.position, 0u);
  }
  // Without the tag -2 chunk, an absent tag runs to the end.
  bmpw::File f = sample();
  f.chunks.erase(f.chunks.begin() + 2);
  ASSERT_EQ(open(bmpw::write(f)), 0);
  EXPECT_EQ(BMP_find_chunk(99, &reader_), 2);
  EXPECT_EQ(reader_.tag, -1);
  ASSERT_EQ(BMP_find_chunk(7, &reader_), 0);
  EXPECT_EQ(reader_.length, 28u);
}

// A list of nothing but its end: every tag but -2 is not found.
TEST_F(BmpTagged, OnlyTheEndChunk) {
  ASSERT_EQ(open(bmpw::write(bmpw::File{})), 0);
  for (int32_t wanted : {0, 5, 13, -1}) EXPECT_EQ(BMP_find_chunk(wanted, &reader_), 2) << wanted;
  ASSERT_EQ(BMP_find_chunk(-2, &reader_), 0);
  EXPECT_EQ(reader_.tag, -1);
  uint8_t buf[4];
  EXPECT_EQ(BMP_read_chunk(&reader_, buf, sizeof buf), 3);
  // Stepping on from the end reads nothing: the end chunk's match decides.
  mem_.calls = 0;
  EXPECT_EQ(BMP_next_chunk(-2, &reader_), 0);
  EXPECT_EQ(BMP_next_chunk(5, &reader_), 2);
  EXPECT_EQ(mem_.calls, 0);
}

TEST_F(BmpTagged, NextStepsPastTheCurrentChunk) {
  ASSERT_EQ(open(bmpw::write(sample())), 0);
  // Before any find, next starts at the first chunk.
  std::vector<int32_t> tags;
  while (BMP_next_chunk(-2, &reader_) == 0 && tags.size() < 10) {
    tags.push_back(reader_.tag);
    if (reader_.tag == -1) break;
  }
  EXPECT_EQ(tags, (std::vector<int32_t>{5, 13, -2, 7, 0, -1}));
  // Wanted 0 finds tag 13, then the real header after it (past the -2 chunk,
  // which matches too).
  ASSERT_EQ(BMP_find_chunk(0, &reader_), 0);
  EXPECT_EQ(reader_.tag, 13);
  ASSERT_EQ(BMP_next_chunk(0, &reader_), 0);
  EXPECT_EQ(reader_.tag, -2);
  ASSERT_EQ(BMP_next_chunk(0, &reader_), 0);
  EXPECT_EQ(reader_.tag, 0);
  EXPECT_EQ(BMP_next_chunk(0, &reader_), 2);
  EXPECT_EQ(BMP_next_chunk(0, &reader_), 2);
}

TEST_F(BmpTagged, ReadChunkData) {
  ASSERT_EQ(open(bmpw::write(sample())), 0);
  ASSERT_EQ(BMP_find_chunk(7, &reader_), 0);  // the tag -2 chunk
  ASSERT_EQ(BMP_next_chunk(7, &reader_), 0);
  struct Case {
    uint32_t length;
    int rc;
    size_t written;
  } cases[] = {{16, 1, 16}, {27, 1, 27}, {28, 0, 28}, {40, 0, 28}, {0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Bytes buf(48, 0xEE);
    EXPECT_EQ(BMP_read_chunk(&reader_, buf.data(), c.length), c.rc);
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + c.written), Bytes(c.written, 0x77));
    EXPECT_EQ(buf[c.written], 0xEE);
    EXPECT_EQ(reader_.position, c.written);
  }
  // A chunk of no data reads whole.
  bmpw::File f;
  f.chunks = {{3, {}}};
  ASSERT_EQ(open(bmpw::write(f)), 0);
  ASSERT_EQ(BMP_find_chunk(3, &reader_), 0);
  EXPECT_EQ(BMP_read_chunk(&reader_, nullptr, 0), 0);
  EXPECT_EQ(BMP_read_chunk(&reader_, nullptr, 4), 0);
  // Before any find there is nothing to read.
  ASSERT_EQ(open(bmpw::write(sample())), 0);
  uint8_t b[4];
  EXPECT_EQ(BMP_read_chunk(&reader_, b, 4), 3);
}

TEST_F(BmpTagged, HeaderUnpacksIntoTheBitmapDescription) {
  struct Case {
    uint8_t flag_byte;
    uint16_t flags;
  } cases[] = {{0x00, 0x00}, {0x08, 0x08}, {0x38, 0x38}, {0xBF, 0xBF}, {0xC0, 0x06},
               {0xC8, 0x06}, {0xDF, 0x06}, {0xE0, 0xE0}, {0xA0, 0xA0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.flag_byte));
    bmpw::File f;
    f.chunks = {{0, bmpw::image_header({0xCAFE0001, -3, 640, 24, c.flag_byte, 1920, 0xBEEF0002})}};
    ASSERT_EQ(open(bmpw::write(f)), 0);
    ASSERT_EQ(BMP_find_chunk(0, &reader_), 0);
    // The description is written whole and nothing after it, whatever
    // length the caller asks for.
    struct {
      GFX_Bitmap bmp;
      uint8_t after[16];
    } room;
    std::memset(&room, 0xEE, sizeof room);
    GFX_Bitmap& bmp = room.bmp;
    ASSERT_EQ(BMP_read_chunk(&reader_, &bmp, 64), 0);
    EXPECT_EQ(std::vector<uint8_t>(room.after, room.after + 16), std::vector<uint8_t>(16, 0xEE));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bmp.pixels), 0xCAFE0001u);
    EXPECT_EQ(bmp.height, -3);
    EXPECT_EQ(bmp.width, 640);
    EXPECT_EQ(bmp.bpp, 24);
    EXPECT_EQ(bmp.flags, c.flags);
    EXPECT_EQ(bmp.stride, 1920);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bmp.alpha_plane), 0xBEEF0002u);
    EXPECT_EQ(bmp.storage, 0);
    EXPECT_EQ(bmp.gdi, nullptr);
    EXPECT_EQ(BMP_read_chunk(&reader_, nullptr, 0), 3);  // the header needs its description
  }
}

// A header chunk shorter than 16 bytes, or a request for fewer, leaves the
// missing fields 0; a longer header chunk reads its first 16 bytes (1).
TEST_F(BmpTagged, ShortAndLongHeaderChunks) {
  const Bytes full = bmpw::image_header({0x11, 2, 3, 8, 0x08, 4, 0x55});
  struct Case {
    Bytes data;
    uint32_t length;
    int rc;
    int16_t width;
    uint8_t bpp;
    uintptr_t palette;
  } cases[] = {{Bytes(full.begin(), full.begin() + 8), 16, 0, 3, 0, 0},
               {Bytes(full.begin(), full.begin() + 9), 48, 0, 3, 8, 0},
               {full, 8, 1, 3, 0, 0},
               {[&] { Bytes b = full; b.resize(28, 0x99); return b; }(), 16, 1, 3, 8, 0x55},
               {{}, 16, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.data.size());
    bmpw::File f;
    f.chunks = {{0, c.data}};
    ASSERT_EQ(open(bmpw::write(f)), 0);
    ASSERT_EQ(BMP_find_chunk(0, &reader_), 0);
    GFX_Bitmap bmp;
    std::memset(&bmp, 0xEE, sizeof bmp);
    EXPECT_EQ(BMP_read_chunk(&reader_, &bmp, c.length), c.rc);
    EXPECT_EQ(bmp.width, c.width);
    EXPECT_EQ(bmp.bpp, c.bpp);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bmp.alpha_plane), c.palette);
    EXPECT_EQ(bmp.stride, c.length >= 12 && c.data.size() >= 12 ? 4 : 0);
  }
}

// Lengths that would bring the walk back to where it is (0xFFFFFFF8 wraps
// to the same offset) or past the file, a file cut inside a chunk header,
// and chunk data shorter than its length: 3, never a hang or a read past
// the data.
TEST_F(BmpTagged, BrokenListsEndWith3) {
  struct Case {
    const char* name;
    Bytes bytes;
    int find_rc;   // find of tag 99
  } cases[] = {
      {"wraps to itself", bmpw::write({"KDEMO         01", {{5, {}, 0xFFFFFFF8u}, {6, {}}}, true}), 3},
      {"wraps before", bmpw::write({"KDEMO         01", {{5, {}, 0xFFFFFFF0u}}, true}), 3},
      {"largest", bmpw::write({"KDEMO         01", {{5, {}, 0xFFFFFFFFu}}, true}), 3},
      {"past the end", bmpw::write({"KDEMO         01", {{5, text("ab"), 100}}, true}), 3},
      {"no end chunk", bmpw::write({"KDEMO         01", {{5, text("ab")}}, false}), 3},
      {"cut header", [] {
         Bytes b = bmpw::write({"KDEMO         01", {{5, text("ab")}}, false});
         b.insert(b.end(), {0xFF, 0xFF, 0xFF});
         return b;
       }(), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(open(c.bytes), 0);
    EXPECT_EQ(BMP_find_chunk(99, &reader_), c.find_rc);
    EXPECT_LT(mem_.calls, 10);
  }
  // The chunk itself is found, but its data is not all there.
  ASSERT_EQ(open(cases[3].bytes), 0);
  ASSERT_EQ(BMP_find_chunk(5, &reader_), 0);
  Bytes buf(200, 0);
  EXPECT_EQ(BMP_read_chunk(&reader_, buf.data(), 200), 3);
  EXPECT_EQ(BMP_read_chunk(&reader_, buf.data(), 2), 1);  // what is there reads
  EXPECT_EQ(BMP_next_chunk(5, &reader_), 3);
}

// Every read of a walk and of a chunk read fails in turn: the answer is 3
// or, once no read fails, the right one.
TEST_F(BmpTagged, EachFailingReadGives3) {
  const Bytes bytes = bmpw::write(sample());
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    ASSERT_LT(n, 50);
    mem_.bytes = bytes;
    mem_.calls = 0;
    mem_.fail_at = n;
    int rc = BMP_open(&mem_, mem_read, &reader_);
    GFX_Bitmap bmp{};
    if (rc == 0) rc = BMP_find_chunk(7, &reader_);
    if (rc == 0) rc = BMP_next_chunk(0, &reader_);
    if (rc == 0) rc = BMP_read_chunk(&reader_, &bmp, sizeof bmp);
    if (mem_.calls < n) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(bmp.width, 48);
      break;
    }
    EXPECT_EQ(rc, 3);
  }
}

// The provided read operations: a file of the file layer and a storage
// region over the same bytes read alike.
class BmpTaggedStorage : public vektest::KernelSandbox {
 protected:
  void SetUp() override {
    KernelSandbox::SetUp();
    GFS_powerup();
    const Bytes b = bmpw::write(sample());
    write_file(u"\\System\\car.srf", std::string(b.begin(), b.end()));
  }
  void TearDown() override {
    GFS_powerdown();
    KernelSandbox::TearDown();
  }

  // Opens, finds the header and reads it.
  static int header(void* user, BMP_read_op op, GFX_Bitmap* bmp) {
    BMP_reader r{};
    int rc = BMP_open(user, op, &r);
    if (rc == 0) rc = BMP_find_chunk(0, &r);
    if (rc == 0) rc = BMP_next_chunk(0, &r);
    if (rc == 0) rc = BMP_next_chunk(0, &r);
    if (rc == 0) rc = BMP_read_chunk(&r, bmp, sizeof *bmp);
    return rc;
  }
};

TEST_F(BmpTaggedStorage, FileAndRegion) {
  GFS_handle file = GFS_INVALID_HANDLE;
  ASSERT_EQ(GFS_open(u"0:/System/car.srf", GFS_OPEN_READ, &file), GFS_OK);
  GFX_Bitmap a{};
  EXPECT_EQ(header(file, BMP_read_file, &a), 0);
  EXPECT_EQ(a.width, 48);
  EXPECT_EQ(a.stride, 96);
  uint8_t buf[8];
  EXPECT_EQ(BMP_read_file(file, 1000, buf, 8), 0);  // past the end
  GFS_close(file);
  EXPECT_EQ(BMP_open(GFS_INVALID_HANDLE, BMP_read_file, nullptr), 3);
  BMP_reader r{};
  EXPECT_EQ(BMP_open(GFS_INVALID_HANDLE, BMP_read_file, &r), 3);

  ASSERT_EQ(GFS_rgn_open(1, 60, u"0:/System/car.srf"), GFS_RGN_OPENED);
  GFX_Bitmap b{};
  EXPECT_EQ(header(BMP_region_user(60), BMP_read_region, &b), 0);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  // A region that is not open, or holds no file, is unreadable.
  EXPECT_EQ(header(BMP_region_user(61), BMP_read_region, &b), 3);
  ASSERT_EQ(GFS_rgn_open(1, 62, u"0:/System/none.srf"), GFS_RGN_NO_FILE);
  EXPECT_EQ(header(BMP_region_user(62), BMP_read_region, &b), 3);
}

TEST_F(BmpTaggedStorage, RegionReadIsAllOrNothing) {
  ASSERT_EQ(GFS_rgn_open(1, 60, u"0:/System/car.srf"), GFS_RGN_OPENED);
  const std::string bytes = read_file(u"\\System\\car.srf");
  const auto size = static_cast<uint32_t>(bytes.size());
  std::vector<uint8_t> buf(size + 8, 0);
  EXPECT_EQ(HWM_region_read(60, 0, size, buf.data()), HWM_REGION_OK);
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + size), bytes);
  EXPECT_EQ(HWM_region_read(60, 16, 4, buf.data()), HWM_REGION_OK);
  EXPECT_EQ(HWM_region_read(60, size - 4, 8, buf.data()), HWM_REGION_SHORT);
  EXPECT_EQ(HWM_region_read(60, 0xFFFFFFF0u, 32, buf.data()), HWM_REGION_SHORT);
  EXPECT_EQ(HWM_region_read(60, 0, 4, nullptr), HWM_REGION_SHORT);
  EXPECT_EQ(HWM_region_read(60, 0, 0, buf.data()), HWM_REGION_OK);
  EXPECT_EQ(HWM_region_read(63, 0, 4, buf.data()), HWM_REGION_SHORT);  // not open
  EXPECT_EQ(HWM_region_read(300, 0, 4, buf.data()), HWM_REGION_SHORT); // no such region
}

}  // namespace
