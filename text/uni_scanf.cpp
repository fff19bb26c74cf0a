// The wide scanf engine and its decimal-to-binary conversion. The engine
// walks the format against a character source; each conversion reads through
// a field reader that honours the conversion's width. Floating-point text is
// converted exactly enough to round correctly: the significant digits are
// kept in a 64-bit integer, the power of ten is formed as a head-and-tail
// pair of doubles with a separate binary exponent (so 5^511 never
// overflows), and the one rounding happens when the pair is summed.
#include "text/uni_scanf.h"

#include <cmath>
#include <cstdint>

#include "kernel/utl_assert.h"
#include "text/uni_char.h"

// ---- the wide-text source ------------------------------------------------------

UNI_wide_source::UNI_wide_source(const char16_t* text, int count)
    : pos_(text), start_(text), remaining_(count < 0 ? 0x7FFFFFFF : count) {}

int UNI_wide_source::get() {
  if (ended_ || remaining_ <= 0 || *pos_ == 0) {
    ended_ = true;
    return -1;
  }
  --remaining_;
  return *pos_++;
}

void UNI_wide_source::unget() {
  if (ended_ || pos_ == start_) return;
  --pos_;
  ++remaining_;
}

namespace {

// Conversion flags.
enum : uint32_t {
  kSuppress = 0x1,
  k64 = 0x2,
  kLong = 0x4,
  kShort = 0x8,
  kWidth = 0x10,
  kBigL = 0x20,
};

constexpr int kNoWidth = 0x7FFFFFFF;

// Value of a digit character in bases up to 36, 99 for anything else.
int digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return 99;
}

bool is_space(int c) { return c >= 0 && UNI_is_space(static_cast<uint32_t>(c)); }

// Reads one field of the source: at most `left` characters. A character
// refused by the width is never taken from the source, so only characters
// really read are pushed back.
struct Field {
  UNI_text_source& src;
  int left;
  int get() {
    if (left <= 0) return -1;
    --left;
    return src.get();
  }
  void unget(int c) {
    if (c < 0) return;
    ++left;
    src.unget();
  }
};

// Skips white space of the source; false at the end of the input.
bool skip_space(UNI_text_source& src) {
  int c;
  do c = src.get(); while (is_space(c));
  if (c < 0) return false;
  src.unget();
  return true;
}

// ---- double-double arithmetic -----------------------------------------------------

struct DD {
  double hi, lo;
};

DD quick_two_sum(double a, double b) {
  double s = a + b;
  return {s, b - (s - a)};
}

DD dd_mul(DD a, DD b) {
  double p = a.hi * b.hi;
  double e = std::fma(a.hi, b.hi, -p);
  e += a.hi * b.lo + a.lo * b.hi;
  return quick_two_sum(p, e);
}

DD dd_div(DD a, DD b) {
  double q1 = a.hi / b.hi;
  double p = q1 * b.hi;
  double pe = std::fma(q1, b.hi, -p);
  double r = ((a.hi - p) - pe) + a.lo - q1 * b.lo;
  return quick_two_sum(q1, r / b.hi);
}

// A double-double scaled to a head in [0.5, 1); the binary exponent goes to exp.
DD dd_normalise(DD v, int& exp) {
  int e = 0;
  double f = std::frexp(v.hi, &e);
  exp += e;
  return {f, std::ldexp(v.lo, -e)};
}

// 5^n as a normalised double-double times 2^exp, by square and multiply.
DD pow5(int n, int& exp) {
  DD result{1.0, 0.0};
  int base_exp = 0;
  DD base = dd_normalise({5.0, 0.0}, base_exp);
  exp = 0;
  while (n != 0) {
    if (n & 1) {
      result = dd_normalise(dd_mul(result, base), exp);
      exp += base_exp;
    }
    n >>= 1;
    if (n != 0) {
      int sq_exp = 2 * base_exp;
      base = dd_normalise(dd_mul(base, base), sq_exp);
      base_exp = sq_exp;
    }
  }
  return result;
}

// mantissa * 10^e10 with the rules of the engine: 10^512 and up is the huge
// value, below 10^-511 zero, and so is any result below the smallest normal
// double.
double scale_decimal(uint64_t mantissa, int e10) {
  if (mantissa == 0) return 0.0;
  if (e10 >= 512) return HUGE_VAL;
  if (e10 < -511) return 0.0;
  double mh = static_cast<double>(mantissa);
  double ml = static_cast<double>(static_cast<int64_t>(mantissa - static_cast<uint64_t>(mh)));
  DD m{mh, ml};
  int p_exp = 0;
  DD p = pow5(e10 < 0 ? -e10 : e10, p_exp);
  DD q = e10 < 0 ? dd_div(m, p) : dd_mul(m, p);
  int shift = e10 < 0 ? e10 - p_exp : e10 + p_exp;
  int ex = 0;
  double f = std::frexp(q.hi, &ex);
  int total = ex + shift;
  if (total < -1021) return 0.0;
  if (total >= 1025) return HUGE_VAL;
  return std::ldexp(f, total);
}

