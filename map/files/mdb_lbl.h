// Label text: turns a label offset into display text.
//
// A label lives in the label data of the map's LBL sub-file (offset index
// << shift from the label data offset) or, with bit 31 of the offset set,
// inline in the RGN sub-file at the low 31 bits. It is stored in one of the
// encodings the LBL header names: 6-bit packed upper case with shift codes,
// 7-bit with an end bit, none, 8-bit with escapes (and double-byte
// characters), or packed bit codes through packed lookup table 0 with a word
// table (and double-byte characters). Decoded text is bytes in the map's
// code page; control bytes in it mark route shields (1-6 first), a second
// text (0x1D) and the abbreviated part (0x1E/0x1B ... 0x1F/0x1C), which
// MDB_label_format keeps, drops or replaces by the display flags.
//
// Who may call: the holder of the map context's lock. Results of
// MDB_read_label: 0 ok, 1 read error or end of sub-file, 2 too many escapes
// or an overflowing packed decode, 3 offset invalid or past the label data.
// The buffer always holds a terminated text.
#pragma once
#include <cstdint>

struct MDB_map_ctx;
struct MDB_srt_ctx;

// Label encodings (LBL header text encoding byte).
enum : uint8_t {
  MDB_LBL_ENC_6BIT = 6,
  MDB_LBL_ENC_7BIT = 7,
  MDB_LBL_ENC_NONE = 8,
  MDB_LBL_ENC_8BIT = 9,
  MDB_LBL_ENC_8BIT_DBCS = 10,
  MDB_LBL_ENC_PACKED = 11,
  MDB_LBL_ENC_PACKED_DBCS = 12,
};

// Display flags.
enum : uint32_t {
  MDB_LF_RAW = 0x1,             // keep the control bytes, no secondary-text choice
  MDB_LF_SHORT = 0x2,           // the abbreviated part only
  MDB_LF_SHIELD = 0x4,          // replace a shield code by its prefix
  MDB_LF_SECOND = 0x10,         // the text after 0x1D
  MDB_LF_SECOND_ONLY = 0x80,    // the text after 0x1D, empty without one
  MDB_LF_HEIGHT = 0x100,        // the text is a height
  MDB_LF_HEIGHT_AFTER = 0x200,  // a height follows 0x1F
  MDB_LF_DEPTH = 0x1000,        // the text is a depth
  MDB_LF_DEPTH_AFTER = 0x2000,  // a depth follows 0x1F
  MDB_LF_KEEP_MARKS = 0x20000,  // keep the abbreviation marks (0x1B after a shield prefix)
  MDB_LF_SUFFIX = 0x40000,      // the part after the abbreviation only
  MDB_LF_FULL_PREFIX = 0x80000, // shield codes 4-6 keep their own prefix
  MDB_LF_EXTENSION = 0x200000,  // read the label's extension block instead
};

// Result codes of MDB_read_label.
enum : int {
  MDB_LBL_OK = 0,
  MDB_LBL_READ_ERROR = 1,
  MDB_LBL_OVERFLOW = 2,
  MDB_LBL_BAD_OFFSET = 3,
};

inline constexpr int32_t MDB_LABEL_NONE = 0;
inline constexpr int32_t MDB_LABEL_INVALID = -1;
inline constexpr uint32_t MDB_LABEL_22BIT = 0x3FFFFF;  // mask of 3-byte label fields

// Reads label `offset` into buf (size bytes, terminated) and applies the
// display flags; *end (when given) gets the position after the label on
// success (after its extension with MDB_LF_EXTENSION). With
// MDB_LF_EXTENSION the buffer gets the extension: a 16-bit language value,
// then the text (four zero bytes when the map stores no extensions).
int MDB_read_label(MDB_map_ctx* map, int32_t offset, char* buf, uint32_t size, uint32_t flags, int32_t* end);
// Applies display flags to decoded text in place; the code page is the sort
// context's (0 reads as 1252).
void MDB_label_format(const MDB_srt_ctx* srt, char* text, uint32_t size, uint32_t flags);
// The route-shield prefix of shield code 1-6 (empty for other codes); bare
// empties codes 4-6 where the code page has no text of their own.
const char* MDB_shield_prefix(uint16_t code_page, int code, bool bare);
// The prefix for user-interface texts: the Big5 table when the current UI
// language is number 26, else the general one.
const char* MDB_shield_prefix_for_ui(int code, bool bare);
// The set-0 character of a 6-bit code: 0, or 1 when the code is above 63.
int MDB_label_char6(uint32_t code, uint8_t* out);
// Converts the number of a depth / height label into the user's units in
// place (see MDB_label_format's 0x100 and 0x1000).
void MDB_label_depth_units(char* text, uint32_t size, bool suffix);
void MDB_label_height_units(char* text, uint32_t size, bool suffix);

// The map database's metric flag for height labels (set at map start from
// the distance unit; false until then).
void MDB_label_set_metric(bool metric);
bool MDB_label_metric();
