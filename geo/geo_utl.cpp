// Routines the position-format modules share: the character classes of the
// entry templates and the generic entry operations, conversion between
// semicircles and radians, normalisation, the local frame and radii of
// curvature on an ellipsoid, the Transverse Mercator convergence series, the
// isometric latitude and the Hotine oblique Mercator constants. No state.
#include "geo/geo_utl.h"

#include <cmath>
#include <numbers>

#include "geo/geo_fmt.h"
#include "geo/geo_intf.h"
#include "kernel/mth_vec.h"
#include "kernel/utl_assert.h"
#include "text/utl_cnvt.h"

namespace {

// Module name that the edit step passes to its fatal assertion.
constexpr char kModule[] = "geo_utl";
constexpr double kPi = std::numbers::pi;
constexpr double kHalfPi = std::numbers::pi / 2;
// Longest entry text a routine looks at.
constexpr int kEntryLimit = 64;

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Index of c in the class string, -1 when absent.
int class_index(const char16_t* chars, char16_t c) {
  // Class strings are zero-terminated, so the empty string of the fixed class matches nothing and
  // gives -1.
  for (int i = 0; chars[i] != 0; ++i) {
    if (chars[i] == c) return i;
  }
  return -1;
}

// Copies at most count units of src (stopping at its terminator) into a
// field of size units, terminated.
void copy_field(char16_t* dst, int size, const char16_t* src, int count) {
  // The field is always terminated, so size must be at least 1. With size 4, at most 3 units are
  // copied even when count is larger.
  int i = 0;
  for (; i < count && i < size - 1 && src[i] != 0; ++i) dst[i] = src[i];
  dst[i] = 0;
}

}  // namespace

const char16_t* const GEO_char_classes[GEO_CLASS_COUNT] = {
    u"01",                           // 0
    u"123",                          // 1
    u"012345",                       // 2
    u"0123456",                      // 3
    u"01234567",                     // 4
    u"012345678",                    // 5
    u"0123456789",                   // 6
    u"13579",                        // 7
    u"_ABCDEFGHIJKLMNOPQRSTUVWXYZ",  // 8
    u"_ABCDEFGHJKLMNOPQRSTUVWXYZ",   // 9
    u"EW",                           // 10
    u"NS",                           // 11
    u"0-",                           // 12
    u"QRVW",                         // 13
    u"",                             // 14: fixed character
    u"_ABCDEFGHJKLMNPQRSTUVWXYZ",    // 15
};

const char16_t* GEO_class_chars(int cls) {
  // A class number out of range behaves like the fixed class: it has no characters, so it gives no
  // step and no match.
  if (cls < 0 || cls >= GEO_CLASS_COUNT) return u"";
  return GEO_char_classes[cls];
}

int GEO_text_length(const char16_t* text, int limit) {
  int n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}

int GEO_check_char_by_class(int index, char16_t* entry, uint32_t id) {
  // An index at or past the end of the entry text is rejected before the template is consulted.
  if (index < 0 || index >= GEO_text_length(entry, kEntryLimit)) return 0;
  const char16_t* chars = GEO_class_chars(GEO_get_template_char(index, id));
  const char16_t c = entry[index];
  // The empty marker is judged by the class's first character. It is rejected for digit classes
  // such as class 6 "0123456789". It is accepted for the letter classes that start with '_', and
  // for the fixed class, whose string starts with its terminator.
  if (c == GEO_EMPTY_CHAR) return is_digit(chars[0]) ? 0 : 1;
  return class_index(chars, c) >= 0 ? 1 : 0;
}

char16_t GEO_class_step(char16_t c, int cls, int direction) {
  const char16_t* chars = GEO_class_chars(cls);
  const int n = GEO_text_length(chars, kEntryLimit);
  if (n == 0) return c;
  const int i = class_index(chars, c);
  // Example with class 7 "13579": '9' forward wraps to '1'. A character not in the class, such as
  // '4', has index -1, so it goes to '1' forward and to '9' backward.
  if (direction == 1) return (i < 0 || i == n - 1) ? chars[0] : chars[i + 1];
  return (i <= 0) ? chars[n - 1] : chars[i - 1];
}

