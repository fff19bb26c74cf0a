// The wide printf engine: the main loop over the format, the parser of one
// conversion, and the three conversion writers (character, text, number).
// Every unit is stored only when its position lies below the limit, while
// the count runs on, so a short buffer still learns the full length.
#include "text/uni_printf.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "kernel/utl_assert.h"
#include "text/uni_cnvt.h"

namespace {

// The longest numeric conversion text handed to the narrow formatter.
constexpr int kMaxNumberSpec = 19;
// Size of the scratch the narrow formatter writes a number into.
constexpr int kScratch = 64;

enum class Dialect { Engine, Platform };

// One unit of an 8-bit text of code page 1252 as UTF-16.
char16_t widen_1252(unsigned char byte) {
  if (byte < 0x80) return byte;
  char16_t unit = 0xFFFD;
  UNI_cp_char_to_utf16(byte, 1252, &unit);
  return unit;
}

// Stores `unit` at pos[i] when i lies below `left`.
inline void put(char16_t* pos, int64_t left, int64_t i, char16_t unit) {
  if (i < left) pos[i] = unit;
}

// Stores `count` copies of unit from pos[first] on, within `left`.
void put_run(char16_t* pos, int64_t left, int64_t first, int64_t count, char16_t unit) {
  int64_t end = first + count < left ? first + count : left;
  for (int64_t i = first; i < end; ++i) pos[i] = unit;
}

// Reads a run of decimal digits; false when the value does not fit an int.
bool read_decimal(const char16_t*& p, int& out) {
  int64_t v = 0;
  while (*p >= u'0' && *p <= u'9') {
    v = v * 10 + (*p - u'0');
    if (v > INT_MAX) return false;
    ++p;
  }
  out = static_cast<int>(v);
  return true;
}

// The narrow formatter with the '*' arguments of the conversion, then the value.
template <typename T>
int narrow_format(char* buf, size_t size, const char* spec, const UNI_fmt_spec& s, T value) {
  if (s.width_arg && s.precision_arg) return snprintf(buf, size, spec, s.width, s.precision, value);
  if (s.width_arg) return snprintf(buf, size, spec, s.width, value);
  if (s.precision_arg) return snprintf(buf, size, spec, s.precision, value);
  return snprintf(buf, size, spec, value);
}

// Formats the value of `s` with the narrow conversion text into buf.
int narrow_number(char* buf, size_t size, const char* spec, const UNI_fmt_spec& s) {
  switch (s.conversion) {
    case u'd': case u'i':
      return s.two_words ? narrow_format(buf, size, spec, s, static_cast<long long>(s.value.i64))
                         : narrow_format(buf, size, spec, s, static_cast<int>(s.value.i32));
    case u'o': case u'u': case u'x': case u'X':
      return s.two_words
                 ? narrow_format(buf, size, spec, s, static_cast<unsigned long long>(s.value.i64))
                 : narrow_format(buf, size, spec, s, static_cast<unsigned>(s.value.i32));
    case u'p':
      return narrow_format(buf, size, spec, s, s.value.ptr);
    default:
      return narrow_format(buf, size, spec, s, s.value.f64);
  }
}

// The state of one run of the engine.
struct Run {
  char16_t* dst;
  int64_t limit;
  int64_t count = 0;
  Dialect dialect;
};

// Which length modifiers a conversion accepts (see the header).
bool length_allowed(char16_t conv, uint8_t len, Dialect dialect) {
  switch (conv) {
    case u'%': case u'c': case u's':
      return true;
    case u'S':
      return dialect == Dialect::Platform;
    case u'd': case u'i': case u'o': case u'u': case u'x': case u'X': case u'p':
      return len == UNI_LEN_NONE || len == UNI_LEN_LONG || len == UNI_LEN_LL ||
             (len == UNI_LEN_H && dialect == Dialect::Platform && conv != u'p');
    case u'e': case u'E': case u'f': case u'g': case u'G':
      return len == UNI_LEN_NONE || len == UNI_LEN_LONG || len == UNI_LEN_L;
    case u'n':
      return len != UNI_LEN_L;
    default:
      return false;
  }
}

// Parses the conversion at *p (just after '%'), fetches its value and writes
// it. Answers false on a caller error.
bool one_conversion(Run& run, const char16_t*& p, va_list* args) {
  UNI_fmt_spec s;
  s.start = p - 1;
  for (;; ++p) {
    if (*p == u'-') s.flags |= UNI_FMT_LEFT;
    else if (*p == u'0') s.flags |= UNI_FMT_ZERO;
    else if (*p == u'+') s.flags |= UNI_FMT_PLUS;
    else if (*p == u' ') s.flags |= UNI_FMT_SPACE;
    else if (*p == u'#') s.flags |= UNI_FMT_ALT;
    else break;
  }
  if (*p == u'*') {
    s.width_arg = true;
    s.width = va_arg(*args, int);
    ++p;
  } else if (*p >= u'1' && *p <= u'9') {
    if (!read_decimal(p, s.width)) return false;
  }
  if (*p == u'.') {
    ++p;
    if (*p == u'*') {
      s.precision_arg = true;
      s.precision = va_arg(*args, int);
      ++p;
    } else {
      s.precision = 0;
      if (!read_decimal(p, s.precision)) return false;
    }
  }
  if (*p == u'L') { s.length_mod = UNI_LEN_L; ++p; }
  else if (*p == u'h') { s.length_mod = UNI_LEN_H; ++p; }
  else if (*p == u'l') {
    ++p;
    if (*p == u'l') { s.length_mod = UNI_LEN_LL; ++p; }
    else s.length_mod = UNI_LEN_LONG;
  }
  s.conversion = *p;
  if (s.conversion == 0) return false;  // the format ends inside the conversion
  ++p;
  s.length = static_cast<int>(p - s.start);
  if (!length_allowed(s.conversion, s.length_mod, run.dialect)) return false;

  int64_t left64 = run.limit - run.count;
  int left = left64 < 0 ? 0 : static_cast<int>(left64 > INT_MAX ? INT_MAX : left64);
  char16_t* pos = left > 0 ? run.dst + run.count : nullptr;
  int produced = 0;
  switch (s.conversion) {
    case u'%':
      put(run.dst, run.limit, run.count, u'%');
      produced = 1;
      break;
    case u'c':
      s.value.i32 = va_arg(*args, int);
      produced = UNI_fmt_char(pos, left, s);
      break;
    case u's':
      s.value.ptr = va_arg(*args, const char16_t*);
      s.two_words = true;
      produced = UNI_fmt_string(pos, left, s);
      break;
    case u'S':
      s.value.ptr = va_arg(*args, const char*);
      s.two_words = true;
      produced = UNI_fmt_string(pos, left, s);
      break;
    case u'd': case u'i': case u'o': case u'u': case u'x': case u'X':
      if (s.length_mod == UNI_LEN_LL) {
        s.value.i64 = va_arg(*args, long long);
        s.two_words = true;
      } else {
        s.value.i32 = va_arg(*args, int);
      }
      produced = UNI_fmt_number(pos, left, s);
      break;
    case u'p':
      s.value.ptr = va_arg(*args, const void*);
      s.two_words = true;
      produced = UNI_fmt_number(pos, left, s);
      break;
    case u'n': {
      void* target = va_arg(*args, void*);
      if (target == nullptr) return false;
      if (s.length_mod == UNI_LEN_H) *static_cast<int16_t*>(target) = static_cast<int16_t>(run.count);
      else if (s.length_mod == UNI_LEN_LL) *static_cast<int64_t*>(target) = run.count;
      else *static_cast<int*>(target) = static_cast<int>(run.count);
      break;
    }
    default:  // e E f g G
      s.value.f64 = va_arg(*args, double);
      s.two_words = true;
      produced = UNI_fmt_number(pos, left, s);
      break;
  }
  if (produced < 0) return false;
  run.count += produced;
  return run.count <= INT_MAX;  // an output longer than an int can count is refused
}

// The engine: formats, terminates, and reports a caller error.
int format(char16_t* dst, int limit, const char16_t* fmt, va_list args, Dialect dialect) {
  Run run{dst, limit < 0 ? 0 : limit, 0, dialect};
  if (run.limit == 0) run.dst = nullptr;
  va_list ap;
  va_copy(ap, args);
  bool ok = fmt != nullptr;
  const char16_t* p = fmt;
  while (ok) {
    char16_t unit = *p++;
    if (unit == 0) {
      put(run.dst, run.limit, run.count, 0);
      break;
    }
    if (unit != u'%') {
      put(run.dst, run.limit, run.count, unit);
      ++run.count;
      if (run.count > INT_MAX) ok = false;
      continue;
    }
    ok = one_conversion(run, p, &ap);
  }
  va_end(ap);
  // The output is terminated also after an error, so a caller that goes on
  // never meets an unterminated buffer.
  if (run.limit != 0 && (run.count > 0 || !ok))
    run.dst[run.count < run.limit - 1 ? run.count : run.limit - 1] = 0;
  if (!ok) {
    UTL_assert_report(__FILE__, __LINE__, UTL_ASSERT_FATAL);
    return -1;
  }
  return static_cast<int>(run.count);
}

}  // namespace

