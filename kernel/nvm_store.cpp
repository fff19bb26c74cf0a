// The settings store's module record, its tag-file table, the store lock,
// and the start, shutdown and power hooks that move the store between its
// states (down -> loading -> running -> down; see kernel/nvm_local.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/nvm_errlog.h"
#include "kernel/nvm_local.h"
#include "kernel/tsk_ctrl.h"
#include "kernel/tsk_evnt.h"
#include "kernel/utl_assert.h"
#include "platform/plat_debug.h"
#include "platform/plat_mem.h"

namespace {

constexpr char kModule[] = "NVM_intf";

// Tags of the files 1..9; a tag listed nowhere belongs to file 0.
constexpr NVM_tag kArte[] = {4124, 4458, 4159};
constexpr NVM_tag kAtrk[] = {4156, 4429};
constexpr NVM_tag kMpm[] = {4355, 4367, 4368, 4369, 4370, 4371, 4372, 4373,
                            4356, 4374, 4375, 4376, 4377, 4378, 4379, 4380,
                            4357, 4381, 4382, 4383, 4384, 4385, 4386, 4387,
                            4128, 4388, 4389, 4390, 4391, 4392, 4393, 4394, 4358};
static_assert(sizeof kMpm / sizeof kMpm[0] == 33);
constexpr NVM_tag kSrte[] = {4168};
constexpr NVM_tag kStrk[] = {4399, 4161};
constexpr NVM_tag kWpt[] = {4162};
constexpr NVM_tag kMdb[] = {4492, 4509, 4512, 4544, 4352, 4362, 4412, 4121, 4122, 4123, 4125};
constexpr NVM_tag kTrip[] = {4155};
constexpr NVM_tag kFlash[] = {4466, 4464, 4553};

template <size_t N>
constexpr uint32_t count(const NVM_tag (&)[N]) { return N; }

// Tags whose change (set) or deletion asks for a flush at once. The lists
// differ in one tag each: 4159 flushes on writing only, 4124 on deletion only.
constexpr NVM_tag kFlushOnSet[] = {259,  283,  284,  4108, 4127, 4153, 4154, 4159, 4160, 4161,
                                   4162, 4168, 4364, 4366, 4437, 4455, 4459, 4475, 4537};
constexpr NVM_tag kFlushOnDelete[] = {259,  283,  284,  4108, 4124, 4127, 4153, 4154, 4160, 4161,
                                      4162, 4168, 4364, 4366, 4437, 4455, 4459, 4475, 4537};

template <size_t N>
bool listed(const NVM_tag (&list)[N], NVM_tag tag) {
  for (NVM_tag t : list) {
    if (t == tag) return true;
  }
  return false;
}

// Tag whose first record NVM_powerup deletes.
constexpr NVM_tag kPowerupDeleteTag = 279;
// Tag holding the unit id when the device has no serial number.
constexpr NVM_tag kUnitIdTag = 258;

// The "NVM flush" task's descriptor.
TSK_user_data g_flush_user{u"NVM flush"};
void flush_entry();
const TSK_task_desc g_flush_desc = [] {
  TSK_task_desc d;
  d.entry = &flush_entry;
  d.priority = 5;
  d.user_data = &g_flush_user;
  return d;
}();

void flush_entry() { NVM_flush_loop(); }

}  // namespace

const NVM_tag_file NVM_tag_files[NVM_FILE_COUNT] = {
    {0, nullptr, 0, u"KELVOR.NVM", 0},
    {1, kArte, count(kArte), u"KELVOR_ARTE.NVM", 0},
    {2, kAtrk, count(kAtrk), u"KELVOR_ATRK.NVM", 0},
    {3, kMpm, count(kMpm), u"KELVOR_MPM.NVM", 0},
    {4, kSrte, count(kSrte), u"KELVOR_SRTE.NVM", 0},
    {5, kStrk, count(kStrk), u"KELVOR_STRK.NVM", 0},
    {6, kWpt, count(kWpt), u"KELVOR_WPT.NVM", 0},
    {7, kMdb, count(kMdb), u"KELVOR_MDB.NVM", 0},
    {8, kTrip, count(kTrip), u"KELVOR_TRIP.NVM", 0},
    {9, kFlash, count(kFlash), u"KELVOR_FLASH.NVM", 1},
};

NVM_state& NVM_st() {
  static NVM_state state;
  return state;
}

void NVM_fatal(int line) { UTL_assert_fatal(kModule, line); }
void NVM_no_memory(int line) { UTL_assert_no_memory(kModule, line); }

NVM_lock_hold::NVM_lock_hold() { TSK_lock_take(&NVM_st().lock, true, true); }
NVM_lock_hold::~NVM_lock_hold() { TSK_lock_give(&NVM_st().lock); }

uint8_t* NVM_copy_block(const void* data, uint32_t size, int line) {
  auto* block = static_cast<uint8_t*>(plat::mem_alloc(size));
  if (block == nullptr) NVM_no_memory(line);
  std::memcpy(block, data, size);
  return block;
}

