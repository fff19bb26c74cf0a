// File references and the download cache: use counts and the deletion of a
// file with its last user, references the table cannot take, the cache's
// least-recently-used replacement and the removal of entries whose file has
// gone.
#include <cstring>
#include <string>

#include "kernel/gdb_files.h"
#include "kernel/gfs_intf.h"
#include "kernel/nvm_sandbox.h"
#include "platform/plat_mem.h"
#include "support/fake_services.h"

namespace vektest {
namespace {

// Seconds since 1970 of the first store in the cache tests.
constexpr int64_t kStart = 1700000000;

class GdbFiles : public NvmSandbox {
 protected:
  void SetUp() override {
    NvmSandbox::SetUp();
    NVM_start();
    GDB_powerup();
    GDB_start();
  }
  void TearDown() override {
    GDB_rec_set_store_hook(nullptr);
    plat::wallclock_fix(-1, 0);
    NvmSandbox::TearDown();
  }

  uint32_t use_count(uint16_t slot) {
    uint32_t c = 0;
    EXPECT_EQ(GDB_rec_read_field(GDB_fileref_table(), slot, &c, 1), GDB_OK);
    return c;
  }
  // A cached entry's path, or "-" when the name is not cached.
  std::string cached(const std::u16string& name, uint8_t* kind = nullptr) {
    char16_t* path = nullptr;
    uint8_t k = 0;
    if (GDB_file_cache_lookup(name.c_str(), &k, &path) != 1) return "-";
    const std::string out = u8(path);
    plat::mem_free(path);
    if (kind != nullptr) *kind = k;
    return out;
  }
  static std::u16string path_of(int i) { return u"\\Cache\\f" + std::u16string(1, char16_t(u'a' + i)) + u".bin"; }
  static std::u16string name_of(int i) { return u"name" + std::u16string(1, char16_t(u'A' + i)); }