int UNI_vsnprintf(char16_t* dst, int limit, const char16_t* fmt, va_list args) {
  return format(dst, limit, fmt, args, Dialect::Engine);
}

int UNI_vsnprintf_platform(char16_t* dst, int limit, const char16_t* fmt, va_list args) {
  return format(dst, limit, fmt, args, Dialect::Platform);
}

int UNI_sprintf(char16_t* dst, const char16_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = UNI_vsnprintf(dst, 0x1FFFFFFF, fmt, args);
  va_end(args);
  return n;
}

// A character: width - 1 pad units before it, or spaces after it when
// left-justified. A precision is a caller error.
int UNI_fmt_char(char16_t* pos, int left, const UNI_fmt_spec& spec) {
  if (spec.precision >= 0 || spec.precision_arg) return -1;
  if (spec.width_arg && spec.width < 0) return -1;
  int width = spec.width < 0 ? 1 : spec.width;
  if (width == 0) width = 1;
  char16_t unit = static_cast<char16_t>(spec.value.i32);
  if (spec.flags & UNI_FMT_LEFT) {
    put(pos, left, 0, unit);
    put_run(pos, left, 1, width - 1, u' ');
  } else {
    put_run(pos, left, 0, width - 1, (spec.flags & UNI_FMT_ZERO) ? u'0' : u' ');
    put(pos, left, width - 1, unit);
  }
  return width;
}

