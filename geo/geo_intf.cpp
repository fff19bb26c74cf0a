// The position-format interface: the table of the 38 position formats, each
// row a format id and the operations of its module, and the calls through
// which the program formats, parses, splits and edits positions. Formats
// whose module is not built yet have the absent module's operations: they
// answer 0, write empty texts and have no editable positions.
#include "geo/geo_intf.h"

#include <cstdarg>
#include <cstdlib>

#include "geo/geo_fmt.h"
#include "geo/geo_utl.h"
#include "kernel/utl_assert.h"
#include "kernel/utl_bits.h"
#include "text/syc_intf.h"
#include "text/uni_printf.h"

namespace {

// Module name that row_of and GEO_edit_entry pass to UTL_assert_fatal, so a missing format row or
// a bad entry operation is reported against this module.
constexpr char kModule[] = "geo_intf";
// Report raised when the position settings changed.
constexpr int kReportPositionSettings = 54;
// Longest entry text the cursor routines walk.
constexpr int kEntryLimit = 64;

// ---- the absent module -------------------------------------------------------

int absent_check_char(int, char16_t*, uint32_t) { return 0; }

// Direction 0 marks every grid letter as absent and both grid values as out of range. Either
// direction answers 0, so GEO_pos_to_text hands to_text a valid flag of 0 and GEO_text_to_pos
// fails.
int absent_convert(GEO_pos_semi*, GEO_grid_pos* grid, int direction, uint32_t) {
  if (direction == 0) *grid = {GEO_NO_LETTER, GEO_NO_LETTER, GEO_NO_LETTER, GEO_NO_LETTER,
                               GEO_OUT_OF_RANGE, GEO_OUT_OF_RANGE};
  return 0;
}

// The same datum information as the degree and Maidenhead modules, so datum handling works for
// formats whose module is absent.
void absent_get_info(GEO_format_info* info, uint32_t) {
  *info = {GEO_DATUM_WGS84, GEO_ELLIPSOID_WGS84, 1, nullptr};
}

// Entry and cursor stay as they are, but the copy is still written, because GEO_edit_entry relies
// on edit_step filling its output.
void absent_edit_step(int, int*, char16_t* entry, char16_t* copy, uint32_t) {
  GEO_copy_text(copy, entry);
}

void absent_to_fields(const char16_t*, GEO_entry_fields* fields, uint32_t) { *fields = GEO_entry_fields{}; }

float absent_convergence(const GEO_pos_rad*, uint32_t) { return 0.0f; }

// Every index is fixed, so GEO_first_entry_pos and the cursor walks end with GEO_NO_CURSOR.
int absent_template_class(int, uint32_t) { return GEO_CLASS_FIXED; }

void absent_select(uint32_t) {}

void absent_to_text(const GEO_pos_semi*, const GEO_grid_pos*, char16_t* text, int, uint32_t) { text[0] = 0; }

// Both parts are zero long, so GEO_pos_to_text_split yields two empty texts.
void absent_split_lengths(int* first, int* second, uint32_t) {
  *first = 0;
  *second = 0;
}

// Answering 0 makes GEO_text_to_pos return before convert is called.
int absent_from_text(const char16_t*, GEO_pos_semi*, GEO_grid_pos*, uint32_t) { return 0; }

const char16_t* absent_allowed_chars(int, const char16_t*, uint32_t) { return u""; }

// Entries follow the field order of GEO_module_ops.
constexpr GEO_module_ops kAbsentOps{
    &absent_check_char,    &absent_convert,       &absent_get_info, &absent_edit_step,
    &absent_to_fields,     &absent_convergence,   &absent_template_class,
    &absent_select,        &absent_to_text,       &absent_split_lengths,
    &absent_from_text,     &absent_allowed_chars,
};

// The row of the id; a missing row is a fatal assertion.
const GEO_format_row& row_of(uint32_t id, int line) {
  // line is the caller's line, so the fatal report points at the call that named the unknown id.
  const GEO_format_row* row = GEO_find_format(id);
  if (row == nullptr) UTL_assert_fatal(kModule, line);
  return *row;
}

}  // namespace

