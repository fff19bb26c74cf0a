// Wide characters and wide text: the character classes and case mapping over
// the program's own Unicode property tables (module uni_props), the wide-text
// primitives every drawing and search path uses, and the few helpers for
// 8-bit, UTF-8 and 32-bit texts.
//
// Wide text is NUL-terminated UTF-16 with one unit per character: surrogates
// are never paired, so a value above 0xFFFF never occurs in wide text.
// Collation (UNI_str_coll, UNI_str_ncoll) lives with the sort order, not here.
#pragma once
#include <cstdint>

// ---- general categories (low 5 bits of a property record) -------------------
enum UNI_category : int {
  UNI_CAT_Cn = 0, UNI_CAT_Lu = 1, UNI_CAT_Ll = 2, UNI_CAT_Lt = 3, UNI_CAT_Lm = 4,
  UNI_CAT_Lo = 5, UNI_CAT_Mn = 6, UNI_CAT_Me = 7, UNI_CAT_Mc = 8, UNI_CAT_Nd = 9,
  UNI_CAT_Nl = 10, UNI_CAT_No = 11, UNI_CAT_Zs = 12, UNI_CAT_Zl = 13, UNI_CAT_Zp = 14,
  UNI_CAT_Cc = 15, UNI_CAT_Cf = 16, UNI_CAT_Co = 18, UNI_CAT_Cs = 19, UNI_CAT_Pd = 20,
  UNI_CAT_Ps = 21, UNI_CAT_Pe = 22, UNI_CAT_Pc = 23, UNI_CAT_Po = 24, UNI_CAT_Sm = 25,
  UNI_CAT_Sc = 26, UNI_CAT_Sk = 27, UNI_CAT_So = 28, UNI_CAT_Pi = 29, UNI_CAT_Pf = 30,
  UNI_CAT_NOT_BMP = 31,
};

// ---- bidirectional classes ----------------------------------------------------
enum UNI_bidi_class : int {
  UNI_BIDI_L = 0, UNI_BIDI_R = 1, UNI_BIDI_AL = 2, UNI_BIDI_EN = 3, UNI_BIDI_ES = 4,
  UNI_BIDI_ET = 5, UNI_BIDI_AN = 6, UNI_BIDI_CS = 7, UNI_BIDI_NSM = 8, UNI_BIDI_BN = 9,
  UNI_BIDI_B = 10, UNI_BIDI_S = 11, UNI_BIDI_WS = 12, UNI_BIDI_ON = 13, UNI_BIDI_LRE = 14,
  UNI_BIDI_LRO = 15, UNI_BIDI_RLE = 16, UNI_BIDI_RLO = 17, UNI_BIDI_PDF = 18,
  UNI_BIDI_NONE = 19,
};

// ---- character classes and case mapping --------------------------------------
// Each is three constant-table reads. A value above 0xFFFF is a caller error:
// the category is 31, the deltas 0 and the bidi class 19 (with a fatal
// assertion, except UNI_get_category(0xFFFFFFFF), the scan engine's end value).
int UNI_get_category(uint32_t c);
int UNI_get_bidi_class(uint32_t c);
bool UNI_is_alpha(uint32_t c);  // categories Lu, Ll, Lt, Lm, Lo
bool UNI_is_alnum(uint32_t c);  // letters or Nd
bool UNI_is_digit(uint32_t c);  // Nd
bool UNI_is_upper(uint32_t c);  // Lu
bool UNI_is_lower(uint32_t c);  // Ll
bool UNI_is_ascii(uint32_t c);  // below 128, no table
bool UNI_is_space(uint32_t c);  // Zs, Zl, Zp, or a control 9..13
// Lower/upper-case form, or the character unchanged when it has none.
uint32_t UNI_to_lower(uint32_t c);
uint32_t UNI_to_upper(uint32_t c);
// Signed distance to the other case (lower = c + lower delta, upper = c +
// upper delta); 0 when there is none.
int UNI_get_lower_delta(uint32_t c);
int UNI_get_upper_delta(uint32_t c);

