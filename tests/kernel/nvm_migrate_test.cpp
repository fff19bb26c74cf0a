// Settings files of older and unknown versions, the version-4 clean-up of
// the map-display tags, and the record upgrade of power-up phase 1.
#include <algorithm>
#include <cstring>

#include "kernel/nvm_sandbox.h"
#include "kernel/tsk_mem.h"
#include "platform/plat_registry.h"
#include "text/syc_intf.h"

namespace vektest {
namespace {

using Records = std::vector<std::string>;
// Indices of the settings files as used by nvm::place, nvm::fetch and state().dirty; kFlash is
// kept as a registry value, not a file on disk.
constexpr int kMain = 0, kArte = 1, kMpm = 3, kWpt = 6, kFlash = 9;

class NvmMigrate : public NvmSandbox {
 protected:
  // An image of another version (version 0 has a 4-byte header).
  static std::string versioned(uint16_t version, uint32_t write_count, std::vector<nvm::Block> blocks) {
    nvm::Image image = nvm::image(write_count, std::move(blocks));
    image.version = version;
    return nvm::build(image);
  }
};

// Versions 0 and 2 keep their records only in kWpt; from version 3 on, every case is read.
TEST_F(NvmMigrate, OlderVersionsAreReadOrDroppedAndRewrittenAsVersion7) {
  struct Case {
    uint16_t version;
    int file;
    NVM_tag tag;
    bool read;
  } cases[] = {
      {0, kMain, 300, false}, {0, kArte, 4124, false}, {0, kMpm, 4355, false}, {0, kWpt, 4162, true},
      {2, kMain, 300, false}, {2, kArte, 4124, false}, {2, kMpm, 4355, false}, {2, kWpt, 4162, true},
      {3, kMain, 300, true},  {5, kMpm, 4355, true},   {6, kFlash, 4553, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << " file " << c.file);
    NVM_shutdown();
    // Each case starts from empty current-version images of every file, so records of the previous
    // case cannot leak into this one.
    for (int i = 0; i < NVM_FILE_COUNT; ++i) nvm::place(i, nvm::file(0));
    nvm::place(c.file, versioned(c.version, 5, {nvm::block(c.tag, {"old", "data"})}));
    NVM_start();
    EXPECT_EQ(records(c.tag), (c.read ? Records{"old", "data"} : Records{}));
    uint16_t lowest = 0;
    // With an older file loaded, NVM_check_version answers 1 and gives the lowest version it met.
    EXPECT_EQ(NVM_check_version(&lowest), 1);
    EXPECT_EQ(lowest, c.version);
    // Rewritten as version 7 at the next flush, whatever changed; the write
    // count goes on from the header (version 0 has none).
    EXPECT_EQ(state().dirty[c.file], 1);
    NVM_flush();
    // Worked count: version 3 read with header count 5 continues at 6; version 0 has no count and
    // starts at 1, and so does every case whose data was dropped (for example version 2 of kMain).
    const uint32_t count = c.version == 0 || !c.read ? 1 : 6;
    EXPECT_EQ(nvm::fetch(c.file), nvm::file(count, c.read ? std::vector<nvm::Block>{nvm::block(c.tag, {"old", "data"})}
                                                          : std::vector<nvm::Block>{}));
  }
  // Across all cases an old version is never logged as a broken file.
  EXPECT_EQ(log_count("NVM Error"), 0);
}

TEST_F(NvmMigrate, UnknownVersionsAreLoggedAndReplacedAtOnce) {
  struct Case {
    uint16_t version;
    int file;
    const char* log;
  } cases[] = {
      {9, kWpt, "NVM Ignoring unknown non-vol version 9 for tag file \\Kelvor\\KELVOR_WPT.NVM (6)"},
      {1, kMain, "NVM Ignoring unknown non-vol version 1 for tag file \\Kelvor\\KELVOR.NVM (0)"},
      {8, kFlash, "NVM Ignoring unknown non-vol version 8 for tag file KELVOR_FLASH.NVM (9)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    NVM_shutdown();
    // The image holds tags of two different files, and neither may be taken from it.
    const std::string foreign = versioned(c.version, 3, {nvm::block(4162, {"x"}), nvm::block(4553, {"y"})});
    nvm::place(c.file, foreign);
    NVM_start();
    // The kFlash message names only the value, without the folder, since it lives in the registry.
    EXPECT_EQ(log_count(c.log), 1);
    // Replaced before any flush by an empty version-7 image ...
    EXPECT_EQ(nvm::fetch(c.file), nvm::file(0));
    EXPECT_TRUE(records(4162).empty());
    // ... and the foreign bytes kept aside.
    if (c.file == kFlash) {
      std::vector<uint8_t> kept;
      ASSERT_TRUE(plat::reg_get_binary(plat::Hive::LocalMachine, NVM_REGISTRY_KEY, u"KELVOR_FLASH.NVM.BAD", &kept));
      EXPECT_EQ(std::string(kept.begin(), kept.end()), foreign);
    } else {
      EXPECT_EQ(read_file(nvm::file_path(c.file) + u".BAD"), foreign);
    }
  }
}

TEST_F(NvmMigrate, Version4FilesLoseTheOldMapDisplayTags) {
  const NVM_tag dropped[] = {4356, 4374, 4375, 4376, 4377, 4378, 4379, 4380,
                             4128, 4388, 4389, 4390, 4391, 4392, 4393, 4394};
  const NVM_tag kept[] = {4355, 4367, 4357, 4381, 4358};
  std::vector<nvm::Block> blocks;
  for (NVM_tag t : kept) blocks.push_back(nvm::block(t, {"k"}));
  for (NVM_tag t : dropped) blocks.push_back(nvm::block(t, {"d"}));
  // Blocks go in ascending tag order, the order the writer produces.
  std::sort(blocks.begin(), blocks.end(), [](const nvm::Block& a, const nvm::Block& b) { return a.tag < b.tag; });
  nvm::place(kMpm, versioned(4, 2, blocks));
  nvm::place(kWpt, nvm::file(1, {nvm::block(4162, {"w"})}));
  NVM_start();
  for (NVM_tag t : dropped) EXPECT_TRUE(records(t).empty()) << t;
  for (NVM_tag t : kept) EXPECT_EQ(records(t), Records{"k"}) << t;
  EXPECT_EQ(records(4162), Records{"w"});
  // A version-5 file alone does not trigger it.
  NVM_shutdown();
  // 4356 is among the dropped tags, so its survival shows that only version 4 triggers the
  // clean-up.
  nvm::place(kMpm, versioned(5, 2, {nvm::block(4356, {"d"})}));
  NVM_start();
  EXPECT_EQ(records(4356), Records{"d"});
}

// Record upgrade: a test table whose converter doubles a record, or deletes
// it when it starts with 'e'.
TSK_mem_handle double_it(const void* data, uint16_t* size) {
  // Returning no handle tells the upgrade to delete the record.
  if (static_cast<const char*>(data)[0] == 'e') return nullptr;
  // A record of size n comes back as 2n bytes, e.g. "ab" becomes "abab".
  TSK_mem_handle h = TSK_mem_alloc(*size * 2u, TSK_MEM_GLOBAL);
  auto* out = static_cast<uint8_t*>(TSK_mem_lock(h));
  std::memcpy(out, data, *size);
  std::memcpy(out + *size, data, *size);
  TSK_mem_unlock(h);
  *size = static_cast<uint16_t>(*size * 2);
  return h;
}
// The table ends at tag 0xFFFF. From the cases below, a row applies while the stored version is
// below its number: 54000 converts 310 but not 311, 55220 converts neither, and with no tag 2 both
// apply.
const NVM_upgrade_entry kTestTable[] = {{310, 55000, &double_it}, {311, 100, &double_it}, {0xFFFF, 0, nullptr}};

// Report ids received during NVM_upgrade_records, checked against each case.
std::vector<int> g_reports;
void record_report(int id, const void*) { g_reports.push_back(id); }

TEST_F(NvmMigrate, RecordUpgradeFollowsTheStoredSettingsVersion) {
  // Both hooks are reset at the end so that later tests see the defaults.
  NVM_set_upgrade_table(kTestTable);
  SYC_set_report_receiver(&record_report);
  struct Case {
    int stored;  // -1: no tag 2
    Records after310, after311;
    std::vector<int> reports;
  } cases[] = {
      {-1, {"abab", "cdcd"}, {"xx"}, {}},
      {54000, {"abab", "cdcd"}, {"x"}, {}},      // 311 rows are for versions below 100
      {55220, {"ab", "e", "cd"}, {"x"}, {}},
      {55221, {}, {}, {111}},  // written by a newer program: report 111 discards the store
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    NVM_shutdown();
    NVM_start();
    // Clears what the previous case left before its records are put back.
    NVM_discard_all(0);
    // Tag 2 holds a little-endian 32-bit value: 1234 in the low 16 bits and the stored version in
    // the high 16; for 54000 that is 54000 << 16 | 1234.
    if (c.stored >= 0) put(2, nvm::le32(1234u | static_cast<uint32_t>(c.stored) << 16));
    put(310, "ab");
    put(310, "e");
    put(310, "cd");
    put(311, "x");
    g_reports.clear();
    NVM_upgrade_records();
    EXPECT_EQ(records(310), c.after310);
    EXPECT_EQ(records(311), c.after311);
    EXPECT_EQ(g_reports, c.reports);
  }
  // Undone in reverse order of installing.
  SYC_set_report_receiver(nullptr);
  NVM_set_upgrade_table(nullptr);
}

}  // namespace
}  // namespace vektest
