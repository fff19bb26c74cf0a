// The per-thread last error, UTF-16 <-> UTF-8 conversion for the platform's
// meeting points with Linux, and the simple case folding that name lookup
// (files, registry keys) uses.
#include "platform/plat_types.h"

#include "platform/plat_internal.h"

namespace plat {

namespace {
// Each thread keeps its own value, so an error set on one thread is never seen by last_error on
// another.
thread_local uint32_t t_last_error = kErrNone;

constexpr char16_t kReplacement = 0xFFFD;

bool is_high(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Writes cp as one to four UTF-8 bytes, picked by its magnitude. For example, U+00E9 becomes 0xC3
// 0xA9. Callers here pass only non-surrogate BMP units, U+FFFD, or a value joined from a surrogate
// pair.
void put_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
}  // namespace

uint32_t last_error() { return t_last_error; }
void set_last_error(uint32_t err) { t_last_error = err; }

// Unpaired surrogates become U+FFFD; pairs become one 4-byte sequence.
std::string to_utf8(u16view s) {
  std::string out;
  // Each UTF-16 unit yields at least one byte, so the input size is a lower bound on the output
  // size.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (is_high(c) && i + 1 < s.size() && is_low(s[i + 1])) {
      // Example: the pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      uint32_t cp = 0x10000 + ((static_cast<uint32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      put_utf8(out, cp);
      ++i;
    } else if (is_high(c) || is_low(c)) {
      put_utf8(out, kReplacement);
    } else {
      put_utf8(out, c);
    }
  }
  return out;
}

// Decodes well-formed UTF-8; every maximal ill-formed subpart (overlong
// forms, encoded surrogates, values past U+10FFFF, cut sequences, stray
// continuation bytes) becomes one U+FFFD.
u16str from_utf8(std::string_view s) {
  u16str out;
  // Every decoded code unit consumes at least one byte, so the output has at most s.size() units.
  out.reserve(s.size());
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    uint8_t b = static_cast<uint8_t>(s[i]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    int need;
    uint32_t cp;
    // Narrowing the second byte's range rejects overlong forms (E0 80..9F, F0 80..8F), encoded
    // surrogates (ED A0..BF) and values past U+10FFFF (F4 90..BF).
    uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
      cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      cp = b & 0x0F;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      cp = b & 0x07;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t j = i + 1;
    int k = 0;
    // The loop stops at the first out-of-range byte without consuming it, so that byte starts the
    // next sequence. For example, E2 82 41 yields U+FFFD and then 'A'.
    for (; k < need && j < n; ++k, ++j) {
      uint8_t c = static_cast<uint8_t>(s[j]);
      uint8_t l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
      if (c < l || c > h) break;
      cp = (cp << 6) | (c & 0x3F);
    }
    i = j;
    if (k < need) {
      out += kReplacement;
      continue;
    }
    // Example: 0x1F600 - 0x10000 = 0xF600; 0xF600 >> 10 = 0x3D gives D83D, and 0xF600 & 0x3FF =
    // 0x200 gives DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

namespace detail {

// Lower-case partner of c for the scripts device names use; pairs whose
// upper and lower forms alternate (even/odd) are handled by range.
char16_t fold_char(char16_t c) {
  // In the even_up ranges the capital is even and its small letter is the next odd unit; odd_up is
  // for ranges where the capital is odd.
  auto even_up = [](char16_t x) { return (x & 1) == 0 ? static_cast<char16_t>(x + 1) : x; };
  auto odd_up = [](char16_t x) { return (x & 1) == 1 ? static_cast<char16_t>(x + 1) : x; };
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  // U+00D7 (multiplication sign) has no case partner. For example, C9 + 32 = E9.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  if (c >= 0x0100 && c <= 0x012F) return even_up(c);
  if (c >= 0x0132 && c <= 0x0137) return even_up(c);
  if (c >= 0x0139 && c <= 0x0148) return odd_up(c);
  if (c >= 0x014A && c <= 0x0177) return even_up(c);
  if (c == 0x0178) return 0x00FF;
  if (c >= 0x0179 && c <= 0x017E) return odd_up(c);
  // Long s folds to 's' outside the alternating pattern, so it matches 'S' and 's'.
  if (c == 0x017F) return u's';
  if (c == 0x0386) return 0x03AC;
  if (c >= 0x0388 && c <= 0x038A) return static_cast<char16_t>(c + 37);
  if (c == 0x038C) return 0x03CC;
  if (c == 0x038E || c == 0x038F) return static_cast<char16_t>(c + 63);
  // U+03A2 is unassigned and stays unchanged.
  if (c >= 0x0391 && c <= 0x03AB && c != 0x03A2) return static_cast<char16_t>(c + 32);
  if (c == 0x03C2) return 0x03C3;
  if (c >= 0x0400 && c <= 0x040F) return static_cast<char16_t>(c + 80);
  if (c >= 0x0410 && c <= 0x042F) return static_cast<char16_t>(c + 32);
  if (c >= 0x0460 && c <= 0x0481) return even_up(c);
  if (c >= 0x048A && c <= 0x04BF) return even_up(c);
  if (c == 0x04C0) return 0x04CF;
  if (c >= 0x04C1 && c <= 0x04CE) return odd_up(c);
  if (c >= 0x04D0 && c <= 0x052F) return even_up(c);
  if (c >= 0x0531 && c <= 0x0556) return static_cast<char16_t>(c + 48);
  if (c >= 0x1E00 && c <= 0x1E95) return even_up(c);
  if (c >= 0x1EA0 && c <= 0x1EFF) return even_up(c);
  if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 32);
  // Every other unit is returned as is, including surrogates, so folding maps one unit to one unit
  // and never changes length.
  return c;
}

u16str fold(u16view s) {
  u16str out(s);
  for (auto& c : out) c = fold_char(c);
  return out;
}

bool equal_nocase(u16view a, u16view b) {
  // Because fold_char is unit-for-unit, strings of different lengths can never match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Units are folded only when they differ raw, which skips the fold for equal units.
    if (a[i] != b[i] && fold_char(a[i]) != fold_char(b[i])) return false;
  }
  return true;
}

}  // namespace detail
}  // namespace plat