// Scans a floating-point number (white space already skipped). Answers 1
// with the value, 0 on a matching failure (no digit), -1 at the end of input.
int scan_float(Field& in, double& out) {
  int c = in.get();
  if (c < 0) return -1;
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = in.get();
  }
  // Up to 19 significant digits are kept exactly; later ones only move the
  // decimal point.
  uint64_t mantissa = 0;
  int kept = 0;
  int e10 = 0;
  bool point = false;
  bool digit = false;
  for (;; c = in.get()) {
    if (c >= '0' && c <= '9') {
      digit = true;
      if (mantissa == 0 && c == '0') {
        if (point) --e10;
      } else if (kept < 19) {
        mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
        ++kept;
        if (point) --e10;
      } else if (!point) {
        ++e10;
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digit && (c == 'e' || c == 'E')) {
    c = in.get();
    bool exp_negative = false;
    if (c == '+' || c == '-') {
      exp_negative = c == '-';
      c = in.get();
    }
    int exp = 0;
    for (; c >= '0' && c <= '9'; c = in.get())
      if (exp < 1000000) exp = exp * 10 + (c - '0');
    if (exp_negative) exp = -exp;
    // An exponent of a million or more replaces the position of the point.
    if (exp >= 1000000 || exp <= -1000000) e10 = exp;
    else e10 += exp;
  }
  in.unget(c);
  if (!digit) return 0;
  double v = scale_decimal(mantissa, e10);
  out = negative ? -v : v;
  return 1;
}

// Scans an integer in `base` (0: from its prefix). Answers false when no
// digit was read.
bool scan_integer(Field& in, int base, bool is_signed, uint64_t& out) {
  int c = in.get();
  bool negative = false;
  if (is_signed && (c == '+' || c == '-')) {
    negative = c == '-';
    c = in.get();
  }
  bool digit = false;
  if (c == '0') {
    int next = in.get();
    if ((next == 'x' || next == 'X') && (base == 0 || base == 16)) {
      base = 16;
      c = in.get();
    } else {
      digit = true;
      if (base == 0) base = 8;
      c = next;
    }
  }
  if (base == 0) base = 10;
  uint64_t value = 0;
  for (; c >= 0 && c < 128 && digit_value(c) < base; c = in.get()) {
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit_value(c));
    digit = true;
  }
  in.unget(c);
  out = negative ? ~value + 1 : value;
  return digit;
}

// Stores an integer by the length flags.
void store_integer(va_list* args, uint32_t flags, uint64_t value) {
  if (flags & k64) *va_arg(*args, int64_t*) = static_cast<int64_t>(value);
  else if (flags & kShort) *va_arg(*args, int16_t*) = static_cast<int16_t>(value);
  else *va_arg(*args, int32_t*) = static_cast<int32_t>(value);
}

// Members of a "[...]" set, units up to 255. Answers the format position
// after the closing ']', or null when the set is not closed.
const char16_t* parse_set(const char16_t* p, bool member[256], bool& negate) {
  negate = *p == u'^';
  if (negate) ++p;
  for (int i = 0; i < 256; ++i) member[i] = false;
  if (*p == u']') member[u']'] = true, ++p;
  for (; *p != 0 && *p != u']'; ++p)
    if (*p < 256) member[*p] = true;
  return *p == u']' ? p + 1 : nullptr;
}

}  // namespace

