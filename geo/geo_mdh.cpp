// Maidenhead locator (format 19): fields of 20 x 10 degrees (letters A-R),
// squares of 2 x 1 degree (digits), subsquares of 5 x 2.5 minutes (letters
// A-X), six characters, longitude before latitude in each pair. Reference:
// the IARU locator as adopted at Brighton (1980). Accuracy: a text names
// the subsquare, a parsed text gives its south-west corner. Domain: the
// globe, with latitude 90 and longitude 180 held just inside; positions in
// radians inside the module, semicircles at its operations.
#include <cmath>

#include "geo/geo_datum.h"
#include "geo/geo_fmt.h"
#include "geo/geo_intf.h"
#include "geo/geo_utl.h"
#include "kernel/utl_bits.h"
#include "text/uni_scanf.h"

namespace {

constexpr char kModule[] = "geo_mdh";
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
// Nudge into the subsquare (a hundredth of a second of arc), so that a
// south-west corner formats back to its own subsquare.
constexpr double kNudge = 1.0 / 120000.0;
constexpr double kMaxLat = 89.99999;
constexpr double kMaxLon = 179.99999;
constexpr int kFields = 18;      // A..R
constexpr int kSubsquares = 24;  // A..X

struct MdhFormat {
  uint32_t id;
};
constexpr MdhFormat kFormats[] = {{GEO_FMT_MAIDENHEAD}};
constexpr uint8_t kTemplate[] = {8, 8, 6, 6, 8, 8};
constexpr GEO_format_texts kTexts{u"\0MH", u"%c%c%c%c%c%c", u"%c%c%c%c%c%c", u"______"};

void check_id(uint32_t id) { UTL_table_find_assert(&id, 1, kFormats, sizeof(MdhFormat), 1, kModule, __LINE__); }

char16_t add(char16_t base, int n) { return static_cast<char16_t>(base + n); }

// One coordinate: field letter, square digit and subsquare letter of x in
// field units (0..18).
void locate(double x, uint16_t* field, float* digit, uint16_t* sub) {
  const int f = static_cast<int>(x);
  const double x2 = (x - f) * 10.0;
  const int d = static_cast<int>(x2);
  *field = add(u'A', f);
  *digit = static_cast<float>(u'0' + d);
  *sub = add(u'A', static_cast<int>((x2 - d) * kSubsquares));
}

// Field units of a field letter, square digit and subsquare letter; false
// for a character outside its range.
bool unlocate(uint16_t field, float digit, uint16_t sub, double* x) {
  const int f = field - u'A';
  const int d = static_cast<int>(digit) - u'0';
  const int s = sub - u'A';
  if (f < 0 || f >= kFields || d < 0 || d > 9 || s < 0 || s >= kSubsquares) return false;
  *x = f + (d + s / static_cast<double>(kSubsquares)) / 10.0;
  return true;
}

int mdh_convert(GEO_pos_semi* position, GEO_grid_pos* grid, int direction, uint32_t id) {
  check_id(id);
  if (direction == 0) {
    const GEO_pos_rad pos = GEO_semi_to_rad(*position);
    double lat = pos.latitude * kRadToDeg + kNudge;
    double lon = pos.longitude * kRadToDeg + kNudge;
    if (lat > kMaxLat) lat = kMaxLat;
    if (lon > kMaxLon) lon = kMaxLon;
    locate(lon / 20.0 + 9.0, &grid->letter1, &grid->northing, &grid->zone);
    locate(lat / 10.0 + 9.0, &grid->letter2, &grid->easting, &grid->band);
    return 1;
  }
  double x = 0.0;
  double y = 0.0;
  if (!unlocate(grid->letter1, grid->northing, grid->zone, &x)) return 0;
  if (!unlocate(grid->letter2, grid->easting, grid->band, &y)) return 0;
  const GEO_pos_rad pos{(y - 9.0) * 10.0 * kDegToRad, (x - 9.0) * 20.0 * kDegToRad};
  return GEO_rad_to_semi(pos, position) ? 1 : 0;
}

void mdh_get_info(GEO_format_info* info, uint32_t id) {
  check_id(id);
  *info = {GEO_DATUM_WGS84, GEO_ELLIPSOID_WGS84, 1, nullptr};
}

void mdh_to_fields(const char16_t* text, GEO_entry_fields* fields, uint32_t id) {
  check_id(id);
  *fields = GEO_entry_fields{};
  GEO_split_to_fields(text, 0, 6, fields);
  GEO_set_field_labels(kTexts.labels, fields);
}

float mdh_convergence(const GEO_pos_rad*, uint32_t) { return 0.0f; }

int mdh_template_class(int index, uint32_t id) {
  check_id(id);
  return (index >= 0 && index < static_cast<int>(sizeof kTemplate)) ? kTemplate[index] : GEO_CLASS_FIXED;
}

void mdh_select(uint32_t) {}

void mdh_to_text(const GEO_pos_semi*, const GEO_grid_pos* grid, char16_t* text, int valid, uint32_t id) {
  check_id(id);
  if (!valid) {
    GEO_copy_text(text, kTexts.blank);
    return;
  }
  GEO_print(text, kTexts.print, grid->letter1, grid->letter2, static_cast<int>(grid->northing),
            static_cast<int>(grid->easting), grid->zone, grid->band);
}

void mdh_split_lengths(int* first, int* second, uint32_t id) {
  check_id(id);
  *first = 0;
  *second = 6;
}

// Six characters into the grid fields, the digits as their character codes.
int mdh_from_text(const char16_t* text, GEO_pos_semi*, GEO_grid_pos* grid, uint32_t id) {
  check_id(id);
  char16_t c[6] = {};
  if (UNI_sscanf(text, kTexts.scan, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5]) != 6) return 0;
  *grid = {c[0], c[1], c[4], c[5], static_cast<float>(c[3]), static_cast<float>(c[2])};
  return 1;
}

}  // namespace

const GEO_module_ops GEO_mdh_ops{
    &GEO_check_char_by_class, &mdh_convert,     &mdh_get_info,       &GEO_edit_step_by_class,
    &mdh_to_fields,           &mdh_convergence, &mdh_template_class, &mdh_select,
    &mdh_to_text,             &mdh_split_lengths, &mdh_from_text,    &GEO_allowed_chars_by_class,
};
