// The settings store's module record and the helpers its files share
// (nvm_intf: record operations, nvm_store: the tag-file table, start and
// shutdown, nvm_file: the file format, reader and writer, nvm_flush: the
// flush task and hold-off, nvm_migrate: versions and record upgrade).
// Not for use outside nvm_*.cpp, apart from tests that look at the state.
//
// States of the store:
//   down     - before NVM_start and after NVM_shutdown: no tag map; record
//              operations are fatal, flush requests after a shutdown are
//              refused with an error-log line;
//   loading  - NVM_start holds the store lock and reads the ten files;
//   running  - records change in memory, files turn dirty, the flush task
//              writes them; NVM_shutdown stops the task, flushes and frees.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "kernel/nvm_intf.h"
#include "kernel/tsk_sem.h"
#include "platform/plat_thread.h"

struct TSK_task;

// One stored record: a heap block of exactly size bytes owned by the store.
struct NVM_record {
  uint8_t* data = nullptr;
  uint16_t size = 0;
  uint8_t deleted = 0;
};

// One tag ever stored: the last sequence number used and the records by
// sequence number (rising in order of appending).
struct NVM_tag_entry {
  uint32_t last_seq = 0;
  std::map<uint32_t, NVM_record> records;
};

// One row of the tag-file table.
struct NVM_tag_file {
  uint8_t index;
  const NVM_tag* tags;
  uint32_t tag_count;
  const char16_t* name;
  uint8_t in_registry;
};
extern const NVM_tag_file NVM_tag_files[NVM_FILE_COUNT];

// The module record.
struct NVM_state {
  // Set between NVM_start and NVM_shutdown (read without the lock).
  std::atomic<bool> running{false};
  // Set once the store has shut down: flush requests are refused.
  std::atomic<bool> powered_down{false};

  // Guarded by the store lock.
  TSK_lock lock;
  std::map<NVM_tag, NVM_tag_entry> tags;                       // ascending tag order
  std::map<const void*, std::pair<NVM_tag, uint32_t>> index;   // data address -> record
  uint8_t dirty[NVM_FILE_COUNT] = {};
  uint32_t write_count[NVM_FILE_COUNT] = {};
  uint16_t lowest_version = NVM_FILE_VERSION;

  // The flush task and the event that cuts its 3-second gathering short
  // when the store shuts down.
  std::atomic<TSK_task*> flush_task{nullptr};
  plat::Event quit{false};

  // The guidance hold-off, guarded by hold_cs (taken after the store lock
  // when both are held).
  plat::CriticalSection hold_cs;
  bool hold_active = false;
  uint32_t hold_start = 0;
  bool hold_pending = false;

  // For tests and the benchmark: flushes finished, file images written,
  // bytes written by the last flush, whether the flush task is now
  // gathering requests (in its 3-second wait), and how often it has armed
  // its watch on the hold-off (it then waits for the watch timer).
  std::atomic<uint32_t> flushes_done{0};
  std::atomic<uint32_t> files_written{0};
  std::atomic<uint64_t> bytes_last_flush{0};
  std::atomic<bool> gathering{false};
  std::atomic<uint32_t> hold_watches{0};
};
NVM_state& NVM_st();

// Fatal assertion of the store's module with the given line.
[[noreturn]] void NVM_fatal(int line);
[[noreturn]] void NVM_no_memory(int line);

// Takes the store lock for a scope (with exit check and waiting); gives it
// back also when a fatal assertion unwinds.
class NVM_lock_hold {
 public:
  NVM_lock_hold();
  ~NVM_lock_hold();
  NVM_lock_hold(const NVM_lock_hold&) = delete;
  NVM_lock_hold& operator=(const NVM_lock_hold&) = delete;
};

// ---- shared between the nvm_* files (store lock held) ----------------------

// Copies size bytes into a new heap block; the out-of-memory assertion with
// the given line when none is left.
uint8_t* NVM_copy_block(const void* data, uint32_t size, int line);
// Marks the tag's file dirty.
void NVM_mark_dirty_tag(NVM_tag tag);
// Frees every record of an entry and removes them from the pointer index.
void NVM_free_entry_records(NVM_tag_entry* entry);
// Enters every record of the tag map into the pointer index.
void NVM_build_index();
// Whether a change (set) or a deletion of the tag asks for a flush at once.
bool NVM_flush_on_set(NVM_tag tag);
bool NVM_flush_on_delete(NVM_tag tag);

// The device path of a settings file (folder + name), wide and 8-bit.
std::u16string NVM_file_path(int file_index);

// nvm_file.cpp: reads files 0..8 from the folder and 9 from the registry.
void NVM_read_all_files();
// Builds the version-7 image of a file from the store; the new write count
// is passed in. Exposed for tests and the benchmark.
std::string NVM_build_image(int file_index, uint32_t write_count);
// Parses one image into the store (file index for table rules and messages).
// Answers false when the image was not well formed; each fault is logged and
// what could be read is kept.
bool NVM_parse_file(int file_index, const uint8_t* bytes, uint32_t length);
// The name error messages give a file: its full path ("\Kelvor\KELVOR.NVM"),
// or the registry value's name for file 9.
std::string NVM_message_name(int file_index);

// nvm_migrate.cpp: what a file of the given version becomes. Answers true
// when its blocks are to be read; false when its contents are dropped. An
// unknown version is logged and the file rewritten at once as an empty
// version-7 image. Marks the file dirty for every version but 7.
bool NVM_accept_version(int file_index, uint16_t version, const uint8_t* bytes, uint32_t length);
// After loading: the version-4 clean-up of map-display tags.
void NVM_migrate_after_load();
// Writes an empty version-7 image (header only) for the file at once.
void NVM_write_empty_image(int file_index);
// Keeps an unreadable or unknown file aside (renamed with a suffix; for the
// registry file a copy under a suffixed value name) so that the next write
// does not destroy it. Answers the new name (empty when it failed).
std::u16string NVM_keep_aside(int file_index);

// nvm_flush.cpp: the main loop of the "NVM flush" task.
void NVM_flush_loop();
// Test hook: power loss. Stops the flush task and frees the store without
// writing anything, as if the program had been killed.
void NVM_power_loss();

// Test hook: replaces the record-upgrade table (NULL restores the built-in
// one, which holds only the terminator).
void NVM_set_upgrade_table(const NVM_upgrade_entry* table);
