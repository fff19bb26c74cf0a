// Display flags on decoded label text: the secondary text after 0x1D, the
// route-shield prefix that replaces a shield code 1-6, the abbreviated
// (short) form between 0x1E/0x1B and 0x1F/0x1C, the suffix after the
// abbreviation, and depth and height numbers in the user's units. All of
// it works in place inside the caller's buffer and never grows a text past
// it.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "kernel/mth_vec.h"
#include "map/files/mdb_lbl.h"
#include "map/files/mdb_srt.h"
#include "text/syc_settings.h"
#include "text/txt_lang.h"

namespace {

std::atomic<bool> g_metric{false};

constexpr uint8_t kSecond = 0x1D;
constexpr uint8_t kAbbrStart = 0x1E, kAbbrStart2 = 0x1B;
constexpr uint8_t kAbbrEnd = 0x1F, kAbbrEnd2 = 0x1C;

// Route-shield prefixes by code 1-6.
const char* const kPrefix950[6] = {"\xB0\xEA\xB9\x44\x2D", "\xBF\xA4\xB9\x44\x2D", "\xAC\xD9\xB9\x44\x2D",
                                   "\xAC\xD9\xB9\x44\x2D", "\xAC\xD9\xB9\x44\x2D", "\xAC\xD9\xB9\x44\x2D"};
const char* const kPrefix932[6] = {"I-",
                                   "\x8C\xA7\x93\xB9\x2D",
                                   "\x8D\x91\x93\xB9\x2D",
                                   "\x93\x73\x93\xB9\x2D",
                                   "\x93\xB9\x93\xB9\x2D",
                                   "\x95\x7B\x93\xB9\x2D"};
const char* const kPrefixOther[6] = {"I-", "US ", "HWY ", "HWY ", "HWY ", "HWY "};

bool is_shield(uint8_t c) { return c >= 1 && c <= 6; }

uint32_t text_len(const uint8_t* t, uint32_t size) {
  const void* z = std::memchr(t, 0, size);
  return z ? static_cast<uint32_t>(static_cast<const uint8_t*>(z) - t) : size - 1;
}

// Inserts n bytes at `at`, moving the rest right and cutting at size - 1;
// a cut falls between characters of the sort order (never inside a
// double-byte character).
void insert(const MDB_srt_ctx* srt, uint8_t* t, uint32_t size, uint32_t at, const uint8_t* bytes, uint32_t n) {
  const uint32_t len = text_len(t, size);
  if (at > len || size == 0) return;
  const uint32_t room = size - 1;
  if (at + n > room) n = room - at;
  const uint32_t keep = len - at;
  uint32_t moved = keep;
  if (at + n + keep > room) {
    moved = room - at - n;
    if (srt && MDB_srt_has_data(srt)) {
      const char* tail = reinterpret_cast<const char*>(t + at);
      const char* p = tail;
      for (;;) {
        const char* next = MDB_srt_next_char(srt, p, nullptr);
        if (next == p || static_cast<uint32_t>(next - tail) > moved) break;
        p = next;
      }
      moved = static_cast<uint32_t>(p - tail);
    }
  }
  std::memmove(t + at + n, t + at, moved);
  std::memcpy(t + at, bytes, n);
  t[at + n + moved] = 0;
}

// Replaces the text by its part [from, to).
void keep_part(uint8_t* t, uint32_t from, uint32_t to) {
  std::memmove(t, t + from, to - from);
  t[to - from] = 0;
}

// The first position at or after `from` holding one of the bytes; len when none.
uint32_t find_any(const uint8_t* t, uint32_t from, uint32_t len, uint8_t a, uint8_t b, uint8_t c = 0,
                  uint8_t d = 0) {
  for (uint32_t i = from; i < len; ++i)
    if (t[i] == a || t[i] == b || (c && t[i] == c) || (d && t[i] == d)) return i;
  return len;
}

enum class Measure { depth, height };

// Converts the number of a depth or height text into the user's units (see
// MDB_label_depth_units).
void convert_units(char* text, uint32_t size, bool suffix, Measure what) {
  if (!text || size < 2) return;
  auto* t = reinterpret_cast<uint8_t*>(text);
  const bool comma = t[0] == kAbbrEnd;
  uint32_t p = comma ? 1 : 0;
  while (t[p] == ' ') ++p;
  const uint32_t len = text_len(t, size);
  const char* number = text + p;
  const uint32_t number_len = len - p;
  if (number_len > 5) {
    if (comma) t[0] = ',';
    return;
  }
  // Which conversion: a factor with its suffix, or feet (number unchanged).
  float factor = 0;
  const char* unit = " FT";
  if (what == Measure::depth) {
    const uint8_t u = SYC_get_unit(1);
    if (u == 11 || u == 9) {
      factor = 0.3048037f;
      unit = " M";
    } else if (u == 6) {
      factor = 0.16666667f;
      unit = " FA";
    }
  } else if (MDB_label_metric()) {
    factor = 0.3048037f;
    unit = " M";
  }
  char out[64];
  int n;
  if (factor != 0) {
    int value = 0, digits = 0, i = 0;
    const bool negative = number[0] == '-';
    if (number[0] == '-' || number[0] == '+') ++i;
    for (; number[i] >= '0' && number[i] <= '9'; ++i, ++digits) value = value * 10 + (number[i] - '0');
    if (digits == 0) {
      if (comma) t[0] = ',';
      return;
    }
    const int converted = static_cast<int>(MTH_round_f(static_cast<float>(negative ? -value : value) * factor));
    n = std::snprintf(out, sizeof out, "%s%d%s", comma ? ", " : "", converted, suffix ? unit : "");
  } else {
    n = std::snprintf(out, sizeof out, "%s%.*s%s", comma ? ", " : "", static_cast<int>(number_len), number,
                      suffix ? unit : "");
  }
  if (n < 0 || static_cast<uint32_t>(n) >= size) return;
  std::memcpy(text, out, static_cast<size_t>(n) + 1);
}

}  // namespace

