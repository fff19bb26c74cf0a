// Text conversion between UTF-8, UTF-16, UTF-32 and the table code pages
// (module uni_cnvt). UNI_cnvt picks one route per pair of encodings; pairs
// without a direct route go through a UTF-16 copy. Every route writes whole
// characters only and leaves room for the terminator, so a destination is
// always terminated; without a destination it measures instead. The answer
// says whether every character had a mapping: an unmappable one is written
// as '?' (code page) or U+FFFD (UTF-16), ill-formed UTF-8 ends the text.
#include "text/uni_cnvt.h"

#include <cstring>

#include "kernel/utl_assert.h"
#include "platform/plat_mem.h"
#include "text/uni_char.h"

namespace {

constexpr char16_t kReplacement16 = 0xFFFD;
constexpr uint8_t kReplacement8 = '?';
constexpr uint16_t kNoChar = 0xFFFF;

// Characters written to code page 1252 as a base letter (consulted before
// the page's own table, so Z-caron becomes Z although 1252 has it).
constexpr UNI_fold_rec kFold1252[UNI_FOLD_1252_COUNT] = {
    {0x0170, 'U'}, {0x0171, 'u'}, {0x0104, 'A'}, {0x0106, 'C'}, {0x0118, 'E'}, {0x0141, 'L'},
    {0x0143, 'N'}, {0x015A, 'S'}, {0x0179, 'Z'}, {0x017B, 'Z'}, {0x010C, 'C'}, {0x010E, 'D'},
    {0x011A, 'E'}, {0x0147, 'N'}, {0x0158, 'R'}, {0x0164, 'T'}, {0x016E, 'U'}, {0x0139, 'L'},
    {0x013D, 'L'}, {0x0154, 'R'}, {0x0110, 'D'}, {0x011E, 'G'}, {0x0130, 'I'}, {0x015E, 'S'},
    {0x0102, 'A'}, {0x0116, 'E'}, {0x012E, 'I'}, {0x0172, 'U'}, {0x016A, 'U'}, {0x0218, 'S'},
    {0x021A, 'T'}, {0x0105, 'a'}, {0x0107, 'c'}, {0x0119, 'e'}, {0x0142, 'l'}, {0x0144, 'n'},
    {0x015B, 's'}, {0x017A, 'z'}, {0x017C, 'z'}, {0x010D, 'c'}, {0x010F, 'd'}, {0x011B, 'e'},
    {0x0148, 'n'}, {0x0159, 'r'}, {0x0165, 't'}, {0x016F, 'u'}, {0x013A, 'l'}, {0x013E, 'l'},
    {0x0155, 'r'}, {0x0111, 'd'}, {0x011F, 'g'}, {0x015F, 's'}, {0x0103, 'a'}, {0x0117, 'e'},
    {0x012F, 'i'}, {0x0173, 'u'}, {0x016B, 'u'}, {0x0219, 's'}, {0x021B, 't'}, {0x017D, 'Z'},
    {0x017E, 'z'},
};

// Where a route writes: a bounded destination, or nowhere while it measures.
// `unit` is the size of one terminator (1, 2 or 4 bytes); the capacity is
// rounded down to whole units and one unit is always kept for the terminator.
class Sink {
 public:
  Sink(void* dst, int dst_size, int unit)
      : dst_(static_cast<uint8_t*>(dst)), unit_(unit) {
    cap_ = dst_ ? (dst_size > 0 ? dst_size - dst_size % unit : 0) : 0;
  }
  bool measuring() const { return dst_ == nullptr; }
  // Room for n more bytes besides the terminator.
  bool room(int n) const { return measuring() || pos_ + n + unit_ <= cap_; }
  void put8(uint8_t b) {
    if (dst_) dst_[pos_] = b;
    pos_ += 1;
  }
  void put16(char16_t u) {
    if (dst_) std::memcpy(dst_ + pos_, &u, 2);
    pos_ += 2;
  }
  void put32(char32_t u) {
    if (dst_) std::memcpy(dst_ + pos_, &u, 4);
    pos_ += 4;
  }
  // Writes the terminator and answers the size to report.
  int finish() {
    if (dst_) {
      if (cap_ < unit_) return 0;  // not even a terminator fits
      std::memset(dst_ + pos_, 0, unit_);
    }
    return pos_ + unit_;
  }

