// House-number styles: printing a (number, style) and reading a typed number
// back into every (style, number) candidate it may stand for. The parser
// scans the text once into prefix characters, a first number, a middle
// character, a second number and a suffix, then tries the styles in a fixed
// order of likelihood.
#include "map/files/mdb_house_number.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr int64_t kMaxNumber = std::numeric_limits<int32_t>::max();

char direction_letter(int p) {
  static constexpr char kLetters[4] = {'N', 'S', 'E', 'W'};
  return p >= 0 && p < 4 ? kLetters[p] : ' ';
}

// First and second letter of direction pair p (0-7).
constexpr char kPairs[8][2] = {{'N', 'W'}, {'N', 'E'}, {'S', 'W'}, {'S', 'E'},
                               {'E', 'S'}, {'E', 'N'}, {'W', 'N'}, {'W', 'S'}};

// A letter counted from 'A' = 0, as the character the style prints.
char letter(int32_t index) { return static_cast<char>('A' + index); }

// Kind 16: two or three letters (from 'A' = 0) and the rest below 1000,
// with or without a hyphen between them.
int format_letter_block(char* out, size_t size, int32_t n, int p) {
  const int32_t r = n % 1000;
  const char* sep = (p == 1 || p == 3) ? "-" : "";
  if (p == 0 || p == 1) return std::snprintf(out, size, "%c%c%s%d", letter(n / 26000), letter(n % 26000 / 1000), sep, r);
  if (p == 2 || p == 3)
    return std::snprintf(out, size, "%c%c%c%s%d", letter(n / 676000), letter(n % 676000 / 26000),
                         letter(n % 26000 / 1000), sep, r);
  out[0] = '\0';
  return 0;
}

// Prints into a buffer large enough for every style (numbers of any value).
void format_full(char* out, size_t size, int32_t n, uint8_t style) {
  const int kind = MDB_hn_kind(style);
  const int p = MDB_hn_param(style);
  out[0] = '\0';
  switch (kind) {
    case MDB_HN_PLAIN: std::snprintf(out, size, "%d", n); break;
    case 1: case 2: case 3: case MDB_HN_LETTER_4:
      std::snprintf(out, size, "%c%d", letter(8 * (kind - 1) + p), n);
      break;
    case MDB_HN_DIR_PREFIX: std::snprintf(out, size, "%c%d", direction_letter(p), n); break;
    case MDB_HN_EW_SUFFIX: std::snprintf(out, size, "%d%c", n, p == 0 ? 'E' : p == 1 ? 'W' : ' '); break;
    case MDB_HN_GRID: std::snprintf(out, size, "%d%c%03d", n / 1000, direction_letter(p), n % 1000); break;
    case MDB_HN_GRID_PAIR_3: std::snprintf(out, size, "%c%d%c%03d", kPairs[p][0], n / 1000, kPairs[p][1], n % 1000); break;
    case MDB_HN_GRID_PAIR_4:
      std::snprintf(out, size, "%c%d%c%04d", kPairs[p][0], n / 10000, kPairs[p][1], n % 10000);
      break;
    case MDB_HN_GRID_PAIR_5:
      std::snprintf(out, size, "%c%d%c%05d", kPairs[p][0], n / 100000, kPairs[p][1], n % 100000);
      break;
    case MDB_HN_HYPHEN_2: std::snprintf(out, size, "%d-%02d", n / 100, n % 100); break;
    case MDB_HN_HYPHEN_3: std::snprintf(out, size, "%d-%03d", n / 1000, n % 1000); break;
    case MDB_HN_HYPHEN_4: std::snprintf(out, size, "%d-%04d", n / 10000, n % 10000); break;
    case MDB_HN_ZERO_PAD: std::snprintf(out, size, n < 100 ? "%03d" : n < 1000 ? "%04d" : "%05d", n); break;
    case MDB_HN_LETTER_MID: std::snprintf(out, size, "%d%c%d", n / 26000, letter(n % 26000 / 1000), n % 1000); break;
    case MDB_HN_LETTER_BLOCK: format_letter_block(out, size, n, p); break;
    default: break;  // kinds 17 and above print nothing
  }
}

