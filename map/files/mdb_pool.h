// The fixed-size record pool of route search and traffic matching, and three
// small look-ups other subsystems borrow from the map readers: a string
// hash, a 4-bit table look-up and the release of a memory-handle slot.
//
// A pool is laid over one block the caller owns. Records are numbered from 0
// at the block's start; the first records hold the in-use bitmap (bit n set
// while record n is in use, the bitmap's own records included), so record 0
// is never handed out and 0 stands for "none". Free records are chained
// through their 32-bit words: word 0 the previous free record (0 for the
// head), word 1 the next (0 at the end). Taking and giving back a record is
// constant time and never touches the heap.
//
// Who may call: the task that runs the search owning the pool; nothing here
// takes a lock.
#pragma once
#include <cstdint>

#include "kernel/tsk_mem.h"

struct MDB_pool {
  uint8_t* memory;          // the caller's block
  uint32_t byte_size;
  uint32_t record_size;     // at least 8
  uint32_t free_count;
  uint32_t record_count;    // byte_size / record_size
  uint32_t first_usable;    // records taken by the in-use bitmap
  uint32_t low_water;       // smallest free count since initialisation
  uint32_t head;            // first free record; 0 when none is free
};

// Results of MDB_pool_init and MDB_pool_truncate.
enum : int {
  MDB_POOL_OK = 0,
  MDB_POOL_NO_MEMORY = 1,   // init: memory is null; truncate: the new size is larger
  MDB_POOL_TOO_SMALL = 2,   // init: fewer than two records; truncate: records in use lie beyond the end
};

// Sets the pool up over memory (the header is cleared first): record size
// max(record_size, 8), the bitmap records marked in use and every other
// record chained in increasing order.
int MDB_pool_init(MDB_pool* pool, void* memory, uint32_t byte_size, uint32_t record_size);
// A free record (the head of the chain), or null when none is free.
void* MDB_pool_alloc(MDB_pool* pool);
// Gives the record back to the head of the chain and answers its number. A
// record that is not in use is left alone (its number answered); an address
// outside the pool's records, or inside the bitmap's, changes nothing and
// answers 0.
uint32_t MDB_pool_free(MDB_pool* pool, const void* record);
// Shrinks the pool to new_byte_size: 0; 1 when that is larger than the
// current size; 2 when records in use lie at or beyond the new end or fewer
// records would remain than are in use. Free records beyond the end leave
// the chain.
int MDB_pool_truncate(MDB_pool* pool, uint32_t new_byte_size);

// h = h x 33 + c over the bytes of the terminated text, from 5381.
uint32_t MDB_hash_string(const char* text);

// One table of 4-bit values: loaded into memory (mem) or read from the
// sub-file at offset; size in bytes; width byte (bits 0-4 the key width).
struct MDB_nibble_table {
  TSK_mem_handle mem;
  uint32_t offset;
  uint32_t size;
  uint8_t width;
};
struct MDB_nibble_tables {
  MDB_nibble_table table[3];
};

// The value of key in table `table` (0-2): the key masked to its width, two
// entries a byte; an even entry is the byte's high nibble, an odd entry the
// byte as it is (callers mask its low 4 bits). 0 for an entry past the
// table, a failed read or a table number above 2.
uint8_t MDB_nibble_lookup(const MDB_nibble_tables* tables, void* sf_ptr, uint32_t sf_mode, uint32_t key,
                          int table);

// A record holding three memory-handle slots.
struct MDB_mem_slots {
  TSK_mem_handle slot[3];
};
// Frees the handle of slot 0-2 (when there is one) and clears the slot;
// other slot numbers do nothing.
void MDB_release_slot(MDB_mem_slots* record, int slot);