 private:
  uint8_t* dst_;
  int cap_ = 0;
  int pos_ = 0;
  int unit_;
};

inline void report(int* out_size, int size) {
  if (out_size) *out_size = size;
}

const UNI_code_page* page_of(int code_page) {
  int i = UNI_find_code_page(code_page);
  return i < 0 ? nullptr : &UNI_code_page_table[i];
}

// Bytes of a code of a page when written: 2 for a double-byte code.
inline int code_bytes(uint32_t code) { return code > 0xFF ? 2 : 1; }

inline void put_code(Sink& out, uint32_t code) {
  if (code > 0xFF) out.put8(static_cast<uint8_t>(code >> 8));
  out.put8(static_cast<uint8_t>(code));
}

// Reads the next code of a code-page text: a lead byte followed by a
// non-zero byte forms one double-byte code. Answers the bytes consumed.
inline int next_code(const uint8_t* s, const UNI_code_page* page, uint32_t* code) {
  if (page && page->lead_bytes && page->lead_bytes[s[0]] && s[1] != 0) {
    *code = (static_cast<uint32_t>(s[0]) << 8) | s[1];
    return 2;
  }
  *code = s[0];
  return 1;
}

// One code to UTF-16 with the page already found (null: not a table page).
inline bool cp_char(uint32_t code, const UNI_code_page* page, int code_page, char16_t* out) {
  if (!page) {
    if (code_page == UNI_CP_UTF16 || code_page == UNI_CP_UTF32) {
      *out = static_cast<char16_t>(code);
      return true;
    }
    *out = kReplacement16;
    return false;
  }
  if (code < static_cast<uint32_t>(page->first_code)) {
    *out = static_cast<char16_t>(code);
    return true;
  }
  uint16_t u = kNoChar;
  if (code <= 0xFF) {
    uint32_t i = code - page->first_code;
    if (i < static_cast<uint32_t>(page->count)) u = page->direct[i];
  } else if (page->lead_bytes && code <= 0xFFFF) {
    uint32_t lead = code >> 8, trail = code & 0xFF;
    if (page->lead_bytes[lead] && trail >= page->dbcs_lo[lead] && trail <= page->dbcs_hi[lead])
      u = page->dbcs_map[page->dbcs_base[lead] + trail - page->dbcs_lo[lead]];
  }
  if (u == kNoChar) {
    *out = kReplacement16;
    return false;
  }
  *out = u;
  return true;
}

// One UTF-16 unit to a code of the page; '?' and false when it has none.
inline bool utf16_char(uint32_t unit, const UNI_code_page* page, uint32_t* code) {
  *code = kReplacement8;
  if (!page || unit > 0xFFFF) return false;
  if (unit < static_cast<uint32_t>(page->first_code)) {
    *code = unit;
    return true;
  }
  if (page->rev_index) {
    uint16_t c = page->rev_code[page->rev_index[unit >> 6] * 64u + (unit & 63)];
    if (c == 0) return false;
    *code = c;
    return true;
  }
  if (page->code_page == 1252) {
    for (const UNI_fold_rec& f : kFold1252)
      if (f.ch == unit) {
        *code = f.base;
        return true;
      }
  }
  for (int i = page->count - 1; i >= 0; --i)  // the last matching entry wins
    if (page->direct[i] == unit) {
      *code = static_cast<uint32_t>(page->first_code + i);
      return true;
    }
  return false;
}

// Bytes of a terminated text in an encoding, terminator included.
int text_bytes(const void* src, int code_page) {
  if (code_page == UNI_CP_UTF16) return (UNI_str_len(static_cast<const char16_t*>(src)) + 1) * 2;
  if (code_page == UNI_CP_UTF32) return (UNI_str32_len(static_cast<const char32_t*>(src)) + 1) * 4;
  return UNI_str8_len(static_cast<const char*>(src)) + 1;
}

// Same encoding on both sides: a copy cut to the destination and terminated
// at its last unit. UTF-8 and double-byte pages are cut before a character
// that would no longer fit whole, so the copy stays well-formed.
void copy_same(const void* src, int code_page, int dst_size, void* dst, int* out_size) {
  int unit = code_page == UNI_CP_UTF16 ? 2 : code_page == UNI_CP_UTF32 ? 4 : 1;
  int size = text_bytes(src, code_page);
  if (!dst) {
    report(out_size, size);
    return;
  }
  int cap = dst_size > 0 ? dst_size - dst_size % unit : 0;
  if (cap < unit) {
    report(out_size, 0);
    return;
  }
  if (size > cap) {
    const uint8_t* s = static_cast<const uint8_t*>(src);
    int keep = cap - 1;  // bytes of text that fit besides the terminator
    if (code_page == UNI_CP_UTF8) {
      int pos = 0;
      while (true) {
        int n = UNI_utf8_char_size(reinterpret_cast<const char*>(s + pos));
        if (pos + n > keep) break;
        pos += n;
      }
      keep = pos;
    } else if (const UNI_code_page* page = page_of(code_page); page && page->lead_bytes) {
      int pos = 0;
      while (true) {
        uint32_t code;
        int n = next_code(s + pos, page, &code);
        if (pos + n > keep) break;
        pos += n;
      }
      keep = pos;
    } else {
      keep = cap - unit;
    }
    size = keep + unit;
  }
  std::memmove(dst, src, size - unit);
  std::memset(static_cast<uint8_t*>(dst) + size - unit, 0, unit);
  report(out_size, size);
}

// A UTF-16 copy of a text in another encoding, in a new block (for the
// routes that pass through UTF-16).
char16_t* utf16_copy(const void* src, int from_cp, bool* ok) {
  int size = 0;
  UNI_cnvt_to_utf16(src, from_cp, 0, nullptr, &size);
  auto* copy = static_cast<char16_t*>(plat::mem_alloc(size));
  if (!copy) UTL_assert_no_memory(__FILE__, __LINE__);
  *ok = UNI_cnvt_to_utf16(src, from_cp, size, copy, nullptr);
  return copy;
}

bool overlaps(const void* a, int a_size, const void* b, int b_size) {
  auto pa = reinterpret_cast<uintptr_t>(a), pb = reinterpret_cast<uintptr_t>(b);
  return pa < pb + static_cast<uintptr_t>(b_size) && pb < pa + static_cast<uintptr_t>(a_size);
}

// Runs the route from one encoding to another (not the same one).
bool route(const void* src, int from_cp, int to_cp, int dst_size, void* dst, int* out_size) {
  auto s8 = static_cast<const char*>(src);
  auto s16 = static_cast<const char16_t*>(src);
  auto s32 = static_cast<const char32_t*>(src);
  auto d8 = static_cast<char*>(dst);
  auto d16 = static_cast<char16_t*>(dst);
  auto d32 = static_cast<char32_t*>(dst);
  switch (from_cp) {
    case UNI_CP_UTF8:
      if (to_cp == UNI_CP_UTF16) return UNI_utf8_to_utf16(s8, dst_size, d16, out_size);
      if (to_cp == UNI_CP_UTF32) return UNI_utf8_to_utf32(s8, dst_size, d32, out_size);
      return UNI_utf8_to_cp(s8, to_cp, dst_size, d8, out_size);
    case UNI_CP_UTF16:
      if (to_cp == UNI_CP_UTF8) return UNI_utf16_to_utf8(s16, dst_size, d8, out_size);
      if (to_cp == UNI_CP_UTF32) return UNI_utf16_to_utf32(s16, dst_size, d32, out_size);
      return UNI_utf16_to_cp(s16, to_cp, dst_size, d8, out_size);
    case UNI_CP_UTF32:
      if (to_cp == UNI_CP_UTF8) return UNI_utf32_to_utf8(s32, dst_size, d8, out_size);
      if (to_cp == UNI_CP_UTF16) return UNI_utf32_to_utf16(s32, dst_size, d16, out_size);
      break;
    default:
      if (to_cp == UNI_CP_UTF8) return UNI_cp_to_utf8(s8, from_cp, dst_size, d8, out_size);
      if (to_cp == UNI_CP_UTF16) return UNI_cp_to_utf16(s8, from_cp, dst_size, d16, out_size);
      break;
  }
  // UTF-32 to a code page, a code page to UTF-32 or to another code page:
  // through a UTF-16 copy.
  bool ok = true;
  char16_t* copy = utf16_copy(src, from_cp, &ok);
  bool ok2 = to_cp == UNI_CP_UTF32 ? UNI_utf16_to_utf32(copy, dst_size, d32, out_size)
                                   : UNI_utf16_to_cp(copy, to_cp, dst_size, d8, out_size);
  plat::mem_free(copy);
  return ok && ok2;
}

}  // namespace

