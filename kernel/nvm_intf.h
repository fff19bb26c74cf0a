// The settings store: every persistent setting and user record of the
// program, kept in memory as tagged records and written back to the ten
// settings files by the "NVM flush" task.
//
// A record is an opaque byte string of 1 to 65,535 bytes filed under a 16-bit
// tag; a tag holds an ordered list of records. Callers walk, append, replace
// and delete records through a cursor, the address of the stored record's
// bytes. A cursor stays valid until its record is replaced by data of another
// size, until a flush after its deletion frees it, or until the store shuts
// down. Callers read through a cursor and never write through it.
//
// Who may call: any thread or task, after NVM_start (NVM_powerup) and before
// NVM_shutdown (NVM_powerdown). Every record operation runs under the store
// lock, a recursive TSK_lock; a task marked for deletion leaves a wait for it
// through TSK_task_exit. Broken preconditions of callers (unknown cursor,
// wrong tag, size 0 or above 65,535, NULL data) are fatal assertions of
// "NVM_intf".
#pragma once
#include <cstdint>

using NVM_tag = uint16_t;
// A cursor: the data address of a stored record, or NULL for "before the
// first record".
using NVM_cursor = const void*;

// The settings files, in table order; file 9 is a binary registry value.
constexpr int NVM_FILE_COUNT = 10;
constexpr int NVM_REGISTRY_FILE = 9;
// The version every settings file is written in.
constexpr uint16_t NVM_FILE_VERSION = 7;
// Largest record.
constexpr uint32_t NVM_MAX_RECORD = 65535;
// Event bit of the "NVM flush" task that asks for a flush.
constexpr uint32_t NVM_EVT_FLUSH = 0x100;
// How long the flush task gathers requests, and the guidance hold-off.
constexpr uint32_t NVM_FLUSH_DELAY_MS = 3000;
constexpr uint32_t NVM_HOLD_OFF_MS = 20000;

// Settings folder and the registry key of file 9.
inline constexpr char16_t NVM_FOLDER[] = u"\\Kelvor\\";
inline constexpr char16_t NVM_REGISTRY_KEY[] = u"Software\\Kelvor\\Vek";

// ---- records ---------------------------------------------------------------

// As NVM_read_tag without copying: answers the next live record's size (its
// address goes to *cursor) or -1. A NULL cursor address is fatal (line 1519).
// Walk: cursor = NULL; while (NVM_get_tag(tag, &cursor) >= 0) use cursor.
int NVM_get_tag(NVM_tag tag, NVM_cursor* cursor);
// The first live record of the tag after the cursor's record (the first of
// all for a NULL cursor or cursor address). Copies min(size, record size)
// bytes into buffer when given, stores the record's address through cursor
// and answers the record's whole size (0..65,535). Answers -1, cursor
// unchanged, when the cursor is not a stored record; -1 with the cursor set
// to NULL when no further live record exists.
int NVM_read_tag(NVM_tag tag, void* buffer, uint32_t size, NVM_cursor* cursor);
// Appends a record (NULL cursor address or NULL cursor) or replaces the
// cursor's record (which revives it when it was deleted); stores the
// record's address through the cursor address. Answers 0 when the store
// changed, 1 when the same bytes were stored already. Marks the tag's file
// dirty and, for the tags that matter most, asks for a flush.
int NVM_set_tag(NVM_tag tag, const void* data, uint32_t size, NVM_cursor* cursor);
// Marks the cursor's record deleted; its block is freed at the next flush.
// NULL does nothing; an unknown cursor is fatal (line 1089).
void NVM_delete_record(NVM_cursor cursor);
// min(maximum, record size); 0 when the cursor is not a stored record.
uint32_t NVM_get_record_size(NVM_cursor cursor, uint32_t maximum);
// Deletes every record of each listed tag.
void NVM_delete_tags(const NVM_tag* tags, int count);
// Frees every record and empties the store; all ten files become dirty, so
// the next flush writes every settings file without tags. The flag is unused.
void NVM_discard_all(int unused);
// The file index a tag belongs to (0 when listed nowhere) and, through
// position, its place in that file's tag list (-1 when listed nowhere).
int NVM_get_tag_file(NVM_tag tag, int* position = nullptr);
// 1 when the lowest file version met while loading differs from 7; the
// version goes through the out pointer when given.
int NVM_check_version(uint16_t* version);
// The settings folder, "\Kelvor\".
const char16_t* NVM_get_folder();

// ---- flush, power hooks, migration -----------------------------------------

// Power-up step of application initialisation: NVM_start, then deletes the
// first record of tag 279 when there is one.
void NVM_powerup();
// Phase-2 start hook: writes the device summary to the error log.
void NVM_start_hook();
// Phase-1 record upgrade: converts records written by older settings
// versions (the upgrade table is empty) or, for a store written by a newer
// version, raises system report 111.
void NVM_upgrade_records();
// Power-down hook: NVM_shutdown.
void NVM_powerdown();

// Creates the store, loads the ten settings files, migrates older versions,
// starts the "NVM flush" task and asks for a flush. Needs the task layer.
void NVM_start();
// Stops the flush task, writes every dirty file, marks the store powered
// down and frees it. Later flush requests are refused with an error-log line.
void NVM_shutdown();

// Asks for a flush: the flush task writes every dirty file 3 s after the
// first request. During the guidance hold-off the request is only marked
// pending and carried out when the hold-off ends.
void NVM_request_flush();
// Starts (or restarts) the 20-second guidance hold-off from now.
void NVM_hold_flush();
// Whether the hold-off flag is set; the request-pending flag goes through
// pending when given.
bool NVM_flush_held(bool* pending);
// Frees the records marked deleted and writes every dirty file. Runs on the
// flush task, once at shutdown, and may be called by anyone.
void NVM_flush();
// Writes one settings file from the store (file index 0..9); see
// kernel/nvm_file.cpp. Called under the store lock by NVM_flush.
void NVM_write_tag_file(int file_index);

// The device unit id: the device serial number when the device has one,
// else the first 4-byte record of tag 258, else 0xFFFFFFFF.
uint32_t NVM_get_unit_id();

// ---- record upgrade table --------------------------------------------------

// One row of the record-upgrade table: records of tag written by settings
// versions below version are converted; the converter answers a memory
// handle of the new bytes (their size left in *size) or NULL to delete the
// record. The table ends with tag 0xFFFF.
struct TSK_mem_rec;
struct NVM_upgrade_entry {
  uint16_t tag;
  uint16_t version;
  TSK_mem_rec* (*convert)(const void* data, uint16_t* size);
};
