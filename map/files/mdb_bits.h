// Bit-stream readers over map sub-files: fields of 1 to 32 bits, whole
// bytes and the two variable-length codings, read straight from the read
// window the container hands out for the current position (no copying),
// refilled through a refill operation when the window is used up.
//   forward, least-significant bit first (the common order): the stream is
//     taken byte by byte, each byte from bit 0 up; `count` is the number of
//     unread bits, the top `count` bits of `word`;
//   forward, most-significant bit first: bytes in stream order, each from
//     bit 7 down; `count` is the number of bits of `word` consumed from the
//     top (32: used up). A reader opened least-significant first becomes
//     one with MDB_bits_make_msb;
//   backward (falling offsets, most-significant first): the routing-node
//     decoders' order.
// Every read answers 0, or 1 when the data ended (or the handle is not
// open). Reading past the last byte gives zero bits for the missing part of
// the last word and then 1. A reader points into the handle's sector buffer,
// valid until that handle reads, seeks or refills otherwise: one reader at a
// time per handle. It owns nothing and needs no closing.
#pragma once
#include <cstdint>

struct MDB_bits;
struct MDB_bits_back;
using MDB_bits_refill_fn = void (*)(MDB_bits* bits);
using MDB_bits_back_refill_fn = void (*)(MDB_bits_back* bits);

// A memory stream: bytes base[0 .. end - 1].
struct MDB_mem_range {
  const uint8_t* base;
  uint32_t end;
};

struct MDB_bits {
  uint32_t count;           // see above
  uint32_t word;
  uint32_t load;            // sub-file offset of the next byte not in word
  void* handle;             // the sub-file handle (MDB_subfile::ptr), null for memory
  uint32_t mode;            // the handle's mode
  const uint8_t* ptr;       // the byte at load inside the window; null: end of data
  uint32_t window_end;      // sub-file offset just past the window
  MDB_bits_refill_fn refill;
  MDB_mem_range* range;     // for MDB_bits_refill_mem; detached after its first use
};

struct MDB_bits_back {
  uint32_t count;           // bits of word consumed from the top (32: used up)
  uint32_t word;
  uint32_t load;            // offset of the next byte to load (falling)
  void* handle;
  uint32_t mode;
  const uint8_t* ptr;       // the byte at load, moving down; null: end of data
  uint32_t window_start;    // offset just below the window's lowest byte
  MDB_bits_back_refill_fn refill;
  uint32_t unused;
};

// ---- forward ---------------------------------------------------------------------
// Starts a reader at the byte offset and skips `skip` bits (0..7) least
// significant first. 1 when the first refill finds no data.
int MDB_bits_init(void* handle, uint32_t mode, uint32_t start, uint32_t skip, MDB_bits_refill_fn refill,
                  MDB_mem_range* range, MDB_bits* bits);
// MDB_bits_init on a sub-file handle.
int MDB_bits_open(void* handle, uint32_t mode, uint32_t start, uint32_t skip, MDB_bits* bits);
// An n-bit field (1..32), least significant bit first.
int MDB_bits_read(MDB_bits* bits, uint32_t* out, uint32_t n);
// An n-bit field (1..32), most significant bit first.
int MDB_bits_read_msb(MDB_bits* bits, uint32_t* out, uint32_t n);
// n whole bytes; the reader must stand on a byte boundary.
int MDB_bits_read_bytes(MDB_bits* bits, uint8_t* buffer, uint32_t n);
// The 1- to 4-byte number: the lowest set bit of the first byte gives the
// length (bit 0: 7 bits; bit 1: 14; bit 2: 21; none of them: 29).
int MDB_bits_read_varuint(MDB_bits* bits, uint32_t* out);
// The packed pair: one byte (field 2 bits, value 5), two (6, 8) or three
// (10, 12); width gets the field's width.
int MDB_bits_read_pair(MDB_bits* bits, uint32_t* value, uint32_t* field, uint32_t* width);
// Puts value's low n bits (1..32) in front of the stream; the reader goes on
// at the first unread whole byte after them. 1 when the reload finds no data.
int MDB_bits_push_back(MDB_bits* bits, uint32_t value, uint32_t n);
// Refill from the sub-file's read window at the load offset.
void MDB_bits_refill_file(MDB_bits* bits);
// Refill from the reader's memory range (once).
void MDB_bits_refill_mem(MDB_bits* bits);

// Turns a reader opened least-significant first into most-significant first.
inline void MDB_bits_make_msb(MDB_bits* b) {
  b->word = __builtin_bswap32(b->word);
  b->count = 32 - b->count;
}

// The in-line fast paths the decoders use; they call into the reader only
// when the word holds too few bits.
inline int MDB_bits_get(MDB_bits* b, uint32_t* out, uint32_t n) {
  if (n >= 1 && b->count >= n) {
    *out = (b->word << (b->count - n)) >> (32 - n);
    b->count -= n;
    return 0;
  }
  return MDB_bits_read(b, out, n);
}
inline int MDB_bits_get_msb(MDB_bits* b, uint32_t* out, uint32_t n) {
  if (n >= 1 && b->count < 32 && 32 - b->count >= n) {
    *out = (b->word << b->count) >> (32 - n);
    b->count += n;
    return 0;
  }
  return MDB_bits_read_msb(b, out, n);
}

// ---- backward --------------------------------------------------------------------
// Starts at the byte offset (the first byte read) and skips `skip` bits.
int MDB_bits_open_back(void* handle, uint32_t mode, uint32_t start, uint32_t skip, MDB_bits_back* bits);
int MDB_bits_read_back(MDB_bits_back* bits, uint32_t* out, uint32_t n);
int MDB_bits_read_back_bytes(MDB_bits_back* bits, uint8_t* buffer, uint32_t n);
int MDB_bits_read_back_varuint(MDB_bits_back* bits, uint32_t* out);
int MDB_bits_read_back_pair(MDB_bits_back* bits, uint32_t* value, uint32_t* field, uint32_t* width);
void MDB_bits_refill_back(MDB_bits_back* bits);

inline int MDB_bits_get_back(MDB_bits_back* b, uint32_t* out, uint32_t n) {
  if (n >= 1 && b->count < 32 && 32 - b->count >= n) {
    *out = (b->word << b->count) >> (32 - n);
    b->count += n;
    return 0;
  }
  return MDB_bits_read_back(b, out, n);
}
