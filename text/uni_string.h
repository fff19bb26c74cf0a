// UNI_String, the program's value class for wide text: one heap block of
// NUL-terminated UTF-16 with construction, assignment, concatenation,
// search, slicing, trimming, case change, comparison by collation (level 2
// of the built-in sort order) and formatting. Beside it the encoded strings:
// small holders of text in one encoding (UTF-8, UTF-16 or a code page) that
// convert to and from UNI_String.
//
// Block sizes are part of the behaviour: assignments size the block tightly,
// ((length + 4) * 2) rounded down to a multiple of 4 bytes, and only when the
// text does not fit; appends over-allocate, 4 * (added units + old capacity
// in bytes + 35) bytes, when the text with its terminator would reach the
// capacity. A block never shrinks except through AssignEncoded.
//
// No locking: an object belongs to one thread at a time. Running out of
// memory is the out-of-memory assertion; reading a destroyed string, or an
// index not below the length, is a fatal assertion.
#pragma once
#include <cstdint>

class UNI_EncodedString;

class UNI_String {
 public:
  UNI_String();
  UNI_String(const char16_t* text);  // null gives the empty text
  UNI_String(const UNI_String& other);
  UNI_String(const UNI_EncodedString& encoded);
  ~UNI_String();

  void Assign(const char16_t* text);  // text must not be null
  void Assign(const UNI_String& other);
  UNI_String& operator=(const char16_t* text);  // null gives the empty text
  UNI_String& operator=(const UNI_String& other);
  // Replaces the block by one of (UTF-16 size + 32) bytes holding the
  // converted text of the encoded string.
  void AssignEncoded(const UNI_EncodedString& encoded);
  void Empty();

  void Append(const char16_t* text);  // null or empty: nothing
  void Append(const UNI_String& other);
  void AppendChar(char16_t unit);  // 0: nothing
  static UNI_String Concat(const UNI_String& a, const char16_t* b);
  static UNI_String Concat(const UNI_String& a, const UNI_String& b);

  void MakeLower();
  void MakeUpper();
  // Remove leading / trailing units 9-13 and 32.
  void TrimLeft();
  void TrimRight();
  // Cuts the text at its first CR or LF.
  void TruncateAtLineEnd();
  // Replaces every occurrence of old_text, never searching an inserted text
  // again. A null or empty old text changes nothing; a null new text removes.
  void Replace(const char16_t* old_text, const char16_t* new_text);
  // Formats in the platform formatter's dialect ("%s" wide text, "%S" 8-bit
  // text of code page 1252; see text/uni_printf.h). An empty result gives the
  // empty text; the whole result is kept whatever its length.
  void Format(const char16_t* fmt, ...);

  const char16_t* GetString() const;  // asserts that there is a buffer
  char16_t* GetBuffer() { return buffer_; }
  operator const char16_t*() const { return GetString(); }
  int GetLength() const { return length_; }
  bool IsEmpty() const { return length_ == 0; }
  // Size of the heap block in bytes.
  int GetCapacity() const { return capacity_; }
  // (unit count of the text + 1) * 2, counted afresh.
  int GetSizeInBytes() const;
  char16_t GetAt(int index) const;
  char16_t* ElementAt(int index);

  // Index of the first match at or after start; -1 when start > length or
  // absent. Unit 0 is found at the terminator.
  int Find(char16_t unit, int start = 0) const;
  int Find(const UNI_String& part, int start = 0) const;
  int ReverseFind(char16_t unit) const;
  // count < 0, or reaching past the end, means up to the end; start at or
  // past the length gives the empty text.
  UNI_String Mid(int start, int count = -1) const;
  UNI_String Left(int n) const;
  UNI_String Right(int n) const;
  // The text as an integer in base (0: by prefix; 32-bit, saturating) and as
  // a double.
  int ToInt(int base = 10) const;
  double ToDouble() const;

  // Collation at level 2: both empty (null is empty) 0; only this one empty
  // -1; only the other empty 1; else UNI_str_coll.
  int Compare(const char16_t* text) const;
  int Compare(const UNI_String& other) const;
  bool operator==(const char16_t* text) const;
  bool operator==(const UNI_String& other) const;
  bool operator!=(const char16_t* text) const { return !(*this == text); }
  bool operator<(const UNI_String& other) const;

 private:
  UNI_String(const char16_t* text, int count);  // the first count units
  void AssignUnits(const char16_t* text, int count);
  void Grow(int added);

  char16_t* buffer_ = nullptr;
  int length_ = 0;
  int capacity_ = 0;
};

// Text in one encoding. length counts characters (UTF-8: characters, not
// bytes; a code page: bytes); size counts the bytes of the data with its
// terminator; data is null for an empty holder.
class UNI_EncodedString {
 public:
  virtual ~UNI_EncodedString();
  virtual int GetCodePage() const = 0;
  virtual void ToUniString(UNI_String& result) const = 0;
  const char* GetData() const { return data_; }
  int GetLength() const { return length_; }
  int GetSize() const { return size_; }

 protected:
  UNI_EncodedString() = default;
  // Replaces the data by a copy of size bytes.
  void SetData(const void* data, int size, int length);
  // Converts the data (in code_page) into result through a block of
  // block_bytes bytes.
  void ToUniStringVia(UNI_String& result, int block_bytes) const;

  int length_ = 0;
  int size_ = 0;
  char* data_ = nullptr;
};

class UNI_Utf8String : public UNI_EncodedString {
 public:
  UNI_Utf8String() = default;
  explicit UNI_Utf8String(const char16_t* text);  // converts wide text
  explicit UNI_Utf8String(const char* utf8);      // copies UTF-8 bytes
  explicit UNI_Utf8String(const UNI_String& text);
  UNI_Utf8String(const UNI_Utf8String& other);
  UNI_Utf8String& operator=(const UNI_Utf8String& other);
  int GetCodePage() const override { return 65001; }
  void ToUniString(UNI_String& result) const override;

 private:
  void FromWide(const char16_t* text);
};

class UNI_Utf16String : public UNI_EncodedString {
 public:
  UNI_Utf16String() = default;
  explicit UNI_Utf16String(const char16_t* text);
  explicit UNI_Utf16String(const UNI_String& text);
  UNI_Utf16String(const UNI_Utf16String& other);
  UNI_Utf16String& operator=(const UNI_Utf16String& other);
  int GetCodePage() const override { return 65002; }
  void ToUniString(UNI_String& result) const override;
};

class UNI_CodePageString : public UNI_EncodedString {
 public:
  explicit UNI_CodePageString(int code_page);
  // Copies raw data of the code page (UTF-16 units for 65002, 32-bit units
  // for 65003, else bytes; terminated).
  UNI_CodePageString(const void* raw, int code_page);
  UNI_CodePageString(const UNI_String& text, int code_page);
  UNI_CodePageString(const UNI_CodePageString& other);
  // Takes the other's data and its code page.
  UNI_CodePageString& operator=(const UNI_CodePageString& other);
  int GetCodePage() const override { return code_page_; }
  void ToUniString(UNI_String& result) const override;

 private:
  void CopyRaw(const void* raw);
  int code_page_;
};
