// UNI_String and the encoded strings. The block arithmetic follows the
// growth rules in the header; every allocation goes through the platform
// heap and an exhausted heap is the out-of-memory assertion. Operations that
// read a text which may lie inside this string's own block (Append of a
// part of itself, Assign of a suffix) re-derive it after a resize.
#include "text/uni_string.h"

#include <climits>
#include <cstdarg>
#include <cstring>

#include "kernel/utl_assert.h"
#include "platform/plat_mem.h"
#include "text/uni_char.h"
#include "text/uni_cnvt.h"
#include "text/uni_coll.h"
#include "text/uni_printf.h"
#include "text/uni_scanf.h"

namespace {

// Size of the empty string's block.
constexpr int kEmptyBlock = 8;
// Units the formatter writes into its first scratch (4,096 bytes with the terminator).
constexpr int kFormatScratch = 2048;

// The tight block for a text of length units.
int tight_capacity(int length) { return ((length + 4) * 2) & ~3; }

char16_t* alloc_block(int bytes) {
  void* p = plat::mem_alloc(static_cast<size_t>(bytes));
  if (p == nullptr) UTL_assert_no_memory(__FILE__, __LINE__);
  return static_cast<char16_t*>(p);
}

char16_t* resize_block(char16_t* block, int bytes) {
  void* p = plat::mem_realloc(block, static_cast<size_t>(bytes));
  if (p == nullptr) UTL_assert_no_memory(__FILE__, __LINE__);
  return static_cast<char16_t*>(p);
}

void assert_buffer(const char16_t* buffer) {
  if (buffer == nullptr) UTL_assert_fatal(__FILE__, __LINE__);
}

bool is_trim_unit(char16_t c) { return c == 32 || (c >= 9 && c <= 13); }

}  // namespace

// ---- construction and assignment -------------------------------------------------

UNI_String::UNI_String() : buffer_(alloc_block(kEmptyBlock)), capacity_(kEmptyBlock) { buffer_[0] = 0; }

UNI_String::UNI_String(const char16_t* text) {
  if (text == nullptr) {
    buffer_ = alloc_block(kEmptyBlock);
    capacity_ = kEmptyBlock;
    buffer_[0] = 0;
    return;
  }
  int n = UNI_str_len(text);
  capacity_ = tight_capacity(n);
  buffer_ = alloc_block(capacity_);
  std::memcpy(buffer_, text, (static_cast<size_t>(n) + 1) * 2);
  length_ = n;
}

UNI_String::UNI_String(const char16_t* text, int count) {
  capacity_ = tight_capacity(count);
  buffer_ = alloc_block(capacity_);
  std::memcpy(buffer_, text, static_cast<size_t>(count) * 2);
  buffer_[count] = 0;
  length_ = count;
}

UNI_String::UNI_String(const UNI_String& other) : UNI_String((assert_buffer(other.buffer_), other.buffer_)) {}

UNI_String::UNI_String(const UNI_EncodedString& encoded) { AssignEncoded(encoded); }

UNI_String::~UNI_String() {
  plat::mem_free(buffer_);
  buffer_ = nullptr;
  capacity_ = 0;
}

// Stores count units of text (which may lie in this block) and a terminator,
// growing the block tightly when they do not fit.
void UNI_String::AssignUnits(const char16_t* text, int count) {
  if (buffer_ == nullptr || capacity_ < (count + 1) * 2) {
    // A text that does not fit cannot lie inside the current block.
    int cap = tight_capacity(count);
    buffer_ = resize_block(buffer_, cap);
    capacity_ = cap;
  }
  std::memmove(buffer_, text, static_cast<size_t>(count) * 2);
  buffer_[count] = 0;
  length_ = count;
}

void UNI_String::Assign(const char16_t* text) {
  if (text == nullptr) UTL_assert_fatal(__FILE__, __LINE__);
  AssignUnits(text, UNI_str_len(text));
}

void UNI_String::Assign(const UNI_String& other) {
  assert_buffer(other.buffer_);
  AssignUnits(other.buffer_, other.length_);
}

