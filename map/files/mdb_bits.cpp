// Bit-stream readers over sub-files (see mdb_bits.h): the word-loading paths
// behind the in-line fast paths, whole bytes, the variable-length codings,
// push-back and the refill operations. A word that straddles two windows is
// assembled from both; a window shorter than the rest of the word (only at
// the very end of a sub-file) leaves zero bytes, never reads past it.
#include "map/files/mdb_bits.h"

#include <algorithm>
#include <cstring>

#include "map/files/mdb_subfile.h"

namespace {

// Bytes of the current window still unread, from load up to window_end; 0 once the stream has no
// window.
uint32_t window_left(const MDB_bits* b) { return b->ptr && b->window_end > b->load ? b->window_end - b->load : 0; }

// Loads the next 32-bit little-endian word of the stream; false when the
// data had already ended.
bool load_word(MDB_bits* b, uint32_t* word) {
  uint32_t avail = window_left(b);
  if (avail >= 4) {
    *word = uint32_t(b->ptr[0]) | uint32_t(b->ptr[1]) << 8 | uint32_t(b->ptr[2]) << 16 | uint32_t(b->ptr[3]) << 24;
    b->ptr += 4;
    b->load += 4;
    return true;
  }
  // No window means the data had already ended.
  if (!b->ptr) return false;
  uint8_t bytes[4] = {0, 0, 0, 0};
  uint32_t have = 0;
  // Assemble the word from as many windows as it takes; when the data ends
  // the missing bytes stay 0.
  while (have < 4 && b->ptr) {
    const uint32_t k = std::min<uint32_t>(4 - have, window_left(b));
    std::memcpy(bytes + have, b->ptr, k);
    b->ptr += k;
    b->load += k;
    have += k;
    if (have == 4) break;
    // The window is drained, so load equals window_end and refill fetches the window starting
    // there; an empty one ends the loop with the missing high bytes 0, and the word still counts
    // as loaded.
    b->refill(b);
    if (window_left(b) == 0) break;
  }
  *word = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
  return true;
}

// Bytes the current window holds from load down to window_start.
uint32_t window_below(const MDB_bits_back* b) { return b->ptr ? b->load - b->window_start : 0; }

// Loads the four bytes at load - 3 .. load (highest offset most significant),
// continuing in the windows below when this one runs out.
bool load_word_back(MDB_bits_back* b, uint32_t* word) {
  uint32_t avail = window_below(b);
  if (avail >= 4) {
    *word = uint32_t(b->ptr[-3]) | uint32_t(b->ptr[-2]) << 8 | uint32_t(b->ptr[-1]) << 16 | uint32_t(b->ptr[0]) << 24;
    b->ptr -= 4;
    b->load -= 4;
    return true;
  }
  if (!b->ptr) return false;
  uint32_t w = 0;
  uint32_t have = 0;
  while (have < 4 && b->ptr) {
    const uint32_t k = std::min<uint32_t>(4 - have, window_below(b));
    // The first byte taken, the one at load, becomes bits 24-31 and each lower offset goes one
    // byte down, matching the fast path; bytes missing below the start of the data stay 0 in the
    // low bits.
    for (uint32_t i = 0; i < k; ++i) w |= uint32_t(b->ptr[-static_cast<int64_t>(i)]) << (24 - 8 * (have + i));
    b->ptr -= k;
    b->load -= k;
    have += k;
    if (have == 4) break;
    b->refill(b);
    if (window_below(b) == 0) break;
  }
  *word = w;
  return true;
}

// Kept bits (the low `bits` of `kept`) above the top `need` bits of word.
uint32_t join_msb(uint32_t kept, uint32_t need, uint32_t word) {
  // Example: kept 0b101, need 2 and a word starting 0b11 give 0b10111. Shifting in 64 bits keeps
  // need = 32 defined.
  return static_cast<uint32_t>((uint64_t(kept) << need) | (word >> (32 - need)));
}

// n of 32 or more returns the word whole, since 1u << 32 is undefined.
uint32_t low_bits(uint32_t word, uint32_t n) { return n >= 32 ? word : word & ((1u << n) - 1); }

// The three forms of the packed pair from its first byte and the extra bytes.
void unpack_pair(uint32_t b, const uint8_t* extra, uint32_t* value, uint32_t* field, uint32_t* width) {
  if ((b & 1) == 0) {
    *field = (b >> 1) & 3;
    *value = b >> 3;
    *width = 2;
  } else if ((b & 2) == 0) {
    *field = b >> 2;
    *value = extra[0];
    *width = 6;
  } else {
    const uint32_t x = extra[0] | uint32_t(extra[1]) << 8;
    *field = (b >> 2) | (x & 0xF) << 6;
    *value = x >> 4;
    *width = 10;
  }
}

uint32_t pair_extra(uint32_t b) { return (b & 1) == 0 ? 0 : (b & 2) == 0 ? 1 : 2; }

// The varuint from its first byte and the following bytes (least
// significant first).
uint32_t varuint_extra(uint32_t b) { return (b & 1) ? 0 : (b & 2) ? 1 : (b & 4) ? 2 : 3; }
// Bit 0 set: a 7-bit value in the first byte. Bit 1 set: 6 bits, then the next bytes from bit 6
// (0x0A with next 1 gives 2 + 64 = 66). Otherwise the bits from bit 3 of the first byte, then the
// next bytes from bit 5.
uint32_t varuint_value(uint32_t b, uint32_t next) {
  if (b & 1) return b >> 1;
  if (b & 2) return (b >> 2) | next << 6;
  return (b >> 3) | next << 5;
}

}  // namespace

