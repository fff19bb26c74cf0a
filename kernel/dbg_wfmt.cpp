// Bounded wide formatting and code page 1252 conversion for the kernel's
// trace and error log. Numbers are formatted by the C library's narrow
// formatter, one conversion at a time; texts are copied as UTF-16.
#include "kernel/dbg_wfmt.h"

#include <cstdio>
#include <cstdint>

namespace {

// Code page 1252 characters 0x80..0x9F; the five unassigned ones map to
// themselves, as the platform's converter does.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Appends a text with printf's width, precision and '-' flag.
void put_text(std::u16string& out, std::u16string_view text, int width, int precision, bool left) {
  if (precision >= 0 && text.size() > static_cast<size_t>(precision)) text = text.substr(0, precision);
  size_t pad = width > 0 && static_cast<size_t>(width) > text.size() ? width - text.size() : 0;
  if (!left) out.append(pad, u' ');
  out.append(text);
  if (left) out.append(pad, u' ');
}

// Length of a text as a conversion with the given precision takes it: at
// most precision units are looked at, so a text cut by its precision need
// not be terminated.
template <typename Ch>
size_t bounded_len(const Ch* s, int precision) {
  size_t n = 0;
  while ((precision < 0 || n < static_cast<size_t>(precision)) && s[n] != 0) ++n;
  return n;
}

}  // namespace

std::u16string DBG_widen_1252(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (unsigned char c : text) out.push_back(c >= 0x80 && c < 0xA0 ? kHigh1252[c - 0x80] : c);
  return out;
}

std::string DBG_narrow_1252(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    char b = '?';
    for (int i = 0; i < 32; ++i)
      if (kHigh1252[i] == c) b = static_cast<char>(0x80 + i);
    out.push_back(b);
  }
  return out;
}

std::u16string DBG_vformat_w(const char16_t* fmt, va_list args, size_t max_chars) {
  std::u16string out;
  if (!fmt) return out;
  va_list ap;
  va_copy(ap, args);
  for (const char16_t* p = fmt; *p && out.size() < max_chars; ++p) {
    if (*p != u'%') {
      out.push_back(*p);
      continue;
    }
    // Collect one conversion: flags, width, precision, length, kind.
    std::string conv = "%";
    const char16_t* q = p + 1;
    bool left = false;
    while (*q == u'-' || *q == u'+' || *q == u' ' || *q == u'#' || *q == u'0') {
      if (*q == u'-') left = true;
      conv.push_back(static_cast<char>(*q++));
    }
    int width = -1, precision = -1;
    if (*q == u'*') {
      // A negative width means '-'; widths are held to 4096 as written ones are.
      const int w = va_arg(ap, int);
      if (w < 0) {
        left = true;
        conv.push_back('-');
      }
      width = w < -4096 || w > 4096 ? 4096 : (w < 0 ? -w : w);
      conv += std::to_string(width);
      ++q;
    } else {
      while (*q >= u'0' && *q <= u'9') {
        width = (width < 0 ? 0 : width) * 10 + (*q - u'0');
        if (width > 4096) width = 4096;
        conv.push_back(static_cast<char>(*q++));
      }
    }
    if (*q == u'.') {
      ++q;
      precision = 0;
      if (*q == u'*') {
        precision = va_arg(ap, int);
        if (precision > 4096) precision = 4096;
        ++q;
      } else {
        while (*q >= u'0' && *q <= u'9') {
          precision = precision * 10 + (*q++ - u'0');
          if (precision > 4096) precision = 4096;
        }
      }
      if (precision >= 0) conv += "." + std::to_string(precision);
    }
    int longs = 0;
    bool half = false, size_t_len = false;
    while (*q == u'l' || *q == u'h' || *q == u'z' || *q == u'I') {
      if (*q == u'l') ++longs;
      if (*q == u'h') half = true;
      if (*q == u'z') size_t_len = true;
      if (*q == u'I' && q[1] == u'6' && q[2] == u'4') { longs = 2; q += 2; }
      ++q;
    }
    char16_t kind = *q;
    // Room for the widest number: width and precision are held to 4096 each.
    char num[4096 * 2 + 400];
    num[0] = 0;
    switch (kind) {
      case u'%':
        out.push_back(u'%');
        break;
      case u's': {
        const char16_t* s = va_arg(ap, const char16_t*);
        if (!s) s = u"(null)";
        put_text(out, std::u16string_view(s, bounded_len(s, precision)), width, precision, left);
        break;
      }
      case u'S': {
        const char* s = va_arg(ap, const char*);
        if (!s) s = "(null)";
        put_text(out, DBG_widen_1252(std::string_view(s, bounded_len(s, precision))), width, precision, left);
        break;
      }
      case u'c':
      case u'C': {
        char16_t c = static_cast<char16_t>(va_arg(ap, int));
        put_text(out, std::u16string_view(&c, 1), width, -1, left);
        break;
      }
      case u'd': case u'i': case u'u': case u'x': case u'X': case u'o': {
        std::string s = conv;
        bool is_signed = kind == u'd' || kind == u'i';
        if (longs >= 2) {
          s += "ll";
          s.push_back(static_cast<char>(kind));
          if (is_signed) std::snprintf(num, sizeof num, s.c_str(), va_arg(ap, long long));
          else std::snprintf(num, sizeof num, s.c_str(), va_arg(ap, unsigned long long));
        } else if (longs == 1 || size_t_len) {
          s += "l";
          s.push_back(static_cast<char>(kind));
          if (is_signed) std::snprintf(num, sizeof num, s.c_str(), va_arg(ap, long));
          else std::snprintf(num, sizeof num, s.c_str(), va_arg(ap, unsigned long));
        } else {
          s.push_back(static_cast<char>(kind));
          int v = va_arg(ap, int);
          if (half) v = is_signed ? static_cast<short>(v) : static_cast<unsigned short>(v);
          std::snprintf(num, sizeof num, s.c_str(), v);
        }
        break;
      }
      case u'p': {
        std::snprintf(num, sizeof num, "%p", va_arg(ap, void*));
        break;
      }
      case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': {
        std::string s = conv;
        s.push_back(static_cast<char>(kind));
        std::snprintf(num, sizeof num, s.c_str(), va_arg(ap, double));
        break;
      }
      default:
        // Not a conversion: copy the text as it stands.
        out.append(p, q - p);
        if (!*q) {
          p = q - 1;
          continue;
        }
        out.push_back(kind);
        break;
    }
    for (const char* n = num; *n; ++n) out.push_back(static_cast<unsigned char>(*n));
    if (!*q) break;
    p = q;
  }
  va_end(ap);
  if (out.size() > max_chars) out.resize(max_chars);
  return out;
}

std::u16string DBG_format_w(size_t max_chars, const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::u16string s = DBG_vformat_w(fmt, ap, max_chars);
  va_end(ap);
  return s;
}