// ---- parsing ------------------------------------------------------------------------------------

// What one scan of the text found.
struct Scan {
  int64_t n1 = 0, n2 = 0;   // saturated at kMaxNumber
  int d1 = 0, d2 = 0;       // digit counts
  int z = 0;                // leading zeros of the second number
  int np = 0;               // prefix characters seen
  char prefix[4] = {};      // the first four of them
  char middle = 0;          // 0: none
  char suffix = 0;          // 0: none
  char first = 0;           // the first character taken into account
};

bool is_dir(char c) { return c == 'N' || c == 'S' || c == 'E' || c == 'W'; }
bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }
int dir_param(char c) { return c == 'N' ? 0 : c == 'S' ? 1 : c == 'E' ? 2 : 3; }

int64_t push_digit(int64_t n, int d) {
  const int64_t v = n * 10 + d;
  return v > kMaxNumber ? kMaxNumber : v;
}

int32_t clamp(int64_t v) { return static_cast<int32_t>(v > kMaxNumber ? kMaxNumber : v); }

int64_t pow10(int w) {
  int64_t r = 1;
  while (w-- > 0) r *= 10;
  return r;
}

template <typename Ch>
Scan scan(const Ch* text) {
  enum { kStart, kPrefix, kFirst, kMiddle, kSecond } state = kStart;
  Scan s;
  for (const Ch* t = text; *t != 0; ++t) {
    const uint32_t u = static_cast<uint32_t>(*t);
    const bool digit = u >= '0' && u <= '9';
    const bool mark = (u >= 'A' && u <= 'Z') || u == '-';
    if (!digit && !mark) continue;
    const char c = static_cast<char>(u);
    if (s.first == 0) s.first = c;
    if (digit) {
      const int d = c - '0';
      switch (state) {
        case kStart: case kPrefix: case kFirst:
          state = kFirst;
          s.n1 = push_digit(s.n1, d);
          ++s.d1;
          break;
        case kMiddle: case kSecond:
          state = kSecond;
          if (s.n2 == 0 && d == 0) ++s.z;
          s.n2 = push_digit(s.n2, d);
          ++s.d2;
          break;
      }
    } else {
      switch (state) {
        case kStart: case kPrefix:
          state = kPrefix;
          if (s.np < 4) s.prefix[s.np] = c;
          if (s.np < 1000) ++s.np;
          break;
        case kFirst: case kMiddle:
          state = kMiddle;
          s.middle = c;
          break;
        case kSecond:
          s.suffix = c;
          return s;
      }
    }
  }
  if (state == kMiddle) {  // a middle character without a second number ends the text
    s.suffix = s.middle;
    s.middle = 0;
  }
  return s;
}

// Appends candidates while room remains.
struct Out {
  MDB_house_number* out;
  int capacity;
  int n = 0;
  void add(uint8_t kind, int p, int64_t number) {
    if (n < capacity) out[n++] = MDB_house_number{MDB_hn_style(kind, static_cast<uint8_t>(p)), clamp(number)};
  }
};

// Kind 16 candidates of a letter-block prefix (AB, AB-, ABC, ABC-).
void add_letter_block(const Scan& s, Out* o) {
  if (s.np < 2 || s.np > 4 || !is_letter(s.prefix[0]) || !is_letter(s.prefix[1])) return;
  const int64_t l1 = s.prefix[0] - 'A', l2 = s.prefix[1] - 'A';
  int p_first, p_second;
  int64_t x;
  if (s.np == 2) {
    x = (l1 * 26 + l2) * 1000;
    p_first = 0, p_second = 1;
  } else if (s.np == 3 && s.prefix[2] == '-') {
    x = (l1 * 26 + l2) * 1000;
    p_first = 1, p_second = 0;
  } else if (is_letter(s.prefix[2]) && (s.np == 3 || s.prefix[3] == '-')) {
    x = (l1 * 676 + l2 * 26 + (s.prefix[2] - 'A')) * 1000;
    p_first = s.np == 3 ? 2 : 3;
    p_second = s.np == 3 ? 3 : 2;
  } else {
    return;
  }
  o->add(MDB_HN_LETTER_BLOCK, p_first, x + s.n1);
  o->add(MDB_HN_LETTER_BLOCK, p_second, x + s.n1);
}

