// Small structures of the RGN sub-file that extended objects point to
// through the field positions of their attribute block: lists of an
// object's labels in several languages, length-prefixed blocks, the
// numbered block list with its small cache in the open-map context, style
// records and style lists, and lists of ranges on a 0-3600 scale.
//
// Every offset here is an RGN sub-file offset; every length prefix is the
// 1- to 4-byte variable-length number whose length the lowest set bit of
// its first byte gives. What the values of style records, range entries
// and label kinds mean belongs to their users (map drawing, label texts);
// these readers fix only the layouts.
//
// Who may call: the holder of the open-map context. Results: 0 ok, 1 bad
// data or bad arguments, 2 out of memory, 3 nothing (more) there; read
// errors of the sub-file pass up unchanged.
#pragma once
#include <cstddef>
#include <cstdint>

#include "kernel/tsk_mem.h"
#include "map/files/mdb_map_ctx.h"

// ---- label lists ----------------------------------------------------------------------
// Stored: a length L, then L bytes: a header byte (bits 0-5 the language of
// the object's own label, bit 6 entries follow) and 32-bit little-endian
// entries (bits 0-21 label offset, 22-23 kind, 24-29 language, bit 30 fill
// from the section default, bit 31 the last entry). The object's own label
// (the default) counts as the list's first entry.

// Where a walk over a label list stands.
struct MDB_label_list {
  int32_t default_label;   // the object's own label; -1 once handed out
  uint8_t language;        // language of the default label
  int32_t next;            // offset of the next stored entry; -1 none
  int32_t end;             // offset after the list (-1 for a list of the default only)
};

// One entry handed out. Entries of an output array that were not filled
// are all 0xFF.
struct MDB_label_entry {
  uint8_t language;
  uint8_t kind;
  uint8_t fill;            // 255: take the fill value of the section (bit 30), else 0
  uint8_t spare;
  int32_t label;           // 22-bit label offset
};
static_assert(sizeof(MDB_label_entry) == 8);

inline constexpr uint8_t MDB_LABEL_FILL = 255;

// Opens the list at offset (-1: a list of the default only): 0, or a read
// error.
int MDB_label_list_open(MDB_map_ctx* ctx, int32_t offset, int32_t default_label, MDB_label_list* list);
// Hands out up to capacity entries (the default first), *count gets how
// many; 0 when at least one was handed out, 3 when none was left, 1 for bad
// arguments, or a read error (the entries read before it stay counted).
int MDB_label_list_next(MDB_map_ctx* ctx, MDB_label_list* list, MDB_label_entry* out, uint32_t capacity,
                        uint32_t* count);
// The label offset of entry n of the list at offset (0: the default); 3
// when the list is shorter.
int MDB_label_list_get(MDB_map_ctx* ctx, int32_t offset, int32_t default_label, int32_t* label, uint32_t n);
// The first entry (the default included) whose language is the selected map
// language and whose kind is 0 or 1: 0 with its label and index; 3 when none
// has it (label the default, index 0); or a read error.
int MDB_label_list_pick_language(MDB_map_ctx* ctx, int32_t offset, int32_t default_label, int32_t* label,
                                 uint32_t* index);
// The index of the entry equal to label: first by label offset, else by the
// labels' texts under the map's sort order. 0 with the index, 3 when none
// matches, or a read error.
int MDB_label_list_find(MDB_map_ctx* ctx, int32_t offset, int32_t default_label, int32_t label,
                        uint32_t* index);

// ---- blocks ---------------------------------------------------------------------------
// A length-prefixed block: its data runs from start to end (start -1 and
// end the offset after the prefix when the length is 0).
struct MDB_rgn_span {
  int32_t start;
  int32_t end;
};

// The block at offset: 0, 1 for an offset no reader can take, or a read
// error.
int MDB_rgn_varlen_block(MDB_map_ctx* ctx, int32_t offset, MDB_rgn_span* out);

// The fill byte of a label entry: 0 stays 0; 255 becomes the fill value of
// the extended point section and then, when the block is not empty, the
// block's first byte; other values stay. 0 or a read error.
int MDB_read_fill_byte(MDB_map_ctx* ctx, MDB_label_entry* entry, const MDB_rgn_span* block);

// The numbered block list (RGN section 5): blocks back to back, each a
// length prefix and its bytes. Blocks 0 to MDB_RGN_CACHED_BLOCKS - 1 are
// kept in the context's handles (freed when the map closes); the others go
// to handles of the calling task that the caller frees.
inline constexpr uint32_t MDB_RGN_CACHED_BLOCKS = 4;

// Where block n lies: its offset and total size (prefix included). 3 when
// the list ends before block n; 1 when block n runs past the list's end.
int MDB_rgn_block_locate(MDB_map_ctx* ctx, uint32_t n, uint32_t* size, uint32_t* offset);
// Loads block n whole (prefix included) into a new handle, global or of the
// calling task. Its size is checked against the list and the sub-file
// before anything is allocated. 0, 1, 2 (no memory), 3, or a read error;
// *handle is 0 unless 0 is answered.
int MDB_rgn_block_load(MDB_map_ctx* ctx, uint32_t n, TSK_mem_handle* handle, bool global);
// Block n: from the context's cache (*cached true; the context keeps the
// handle) for the cached block numbers, loading it first when absent or
// when a load of it did not finish; otherwise a fresh handle of the calling
// task (*cached false; the caller frees it). Results as MDB_rgn_block_load.
int MDB_rgn_block_get(MDB_map_ctx* ctx, uint32_t n, bool* cached, TSK_mem_handle* handle);

