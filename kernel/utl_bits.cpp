// Bit fields, table look-up and the upper-casing of one character. Bit
// fields move whole bytes first (a straight copy when both offset and count
// are multiples of 8), then the last count mod 8 bits.
#include "kernel/utl_bits.h"

#include <cstring>

#include "kernel/utl_assert.h"
#include "text/uni_char.h"

namespace {

// Reads n (1-8) bits at bit offset o; touches only the bytes they lie in.
uint8_t read_bits(const uint8_t* src, uint32_t o, uint32_t n) {
  uint32_t s = o & 7;
  uint32_t v = static_cast<uint32_t>(src[o >> 3]) >> s;
  if (s + n > 8) v |= static_cast<uint32_t>(src[(o >> 3) + 1]) << (8 - s);
  return static_cast<uint8_t>(v & ((1u << n) - 1));
}

// Writes the low n (1-8) bits of v at bit offset o, keeping every other bit.
void write_bits(uint8_t* dst, uint32_t o, uint32_t n, uint8_t v) {
  uint32_t s = o & 7;
  uint32_t first = n < 8 - s ? n : 8 - s;
  uint32_t mask = ((1u << first) - 1) << s;
  uint8_t& b0 = dst[o >> 3];
  b0 = static_cast<uint8_t>((b0 & ~mask) | ((static_cast<uint32_t>(v) << s) & mask));
  if (n > first) {
    uint32_t rest = n - first;
    uint32_t mask2 = (1u << rest) - 1;
    uint8_t& b1 = dst[(o >> 3) + 1];
    b1 = static_cast<uint8_t>((b1 & ~mask2) | ((static_cast<uint32_t>(v) >> first) & mask2));
  }
}

}  // namespace

void UTL_bits_get(const uint8_t* src, uint32_t offset, uint32_t count, uint8_t* dst) {
  uint32_t whole = count >> 3;
  if ((offset & 7) == 0) {
    std::memcpy(dst, src + (offset >> 3), whole);
  } else {
    for (uint32_t k = 0; k < whole; ++k) dst[k] = read_bits(src, offset + 8 * k, 8);
  }
  uint32_t rest = count & 7;
  if (rest != 0) dst[whole] = read_bits(src, offset + 8 * whole, rest);
}

void UTL_bits_put(uint8_t* dst, uint32_t offset, uint32_t count, const uint8_t* src) {
  uint32_t whole = count >> 3;
  if ((offset & 7) == 0) {
    std::memcpy(dst + (offset >> 3), src, whole);
  } else {
    for (uint32_t k = 0; k < whole; ++k) write_bits(dst, offset + 8 * k, 8, src[k]);
  }
  uint32_t rest = count & 7;
  if (rest != 0) write_bits(dst, offset + 8 * whole, rest, src[whole]);
}

int UTL_table_find(const void* key, int key_size, const void* table, int entry_size, int count,
                   int default_index) {
  const uint8_t* base = static_cast<const uint8_t*>(table);
  for (int i = count - 1; i >= 0; --i) {
    if (std::memcmp(base + static_cast<size_t>(i) * static_cast<size_t>(entry_size), key,
                    static_cast<size_t>(key_size)) == 0)
      return i;
  }
  return default_index;
}

int UTL_table_find_assert(const void* key, int key_size, const void* table, int entry_size, int count,
                          const char* file, int line) {
  int i = UTL_table_find(key, key_size, table, entry_size, count, -1);
  if (i < 0) UTL_assert_fatal(file, line);
  return i;
}

// Every lower-case letter takes its own upper-case form from the character
// tables. (A rule "low byte 0xE0 or more: minus 32" is right only for
// U+00E0-U+00FE; it would turn U+00FF into U+00DF and letters of other
// blocks into unrelated characters.)
char16_t UTL_char_upper(char16_t c) {
  if (UNI_is_lower(c)) return static_cast<char16_t>(UNI_to_upper(c));
  return c;
}