const UNI_fold_rec UNI_fold_1252[UNI_FOLD_1252_COUNT] = {
#define F(i) kFold1252[i]
    F(0),  F(1),  F(2),  F(3),  F(4),  F(5),  F(6),  F(7),  F(8),  F(9),  F(10), F(11), F(12),
    F(13), F(14), F(15), F(16), F(17), F(18), F(19), F(20), F(21), F(22), F(23), F(24), F(25),
    F(26), F(27), F(28), F(29), F(30), F(31), F(32), F(33), F(34), F(35), F(36), F(37), F(38),
    F(39), F(40), F(41), F(42), F(43), F(44), F(45), F(46), F(47), F(48), F(49), F(50), F(51),
    F(52), F(53), F(54), F(55), F(56), F(57), F(58), F(59), F(60),
#undef F
};

// ---- code pages ----------------------------------------------------------------

int UNI_find_code_page(int code_page) {
  for (int i = 0; i < UNI_CODE_PAGE_COUNT; ++i)
    if (UNI_code_page_table[i].code_page == code_page) return i;
  return -1;
}

bool UNI_is_code_page_supported(int code_page) {
  return (code_page >= UNI_CP_MAP_LABEL && code_page <= UNI_CP_UTF32) ||
         UNI_find_code_page(code_page) >= 0;
}