// In table order; the order is also the settings list's source of rows.
const GEO_format_row GEO_format_ops[GEO_FORMAT_COUNT] = {
    {0, &GEO_deg_ops},   {1, &GEO_deg_ops},   {2, &GEO_deg_ops},   {3, &GEO_utm_ops},
    {4, &GEO_utm_ops},   {37, &GEO_utm_ops},  {6, &kAbsentOps},    {7, &kAbsentOps},
    {8, &kAbsentOps},    {9, &kAbsentOps},    {10, &kAbsentOps},   {11, &kAbsentOps},
    {12, &kAbsentOps},   {13, &kAbsentOps},   {14, &kAbsentOps},   {15, &kAbsentOps},
    {16, &kAbsentOps},   {17, &kAbsentOps},   {18, &GEO_deg_ops},  {19, &GEO_mdh_ops},
    {20, &GEO_mgrs_ops}, {21, &kAbsentOps},   {22, &GEO_utm_ops},  {23, &kAbsentOps},
    {24, &GEO_utm_ops},  {25, &kAbsentOps},   {26, &GEO_utm_ops},  {27, &kAbsentOps},
    {28, &kAbsentOps},   {29, &kAbsentOps},   {30, &GEO_utm_ops},  {31, &GEO_utm_ops},
    {32, &GEO_utm_ops},  {33, &kAbsentOps},   {34, &GEO_utm_ops},  {40, &GEO_deg_ops},
    {42, &GEO_utm_ops},  {43, &kAbsentOps},
};

const GEO_format_row* GEO_find_format(uint32_t id) {
  // Key length 1: per GEO_format_row, only the id's low byte is compared. A negative index means
  // no row matched.
  const int i = UTL_table_find(&id, 1, GEO_format_ops, sizeof(GEO_format_row), GEO_FORMAT_COUNT, -1);
  return i < 0 ? nullptr : &GEO_format_ops[i];
}

void GEO_copy_text(char16_t* out, const char16_t* text) {
  int i = 0;
  // Copies at most GEO_TEXT_SIZE - 1 units and then terminates, so out must hold GEO_TEXT_SIZE
  // units even when text is longer.
  for (; i < GEO_TEXT_SIZE - 1 && text[i] != 0; ++i) out[i] = text[i];
  out[i] = 0;
}

int GEO_print(char16_t* text, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  // Output is bounded by GEO_TEXT_SIZE units. The answer is whatever UNI_vsnprintf returns.
  const int n = UNI_vsnprintf(text, GEO_TEXT_SIZE, format, args);
  va_end(args);
  return n;
}

void GEO_pos_to_text(const GEO_pos_semi* position, char16_t* text, uint32_t format_id) {
  const GEO_format_row& row = row_of(format_id, __LINE__);
  // A local copy, because convert receives a writable position and the caller's must stay
  // unchanged.
  GEO_pos_semi pos = *position;
  GEO_grid_pos grid{GEO_NO_LETTER, GEO_NO_LETTER, GEO_NO_LETTER, GEO_NO_LETTER, GEO_OUT_OF_RANGE,
                    GEO_OUT_OF_RANGE};
  int valid = 0;
  // A latitude beyond GEO_MAX_LATITUDE skips convert. valid stays 0 and the grid keeps its
  // out-of-range values, so to_text writes the blank text.
  if (std::llabs(static_cast<long long>(pos.latitude)) <= GEO_MAX_LATITUDE) {
    valid = row.ops->convert(&pos, &grid, 0, format_id);
  }
  // to_text gets the untouched original position, not pos, so any change convert made to pos
  // cannot reach the printed text.
  const GEO_pos_semi copy = *position;
  row.ops->to_text(&copy, &grid, text, valid, format_id);
}

