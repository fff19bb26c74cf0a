// Record tables: small typed databases kept in the settings store. Every
// record is one settings record under the table's tag; in memory a table
// keeps a slot array (each slot the address of its stored record), a sorted
// index on up to five key fields and a free-slot list, so records are found
// by key with a binary search, walked in key order and addressed by a stable
// slot number.
//
// A table's owner declares it with static storage for the slot array and the
// index, initialises it in its power-up hook (GDB_rec_init_table) and loads
// it from the settings store in its start hook (GDB_rec_load).
//
// Field values go in and out as an array of pointers, one per field; texts
// are NUL-terminated. Every operation that touches the index or the records
// holds the table's lock; reports 263-266 go out after the lock is given
// back (265 before the lock is taken).
//
// Results: GDB_OK 1, GDB_FULL 2, GDB_DUPLICATE 3, GDB_EMPTY 4,
// GDB_NOT_FOUND 5, GDB_FAILED 0.
#pragma once
#include <cstdint>

#include "kernel/nvm_intf.h"
#include "kernel/tsk_mem.h"
#include "kernel/tsk_sem.h"

enum : int {
  GDB_FAILED = 0,
  GDB_OK = 1,
  GDB_FULL = 2,
  GDB_DUPLICATE = 3,
  GDB_EMPTY = 4,
  GDB_NOT_FOUND = 5,
};

// Field types, in the order of the comparators.
enum : uint8_t {
  GDB_RAW = 0,     // raw bytes of the field size (memcmp)
  GDB_I8 = 1,      // signed byte
  GDB_I16 = 2,
  GDB_I32 = 3,
  GDB_U8 = 4,
  GDB_U16 = 5,
  GDB_U32 = 6,
  GDB_FLOAT = 7,
  GDB_UTF16 = 8,   // NUL-terminated UTF-16 text, collated at level 1
  GDB_UTF8 = 9,    // NUL-terminated UTF-8 text, converted and collated as UTF-16
  GDB_TYPE_COUNT = 10,
};

constexpr int GDB_MAX_KEYS = 5;
// The stored fields of one record together are at most this many bytes.
constexpr uint32_t GDB_MAX_FIELD_BYTES = 4095;
// Header of a stored record: u16 slot, u16 reserved.
constexpr uint32_t GDB_RECORD_HEAD = 4;
constexpr uint16_t GDB_NO_SLOT = 0xFFFF;

// Reports raised by every table (data: GDB_report_data).
enum : int32_t {
  GDB_REPORT_INSERTED = 263,
  GDB_REPORT_UPDATED = 264,
  GDB_REPORT_DELETING = 265,
  GDB_REPORT_FULL = 266,
};

struct GDB_field_desc {
  uint8_t type;
  uint32_t size;  // bytes
};

// A table; the owner's static storage. The fields after the lock are fixed
// by GDB_rec_init_table; record_count and the arrays change under the lock.
struct GDB_table {
  uint8_t field_count = 0;
  uint8_t key_count = 0;
  uint8_t first_key = 0;   // always 0: the keys are fields 0 .. key_count - 1
  uint16_t record_count = 0;
  uint16_t capacity = 0;
  uint16_t db_id = 0;      // the settings tag of the records
  TSK_sem lock;
  const GDB_field_desc* fields = nullptr;
  const uint8_t* key_dirs = nullptr;  // per key: 0 ascending, other descending
  NVM_cursor* records = nullptr;      // capacity entries: stored record or NULL
  uint16_t* index = nullptr;          // capacity entries: sorted slots, then free slots
  uint8_t owner_byte = 0;             // kept for the owner, unused here
  uint32_t owner_word = 0;
  int16_t owner_value = 0;
  uint8_t unique = 0;                 // 1: no two records with equal keys
};

// Data of reports 263-266: the table and the address of the slot number.
struct GDB_report_data {
  GDB_table* table;
  const uint16_t* slot;
};

// Sets up a table over the owner's arrays: every slot free, in ascending
// order; creates the lock. More than five keys is a fatal assertion
// ("gdb_rec", 1741). Reads no records.
void GDB_rec_init_table(GDB_table* table, uint16_t db_id, uint8_t field_count, uint8_t key_count,
                        uint16_t capacity, const GDB_field_desc* descs, const uint8_t* key_dirs,
                        NVM_cursor* records, uint16_t* index, uint8_t owner_byte,
                        uint32_t owner_word, int16_t owner_value, uint8_t unique);
// Rebuilds the table from the settings records of its tag. A record that
// cannot belong to the table (shorter than its header, slot beyond the
// capacity or already taken, table full) is deleted from the store with an
// error-log entry, and loading goes on.
void GDB_rec_load(GDB_table* table);

// Field buffers for one record: a locked memory handle in which field i gets
// (size rounded down to a multiple of 4) + 4 bytes, cleared; the pointers
// go to fields[0 .. field_count - 1]. No memory is a fatal assertion
// ("gdb_rec", 891). GDB_rec_free_fields frees the handle and clears it.
TSK_mem_handle GDB_rec_alloc_fields(GDB_table* table, void** fields);
void GDB_rec_free_fields(TSK_mem_handle* handle);

// Number of records.
uint16_t GDB_rec_get_count(GDB_table* table);
// The slot at a position of the sorted index; GDB_NO_SLOT at or past the count.
uint16_t GDB_rec_get_slot(GDB_table* table, uint16_t position);
// Mode 0: GDB_OK and the position of the first record whose keys equal the
// given ones, or GDB_NOT_FOUND and GDB_NO_SLOT. Other modes answer GDB_FAILED.
int GDB_rec_find(GDB_table* table, int mode, const void* const* keys, uint16_t* position);
// Copies every field of the slot's record into the caller's buffers (each at
// least the field size; texts terminated). GDB_EMPTY for a free slot or one
// beyond the capacity.
int GDB_rec_read(GDB_table* table, uint16_t slot, void* const* fields);
// Copies one field; GDB_OK, or GDB_EMPTY as above (also for a field number
// beyond the table's fields).
int GDB_rec_read_field(GDB_table* table, uint16_t slot, void* buffer, uint8_t field);
// Adds a record. GDB_OK with the new slot; GDB_DUPLICATE in a unique table
// with the slot of the record that has these keys; GDB_FULL; GDB_FAILED when
// the settings store does not take the record (the index is unchanged).
int GDB_rec_insert(GDB_table* table, const void* const* fields, uint16_t* slot);
// Replaces the slot's record, moving it in the index when its keys change.
// GDB_EMPTY for a free slot; GDB_DUPLICATE when the new keys are another
// record's in a unique table; GDB_FAILED when the store does not take the
// record (the index is unchanged).
int GDB_rec_update(GDB_table* table, uint16_t slot, const void* const* fields);
// Removes the slot's record; nothing for a slot that holds none.
void GDB_rec_delete(GDB_table* table, uint16_t slot);

// Compares given keys with the keys of the slot's record: negative when the
// given keys sort before the record, 0 equal, positive after.
int GDB_rec_compare_keys(GDB_table* table, const void* const* keys, uint16_t slot);
// The comparator of a field type over size bytes (sign of the answer only).
int GDB_field_compare(uint8_t type, const void* a, const void* b, uint32_t size);

// Test hook: the store operation that takes a packed record (NVM_set_tag in
// the program); NULL restores NVM_set_tag. Lets a test make the store refuse
// a record by leaving the cursor NULL.
using GDB_store_fn = int (*)(NVM_tag tag, const void* data, uint32_t size, NVM_cursor* cursor);
void GDB_rec_set_store_hook(GDB_store_fn fn);