bool UNI_is_lead_byte(uint8_t b, int code_page) {
  const UNI_code_page* page = page_of(code_page);
  return page && page->lead_bytes && page->lead_bytes[b];
}

bool UNI_cp_char_to_utf16(uint32_t code, int code_page, char16_t* out) {
  return cp_char(code, page_of(code_page), code_page, out);
}

bool UNI_utf16_char_to_cp(uint32_t unit, int code_page, uint32_t* out_code) {
  return utf16_char(unit, page_of(code_page), out_code);
}

bool UNI_cp_is_alnum(uint32_t code, int code_page) {
  char16_t u;
  return UNI_cp_char_to_utf16(code, code_page, &u) && UNI_is_alnum(u);
}

bool UNI_cp_is_alpha(uint32_t code, int code_page) {
  char16_t u;
  return UNI_cp_char_to_utf16(code, code_page, &u) && UNI_is_alpha(u);
}

bool UNI_cp_is_ascii(uint32_t code, int code_page) {
  char16_t u;
  return UNI_cp_char_to_utf16(code, code_page, &u) && UNI_is_ascii(u);
}

bool UNI_cp_is_digit(uint32_t code, int code_page) {
  char16_t u;
  return UNI_cp_char_to_utf16(code, code_page, &u) && UNI_is_digit(u);
}

