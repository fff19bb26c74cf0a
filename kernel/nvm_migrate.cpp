// Settings of older versions: what each file version met while loading
// becomes, the clean-up after loading files of version 4, and the record
// upgrade of power-up phase 1 (driven by the settings version that tag 2
// holds; the upgrade table holds no rows, so no record is converted).
#include "kernel/nvm_errlog.h"
#include "kernel/nvm_local.h"
#include "kernel/tsk_mem.h"
#include "text/syc_intf.h"

#include <atomic>
#include <vector>

namespace {

// Tag holding {product id, settings version}, and the version this program
// writes.
constexpr NVM_tag kVersionTag = 2;
constexpr uint16_t kSettingsVersion = 55220;
// Report that discards the store (a newer program wrote it).
constexpr int kReportDiscard = 111;

// Map-display tags of "KELVOR_MPM.NVM" that version-4 files held in an old
// layout.
constexpr NVM_tag kVersion4Tags[] = {4356, 4374, 4375, 4376, 4377, 4378, 4379, 4380,
                                     4128, 4388, 4389, 4390, 4391, 4392, 4393, 4394};

constexpr NVM_upgrade_entry kUpgradeTable[] = {{0xFFFF, 0, nullptr}};
std::atomic<const NVM_upgrade_entry*> g_upgrade_table{kUpgradeTable};

}  // namespace

void NVM_set_upgrade_table(const NVM_upgrade_entry* table) {
  g_upgrade_table.store(table != nullptr ? table : kUpgradeTable);
}

// Every version but 7 marks its file dirty, so it is rewritten as version 7
// at the next flush. Versions 0 and 2 of files 0, 1 and 3 are dropped;
// versions 0 and 2 of the other files and 3 to 6 of all are read. Any other
// version is unknown: logged, the file kept aside, and an empty version-7
// image written in its place at once.
bool NVM_accept_version(int file_index, uint16_t version, const uint8_t*, uint32_t) {
  NVM_state& st = NVM_st();
  if (version == NVM_FILE_VERSION) return true;
  st.dirty[file_index] = 1;
  switch (version) {
    case 0:
    case 2:
      return file_index != 0 && file_index != 1 && file_index != 3;
    case 3:
    case 4:
    case 5:
    case 6:
      return true;
    default:
      break;
  }
  NVM_errlog_printf("NVM Ignoring unknown non-vol version %d for tag file %s (%d)", version,
                    NVM_message_name(file_index).c_str(), file_index);
  NVM_keep_aside(file_index);
  NVM_write_empty_image(file_index);
  return false;
}

void NVM_migrate_after_load() {
  if (NVM_st().lowest_version != 4) return;
  NVM_delete_tags(kVersion4Tags, static_cast<int>(sizeof kVersion4Tags / sizeof kVersion4Tags[0]));
}

// The settings version is the second 16-bit word of tag 2 (0 when the tag
// is missing). A store written by a newer program is discarded through
// report 111; one written by this version needs nothing.
void NVM_upgrade_records() {
  uint8_t head[4] = {};
  const int size = NVM_read_tag(kVersionTag, head, sizeof head, nullptr);
  const uint16_t stored = size >= 4 ? static_cast<uint16_t>(head[2] | head[3] << 8) : 0;
  if (stored > kSettingsVersion) {
    SYC_report(kReportDiscard);
    return;
  }
  if (stored >= kSettingsVersion) return;
  for (const NVM_upgrade_entry* row = g_upgrade_table.load(); row->tag != 0xFFFF; ++row) {
    if (row->version <= stored) continue;
    struct Found {
      NVM_cursor cursor;
      uint16_t size;
    };
    std::vector<Found> found;
    NVM_cursor cursor = nullptr;
    for (int n; (n = NVM_get_tag(row->tag, &cursor)) >= 0;) {
      found.push_back({cursor, static_cast<uint16_t>(n)});
    }
    for (Found& f : found) {
      uint16_t new_size = f.size;
      TSK_mem_handle converted = row->convert(f.cursor, &new_size);
      if (converted == nullptr) {
        NVM_delete_record(f.cursor);
        continue;
      }
      NVM_cursor at = f.cursor;
      NVM_set_tag(row->tag, TSK_mem_lock(converted), new_size, &at);
      TSK_mem_unlock(converted);
      TSK_mem_free(&converted);
    }
  }
}