int UNI_vsscanf(UNI_text_source& src, const char16_t* fmt, va_list args) {
  va_list ap;
  va_copy(ap, args);
  int assigned = 0;
  bool input_end = false;  // the scan ended because the input ended
  const char16_t* p = fmt;
  while (p != nullptr && *p != 0) {
    if (UNI_is_space(*p)) {
      while (UNI_is_space(*p)) ++p;
      skip_space(src);
      continue;
    }
    if (*p != u'%') {
      int c = src.get();
      if (c != *p) {
        if (c < 0) input_end = true;
        else src.unget();
        break;
      }
      ++p;
      continue;
    }
    ++p;
    uint32_t flags = 0;
    int width = kNoWidth;
    if (*p == u'*') {
      flags |= kSuppress;
      ++p;
    }
    if (*p >= u'0' && *p <= u'9') {
      int w = 0;
      bool too_wide = false;
      for (; *p >= u'0' && *p <= u'9'; ++p) {
        if (w > 214748364) {
          too_wide = true;
          break;
        }
        w = w * 10 + (*p - u'0');
      }
      if (too_wide) break;
      if (w > 0) {
        flags |= kWidth;
        width = w;
      }
    }
    if (*p == u'h') {
      flags |= kShort;
      ++p;
    } else if (*p == u'l' || *p == u'L') {
      bool big = *p == u'L';
      ++p;
      if (*p == (big ? u'L' : u'l')) {
        flags |= k64;
        ++p;
      } else {
        flags |= big ? kBigL : kLong;
      }
    }
    char16_t conv = *p;
    if (conv == 0) break;
    ++p;
    bool suppress = (flags & kSuppress) != 0;

    if (conv == u'n') {
      if (!suppress) store_integer(&ap, flags, static_cast<uint64_t>(src.consumed()));
      continue;
    }
    if (conv != u'c' && conv != u'[') {
      if (!skip_space(src)) {
        input_end = true;
        break;
      }
    }
    Field in{src, width};
    bool ok = true;
    switch (conv) {
      case u'%': {
        int c = in.get();
        if (c != '%') {
          in.unget(c);
          ok = false;
        }
        break;
      }
      case u'd': case u'i': case u'o': case u'u': case u'x': case u'X': case u'p': {
        int base = conv == u'd' || conv == u'u' ? 10 : conv == u'i' ? 0 : conv == u'o' ? 8 : 16;
        uint64_t value = 0;
        ok = scan_integer(in, base, conv != u'u' && conv != u'p', value);
        if (ok && !suppress) {
          uint32_t store_flags = conv == u'p' ? (flags & k64) : flags;
          store_integer(&ap, store_flags, value);
          ++assigned;
        }
        break;
      }
      case u'e': case u'E': case u'f': case u'g': case u'G': {
        double value = 0.0;
        int r = scan_float(in, value);
        if (r < 0) input_end = true;
        ok = r > 0;
        if (ok && !suppress) {
          if (flags & kLong) *va_arg(ap, double*) = value;
          else *va_arg(ap, float*) = UNI_double_to_float(value);
          ++assigned;
        }
        break;
      }
      case u's': {
        char16_t* out = suppress ? nullptr : va_arg(ap, char16_t*);
        int n = 0;
        int c;
        while ((c = in.get()) >= 0 && !is_space(c)) {
          if (out) out[n] = static_cast<char16_t>(c);
          ++n;
        }
        in.unget(c);
        ok = n > 0;
        if (out) out[n] = 0;
        if (ok && out) ++assigned;
        break;
      }
      case u'[': {
        bool member[256];
        bool negate = false;
        p = parse_set(p, member, negate);
        if (p == nullptr) {
          ok = false;
          break;
        }
        char16_t* out = suppress ? nullptr : va_arg(ap, char16_t*);
        int n = 0;
        int c;
        while ((c = in.get()) >= 0 && ((c < 256 && member[c]) != negate)) {
          if (out) out[n] = static_cast<char16_t>(c);
          ++n;
        }
        if (c < 0 && n == 0) input_end = true;
        in.unget(c);
        ok = n > 0;
        if (out) out[n] = 0;
        if (ok && out) ++assigned;
        break;
      }
      case u'c': {
        int want = (flags & kWidth) ? width : 1;
        char16_t* out = suppress ? nullptr : va_arg(ap, char16_t*);
        int n = 0;
        int c = 0;
        while (n < want && (c = src.get()) >= 0) {
          if (out) out[n] = static_cast<char16_t>(c);
          ++n;
        }
        if (n == 0) input_end = true;
        ok = n == want;
        if (ok && out) ++assigned;
        break;
      }
      default:
        ok = false;
        break;
    }
    if (!ok) break;
  }
  va_end(ap);
  if (input_end && assigned == 0) return -1;
  return assigned;
}

int UNI_sscanf(const char16_t* text, const char16_t* fmt, ...) {
  UNI_wide_source src(text);
  va_list args;
  va_start(args, fmt);
  int n = UNI_vsscanf(src, fmt, args);
  va_end(args);
  return n;
}

namespace {
int scan_source(UNI_text_source& src, const char16_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = UNI_vsscanf(src, fmt, args);
  va_end(args);
  return n;
}
}  // namespace

// Finds the extent of the number first (white space, sign, digits with one
// point, an exponent only when it has a digit), then scans exactly that much.
double UNI_str_to_double(const char16_t* text, const char16_t** end) {
  if (end) *end = text;
  if (text == nullptr) return 0.0;
  const char16_t* p = text;
  while (UNI_is_space(*p)) ++p;
  if (*p == u'+' || *p == u'-') ++p;
  bool digit = false;
  bool point = false;
  for (;; ++p) {
    if (*p >= u'0' && *p <= u'9') digit = true;
    else if (*p == u'.' && !point) point = true;
    else break;
  }
  if (!digit) return 0.0;
  if (*p == u'e' || *p == u'E') {
    const char16_t* q = p + 1;
    if (*q == u'+' || *q == u'-') ++q;
    if (*q >= u'0' && *q <= u'9') {
      while (*q >= u'0' && *q <= u'9') ++q;
      p = q;
    }
  }
  double value = 0.0;
  UNI_wide_source src(text, static_cast<int>(p - text));
  if (scan_source(src, u"%lf", &value) != 1) {
    UTL_assert_report(__FILE__, __LINE__, UTL_ASSERT_FATAL);
    return 0.0;
  }
  if (end) *end = p;
  return value;
}

double UNI_atof(const char16_t* text) { return UNI_str_to_double(text, nullptr); }

float UNI_double_to_float(double value) {
  if (!std::isfinite(value) || value == 0.0) return static_cast<float>(value);
  int e = 0;
  std::frexp(value, &e);
  if (e <= -126) return 0.0f;
  if (e > 128) return value < 0 ? -INFINITY : INFINITY;
  return static_cast<float>(value);
}