bool UNI_cp_is_lower(uint32_t code, int code_page) {
  char16_t u;
  return UNI_cp_char_to_utf16(code, code_page, &u) && UNI_is_lower(u);
}

uint32_t UNI_cp_to_lower(uint32_t code, int code_page) {
  char16_t u;
  uint32_t result;
  if (!UNI_cp_char_to_utf16(code, code_page, &u)) return code;
  return UNI_utf16_char_to_cp(UNI_to_lower(u), code_page, &result) ? result : code;
}

uint32_t UNI_cp_to_upper(uint32_t code, int code_page) {
  char16_t u;
  uint32_t result;
  if (!UNI_cp_char_to_utf16(code, code_page, &u)) return code;
  return UNI_utf16_char_to_cp(UNI_to_upper(u), code_page, &result) ? result : code;
}

// ---- one UTF-8 character --------------------------------------------------------

bool UNI_utf8_is_legal(const uint8_t* bytes, int length) {
  if (length < 1 || length > 4) return false;
  uint8_t b0 = bytes[0];
  if (length == 1) return b0 < 0x80;
  if (b0 < 0xC2 || b0 > 0xF4 || UNI_utf8_trail_count[b0] != length - 1) return false;
  uint8_t b1 = bytes[1];
  uint8_t lo = 0x80, hi = 0xBF;
  if (b0 == 0xE0) lo = 0xA0;       // overlong three-byte forms
  else if (b0 == 0xED) hi = 0x9F;  // surrogates
  else if (b0 == 0xF0) lo = 0x90;  // overlong four-byte forms
  else if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  if (b1 < lo || b1 > hi) return false;
  for (int i = 2; i < length; ++i)  // in order: a terminator stops the check
    if (bytes[i] < 0x80 || bytes[i] > 0xBF) return false;
  return true;
}

int UNI_utf8_decode32(const char* src, char32_t* out) {
  auto s = reinterpret_cast<const uint8_t*>(src);
  static constexpr uint32_t kOffsets[4] = {0, 0x3080, 0xE2080, 0x3C82080};
  int length = 1 + UNI_utf8_trail_count[s[0]];
  if (length > 4 || !UNI_utf8_is_legal(s, length)) return 0;
  uint32_t value = 0;
  for (int i = 0; i < length; ++i) value = (value << 6) + s[i];
  value -= kOffsets[length - 1];
  if (value > 0xFFFF) value = kReplacement16;  // one UTF-16 unit per character
  *out = value;
  return length;
}

int UNI_utf8_decode(const char* src, char16_t* out) {
  char32_t value;
  int length = UNI_utf8_decode32(src, &value);
  if (length) *out = static_cast<char16_t>(value);
  return length;
}

bool UNI_utf8_encode(uint32_t cp, char* out, int* out_len) {
  bool ok = true;
  if (cp > 0x10FFFF) {
    cp = kReplacement16;
    ok = false;
  }
  auto o = reinterpret_cast<uint8_t*>(out);
  if (cp < 0x80) {
    o[0] = static_cast<uint8_t>(cp);
    *out_len = 1;
  } else if (cp < 0x800) {
    o[0] = static_cast<uint8_t>(0xC0 | (cp >> 6));
    o[1] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    *out_len = 2;
  } else if (cp < 0x10000) {
    o[0] = static_cast<uint8_t>(0xE0 | (cp >> 12));
    o[1] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    o[2] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    *out_len = 3;
  } else {
    o[0] = static_cast<uint8_t>(0xF0 | (cp >> 18));
    o[1] = static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F));
    o[2] = static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F));
    o[3] = static_cast<uint8_t>(0x80 | (cp & 0x3F));
    *out_len = 4;
  }
  return ok;
}

// ---- routes ------------------------------------------------------------------------