// ---- forward ---------------------------------------------------------------------------

void MDB_bits_refill_file(MDB_bits* b) {
  // Seeks the sub-file to load and takes the window there; window_end marks its end in sub-file
  // offsets and an empty window ends the stream.
  MDB_subfile_seek(b->handle, b->mode, static_cast<int32_t>(b->load), 0);
  const uint8_t* a = nullptr;
  const uint32_t n = MDB_subfile_window(b->handle, b->mode, &a, nullptr);
  b->window_end = b->load + n;
  b->ptr = n ? a : nullptr;
}

// A memory range serves exactly one window: the first refill points into it and drops the range,
// so the next refill ends the stream.
void MDB_bits_refill_mem(MDB_bits* b) {
  if (!b->range) {
    b->ptr = nullptr;
    return;
  }
  b->window_end = b->range->end;
  b->ptr = b->load < b->range->end ? b->range->base + b->load : nullptr;
  b->range = nullptr;
}

// The first refill must yield a window, otherwise 1. At most 32 leading bits are skipped; larger
// skips are cut to 32.
int MDB_bits_init(void* handle, uint32_t mode, uint32_t start, uint32_t skip, MDB_bits_refill_fn refill,
                  MDB_mem_range* range, MDB_bits* b) {
  b->count = 0;
  b->word = 0;
  b->load = start;
  b->handle = handle;
  b->mode = mode;
  b->ptr = nullptr;
  b->window_end = start;
  b->refill = refill;
  b->range = range;
  refill(b);
  if (!b->ptr) return 1;
  if (skip > 0) {
    uint32_t dropped = 0;
    MDB_bits_read(b, &dropped, std::min<uint32_t>(skip, 32));
  }
  return 0;
}

int MDB_bits_open(void* handle, uint32_t mode, uint32_t start, uint32_t skip, MDB_bits* b) {
  return MDB_bits_init(handle, mode, start, skip, MDB_bits_refill_file, nullptr, b);
}

// Least significant bit first: the unread bits are the top `count` bits of word, taken from the
// lowest up. Example: 3 bits 0b101 left and n 5 take 0b101 plus the low 2 bits of the next word
// shifted up by 3; 0b11 there gives 29 and count 30.
int MDB_bits_read(MDB_bits* b, uint32_t* out, uint32_t n) {
  if (n == 0 || n > 32) {
    *out = 0;
    return 0;
  }
  if (b->count >= n) {
    *out = (b->word << (b->count - n)) >> (32 - n);
    b->count -= n;
    return 0;
  }
  const uint32_t old = std::min<uint32_t>(b->count, 32);
  const uint32_t kept = old ? b->word >> (32 - old) : 0;
  const uint32_t need = n - old;
  b->count = 32 - need;
  uint32_t w = 0;
  if (!load_word(b, &w)) return 1;
  b->word = w;
  *out = kept | static_cast<uint32_t>(uint64_t(low_bits(w, need)) << old);
  return 0;
}

