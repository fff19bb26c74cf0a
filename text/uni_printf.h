// The program's own printf engine for wide text. It reads a wide format,
// writes wide output into a bounded buffer and counts the complete length of
// the output the way the C99 bounded formatters do. Numbers are converted by
// the C library's narrow formatter, one conversion at a time, and widened
// into the destination; characters and texts are handled here.
//
// Accepted conversions: %% c s (wide text) d i o u x X p (int; "ll" a 64-bit
// integer; 'l' is accepted and means int, the device's long) e E f g G
// (double; 'l' and 'L' accepted) n (stores the count; 'h' 16-bit, "ll"
// 64-bit). Anything else is a caller error: a fatal assertion of this module,
// and the call answers -1.
#pragma once
#include <cstdarg>
#include <cstdint>

// Flags byte of a conversion.
enum : uint8_t {
  UNI_FMT_LEFT = 1,    // '-'
  UNI_FMT_ZERO = 2,    // '0'
  UNI_FMT_PLUS = 4,    // '+'
  UNI_FMT_SPACE = 8,   // ' '
  UNI_FMT_ALT = 16,    // '#'
};

// Length modifier of a conversion.
enum : uint8_t {
  UNI_LEN_NONE = 0,
  UNI_LEN_L = 1,     // 'L'
  UNI_LEN_H = 2,     // 'h'
  UNI_LEN_LONG = 3,  // 'l'
  UNI_LEN_LL = 4,    // "ll"
};

// One parsed conversion.
struct UNI_fmt_spec {
  const char16_t* start = nullptr;  // the '%' in the format
  int length = 0;                   // units from '%' through the conversion character
  int width = -1;                   // -1 when not given
  int precision = -1;               // -1 when not given
  bool width_arg = false;           // width came from '*'
  bool precision_arg = false;       // precision came from '*'
  uint8_t flags = 0;
  uint8_t length_mod = UNI_LEN_NONE;
  char16_t conversion = 0;
  bool two_words = false;           // the value is 64 bits wide (integer, double or pointer)
  union {
    int32_t i32;
    int64_t i64;
    double f64;
    const void* ptr;
  } value{};
};

// Formats into dst, storing at most limit units including the terminator.
// Answers the number of units of the complete output without terminator,
// also when dst was too small; -1 after a caller error. A limit of 0 stores
// nothing (dst may then be null).
int UNI_vsnprintf(char16_t* dst, int limit, const char16_t* fmt, va_list args);
// UNI_vsnprintf with a limit of 0x1FFFFFFF units.
int UNI_sprintf(char16_t* dst, const char16_t* fmt, ...);

// The dialect of the platform's wide formatter, which UNI_String::Format
// uses: as UNI_vsnprintf, and in addition "%S" takes an 8-bit text (code
// page 1252) and 'h' is accepted on the integer conversions.
int UNI_vsnprintf_platform(char16_t* dst, int limit, const char16_t* fmt, va_list args);

// The conversions: each writes at pos, storing only units that fall within
// `left` (the units left in the destination, may be 0 or less), and answers
// the number of units the conversion produces, written or not; -1 when the
// conversion is a caller error.
int UNI_fmt_char(char16_t* pos, int left, const UNI_fmt_spec& spec);
int UNI_fmt_number(char16_t* pos, int left, const UNI_fmt_spec& spec);
int UNI_fmt_string(char16_t* pos, int left, const UNI_fmt_spec& spec);
