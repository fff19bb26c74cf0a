// The position types of geodesy and the records the position formats share:
// a position in semicircles (map data, settings, UI) and in radians (GPS
// fixes, all geodetic arithmetic), the grid form of a position, a format's
// datum information and the record of the position-entry field.
#pragma once
#include <cstddef>
#include <cstdint>

// Position in semicircles: 2^31 units are 180 degrees. A latitude is valid
// when its magnitude is at most GEO_MAX_LATITUDE; 0x80000000 is -180 degrees.
struct GEO_pos_semi {
  int32_t latitude;
  int32_t longitude;
};
// Position in radians: latitude, then longitude.
struct GEO_pos_rad {
  double latitude;
  double longitude;
};

constexpr int32_t GEO_MAX_LATITUDE = 0x3FFFFFFF;

// Grid coordinates of a position: the MGRS square letters, the zone (or a
// grid's first letter) and the band (or its second letter), easting and
// northing in whole metres or the format's own numbers. GEO_OUT_OF_RANGE in
// either float marks a coordinate outside the format's range; an unset
// letter is GEO_NO_LETTER.
struct GEO_grid_pos {
  uint16_t letter1;
  uint16_t letter2;
  uint16_t zone;
  uint16_t band;
  float easting;
  float northing;
};
static_assert(sizeof(GEO_grid_pos) == 16);

constexpr float GEO_OUT_OF_RANGE = 1.0e25f;
constexpr uint16_t GEO_NO_LETTER = u'_';

// What a format says about its datum: the datum and ellipsoid rows it
// starts with, whether the user may choose another datum (1) or the format
// fixes it (0), and the name of the fixed datum (null when selectable).
struct GEO_format_info {
  uint32_t default_datum;
  uint32_t default_ellipsoid;
  uint32_t datum_selectable;
  const char16_t* fixed_datum_name;
};

// The position-entry record: the lead characters of the two parts (the
// hemisphere letters of degree formats, else 0), the two parts' texts and
// the two labels of the format, as UTF-16 units at fixed offsets.
struct GEO_entry_fields {
  char16_t lead1;
  char16_t zero1;
  char16_t lead2;
  char16_t zero2;
  char16_t first[15];
  char16_t second[15];
  char16_t label1[4];
  char16_t label2[6];
};
static_assert(offsetof(GEO_entry_fields, first) == 4 * 2);
static_assert(offsetof(GEO_entry_fields, second) == 19 * 2);
static_assert(offsetof(GEO_entry_fields, label1) == 34 * 2);
static_assert(offsetof(GEO_entry_fields, label2) == 38 * 2);

// Units a formatted position needs, terminator included; every text buffer
// given to the formatting calls holds at least this many.
constexpr int GEO_TEXT_SIZE = 30;