// A wide text ('s'), or an 8-bit text of code page 1252 ('S', platform
// dialect only), cut to the precision and padded to the width.
int UNI_fmt_string(char16_t* pos, int left, const UNI_fmt_spec& spec) {
  if (spec.width_arg && spec.width < 0) return -1;
  if (spec.precision_arg && spec.precision < 0) return -1;
  const void* text = spec.value.ptr;
  bool narrow = spec.conversion == u'S';
  if (text == nullptr) return -1;
  if (!narrow && (reinterpret_cast<uintptr_t>(text) & 1) != 0) return -1;
  int width = spec.width < 0 ? 0 : spec.width;
  int64_t max = spec.precision < 0 ? INT_MAX : spec.precision;
  int64_t n = 0;
  const char16_t* wide = static_cast<const char16_t*>(text);
  const unsigned char* bytes = static_cast<const unsigned char*>(text);
  // Never read past the precision: a text cut by a precision need not be terminated.
  if (narrow) while (n < max && bytes[n] != 0) ++n;
  else while (n < max && wide[n] != 0) ++n;
  int64_t pad = width > n ? width - n : 0;
  int64_t first = (spec.flags & UNI_FMT_LEFT) ? 0 : pad;
  if (!(spec.flags & UNI_FMT_LEFT)) put_run(pos, left, 0, pad, (spec.flags & UNI_FMT_ZERO) ? u'0' : u' ');
  int64_t stored = n < left - first ? n : left - first;
  for (int64_t i = 0; i < stored; ++i) pos[first + i] = narrow ? widen_1252(bytes[i]) : wide[i];
  if (spec.flags & UNI_FMT_LEFT) put_run(pos, left, n, pad, u' ');
  return static_cast<int>(n + pad);
}

// A number: its conversion text is handed to the C library's narrow formatter
// (without the 'l' and 'L' modifiers, whose values arrive as int and double)
// and its characters are widened into the destination.
int UNI_fmt_number(char16_t* pos, int left, const UNI_fmt_spec& spec) {
  if (spec.start == nullptr || spec.length > kMaxNumberSpec) return -1;
  char narrow[kMaxNumberSpec + 1];
  int len = 0;
  for (int i = 0; i < spec.length; ++i) {
    char16_t unit = spec.start[i];
    if (unit >= 128) return -1;
    bool single_l = unit == u'l' && spec.length_mod == UNI_LEN_LONG;
    if (single_l || unit == u'L') continue;
    narrow[len++] = static_cast<char>(unit);
  }
  narrow[len] = 0;

  char scratch[kScratch];
  int n = narrow_number(scratch, sizeof scratch, narrow, spec);
  if (n < 0) return -1;
  int take = n < left ? n : (left > 0 ? left : 0);
  if (n < kScratch) {
    for (int i = 0; i < take; ++i) pos[i] = static_cast<unsigned char>(scratch[i]);
    return n;
  }
  // A conversion longer than the scratch: format again into a block that
  // holds the part that fits the destination.
  if (take > 0) {
    std::vector<char> big(static_cast<size_t>(take) + 1);
    if (narrow_number(big.data(), big.size(), narrow, spec) != n) return -1;
    for (int i = 0; i < take; ++i) pos[i] = static_cast<unsigned char>(big[i]);
  }
  return n;
}
