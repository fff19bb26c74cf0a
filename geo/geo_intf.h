// The position-format interface: every position the user sees or types
// passes through here. A format id names one of 38 position formats (degree
// texts, UTM and UPS, MGRS, Maidenhead, national grids); each call finds the
// format's row in the format table and runs the operation of the format's
// module. Also the editor of the position-entry field.
//
// Format texts need at least GEO_TEXT_SIZE units. An id without a row is a
// fatal assertion of "geo_intf". Formats whose module is not built answer 0
// and an empty text.
#pragma once
#include <cstdint>

#include "geo/geo_datum.h"
#include "geo/geo_pos.h"

// Format ids with a meaning of their own elsewhere.
enum : uint32_t {
  GEO_FMT_DEG = 0,          // hddd.ddddd°
  GEO_FMT_DEG_MIN = 1,      // hddd°mm.mmm'
  GEO_FMT_DEG_MIN_SEC = 2,  // hddd°mm'ss.s"
  GEO_FMT_BRITISH = 3,
  GEO_FMT_GERMAN = 4,
  GEO_FMT_LON_ONLY = 18,
  GEO_FMT_MAIDENHEAD = 19,
  GEO_FMT_MGRS = 20,
  GEO_FMT_UTM_UPS = 26,
  GEO_FMT_USER_GRID = 27,
  GEO_FMT_LAT_ONLY = 40,
};
constexpr int GEO_FORMAT_COUNT = 38;

// Writes the position in the format; a latitude beyond GEO_MAX_LATITUDE, or
// a position outside the format's grid, gives the format's blank text.
void GEO_pos_to_text(const GEO_pos_semi* position, char16_t* text, uint32_t format_id);
// Parses text written in the format; 1 with the position, 0 when the text
// does not scan or names no position of the format's range.
int GEO_text_to_pos(const char16_t* text, GEO_pos_semi* position, uint32_t format_id);
// Characters of the first and of the second display part of a formatted text.
void GEO_get_text_split(int* first, int* second, uint32_t format_id);
// Formats the position and cuts it into its two display parts (each
// terminated; each buffer holds GEO_TEXT_SIZE units).
void GEO_pos_to_text_split(const GEO_pos_semi* position, char16_t* first, char16_t* second,
                           uint32_t format_id);
// Fills the position-entry record from a formatted text.
void GEO_text_to_fields(const char16_t* text, GEO_entry_fields* fields, uint32_t format_id);
// Angle from true north to grid north at the position (radians); 0 for
// formats without a grid.
float GEO_grid_convergence(const GEO_pos_rad* position, int format_id);
// Prepares the format's module (grid modules load their projection ellipsoid).
void GEO_select_format(uint32_t format_id);
// 1 when the user may choose the datum with this format.
uint32_t GEO_get_format_info(uint32_t format_id);
// The format's whole datum information.
void GEO_get_format_info_full(GEO_format_info* info, uint32_t format_id);
// 1 when the format lets the user choose the datum and the selected datum is
// "User" or "None": the chosen ellipsoid then stays when the datum changes.
int GEO_keeps_ellipsoid(uint32_t format_id);
// Sets the format's default datum (and for "None" its default ellipsoid),
// then raises report 54 (position settings changed).
void GEO_apply_format_datum(uint32_t format_id);

// ---- the position-entry field ------------------------------------------------

// Character class of entry-template positions that the cursor skips.
constexpr int GEO_CLASS_FIXED = 14;
// The cursor value for "no cursor".
constexpr int GEO_NO_CURSOR = 254;

// 1 when the character at index of the entry text is acceptable there (a
// format's coupling rules may adjust neighbouring characters).
int GEO_check_entry_char(int index, char16_t* entry, uint32_t format_id);
// Character class of the entry template at index (GEO_CLASS_FIXED past the end).
uint8_t GEO_get_template_char(int index, uint32_t format_id);
// Cursor to the first editable position; answers its class.
int GEO_first_entry_pos(int* cursor, uint32_t format_id);
// Operations of the entry field: 0 next character at the cursor, 1 previous
// character (the format's edit step, copying the result into out_text),
// 2 cursor to the next editable position, 3 to the previous one, 4 check the
// cursor (answers its class, or sets GEO_NO_CURSOR). Answers the class of
// the cursor's position for 2, 3 and 4, else 0. Another operation is a
// fatal assertion.
int GEO_edit_entry(int operation, int* cursor, char16_t* entry, char16_t* out_text, uint32_t format_id);
// The characters allowed at index of the entry text.
const char16_t* GEO_allowed_entry_chars(int index, const char16_t* entry, uint32_t format_id);
// Cursor to the next / previous editable position, wrapping.
int GEO_entry_next_pos(int* cursor, const char16_t* entry, uint32_t format_id);
int GEO_entry_prev_pos(int* cursor, const char16_t* entry, uint32_t format_id);
