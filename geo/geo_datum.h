// Geodetic reference data: the 22 ellipsoids, the 112 map datums with their
// three-parameter shifts from WGS 84, the user's choice of datum and
// ellipsoid (settings tag 4444), the user-defined datum and spheroid, the
// user grid's parameters (settings tag 4557), the ellipsoid the grid
// formats project on, and the abridged Molodensky shift between WGS 84 and
// the selected datum.
//
// The module keeps a copy of each settings record; setters write the copy
// through to the settings store at once. Readers on any thread (map drawing,
// GPS, UI) see a consistent copy; writes come from the UI thread.
// GEO_init_settings reads the copies at start-up and again whenever the
// settings store has dropped its records (system reports 111 and 112).
#pragma once
#include <cstdint>

#include "geo/geo_pos.h"

constexpr int GEO_ELLIPSOID_COUNT = 22;
constexpr int GEO_DATUM_COUNT = 112;

// Rows with a meaning of their own.
constexpr uint8_t GEO_DATUM_QATAR = 84;
constexpr uint8_t GEO_DATUM_USER = 104;
constexpr uint8_t GEO_DATUM_WGS84 = 108;
constexpr uint8_t GEO_DATUM_NONE = 109;
constexpr uint8_t GEO_ELLIPSOID_WGS84 = 18;
constexpr uint8_t GEO_ELLIPSOID_USER = 21;

// Settings tags of the two records.
constexpr uint16_t GEO_TAG_POS_SETTINGS = 4444;
constexpr uint16_t GEO_TAG_GRID_PARAMS = 4557;

// An ellipsoid as the tables keep it, in single precision: semi-major axis
// a (metres), flattening f, first eccentricity squared e^2.
struct GEO_ellipsoid {
  float a;
  float f;
  float e2;
};

// A datum row: its ellipsoid row and the translation of the geocentric
// origin from WGS 84 to the datum, in metres.
struct GEO_datum_row {
  uint8_t ellipsoid;
  uint8_t reserved[3];
  int16_t dx;
  int16_t dy;
  int16_t dz;
  uint8_t reserved2[2];
};
static_assert(sizeof(GEO_datum_row) == 12);

extern const GEO_ellipsoid GEO_ellipsoids[GEO_ELLIPSOID_COUNT];
extern const char16_t* const GEO_ellipsoid_names[GEO_ELLIPSOID_COUNT];
extern const GEO_datum_row GEO_datums[GEO_DATUM_COUNT];
extern const char16_t* const GEO_datum_names[GEO_DATUM_COUNT];

// WGS 84 as the shift uses it, in single precision.
constexpr float GEO_WGS84_A = 6378137.0f;
constexpr float GEO_WGS84_F = 0.0033528106f;

// The user datum and spheroid (offsets 0 to 23 of tag 4444). The shift is
// given local datum to WGS 84; each value is used rounded to whole metres.
struct GEO_user_datum {
  double flattening_diff;  // f(WGS 84) minus the user's f, times 10^4
  float axis_diff;         // 6378137 minus the user's a, metres
  float dx;
  float dy;
  float dz;
};
static_assert(sizeof(GEO_user_datum) == 24);

// Record of tag 4444 (32 bytes).
struct GEO_pos_settings {
  GEO_user_datum user;
  uint8_t datum;      // row of GEO_datums
  uint8_t ellipsoid;  // row of GEO_ellipsoids
  uint8_t reserved[6];
};
static_assert(sizeof(GEO_pos_settings) == 32);
static_assert(offsetof(GEO_pos_settings, datum) == 24);

// Record of tag 4557 (80 bytes): the user grid (format 27).
struct GEO_grid_params {
  uint8_t projection;  // 0 TM, 1 Lambert conformal conic, 2 Hotine oblique Mercator, 3 stereographic
  uint8_t variant;
  uint8_t reserved[6];
  double false_easting;     // metres
  double false_northing;    // metres
  double scale;
  double central_meridian;  // radians
  uint8_t params[40];       // projection-specific
};
static_assert(sizeof(GEO_grid_params) == 80);
static_assert(offsetof(GEO_grid_params, params) == 40);

// Reads both records from the settings store into the module's copies,
// creating a missing record (or one of the wrong size) with its defaults
// and repairing a datum or ellipsoid row beyond the tables. Runs at
// start-up, and again after the store dropped its records (reports 111 and
// 112). Before the first call the copies hold the defaults.
void GEO_init_settings();
// The geodesy start hook: selects the position format of the system
// settings, so its module loads its projection ellipsoid.
void GEO_start();

// Bytes 24 and 25 of the position settings.
uint8_t GEO_get_datum();
uint8_t GEO_get_ellipsoid();
// Offsets 0 to 23 of the position settings.
void GEO_get_user_datum(GEO_user_datum* out);
// The user grid: the defaults, overlaid by the stored header (bytes 0-39)
// and the projection-specific bytes the projection and variant use.
void GEO_get_grid_params(GEO_grid_params* out);

// Selects a datum row: stores it, then (unless GEO_keeps_ellipsoid holds
// for the format) also the datum's own ellipsoid, selects the format again
// and tells the GPS position record. A row beyond the table is a fatal
// assertion of "geo_utl".
void GEO_set_datum(uint8_t datum, uint32_t format_id);
// Selects an ellipsoid row: stores it, selects the format again and tells
// the GPS position record. A row beyond the table is a fatal assertion.
void GEO_set_ellipsoid(uint8_t ellipsoid, uint32_t format_id);
// What GEO_set_datum and GEO_set_ellipsoid call last to tell the GPS
// position record that the map datum changed (its PVT_datum_changed); none
// until the position record installs it.
void GEO_set_datum_changed_hook(void (*hook)());

// The ellipsoid the grid formats project on: the user spheroid for datum
// "User" (or a datum whose own ellipsoid is the user spheroid), otherwise
// the datum's own ellipsoid.
void GEO_get_proj_ellipsoid(GEO_ellipsoid* out);
// The user spheroid from the user datum values (e^2 = 2f - f^2).
GEO_ellipsoid GEO_user_spheroid(const GEO_user_datum& user);

// WGS 84 to the selected datum and back (abridged Molodensky); in and out
// may be the same. Both directions take the local ellipsoid by the same
// rule, so a round trip closes within the method's error (about 1.5 m up to
// 80 degrees of latitude).
void GEO_datum_shift(const GEO_pos_rad* in, GEO_pos_rad* out);
void GEO_datum_to_wgs84(const GEO_pos_rad* in, GEO_pos_rad* out);
