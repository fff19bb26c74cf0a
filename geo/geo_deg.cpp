// Degree formats: latitude and longitude as hemisphere letter and degrees
// (0), degrees and minutes (1), degrees, minutes and seconds (2), and the
// single coordinates of format 18 (longitude) and 40 (latitude). No grid:
// convert answers 1, convergence 0, select does nothing. Domain: latitude
// -90..90, longitude -180..180 degrees; positions in semicircles. Accuracy:
// the last printed digit (0.00001 degree, 0.001 minute, 0.1 second).
//
// The hemisphere letters are the first characters of the UI texts
// TXT_N_STR, TXT_S_STR, TXT_E_STR and TXT_W_STR, in printing and parsing.
#include <cmath>
#include <cstdint>

#include "geo/geo_fmt.h"
#include "geo/geo_intf.h"
#include "geo/geo_utl.h"
#include "kernel/utl_bits.h"
#include "text/txt_text.h"
#include "text/uni_scanf.h"

namespace {

constexpr char kModule[] = "geo_deg";

// Text ids of the hemisphere letters.
constexpr uint32_t kTextN = 7944;
constexpr uint32_t kTextS = 579;
constexpr uint32_t kTextE = 231;
constexpr uint32_t kTextW = 741;

constexpr double kDegPerSemi = 180.0 / 2147483648.0;
constexpr double kSemiPerDeg = 2147483648.0 / 180.0;
constexpr int64_t kSemiHalfCircle = 0x80000000LL;
// Half of the last printed unit, added before truncating: 0.001 minute, 0.1 second.
constexpr double kHalfMilliMinute = 1.0 / 120000.0;
constexpr double kHalfDeciSecond = 1.0 / 72000.0;

struct DegFormat {
  uint32_t id;
  const char16_t* print;
  const char16_t* scan;
  const char16_t* blank;
  int split1;
  int split2;
  const uint8_t* templ;
  int templ_length;
  int conversions;  // assignments a complete scan makes
  int lon_start;    // index of the longitude's hemisphere letter, -1 without a longitude
};

constexpr uint8_t kTemplate0[] = {11, 14, 5, 6, 14, 6, 6, 6, 6, 6, 14, 14, 10, 0, 6, 6, 14, 6, 6, 6, 6, 6, 14, 14};
constexpr uint8_t kTemplate1[] = {11, 14, 5, 6, 14, 14, 2, 6, 14, 6, 6, 6, 14,
                                  10, 0,  6, 6, 14, 14, 2, 6, 14, 6, 6, 6, 14};
constexpr uint8_t kTemplate2[] = {11, 14, 5, 6, 14, 14, 2, 6, 14, 2, 6, 14, 6, 14,
                                  10, 0,  6, 6, 14, 14, 2, 6, 14, 2, 6, 14, 6, 14};
constexpr uint8_t kTemplate18[] = {10, 6, 6, 6, 14, 14, 2, 6, 14, 6, 6, 6, 14};
constexpr uint8_t kTemplate40[] = {11, 14, 5, 6, 14, 2, 6, 14, 6, 6, 6, 14};

const DegFormat kFormats[] = {
    {0, u"%c %08.5lf\u00B0 %c%09.5lf\u00B0 ", u"%c%*c%8lf%*c%*c%c%9lf%*c%*c",
     u"_ __._____\u00B0 ____._____\u00B0 ", 12, 12, kTemplate0, sizeof kTemplate0, 4, 12},
    {1, u"%c %02d\u00B0 %06.3lf'%c%03d\u00B0 %06.3lf'", u"%c%*c%2d%*c%*c%6lf%*c%c%3d%*c%*c%6lf%*c",
     u"_ __\u00B0 __.___'____\u00B0 __.___'", 13, 13, kTemplate1, sizeof kTemplate1, 6, 13},
    {2, u"%c %02d\u00B0 %02d'%04.1lf\"%c%03d\u00B0 %02d'%04.1lf\"",
     u"%c%*c%2d%*c%*c%2d%*c%4lf%*c%c%3d%*c%*c%2d%*c%4lf%*c", u"_ __\u00B0 __'__._\"____\u00B0 __'__._\"", 14, 14,
     kTemplate2, sizeof kTemplate2, 8, 14},
    {18, u"%c%03d\u00B0 %06.3lf'", u"%c%3d%*c%*c%6lf%*c", u"____\u00B0 __.___'", 12, 0, kTemplate18,
     sizeof kTemplate18, 3, 0},
    {40, u"%c %02d\u00B0 %06.3lf'", u"%c%*c%2d%*c%6lf%*c", u"____\u00B0 __.___'", 12, 0, kTemplate40,
     sizeof kTemplate40, 3, -1},
};
constexpr int kFormatCount = sizeof kFormats / sizeof kFormats[0];

const DegFormat& format_of(uint32_t id) {
  return kFormats[UTL_table_find_assert(&id, 1, kFormats, sizeof(DegFormat), kFormatCount, kModule, __LINE__)];
}

// First character of a hemisphere text, the English letter when it is empty.
char16_t letter(uint32_t text_id, char16_t fallback) {
  const char16_t* t = TXT_get_text(text_id);
  return (t != nullptr && t[0] != 0) ? t[0] : fallback;
}

// Whole degrees and minutes (to 0.001 minute), rounded: 59.9996 minutes
// carry into the degrees.
void to_deg_min(double deg, int* whole, double* minutes) {
  const double v = deg + kHalfMilliMinute;
  *whole = static_cast<int>(v);
  *minutes = std::trunc((v - *whole) * 60000.0) * 0.001;
}

// Whole degrees, whole minutes and seconds (to 0.1 second), rounded.
void to_deg_min_sec(double deg, int* whole, int* minutes, double* seconds) {
  const double v = deg + kHalfDeciSecond;
  *whole = static_cast<int>(v);
  const double m = (v - *whole) * 60.0;
  *minutes = static_cast<int>(m);
  *seconds = std::trunc((m - *minutes) * 600.0) * 0.1;
}

// Degrees to semicircles, truncated toward zero. A latitude of 90 degrees
// becomes the largest valid latitude, a longitude of 180 degrees -2^31.
int32_t lat_to_semi(double deg, bool negative) {
  int64_t v = static_cast<int64_t>(deg * kSemiPerDeg);
  if (v > GEO_MAX_LATITUDE) v = GEO_MAX_LATITUDE;
  return static_cast<int32_t>(negative ? -v : v);
}

int32_t lon_to_semi(double deg, bool negative) {
  const int64_t v = static_cast<int64_t>(deg * kSemiPerDeg);
  if (v >= kSemiHalfCircle) return INT32_MIN;
  return static_cast<int32_t>(negative ? -v : v);
}

bool good_minutes(double m) { return std::isfinite(m) && m >= 0.0 && m < 60.0; }

// ---- operations -----------------------------------------------------------------

int deg_convert(GEO_pos_semi*, GEO_grid_pos*, int, uint32_t) { return 1; }

void deg_get_info(GEO_format_info* info, uint32_t id) {
  format_of(id);
  *info = {GEO_DATUM_WGS84, GEO_ELLIPSOID_WGS84, 1, nullptr};
}

float deg_convergence(const GEO_pos_rad*, uint32_t) { return 0.0f; }

void deg_select(uint32_t) {}

int deg_template_class(int index, uint32_t id) {
  const DegFormat& f = format_of(id);
  return (index >= 0 && index < f.templ_length) ? f.templ[index] : GEO_CLASS_FIXED;
}

void deg_split_lengths(int* first, int* second, uint32_t id) {
  const DegFormat& f = format_of(id);
  *first = f.split1;
  *second = f.split2;
}

// Works on the magnitudes with the hemisphere letters; -2^31 (180 degrees
// west) is taken as 2^31 - 1. Degrees stay in double precision: the older
// single-precision rounding lost up to 0.76 of the last printed digit at
// longitudes beyond 128 degrees, so a printed text no longer parsed back
// within half a digit of the position.
void deg_to_text(const GEO_pos_semi* position, const GEO_grid_pos*, char16_t* text, int, uint32_t id) {
  const DegFormat& f = format_of(id);
  const int64_t lat = position->latitude;
  const int64_t lon = position->longitude;
  const char16_t lat_h = lat < 0 ? letter(kTextS, u'S') : letter(kTextN, u'N');
  const char16_t lon_h = lon < 0 ? letter(kTextW, u'W') : letter(kTextE, u'E');
  const int64_t lat_mag = lat < 0 ? -lat : lat;
  const int64_t lon_mag = lon == INT32_MIN ? INT32_MAX : (lon < 0 ? -lon : lon);
  if (lat_mag > GEO_MAX_LATITUDE) {
    GEO_copy_text(text, f.blank);
    return;
  }
  const double lat_deg = static_cast<double>(lat_mag) * kDegPerSemi;
  const double lon_deg = static_cast<double>(lon_mag) * kDegPerSemi;
  switch (id & 0xFF) {
    case GEO_FMT_DEG:
      GEO_print(text, f.print, lat_h, lat_deg, lon_h, lon_deg);
      break;
    case GEO_FMT_DEG_MIN: {
      int d1, d2;
      double m1, m2;
      to_deg_min(lat_deg, &d1, &m1);
      to_deg_min(lon_deg, &d2, &m2);
      GEO_print(text, f.print, lat_h, d1, m1, lon_h, d2, m2);
      break;
    }
    case GEO_FMT_DEG_MIN_SEC: {
      int d1, d2, m1, m2;
      double s1, s2;
      to_deg_min_sec(lat_deg, &d1, &m1, &s1);
      to_deg_min_sec(lon_deg, &d2, &m2, &s2);
      GEO_print(text, f.print, lat_h, d1, m1, s1, lon_h, d2, m2, s2);
      break;
    }
    case GEO_FMT_LON_ONLY: {
      int d;
      double m;
      to_deg_min(lon_deg, &d, &m);
      GEO_print(text, f.print, lon_h, d, m);
      break;
    }
    default: {  // GEO_FMT_LAT_ONLY
      int d;
      double m;
      to_deg_min(lat_deg, &d, &m);
      GEO_print(text, f.print, lat_h, d, m);
      break;
    }
  }
}

// Parses with the scan format. Text that does not scan completely, a
// hemisphere letter that is not one of the pair, a negative number, minutes
// or seconds of 60 or more, or an angle beyond 90 degrees of latitude or 180
// degrees of longitude answers 0.
int deg_from_text(const char16_t* text, GEO_pos_semi* position, GEO_grid_pos*, uint32_t id) {
  const DegFormat& f = format_of(id);
  const char16_t n = letter(kTextN, u'N');
  const char16_t s = letter(kTextS, u'S');
  const char16_t e = letter(kTextE, u'E');
  const char16_t w = letter(kTextW, u'W');
  char16_t h1 = 0;
  char16_t h2 = e;
  int d1 = 0, d2 = 0, m1 = 0, m2 = 0;
  double lat = 0.0, lon = 0.0, x1 = 0.0, x2 = 0.0;
  int got = 0;
  switch (id & 0xFF) {
    case GEO_FMT_DEG:
      got = UNI_sscanf(text, f.scan, &h1, &lat, &h2, &lon);
      break;
    case GEO_FMT_DEG_MIN:
      got = UNI_sscanf(text, f.scan, &h1, &d1, &x1, &h2, &d2, &x2);
      if (!good_minutes(x1) || !good_minutes(x2)) return 0;
      lat = d1 + x1 / 60.0;
      lon = d2 + x2 / 60.0;
      break;
    case GEO_FMT_DEG_MIN_SEC:
      got = UNI_sscanf(text, f.scan, &h1, &d1, &m1, &x1, &h2, &d2, &m2, &x2);
      if (!good_minutes(x1) || !good_minutes(x2) || m1 < 0 || m1 >= 60 || m2 < 0 || m2 >= 60) return 0;
      lat = d1 + m1 / 60.0 + x1 / 3600.0;
      lon = d2 + m2 / 60.0 + x2 / 3600.0;
      break;
    case GEO_FMT_LON_ONLY:
      got = UNI_sscanf(text, f.scan, &h2, &d2, &x2);
      if (!good_minutes(x2)) return 0;
      h1 = n;
      lon = d2 + x2 / 60.0;
      break;
    default:  // GEO_FMT_LAT_ONLY
      got = UNI_sscanf(text, f.scan, &h1, &d1, &x1);
      if (!good_minutes(x1)) return 0;
      h2 = e;
      lat = d1 + x1 / 60.0;
      break;
  }
  if (got != f.conversions) return 0;
  if (d1 < 0 || d2 < 0 || !std::isfinite(lat) || !std::isfinite(lon) || lat < 0.0 || lon < 0.0) return 0;
  if (lat > 90.0 || lon > 180.0) return 0;
  if ((h1 != n && h1 != s) || (h2 != e && h2 != w)) return 0;
  position->latitude = lat_to_semi(lat, h1 == s);
  position->longitude = lon_to_semi(lon, h2 == w);
  return 1;
}

// ---- entry rules ------------------------------------------------------------------
// The longitude's hundreds digit (L + 1) takes '0' or '1'; with '1' the
// tens digit (L + 2) stays within '0'..'7' and a longitude above 179
// degrees becomes 179.

bool is_lon_hundreds(const DegFormat& f, int index) { return f.lon_start >= 0 && index == f.lon_start + 1; }

bool is_lon_tens(const DegFormat& f, int index) { return f.lon_start >= 0 && index == f.lon_start + 2; }

// With hundreds '1' and tens '8' or '9', the longitude becomes 179.
void limit_lon(const DegFormat& f, char16_t* entry) {
  const int tens = f.lon_start + 2;
  if (GEO_text_length(entry) <= tens + 1) return;
  if (entry[tens - 1] == u'1' && (entry[tens] == u'8' || entry[tens] == u'9')) {
    entry[tens] = u'7';
    entry[tens + 1] = u'9';
  }
}

bool hundreds_is_one(const DegFormat& f, const char16_t* entry) {
  const int h = f.lon_start + 1;
  return GEO_text_length(entry) > h && entry[h] == u'1';
}

int deg_check_char(int index, char16_t* entry, uint32_t id) {
  const DegFormat& f = format_of(id);
  if (index < 0 || index >= GEO_text_length(entry)) return 0;
  const char16_t c = entry[index];
  if (is_lon_hundreds(f, index)) {
    if (c != u'0' && c != u'1') return 0;
    limit_lon(f, entry);
    return 1;
  }
  if (is_lon_tens(f, index) && hundreds_is_one(f, entry)) return (c >= u'0' && c <= u'7') ? 1 : 0;
  return GEO_check_char_by_class(index, entry, id);
}

void deg_edit_step(int direction, int* cursor, char16_t* entry, char16_t* copy, uint32_t id) {
  const DegFormat& f = format_of(id);
  const int i = *cursor;
  if (i >= 0 && i < GEO_text_length(entry)) {
    char16_t& c = entry[i];
    if (is_lon_hundreds(f, i)) {
      c = c == u'1' ? u'0' : u'1';
      limit_lon(f, entry);
    } else if (is_lon_tens(f, i) && hundreds_is_one(f, entry)) {
      if (direction == 0) c = (c >= u'0' && c < u'7') ? static_cast<char16_t>(c + 1) : u'0';
      else c = (c > u'0' && c <= u'7') ? static_cast<char16_t>(c - 1) : u'7';
    } else {
      c = GEO_class_step(c, deg_template_class(i, id), direction == 0 ? 1 : 0);
    }
  }
  GEO_copy_text(copy, entry);
}

const char16_t* deg_allowed_chars(int index, const char16_t* entry, uint32_t id) {
  const DegFormat& f = format_of(id);
  if (is_lon_tens(f, index) && hundreds_is_one(f, entry)) return u"01234567";
  return GEO_class_chars(deg_template_class(index, id));
}

// The hemisphere letter of each part is its lead character; the rest of
// the part goes into the text field.
void deg_to_fields(const char16_t* text, GEO_entry_fields* fields, uint32_t id) {
  const DegFormat& f = format_of(id);
  *fields = GEO_entry_fields{};
  const int length = GEO_text_length(text);
  auto part = [&](int start, int count, char16_t* lead, char16_t* field) {
    if (count <= 0 || start >= length) return;
    *lead = text[start];
    int k = 0;
    for (int i = start + 1; i < start + count && i < length && k < 14; ++i) field[k++] = text[i];
    field[k] = 0;
  };
  part(0, f.split1, &fields->lead1, fields->first);
  part(f.split1, f.split2, &fields->lead2, fields->second);
}

}  // namespace

const GEO_module_ops GEO_deg_ops{
    &deg_check_char, &deg_convert,        &deg_get_info,  &deg_edit_step,
    &deg_to_fields,  &deg_convergence,    &deg_template_class,
    &deg_select,     &deg_to_text,        &deg_split_lengths,
    &deg_from_text,  &deg_allowed_chars,
};
