// Internals shared by the label files: block reads of a sub-file, the
// packed decoding with its word tables, the label extension, and the escape
// bookkeeping.
#pragma once
#include <cstdint>

#include "map/files/mdb_lbl.h"
#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_ptab.h"

namespace mdb_lbl {

// The bytes readable at pos without copying (a window of the container, or
// of the memory image): their count (0 at the end or on an error) and
// address.
uint32_t block_at(const MDB_subfile& sf, uint32_t pos, const uint8_t** data);

// Escape pairs met in one label.
struct Escapes {
  uint32_t count = 0;
  uint32_t extra = 0;  // sum of the pairs' second members
};

// True for a lead byte of the double-byte code pages 932, 936, 949, 950.
bool is_lead(uint16_t code_page, uint8_t b);

// The LBL position of label index `index`; false when it is not inside the
// label data.
bool label_position(const MDB_map_ctx* map, uint32_t index, uint32_t* pos);

// Decodes packed text at pos through the table into out (capacity cap, text
// mode). *written gets the bytes written (with the 0 byte when the text
// ended), *bits the input bits used; at most limit bytes are read. 0; 1
// nothing decoded; 2 the output filled up (the text is cut and terminated).
int unpack(const MDB_subfile& sf, uint32_t pos, const MDB_ptab& ptab, uint8_t* out, uint32_t cap,
           uint32_t* written, uint32_t* bits, uint32_t limit = 0xFFFFFFFFu);

// Packed label (encodings 11 and 12) at pos into buf; *end gets the byte
// position after it (escape counts added). A result code of MDB_read_label.
int read_packed(MDB_map_ctx* map, const MDB_subfile& sf, uint32_t pos, char* buf, uint32_t size, uint32_t* end);

// The extension block at pos into buf (language value, then text); *end
// gets the position after the block.
int read_extension(MDB_map_ctx* map, const MDB_subfile& sf, uint32_t pos, char* buf, uint32_t size,
                   uint32_t* end);

// 8-bit text read raw up to a 0 byte or `limit` bytes (no escapes, no
// control rule): the extension's text form. *used gets the bytes read.
int read_raw8(const MDB_subfile& sf, uint32_t pos, uint32_t limit, char* buf, uint32_t size, uint32_t* used);

}  // namespace mdb_lbl