// Direction pair index of a (prefix, middle) pair, -1 when none.
int pair_param(char a, char b) {
  for (int p = 0; p < 8; ++p)
    if (kPairs[p][0] == a && kPairs[p][1] == b) return p;
  return -1;
}

template <typename Ch>
int parse(const Ch* text, MDB_house_number* out, int capacity) {
  if (!text || !out || capacity <= 0) return 0;
  const Scan s = scan(text);
  Out o{out, capacity};
  const bool no_suffix = s.suffix == 0;
  const bool bare = s.np == 0 && no_suffix && s.d2 == 0;
  if (bare && s.d1 > 0) {
    o.add(MDB_HN_PLAIN, 0, s.n1);
    if (s.first == '0' && capacity > 1) o.add(MDB_HN_ZERO_PAD, 0, s.n1);
  }
  const bool one_letter = s.np == 1 && is_letter(s.prefix[0]);
  if (one_letter && no_suffix && s.d2 == 0) {
    const int l = s.prefix[0] - 'A';
    o.add(static_cast<uint8_t>(l / 8 + 1), l % 8, s.n1);
    if (is_dir(s.prefix[0])) o.add(MDB_HN_DIR_PREFIX, dir_param(s.prefix[0]), s.n1);
  }
  if (s.middle == 0 && no_suffix && s.d2 == 0) add_letter_block(s, &o);
  if ((s.suffix == 'E' || s.suffix == 'W') && s.np == 0 && s.d2 == 0)
    o.add(MDB_HN_EW_SUFFIX, s.suffix == 'E' ? 0 : 1, s.n1);
  const bool middle_letter = is_letter(s.middle) && no_suffix && s.np == 0 && s.d1 > 0 && s.d2 >= 1 && s.d2 <= 3;
  if (middle_letter) o.add(MDB_HN_LETTER_MID, 0, s.n1 * 26000 + (s.middle - 'A') * 1000 + s.n2);
  if (middle_letter && is_dir(s.middle)) o.add(MDB_HN_GRID, dir_param(s.middle), s.n1 * 1000 + s.n2);
  if (one_letter && is_dir(s.middle) && no_suffix && s.d2 >= 1 && s.d2 <= 5) {
    const int p = pair_param(s.prefix[0], s.middle);
    const int k = s.d2 - s.z;
    if (p >= 0 && k <= 5)
      for (int w = k > 3 ? k : 3; w <= 5; ++w) o.add(static_cast<uint8_t>(w + 5), p, s.n1 * pow10(w) + s.n2);
  }
  if (s.middle == '-' && s.np == 0 && no_suffix && s.d2 >= 1 && s.d2 <= 4) {
    const int k = s.d2 - s.z;
    if (k <= 4)
      for (int w = k > 2 ? k : 2; w <= 4; ++w) o.add(static_cast<uint8_t>(w + 9), 0, s.n1 * pow10(w) + s.n2);
  }
  if (o.n == 0) o.add(MDB_HN_PLAIN, 0, s.n1);
  return o.n;
}

}  // namespace

void MDB_format_house_number(char* buffer, size_t size, int32_t number, uint8_t style) {
  if (!buffer || size == 0) return;
  char full[64];
  format_full(full, sizeof full, number, style);
  const size_t n = std::min(std::strlen(full), size - 1);
  std::memcpy(buffer, full, n);
  buffer[n] = '\0';
}

int MDB_parse_house_number(const char* text, MDB_house_number* out, int capacity) {
  return parse(text, out, capacity);
}

int MDB_parse_house_number(const char16_t* text, MDB_house_number* out, int capacity) {
  return parse(text, out, capacity);
}
