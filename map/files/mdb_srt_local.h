// Internals shared by the sort-order files: the derived view of a sort
// context, reading its data, and decoding one character (its length, its
// element count and, on request, the weights of its collation elements).
// Texts are byte texts (map texts) or 16-bit texts (the wide sort); the
// character reader is one template instantiated for both.
#pragma once
#include <cstdint>

#include "map/files/mdb_srt.h"

namespace mdb_srt {

// Weight widths and their bit offsets in an element.
struct Widths {
  uint8_t bits[MDB_SRT_MAX_LEVELS];
  uint8_t offset[MDB_SRT_MAX_LEVELS];
  uint8_t levels;
};
Widths widths_of(uint32_t flags);

// A sort context with the values every step needs.
struct View {
  const MDB_srt_ctx* ctx;
  Widths w;
  uint32_t mode;
  uint8_t coff_bytes;  // bytes of a record's contraction offset
  bool data;           // the context has sort data
  bool simple;         // a character is one byte with one element
  bool unit16;         // 16-bit characters
};
void view_init(View* v, const MDB_srt_ctx* ctx);

// n bytes at an absolute position of the context's data (sub-file or image).
bool read_at(const MDB_srt_ctx* ctx, uint32_t pos, void* out, uint32_t n);

// True for a lead byte of the double-byte code pages.
bool is_lead_byte(uint16_t code_page, uint8_t b);

// One decoded character.
struct Char {
  uint32_t len;    // units
  uint32_t count;  // collation elements, 1..8
  uint16_t w[MDB_SRT_MAX_ELEMENTS][MDB_SRT_MAX_LEVELS];
};

// The character at p (not at the terminator). 0, or 1 when its records
// cannot be read or the UTF-8 sequence is malformed; len is set either way
// (at least 1, never past the terminator).
template <class U>
int char_at(const View& v, const U* p, bool weights, Char* out);
template <class U>
const U* next_char(const View& v, const U* p, int* elements);
template <class U>
const U* prev_char(const View& v, const U* pos, const U* start);

// Level-by-level comparison with element limit n (-1 none) and a character
// limit for the forward move of backward levels (-1 none). Answers -1, 0 or
// 1 and sets *failed when weights could not be fetched.
template <class U>
int compare_level(const View& v, const U* a, const U* b, int n, int n_chars, int level, bool* failed);

}  // namespace mdb_srt
