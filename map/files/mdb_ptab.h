// Packed lookup tables and small bit utilities of the map readers.
//
// A packed lookup table is a prefix code kept in the map: each code is
// looked up by its leading bits and gives a value and its own length. Stored
// form (little-endian):
//   varlen table length (of the bytes after it); byte f | 0x10 bit mode;
//   byte key bits g; byte range count r; byte value bits h; varlen symbol
//   count (its byte length is the width w of the base indexes);
//   r range entries {first code (g bits, in (g+7)/8 bytes), code length,
//   base index (w bytes)}; 2^f direct entries {byte: bit 0 leaf, bits 1-5
//   length or first range; v = (h+7)/8 bytes: the value, or the last range};
//   the value area (v bytes or h bits per symbol).
// The tables of a map lie one after another in LBL section 12; table n is
// reached by skipping n tables. Tables 0-3 are cached in the map context.
//
// Every size, index and code length comes from map data and is checked:
// a table that does not fit its bytes is refused, a code that leads outside
// the table answers a failure and ends a decode.
#pragma once
#include <cstdint>

#include "kernel/tsk_mem.h"

struct MDB_map_ctx;

// An opened table (the handle holds its bytes; the caller frees it when it
// does not belong to the context).
struct MDB_ptab {
  uint8_t direct_bits;      // f
  uint8_t direct_size;      // v + 1
  uint8_t key_bits;         // g
  uint8_t key_bytes;        // (g + 7) / 8
  TSK_mem_handle mem;       // the stored table
  uint32_t range_offset;    // range table, from the table start
  const uint8_t* direct;    // direct table
  const uint8_t* ranges;    // range table
  const uint8_t* values;    // value area
  uint8_t range_size;       // key bytes + 1 + w
  uint8_t range_count;      // r
  uint8_t value_mode;       // 1 bit-packed, 8 bytes
  uint8_t value_bits;       // h
  uint8_t value_bytes;      // v
  uint16_t base_width;      // w
  uint32_t symbols;         // number of symbols
  uint32_t value_area_size; // bytes of the value area
};

// The output of MDB_bits_put.
struct MDB_bit_writer {
  uint8_t* out;
  uint32_t left;      // bytes left
  uint8_t text;       // stop after a 0 byte
  uint8_t free_bits;  // free bits in the current byte (8: none pending)
  uint8_t partial;    // the current partial byte
};

// One entry of an object's reference list.
struct MDB_ref_entry {
  uint32_t index;  // 1-based
  uint8_t kind;    // 5 bits
};

// Table n of the map into *mem (MDB_ptab_get): tables 0-3 are loaded once
// and held by the context (*owned = 1); higher ones are read for the call
// (*owned = 0, the caller frees *mem). 0, 1 when the map has no such table
// or its length runs past the section, or the container's read error.
int MDB_ptab_get(MDB_map_ctx* map, uint32_t n, uint8_t* owned, TSK_mem_handle* mem);
// MDB_ptab_get and the table's layout. 0, 1 for a null argument, a table
// that cannot be locked or does not fit its bytes, or MDB_ptab_get's error.
// The caller frees ptab->mem unless *owned is 1.
int MDB_ptab_open(MDB_map_ctx* map, uint32_t n, MDB_ptab* ptab, uint8_t* owned);
// The layout of a stored table of `size` bytes held by mem (mem's bytes
// stay where they are). 0, or 1 when the table does not fit.
int MDB_ptab_layout(TSK_mem_handle mem, uint32_t size, MDB_ptab* ptab);
// Looks up the code whose bits stand left-aligned in `code`. 0, or 1 when
// the table leads outside itself (bad range, index or length 0).
int MDB_ptab_lookup(const MDB_ptab* ptab, uint32_t code, uint32_t* value, uint32_t* length);
// Decodes input[0 .. input_len) through the table into the writer's output
// (writer->out set by the caller; capacity below 0: text mode, stop after a
// 0 byte). Bits left over from a previous block come in through
// *pending / *pending_count and the bits left at the end of this block go
// back the same way (both null: start fresh, drop the rest). *consumed gets
// the input bits used. Answers the number of bytes written.
uint32_t MDB_ptab_decode(MDB_bit_writer* w, int32_t capacity, const MDB_ptab* ptab, const uint8_t* input,
                         uint32_t input_len, uint32_t* pending, uint32_t* pending_count, uint32_t* consumed);
// Why MDB_ptab_decode_ex stopped.
enum : int {
  MDB_PTAB_INPUT_USED = 0,  // the input is used up (bits may be pending)
  MDB_PTAB_WRITER_STOP = 1, // the output is full or a text ended with its 0 byte
  MDB_PTAB_BAD_CODE = 2,    // a code led outside the table
};
// MDB_ptab_decode that also answers why it stopped (*why).
uint32_t MDB_ptab_decode_ex(MDB_bit_writer* w, int32_t capacity, const MDB_ptab* ptab, const uint8_t* input,
                            uint32_t input_len, uint32_t* pending, uint32_t* pending_count, uint32_t* consumed,
                            int* why);
// Writes the low n bits of value (whole bytes low byte first for multiples
// of 8, else least significant bit first). 1 to go on, 0 when the output is
// full or a 0 byte ended a text.
int MDB_bits_put(MDB_bit_writer* w, uint32_t value, uint32_t n);

// The n-byte little-endian value (n 1..4).
uint32_t MDB_le_value(const uint8_t* bytes, uint32_t n);
// a * b / c rounded, halves towards positive infinity (64-bit intermediate);
// c = 0 answers 0.
int32_t MDB_mul_div_round(int32_t a, int32_t b, int32_t c);

// Entry n (0-based) of the reference list at the RGN offset. 0, 1 when n is
// not below the list's count, or a read error.
int MDB_read_ref_list(MDB_map_ctx* map, uint32_t offset, uint32_t n, MDB_ref_entry* entry);
// The count and (when entries is given) all entries. 1 when the list has
// more entries than the capacity and entries is given (count still set).
int MDB_read_ref_lists(MDB_map_ctx* map, uint32_t offset, uint32_t* count, uint32_t capacity,
                       MDB_ref_entry* entries);