int GEO_text_to_pos(const char16_t* text, GEO_pos_semi* position, uint32_t format_id) {
  const GEO_format_row& row = row_of(format_id, __LINE__);
  GEO_pos_semi pos{0, 0};
  // from_text fills either pos (degree formats) or grid (grid formats). With direction 1, convert
  // then turns that into a position. Maidenhead, for example, builds the position from the grid,
  // while the degree module's convert answers 1 without changes.
  GEO_grid_pos grid{GEO_NO_LETTER, GEO_NO_LETTER, GEO_NO_LETTER, GEO_NO_LETTER, 0.0f, 0.0f};
  if (row.ops->from_text(text, &pos, &grid, format_id) == 0) return 0;
  if (row.ops->convert(&pos, &grid, 1, format_id) == 0) return 0;
  *position = pos;
  return 1;
}

void GEO_get_text_split(int* first, int* second, uint32_t format_id) {
  row_of(format_id, __LINE__).ops->split_lengths(first, second, format_id);
}

void GEO_pos_to_text_split(const GEO_pos_semi* position, char16_t* first, char16_t* second,
                           uint32_t format_id) {
  char16_t text[GEO_TEXT_SIZE];
  GEO_pos_to_text(position, text, format_id);
  int n1 = 0;
  int n2 = 0;
  // Example, format 0 with splits 12 and 12 and a 24-unit text "N 12.34567° E012.34567° ": first
  // gets "N 12.34567° " and second gets "E012.34567° ". Maidenhead's splits are 0 and 6, so first
  // is empty and second takes all six characters.
  GEO_get_text_split(&n1, &n2, format_id);
  const int length = GEO_text_length(text);
  int i = 0;
  for (; i < n1 && i < length && i < GEO_TEXT_SIZE - 1; ++i) first[i] = text[i];
  first[i] = 0;
  // The second part starts where the first one stopped, which may be short of n1 when the text is
  // shorter.
  const int start = i;
  int j = 0;
  for (; j < n2 && start + j < length && j < GEO_TEXT_SIZE - 1; ++j) second[j] = text[start + j];
  second[j] = 0;
}

void GEO_text_to_fields(const char16_t* text, GEO_entry_fields* fields, uint32_t format_id) {
  row_of(format_id, __LINE__).ops->to_fields(text, fields, format_id);
}

float GEO_grid_convergence(const GEO_pos_rad* position, int format_id) {
  const uint32_t id = static_cast<uint32_t>(format_id);
  return row_of(id, __LINE__).ops->convergence(position, id);
}

void GEO_select_format(uint32_t format_id) { row_of(format_id, __LINE__).ops->select(format_id); }

void GEO_get_format_info_full(GEO_format_info* info, uint32_t format_id) {
  row_of(format_id, __LINE__).ops->get_info(info, format_id);
}

uint32_t GEO_get_format_info(uint32_t format_id) {
  GEO_format_info info;
  GEO_get_format_info_full(&info, format_id);
  // Answers only the datum-selectable part of the information.
  return info.datum_selectable;
}

int GEO_keeps_ellipsoid(uint32_t format_id) {
  if (GEO_get_format_info(format_id) == 0) return 0;
  const uint8_t datum = GEO_get_datum();
  // The current datum decides only when the format allows choosing a datum.
  return (datum == GEO_DATUM_USER || datum == GEO_DATUM_NONE) ? 1 : 0;
}

void GEO_apply_format_datum(uint32_t format_id) {
  GEO_format_info info;
  GEO_get_format_info_full(&info, format_id);
  // The datum is set first. The default ellipsoid is applied only when the default datum is
  // "None", and report 54 follows in every case.
  GEO_set_datum(static_cast<uint8_t>(info.default_datum), format_id);
  if (info.default_datum == GEO_DATUM_NONE) GEO_set_ellipsoid(static_cast<uint8_t>(info.default_ellipsoid), format_id);
  SYC_report(kReportPositionSettings);
}

// ---- the position-entry field ------------------------------------------------

int GEO_check_entry_char(int index, char16_t* entry, uint32_t format_id) {
  return row_of(format_id, __LINE__).ops->check_char(index, entry, format_id);
}

