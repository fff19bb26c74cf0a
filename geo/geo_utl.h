// Routines the position-format modules share: the character classes and
// entry routines of the position-entry field, position normalisation and
// conversion between semicircles and radians, the local east-north-up frame,
// the radii of curvature, the Transverse Mercator grid convergence, the
// isometric latitude, the Hotine oblique Mercator constants, and the
// projection ellipsoid a grid module keeps.
#pragma once
#include <cstdint>
#include <mutex>

#include "geo/geo_datum.h"
#include "geo/geo_pos.h"

// ---- character classes and entry routines -------------------------------------

constexpr int GEO_CLASS_COUNT = 16;
// The characters of each class of the entry templates.
extern const char16_t* const GEO_char_classes[GEO_CLASS_COUNT];
// The character of an empty entry position.
constexpr char16_t GEO_EMPTY_CHAR = 30;

// The class string of a class number (the empty text for a class without one).
const char16_t* GEO_class_chars(int cls);
// The character at index acceptable by the class of the format's template:
// it occurs in the class string; GEO_EMPTY_CHAR only where the class does
// not begin with a digit.
int GEO_check_char_by_class(int index, char16_t* entry, uint32_t id);
// The next (direction 1) or previous (any other direction) character of the
// class string, wrapping; the first (last) one for a character not in it.
char16_t GEO_class_step(char16_t c, int cls, int direction);
// The class string of the template class at index.
const char16_t* GEO_allowed_chars_by_class(int index, const char16_t* entry, uint32_t id);
// Lead characters 0, then the two parts of the text by their lengths.
void GEO_split_to_fields(const char16_t* text, int first, int second, GEO_entry_fields* out);
// Copies the two consecutive label texts into the record.
void GEO_set_field_labels(const char16_t* labels, GEO_entry_fields* out);
// The generic edit step of grid formats: the character at the cursor
// becomes the next (0) or previous (1) one of its class; another direction
// is a fatal assertion of "geo_utl".
void GEO_edit_step_by_class(int direction, int* cursor, char16_t* entry, char16_t* copy, uint32_t id);
// Length of a wide text, at most limit.
int GEO_text_length(const char16_t* text, int limit = GEO_TEXT_SIZE);

// ---- positions ------------------------------------------------------------------

// Semicircles to radians (unit-conversion row 23).
GEO_pos_rad GEO_semi_to_rad(const GEO_pos_semi& position);
// Radians to semicircles; false (out unchanged) when a coordinate is not a
// number or the latitude lies beyond 90 degrees. A latitude of 90 degrees
// becomes GEO_MAX_LATITUDE; a longitude of 180 degrees becomes -2^31.
bool GEO_rad_to_semi(const GEO_pos_rad& position, GEO_pos_semi* out);
// A latitude beyond a pole folds back over it with the longitude turned by
// pi; then the longitude is reduced into [-pi, pi].
void GEO_normalize_pos_rad(GEO_pos_rad* position);
// Rows east, north and up of the local frame at the position.
void GEO_local_frame(const GEO_pos_rad* position, float frame[3][3]);
// Meridional (M) and prime-vertical (N) radii of curvature, single precision.
void GEO_radii(float sin2_lat, const GEO_ellipsoid& ellipsoid, float* m, float* n);
// Grid convergence of the Transverse Mercator at the position, dlon the
// longitude difference from the central meridian (reduced into [-pi, pi]).
float GEO_tm_convergence(const GEO_pos_rad* position, double dlon, const GEO_ellipsoid& ellipsoid);
// Isometric latitude term for x = sin(latitude) and eccentricity e.
double GEO_isometric_q(double x, double e);
// Constants of the Hotine oblique Mercator at the latitude of the centre.
void GEO_hom_constants(double lat0, const GEO_ellipsoid& ellipsoid, double e, double k0, double* b,
                       double* ln_term, double* a_over_b, double* gamma0);

// ---- the projection ellipsoid of a grid module -----------------------------------

// Written when a format is selected (UI thread), read by every thread that
// formats positions: each conversion takes one consistent copy.
class GEO_proj_ellipsoid {
 public:
  GEO_ellipsoid get() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return value_;
  }
  void set(const GEO_ellipsoid& value) {
    std::lock_guard<std::mutex> hold(mutex_);
    value_ = value;
  }

 private:
  mutable std::mutex mutex_;
  GEO_ellipsoid value_ = GEO_ellipsoids[GEO_ELLIPSOID_WGS84];
};
