// Packed lookup tables: the layout of a stored table, looking one code up
// (direct table, then a binary search over the code ranges), decoding a bit
// string into bytes through a table, the bit writer it uses, and the small
// arithmetic helpers of the readers.
#include "map/files/mdb_ptab.h"

#include <algorithm>
#include <climits>

namespace {

// Length in bytes of a varlen by the low 3 bits of its first byte.
constexpr uint8_t kVarlenLength[8] = {4, 1, 2, 1, 3, 1, 2, 1};

// A varlen at p (bytes up to end): its length and value; false when it runs
// past end.
bool read_varlen(const uint8_t* p, const uint8_t* end, uint32_t* len, uint32_t* value) {
  // A varlen's length comes from the low 3 bits of its first byte: bit 0 set gives 1 byte; else
  // bit 1 set gives 2 or 4; else 3 or 4. For example, first byte 0x05 is one byte with value 5 >>
  // 1 = 2.
  if (p >= end) return false;
  *len = kVarlenLength[p[0] & 7];
  if (static_cast<size_t>(end - p) < *len) return false;
  uint32_t next = 0;
  // The bytes after the first gather little-endian into next. For example, bytes 0x0A 0x01 take
  // the 2-byte form: (0x0A >> 2) | 1 << 6 = 66.
  for (uint32_t i = 1; i < *len; ++i) next |= uint32_t(p[i]) << (8 * (i - 1));
  const uint32_t b = p[0];
  *value = (b & 1) ? b >> 1 : (b & 2) ? (b >> 2) | next << 6 : (b >> 3) | next << 5;
  return true;
}

// The n-byte little-endian value (n 0..4), inlined for the lookups.
inline uint32_t le(const uint8_t* p, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

// h bits at bit position `bit` of the value area, least significant first.
uint32_t read_bits(const uint8_t* area, uint64_t bit, uint32_t h) {
  // The span is read through a 64-bit accumulator: shift is at most 7 and h at most 32, so at most
  // 5 bytes are read. For example, bit 13 and h 5 read bytes 1 and 2, shift right by 5 and mask to
  // 31.
  uint64_t v = 0;
  const uint64_t first = bit >> 3;
  const uint32_t shift = static_cast<uint32_t>(bit & 7);
  const uint32_t bytes = (shift + h + 7) / 8;
  for (uint32_t i = 0; i < bytes; ++i) v |= uint64_t(area[first + i]) << (8 * i);
  v >>= shift;
  return h >= 32 ? static_cast<uint32_t>(v) : static_cast<uint32_t>(v & ((1ull << h) - 1));
}

}  // namespace

uint32_t MDB_le_value(const uint8_t* bytes, uint32_t n) {
  uint32_t v = 0;
  // Reads at most 4 bytes, whatever n is.
  for (uint32_t i = 0; i < n && i < 4; ++i) v |= uint32_t(bytes[i]) << (8 * i);
  return v;
}

int32_t MDB_mul_div_round(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return 0;
  // Twice the quotient, truncated, then (q + 1) >> 1 rounds the half up. For example, 3 * 1 / 2
  // gives q 3 and then 2; -3 * 1 / 2 gives q -3 and then -1.
  const __int128 q = (__int128(2) * a * b) / c;
  return static_cast<int32_t>(static_cast<int64_t>((q + 1) >> 1));
}

int MDB_ptab_layout(TSK_mem_handle mem, uint32_t size, MDB_ptab* t) {
  const auto* data = static_cast<const uint8_t*>(TSK_mem_lock(mem));
  // The stated size must lie within the handle's bytes, so every later offset is checked against
  // size.
  if (!data || size > TSK_mem_size(mem)) return 1;
  const uint8_t* end = data + size;
  uint32_t len, value;
  if (!read_varlen(data, end, &len, &value)) return 1;
  const uint8_t* p = data + len;
  if (end - p < 4) return 1;
  const uint32_t f = p[0] & 15;
  const uint32_t g = p[1];
  const uint32_t r = p[2];
  const uint32_t h = p[3];
  // g must be 1 to 32 so that the shifts by 32 - g in the lookup stay valid.
  if (g == 0 || g > 32 || h > 32) return 1;
  uint32_t w, symbols;
  if (!read_varlen(p + 4, end, &w, &symbols)) return 1;
  const uint32_t key_bytes = (g + 7) / 8;
  const uint32_t v = (h + 7) / 8;
  const uint64_t ranges = uint64_t(p + 4 + w - data);
  // Offsets are summed in 64 bits, so oversized counts fail the check against size below instead
  // of wrapping. For example, f 4 and v 2 give 16 direct entries of 3 bytes.
  const uint64_t direct = ranges + uint64_t(r) * (key_bytes + 1 + w);
  const uint64_t values = direct + (uint64_t(1) << f) * (v + 1);
  if (values > size) return 1;
  const uint64_t area = size - values;
  const bool bit_mode = p[0] & 0x10;
  // Bit mode needs symbols * h bits rounded up to bytes; byte mode needs v bytes per symbol.
  const uint64_t need = bit_mode ? (uint64_t(symbols) * h + 7) / 8 : uint64_t(symbols) * v;
  if (need > area) return 1;
  *t = MDB_ptab{};
  t->direct_bits = static_cast<uint8_t>(f);
  t->direct_size = static_cast<uint8_t>(v + 1);
  t->key_bits = static_cast<uint8_t>(g);
  t->key_bytes = static_cast<uint8_t>(key_bytes);
  t->mem = mem;
  t->range_offset = static_cast<uint32_t>(ranges);
  t->direct = data + direct;
  t->ranges = data + ranges;
  t->values = data + values;
  t->range_size = static_cast<uint8_t>(key_bytes + 1 + w);
  t->range_count = static_cast<uint8_t>(r);
  t->value_mode = bit_mode ? 1 : 8;
  t->value_bits = static_cast<uint8_t>(h);
  t->value_bytes = static_cast<uint8_t>(v);
  t->base_width = static_cast<uint16_t>(w);
  t->symbols = symbols;
  t->value_area_size = static_cast<uint32_t>(area);
  return 0;
}

int MDB_ptab_lookup(const MDB_ptab* t, uint32_t code, uint32_t* value, uint32_t* length) {
  const uint32_t f = t->direct_bits;
  const uint32_t v = t->value_bytes;
  uint32_t first = 0;
  uint32_t last = t->range_count ? t->range_count - 1u : 0u;
  if (f) {
    // The direct entry is chosen by the top f bits of the code.
    const uint8_t* e = t->direct + (code >> (32 - f)) * t->direct_size;
    if (e[0] & 1) {
      *length = (e[0] >> 1) & 31;
      *value = le(e + 1, v);
      // A leaf of length 0 counts as a failure, so a decode cannot loop without consuming bits.
      return *length ? 0 : 1;
    }
    first = (e[0] >> 1) & 31;
    // Only one byte of the entry gives the last range; with v 0 the whole range table is searched.
    if (v) last = e[1];
  }
  if (t->range_count == 0 || first > last || last >= t->range_count) return 1;
  const uint32_t g = t->key_bits;
  // The key is the code's top g bits.
  const uint32_t key = g == 32 ? code : code >> (32 - g);
  // The last range whose first code is not above the key (the first range
  // of the searched span when every first code is above it).
  uint32_t found = first;
  int64_t lo = first, hi = last;
  while (lo <= hi) {
    const int64_t mid = (lo + hi) / 2;
    const uint32_t fc = le(t->ranges + mid * t->range_size, t->key_bytes);
    if (fc == key) {
      found = static_cast<uint32_t>(mid);
      break;
    }
    if (fc < key) {
      found = static_cast<uint32_t>(mid);
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  const uint8_t* e = t->ranges + found * t->range_size;
  const uint32_t fc = le(e, t->key_bytes);
  const uint32_t clen = e[t->key_bytes];
  const uint32_t base = le(e + t->key_bytes + 1, t->base_width);
  if (clen == 0 || clen > g || key < fc) return 1;
  // Codes of one range count up from its first code in steps of 2^(g - clen). For example, g 8,
  // first code 0x40, clen 3 and base 10 give key 0x5F index 10 and key 0x60 index 11.
  const uint64_t index = uint64_t(base) + ((key - fc) >> (g - clen));
  if (index >= t->symbols) return 1;
  if (t->value_mode == 1)
    *value = read_bits(t->values, index * t->value_bits, t->value_bits);
  else
    *value = le(t->values + index * v, v);
  *length = clen;
  return 0;
}

int MDB_bits_put(MDB_bit_writer* w, uint32_t value, uint32_t n) {
  n = std::min<uint32_t>(n, 32);
  // The byte is written before the stop is reported, so a text's 0 byte is kept.
  auto store = [w](uint8_t b) {
    *w->out++ = b;
    --w->left;
    return !(w->left == 0 || (w->text && b == 0));
  };
  // Whole-byte widths go straight to out and leave partial and free_bits as they are.
  if (n % 8 == 0) {
    for (uint32_t i = 0; i < n; i += 8) {
      if (w->left == 0) return 0;
      if (!store(static_cast<uint8_t>(value >> i))) return 0;
    }
    return 1;
  }
  while (n > 0) {
    if (w->left == 0) return 0;
    const uint32_t take = std::min<uint32_t>(w->free_bits, n);
    // The next take bits go just above those already in the byte. For example, from an empty byte,
    // 5 bits fill bits 0-4 and leave 3 free; the next value's first 3 bits fill bits 5-7 and store
    // the byte.
    w->partial = static_cast<uint8_t>(w->partial | (value & ((1u << take) - 1)) << (8 - w->free_bits));
    w->free_bits = static_cast<uint8_t>(w->free_bits - take);
    value >>= take;
    n -= take;
    if (w->free_bits == 0) {
      const uint8_t b = w->partial;
      w->partial = 0;
      w->free_bits = 8;
      if (!store(b)) return 0;
    }
  }
  return 1;
}

uint32_t MDB_ptab_decode(MDB_bit_writer* w, int32_t capacity, const MDB_ptab* t, const uint8_t* input,
                         uint32_t input_len, uint32_t* pending, uint32_t* pending_count, uint32_t* consumed) {
  int why;
  return MDB_ptab_decode_ex(w, capacity, t, input, input_len, pending, pending_count, consumed, &why);
}

uint32_t MDB_ptab_decode_ex(MDB_bit_writer* w, int32_t capacity, const MDB_ptab* t, const uint8_t* input,
                            uint32_t input_len, uint32_t* pending, uint32_t* pending_count, uint32_t* consumed,
                            int* why) {
  *why = MDB_PTAB_INPUT_USED;
  w->text = capacity < 0;
  // INT32_MIN is handled apart because negating it overflows.
  w->left = capacity == INT32_MIN ? 0x80000000u : static_cast<uint32_t>(capacity < 0 ? -capacity : capacity);
  // Only text and left are set here; out, free_bits and partial come from the caller's writer.
  const uint8_t* out_start = w->out;
  // The code bits, left-aligned in acc; nbits of them are valid.
  uint64_t acc = 0;
  uint32_t nbits = 0;
  if (pending && pending_count && *pending_count) {
    nbits = std::min<uint32_t>(*pending_count, 32);
    // Pending bits are kept left-aligned in 32 bits, so they sit at the top of acc.
    acc = uint64_t(*pending) << 32;
  }
  uint32_t in = 0, used = 0;
  bool stopped = false;
  const uint32_t g = t->key_bits;
  for (;;) {
    while (nbits < g && in < input_len) {
      // Each byte lands just under the valid bits. g is at most 32, so nbits stays under 40 and
      // the shift stays positive.
      acc |= uint64_t(input[in++]) << (56 - nbits);
      nbits += 8;
    }
    if (nbits == 0) break;
    uint32_t value, clen;
    // Bits below the valid ones are 0, so a short tail is still looked up.
    if (MDB_ptab_lookup(t, static_cast<uint32_t>(acc >> 32), &value, &clen) != 0) {
      stopped = true;  // a code that leads outside the table ends the text
      *why = MDB_PTAB_BAD_CODE;
      break;
    }
    // A code longer than the bits held waits for the next block and its bits become pending.
    if (clen > nbits) break;
    acc <<= clen;
    nbits -= clen;
    used += clen;
    // Each symbol writes value_bits bits.
    if (!MDB_bits_put(w, value, t->value_bits)) {
      stopped = true;
      *why = MDB_PTAB_WRITER_STOP;
      break;
    }
  }
  if (pending && pending_count) {
    *pending_count = stopped ? 0 : nbits;
    *pending = stopped || nbits == 0 ? 0 : static_cast<uint32_t>(acc >> 32);
  }
  // The count includes pending bits carried in from the previous block.
  if (consumed) *consumed = used;
  return static_cast<uint32_t>(w->out - out_start);
}