UNI_String& UNI_String::operator=(const char16_t* text) {
  if (text == nullptr) Empty();
  else Assign(text);
  return *this;
}

UNI_String& UNI_String::operator=(const UNI_String& other) {
  if (this != &other) Assign(other);
  return *this;
}

void UNI_String::AssignEncoded(const UNI_EncodedString& encoded) {
  int size = 0;
  if (encoded.GetData() != nullptr) UNI_cnvt(encoded.GetData(), encoded.GetCodePage(), 65002, 0, nullptr, &size);
  if (size < 2) size = 2;
  char16_t* block = alloc_block(size + 32);
  block[0] = 0;
  if (encoded.GetData() != nullptr) UNI_cnvt(encoded.GetData(), encoded.GetCodePage(), 65002, size, block, nullptr);
  plat::mem_free(buffer_);
  buffer_ = block;
  capacity_ = size + 32;
  length_ = UNI_str_len(buffer_);
}

void UNI_String::Empty() {
  if (buffer_ == nullptr) {
    buffer_ = alloc_block(kEmptyBlock);
    capacity_ = kEmptyBlock;
  }
  buffer_[0] = 0;
  length_ = 0;
}

// ---- growth and editing -------------------------------------------------------------

// Makes room for `added` more units by the append rule.
void UNI_String::Grow(int added) {
  if ((length_ + added + 1) * 2 >= capacity_) {
    int cap = 4 * (added + capacity_ + 35);
    buffer_ = resize_block(buffer_, cap);
    capacity_ = cap;
  }
}

void UNI_String::Append(const char16_t* text) {
  if (text == nullptr || text[0] == 0) return;
  assert_buffer(buffer_);
  int added = UNI_str_len(text);
  // The text may be a part of this string; keep its offset across the resize.
  bool inside = text >= buffer_ && text <= buffer_ + length_;
  ptrdiff_t offset = text - buffer_;
  Grow(added);
  if (inside) text = buffer_ + offset;
  std::memmove(buffer_ + length_, text, static_cast<size_t>(added) * 2);
  length_ += added;
  buffer_[length_] = 0;
}

void UNI_String::Append(const UNI_String& other) {
  assert_buffer(other.buffer_);
  Append(other.buffer_);
}

void UNI_String::AppendChar(char16_t unit) {
  if (unit == 0) return;
  assert_buffer(buffer_);
  if ((length_ + 1) * 2 >= capacity_) {
    int cap = 4 * (capacity_ + 35);
    buffer_ = resize_block(buffer_, cap);
    capacity_ = cap;
  }
  buffer_[length_++] = unit;
  buffer_[length_] = 0;
}

UNI_String UNI_String::Concat(const UNI_String& a, const char16_t* b) {
  UNI_String result(a);
  result.Append(b);
  return result;
}

UNI_String UNI_String::Concat(const UNI_String& a, const UNI_String& b) {
  UNI_String result(a);
  result.Append(b);
  return result;
}

void UNI_String::MakeLower() {
  for (int i = 0; i < length_; ++i) buffer_[i] = static_cast<char16_t>(UNI_to_lower(buffer_[i]));
}

void UNI_String::MakeUpper() {
  for (int i = 0; i < length_; ++i) buffer_[i] = static_cast<char16_t>(UNI_to_upper(buffer_[i]));
}

void UNI_String::TrimLeft() {
  assert_buffer(buffer_);
  int n = 0;
  while (n < length_ && is_trim_unit(buffer_[n])) ++n;
  if (n == 0) return;
  std::memmove(buffer_, buffer_ + n, (static_cast<size_t>(length_ - n) + 1) * 2);
  length_ -= n;
}

void UNI_String::TrimRight() {
  assert_buffer(buffer_);
  while (length_ > 0 && is_trim_unit(buffer_[length_ - 1])) --length_;
  buffer_[length_] = 0;
}

void UNI_String::TruncateAtLineEnd() {
  assert_buffer(buffer_);
  for (int i = 0; i < length_; ++i) {
    if (buffer_[i] == 13 || buffer_[i] == 10) {
      length_ = i;
      buffer_[i] = 0;
      return;
    }
  }
}

