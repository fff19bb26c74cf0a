// Mounting map images: header and partition checks, the two directory
// readers, the disk description, part numbers, slot roles, and broken
// images that must mount nothing (or less) without reading outside a buffer.
#include <gtest/gtest.h>

#include <functional>

#include "map_files_sandbox.h"

namespace {

using vektest::Bytes;
using vektest::set_u16le;
using vektest::set_u32le;
using namespace vektest::img;

// Adds nothing to MapFilesSandbox; the tests use its mount_base, read_whole, write_file and
// add_card helpers together with the global FIL_ calls.
class FilDisk : public vektest::MapFilesSandbox {};

// Three sub-files of one map: a 700-byte TRE, a 5000-byte RGN that spans several sectors, and a
// 512-byte LBL given the extra argument 0x02.
std::vector<SubFile> three_files() {
  return {make_file("MAP00001.TRE", pattern_bytes("tre", 700)), make_file("MAP00001.RGN", pattern_bytes("rgn", 5000)),
          make_file("MAP00001.LBL", pattern_bytes("lbl", 512), 0x02)};
}

TEST_F(FilDisk, TwoPartitionsMountWithTheirDescriptions) {
  Image im;
  im.part_number = "006D123400";
  Partition p0;
  p0.files = three_files();
  // A block shift of 2 gives 1 << 2 = 4 sectors per block, which is the sectors_per_block checked
  // below.
  p0.block_shift = 2;
  p0.description = "EUROPE MAP DISK ONE";
  Partition p1;
  p1.files = {make_file("OTHER.TRE", pattern_bytes("o", 1234))};
  p1.description = std::string(20, 'A') + "SECOND PART    ";  // second part used, spaces trimmed
  im.partitions = {p0, p1};
  Layout lay;
  mount_base(write_image(im, &lay));

  EXPECT_TRUE(FIL_disk_mounted(0));
  FIL_disk_info info{};
  ASSERT_EQ(FIL_get_disk_info(0, &info), FIL_OK);
  EXPECT_EQ(info.sector_size, 512);
  EXPECT_EQ(info.sectors_per_block, 4);
  EXPECT_EQ(info.blocks, lay.partitions[0].blocks);
  // Full reader without a bitmap: every listed block is counted.
  uint32_t listed = 0;
  for (const auto& f : lay.partitions[0].files) listed += static_cast<uint32_t>(f.blocks.size());
  // The full directory reader, with no bitmap, counts each block listed by any entry; compare the
  // packed reader, which reports every block of the partition.
  EXPECT_EQ(info.used_blocks, listed);
  EXPECT_EQ(info.hdr08[0], 0x08);
  EXPECT_EQ(info.hdr0A[1], 0x0B);
  EXPECT_EQ(info.hdr0E, 0x0E);
  EXPECT_EQ(info.dir_start, 2);
  EXPECT_EQ(info.hdr39, 0x3A39);
  EXPECT_EQ(info.hdr3B, 0x3B);
  EXPECT_EQ(info.hdr3D, 0x3D);
  EXPECT_EQ(info.hdr3F, 0x3F);
  EXPECT_EQ(std::make_tuple(info.month1, info.day1, info.year1), std::make_tuple(3, 14, 2009));
  EXPECT_EQ(std::make_tuple(info.month2, info.day2, info.year2), std::make_tuple(11, 2, 2010));
  EXPECT_STREQ(info.description, "EUROPE MAP DISK ONE");

  ASSERT_EQ(FIL_get_disk_info(99, &info), FIL_OK);  // partition 1 of slot 0
  EXPECT_EQ(std::string(info.description), std::string(20, 'A') + "SECOND PART");
  // FIL_slot_count() is 99, so disk 99 is partition 1 of slot 0 and disk 198 would be partition 2.
  // The image has only two partitions, so 198 fails; 396 and -1 are rejected too.
  EXPECT_EQ(FIL_get_disk_info(198, &info), FIL_ERR);  // no third partition
  EXPECT_EQ(FIL_get_disk_info(396, &info), FIL_ERR);
  EXPECT_EQ(FIL_get_disk_info(-1, &info), FIL_ERR);

  Bytes got;
  ASSERT_EQ(read_whole("99:OTHER.TRE", &got), FIL_OK);
  EXPECT_EQ(got, pattern_bytes("o", 1234));
  // A name is looked up only in the partition its disk number addresses, so partition 1's file is
  // not found through disk 0.
  EXPECT_EQ(read_whole("0:OTHER.TRE", &got), FIL_ERR_NOT_FOUND);
  char16_t text[27];
  // info now holds partition 1's description, yet its part_number still gives the image's text,
  // padded to twelve characters.
  EXPECT_TRUE(FIL_part_number_text(info.part_number, text));
  EXPECT_EQ(std::u16string(text), u"006D123400  ");
}

TEST_F(FilDisk, SecondPartitionWithNoSectorsMountsPartitionZeroOnly) {
  Image im;
  Partition p0, p1, p2;
  p0.files = three_files();
  p1.files = {make_file("B.TRE", Bytes(10, 1))};
  // With no table sectors in partition 1, mounting stops there, and partition 2 is never reached.
  p1.table_sectors = 0;
  p2.files = {make_file("C.TRE", Bytes(10, 2))};
  im.partitions = {p0, p1, p2};
  mount_base(write_image(im));
  FIL_disk_info info{};
  EXPECT_EQ(FIL_get_disk_info(0, &info), FIL_OK);
  EXPECT_EQ(FIL_get_disk_info(99, &info), FIL_ERR);
  EXPECT_EQ(FIL_get_disk_info(198, &info), FIL_ERR);  // later partitions are not tried
}

TEST_F(FilDisk, DirectoryStartZeroMeansSector256) {
  Image im;
  Partition p;
  p.files = three_files();
  p.dir_start = 0;
  im.partitions = {p};
  Layout lay;
  mount_base(write_image(im, &lay));
  // A directory start of 0 in the header makes the writer place the directory at sector 256. The
  // reader must look there, while the disk info keeps the raw 0.
  EXPECT_EQ(lay.partitions[0].dir_start, 256u);
  Bytes got;
  ASSERT_EQ(read_whole("0:MAP00001.RGN", &got), FIL_OK);
  EXPECT_EQ(got, pattern_bytes("rgn", 5000));
  FIL_disk_info info{};
  ASSERT_EQ(FIL_get_disk_info(0, &info), FIL_OK);
  EXPECT_EQ(info.dir_start, 0);
}

// The packed reader finds the directory's end by binary search: with any
// number of files, and free entries after them or none, the last file is
// found and nothing after the end is.
TEST_F(FilDisk, PackedDirectoryEndFoundForEveryLength) {
  // 9 file counts times 3 spare counts gives 27 layouts. Slot 0 is emptied before each one so that
  // every mount starts fresh.
  for (int files = 1; files <= 9; ++files) {
    for (uint16_t spare : {0, 1, 5}) {
      FIL_remount_slot(0, false, nullptr);
      Image im;
      Partition p;
      p.packed_dir = true;
      p.free_dir_entries = spare;
      for (int i = 0; i < files; ++i)
        p.files.push_back(make_file("F" + std::to_string(i) + ".TRE", pattern_bytes(std::to_string(i), 100 + i)));
      im.partitions = {p};
      Layout lay;
      mount_base(write_image(im, &lay));
      Bytes got;
      ASSERT_EQ(read_whole("0:F" + std::to_string(files - 1) + ".TRE", &got), FIL_OK) << files << " " << spare;
      EXPECT_EQ(got, pattern_bytes(std::to_string(files - 1), 100 + files - 1));
      // F<files> is one past the last name written, so finding it would mean the search ran past
      // the directory's end.
      EXPECT_EQ(read_whole("0:F" + std::to_string(files) + ".TRE", &got), FIL_ERR_NOT_FOUND);
      FIL_disk_info info{};
      ASSERT_EQ(FIL_get_disk_info(0, &info), FIL_OK);
      EXPECT_EQ(info.used_blocks, lay.partitions[0].blocks);  // packed: the number of blocks
    }
  }
}

TEST_F(FilDisk, ImageKindAndRoles) {
  mount_base(simple_image(three_files()));
  // A plain image is kind 1 and a DSDIMG signature is kind 2. An empty slot, an out-of-range
  // partition number or -1 gives 0.
  EXPECT_EQ(FIL_image_kind(0), 1);
  EXPECT_EQ(FIL_image_kind(1), 0);   // no file
  EXPECT_EQ(FIL_image_kind(99), 0);
  EXPECT_EQ(FIL_image_kind(-1), 0);

  Image im;
  im.signature = "DSDIMG";
  Partition p;
  p.files = three_files();
  im.partitions = {p};
  // Slot 0 is emptied first, so the second image replaces the first rather than mounting over it.
  FIL_remount_slot(0, false, nullptr);
  mount_base(write_image(im));
  EXPECT_EQ(FIL_image_kind(0), 2);

  EXPECT_EQ(FIL_find_slot_of_role(23), 1);
  EXPECT_EQ(FIL_find_slot_of_role(49), 1);
  EXPECT_EQ(FIL_find_slot_of_role(3), 0);
  EXPECT_EQ(FIL_find_slot_of_role(19), 3);
  EXPECT_EQ(FIL_find_slot_of_role(52), 5);
  // Role 77 gives 99, the same value FIL_slot_count() returns.
  EXPECT_EQ(FIL_find_slot_of_role(77), 99);
  EXPECT_EQ(FIL_get_slot_role(4), 51);
  EXPECT_EQ(FIL_get_slot_role(5), 255);
  EXPECT_EQ(FIL_get_slot_role(99), 255);
  EXPECT_EQ(FIL_slot_count(), 99);
  EXPECT_TRUE(FIL_is_card_slot(2));
  EXPECT_FALSE(FIL_is_card_slot(3));
  int first = 0, last = 0;
  // With no dynamic image mounted, the call returns 0 and sets both ends to 5, the slot where the
  // dynamic image mounts in the file tests.
  EXPECT_EQ(FIL_get_dynamic_range(&first, &last), 0);  // no dynamic image yet
  EXPECT_EQ(std::make_pair(first, last), std::make_pair(5, 5));
}

TEST(FilPartNumber, TextForms) {
  struct Case {
    std::string stored;
    const char16_t* text;
  } cases[] = {
      {"006D1234003 ", u"006D1234003 "},
      {"010A2B3C4D5E", u"010A2B3C4D5E"},
      {"ABCDE12?G   ", u"006-ABCDE-12"},   // character 8 of value 39 ('G')
      {"123456789012", u""},
      {"            ", u""},
  };
  for (const auto& c : cases) {
    auto pn = encode_part_number(c.stored);
    char16_t out[27];
    // Filling with '#' shows that even a failed conversion writes a terminator: the expected text
    // is then the empty string, not leftover characters.
    std::fill(std::begin(out), std::end(out), u'#');
    // The result is true exactly when a text form exists, that is, when the expected string is
    // non-empty.
    EXPECT_EQ(FIL_part_number_text(pn.data(), out), *c.text != 0) << c.stored;
    EXPECT_EQ(std::u16string(out), c.text) << c.stored;
  }
}

// Broken images: each mounts what the rules allow and never crashes.
TEST_F(FilDisk, BrokenImagesMountNothingOrLess) {
  // Each case corrupts a copy of this valid image at one field. 0x1BE + 8 is the start-sector
  // field of the first entry in the standard partition table.
  const Bytes good = simple_image(three_files());
  add_card(u"SD");
  // kEither marks a case whose mount result the rules leave open, so only the read after it is
  // checked.
  enum Expect { kNo, kYes, kEither };
  struct Case {
    const char* what;
    std::function<Bytes()> make;
    Expect mounted;
  } cases[] = {
      {"bad image signature", [&] { Bytes b = good; b[0x10] = 'X'; return b; }, kNo},
      {"sector size field not 512", [&] { Bytes b = good; set_u16le(b, 0x16, 1024); return b; }, kNo},
      {"bad partition signature", [&] { Bytes b = good; b[0x41] = 'k'; return b; }, kNo},
      {"sector shift not 9", [&] { Bytes b = good; b[0x61] = 10; return b; }, kNo},
      {"block shift 16", [&] { Bytes b = good; b[0x62] = 16; return b; }, kNo},
      {"block shift 255", [&] { Bytes b = good; b[0x62] = 255; return b; }, kNo},
      {"header entry not in use", [&] { Bytes b = good; b[2 * 512] = 0; return b; }, kNo},
      {"only the header sector", [&] { return Bytes(good.begin(), good.begin() + 512); }, kNo},
      {"cut inside the directory", [&] { return Bytes(good.begin(), good.begin() + 3 * 512 + 100); }, kNo},
      {"empty file", [&] { return Bytes(); }, kNo},
      {"partition beyond the file", [&] { Bytes b = good; set_u32le(b, 0x1BE + 8, 0x7FFFFFF0); return b; }, kNo},
      // The reader runs on into data sectors until one does not start with 1
      // or the file ends: either way it stops.
      {"huge header-area size", [&] { Bytes b = good; set_u32le(b, 2 * 512 + 12, 0xFFFFFFFF); return b; }, kEither},
      {"header-area size 0", [&] { Bytes b = good; set_u32le(b, 2 * 512 + 12, 0); return b; }, kYes},
      {"block shift 0 is fine", [&] { return good; }, kYes},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case empties slot 0, writes the image as the card's KMAPBMAP.IMG and reloads, so no
    // earlier case's mount survives.
    FIL_remount_slot(0, false, nullptr);
    write_file(u"\\SD\\System\\KMAPBMAP.IMG", str(c.make()));
    FIL_load_all();
    if (c.mounted != kEither) {
      EXPECT_EQ(FIL_disk_mounted(0), c.mounted == kYes);
    }
    if (!FIL_disk_mounted(0)) continue;
    Bytes got;
    // Whatever a broken image mounted, a read may only succeed or miss the name; any other code
    // counts as a failure.
    int rc = read_whole("0:MAP00001.RGN", &got);
    EXPECT_TRUE(rc == FIL_OK || rc == FIL_ERR_NOT_FOUND) << rc;
  }
}

}  // namespace
