// Map texts by code page: a text read from a map is in the map's own code
// page (a single-byte table page, 1252 by default; a multi-byte page whose
// characters the map's sort order describes; or the internal UTF-16). These
// operations convert in place to and from UTF-16, index, delete, measure,
// copy, cut and compare texts of any of them, and append a road's direction
// letter to its label.
//
// Code pages: 65001 UTF-8, 65002 UTF-16 (the form of every text shown),
// 65003 32-bit units; any other number is a table page of the text layer,
// one byte a character unless the sort order says otherwise. Indexing or
// deleting by character in UTF-8 is never done by the map readers: those
// calls, and a deletion towards a higher index, are fatal assertions.
//
// Who may call: any thread, on its own texts; MDB_label_add_direction with
// the map context it holds.
#pragma once
#include <cstdint>

struct MDB_map_ctx;
struct MDB_srt_ctx;

// The code page a label's code-page attribute answers.
inline constexpr int MDB_LABEL_CODE_PAGE = 65004;

// A label of a road: the road (its id) and the label offset; -1: none.
struct MDB_label_ref {
  int32_t road;
  int32_t label;
};

// Converts the terminated text (size bytes of room) in place from the code
// page to UTF-16 / from UTF-16 to the code page: 0; 1 for a null text, or a
// code page the text layer does not know (the text then holds the empty
// text of the target form).
int MDB_str_to_internal(void* text, int size, int code_page);
int MDB_str_from_internal(void* text, int size, int code_page);

// The index-th unit: 65002 a 16-bit unit, 65003 a 32-bit unit, other pages
// the byte sign-extended. 65001 is a fatal assertion.
int32_t MDB_cp_char_at(const void* text, int index, int code_page);

// Moves count characters from index b down to index a (b > a, else a fatal
// assertion). With a sort context of the same code page the characters are
// found by the sort order's rules and the byte after the last one moved
// goes along (the terminator, when the count reaches it); otherwise by
// units of the code page (65001 a fatal assertion).
void MDB_cp_delete_chars(const MDB_srt_ctx* srt, void* text, int a, int b, int count, int code_page);

// Units before the terminator: UTF-16 units for 65002, 32-bit units for
// 65003, bytes for the others (UTF-8 included).
int MDB_str_length_cp(const void* text, int code_page);

// MDB_LABEL_CODE_PAGE.
int MDB_label_code_page();

// Wide-text helpers of the map readers.
void MDB_wstr_upper(char16_t* text);
bool MDB_wstr_is_end(const char16_t* text, int index);
void MDB_wstr_cut(char16_t* text, int index);
// Copies at most size / 2 units and terminates at the destination's last
// whole unit, so the copy is always terminated (a destination of fewer than
// 2 bytes gets nothing).
void MDB_wstr_copy(char16_t* dst, const char16_t* src, int size);

// Compares at most count characters of two texts of any code pages after
// converting each to UTF-16 in a 151-byte buffer (level 0 collation): -1, 0
// or 1. The sort context is not used.
int MDB_str_compare_cp(const MDB_srt_ctx* srt, const void* a, int cp_a, const void* b, int cp_b, int count);

// Appends a space and the direction letter of the road's label slot that
// holds the reference's label to the UTF-16 label text (size characters of
// room): 1 when appended; 0 when the code page is not 65002, the reference
// names no road or no label, the text is empty or not shorter than size - 3,
// the road cannot be read, or the slot's direction code is 0 or above 12.
// Codes 1-4 give N, S, E, W; 5-12 N, S, E, O.
int MDB_label_add_direction(MDB_map_ctx* ctx, const MDB_label_ref* ref, char16_t* text, int size,
                            int code_page);
