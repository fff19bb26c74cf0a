// Conversion of text between the encodings the program meets: UTF-8, UTF-16
// (the program's own), UTF-32, the table code pages of map labels and other
// 8-bit data, and the map labels' private 8-bit set (65000). Everything runs
// over the program's own constant tables; UNI_cnvt is the one general entry.
//
// Sizes are in bytes and always include the terminator. Every routine writes
// whole characters only, always terminates a given destination, and answers
// true when every character had a mapping. Unmappable characters become '?'
// when a code page is written and U+FFFD when one is read.
#pragma once
#include <cstdint>

constexpr int UNI_CP_MAP_LABEL = 65000;  // private 8-bit set of map labels
constexpr int UNI_CP_UTF8 = 65001;
constexpr int UNI_CP_UTF16 = 65002;
constexpr int UNI_CP_UTF32 = 65003;

// One table code page. Codes below first_code are the same value in UTF-16.
// direct holds the UTF-16 value of each single-byte code from first_code on,
// `count` entries (0xFFFF = no character). A double-byte page (lead_bytes not
// null) reads code lead * 256 + trail through its lead byte: trail bytes
// dbcs_lo[lead]..dbcs_hi[lead] map to dbcs_map[dbcs_base[lead] + trail -
// dbcs_lo[lead]] (lo > hi: none). It writes through a two-level index by
// UTF-16 value: rev_code[rev_index[u >> 6] * 64 + (u & 63)] is the code of u
// (0 = none). Single-byte pages are written by searching direct.
struct UNI_code_page {
  uint16_t code_page;
  const uint16_t* direct;
  int first_code;
  int count;
  const uint8_t* lead_bytes;   // 256 flags, null for a single-byte page
  const uint8_t* dbcs_lo;
  const uint8_t* dbcs_hi;
  const uint16_t* dbcs_base;
  const uint16_t* dbcs_map;
  const uint16_t* rev_index;   // 1024 block numbers
  const uint16_t* rev_code;
};

// The table code pages, in the order 437, 874, 932, 936, 949, 950, 1250, 1251,
// 1253, 1254, 1256, 1257, 65000, 1252.
constexpr int UNI_CODE_PAGE_COUNT = 14;
extern const UNI_code_page UNI_code_page_table[UNI_CODE_PAGE_COUNT];

// Characters written to code page 1252 as their base letter, looked up before
// the page's own table.
struct UNI_fold_rec {
  char16_t ch;
  uint8_t base;
};
constexpr int UNI_FOLD_1252_COUNT = 61;
extern const UNI_fold_rec UNI_fold_1252[UNI_FOLD_1252_COUNT];

// Converts the terminated source text from one encoding to another. A null
// dst only measures: *out_size gets the bytes needed. With dst, at most
// dst_size bytes are written and *out_size gets the bytes written; dst may be
// the source's own buffer. Both code pages must be supported (fatal assertion
// otherwise). out_size may be null.
bool UNI_cnvt(const void* src, int from_cp, int to_cp, int dst_size, void* dst, int* out_size);
bool UNI_cnvt_to_utf16(const void* src, int from_cp, int dst_size, char16_t* dst, int* out_size);
bool UNI_cnvt_from_utf16(const char16_t* src, int to_cp, int dst_size, void* dst, int* out_size);

// Index in UNI_code_page_table, -1 when absent.
int UNI_find_code_page(int code_page);
// 65000 to 65003 or a table code page.
bool UNI_is_code_page_supported(int code_page);
// False for UTF-8/16 and single-byte pages; else whether b starts a
// double-byte code.
bool UNI_is_lead_byte(uint8_t b, int code_page);

// One code of a code page (a double-byte code is lead * 256 + trail) to UTF-16;
// no character: *out = U+FFFD and false.
bool UNI_cp_char_to_utf16(uint32_t code, int code_page, char16_t* out);
// One UTF-16 unit to a code of the page (values above 0xFF are two bytes,
// lead byte first); no code: *out_code = '?' and false.
bool UNI_utf16_char_to_cp(uint32_t unit, int code_page, uint32_t* out_code);

// Class tests of a code of a page through its UTF-16 character; false when
// the code has no character.
bool UNI_cp_is_alnum(uint32_t code, int code_page);
bool UNI_cp_is_alpha(uint32_t code, int code_page);
bool UNI_cp_is_ascii(uint32_t code, int code_page);
bool UNI_cp_is_digit(uint32_t code, int code_page);
bool UNI_cp_is_lower(uint32_t code, int code_page);
// Case change of a code of a page; the code unchanged when it has no
// character or the other case has no code.
uint32_t UNI_cp_to_lower(uint32_t code, int code_page);
uint32_t UNI_cp_to_upper(uint32_t code, int code_page);

// ---- one UTF-8 character ---------------------------------------------------
// Well-formedness of the sequence bytes[0..length-1] by the Unicode
// Standard's table (lead bytes C2-F4, restricted second bytes after E0, ED,
// F0, F4). Bytes are checked in order, so a cut-off sequence is never read
// past its first bad byte.
bool UNI_utf8_is_legal(const uint8_t* bytes, int length);
// Decodes one character of a terminated UTF-8 text: answers its length in
// bytes, 0 for an ill-formed (or cut-off) sequence. Values above 0xFFFF and
// surrogates decode to U+FFFD.
int UNI_utf8_decode(const char* src, char16_t* out);
int UNI_utf8_decode32(const char* src, char32_t* out);
// Encodes one code point into out (room for 4 bytes): *out_len gets 1 to 4.
// Above 0x10FFFF: U+FFFD in 3 bytes and false.
bool UNI_utf8_encode(uint32_t cp, char* out, int* out_len);

// ---- the routes of UNI_cnvt (same size and result rules) ---------------------
bool UNI_utf8_to_utf16(const char* src, int dst_size, char16_t* dst, int* out_size);
bool UNI_utf8_to_utf32(const char* src, int dst_size, char32_t* dst, int* out_size);
bool UNI_utf8_to_cp(const char* src, int code_page, int dst_size, char* dst, int* out_size);
bool UNI_utf16_to_utf8(const char16_t* src, int dst_size, char* dst, int* out_size);
bool UNI_utf16_to_utf32(const char16_t* src, int dst_size, char32_t* dst, int* out_size);
bool UNI_utf16_to_cp(const char16_t* src, int code_page, int dst_size, char* dst, int* out_size);
bool UNI_utf32_to_utf8(const char32_t* src, int dst_size, char* dst, int* out_size);
bool UNI_utf32_to_utf16(const char32_t* src, int dst_size, char16_t* dst, int* out_size);
bool UNI_cp_to_utf8(const char* src, int code_page, int dst_size, char* dst, int* out_size);
bool UNI_cp_to_utf16(const char* src, int code_page, int dst_size, char16_t* dst, int* out_size);

// A new wide copy of an 8-bit text in the code page (65004 is taken as
// 65002); the caller frees it with plat::mem_free. Fatal assertion on a null
// text or when memory runs out.
char16_t* TXT_mb_to_wide(const char* text, int code_page);
