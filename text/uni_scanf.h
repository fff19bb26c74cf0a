// The program's own scanf engine for wide text, with its own decimal-to-
// binary floating-point conversion. Its public use is wide text to double:
// UNI_str_to_double finds the extent of a number and scans it with "%lf".
// The engine reads from an abstract character source.
//
// Conversions: %% d i o u x X p (int; 'h' 16-bit; "ll"/"LL" 64-bit; 'l'
// means int, the device's long) e E f g G (double with 'l', float
// otherwise) s [ (wide text, terminated) c (wide units, not terminated)
// n (characters read so far). A '*' suppresses the assignment.
#pragma once
#include <cstdarg>
#include <cstdint>

// A character source: get answers the next character or -1 at the end,
// unget steps back one character.
class UNI_text_source {
 public:
  virtual ~UNI_text_source() = default;
  virtual int get() = 0;
  virtual void unget() = 0;
  // Characters read so far (what %n stores).
  virtual int consumed() const = 0;
};

// Wide text as a source. get answers -1, and the source has ended, when the
// count is used up or the unit is the terminator; unget does nothing once
// ended, when the count is used up, or at the start.
class UNI_wide_source : public UNI_text_source {
 public:
  // count: characters that may be read (-1 or more than the text: to the terminator).
  explicit UNI_wide_source(const char16_t* text, int count = 0x7FFFFFFF);
  int get() override;
  void unget() override;
  int consumed() const override { return static_cast<int>(pos_ - start_); }
  const char16_t* position() const { return pos_; }

 private:
  const char16_t* pos_;
  const char16_t* start_;
  int remaining_;
  bool ended_ = false;
};

// The wide text as a double; *end (when given) receives the first unit after
// the number, or text itself when it starts with no number.
double UNI_str_to_double(const char16_t* text, const char16_t** end);
double UNI_atof(const char16_t* text);

// Answers the number of assigned conversions, or -1 when the input ended
// before the first conversion.
int UNI_sscanf(const char16_t* text, const char16_t* fmt, ...);
int UNI_vsscanf(UNI_text_source& source, const char16_t* fmt, va_list args);

// Double to float: a binary exponent of -126 or less gives 0, above 128
// gives the infinity of the value's sign.
float UNI_double_to_float(double value);
