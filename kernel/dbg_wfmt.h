// Small text helpers the kernel's logging needs before the program's own
// print engine and code-page converters exist: a bounded printf-style
// formatter into wide text and the 8-bit code page 1252 in both directions.
// Kernel-private; the text layer replaces them.
#pragma once
#include <cstdarg>
#include <string>
#include <string_view>

// Formats a wide format ("%s" wide text, "%S" 8-bit text, numbers as printf)
// into at most max_chars characters.
std::u16string DBG_vformat_w(const char16_t* fmt, va_list args, size_t max_chars);
std::u16string DBG_format_w(size_t max_chars, const char16_t* fmt, ...);

// Code page 1252 <-> UTF-16; characters outside the code page become '?'.
std::u16string DBG_widen_1252(std::string_view text);
std::string DBG_narrow_1252(std::u16string_view text);
