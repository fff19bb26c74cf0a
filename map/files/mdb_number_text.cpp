// Coded number texts: a label, or a prefix text from the prefix table, a
// suffix text from the suffix table and a number of the map's digit count,
// each part read from a bit stream least significant bit first.
//
// Prefix record d: t text bytes, then a k-byte base B (t and k from bits
// 0-2 and 3-4 of the prefix table's word). The suffixes of prefix d are
// suffix records B .. B + R - 1, R being the next prefix's base minus B (the
// suffix count minus B for the last prefix). Suffix records hold u text
// bytes (u from bits 0-2 of the suffix table's word). Texts are cut at
// their first 0 byte.
#include <bit>
#include <cstdio>
#include <cstring>

#include "map/files/mdb_lbl.h"
#include "map/files/mdb_place.h"
#include "map/files/mdb_place_local.h"

namespace {

constexpr uint32_t kLabelBits = 22;
constexpr uint32_t kMaxDigits = 9;    // 10^9 - 1 still fits the 32-bit number

// Reads n bits (0..32) and counts them.
int take(MDB_bits* bits, uint32_t n, uint32_t* out, uint32_t* used) {
  *out = 0;
  if (n == 0) return 0;
  if (const int rc = MDB_bits_read(bits, out, n)) return rc;
  *used += n;
  return 0;
}

// Appends up to n text bytes (cut at a 0 byte) to buf; 2 when they do not
// fit with the terminator.
int append(char* buf, uint32_t size, uint32_t* len, const uint8_t* text, uint32_t n) {
  for (uint32_t i = 0; i < n && text[i] != 0; ++i) {
    if (*len + 1 >= size) {
      buf[*len] = 0;  // the text so far stays terminated
      return 2;
    }
    buf[(*len)++] = static_cast<char>(text[i]);
  }
  buf[*len] = 0;
  return 0;
}

}  // namespace

int MDB_decode_number_text(MDB_map_ctx* ctx, MDB_bits* bits, char* buf, uint32_t size, uint32_t* used) {
  uint32_t taken = 0;
  if (used != nullptr) *used = 0;
  if (ctx == nullptr || bits == nullptr) return 1;
  if (size == 0) return 2;
  if (buf == nullptr) return 1;
  buf[0] = 0;
  int rc = 0;
  auto done = [&](int result) {
    if (used != nullptr) *used = taken;
    return result;
  };

  uint32_t coded = 0;
  if ((rc = take(bits, 1, &coded, &taken))) return done(rc);
  if (coded == 0) {
    uint32_t label = 0;
    if ((rc = take(bits, kLabelBits, &label, &taken))) return done(rc);
    return done(MDB_read_label(ctx, static_cast<int32_t>(label), buf, size, 0, nullptr));
  }

  const MDB_lbl_block& h = ctx->lbl_hdr;
  const MDB_lbl_section& p = h.sect[mdb_place::kPrefixes];
  const MDB_lbl_section& s = h.sect[mdb_place::kSuffixes];
  if (p.count == 0 || s.count == 0) return done(3);

  // The prefix number: unary, d one-bits and a zero bit; never as many ones
  // as there are prefixes.
  uint32_t d = 0;
  if (p.count >= 2) {
    for (;;) {
      uint32_t bit = 0;
      if ((rc = take(bits, 1, &bit, &taken))) return done(rc);
      if (bit == 0) break;
      if (++d >= p.count) return done(1);
    }
  }

  const uint32_t t = p.word & 7;
  const uint32_t k = (p.word >> 3) & 3;
  uint8_t prefix[7 + 3] = {};
  if ((rc = mdb_place::record(ctx, p, d + 1, prefix, t + k))) return done(rc);
  const uint32_t base = mdb_place::le(prefix + t, k);
  uint64_t limit = s.count;
  if (d + 1 < p.count) {
    uint8_t next[7 + 3] = {};
    if ((rc = mdb_place::record(ctx, p, d + 2, next, t + k))) return done(rc);
    limit = mdb_place::le(next + t, k);
  }
  if (limit <= base) return done(1);   // an empty (or reversed) suffix range
  const uint64_t range = limit - base;

  uint32_t o = 0;
  if (range >= 2) {
    const uint32_t width = static_cast<uint32_t>(std::bit_width(range - 1));
    if (width > 32) return done(2);
    if ((rc = take(bits, width, &o, &taken))) return done(rc);
    if (o >= range) return done(1);
  }

  const uint32_t u = s.word & 7;
  uint8_t suffix[7] = {};
  if ((rc = mdb_place::record(ctx, s, base + o + 1, suffix, u))) return done(rc);

  const uint32_t digits = mdb_place::digit_count(h);
  if (digits > kMaxDigits) return done(2);
  uint64_t top = 1;
  for (uint32_t i = 0; i < digits; ++i) top *= 10;
  uint32_t number = 0;
  if ((rc = take(bits, static_cast<uint32_t>(std::bit_width(top - 1)), &number, &taken))) return done(rc);

  uint32_t len = 0;
  if ((rc = append(buf, size, &len, prefix, t))) return done(rc);
  if ((rc = append(buf, size, &len, suffix, u))) return done(rc);
  char num[16];
  const int n = std::snprintf(num, sizeof num, "%0*u", static_cast<int>(digits), number);
  if ((rc = append(buf, size, &len, reinterpret_cast<const uint8_t*>(num), static_cast<uint32_t>(n))))
    return done(rc);
  return done(0);
}
