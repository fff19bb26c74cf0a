// What a position-format module provides: the twelve operations of its
// rows in the format table, and the per-format texts the modules keep.
// Only the format interface (geo_intf) and the modules themselves use this;
// the rest of the program calls the functions of geo/geo_intf.h.
#pragma once
#include <cstdint>

#include "geo/geo_pos.h"

struct GEO_module_ops {
  // 1 when the character at index of the entry text is acceptable.
  int (*check_char)(int index, char16_t* entry, uint32_t id);
  // Direction 0: grid coordinates of the position; 1: position of the grid
  // coordinates. 1 when the result is valid, 0 out of the format's range.
  int (*convert)(GEO_pos_semi* position, GEO_grid_pos* grid, int direction, uint32_t id);
  void (*get_info)(GEO_format_info* info, uint32_t id);
  // Direction 0 next character, 1 previous, at the cursor; copies the
  // entry text into copy afterwards.
  void (*edit_step)(int direction, int* cursor, char16_t* entry, char16_t* copy, uint32_t id);
  void (*to_fields)(const char16_t* text, GEO_entry_fields* fields, uint32_t id);
  float (*convergence)(const GEO_pos_rad* position, uint32_t id);
  int (*template_class)(int index, uint32_t id);
  void (*select)(uint32_t id);
  // Writes the text of the position (degree formats) or of the grid
  // coordinates (grid formats); the blank text when valid is 0.
  void (*to_text)(const GEO_pos_semi* position, const GEO_grid_pos* grid, char16_t* text, int valid,
                  uint32_t id);
  void (*split_lengths)(int* first, int* second, uint32_t id);
  // Parses into the position (degree formats) or the grid coordinates; 0
  // when the text does not scan or is out of the format's range.
  int (*from_text)(const char16_t* text, GEO_pos_semi* position, GEO_grid_pos* grid, uint32_t id);
  const char16_t* (*allowed_chars)(int index, const char16_t* entry, uint32_t id);
};

// A row of the format table: the format id (its low byte is the search key)
// and the operations of its module.
struct GEO_format_row {
  uint32_t id;
  const GEO_module_ops* ops;
};

// The built modules.
extern const GEO_module_ops GEO_deg_ops;   // degrees: 0, 1, 2, 18, 40
extern const GEO_module_ops GEO_utm_ops;   // Transverse Mercator family: 3, 4, 37, 31, 32, 30, 22, 24, 27, 26, 34, 42
extern const GEO_module_ops GEO_mgrs_ops;  // MGRS: 20
extern const GEO_module_ops GEO_mdh_ops;   // Maidenhead: 19

// The format table, in table order.
extern const GEO_format_row GEO_format_ops[38];
// The row of a format id, or null.
const GEO_format_row* GEO_find_format(uint32_t id);

// The texts of one format: the labels of its two display parts (two
// consecutive terminated texts), its print and scan formats and its blank
// text, which has the length of a formatted text with '_' in every editable
// position.
struct GEO_format_texts {
  const char16_t* labels;
  const char16_t* print;
  const char16_t* scan;
  const char16_t* blank;
};

// Copies a text (bounded by GEO_TEXT_SIZE).
void GEO_copy_text(char16_t* out, const char16_t* text);
// The program's print engine into a format text of GEO_TEXT_SIZE units.
int GEO_print(char16_t* text, const char16_t* format, ...);