// Each pass rebuilds the string as the part before the match, the new text
// and the rest, and goes on after the inserted text.
void UNI_String::Replace(const char16_t* old_text, const char16_t* new_text) {
  if (old_text == nullptr || old_text[0] == 0) return;  // nothing to find: no change
  UNI_String old_copy(old_text);  // the texts may lie in this string's block
  UNI_String new_copy(new_text);
  int old_len = old_copy.length_;
  int pos = 0;
  while (pos <= length_) {
    int found = Find(old_copy, pos);
    if (found < 0) break;
    UNI_String rebuilt = Mid(0, found);
    rebuilt.Append(new_copy);
    rebuilt.Append(buffer_ + found + old_len);
    Assign(rebuilt);
    pos = found + new_copy.length_;
  }
}

void UNI_String::Format(const char16_t* fmt, ...) {
  char16_t scratch[kFormatScratch];
  va_list args;
  va_start(args, fmt);
  int n = UNI_vsnprintf_platform(scratch, kFormatScratch, fmt, args);
  va_end(args);
  if (n <= 0) {
    // An empty result, or a bad format (already reported), gives the empty text.
    Empty();
    return;
  }
  if (n < kFormatScratch) {
    AssignUnits(scratch, n);
    return;
  }
  // Longer than the scratch: format again into a block of the right size.
  char16_t* big = alloc_block((n + 1) * 2);
  va_start(args, fmt);
  UNI_vsnprintf_platform(big, n + 1, fmt, args);
  va_end(args);
  AssignUnits(big, n);
  plat::mem_free(big);
}

// ---- access and search --------------------------------------------------------------

const char16_t* UNI_String::GetString() const {
  assert_buffer(buffer_);
  return buffer_;
}

int UNI_String::GetSizeInBytes() const { return (UNI_str_len(GetString()) + 1) * 2; }

char16_t UNI_String::GetAt(int index) const {
  assert_buffer(buffer_);
  if (index < 0 || index >= length_) UTL_assert_fatal(__FILE__, __LINE__);
  return buffer_[index];
}

char16_t* UNI_String::ElementAt(int index) {
  assert_buffer(buffer_);
  if (index < 0 || index >= length_) UTL_assert_fatal(__FILE__, __LINE__);
  return buffer_ + index;
}

int UNI_String::Find(char16_t unit, int start) const {
  assert_buffer(buffer_);
  if (start < 0) start = 0;
  if (start > length_) return -1;
  const char16_t* p = UNI_str_chr(buffer_ + start, unit);
  return p ? static_cast<int>(p - buffer_) : -1;
}

int UNI_String::Find(const UNI_String& part, int start) const {
  assert_buffer(buffer_);
  if (part.buffer_ == nullptr) return -1;
  if (start < 0) start = 0;
  if (start > length_) return -1;
  const char16_t* p = UNI_str_str(buffer_ + start, part.buffer_);
  return p ? static_cast<int>(p - buffer_) : -1;
}

int UNI_String::ReverseFind(char16_t unit) const {
  assert_buffer(buffer_);
  const char16_t* p = UNI_str_rchr(buffer_, unit);
  return p ? static_cast<int>(p - buffer_) : -1;
}

// A negative start counts from 0, so no unit before the block is read.
UNI_String UNI_String::Mid(int start, int count) const {
  assert_buffer(buffer_);
  if (start < 0) start = 0;
  if (start >= length_) return UNI_String();
  if (count < 0 || count > length_ - start) count = length_ - start;
  return UNI_String(buffer_ + start, count);
}

UNI_String UNI_String::Left(int n) const { return Mid(0, n); }

UNI_String UNI_String::Right(int n) const {
  if (n >= length_) return Mid(0);
  return Mid(length_ - n);
}