// The entry text is not used; only the template class at index matters.
const char16_t* GEO_allowed_chars_by_class(int index, const char16_t*, uint32_t id) {
  return GEO_class_chars(GEO_get_template_char(index, id));
}

void GEO_split_to_fields(const char16_t* text, int first, int second, GEO_entry_fields* out) {
  out->lead1 = 0;
  out->zero1 = 0;
  out->lead2 = 0;
  out->zero2 = 0;
  const int length = GEO_text_length(text, kEntryLimit);
  // cut clamps the start of the second part to the text's end. A text shorter than first therefore
  // leaves the second field empty instead of starting beyond the terminator.
  const int cut = first < length ? first : length;
  // The field size 15 limits each part to 14 units plus the terminator.
  copy_field(out->first, 15, text, first);
  copy_field(out->second, 15, text + cut, second);
}

void GEO_set_field_labels(const char16_t* labels, GEO_entry_fields* out) {
  copy_field(out->label1, 4, labels, kEntryLimit);
  // labels holds two texts back to back, and the second begins one unit after the first one's
  // terminator. So u"\0BNG" gives an empty first label and "BNG" as the second.
  const char16_t* second = labels + GEO_text_length(labels, kEntryLimit) + 1;
  copy_field(out->label2, 6, second, kEntryLimit);
}

void GEO_edit_step_by_class(int direction, int* cursor, char16_t* entry, char16_t* copy, uint32_t id) {
  if (direction != 0 && direction != 1) UTL_assert_fatal(kModule, __LINE__);
  const int length = GEO_text_length(entry, kEntryLimit);
  if (*cursor >= 0 && *cursor < length) {
    const int cls = GEO_get_template_char(*cursor, id);
    // Direction 0 maps to the class step's forward (1), and direction 1 maps to backward, so the
    // two routines number directions oppositely.
    entry[*cursor] = GEO_class_step(entry[*cursor], cls, direction == 0 ? 1 : 0);
  }
  // The copy is refreshed even when the cursor lay outside the text and nothing changed.
  GEO_copy_text(copy, entry);
}

GEO_pos_rad GEO_semi_to_rad(const GEO_pos_semi& position) {
  GEO_pos_rad out;
  UTL_cnvt(&out, &position, UTL_ROW_POS_RADIANS, UTL_TO_UNIT);
  return out;
}

bool GEO_rad_to_semi(const GEO_pos_rad& position, GEO_pos_semi* out) {
  if (!std::isfinite(position.latitude) || !std::isfinite(position.longitude)) return false;
  if (std::fabs(position.latitude) > kHalfPi) return false;
  // The longitude is reduced into [-pi, pi] before conversion. The latitude has already passed the
  // range check and is kept as it is.
  const GEO_pos_rad in{position.latitude, MTH_norm_angle_d(position.longitude)};
  GEO_pos_semi semi;
  UTL_cnvt(&semi, &in, UTL_ROW_POS_RADIANS, UTL_TO_BASE);
  // 90 degrees is 2^30, one past the largest valid latitude.
  if (semi.latitude > GEO_MAX_LATITUDE) semi.latitude = GEO_MAX_LATITUDE;
  if (semi.latitude < -GEO_MAX_LATITUDE) semi.latitude = -GEO_MAX_LATITUDE;
  *out = semi;
  return true;
}

void GEO_normalize_pos_rad(GEO_pos_rad* position) {
  // Example: latitude 100 degrees at longitude 10 becomes 80 degrees at 190, which is then reduced
  // to -170. Only one fold is made.
  if (position->latitude > kHalfPi) {
    position->latitude = kPi - position->latitude;
    position->longitude += kPi;
  } else if (position->latitude < -kHalfPi) {
    position->latitude = -kPi - position->latitude;
    position->longitude += kPi;
  }
  position->longitude = MTH_norm_angle_d(position->longitude);
}