// Most significant bit first; here count is the number of bits already used from the top of word,
// the opposite meaning from MDB_bits_read, so one reader keeps to one of the two. Example: 28 used
// and n 8 take the last 4 bits and the top 4 of the next word, leaving count 4.
int MDB_bits_read_msb(MDB_bits* b, uint32_t* out, uint32_t n) {
  if (n == 0 || n > 32) {
    *out = 0;
    return 0;
  }
  const uint32_t consumed = std::min<uint32_t>(b->count, 32);
  const uint32_t left = 32 - consumed;
  if (left >= n) {
    *out = (b->word << consumed) >> (32 - n);
    b->count = consumed + n;
    return 0;
  }
  const uint32_t kept = low_bits(b->word, left);
  const uint32_t need = n - left;
  b->count = need;
  uint32_t w = 0;
  if (!load_word(b, &w)) return 1;
  // The little-endian load is reversed so the earliest stream byte sits in bits 24-31.
  w = __builtin_bswap32(w);
  b->word = w;
  *out = join_msb(kept, need, w);
  return 0;
}

// Whole bytes still buffered in word are taken first, lowest first, to keep stream order; copying
// then continues straight from the windows at load.
int MDB_bits_read_bytes(MDB_bits* b, uint8_t* buf, uint32_t n) {
  while (n > 0 && b->count >= 8 && b->count <= 32) {
    *buf++ = static_cast<uint8_t>(b->word >> (32 - b->count));
    b->count -= 8;
    --n;
  }
  if (n == 0) return 0;
  b->count = 0;  // the reader stands on a byte boundary: no bits are left
  while (n > 0) {
    uint32_t avail = window_left(b);
    // Refill only while a window exists; no window or an empty new one means the data ended,
    // result 1.
    if (avail == 0) {
      if (!b->ptr) return 1;
      b->refill(b);
      avail = window_left(b);
      if (avail == 0) return 1;
    }
    const uint32_t k = std::min(n, avail);
    std::memcpy(buf, b->ptr, k);
    buf += k;
    b->ptr += k;
    b->load += k;
    n -= k;
  }
  return 0;
}

// The first byte tells how many more bytes follow (0-3); they are read as one little-endian number
// of up to 24 bits.
int MDB_bits_read_varuint(MDB_bits* b, uint32_t* out) {
  uint32_t first = 0;
  if (MDB_bits_get(b, &first, 8)) return 1;
  const uint32_t extra = varuint_extra(first);
  uint32_t next = 0;
  if (extra && MDB_bits_get(b, &next, 8 * extra)) return 1;
  *out = varuint_value(first, next);
  return 0;
}

// Reads through MDB_bits_read_bytes, so bits that do not fill a byte are dropped before the pair.
int MDB_bits_read_pair(MDB_bits* b, uint32_t* value, uint32_t* field, uint32_t* width) {
  uint8_t first = 0;
  if (MDB_bits_read_bytes(b, &first, 1)) return 1;
  uint8_t extra[2] = {0, 0};
  if (MDB_bits_read_bytes(b, extra, pair_extra(first))) return 1;
  unpack_pair(first, extra, value, field, width);
  return 0;
}

// Makes value the next n bits read. Whole buffered bytes (count / 8) are given back by moving load
// down and refilling, so they are read again after value; a partial byte is dropped. value goes to
// the top n bits of word, where MDB_bits_read takes unread bits.
int MDB_bits_push_back(MDB_bits* b, uint32_t value, uint32_t n) {
  if (n < 1 || n > 32) return 0;
  const uint32_t k = std::min<uint32_t>(b->count, 32) / 8;
  // Without given-back bytes and with load still inside the window, ptr already matches load and
  // no refill is needed.
  const bool inside = b->ptr && b->load <= b->window_end;
  int rc = 0;
  b->count = 0;
  b->word = 0;
  if (k > 0 || !inside) {
    b->load -= k;
    b->refill(b);
    // A failed refill answers 1, yet value is still installed.
    if (!b->ptr) rc = 1;
  }
  b->word = n == 32 ? value : value << (32 - n);
  b->count = n;
  return rc;
}

// ---- backward --------------------------------------------------------------------------

