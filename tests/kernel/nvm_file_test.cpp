// The settings file format: byte-exact images of the writer, the reader's
// rules for tags met in several files, the write-count test, and broken
// files (cut, bad chunk lengths, zero-size records, header only, flipped
// bytes) that are reported, kept aside, and never take other files along.
#include "kernel/nvm_sandbox.h"
#include "kernel/tsk_except.h"
#include "platform/plat_file.h"
#include "platform/plat_registry.h"

namespace vektest {
namespace {

using nvm::Block;
using nvm::Image;
using nvm::Record;
using Records = std::vector<std::string>;

constexpr int kMain = 0, kMpm = 3, kWpt = 6, kFlash = 9;

class NvmFile : public NvmSandbox {
 protected:
  // A good KELVOR.NVM that the broken-file cases must leave alone.
  void place_bystander() { nvm::place(kMain, nvm::file(4, {nvm::block(300, {"bystander"})})); }
  void expect_bystander() { EXPECT_EQ(records(300), Records{"bystander"}); }
  static bool kept_aside(int file, const char16_t* suffix = u".BAD") {
    if (file == kFlash) {
      plat::RegValue v;
      return plat::reg_get(plat::Hive::LocalMachine, NVM_REGISTRY_KEY,
                           nvm::file_name(file) + suffix, &v);
    }
    return plat::path_exists(nvm::file_path(file) + suffix);
  }
};

TEST_F(NvmFile, WriterImagesAreByteExact) {
  NVM_start();
  put(4162, "wp1");
  put(4162, std::string("\0\1\2", 3));
  put(301, "b");
  put(300, "a");         // written in ascending tag order
  put(4466, "flash");
  put(4553, "x");
  NVM_flush();
  EXPECT_EQ(nvm::fetch(kWpt), nvm::file(1, {nvm::block(4162, {"wp1", std::string("\0\1\2", 3)})}));
  EXPECT_EQ(nvm::fetch(kMain), nvm::file(1, {nvm::block(300, {"a"}), nvm::block(301, {"b"})}));
  EXPECT_EQ(nvm::fetch(kFlash), nvm::file(1, {nvm::block(4466, {"flash"}), nvm::block(4553, {"x"})}));
  // Clean files are not written; each write counts.
  EXPECT_FALSE(nvm::present(kMpm));
  put(4162, "wp3");
  NVM_flush();
  EXPECT_EQ(nvm::fetch(kWpt).substr(4, 4), nvm::le32(2));
  EXPECT_EQ(nvm::fetch(kMain).substr(4, 4), nvm::le32(1));
  // Layout: 8 + 8 per tag + (2 + size) per record, nothing else.
  EXPECT_EQ(nvm::fetch(kWpt).size(), 8u + 8 + (2 + 3) + (2 + 3) + (2 + 3));
  EXPECT_FALSE(plat::path_exists(nvm::file_path(kWpt) + u".TMP"));
}

TEST_F(NvmFile, ReaderTakesImagesOfTheWriterBack) {
  nvm::place(kWpt, nvm::file(9, {nvm::block(4162, {"a", "bb", std::string(65535, 'z')})}));
  nvm::place(kFlash, nvm::file(3, {nvm::block(4464, {"r1"}), nvm::block(4466, {"r2", "r3"})}));
  NVM_start();
  EXPECT_EQ(records(4162), (Records{"a", "bb", std::string(65535, 'z')}));
  EXPECT_EQ(records(4464), Records{"r1"});
  EXPECT_EQ(records(4466), (Records{"r2", "r3"}));
  EXPECT_EQ(state().write_count[kWpt], 9u);
  // Clean after loading: the next write continues the count.
  EXPECT_EQ(state().dirty[kWpt], 0);
  put(4162, "c");
  NVM_flush();
  EXPECT_EQ(nvm::fetch(kWpt).substr(4, 4), nvm::le32(10));
  EXPECT_EQ(error_log().find("NVM Error"), std::string::npos);
}

TEST_F(NvmFile, EmptyBlocksAndAClosingZeroBlockAreNoTags) {
  // One block head without records: 8 + 8 bytes, no tags.
  nvm::place(kWpt, nvm::file(1, {nvm::block(4162, {})}));
  ASSERT_EQ(nvm::fetch(kWpt).size(), 16u);
  // An empty tag block between two others, and a closing zero block head.
  nvm::place(kMain, nvm::file(1, {nvm::block(300, {"a"}), nvm::block(301, {}), nvm::block(302, {"c"})}) + std::string(8, '\0'));
  NVM_start();
  EXPECT_TRUE(records(4162).empty());
  EXPECT_EQ(records(300), Records{"a"});
  EXPECT_TRUE(records(301).empty());
  EXPECT_EQ(records(302), Records{"c"});
  EXPECT_EQ(log_count("for tag file 0"), 0);
}

TEST_F(NvmFile, ATagAwayFromItsFileMovesHome) {
  nvm::place(kMain, nvm::file(2, {nvm::block(300, {"main"}), nvm::block(4162, {"stray"})}));
  NVM_start();
  EXPECT_EQ(records(4162), Records{"stray"});
  NVM_flush();
  EXPECT_EQ(nvm::fetch(kMain), nvm::file(3, {nvm::block(300, {"main"})}));
  EXPECT_EQ(nvm::fetch(kWpt), nvm::file(1, {nvm::block(4162, {"stray"})}));
}

TEST_F(NvmFile, TagsMetInTwoFiles) {
  // A later file's copy replaces an earlier one; the registry's copy of
  // 4464 and 4466 yields to a copy read from a settings file.
  nvm::place(kMain, nvm::file(1, {nvm::block(4162, {"early"}), nvm::block(4466, {"from file"})}));
  nvm::place(kWpt, nvm::file(1, {nvm::block(4162, {"late"})}));
  nvm::place(kFlash, nvm::file(1, {nvm::block(4466, {"from registry"}), nvm::block(4553, {"r"})}));
  NVM_start();
  EXPECT_EQ(records(4162), Records{"late"});
  EXPECT_EQ(records(4466), Records{"from file"});
  NVM_flush();
  EXPECT_EQ(nvm::fetch(kMain), nvm::file(2));
  EXPECT_EQ(nvm::fetch(kFlash), nvm::file(2, {nvm::block(4466, {"from file"}), nvm::block(4553, {"r"})}));
}

TEST_F(NvmFile, AWriteCountMismatchEndsWithoutOverwriting) {
  NVM_start();
  put(4162, "mine");
  put(4553, "mine");
  NVM_flush();
  const std::string foreign = nvm::file(5, {nvm::block(4162, {"someone else"})});
  nvm::place(kWpt, foreign);
  put(4162, "more");
  EXPECT_THROW(NVM_flush(), TSK_assertion);
  EXPECT_EQ(log_count("NVM Write Count Mismatch 5 2"), 1);
  EXPECT_EQ(nvm::fetch(kWpt), foreign);
  // The registry value is tested the same way.
  nvm::place(kWpt, nvm::file(1));
  nvm::place(kFlash, nvm::file(7));
  put(4553, "more");
  EXPECT_THROW(NVM_flush(), TSK_assertion);
  EXPECT_EQ(log_count("NVM Write Count Mismatch 7 2"), 1);
  EXPECT_NE(error_log().find("NVM_intf"), std::string::npos);
  NVM_power_loss();
}

// A header that counts blocks which do not follow.
std::string header_only(uint32_t write_count, uint16_t blocks) {
  Image image = nvm::image(write_count);
  image.stored_blocks = blocks;
  return nvm::build(image);
}

// A broken file: its bytes, the error-log text it gives, and the records
// that are still read from it (tag 4162).
struct Broken {
  const char* what;
  std::string bytes;
  const char* log;
  Records salvaged;
};

std::vector<Broken> broken_files() {
  Image bad_chunk = nvm::image(3, {nvm::block(4162, {"keep", "lost"})});
  bad_chunk.blocks[0].records[1].stored_size = 500;
  Image zero = nvm::image(3, {nvm::block(4162, {"a", "", "b"})});
  Image few = nvm::image(3, {nvm::block(4162, {"a", "b"})});
  few.blocks[0].stored_count = 5;
  Image huge = nvm::image(3, {nvm::block(4162, {"a"})});
  huge.blocks[0].stored_count = 1048576;
  Image extra = nvm::image(3, {nvm::block(4162, {"a"}), nvm::block(4163, {"b"})});
  extra.stored_blocks = 1;
  Image fewer_blocks = nvm::image(3, {nvm::block(4162, {"a"})});
  fewer_blocks.stored_blocks = 3;
  return {
      {"chunk runs past the end", nvm::build(bad_chunk), "NVM Error reading chunk of size 500", {"keep"}},
      {"zero-size record", nvm::build(zero), "NVM Error reading chunk of size 0", {"a", "b"}},
      {"header only", header_only(3, 2), "Read 0 tags but expected 2 for tag file 6", {}},
      {"cut header", nvm::file(3).substr(0, 6), "Only 6 bytes for tag file 6", {}},
      {"empty file", "", "Only 0 bytes for tag file 6", {}},
      {"fewer records than counted", nvm::build(few), "Read 2 records but expected 5 for tag 4162", {"a", "b"}},
      {"record count out of range", nvm::build(huge), "Bad record count 1048576 for tag 4162", {}},
      {"more blocks than counted", nvm::build(extra), "Read 2 tags but expected 1 for tag file 6", {"a"}},
      {"fewer blocks than counted", nvm::build(fewer_blocks), "Read 1 tags but expected 3 for tag file 6", {"a"}},
      {"bytes left over", nvm::file(3, {nvm::block(4162, {"a"})}) + "xyz",
       "3 bytes left over in tag file 6", {"a"}},
  };
}

TEST_F(NvmFile, BrokenFilesAreReportedKeptAsideAndSalvaged) {
  for (const Broken& c : broken_files()) {
    SCOPED_TRACE(c.what);
    NVM_shutdown();
    plat::file_delete(nvm::file_path(kWpt) + u".BAD");
    place_bystander();
    nvm::place(kWpt, c.bytes);
    NVM_start();
    EXPECT_EQ(log_count(c.log), 1);
    EXPECT_EQ(records(4162), c.salvaged);
    expect_bystander();
    // The broken bytes are kept; the file is rewritten whole from what was read.
    ASSERT_TRUE(kept_aside(kWpt));
    EXPECT_EQ(read_file(nvm::file_path(kWpt) + u".BAD"), c.bytes);
    NVM_flush();
    // The write count goes on from the header when it could be read.
    const uint32_t count = c.bytes.size() >= 8 ? 4 : 1;
    EXPECT_EQ(nvm::fetch(kWpt), nvm::file(count, c.salvaged.empty() ? std::vector<Block>{}
                                                                           : std::vector<Block>{nvm::block(4162, c.salvaged)}));
    restart();
    EXPECT_EQ(records(4162), c.salvaged);
  }
}

TEST_F(NvmFile, ABrokenRegistryValueIsKeptAsideToo) {
  place_bystander();
  nvm::place(kFlash, header_only(1, 3));
  NVM_start();
  EXPECT_EQ(log_count("Read 0 tags but expected 3 for tag file 9"), 1);
  EXPECT_TRUE(kept_aside(kFlash));
  expect_bystander();
}

TEST_F(NvmFile, EveryCutOfAFileIsReportedAndHarmsNoOtherFile) {
  const std::string good =
      nvm::file(2, {nvm::block(4162, {"first", "second"}), nvm::block(4163, {"x"})});
  for (size_t len = 0; len < good.size(); ++len) {
    SCOPED_TRACE(len);
    NVM_shutdown();
    plat::file_delete(nvm::file_path(kWpt) + u".BAD");
    place_bystander();
    nvm::place(kWpt, good.substr(0, len));
    const int before = log_count("NVM Error");
    NVM_start();
    EXPECT_GT(log_count("NVM Error"), before);
    EXPECT_TRUE(kept_aside(kWpt));
    expect_bystander();
  }
}

TEST_F(NvmFile, FlippedBytesNeverCrashOrHarmOtherFiles) {
  const std::string good =
      nvm::file(2, {nvm::block(4162, {"first", "second"}), nvm::block(4163, {"x"})});
  for (size_t at = 0; at < good.size(); ++at) {
    for (uint8_t mask : {0x01, 0x80, 0xFF}) {
      SCOPED_TRACE(testing::Message() << "byte " << at << " mask " << int(mask));
      NVM_shutdown();
      for (const char16_t* s : {u".BAD", u".BAD1", u".BAD2", u".BAD3"}) plat::file_delete(nvm::file_path(kWpt) + s);
      place_bystander();
      std::string bytes = good;
      bytes[at] = static_cast<char>(bytes[at] ^ mask);
      nvm::place(kWpt, bytes);
      NVM_start();
      expect_bystander();
      // The store stays usable and writes a readable file.
      put(4162, "after");
      NVM_flush();
      restart();
      ASSERT_FALSE(records(4162).empty());
      EXPECT_EQ(records(4162).back(), "after");
    }
  }
}

TEST_F(NvmFile, UnreadableFilesAreKeptAsideUnderAFreeName) {
  place_bystander();
  nvm::place(kWpt, "junk");
  write_file(nvm::file_path(kWpt) + u".BAD", "older junk");
  NVM_start();
  EXPECT_TRUE(kept_aside(kWpt, u".BAD1"));
  EXPECT_EQ(read_file(nvm::file_path(kWpt) + u".BAD"), "older junk");
  EXPECT_EQ(log_count("NVM Kept unreadable non-vol file \\Kelvor\\KELVOR_WPT.NVM as \\Kelvor\\KELVOR_WPT.NVM.BAD1"), 1);
  // A read that fails is reported the same way and ends nothing.
  NVM_shutdown();
  nvm::place(kWpt, nvm::file(1, {nvm::block(4162, {"a"})}));
  plat::fault_plan(plat::Fault::Read, 2);  // KELVOR.NVM reads first
  NVM_start();
  plat::fault_clear_all();
  EXPECT_EQ(log_count("NVM Error reading non-vol data from \\Kelvor\\KELVOR_WPT.NVM."), 1);
  EXPECT_TRUE(kept_aside(kWpt, u".BAD2"));
  expect_bystander();
}

TEST_F(NvmFile, AFailedWriteKeepsTheOldFileAndIsRetried) {
  NVM_start();
  put(4162, "old");
  NVM_flush();
  const std::string old_image = nvm::fetch(kWpt);
  put(4162, "new");
  plat::fault_plan(plat::Fault::Write, 1);
  NVM_flush();
  EXPECT_EQ(log_count("NVM Error writing non-vol data to \\Kelvor\\KELVOR_WPT.NVM."), 1);
  EXPECT_EQ(nvm::fetch(kWpt), old_image);
  EXPECT_EQ(state().dirty[kWpt], 1);
  EXPECT_FALSE(plat::path_exists(nvm::file_path(kWpt) + u".TMP"));
  // The retry keeps the write count in step with the file.
  NVM_flush();
  EXPECT_EQ(nvm::fetch(kWpt), nvm::file(2, {nvm::block(4162, {"old", "new"})}));
  EXPECT_EQ(log_count("Write Count Mismatch"), 0);
  // A file that cannot be created is retried silently.
  put(4162, "newer");
  plat::fault_plan(plat::Fault::Open, 1, true);
  NVM_flush();
  plat::fault_clear_all();
  EXPECT_EQ(state().dirty[kWpt], 1);
  NVM_flush();
  EXPECT_EQ(nvm::fetch(kWpt), nvm::file(3, {nvm::block(4162, {"old", "new", "newer"})}));
}

}  // namespace
}  // namespace vektest