void NVM_mark_dirty_tag(NVM_tag tag) { NVM_st().dirty[NVM_get_tag_file(tag)] = 1; }

void NVM_free_entry_records(NVM_tag_entry* entry) {
  NVM_state& st = NVM_st();
  for (auto& [seq, rec] : entry->records) {
    st.index.erase(rec.data);
    plat::mem_free(rec.data);
  }
  entry->records.clear();
}

void NVM_build_index() {
  NVM_state& st = NVM_st();
  st.index.clear();
  for (auto& [tag, entry] : st.tags) {
    for (auto& [seq, rec] : entry.records) st.index[rec.data] = {tag, seq};
  }
}

bool NVM_flush_on_set(NVM_tag tag) { return listed(kFlushOnSet, tag); }
bool NVM_flush_on_delete(NVM_tag tag) { return listed(kFlushOnDelete, tag); }

std::u16string NVM_file_path(int file_index) {
  return std::u16string(NVM_FOLDER) + NVM_tag_files[file_index].name;
}

// Answers the first row whose list holds the tag; file 0 otherwise.
int NVM_get_tag_file(NVM_tag tag, int* position) {
  for (const NVM_tag_file& row : NVM_tag_files) {
    for (uint32_t i = 0; i < row.tag_count; ++i) {
      if (row.tags[i] == tag) {
        if (position != nullptr) *position = static_cast<int>(i);
        return row.index;
      }
    }
  }
  if (position != nullptr) *position = -1;
  return 0;
}

int NVM_check_version(uint16_t* version) {
  NVM_lock_hold hold;
  const uint16_t lowest = NVM_st().lowest_version;
  if (version != nullptr) *version = lowest;
  return lowest != NVM_FILE_VERSION ? 1 : 0;
}

const char16_t* NVM_get_folder() { return NVM_FOLDER; }

// Creates the store, loads every file under the store lock, applies the
// version-4 clean-up, then starts the flush task and asks for a flush (which
// writes the files that loading marked dirty).
void NVM_start() {
  NVM_state& st = NVM_st();
  if (st.running.load()) return;
  {
    plat::CsGuard hold(st.hold_cs);
    st.hold_active = false;
    st.hold_pending = false;
    st.hold_start = 0;
  }
  st.powered_down.store(false);
  st.quit.reset();
  st.flushes_done.store(0);
  st.files_written.store(0);
  st.bytes_last_flush.store(0);
  st.hold_watches.store(0);
  {
    NVM_lock_hold hold;
    st.tags.clear();
    st.index.clear();
    std::memset(st.dirty, 0, sizeof st.dirty);
    std::memset(st.write_count, 0, sizeof st.write_count);
    st.lowest_version = NVM_FILE_VERSION;
    NVM_read_all_files();
    NVM_build_index();
    NVM_migrate_after_load();
  }
  st.running.store(true);
  st.flush_task.store(TSK_create(&g_flush_desc));
  NVM_request_flush();
}

// Frees every record and empties the maps without writing anything.
static void release_store() {
  NVM_state& st = NVM_st();
  NVM_lock_hold hold;
  for (auto& [tag, entry] : st.tags) {
    for (auto& [seq, rec] : entry.records) plat::mem_free(rec.data);
  }
  st.tags.clear();
  st.index.clear();
}

// Stops the flush task and waits for it to end.
static void stop_flush_task() {
  NVM_state& st = NVM_st();
  st.quit.set();
  if (TSK_task* task = st.flush_task.exchange(nullptr)) TSK_delete(task);
}

// The flush task is stopped before the last flush: a flush task that woke
// after the store had been emptied would write every settings file empty.
void NVM_shutdown() {
  NVM_state& st = NVM_st();
  if (!st.running.load()) return;
  stop_flush_task();
  NVM_flush();
  st.powered_down.store(true);
  NVM_discard_all(0);
  st.running.store(false);
  release_store();
}

// Power loss as a test sees it: the task stops and the memory is gone, and
// nothing is written.
void NVM_power_loss() {
  NVM_state& st = NVM_st();
  if (!st.running.load()) return;
  stop_flush_task();
  st.running.store(false);
  release_store();
}

void NVM_powerup() {
  NVM_start();
  NVM_cursor cursor = nullptr;
  if (NVM_get_tag(kPowerupDeleteTag, &cursor) >= 0) NVM_delete_record(cursor);
}

void NVM_start_hook() { NVM_log_powerup(); }

void NVM_powerdown() { NVM_shutdown(); }

// This device has no serial number to ask for (the kernel I/O control of
// the phone does not exist here), so the id is always the stored one.
uint32_t NVM_get_unit_id() {
  constexpr uint32_t kNotSupported = 50;
  char line[80];
  std::snprintf(line, sizeof line, "NVM_get_unit_id: fail to read device ESN %u\r\n",
                static_cast<unsigned>(kNotSupported));
  plat::debug_output8(line);
  uint8_t bytes[4];
  if (NVM_read_tag(kUnitIdTag, bytes, sizeof bytes, nullptr) >= 4) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  }
  return 0xFFFFFFFFu;
}