void GEO_local_frame(const GEO_pos_rad* position, float frame[3][3]) {
  const double sl = std::sin(position->latitude);
  const double cl = std::cos(position->latitude);
  const double so = std::sin(position->longitude);
  const double co = std::cos(position->longitude);
  // The rows are the east, north and up unit vectors in earth-centred axes; storing them as float
  // keeps about seven significant digits.
  const double rows[3][3] = {{-so, co, 0.0}, {-sl * co, -sl * so, cl}, {cl * co, cl * so, sl}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) frame[r][c] = static_cast<float>(rows[r][c]);
  }
}

void GEO_radii(float sin2_lat, const GEO_ellipsoid& ellipsoid, float* m, float* n) {
  // w2 = 1 - e^2 sin^2(lat). On the equator w = 1, so N = a and M = a(1 - e^2).
  const float w2 = 1.0f - ellipsoid.e2 * sin2_lat;
  const float w = std::sqrt(w2);
  *n = ellipsoid.a / w;
  *m = ellipsoid.a * (1.0f - ellipsoid.e2) / (w2 * w);
}

// gamma = dlon sin(lat) [1 + L^2 (1 + 3 eta^2) / 3 + L^4 (2 - t^2 + 15 e'^2 (cos^2 - sin^2)) / 15],
// L = dlon cos(lat) (Thomas's series, as the grid tables use it).
float GEO_tm_convergence(const GEO_pos_rad* position, double dlon, const GEO_ellipsoid& ellipsoid) {
  dlon = MTH_norm_angle_d(dlon);
  const double s = std::sin(position->latitude);
  const double c = std::cos(position->latitude);
  const double e2 = ellipsoid.e2;
  const double ep2 = e2 / (1.0 - e2);
  const double eta2 = ep2 * c * c;
  // At a pole cos is 0, and tan^2 is taken as 0 instead of dividing by zero. The L terms vanish
  // there anyway, because L^2 carries cos^2.
  const double t2 = c != 0.0 ? (s * s) / (c * c) : 0.0;
  // Example: dlon 0 gives gamma 0 on the central meridian. On the equator sin is 0, so gamma is 0
  // whatever dlon is.
  const double l2 = dlon * c * dlon * c;
  const double gamma =
      dlon * s * (1.0 + l2 * (1.0 + 3.0 * eta2) / 3.0 + l2 * l2 * (2.0 - t2 + 15.0 * ep2 * (c * c - s * s)) / 15.0);
  return static_cast<float>(gamma);
}

double GEO_isometric_q(double x, double e) {
  // x must lie strictly inside (-1, 1). x = 0 gives 0, and the value grows without bound towards
  // either pole.
  return 0.5 * (std::log((1.0 + x) / (1.0 - x)) - e * std::log((1.0 + e * x) / (1.0 - e * x)));
}

void GEO_hom_constants(double lat0, const GEO_ellipsoid& ellipsoid, double e, double k0, double* b,
                       double* ln_term, double* a_over_b, double* gamma0) {
  const double s = std::sin(lat0);
  const double c = std::cos(lat0);
  const double e2 = e * e;
  const double ep2 = e2 / (1.0 - e2);
  const double w = std::sqrt(1.0 - e2 * s * s);
  // n0 and m0 are the prime-vertical and meridional radii at lat0, as in GEO_radii but in double
  // precision and from the e passed in.
  const double n0 = ellipsoid.a / w;
  const double m0 = ellipsoid.a * (1.0 - e2) / (w * w * w);
  *b = std::sqrt(1.0 + ep2 * c * c * c * c);
  const double d = *b * std::sqrt(m0 * n0) / (n0 * c);
  // D = B sqrt(M0 N0) / (N0 cos lat0). When D^2 is at most 1 the root is taken as 0, so the
  // logarithm reduces to ln D.
  const double root = d * d > 1.0 ? std::sqrt(d * d - 1.0) : 0.0;
  *ln_term = std::log(d + root) - *b * GEO_isometric_q(s, e);
  *a_over_b = k0 * std::sqrt(m0 * n0);
  const double sb = s / *b;
  *gamma0 = std::atan(sb / std::sqrt(1.0 - sb * sb));
}
