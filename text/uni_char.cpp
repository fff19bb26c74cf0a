// Wide-text primitives and the small helpers for 32-bit, 8-bit and UTF-8
// texts (module uni_str_utf8 for the UTF-8 ones). Plain loops without
// allocation: they sit on every drawing and search path. Arguments are
// trusted (null texts are not tested); UTF-8 walkers never step over a
// terminator, so a text cut inside a character is never read past its end.
#include "text/uni_char.h"

#include "kernel/utl_assert.h"

namespace {

// Trailing-byte count of a UTF-8 lead byte.
constexpr uint8_t trail_count(int b) {
  return b < 0xC0 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : b < 0xF8 ? 3 : b < 0xFC ? 4 : 5;
}

struct TrailTable {
  uint8_t v[256];
  constexpr TrailTable() : v() {
    for (int i = 0; i < 256; ++i) v[i] = trail_count(i);
  }
};
constexpr TrailTable kTrail;

// True when the unit is one of the set's units.
inline bool in_set(char16_t u, const char16_t* set) {
  for (; *set; ++set)
    if (*set == u) return true;
  return false;
}

}  // namespace

const uint8_t UNI_utf8_trail_count[256] = {
#define R16(b) kTrail.v[b], kTrail.v[b + 1], kTrail.v[b + 2], kTrail.v[b + 3], kTrail.v[b + 4], \
    kTrail.v[b + 5], kTrail.v[b + 6], kTrail.v[b + 7], kTrail.v[b + 8], kTrail.v[b + 9],       \
    kTrail.v[b + 10], kTrail.v[b + 11], kTrail.v[b + 12], kTrail.v[b + 13], kTrail.v[b + 14],  \
    kTrail.v[b + 15]
    R16(0x00), R16(0x10), R16(0x20), R16(0x30), R16(0x40), R16(0x50), R16(0x60), R16(0x70),
    R16(0x80), R16(0x90), R16(0xA0), R16(0xB0), R16(0xC0), R16(0xD0), R16(0xE0), R16(0xF0),
#undef R16
};

// ---- wide text -------------------------------------------------------------------

int UNI_str_len(const char16_t* s) {
  const char16_t* p = s;
  while (*p) ++p;
  return static_cast<int>(p - s);
}

char16_t* UNI_str_cpy(char16_t* dst, const char16_t* src) {
  char16_t* d = dst;
  while ((*d++ = *src++) != 0) {
  }
  return dst;
}

char16_t* UNI_str_ncpy(char16_t* dst, const char16_t* src, int n) {
  for (int i = 0; i < n; ++i) {
    dst[i] = src[i];
    if (src[i] == 0) break;
  }
  return dst;
}

char16_t* UNI_str_cat(char16_t* dst, const char16_t* src) {
  UNI_str_cpy(dst + UNI_str_len(dst), src);
  return dst;
}

char16_t* UNI_str_ncat(char16_t* dst, const char16_t* src, int n) {
  char16_t* d = dst + UNI_str_len(dst);
  for (int i = 0; i < n && src[i]; ++i) *d++ = src[i];
  *d = 0;
  return dst;
}

const char16_t* UNI_str_chr(const char16_t* s, char16_t ch) {
  for (;; ++s) {
    if (*s == ch) return s;
    if (*s == 0) return nullptr;
  }
}

const char16_t* UNI_str_rchr(const char16_t* s, char16_t ch) {
  const char16_t* found = nullptr;
  for (;; ++s) {
    if (*s == ch) found = s;
    if (*s == 0) return found;
  }
}

const char16_t* UNI_str_str(const char16_t* s, const char16_t* part) {
  if (*part == 0) return s;
  for (; *s; ++s) {
    const char16_t* a = s;
    const char16_t* b = part;
    while (*b && *a == *b) {
      ++a;
      ++b;
    }
    if (*b == 0) return s;
  }
  return nullptr;
}

int UNI_str_cspn(const char16_t* s, const char16_t* set) {
  int n = 0;
  while (s[n] && !in_set(s[n], set)) ++n;
  return n;
}

char16_t* UNI_str_tok(char16_t* text, const char16_t* delimiters, char16_t** pos) {
  char16_t* p = text ? text : *pos;
  while (*p && in_set(*p, delimiters)) ++p;
  if (*p == 0) {
    *pos = p;
    return nullptr;
  }
  char16_t* token = p;
  while (*p && !in_set(*p, delimiters)) ++p;
  if (*p) *p++ = 0;  // a token at the text's end keeps the text's terminator
  *pos = p;
  return token;
}

char16_t* UNI_str_lower_copy(char16_t* dst, const char16_t* src) {
  char16_t* d = dst;
  for (; *src; ++src) *d++ = static_cast<char16_t>(UNI_to_lower(*src));
  *d = 0;
  return dst;
}

char16_t* UNI_str_upper_copy(char16_t* dst, const char16_t* src) {
  char16_t* d = dst;
  for (; *src; ++src) *d++ = static_cast<char16_t>(UNI_to_upper(*src));
  *d = 0;
  return dst;
}

int UNI_str_cmp(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return 1;
    if (*a == 0) return 0;
  }
}

int UNI_str_ncmp(const char16_t* a, const char16_t* b, int n) {
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) return 1;
    if (a[i] == 0) return 0;
  }
  return 0;
}

int UNI_str_icmp(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    if (UNI_to_upper(*a) != UNI_to_upper(*b)) return 1;
    if (*a == 0) return 0;
  }
}

int UNI_str_nicmp(const char16_t* a, const char16_t* b, int n) {
  for (int i = 0; i < n; ++i) {
    if (UNI_to_upper(a[i]) != UNI_to_upper(b[i])) return 1;
    if (a[i] == 0) return 0;
  }
  return 0;
}

// ---- 32-bit, 8-bit and UTF-8 texts -----------------------------------------

int UNI_str32_len(const char32_t* s) {
  const char32_t* p = s;
  while (*p) ++p;
  return static_cast<int>(p - s);
}

int UNI_str8_len(const char* s) {
  const char* p = s;
  while (*p) ++p;
  return static_cast<int>(p - s);
}

int UNI_utf8_char_size(const char* p) {
  return 1 + UNI_utf8_trail_count[static_cast<uint8_t>(*p)];
}

int UNI_utf8_len(const char* s) {
  int count = 0;
  while (*s) {
    int size = UNI_utf8_char_size(s);
    int i = 1;
    while (i < size && s[i]) ++i;  // stop at a terminator inside the sequence
    ++count;
    if (i < size) break;
    s += size;
  }
  return count;
}

char* UNI_utf8_ncpy(char* dst, const char* src, int n) {
  int done = 0;
  while (*src) {
    int size = UNI_utf8_char_size(src);
    int avail = 1;
    while (avail < size && src[avail]) ++avail;
    if (avail < size || size > n - done) break;  // cut off, or does not fit
    for (int i = 0; i < size; ++i) dst[done++] = src[i];
    src += size;
  }
  while (done < n) dst[done++] = 0;
  return dst;
}

const char* UNI_utf8_char_start(const char* p) {
  auto is_start = [](const char* q) {
    uint8_t b = static_cast<uint8_t>(*q);
    return b < 0x80 || b >= 0xC0;
  };
  for (int back = 0; back <= 3; ++back)
    if (is_start(p - back)) return p - back;
  UTL_assert_fatal(__FILE__, __LINE__);
  return p;
}