void MDB_label_set_metric(bool metric) { g_metric.store(metric); }
bool MDB_label_metric() { return g_metric.load(); }

void MDB_label_depth_units(char* text, uint32_t size, bool suffix) {
  convert_units(text, size, suffix, Measure::depth);
}

void MDB_label_height_units(char* text, uint32_t size, bool suffix) {
  convert_units(text, size, suffix, Measure::height);
}

const char* MDB_shield_prefix(uint16_t code_page, int code, bool bare) {
  if (code < 1 || code > 6) return "";
  if (code_page == 932) return kPrefix932[code - 1];
  if (bare && code >= 4) return "";
  return code_page == 950 ? kPrefix950[code - 1] : kPrefixOther[code - 1];
}

const char* MDB_shield_prefix_for_ui(int code, bool bare) {
  const bool big5 = TXT_get_record_language(TXT_get_language_index()) == 26;
  return MDB_shield_prefix(big5 ? 950 : 1252, code, bare);
}

void MDB_label_format(const MDB_srt_ctx* srt, char* text, uint32_t size, uint32_t flags) {
  if (!text || size == 0) return;
  auto* t = reinterpret_cast<uint8_t*>(text);
  const uint16_t code_page = srt && srt->code_page ? srt->code_page : 1252;
  uint32_t len = text_len(t, size);

  // 1. The main text, or the second text after 0x1D.
  if (!(flags & MDB_LF_RAW)) {
    const uint32_t i = find_any(t, 0, len, kSecond, kSecond);
    if (i < len) {
      if (flags & (MDB_LF_SECOND | MDB_LF_SECOND_ONLY))
        keep_part(t, i + 1, len);
      else
        t[i] = 0;
    } else if (flags & MDB_LF_SECOND_ONLY) {
      t[0] = 0;
    }
    len = text_len(t, size);
  }

  // 2. A shield code becomes its prefix.
  if ((flags & MDB_LF_SHIELD) && is_shield(t[0])) {
    const char* prefix =
        (flags & MDB_LF_SHORT) ? " " : MDB_shield_prefix(code_page, t[0], !(flags & MDB_LF_FULL_PREFIX));
    keep_part(t, 1, len);
    uint32_t plen = static_cast<uint32_t>(std::strlen(prefix));
    insert(srt, t, size, 0, reinterpret_cast<const uint8_t*>(prefix), plen);
    len = text_len(t, size);
    if (plen > len) plen = len;
    const bool marked = find_any(t, plen, len, kAbbrStart, kAbbrStart2) < len;
    if (flags & MDB_LF_KEEP_MARKS) {
      if (!marked) {
        const uint8_t mark = kAbbrStart2;
        if (plen >= size - 1) {
          if (size >= 2) t[size - 2] = mark;
        } else {
          insert(srt, t, size, plen, &mark, 1);
        }
      }
    } else if ((flags & MDB_LF_SHORT) && plen > 0 && !marked) {
      t[plen - 1] = kAbbrStart;
    }
    len = text_len(t, size);
  }

  // 3. Heights and depths.
  if (flags & MDB_LF_HEIGHT) {
    MDB_label_height_units(text, size, !(flags & MDB_LF_SHORT));
    return;
  }
  if (flags & MDB_LF_DEPTH) {
    MDB_label_depth_units(text, size, !(flags & MDB_LF_SHORT));
    return;
  }

  if (flags & MDB_LF_SHORT) {
    // 4. The abbreviated part.
    const uint32_t i = find_any(t, 0, len, kAbbrStart, kAbbrStart2, kAbbrEnd, kAbbrEnd2);
    if (i == len) return;
    if (t[i] == kAbbrEnd || t[i] == kAbbrEnd2) {
      t[i] = 0;
      return;
    }
    const uint32_t j = find_any(t, i + 1, len, kAbbrEnd, kAbbrEnd2);
    if (i > 0 && is_shield(t[0])) {
      std::memmove(t + 1, t + i + 1, j - i - 1);
      t[j - i] = 0;
    } else {
      keep_part(t, i + 1, j);
    }
  } else if (flags & MDB_LF_SUFFIX) {
    // 5. The part after the abbreviation.
    const uint32_t i = find_any(t, 0, len, kAbbrEnd, kAbbrEnd2);
    if (i == len) {
      t[0] = 0;
    } else if (t[i] == kAbbrEnd) {
      t[i] = ' ';
      keep_part(t, i, len);
    } else {
      keep_part(t, i + 1, len);
    }
  } else if (flags & (MDB_LF_HEIGHT_AFTER | MDB_LF_DEPTH_AFTER)) {
    // 6, 7. A height or depth follows each 0x1F.
    const bool height = flags & MDB_LF_HEIGHT_AFTER;
    for (uint32_t i = 0; i < text_len(t, size); ++i) {
      if (t[i] == kAbbrStart) {
        t[i] = ' ';
      } else if (t[i] == kAbbrEnd) {
        if (height)
          MDB_label_height_units(text + i, size - i, true);
        else
          MDB_label_depth_units(text + i, size - i, true);
      }
    }
  } else if (!(flags & (MDB_LF_RAW | MDB_LF_KEEP_MARKS))) {
    // 8. Plain text: the marks become spaces or go.
    uint32_t w = 0;
    for (uint32_t r = 0; r < len; ++r) {
      const uint8_t c = t[r];
      if (c == kAbbrStart2 || c == kAbbrEnd2) continue;
      t[w++] = (c == kAbbrStart || c == kAbbrEnd) ? ' ' : c;
    }
    t[w] = 0;
  }
}