bool UNI_utf8_to_utf16(const char* src, int dst_size, char16_t* dst, int* out_size) {
  Sink out(dst, dst_size, 2);
  bool ok = true;
  while (*src) {
    if (static_cast<uint8_t>(*src) < 0x80) {  // plain ASCII, the common case
      if (!out.room(2)) break;
      out.put16(static_cast<char16_t>(*src++));
      continue;
    }
    char16_t u;
    int n = UNI_utf8_decode(src, &u);
    if (n == 0) {  // ill-formed: the text ends here
      ok = false;
      break;
    }
    if (!out.room(2)) break;
    if (n == 4) ok = false;  // beyond the BMP: written as U+FFFD
    out.put16(u);
    src += n;
  }
  report(out_size, out.finish());
  return ok;
}

bool UNI_utf8_to_utf32(const char* src, int dst_size, char32_t* dst, int* out_size) {
  Sink out(dst, dst_size, 4);
  bool ok = true;
  while (*src) {
    char32_t u;
    int n = UNI_utf8_decode32(src, &u);
    if (n == 0) {
      ok = false;
      break;
    }
    if (!out.room(4)) break;
    if (n == 4) ok = false;
    out.put32(u);
    src += n;
  }
  report(out_size, out.finish());
  return ok;
}

bool UNI_utf8_to_cp(const char* src, int code_page, int dst_size, char* dst, int* out_size) {
  const UNI_code_page* page = page_of(code_page);
  Sink out(dst, dst_size, 1);
  bool ok = true;
  while (*src) {
    char16_t u;
    int n = UNI_utf8_decode(src, &u);
    if (n == 0) {
      ok = false;
      break;
    }
    uint32_t code;
    bool mapped = utf16_char(u, page, &code) && n < 4;
    if (!out.room(code_bytes(code))) break;
    if (!mapped) ok = false;
    put_code(out, code);
    src += n;
  }
  report(out_size, out.finish());
  return ok;
}

bool UNI_utf16_to_utf8(const char16_t* src, int dst_size, char* dst, int* out_size) {
  Sink out(dst, dst_size, 1);
  for (; *src; ++src) {
    char bytes[4];
    int n;
    UNI_utf8_encode(*src, bytes, &n);  // surrogates too, each on its own
    if (!out.room(n)) break;
    for (int i = 0; i < n; ++i) out.put8(static_cast<uint8_t>(bytes[i]));
  }
  report(out_size, out.finish());
  return true;
}

bool UNI_utf16_to_utf32(const char16_t* src, int dst_size, char32_t* dst, int* out_size) {
  Sink out(dst, dst_size, 4);
  for (; *src && out.room(4); ++src) out.put32(*src);
  report(out_size, out.finish());
  return true;
}

bool UNI_utf16_to_cp(const char16_t* src, int code_page, int dst_size, char* dst, int* out_size) {
  const UNI_code_page* page = page_of(code_page);
  Sink out(dst, dst_size, 1);
  bool ok = true;
  for (; *src; ++src) {
    uint32_t code;
    bool mapped = utf16_char(*src, page, &code);
    if (!out.room(code_bytes(code))) break;
    if (!mapped) ok = false;
    put_code(out, code);
  }
  report(out_size, out.finish());
  return ok;
}

bool UNI_utf32_to_utf8(const char32_t* src, int dst_size, char* dst, int* out_size) {
  Sink out(dst, dst_size, 1);
  bool ok = true;
  for (; *src; ++src) {
    char bytes[4];
    int n;
    bool mapped = UNI_utf8_encode(*src, bytes, &n);
    if (!out.room(n)) break;
    if (!mapped) ok = false;
    for (int i = 0; i < n; ++i) out.put8(static_cast<uint8_t>(bytes[i]));
  }
  report(out_size, out.finish());
  return ok;
}

bool UNI_utf32_to_utf16(const char32_t* src, int dst_size, char16_t* dst, int* out_size) {
  Sink out(dst, dst_size, 2);
  bool ok = true;
  for (; *src && out.room(2); ++src) {
    char32_t u = *src;
    if (u > 0xFFFF) {  // wide text has no room for it: never a different character
      u = kReplacement16;
      ok = false;
    }
    out.put16(static_cast<char16_t>(u));
  }
  report(out_size, out.finish());
  return ok;
}

