// House numbers as the road network stores them: a signed 32-bit integer
// plus a one-byte style code that says how the integer is written, so that
// grid addresses (12N345), hyphenated numbers (12-34), letter prefixes,
// letter blocks (AB12) and zero-padded numbers compare and interpolate as
// integers.
//
// Style code: bits 0-4 the kind (0 to 16; 17 and above print nothing), bits
// 5-7 a parameter p. Direction letters by p: 0 N, 1 S, 2 E, 3 W, else a
// space. Direction pairs by p: (N,W) (N,E) (S,W) (S,E) (E,S) (E,N) (W,N)
// (W,S).
//
// MDB_format_house_number prints a (number, style); MDB_parse_house_number
// turns a typed number into every (style, number) it may stand for, which
// address search then tries against the maps' number runs. Both take any
// input: numbers of any value and text of any content.
#pragma once
#include <cstddef>
#include <cstdint>

// The style code's parts.
inline constexpr uint8_t MDB_HN_KIND_MASK = 0x1F;
inline constexpr int MDB_HN_PARAM_SHIFT = 5;
inline constexpr uint8_t MDB_hn_style(uint8_t kind, uint8_t p) {
  return static_cast<uint8_t>((kind & MDB_HN_KIND_MASK) | p << MDB_HN_PARAM_SHIFT);
}
inline constexpr uint8_t MDB_hn_kind(uint8_t style) { return style & MDB_HN_KIND_MASK; }
inline constexpr uint8_t MDB_hn_param(uint8_t style) { return static_cast<uint8_t>(style >> MDB_HN_PARAM_SHIFT); }

// Style kinds.
enum : uint8_t {
  MDB_HN_PLAIN = 0,         // 123
  MDB_HN_LETTER_1 = 1,      // kinds 1-4: a letter 'A' + 8 x (kind - 1) + p, then the number
  MDB_HN_LETTER_4 = 4,
  MDB_HN_DIR_PREFIX = 5,    // W123
  MDB_HN_EW_SUFFIX = 6,     // 123W (p 0 E, p 1 W)
  MDB_HN_GRID = 7,          // 12N345
  MDB_HN_GRID_PAIR_3 = 8,   // N12W345
  MDB_HN_GRID_PAIR_4 = 9,   // N12W0345
  MDB_HN_GRID_PAIR_5 = 10,  // N12W00345
  MDB_HN_HYPHEN_2 = 11,     // 12-34
  MDB_HN_HYPHEN_3 = 12,     // 12-034
  MDB_HN_HYPHEN_4 = 13,     // 12-0034
  MDB_HN_ZERO_PAD = 14,     // 0123
  MDB_HN_LETTER_MID = 15,   // 2B45
  MDB_HN_LETTER_BLOCK = 16, // AB12, AB-12, ABC12, ABC-12 by p 0-3
};

// A house number: a style code and the integer it writes.
struct MDB_house_number {
  uint8_t style;
  int32_t number;
};

// The longest text any style prints, without its terminator.
inline constexpr size_t MDB_HN_TEXT_MAX = 15;

// Writes the number in the style as narrow text into buffer (size bytes),
// always terminated and cut to size - 1 characters; nothing when size is 0.
void MDB_format_house_number(char* buffer, size_t size, int32_t number, uint8_t style);

// Scans a typed house number (NUL-terminated; characters other than '0'-'9',
// 'A'-'Z' and '-' are skipped) and writes the candidates it may stand for,
// most likely first, at most `capacity`. Answers the number written: at
// least 1 when capacity is above 0 (the plain reading of its digits when no
// style fits), 0 for a capacity of 0 or a null text. Digit runs too long for
// 32 bits, and numbers built from them, saturate at 2^31 - 1.
int MDB_parse_house_number(const char* text, MDB_house_number* out, int capacity);
int MDB_parse_house_number(const char16_t* text, MDB_house_number* out, int capacity);
