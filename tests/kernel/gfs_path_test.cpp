// Program paths of the file layer: expansion of "A:", "0:", "1:" and plain
// paths over a device root with two storage cards, numeric volume prefixes,
// the program-data folder on a card, folder creation and the error mapping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/gfs_intf.h"
#include "support/kernel_sandbox.h"

namespace {

using Paths = std::vector<std::u16string>;

// Program folder of the sandbox; it ends in a backslash, so a path with its own leading separator
// expands under it with two separators in a row, as several cases below expect.
constexpr char16_t kProg[] = u"\\Program Files\\Vek\\";  // the sandbox's program folder

// Joins paths as "[a][b]" in UTF-8, so a failing case prints every entry the expansion produced.
std::string show(const Paths& p) {
  std::string s;
  for (const auto& x : p) s += "[" + vektest::u8(x) + "]";
  return s;
}

// Device:  \vehicle\car.bin           Card1\poi\a.gpx      Card2\Vehicle\car.bin
//          \Kelvor\Transit\t.bin    (program folder)Kelvor\Only\o.bin
class GfsPath : public vektest::KernelSandbox {
 protected:
  // Builds the layout pictured above: Card2 holds "Vehicle" in another case than the root's
  // "vehicle", and "\Kelvor\Only" exists only under the program folder.
  void SetUp() override {
    KernelSandbox::SetUp();
    add_card(u"Card1");
    add_card(u"Card2");
    write_file(u"\\vehicle\\car.bin", "x");
    write_file(u"Card1\\poi\\a.gpx", "x");
    write_file(u"Card2\\Vehicle\\car.bin", "x");
    write_file(u"\\Kelvor\\Transit\\t.bin", "x");
    write_file(std::u16string(kProg) + u"Kelvor\\Only\\o.bin", "x");
  }
  // The list starts empty, so the count GFS_expand_path returns must equal the number of entries
  // it appended.
  static Paths expand(const char16_t* path, bool existing_only) {
    Paths out;
    int n = GFS_expand_path(out, path, existing_only);
    EXPECT_EQ(n, static_cast<int>(out.size()));
    return out;
  }
};

// The expected lists show that "A:" and plain paths keep the caller's separators and case in every
// entry, and that "1:poi" gains a backslash after the card name.
TEST_F(GfsPath, ExpandsEachKindOfPath) {
  const std::u16string prog = kProg;
  struct Case {
    const char16_t* path;
    bool existing_only;
    Paths want;
  } cases[] = {
      // The root without an existence test, then each card where the path exists.
      {u"A:/vehicle/", false, {u"/vehicle/", u"Card2/vehicle/"}},
      {u"a:\\VEHICLE\\", false, {u"\\VEHICLE\\", u"Card2\\VEHICLE\\"}},
      {u"A:/nothing/", false, {u"/nothing/"}},
      {u"A:/nothing/", true, {}},
      {u"0:/x", false, {u"/x"}},
      {u"0:/x", true, {}},
      {u"0:/vehicle/car.bin", true, {u"/vehicle/car.bin"}},
      {u"1:\\poi\\", false, {u"Card1\\poi\\"}},
      {u"1:poi", false, {u"Card1\\poi"}},
      {u"1:/vehicle/car.bin", true, {u"Card2/vehicle/car.bin"}},
      // No volume: as given, then under the program's folder.
      {u"\\Kelvor\\Transit\\", false, {u"\\Kelvor\\Transit\\", prog + u"\\Kelvor\\Transit\\"}},
      {u"C:/data/x", false, {u"/data/x", prog + u"/data/x"}},
      {u"\\Kelvor\\Only\\", true, {prog + u"\\Kelvor\\Only\\"}},
      {u"\\Kelvor\\Transit\\", true, {u"\\Kelvor\\Transit\\"}},
      // A name that starts with a digit is not a volume.
      {u"1.gpx", false, {u"1.gpx", prog + u"1.gpx"}},
      {u"", false, {u"", prog}},
  };
  // Each case runs on a fresh list through expand, which also checks the returned count.
  for (const Case& c : cases) {
    Paths got = expand(c.path, c.existing_only);
    EXPECT_EQ(got, c.want) << vektest::u8(c.path) << " existing_only=" << c.existing_only << " got "
                           << show(got);
  }
}

// The output list is extended, never cleared, and a null path adds nothing.
TEST_F(GfsPath, ExpansionAppendsToTheList) {
  Paths out{u"keep"};
  EXPECT_EQ(GFS_expand_path(out, u"0:/x", false), 1);
  EXPECT_EQ(out, (Paths{u"keep", u"/x"}));
  EXPECT_EQ(GFS_expand_path(out, nullptr, false), 0);
  EXPECT_EQ(out.size(), 2u);
}

// Once Card1 also holds "vehicle", both cards appear after the root, in the order given to
// storage_cards_set, not in the order they were added.
TEST_F(GfsPath, CardPathsFollowTheCardOrder) {
  plat::storage_cards_set({u"Card2", u"Card1"});
  write_file(u"Card1\\vehicle\\car.bin", "x");
  Paths got;
  GFS_expand_path(got, u"A:/vehicle/", false);
  EXPECT_EQ(got, (Paths{u"/vehicle/", u"Card2/vehicle/", u"Card1/vehicle/"}));
}

// With no cards, "1:" expands to nothing, and each call that takes such a path reports its own
// error code.
TEST_F(GfsPath, CardPathsWithoutCards) {
  plat::storage_cards_set({});
  Paths got;
  EXPECT_EQ(GFS_expand_path(got, u"1:\\poi\\", false), 0);
  // The handle starts as a value other than GFS_INVALID_HANDLE, so the check below shows that the
  // failed open wrote the invalid handle.
  GFS_handle h = reinterpret_cast<GFS_handle>(1);
  EXPECT_EQ(GFS_open(u"1:\\poi\\a.gpx", GFS_OPEN_READ, &h), GFS_ERR_NO_PATH);
  EXPECT_EQ(h, GFS_INVALID_HANDLE);
  EXPECT_EQ(GFS_delete(u"1:\\poi\\a.gpx"), GFS_ERR_NOT_FOUND);
  GFS_find* f = nullptr;
  EXPECT_EQ(GFS_find_open(u"1:\\poi\\", 1, &f), GFS_ERR_NO_PATH);
  EXPECT_EQ(f, nullptr);
}

// A volume is one to three digits with a value of at most 255, followed by ":/"; the leading zeros
// in "007" are accepted, and "12:x" fails for lack of the slash.
TEST(GfsParseVolume, AcceptsOneToThreeDigitsBelow256) {
  struct Case {
    const char16_t* path;
    int want;
    const char16_t* rest;
  } cases[] = {
      {u"12:/x", 12, u"x"}, {u"0:/", 0, u""},      {u"255:/a/b", 255, u"a/b"}, {u"007:/x", 7, u"x"},
      {u"1234:/x", -1, nullptr}, {u"12:x", -1, nullptr}, {u"300:/x", -1, nullptr}, {u"256:/x", -1, nullptr},
      {u":/x", -1, nullptr}, {u"A:/x", -1, nullptr},  {u"12", -1, nullptr},   {u"", -1, nullptr},
  };
  for (const Case& c : cases) {
    // Preset so a failed parse can be seen to leave the rest pointer untouched.
    const char16_t* rest = u"unchanged";
    EXPECT_EQ(GFS_parse_volume(c.path, &rest), c.want) << vektest::u8(c.path);
    EXPECT_EQ(std::u16string(rest), std::u16string(c.rest ? c.rest : u"unchanged")) << vektest::u8(c.path);
  }
  EXPECT_EQ(GFS_parse_volume(nullptr, nullptr), -1);
}

TEST_F(GfsPath, CardPathTakesTheFirstCardWithKelvorAndCreatesTheFolder) {
  char16_t buf[64];
  // No card holds "\Kelvor": the path alone, with a leading separator.
  ASSERT_EQ(GFS_find_card_path(u"Maps", buf, 64), GFS_OK);
  EXPECT_EQ(std::u16string(buf), u"\\Maps");
  EXPECT_TRUE(file_exists(u"\\Maps"));

  // Only Card2 gets a "kelvor" folder, in lower case, so the match ignores case; Card1's other
  // file does not qualify it.
  write_file(u"Card2\\kelvor\\k.bin", "x");
  write_file(u"Card1\\other.bin", "x");
  ASSERT_EQ(GFS_find_card_path(u"Maps", buf, 64), GFS_OK);
  EXPECT_EQ(std::u16string(buf), u"Card2\\Maps");
  EXPECT_TRUE(file_exists(u"Card2\\Maps"));
  // A path that already starts with a separator gets no second one after the card name.
  ASSERT_EQ(GFS_find_card_path(u"\\Kelvor\\Gpx", buf, 64), GFS_OK);
  EXPECT_EQ(std::u16string(buf), u"Card2\\Kelvor\\Gpx");
  ASSERT_EQ(GFS_find_card_path(u"", buf, 64), GFS_OK);
  EXPECT_EQ(std::u16string(buf), u"Card2");

  // The buffer must hold the text and its NUL.
  EXPECT_EQ(GFS_find_card_path(u"Maps", buf, 10), GFS_ERR_FAILED);
  // "Card2\Maps" has 10 characters, so it needs 11 with its NUL: a size of 10 fails and 11
  // succeeds.
  EXPECT_EQ(GFS_find_card_path(u"Maps", buf, 11), GFS_OK);
  EXPECT_EQ(GFS_find_card_path(u"Maps", nullptr, 0), GFS_ERR_FAILED);
}

// Forward and back slashes may be mixed, and every missing level is created.
TEST_F(GfsPath, CreateDirPathMakesEveryLevel) {
  GFS_create_dir_path(u"\\a/b\\c/d");
  EXPECT_TRUE(file_exists(u"\\a\\b\\c\\d"));
  GFS_create_dir_path(u"\\a\\b\\c\\d\\");  // exists: nothing happens
  GFS_create_dir_path(u"");
  GFS_create_dir_path(nullptr);
  EXPECT_TRUE(file_exists(u"\\a\\b\\c\\d"));
}

// The listed codes map one to one; every other value, 0 and 0xFFFFFFFF included, maps to 1.
TEST(GfsMapError, PlatformErrorsMapToResultCodes) {
  struct Case {
    uint32_t os;
    int code;
  } cases[] = {{2, 2},  {3, 4},  {4, 8},  {5, 18}, {6, 3},  {16, 20},
               {19, 22}, {0, 1}, {31, 1}, {87, 1}, {112, 1}, {0xFFFFFFFF, 1}};
  for (const Case& c : cases) EXPECT_EQ(GFS_map_os_error(c.os), c.code) << c.os;
}

// The fields start nonzero so the test can see that the call overwrites them; a null info pointer
// still returns GFS_OK.
TEST(GfsVolumeInfo, ReportsNoExtraSize) {
  GFS_volume_info vi{7, 9, 9};
  EXPECT_EQ(GFS_get_volume_info(1, &vi), GFS_OK);
  EXPECT_EQ(vi.state, 0);
  EXPECT_EQ(uint64_t{vi.extra_blocks} * vi.extra_block_size, 0u);
  EXPECT_EQ(GFS_get_volume_info(0, nullptr), GFS_OK);
}

}  // namespace