// Leading white space, a sign, a base prefix (0x for 16 or 0; 0 for base 0
// octal), then digits; the value saturates at the 32-bit limits as the
// platform's long conversion does. An invalid base gives 0.
int UNI_String::ToInt(int base) const {
  const char16_t* p = GetString();
  if (base < 0 || base == 1 || base > 36) return 0;
  while (UNI_is_space(*p)) ++p;
  bool negative = false;
  if (*p == u'+' || *p == u'-') negative = *p++ == u'-';
  if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
    auto hex = [](char16_t c) {
      return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    if (hex(p[2])) {
      p += 2;
      base = 16;
    }
  }
  if (base == 0) base = p[0] == u'0' ? 8 : 10;
  int64_t value = 0;
  for (;; ++p) {
    int d = *p >= u'0' && *p <= u'9' ? *p - u'0'
            : *p >= u'a' && *p <= u'z' ? *p - u'a' + 10
            : *p >= u'A' && *p <= u'Z' ? *p - u'A' + 10
                                     : 99;
    if (d >= base) break;
    if (value <= static_cast<int64_t>(INT_MAX) + 1) value = value * base + d;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

double UNI_String::ToDouble() const { return UNI_str_to_double(GetString(), nullptr); }

// ---- comparison -------------------------------------------------------------------------

int UNI_String::Compare(const char16_t* text) const {
  bool this_empty = length_ == 0;
  bool other_empty = text == nullptr || text[0] == 0;
  if (this_empty && other_empty) return 0;
  if (this_empty) return -1;
  if (other_empty) return 1;
  return UNI_str_coll(buffer_, text, 2);
}

int UNI_String::Compare(const UNI_String& other) const { return Compare(other.GetString()); }

bool UNI_String::operator==(const char16_t* text) const { return Compare(text) == 0; }

bool UNI_String::operator==(const UNI_String& other) const { return Compare(other) == 0; }

bool UNI_String::operator<(const UNI_String& other) const {
  if (length_ == 0) return other.length_ != 0;
  if (other.length_ == 0) return false;
  return UNI_str_coll(buffer_, other.GetString(), 2) < 0;
}

// ---- encoded strings ------------------------------------------------------------------

UNI_EncodedString::~UNI_EncodedString() { plat::mem_free(data_); }

void UNI_EncodedString::SetData(const void* data, int size, int length) {
  char* copy = nullptr;
  if (data != nullptr && size > 0) {
    copy = static_cast<char*>(plat::mem_alloc(static_cast<size_t>(size)));
    if (copy == nullptr) UTL_assert_no_memory(__FILE__, __LINE__);
    std::memcpy(copy, data, static_cast<size_t>(size));
  }
  plat::mem_free(data_);
  data_ = copy;
  size_ = copy ? size : 0;
  length_ = copy ? length : 0;
}

void UNI_EncodedString::ToUniStringVia(UNI_String& result, int block_bytes) const {
  if (data_ == nullptr) {
    result.Empty();
    return;
  }
  if (block_bytes < 2) block_bytes = 2;
  char16_t* block = static_cast<char16_t*>(plat::mem_alloc(static_cast<size_t>(block_bytes)));
  if (block == nullptr) UTL_assert_no_memory(__FILE__, __LINE__);
  block[0] = 0;
  UNI_cnvt_to_utf16(data_, GetCodePage(), block_bytes, block, nullptr);
  result = block;
  plat::mem_free(block);
}

// Converts wide text to UTF-8 into a new data block.
void UNI_Utf8String::FromWide(const char16_t* text) {
  if (text == nullptr) return;
  int size = 0;
  UNI_cnvt(text, 65002, 65001, 0, nullptr, &size);
  if (size < 1) size = 1;
  char* block = static_cast<char*>(plat::mem_alloc(static_cast<size_t>(size)));
  if (block == nullptr) UTL_assert_no_memory(__FILE__, __LINE__);
  block[0] = 0;
  UNI_cnvt(text, 65002, 65001, size, block, nullptr);
  plat::mem_free(data_);
  data_ = block;
  size_ = size;
}

UNI_Utf8String::UNI_Utf8String(const char16_t* text) {
  FromWide(text);
  length_ = data_ ? UNI_utf8_len(data_) : 0;
}

UNI_Utf8String::UNI_Utf8String(const char* utf8) {
  if (utf8 != nullptr) SetData(utf8, UNI_str8_len(utf8) + 1, UNI_utf8_len(utf8));
}

UNI_Utf8String::UNI_Utf8String(const UNI_String& text) {
  FromWide(text.GetString());
  length_ = text.GetLength();
}

UNI_Utf8String::UNI_Utf8String(const UNI_Utf8String& other) : UNI_EncodedString() { *this = other; }

UNI_Utf8String& UNI_Utf8String::operator=(const UNI_Utf8String& other) {
  if (this == &other) return *this;
  if (other.data_ == nullptr) SetData(nullptr, 0, 0);
  else SetData(other.data_, UNI_str8_len(other.data_) + 1, UNI_utf8_len(other.data_));
  return *this;
}

void UNI_Utf8String::ToUniString(UNI_String& result) const { ToUniStringVia(result, (length_ + 1) * 2); }

UNI_Utf16String::UNI_Utf16String(const char16_t* text) {
  if (text == nullptr) return;
  int n = UNI_str_len(text);
  SetData(text, (n + 1) * 2, n);
}

UNI_Utf16String::UNI_Utf16String(const UNI_String& text) : UNI_Utf16String(text.GetString()) {}

UNI_Utf16String::UNI_Utf16String(const UNI_Utf16String& other) : UNI_EncodedString() { *this = other; }

UNI_Utf16String& UNI_Utf16String::operator=(const UNI_Utf16String& other) {
  if (this == &other) return *this;
  if (other.data_ == nullptr) {
    SetData(nullptr, 0, 0);
  } else {
    int n = UNI_str_len(reinterpret_cast<const char16_t*>(other.data_));
    SetData(other.data_, (n + 1) * 2, n);
  }
  return *this;
}

void UNI_Utf16String::ToUniString(UNI_String& result) const { ToUniStringVia(result, (length_ + 1) * 2); }

UNI_CodePageString::UNI_CodePageString(int code_page) : code_page_(code_page) {}

// Raw data measured by its unit: 16-bit for UTF-16, 32-bit for UTF-32, bytes
// otherwise, so the copy never reads past the text's terminator.
void UNI_CodePageString::CopyRaw(const void* raw) {
  if (raw == nullptr) {
    SetData(nullptr, 0, 0);
  } else if (code_page_ == 65002) {
    int n = UNI_str_len(static_cast<const char16_t*>(raw));
    SetData(raw, (n + 1) * 2, n);
  } else if (code_page_ == 65003) {
    int n = UNI_str32_len(static_cast<const char32_t*>(raw));
    SetData(raw, (n + 1) * 4, n);
  } else {
    int n = UNI_str8_len(static_cast<const char*>(raw));
    SetData(raw, n + 1, n);
  }
}

UNI_CodePageString::UNI_CodePageString(const void* raw, int code_page) : code_page_(code_page) { CopyRaw(raw); }

UNI_CodePageString::UNI_CodePageString(const UNI_String& text, int code_page) : code_page_(code_page) {
  int size = 0;
  UNI_cnvt(text.GetString(), 65002, code_page, 0, nullptr, &size);
  if (size < 1) size = 1;
  char* block = static_cast<char*>(plat::mem_alloc(static_cast<size_t>(size)));
  if (block == nullptr) UTL_assert_no_memory(__FILE__, __LINE__);
  std::memset(block, 0, static_cast<size_t>(size));
  UNI_cnvt(text.GetString(), 65002, code_page, size, block, nullptr);
  data_ = block;
  size_ = size;
  length_ = text.GetLength();
}

UNI_CodePageString::UNI_CodePageString(const UNI_CodePageString& other)
    : UNI_EncodedString(), code_page_(other.code_page_) {
  CopyRaw(other.data_);
}

UNI_CodePageString& UNI_CodePageString::operator=(const UNI_CodePageString& other) {
  if (this == &other) return *this;
  code_page_ = other.code_page_;
  CopyRaw(other.data_);
  return *this;
}

// Each byte of a code page gives at most one UTF-16 unit.
void UNI_CodePageString::ToUniString(UNI_String& result) const { ToUniStringVia(result, size_ * 2); }