// ---- style records --------------------------------------------------------------------
// Stored after a length prefix: a 32-bit flag word F, then the fields F
// announces in increasing bit order: bit 0, 1, 2 one byte each; bits 3, 4,
// 5 three bytes each; bit 9 a list of 7-bit bytes, each with bit 7 set when
// another follows. F bits 6-8 are a count, bit 10 a flag, bits 11-12 a
// value. Fields are named by the F bit that announces them.
struct MDB_style_rec {
  uint8_t bit0_value;      // byte 0: value & 0x7F (0 when absent)
  uint8_t bit2_value;      // byte 1
  uint8_t bit1_value;      // byte 2: value & 0x3F
  uint8_t spare3;
  uint8_t bits11_value;    // byte 4: F bits 11-12
  uint8_t bit10_flag;      // byte 5
  uint8_t spare6[2];
  int32_t bit3_value;      // word 2: 24-bit (-1 when absent)
  int32_t bit5_value;      // word 3
  int32_t bit4_value;      // word 4
  uint8_t bit9_list[4];    // byte 20: at most 3 values, zero-terminated
  uint8_t count;           // byte 24: F bits 6-8
  uint8_t spare25[3];
  int32_t data;            // word 7: offset after the fields when count is not 0, else -1
};
static_assert(sizeof(MDB_style_rec) == 32);
static_assert(offsetof(MDB_style_rec, bits11_value) == 4);
static_assert(offsetof(MDB_style_rec, bit3_value) == 8);
static_assert(offsetof(MDB_style_rec, bit9_list) == 20);
static_assert(offsetof(MDB_style_rec, count) == 24);
static_assert(offsetof(MDB_style_rec, data) == 28);

// The style record at offset (its length prefix first). Fields past the
// record's length are bad data (1); a byte list of more than 3 values keeps
// the first 3 and its terminator and skips the rest. 0, 1, or a read error.
int MDB_read_style_record(MDB_map_ctx* ctx, int32_t offset, MDB_style_rec* out);

// A style list: entries back to back from position, each a length prefix,
// a 32-bit flag word F and the fields F announces.
struct MDB_style_list {
  uint32_t limit;          // entries in the list
  uint32_t count;          // entries read so far
  int32_t position;        // offset of the next entry
};

struct MDB_style_list_entry {
  uint8_t bits5_value;     // byte 0: F bits 5-10
  uint8_t bit11_flag;      // byte 1
  uint8_t spare2[2];
  uint16_t short_value;    // F bit 13: one byte + (F bit 12) x 256; else F bit 12: 16 bits; else 0
  uint8_t spare6[2];
  int32_t value;           // word 2: F bits 17-18 give its byte count (-1 when 0)
  uint8_t spare12[4];
  uint8_t d_low;           // F bit 20: a byte d: byte 16 = d & 0x0F
  uint8_t d_high;          // byte 17 = (d >> 4) & 7
  uint8_t d_extra;         // byte 18: when d bit 7, the low 3 bits of one more byte
  uint8_t bit19_flag;      // byte 19
  uint8_t bits0_value;     // byte 20: F bits 0-4
  uint8_t spare21[3];
  int32_t data;            // word 6: offset after the fields when byte 20 is not 0, else -1
};
static_assert(sizeof(MDB_style_list_entry) == 28);
static_assert(offsetof(MDB_style_list_entry, value) == 8);
static_assert(offsetof(MDB_style_list_entry, d_low) == 16);
static_assert(offsetof(MDB_style_list_entry, bits0_value) == 20);
static_assert(offsetof(MDB_style_list_entry, data) == 24);

// The next entry of the list; the list moves over it (prefix and length).
// 1 when count has reached the limit or the fields run past the entry.
int MDB_read_style_entry(MDB_map_ctx* ctx, MDB_style_list* list, MDB_style_list_entry* out);

// ---- range lists ----------------------------------------------------------------------
// n entries of: a byte a (bits 0-5 a value, bits 6-7 the byte count of a
// 16-bit second value that follows); when n > 1 a 16-bit start (low 12
// bits); when the list has second values a byte b (bits 0-5 a value; b >=
// 64: bit 7 set: one more byte, second value = it + (b bit 6) x 256; bit 7
// clear: a 16-bit second value).
struct MDB_range_list {
  uint32_t limit;          // n
  uint32_t count;          // entries read so far
  bool second;             // the entries carry the b part
  int32_t position;        // offset of the next entry
  uint32_t first_start;    // start of the first entry (set when it is read)
};

struct MDB_range_entry {
  uint32_t start;          // 0-3600 scale
  uint32_t end;
  uint8_t value;
  uint16_t second_value;
  uint8_t value_b;
  uint16_t second_value_b;
};

inline constexpr uint32_t MDB_RANGE_FULL = 3600;

// The next entry. A one-entry list runs 0-3600; otherwise an entry ends
// where the next one starts and the last one at the first one's start (3600
// when that is 0). 1 when count has reached the limit.
int MDB_read_range_entry(MDB_map_ctx* ctx, MDB_range_list* list, MDB_range_entry* out);
// The 12-bit start of the entry at offset (behind its byte a and the bytes
// a counts).
int MDB_read_range_start(MDB_map_ctx* ctx, int32_t offset, uint32_t* start);
