// Image discovery: dynamic images of the first card's "\Map\", the fixed
// images of "\System\", re-scans, cards that go and come back, product files,
// paths and locations, the slot limit, and the image of storage region 19.
#include <gtest/gtest.h>

#include <set>

#include "map_files_sandbox.h"
#include "platform/plat_registry.h"
#include "ui/cdp_map_list.h"

namespace {

using vektest::Bytes;
using namespace vektest::img;

class FilDiscovery : public vektest::MapFilesSandbox {
 protected:
  Bytes image_with(const std::string& name, const std::string& seed) {
    return simple_image({make_file(name, pattern_bytes(seed, 3000))});
  }
  // What the shell does when a card goes away (answering the unload's
  // count) or comes back.
  static int card_removed() {
    plat::storage_cards_set({});
    const int unloaded = FIL_unload_volume(0);
    FIL_set_disk_closed(99, 1);
    CDP_map_list_reload_maps();
    return unloaded;
  }
  static void card_back() {
    FIL_set_disk_closed(99, 0);
    CDP_map_list_reload_maps();
  }
  static std::set<int> dynamic_slots() {
    std::set<int> s;
    for (int i = 5; i < 99; ++i)
      if (FIL_get_slot_role(i) == 52) s.insert(i);
    return s;
  }
};

TEST_F(FilDiscovery, MapFolderImagesGetDynamicSlotsFromFive) {
  add_card(u"SD");
  add_card(u"SD2");
  write_file(u"\\SD\\Map\\a.img", str(image_with("A.TRE", "a")));
  write_file(u"\\SD\\Map\\b.IMG", str(image_with("B.TRE", "b")));
  write_file(u"\\SD\\Map\\c.img", str(image_with("C.TRE", "c")));
  write_file(u"\\SD\\Map\\notes.txt", "not an image");
  write_file(u"\\SD2\\Map\\other.img", str(image_with("O.TRE", "o")));  // not the first card
  EXPECT_EQ(FIL_scan_volume(0), 1 + 3);
  EXPECT_EQ(dynamic_slots(), (std::set<int>{5, 6, 7}));
  int first = 0, last = 0;
  EXPECT_EQ(FIL_get_dynamic_range(&first, &last), 1);
  EXPECT_EQ(std::make_pair(first, last), std::make_pair(5, 7));
  EXPECT_EQ(FIL_scan_volume(0), 1);  // a re-scan adds nothing
  EXPECT_EQ(dynamic_slots().size(), 3u);

  FIL_load_all();
  std::set<std::string> found;
  for (int s = 5; s <= 7; ++s) {
    ASSERT_TRUE(FIL_disk_mounted(s));
    for (const char* n : {"A", "B", "C"}) {
      Bytes got;
      if (read_whole(std::to_string(s) + ":" + n + ".TRE", &got) == FIL_OK) {
        EXPECT_EQ(got, pattern_bytes(std::string(1, char(n[0] - 'A' + 'a')), 3000));
        found.insert(n);
      }
    }
  }
  EXPECT_EQ(found, (std::set<std::string>{"A", "B", "C"}));
  EXPECT_EQ(FIL_scan_volume(0), 1);  // after loading too
  EXPECT_FALSE(FIL_disk_mounted(8));
}

TEST_F(FilDiscovery, FixedImagesOfTheSystemFolderTakeSlotsZeroToTwo) {
  add_card(u"Flash");  // the internal storage: never searched for fixed images
  add_card(u"SD");
  plat::reg_set_string(plat::Hive::LocalMachine, u"Drivers\\BuiltIn\\FlshDrv\\", u"FolderName", u"Flash");
  FIL_init();  // reads the internal folder name again
  write_file(u"\\Flash\\System\\KMAPBMAP.IMG", str(image_with("FLASH.TRE", "f")));
  write_file(u"\\SD\\System\\KMAPPROM.IMG", str(image_with("P1.TRE", "p1")));
  write_file(u"\\SD\\System\\KMAPPROM1.IMG", str(image_with("P2.TRE", "p2")));
  FIL_load_all();
  EXPECT_FALSE(FIL_disk_mounted(0));
  EXPECT_TRUE(FIL_disk_mounted(1));
  EXPECT_TRUE(FIL_disk_mounted(2));
  EXPECT_FALSE(FIL_disk_mounted(3));
  EXPECT_FALSE(FIL_disk_mounted(4));
  Bytes got;
  EXPECT_EQ(read_whole("1:P1.TRE", &got), FIL_OK);
  EXPECT_EQ(read_whole("2:P2.TRE", &got), FIL_OK);

  std::u16string path;
  // Slot 0 has no file on a card: it takes the first such card's folder.
  ASSERT_EQ(FIL_build_path(0, &path, false), 1);
  EXPECT_EQ(path, u"\\SD\\System\\KMAPBMAP.IMG");
  ASSERT_EQ(FIL_build_path(1, &path, false), 1);
  EXPECT_EQ(path, u"\\SD\\System\\KMAPPROM.IMG");
  ASSERT_EQ(FIL_get_disk_path(1, &path, true), 1);
  EXPECT_EQ(path, u"\\SD");
  EXPECT_EQ(FIL_build_path(4, &path, false), 0);
  EXPECT_EQ(FIL_build_path(40, &path, false), 0);
  EXPECT_GT(FIL_get_image_size(1), 0);
  EXPECT_EQ(FIL_get_image_size(0), -1);

  std::u16string folder;
  EXPECT_TRUE(FIL_get_internal_folder(&folder));
  EXPECT_EQ(folder, u"Flash");
}

TEST_F(FilDiscovery, CardsThatGoAndComeBack) {
  add_card(u"SD");
  write_file(u"\\SD\\System\\KMAPBMAP.IMG", str(image_with("BASE.TRE", "base")));
  write_file(u"\\SD\\Map\\one.img", str(image_with("ONE.TRE", "one")));
  write_file(u"\\SD\\Map\\two.img", str(image_with("TWO.TRE", "two")));
  CDP_map_list_reload_maps();
  ASSERT_TRUE(FIL_disk_mounted(0));
  ASSERT_TRUE(FIL_disk_mounted(5));
  ASSERT_TRUE(FIL_disk_mounted(6));
  FIL_file* held = nullptr;
  ASSERT_EQ(FIL_open(&held, "5:????????.TRE", FIL_NO_ENTRY), FIL_OK);

  // The card goes: its images are unloaded (none left: a negative count),
  // every slot is closed and stays closed over the reload.
  EXPECT_EQ(card_removed(), -2);
  for (int s : {0, 5, 6}) EXPECT_FALSE(FIL_disk_mounted(s)) << s;
  EXPECT_TRUE(dynamic_slots().empty());
  Bytes got(10);
  EXPECT_EQ(FIL_read(held, got.data(), 10), FIL_ERR);  // its handle was closed
  EXPECT_EQ(FIL_close(held), FIL_ERR);
  int first = 0, last = 0;
  EXPECT_EQ(FIL_get_dynamic_range(&first, &last), 0);
  EXPECT_EQ(last, 5);

  // It comes back: everything is found and mounted again.
  add_card(u"SD");
  card_back();
  for (int s : {0, 5, 6}) EXPECT_TRUE(FIL_disk_mounted(s)) << s;
  EXPECT_EQ(read_whole("0:BASE.TRE", &got), FIL_OK);
  EXPECT_EQ(got, pattern_bytes("base", 3000));

  // Gone again; unloading a volume that holds nothing then answers 0.
  EXPECT_EQ(card_removed(), -2);
  EXPECT_FALSE(FIL_disk_mounted(0));
  EXPECT_EQ(FIL_unload_volume(0), 0);
}

TEST_F(FilDiscovery, ProductFilesAreReadWhole) {
  add_card(u"SD");
  const Bytes mps = pattern_bytes("product", 1234);
  write_file(u"\\SD\\System\\KMAPBMAP.IMG",
             str(simple_image({make_file("MAP1.TRE", Bytes(100, 1)), make_file("PRODUCT1.MPS", mps)})));
  write_file(u"\\SD\\System\\KMAPPROM.IMG", str(image_with("NOMPS.TRE", "x")));
  FIL_load_all();
  TSK_mem_handle data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(FIL_read_mps(0, &data, &size), 1);
  ASSERT_EQ(size, 1234u);
  const auto* p = static_cast<const uint8_t*>(TSK_mem_lock(data));
  EXPECT_EQ(Bytes(p, p + size), mps);
  TSK_mem_free(&data);
  EXPECT_EQ(FIL_read_mps(1, &data, &size), 0);  // no ".MPS" on disk 1
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(FIL_read_mps(7, &data, &size), 0);  // nothing mounted
  EXPECT_EQ(FIL_read_mps(10, &data, &size), 0);
}

TEST_F(FilDiscovery, PathsAndLocations) {
  add_card(u"SD");
  write_file(u"\\SD\\Map\\roads.img", str(image_with("R.TRE", "r")));
  FIL_load_all();
  std::u16string path;
  ASSERT_EQ(FIL_build_path(5, &path, false), 1);
  EXPECT_EQ(path, u"\\SD\\Map\\roads.img");
  EXPECT_EQ(FIL_find_slot_by_path(u"\\sd\\MAP"), 5);
  EXPECT_EQ(FIL_find_slot_by_path(u"\\SD\\Map\\roads.img"), 5);
  EXPECT_EQ(FIL_find_slot_by_path(u"\\Other"), 99);
  EXPECT_GT(FIL_get_image_size(5), 0);

  char16_t text[64];
  EXPECT_EQ(FIL_get_disk_location(5, text, 64), 1);
  EXPECT_EQ(std::u16string(text), u"\\SD\\Map");
  EXPECT_EQ(FIL_get_disk_location(5, text, 4), 1);  // cut to the maximum length
  EXPECT_EQ(std::u16string(text), u"\\SD");
  TXT_install_builtin();
  EXPECT_EQ(FIL_get_disk_location(40, text, 64), 0);
  EXPECT_EQ(std::u16string(text), u"Unknown");
}

TEST_F(FilDiscovery, MoreImagesThanSlotsLoadUpTo98) {
  add_card(u"SD");
  const std::string image = str(image_with("X.TRE", "x"));
  for (int i = 0; i < 100; ++i) write_file(u"\\SD\\Map\\m" + plat::from_utf8(std::to_string(i)) + u".img", image);
  EXPECT_EQ(FIL_scan_volume(0), 1 + 94);
  EXPECT_EQ(dynamic_slots().size(), 94u);
  int first = 0, last = 0;
  FIL_get_dynamic_range(&first, &last);
  EXPECT_EQ(last, 98);
  EXPECT_EQ(FIL_scan_volume(0), 1);
}

TEST_F(FilDiscovery, RegionNineteenHoldsTheImageOfSlotThree) {
  write_file(u"\\Kelvor\\rgn19.img", str(image_with("R19.TRE", "r19")));
  ASSERT_EQ(GFS_rgn_open(1, 19, u"0:/Kelvor/rgn19.img"), GFS_RGN_OPENED);
  FIL_load_all();
  ASSERT_TRUE(FIL_disk_mounted(3));
  Bytes got;
  EXPECT_EQ(read_whole("3:R19.TRE", &got), FIL_OK);
  EXPECT_EQ(got, pattern_bytes("r19", 3000));
  FIL_set_disk_closed(3, 1);  // closing keeps the region's file open
  EXPECT_FALSE(FIL_disk_mounted(3));
  EXPECT_NE(GFS_rgn_get_file(19), nullptr);
  GFS_rgn_close(19);
}

}  // namespace