bool UNI_cp_to_utf8(const char* src, int code_page, int dst_size, char* dst, int* out_size) {
  const UNI_code_page* page = page_of(code_page);
  auto s = reinterpret_cast<const uint8_t*>(src);
  Sink out(dst, dst_size, 1);
  bool ok = true;
  while (*s) {
    uint32_t code;
    int consumed = next_code(s, page, &code);
    char16_t u;
    bool mapped = cp_char(code, page, code_page, &u);
    char bytes[4];
    int n;
    UNI_utf8_encode(u, bytes, &n);
    if (!out.room(n)) break;
    if (!mapped) ok = false;
    for (int i = 0; i < n; ++i) out.put8(static_cast<uint8_t>(bytes[i]));
    s += consumed;
  }
  report(out_size, out.finish());
  return ok;
}

bool UNI_cp_to_utf16(const char* src, int code_page, int dst_size, char16_t* dst, int* out_size) {
  const UNI_code_page* page = page_of(code_page);
  auto s = reinterpret_cast<const uint8_t*>(src);
  Sink out(dst, dst_size, 2);
  bool ok = true;
  while (*s && out.room(2)) {
    uint32_t code;
    s += next_code(s, page, &code);
    char16_t u;
    if (!cp_char(code, page, code_page, &u)) ok = false;
    out.put16(u);
  }
  report(out_size, out.finish());
  return ok;
}

// ---- the general entry ------------------------------------------------------------

bool UNI_cnvt(const void* src, int from_cp, int to_cp, int dst_size, void* dst, int* out_size) {
  if (!UNI_is_code_page_supported(from_cp) || !UNI_is_code_page_supported(to_cp)) {
    UTL_assert_fatal(__FILE__, __LINE__);
    report(out_size, 0);
    return false;
  }
  if (from_cp == to_cp) {
    copy_same(src, from_cp, dst_size, dst, out_size);
    return true;
  }
  if (!dst || dst_size <= 0 || !overlaps(src, text_bytes(src, from_cp), dst, dst_size))
    return route(src, from_cp, to_cp, dst_size, dst, out_size);
  // The destination is the source's own buffer: convert into a scratch block.
  void* scratch = plat::mem_alloc(static_cast<size_t>(dst_size));
  if (!scratch) UTL_assert_no_memory(__FILE__, __LINE__);
  int written = 0;
  bool ok = route(src, from_cp, to_cp, dst_size, scratch, &written);
  std::memcpy(dst, scratch, static_cast<size_t>(written));
  plat::mem_free(scratch);
  report(out_size, written);
  return ok;
}

bool UNI_cnvt_to_utf16(const void* src, int from_cp, int dst_size, char16_t* dst, int* out_size) {
  return UNI_cnvt(src, from_cp, UNI_CP_UTF16, dst_size, dst, out_size);
}

bool UNI_cnvt_from_utf16(const char16_t* src, int to_cp, int dst_size, void* dst, int* out_size) {
  return UNI_cnvt(src, UNI_CP_UTF16, to_cp, dst_size, dst, out_size);
}

char16_t* TXT_mb_to_wide(const char* text, int code_page) {
  if (!text) UTL_assert_fatal(__FILE__, __LINE__);
  if (code_page == 65004) code_page = UNI_CP_UTF16;
  int size = 0;
  UNI_cnvt(text, code_page, UNI_CP_UTF16, 0, nullptr, &size);
  if (size <= 0) UTL_assert_fatal(__FILE__, __LINE__);
  auto* wide = static_cast<char16_t*>(plat::mem_alloc(static_cast<size_t>(size)));
  if (!wide) UTL_assert_no_memory(__FILE__, __LINE__);
  int written = 0;
  UNI_cnvt(text, code_page, UNI_CP_UTF16, size, wide, &written);
  if (written != size) UTL_assert_fatal(__FILE__, __LINE__);
  return wide;
}