// ---- wide-text primitives (no allocation; arguments are trusted) -------------
int UNI_str_len(const char16_t* s);
char16_t* UNI_str_cpy(char16_t* dst, const char16_t* src);
// Copies at most n units, stopping after the terminator; neither pads nor
// terminates when n is reached.
char16_t* UNI_str_ncpy(char16_t* dst, const char16_t* src, int n);
char16_t* UNI_str_cat(char16_t* dst, const char16_t* src);
// Appends at most n units and always terminates.
char16_t* UNI_str_ncat(char16_t* dst, const char16_t* src, int n);
// First / last unit equal to ch, or null; ch = 0 finds the terminator.
const char16_t* UNI_str_chr(const char16_t* s, char16_t ch);
const char16_t* UNI_str_rchr(const char16_t* s, char16_t ch);
// First occurrence of part, or null; an empty part finds the start.
const char16_t* UNI_str_str(const char16_t* s, const char16_t* part);
inline char16_t* UNI_str_chr(char16_t* s, char16_t ch) {
  return const_cast<char16_t*>(UNI_str_chr(static_cast<const char16_t*>(s), ch));
}
inline char16_t* UNI_str_rchr(char16_t* s, char16_t ch) {
  return const_cast<char16_t*>(UNI_str_rchr(static_cast<const char16_t*>(s), ch));
}
inline char16_t* UNI_str_str(char16_t* s, const char16_t* part) {
  return const_cast<char16_t*>(UNI_str_str(static_cast<const char16_t*>(s), part));
}
// Length of the leading run of units not in set.
int UNI_str_cspn(const char16_t* s, const char16_t* set);
// Tokenizer whose position lives in the caller's variable *pos: a null text
// goes on from *pos. Returns the next token (terminated in place) or null.
char16_t* UNI_str_tok(char16_t* text, const char16_t* delimiters, char16_t** pos);
char16_t* UNI_str_lower_copy(char16_t* dst, const char16_t* src);
char16_t* UNI_str_upper_copy(char16_t* dst, const char16_t* src);
// Equality tests, not orderings: 0 when equal, 1 otherwise. The n forms look
// at most n units (n = 0 gives 0); the i forms compare upper-cased units.
int UNI_str_cmp(const char16_t* a, const char16_t* b);
int UNI_str_ncmp(const char16_t* a, const char16_t* b, int n);
int UNI_str_icmp(const char16_t* a, const char16_t* b);
int UNI_str_nicmp(const char16_t* a, const char16_t* b, int n);

// ---- 32-bit, 8-bit and UTF-8 texts -----------------------------------------
// Trailing-byte count of a UTF-8 sequence by its lead byte: 0 for 0x00-0xBF,
// 1 for 0xC0-0xDF, 2 for 0xE0-0xEF, 3 for 0xF0-0xF7, 4 for 0xF8-0xFB, 5 above.
extern const uint8_t UNI_utf8_trail_count[256];

int UNI_str32_len(const char32_t* s);
int UNI_str8_len(const char* s);
// 1 + the trailing count of the lead byte at p (1 to 6).
int UNI_utf8_char_size(const char* p);
// Characters of a UTF-8 text; a sequence cut short by the terminator ends the
// count there (the terminator is never stepped over).
int UNI_utf8_len(const char* s);
// Copies whole characters while each fits in the n bytes left; every byte
// left over is 0, so dst gets exactly n bytes.
char* UNI_utf8_ncpy(char* dst, const char* src, int n);
// Start of the character that p points into: p itself at a byte below 0x80 or
// at or above 0xC0, else at most 3 bytes back.
const char* UNI_utf8_char_start(const char* p);
inline char* UNI_utf8_char_start(char* p) {
  return const_cast<char*>(UNI_utf8_char_start(static_cast<const char*>(p)));
}
