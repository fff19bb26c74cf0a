// The sort order of map texts: comparison, character stepping, substring
// search and the base-character normaliser, all driven by one sort context.
//
// A sort context describes one sort descriptor of a "KELVOR SRT" image: its
// code page, sort flags and the absolute positions of its five tables
//   T1 byte records, T2 expansion elements, T3 contractions,
//   T4 page index, T5 code-point records.
// The data comes from the map's SRT sub-file (handle set), from a built-in
// image (image set) or from nowhere (a zeroed context: the map has no sort
// order; texts then step byte by byte and compare bytewise, or through the
// built-in 8-bit sort when a text starts with a route-shield code 1-6).
//
// Three built-in sorts: "ASCII Sort" (8-bit, two levels), "UTF8 Sort"
// (UTF-8 with implicit weights for ideographs, three levels) and the wide
// sort, which is the UTF-8 one reading each 16-bit unit as a character.
//
// Who may call: the holder of the map context the sort context belongs to
// (the readers take no locks). The built-in contexts are constant and may be
// used from any thread. Results: 0 ok, 1 read failure or not a sort file,
// 3 no such descriptor.
#pragma once
#include <cstdint>

#include "map/files/mdb_subfile.h"

struct MDB_map_ctx;

// Sort flags of a descriptor.
enum : uint32_t {
  MDB_SRT_LEVELS_MASK = 0x7,     // number of levels - 1
  MDB_SRT_BACKWARD_0 = 0x8,      // bit 3 + n: level n compared from the end
  MDB_SRT_WIDE_L0 = 0x100,       // level-0 weights are 16 bits (else 8)
  MDB_SRT_WIDE_L1 = 0x200,       // weights of levels 1-4 are 8 bits (else 4)
  MDB_SRT_MODE_SHIFT = 10,       // bits 10-12: character mode
  MDB_SRT_MODE_MASK = 0x1C00,
  MDB_SRT_WIDTHS_16_10_6 = 0x4000,  // widths 16, 10, 6, 16, 16
};
// Character modes.
enum : uint32_t {
  MDB_SRT_MODE_BYTE = 0,      // single bytes
  MDB_SRT_MODE_DBCS = 1,      // double-byte code pages, the 2-byte code the only weight
  MDB_SRT_MODE_DBCS_SUB = 2,  // double-byte code pages with per-lead-byte sub-tables
  MDB_SRT_MODE_UTF8 = 3,      // UTF-8 sequences
};
// Flags byte of a character record.
enum : uint8_t {
  MDB_SRT_CLASS_MASK = 0x03,     // 1 letter, 2 digit, 0 other
  MDB_SRT_HAS_CONTRACTION = 0x04,
  MDB_SRT_CONTRACTION_2ND = 0x08,
  MDB_SRT_ELEMENTS_SHIFT = 4,    // bits 4-6: elements - 1
  MDB_SRT_SUBTABLE = 0x80,       // mode 2 lead byte with a sub-table
};

inline constexpr int MDB_SRT_MAX_LEVELS = 5;
inline constexpr int MDB_SRT_MAX_ELEMENTS = 8;
inline constexpr uint32_t MDB_SRT_EMPTY_PAGE = 0xFFFFFFFFu;

// The sort context (all positions absolute in the SRT data).
struct MDB_srt_ctx {
  MDB_subfile sf;                 // the SRT sub-file; no pointer: built-in or none
  const uint8_t* image;           // built-in image (null: none)
  uint32_t image_size;
  uint32_t desc_pos;              // where the selected descriptor starts
  uint16_t code_page;             // 0 in a descriptor reads as 1252
  uint16_t unit16;                // 1: characters are 16-bit units (the wide sort)
  uint32_t flags;                 // sort flags
  uint32_t t1_pos, t1_size, t1_rec;
  uint32_t reserved;
  uint32_t t2_pos, t2_size, t2_rec;
  uint32_t word40;
  uint32_t t3_pos, t3_size;
  uint32_t name_pos, name_len;
  uint32_t first_page, last_page;
  uint32_t t4_pos, t4_size, t4_rec;
  uint32_t word72;
  uint32_t t5_pos, t5_size, t5_rec;
  uint32_t word88;
};