uint8_t GEO_get_template_char(int index, uint32_t format_id) {
  return static_cast<uint8_t>(row_of(format_id, __LINE__).ops->template_class(index, format_id));
}

const char16_t* GEO_allowed_entry_chars(int index, const char16_t* entry, uint32_t format_id) {
  return row_of(format_id, __LINE__).ops->allowed_chars(index, entry, format_id);
}

int GEO_first_entry_pos(int* cursor, uint32_t format_id) {
  // Scans template indices 0 up to kEntryLimit - 1. Degree format 0 has class 11 at index 0, so
  // its cursor starts at 0.
  for (int i = 0; i < kEntryLimit; ++i) {
    const int cls = GEO_get_template_char(i, format_id);
    if (cls != GEO_CLASS_FIXED) {
      *cursor = i;
      return cls;
    }
  }
  *cursor = GEO_NO_CURSOR;
  return GEO_CLASS_FIXED;
}

// Each walk takes at most one step per character, so a text without an
// editable position ends with no cursor instead of going round for ever.
int GEO_entry_next_pos(int* cursor, const char16_t* entry, uint32_t format_id) {
  const int length = GEO_text_length(entry, kEntryLimit);
  // An out-of-range cursor becomes -1, so the first step lands on index 0.
  int c = (*cursor >= 0 && *cursor < length) ? *cursor : -1;
  // At most length steps, so the starting position is examined last and an empty entry leaves no
  // cursor. For example, a 24-unit text with the cursor at 23 wraps to 0 on the first step.
  for (int step = 0; step < length; ++step) {
    c = c + 1 >= length ? 0 : c + 1;
    const int cls = GEO_get_template_char(c, format_id);
    if (cls != GEO_CLASS_FIXED) {
      *cursor = c;
      return cls;
    }
  }
  *cursor = GEO_NO_CURSOR;
  return GEO_CLASS_FIXED;
}

int GEO_entry_prev_pos(int* cursor, const char16_t* entry, uint32_t format_id) {
  const int length = GEO_text_length(entry, kEntryLimit);
  // An out-of-range cursor becomes length, so the first step lands on the last index.
  int c = (*cursor >= 0 && *cursor < length) ? *cursor : length;
  for (int step = 0; step < length; ++step) {
    c = c - 1 < 0 ? length - 1 : c - 1;
    const int cls = GEO_get_template_char(c, format_id);
    if (cls != GEO_CLASS_FIXED) {
      *cursor = c;
      return cls;
    }
  }
  *cursor = GEO_NO_CURSOR;
  return GEO_CLASS_FIXED;
}

int GEO_edit_entry(int operation, int* cursor, char16_t* entry, char16_t* out_text, uint32_t format_id) {
  const GEO_format_row& row = row_of(format_id, __LINE__);
  switch (operation) {
    case 0:
    case 1: {
      char16_t scratch[GEO_TEXT_SIZE];
      // Operations 0 and 1 are passed on as the edit direction. A scratch buffer stands in when
      // out_text is null, because edit_step always writes a copy.
      row.ops->edit_step(operation, cursor, entry, out_text != nullptr ? out_text : scratch, format_id);
      return 0;
    }
    case 2:
      return GEO_entry_next_pos(cursor, entry, format_id);
    case 3:
      return GEO_entry_prev_pos(cursor, entry, format_id);
    case 4: {
      const int length = GEO_text_length(entry, kEntryLimit);
      // Operation 4 keeps a cursor only when it is inside the entry and on an editable position.
      // Otherwise the cursor is cleared.
      if (*cursor >= 0 && *cursor < length) {
        const int cls = GEO_get_template_char(*cursor, format_id);
        if (cls != GEO_CLASS_FIXED) return cls;
      }
      *cursor = GEO_NO_CURSOR;
      return GEO_CLASS_FIXED;
    }
    default:
      // Operations other than 0 to 4 are a fatal assertion.
      UTL_assert_fatal(kModule, __LINE__);
  }
}