void MDB_bits_refill_back(MDB_bits_back* b) {
  // Asks for the window reaching down from load; upto is how far, so window_start is load - upto.
  // An empty answer ends the stream.
  MDB_subfile_seek(b->handle, b->mode, static_cast<int32_t>(b->load), 0);
  const uint8_t* a = nullptr;
  uint32_t upto = 0;
  const uint32_t n = MDB_subfile_window(b->handle, b->mode, &a, &upto);
  if (n == 0 || upto == 0) {
    b->ptr = nullptr;
    b->window_start = b->load;
    return;
  }
  b->window_start = b->load - upto;
  b->ptr = a;
}

int MDB_bits_open_back(void* handle, uint32_t mode, uint32_t start, uint32_t skip, MDB_bits_back* b) {
  // count 32 marks word as fully used, so the first read loads a word.
  b->count = 32;
  b->word = 0;
  b->load = start;
  b->handle = handle;
  b->mode = mode;
  b->ptr = nullptr;
  b->window_start = start;
  b->refill = MDB_bits_refill_back;
  b->unused = 0;
  b->refill(b);
  if (!b->ptr) return 1;
  if (skip > 0) {
    uint32_t dropped = 0;
    MDB_bits_read_back(b, &dropped, std::min<uint32_t>(skip, 32));
  }
  return 0;
}

// Most significant bit first, with count the bits already used from the top; load_word_back
// already puts the byte at the highest offset on top, so no byte swap is needed.
int MDB_bits_read_back(MDB_bits_back* b, uint32_t* out, uint32_t n) {
  if (n == 0 || n > 32) {
    *out = 0;
    return 0;
  }
  const uint32_t consumed = std::min<uint32_t>(b->count, 32);
  const uint32_t left = 32 - consumed;
  if (left >= n) {
    *out = (b->word << consumed) >> (32 - n);
    b->count = consumed + n;
    return 0;
  }
  const uint32_t kept = low_bits(b->word, left);
  const uint32_t need = n - left;
  b->count = need;
  uint32_t w = 0;
  if (!load_word_back(b, &w)) return 1;
  b->word = w;
  *out = join_msb(kept, need, w);
  return 0;
}

// Bytes buffered in word come first, top byte first, while at least 8 bits are unused; the rest of
// word is dropped and bytes are then copied one by one going down, refilling when load reaches
// window_start.
int MDB_bits_read_back_bytes(MDB_bits_back* b, uint8_t* buf, uint32_t n) {
  while (n > 0 && b->count <= 24) {
    *buf++ = static_cast<uint8_t>((b->word << b->count) >> 24);
    b->count += 8;
    --n;
  }
  if (n == 0) return 0;
  b->count = 32;
  while (n > 0) {
    if (!b->ptr) return 1;
    if (b->load == b->window_start) {
      b->refill(b);
      // A refill that gives no window, or one that does not reach below load, ends the read with
      // 1.
      if (!b->ptr || b->load == b->window_start) return 1;
      continue;
    }
    *buf++ = *b->ptr;
    --b->ptr;
    --b->load;
    --n;
  }
  return 0;
}

// Bytes come from successively lower offsets; the extra ones are joined least significant first,
// so the byte just below the first is bits 0-7 of next.
int MDB_bits_read_back_varuint(MDB_bits_back* b, uint32_t* out) {
  uint8_t bytes[4] = {0, 0, 0, 0};
  if (MDB_bits_read_back_bytes(b, bytes, 1)) return 1;
  const uint32_t extra = varuint_extra(bytes[0]);
  if (extra && MDB_bits_read_back_bytes(b, bytes + 1, extra)) return 1;
  const uint32_t next = bytes[1] | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]) << 16;
  *out = varuint_value(bytes[0], next);
  return 0;
}

// Same pair coding as the forward reader, with its bytes read downward.
int MDB_bits_read_back_pair(MDB_bits_back* b, uint32_t* value, uint32_t* field, uint32_t* width) {
  uint8_t first = 0;
  if (MDB_bits_read_back_bytes(b, &first, 1)) return 1;
  uint8_t extra[2] = {0, 0};
  if (MDB_bits_read_back_bytes(b, extra, pair_extra(first))) return 1;
  unpack_pair(first, extra, value, field, width);
  return 0;
}