// One descriptor as listed by MDB_read_srt_header.
struct MDB_srt_id {
  uint16_t id;
  uint16_t version;
};

// ---- opening --------------------------------------------------------------------------
// Opens "<file name>.SRT" of the context's map into its sort context and
// selects the descriptor named by the LBL header (sort id 1, minimum version
// sort id 2 without its top bit). On failure the sub-file is closed again.
int MDB_open_srt(MDB_map_ctx* map, const char* file_name);
// Selects the first descriptor of table 1, then table 2, with the id and a
// version of at least min_version, reading the context's data source.
int MDB_srt_find_sort(MDB_srt_ctx* ctx, uint16_t id, uint16_t min_version);
// Lists the (id, version) of the descriptors of table 1 then table 2, at most
// capacity; *count gets the number listed. 0 or 1.
int MDB_read_srt_header(void* handle, uint32_t mode, MDB_srt_id* out, uint16_t capacity, uint16_t* count);
// The same over an in-memory image.
int MDB_read_srt_header_image(const uint8_t* image, uint32_t size, MDB_srt_id* out, uint16_t capacity,
                              uint16_t* count);
// Loads descriptor `index` of table 1 or 2 into the context; 3 when the
// index is not below the table's count.
int MDB_srt_load_sort(MDB_srt_ctx* ctx, uint32_t index, int table);
// True when the context has sort data (a sub-file or a built-in image).
bool MDB_srt_has_data(const MDB_srt_ctx* ctx);
// Closes the context's sub-file (if any) and zeroes it.
void MDB_srt_close(MDB_srt_ctx* ctx);

// ---- built-in sorts -------------------------------------------------------------------
const MDB_srt_ctx* MDB_srt_builtin_ascii();
const MDB_srt_ctx* MDB_srt_builtin_utf8();
const MDB_srt_ctx* MDB_srt_builtin_wide();

// ---- comparison -----------------------------------------------------------------------
// Compares two terminated texts level by level, levels 0..level_limit; n
// counts collation elements (-1 no limit; the plain bytewise fallback takes
// it as a byte count). -1, 0 or 1.
int MDB_srt_compare(const MDB_srt_ctx* ctx, const char* a, const char* b, int n, int level_limit);
// Wide texts under the built-in wide sort: at most n characters (-1 no
// limit); a tie on every level asked for is broken by the raw 16-bit units.
// MDB_srt_compare_wide is the entry of the text layer's collation
// (UNI_str_coll); MDB_srt_collate_wide is its body.
int MDB_srt_compare_wide(const char16_t* a, const char16_t* b, int n, int level_limit);
int MDB_srt_collate_wide(const char16_t* a, const char16_t* b, int n, int level_limit);

// ---- stepping -------------------------------------------------------------------------
// The next character after text (text itself at the terminator); *elements
// (when given) gets its number of collation elements.
const char* MDB_srt_next_char(const MDB_srt_ctx* ctx, const char* text, int* elements);
// The start of the character before pos (start when pos is at start).
const char* MDB_srt_prev_char(const MDB_srt_ctx* ctx, const char* pos, const char* start);
// The number of characters; *elements gets the number of collation elements.
int MDB_srt_char_count(const MDB_srt_ctx* ctx, const char* text, int* elements);
int MDB_srt_element_count(const MDB_srt_ctx* ctx, const char* text);
// After n characters (stops at the terminator).
const char* MDB_srt_skip_chars(const MDB_srt_ctx* ctx, const char* text, int n);
// The byte length of the first n characters.
int MDB_srt_char_bytes(const MDB_srt_ctx* ctx, const char* text, int n);

// ---- search and normalising -----------------------------------------------------------
// The first place where pattern matches text at level 0, or null; *index
// gets its character index (bytes without sort data) and *length the number
// of text characters the match covers.
const char* MDB_srt_find(const MDB_srt_ctx* ctx, const char* text, const char* pattern, int* index,
                         int* length);
// The smallest byte with the same level-0 weight as b (b itself in the cases
// the sort does not fold).
uint8_t MDB_srt_base_char(const MDB_srt_ctx* ctx, uint8_t b);
