// The kernel's two record tables about files on storage:
//   - file references (settings tag 303, 1000 records, unique path key): how
//     many users hold a file, so the file is deleted when the last one lets
//     go. A reference is the record's slot, GDB_NO_SLOT for none.
//   - the download cache (tag 305, 24 records, unique name key): downloaded
//     files by name; when full, the entry used longest ago makes room.
// Both are initialised by GDB_powerup (phase 1) and loaded by GDB_start
// (phase 2); their records live in the settings store.
#pragma once
#include <cstdint>

#include "kernel/gdb_rec.h"

constexpr NVM_tag GDB_TAG_WPTX = 302;
constexpr NVM_tag GDB_TAG_FILEREF = 303;
constexpr NVM_tag GDB_TAG_FILE_CACHE = 305;

constexpr uint16_t GDB_FILEREF_CAPACITY = 1000;
constexpr uint16_t GDB_FILE_CACHE_CAPACITY = 24;
// Longest path or name kept, in characters.
constexpr int GDB_PATH_CHARS = 255;

// ---- file references ------------------------------------------------------------

// Adds a user of the file at path. Answers 1 when the path was referenced
// already (its use count goes up; *out = its slot), 0 when a new reference
// was made (use count 1; *out = the new slot). A reference the table cannot
// take (full, or the settings store refusing) answers 0 with *out =
// GDB_NO_SLOT and an error-log entry. A null out or path: 0, nothing done.
int GDB_fileref_add(uint16_t* out, const char16_t* path);
// Lets go of a reference: lowers the use count; when it reaches 0 (or was 0)
// deletes the file and the record and sets *reference to GDB_NO_SLOT.
// Answers 1 only when the file was deleted; 0 for a null reference or
// GDB_NO_SLOT. A slot that holds no record becomes GDB_NO_SLOT.
int GDB_fileref_release(uint16_t* reference);
// The slot of the path; GDB_NO_SLOT when it is not referenced.
uint16_t GDB_fileref_find(const char16_t* path);

// ---- download cache --------------------------------------------------------------

// Remembers a downloaded file: a cached name gets the new path and kind
// (its old file is deleted when the path changes); a new name is added, and
// when all 24 entries are taken the entry used longest ago is replaced (its
// file deleted unless the new path is the same). Answers the table's result
// (GDB_OK stored).
int GDB_file_cache_store(const char16_t* name, const char16_t* path, uint8_t kind);
// Looks a name up: 1 when it is cached and its file opens for reading, with
// *out_path a new copy of the path (free with plat::mem_free) and *out_kind
// the kind byte; the entry's last use becomes now. 0 otherwise (*out_path
// NULL); an entry whose file has gone is removed.
int GDB_file_cache_lookup(const char16_t* name, uint8_t* out_kind, char16_t** out_path);

// ---- hooks ---------------------------------------------------------------------------

// Phase 1: the download cache, then the file-reference table and its lock.
void GDB_powerup();
// Phase 2: loads both tables from the settings store.
void GDB_start();
// Power-down: nothing (the settings store keeps the records).
void GDB_powerdown();
// The hooks' steps for each table.
void GDB_fileref_init();
void GDB_fileref_load();
void GDB_file_cache_init();
void GDB_file_cache_load();

// The tables themselves, for tests and the benchmark.
GDB_table* GDB_fileref_table();
GDB_table* GDB_file_cache_table();