  FakeServices fake;
};

TEST_F(GdbFiles, UseCountsRiseAndTheLastReleaseDeletesTheFile) {
  write_file(u"\\Data\\tile.bin", "tile");
  uint16_t ref[3];
  EXPECT_EQ(GDB_fileref_add(&ref[0], u"\\Data\\tile.bin"), 0);
  EXPECT_EQ(GDB_fileref_add(&ref[1], u"\\Data\\tile.bin"), 1);
  EXPECT_EQ(GDB_fileref_add(&ref[2], u"\\Data\\tile.bin"), 1);
  EXPECT_EQ(ref[1], ref[0]);
  EXPECT_EQ(ref[2], ref[0]);
  EXPECT_EQ(use_count(ref[0]), 3u);
  EXPECT_EQ(GDB_fileref_find(u"\\Data\\tile.bin"), ref[0]);

  EXPECT_EQ(GDB_fileref_release(&ref[0]), 0);
  EXPECT_EQ(GDB_fileref_release(&ref[1]), 0);
  EXPECT_TRUE(file_exists(u"\\Data\\tile.bin"));
  EXPECT_EQ(GDB_fileref_release(&ref[2]), 1);
  EXPECT_FALSE(file_exists(u"\\Data\\tile.bin"));
  EXPECT_EQ(ref[2], GDB_NO_SLOT);
  EXPECT_EQ(GDB_fileref_find(u"\\Data\\tile.bin"), GDB_NO_SLOT);
  // The first two still hold the slot number, which names no record now.
  EXPECT_EQ(GDB_fileref_release(&ref[0]), 0);
  EXPECT_EQ(ref[0], GDB_NO_SLOT);
}

TEST_F(GdbFiles, NullAndEmptyReferencesDoNothing) {
  EXPECT_EQ(GDB_fileref_add(nullptr, u"\\x"), 0);
  uint16_t ref = 7;
  EXPECT_EQ(GDB_fileref_add(&ref, nullptr), 0);
  EXPECT_EQ(ref, GDB_NO_SLOT);
  EXPECT_EQ(GDB_fileref_release(nullptr), 0);
  EXPECT_EQ(GDB_fileref_release(&ref), 0);
  EXPECT_EQ(GDB_rec_get_count(GDB_fileref_table()), 0);
}

TEST_F(GdbFiles, ReferencesSurviveARestart) {
  uint16_t a = 0, b = 0;
  GDB_fileref_add(&a, u"\\Data\\a.bin");
  GDB_fileref_add(&b, u"\\Data\\b.bin");
  GDB_fileref_add(&b, u"\\Data\\b.bin");
  restart();
  GDB_powerup();
  GDB_start();
  EXPECT_EQ(GDB_fileref_find(u"\\Data\\a.bin"), a);
  EXPECT_EQ(GDB_fileref_find(u"\\Data\\b.bin"), b);
  EXPECT_EQ(use_count(b), 2u);
}

// A reference the table cannot take gives no slot and an error-log entry,
// and the program goes on.
TEST_F(GdbFiles, AReferenceTheTableCannotTakeGivesNoSlot) {
  for (int i = 0; i < GDB_FILEREF_CAPACITY; ++i) {
    uint16_t ref = GDB_NO_SLOT;
    GDB_fileref_add(&ref, (u"\\Data\\" + std::u16string(1, char16_t(0x4E00 + i)) + u".bin").c_str());
    ASSERT_EQ(ref, i);
  }
  uint16_t ref = 0;
  EXPECT_EQ(GDB_fileref_add(&ref, u"\\Data\\one-too-many.bin"), 0);
  EXPECT_EQ(ref, GDB_NO_SLOT);
  EXPECT_EQ(log_count("gdb_fileref: file reference not stored (result 2"), 1);
  // An existing path still counts up in a full table.
  EXPECT_EQ(GDB_fileref_add(&ref, (u"\\Data\\" + std::u16string(1, char16_t(0x4E00 + 5)) + u".bin").c_str()), 1);
  EXPECT_EQ(ref, 5);

  GDB_rec_delete(GDB_fileref_table(), 9);
  GDB_rec_set_store_hook([](NVM_tag, const void*, uint32_t, NVM_cursor* cursor) {
    *cursor = nullptr;
    return 0;
  });
  EXPECT_EQ(GDB_fileref_add(&ref, u"\\Data\\refused.bin"), 0);
  EXPECT_EQ(ref, GDB_NO_SLOT);
  EXPECT_EQ(log_count("gdb_fileref: file reference not stored (result 0"), 1);
  EXPECT_TRUE(TSK_get_error_text().empty());
}

// Stores 24 entries one second apart (entry i at kStart + i).
class GdbCache : public GdbFiles {
 protected:
  void fill() {
    for (int i = 0; i < GDB_FILE_CACHE_CAPACITY; ++i) {
      plat::wallclock_fix(kStart + i, 0);
      write_file(path_of(i), "data");
      ASSERT_EQ(GDB_file_cache_store(name_of(i).c_str(), path_of(i).c_str(), static_cast<uint8_t>(i)), GDB_OK);
    }
  }
};

TEST_F(GdbCache, ANewNameReplacesTheEntryUsedLongestAgo) {
  fill();
  plat::wallclock_fix(kStart + 100, 0);
  // A lookup is a use: entry 0 is now the most recent, entry 1 the oldest.
  uint8_t kind = 0;
  EXPECT_EQ(cached(name_of(0), &kind), u8(path_of(0)));
  EXPECT_EQ(kind, 0);
  plat::wallclock_fix(kStart + 101, 0);
  write_file(u"\\Cache\\new.bin", "new");
  EXPECT_EQ(GDB_file_cache_store(u"newcomer", u"\\Cache\\new.bin", 77), GDB_OK);
  EXPECT_EQ(GDB_rec_get_count(GDB_file_cache_table()), GDB_FILE_CACHE_CAPACITY);
  EXPECT_EQ(cached(name_of(1)), "-");
  EXPECT_FALSE(file_exists(path_of(1)));
  EXPECT_EQ(cached(u"newcomer", &kind), "\\Cache\\new.bin");
  EXPECT_EQ(kind, 77);
  EXPECT_EQ(cached(name_of(0)), u8(path_of(0)));
}

TEST_F(GdbCache, ReplacingWithTheSamePathKeepsTheFile) {
  fill();
  plat::wallclock_fix(kStart + 100, 0);
  // The oldest entry (0) makes room; its file is the new entry's file.
  EXPECT_EQ(GDB_file_cache_store(u"renamed", path_of(0).c_str(), 1), GDB_OK);
  EXPECT_TRUE(file_exists(path_of(0)));
  EXPECT_EQ(cached(u"renamed"), u8(path_of(0)));
}

TEST_F(GdbCache, StoringACachedNameWithANewPathDeletesTheOldFile) {
  fill();
  plat::wallclock_fix(kStart + 100, 0);
  write_file(u"\\Cache\\v2.bin", "v2");
  // The cache is full: the cached name is replaced, nothing else is evicted.
  EXPECT_EQ(GDB_file_cache_store(name_of(5).c_str(), u"\\Cache\\v2.bin", 9), GDB_OK);
  EXPECT_FALSE(file_exists(path_of(5)));
  EXPECT_EQ(cached(name_of(5)), "\\Cache\\v2.bin");
  EXPECT_EQ(GDB_rec_get_count(GDB_file_cache_table()), GDB_FILE_CACHE_CAPACITY);
  for (int i = 0; i < GDB_FILE_CACHE_CAPACITY; ++i) {
    if (i != 5) {
      EXPECT_TRUE(file_exists(path_of(i))) << i;
    }
  }
}

TEST_F(GdbCache, ALookupWhoseFileHasGoneRemovesTheEntry) {
  write_file(path_of(0), "data");
  GDB_file_cache_store(name_of(0).c_str(), path_of(0).c_str(), 3);
  ASSERT_EQ(GFS_delete(path_of(0).c_str()), GFS_OK);
  char16_t* path = reinterpret_cast<char16_t*>(1);
  uint8_t kind = 0;
  EXPECT_EQ(GDB_file_cache_lookup(name_of(0).c_str(), &kind, &path), 0);
  EXPECT_EQ(path, nullptr);
  EXPECT_EQ(GDB_rec_get_count(GDB_file_cache_table()), 0);
  EXPECT_EQ(GDB_file_cache_lookup(u"never stored", &kind, &path), 0);
  EXPECT_EQ(GDB_file_cache_lookup(name_of(0).c_str(), &kind, nullptr), 0);
}

}  // namespace
}  // namespace vektest
