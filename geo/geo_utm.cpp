// The UTM family of position formats: UTM with its polar companion UPS (26),
// the British grid with its square letters (3), German Gauss-Krueger (4),
// Irish Transverse Mercator (37), Finnish KKJ (31), Swedish RT 90 (22) and
// its parameters on WGS 84 (32), Qatar (30), Taiwan TM2 (24), South African
// Lo zones (34), SWEREF 99 TM (42), the Transverse Mercator user grid (27),
// and all slots of MGRS (20) but its conversion. Reference: each grid's
// published definition; projection in geo_tm.cpp. Accuracy: 1 m inside each
// grid's area. Domain: per row below; positions in semicircles or radians,
// grid coordinates in whole metres.
//
// Each row's false northing is already reduced by the meridian arc from the
// equator to the grid's latitude of origin (scaled by k0), so the
// projection always runs from the equator.
#include <cmath>
#include <cstring>
#include <numbers>

#include "geo/geo_fmt.h"
#include "geo/geo_intf.h"
#include "geo/geo_tm.h"
#include "geo/geo_utl.h"
#include "geo/geo_utm.h"
#include "kernel/mth_vec.h"
#include "kernel/utl_bits.h"
#include "text/uni_scanf.h"

namespace {

// Module name that format_of passes, with the line, to the table search.
constexpr char kModule[] = "geo_utm";
constexpr double kPi = std::numbers::pi;
constexpr double kDegToRad = kPi / 180.0;
constexpr double kRadToDeg = 180.0 / kPi;

// UTM: scale, false easting, false northing of the southern hemisphere.
constexpr double kUtmK0 = 0.9996;
// Added to x in every UTM zone; GEO_utm_inverse removes it.
constexpr double kUtmFalseEasting = 500000.0;
// Added only to southern northings, so that they stay positive. GEO_utm_inverse removes it for
// bands below 'N'.
constexpr double kUtmFalseNorthingSouth = 10000000.0;
// UPS takes over beyond these latitudes (degrees).
constexpr double kUpsNorth = 84.0;
constexpr double kUpsSouth = -80.0;
// Qatar National Grid: false northing less the arc to 24 deg 27' N, on the
// International ellipsoid; the second value serves other datums.
constexpr double kQatarNorthingQatar = 2405140.0;
// The current datum chooses between the two constants in both directions: tm_forward subtracts the
// chosen one and tm_inverse adds it back.
constexpr double kQatarNorthingOther = 2405104.0;
// German zones 0..5 (central meridians 0 to 15 degrees east).
constexpr int kGermanLastZone = 5;
// South African Lo zones: odd central meridians 15 to 33 degrees east.
constexpr int kSaFirstZone = 15;
// Only odd zones occur: sa_zone raises even degrees to odd ones, and tm_inverse rejects even zone
// numbers.
constexpr int kSaLastZone = 33;
// British grid: the 500 km and 100 km square letters, row 0 at the bottom.
constexpr char16_t kBritishLetters[] = u"VWXYZQRSTULMNOPFGHJKABCDE";
// Together with the northing limit this gives an area 1000 km by 1500 km, two 500 km squares east
// and three north. Outside it british_letters gives no letters.
constexpr double kBritishMaxEasting = 1000000.0;
constexpr double kBritishMaxNorthing = 1500000.0;

// One row per format, found by id; the low byte of id selects the behaviour in the switches below.
// max_easting and max_northing bound the rounded grid values, and split1 and split2 are the
// lengths of the two entry fields. conversions must equal the count the scan returns. datum,
// ellipsoid, selectable and name_datum fill the format info.
struct UtmFormat {
  uint32_t id;
  double k0;
  float max_easting;
  float max_northing;
  double central_meridian;  // radians
  double false_easting;
  double false_northing;
  GEO_format_texts texts;
  const uint8_t* templ;
  int templ_length;
  int split1;
  int split2;
  int conversions;  // assignments a complete scan makes
  uint8_t datum;
  uint8_t ellipsoid;
  uint8_t selectable;
  uint8_t name_datum;  // row whose name is the fixed datum's name
};

// Each entry is the template class of one entry character: 6 is a digit, 9 and 15 are letters, 14
// is fixed. kT3 has 13 entries, one per character of "__ __________", which is its templ_length.
constexpr uint8_t kT3[] = {9, 9, 14, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};
constexpr uint8_t kT14[] = {6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};
constexpr uint8_t kTSwedish[] = {14, 14, 6, 6, 6, 6, 6, 6, 6, 14, 14, 6, 6, 6, 6, 6, 6, 6};
constexpr uint8_t kT20[] = {3, 6, 15, 14, 9, 9, 14, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};
constexpr uint8_t kT27[] = {14, 6, 6, 6, 6, 6, 6, 6, 6, 14, 6, 6, 6, 6, 6, 6, 6, 6};
constexpr uint8_t kT26[] = {3, 6, 14, 15, 14, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};
constexpr uint8_t kT34[] = {1, 7, 14, 14, 12, 6, 6, 6, 6, 6, 6, 14, 6, 6, 6, 6, 6, 6, 6};
constexpr uint8_t kT42[] = {14, 6, 6, 6, 6, 6, 6, 6, 14, 6, 6, 6, 6, 6, 6, 6};

// The columns follow UtmFormat, and the row order does not matter because format_of searches by
// id. row_projection replaces the user grid's zero scale and origin from the settings. tm_forward
// and tm_inverse replace the central meridians of the zone formats by their zone's.
const UtmFormat kFormats[] = {
    {3, 0.9996012717, 99999.5f, 99999.5f, -0.03490658503988667, 400000.0, -5527064.0,
     {u"\0BNG", u"%c%c %05d%05d", u"%c%c%*c%5d%5d", u"__ __________"}, kT3, 13, 8, 5, 4,
     77, 0, 0, 77},
    {4, 1.0, 999999.5f, 9999999.0f, 0.0, 500000.0, 0.0,
     {u"\0GK", u"%01d%06d%07d", u"%1d%6d%7d", u"______________"}, kT14, 14, 7, 7, 3, 79, 3, 0,
     79},
    {37, 0.99982, 9999999.0f, 9999999.0f, -0.13962634015954667, 600000.0, -5179198.0,
     {u"\0ITM", u"%07d%07d", u"%7d%7d", u"______________"}, kT14, 14, 7, 7, 2, 108, 18, 1, 0},
    {31, 1.0, 9999999.0f, 9999999.0f, 0.47123889803847, 3500000.0, 0.0,
     {u"KKJ\0" u"27", u"%07d%07d", u"%7d%7d", u"______________"}, kT14, 14, 7, 7, 2, 31, 14, 0,
     31},
    {32, 1.0000056, 9999999.0f, 9999999.0f, 0.27587162849212993, 1500064.2, -667.7,
     {u"\0SG", u"X %07dY %07d", u"%*c%*c%7d%*c%*c%7d", u"X _______Y _______"}, kTSwedish, 18, 9,
     9, 2, 108, 18, 0, 88},
    {20, kUtmK0, 9999999.0f, 9999999.0f, 0.0, kUtmFalseEasting, 0.0,
     {u"\0MGRS", u"%02d%c %c%c %05d%05d", u"%2d%c%*c%c%c%*c%5d%5d", u"___ __ __________"},
     kT20, 17, 12, 5, 6, 108, 18, 1, 0},
    {30, 0.99999, 999999.5f, 999999.5f, 0.8938994652879421, 200000.0, 0.0,
     {u"\0QNG", u"%06d%06d", u"%6d%6d", u"____________"}, kT14, 12, 6, 6, 2, 84, 14, 0, 84},
    {22, 1.0, 9999999.0f, 9999999.0f, 0.2759064963308604, 1500000.0, 0.0,
     {u"\0SG", u"X %07dY %07d", u"%*c%*c%7d%*c%*c%7d", u"X _______Y _______"}, kTSwedish, 18, 9,
     9, 2, 88, 3, 0, 88},
    {24, 0.9999, 999999.5f, 9999999.0f, 2.1118483949131432, 250000.0, 0.0,
     {u"\0TM2", u"%06d%07d", u"%6d%7d", u"_____________"}, kT14, 13, 6, 7, 2, 108, 18, 1, 0},
    {27, 0.0, 9999999.0f, 9999999.0f, 0.0, 0.0, 0.0,
     {u"\0USR", u"E%08dN%08d", u"%*c%8d%*c%8d", u"E________N________"}, kT27, 18, 9, 9, 2, 108, 18,
     1, 0},
    {26, kUtmK0, 9999999.0f, 9999999.0f, 0.0, kUtmFalseEasting, 0.0,
     {u"\0UTM", u"%02d %c %07d%07d", u"%2d%*c%c%*c%7d%7d", u"__ _ ______________"}, kT26, 19, 12,
     7, 4, 108, 18, 1, 0},
    {34, 1.0, 999999.5f, 9999999.0f, 0.0, 0.0, 0.0,
     {u"\0SA", u"%02d Y%c%06dX%07d", u"%2d%*c%*c%7d%*c%7d", u"__ Y_______X_______"}, kT34, 19, 11,
     8, 3, 108, 18, 1, 0},
    {42, kUtmK0, 9999999.0f, 9999999.0f, 0.26179938779915, 500000.0, 0.0,
     {u"\0", u"N%07dE%07d", u"%*c%7d%*c%7d", u"N_______E_______"}, kT42, 16, 8, 8, 2, 109, 11, 0,
     109},
};
constexpr int kFormatCount = sizeof kFormats / sizeof kFormats[0];

const UtmFormat& format_of(uint32_t id) {
  // Returns the row whose id matches; kModule and the line go to the search for its failure
  // report.
  return kFormats[UTL_table_find_assert(&id, 1, kFormats, sizeof(UtmFormat), kFormatCount, kModule, __LINE__)];
}

// utm_select sets it. Each conversion and each convergence call reads it once through get, so one
// call uses a single ellipsoid even if a new format is selected meanwhile.
GEO_proj_ellipsoid g_proj;

// MGRS and UTM/UPS share the zone and band rules.
bool is_utm(uint32_t id) { return id == GEO_FMT_MGRS || id == GEO_FMT_UTM_UPS; }

// The zone and band of a UTM position, from degrees rounded to single
// precision; the zone exceptions of southern Norway and Svalbard.
void utm_zone_band(double lat_deg, double lon_deg, int* zone, int* band_pos) {
  const float lat = static_cast<float>(lat_deg);
  const float lon = static_cast<float>(lon_deg);
  // Example: latitude 60.5 gives 60.5/8 + 13 = 20.56, band 20. Latitude -80 gives 3 ('C').
  // Latitude 84 gives 23.5, which is clamped to 22 ('X').
  int band = static_cast<int>(lat / 8.0f + 13.0f);  // 1-based letter number
  if (band < 3) band = 3;                           // 'C'
  if (band > 22) band = 22;                         // 'X'
  // Example: longitude 5 gives 31.83, zone 31. Longitude 180 gives 61, which is clamped to 60.
  int z = static_cast<int>(lon / 6.0f + 31.0f);
  if (z < 1) z = 1;
  if (z > 60) z = 60;
  const char16_t letter = GEO_MGRS_LETTERS[band - 1];
  // A band V position in zone 31 at or east of 3 degrees moves to zone 32.
  if (letter == u'V' && z == 31 && lon >= 3.0f) z = 32;
  if (letter == u'X') {
    // In band X, zones 32, 34 and 36 are not used; a position in one of them goes to a neighbour,
    // split at a meridian. Example: longitude 10 gives zone 32, and since 10 is at or east of 9 it
    // goes to zone 33.
    if (z == 32) z = lon < 9.0f ? 31 : 33;
    else if (z == 34) z = lon < 21.0f ? 33 : 35;
    else if (z == 36) z = lon < 33.0f ? 35 : 37;
  }
  *zone = z;
  *band_pos = band - 1;
}

// Zone 1 gives -177 degrees and zone 31 gives 3 degrees.
double utm_central_meridian(int zone) { return (6.0 * zone - 183.0) * kDegToRad; }

// The longitude in degrees divided by 3, rounded half up by truncation. Example: 7.6 degrees gives
// 2.53 + 0.5, zone 3, central meridian 9 degrees.
int german_zone(double lon) { return static_cast<int>(lon * 60.0 / kPi + 0.5); }

int sa_zone(double lon) {
  // Degrees are truncated towards zero, and even values are raised to the next odd one: 28.7 gives
  // 29, and 27.5 gives 27.
  int z = static_cast<int>(lon * kRadToDeg);
  if (z % 2 == 0) z += 1;
  return z;
}

// The projection of a row: scale, central meridian, false origin; the zone
// formats' central meridian follows the zone, the user grid's comes from
// the settings.
struct Projection {
  double k0;
  double cm;
  double fe;
  double fn;
};

Projection row_projection(const UtmFormat& f) {
  Projection p{f.k0, f.central_meridian, f.false_easting, f.false_northing};
  // The user grid's scale, central meridian and false origin are read from the settings on every
  // call, so a changed user grid takes effect at the next conversion.
  if ((f.id & 0xFF) == GEO_FMT_USER_GRID) {
    GEO_grid_params g;
    GEO_get_grid_params(&g);
    p = {g.scale, g.central_meridian, g.false_easting, g.false_northing};
  }
  return p;
}

void mark_out_of_range(const UtmFormat& f, GEO_grid_pos* grid) {
  // Only the South African row (34) accepts negative eastings, down to -max_easting. Every row
  // needs a northing in [0, max_northing]. Values outside become GEO_OUT_OF_RANGE, which the
  // callers test.
  if (grid->easting < ((f.id & 0xFF) == 34 ? -f.max_easting : 0.0f) || grid->easting > f.max_easting) {
    grid->easting = GEO_OUT_OF_RANGE;
  }
  if (grid->northing < 0.0f || grid->northing > f.max_northing) grid->northing = GEO_OUT_OF_RANGE;
}

// The square letters of the British grid; E and N keep the remainders.
void british_letters(double* e, double* n, GEO_grid_pos* grid) {
  // Outside the letter area both letters become GEO_NO_LETTER, and utm_to_text then prints the
  // blank text.
  if (*e < 0.0 || *n < 0.0 || *e >= kBritishMaxEasting || *n >= kBritishMaxNorthing) {
    grid->zone = GEO_NO_LETTER;
    grid->band = GEO_NO_LETTER;
    return;
  }
  const int v = static_cast<int>(*e / 500000.0);
  const int u = static_cast<int>(*n / 500000.0);
  *e -= v * 500000.0;
  *n -= u * 500000.0;
  // Example: E 530000 and N 180000 give v 1 and u 0, so the first letter is kBritishLetters[1*5 +
  // 3] = 'T', leaving 30000 and 180000. Then c is 0 and r is 1, so the second letter is
  // kBritishLetters[5] = 'Q', leaving 30000 and 80000.
  grid->zone = kBritishLetters[((u + 1) % 5) * 5 + (v + 2) % 5];
  const int c = static_cast<int>(*e / 100000.0);
  const int r = static_cast<int>(*n / 100000.0);
  *e -= c * 100000.0;
  *n -= r * 100000.0;
  grid->band = kBritishLetters[r * 5 + c];
  if (*e > -0.5 && *e < 0.0) *e = 0.0;
  if (*n > -0.5 && *n < 0.0) *n = 0.0;
}

int british_letter_index(uint16_t c) {
  // The table holds 25 letters; any other character gives -1.
  for (int i = 0; i < 25; ++i) {
    if (kBritishLetters[i] == c) return i;
  }
  return -1;
}

// Adds the offsets of the two letters; false for a letter not in the table.
bool british_offsets(const GEO_grid_pos& grid, double* e, double* n) {
  const int first = british_letter_index(grid.zone);
  const int second = british_letter_index(grid.band);
  if (first < 0 || second < 0) return false;
  const int i1 = first / 5, j1 = first % 5;
  const int i2 = second / 5, j2 = second % 5;
  *e += ((j1 + 3) % 5) * 500000.0 + j2 * 100000.0;
  *n += ((i1 + 4) % 5) * 500000.0 + i2 * 100000.0;
  return true;
}

// The Transverse Mercator forward of a row into the grid coordinates.
void tm_forward(const UtmFormat& f, const GEO_ellipsoid& ell, const GEO_pos_rad& pos, GEO_grid_pos* grid) {
  const uint32_t id = f.id & 0xFF;
  Projection p = row_projection(f);
  int band_pos = -1;
  // For UTM and MGRS the zone and band come from the position, and the central meridian comes from
  // the zone instead of the row's 0.
  if (is_utm(id)) {
    int zone = 0;
    utm_zone_band(pos.latitude * kRadToDeg, pos.longitude * kRadToDeg, &zone, &band_pos);
    grid->zone = static_cast<uint16_t>(zone);
    grid->band = GEO_MGRS_LETTERS[band_pos];
    p.cm = utm_central_meridian(zone);
  } else if (id == GEO_FMT_GERMAN) {
    const int zone = german_zone(pos.longitude);
    // A position outside zones 0..5 gets both coordinates out of range. Its zone and band stay as
    // utm_convert set them, GEO_NO_LETTER, so the text is blank.
    if (zone < 0 || zone > kGermanLastZone) {
      grid->easting = GEO_OUT_OF_RANGE;
      grid->northing = GEO_OUT_OF_RANGE;
      return;
    }
    grid->zone = static_cast<uint16_t>(zone);
    grid->band = static_cast<uint16_t>(zone);
    p.cm = 3.0 * zone * kDegToRad;
  } else if (id == 34) {
    const int zone = sa_zone(pos.longitude);
    if (zone < kSaFirstZone || zone > kSaLastZone) {
      grid->easting = GEO_OUT_OF_RANGE;
      grid->northing = GEO_OUT_OF_RANGE;
      return;
    }
    grid->zone = static_cast<uint16_t>(zone);
    grid->band = static_cast<uint16_t>(zone);
    p.cm = zone * kDegToRad;
  }
  double dlon = pos.longitude - p.cm;
  // For the zone formats the difference is rounded to single precision, the same as in
  // utm_convergence.
  if (is_utm(id)) dlon = static_cast<float>(dlon);
  dlon = MTH_norm_angle_d(dlon);
  double x = 0.0;
  double y = 0.0;
  GEO_tm_forward(ell, p.k0, pos.latitude, dlon, &x, &y);
  // Adding 0.5 before the truncation below rounds non-negative values to the nearest metre: 123.6
  // becomes 124.1, then 124.
  x += 0.5;
  y += 0.5;
  double e = 0.0;
  double n = 0.0;
  switch (id) {
    case GEO_FMT_BRITISH:
      e = x + p.fe;
      n = y + p.fn;
      british_letters(&e, &n, grid);
      break;
    case GEO_FMT_MGRS:
    case GEO_FMT_UTM_UPS:
      e = x + kUtmFalseEasting;
      n = y;
      // In the south a negative y gets the southern false northing. Example: y = -1000.4 after the
      // half gives 9998999.6, which truncates to 9998999.
      if (pos.latitude < 0.0) {
        if (y < 0.0) {
          n = y + kUtmFalseNorthingSouth;
        } else {
          // Rounds to the equator: northing 0 in band N. (The band of a
          // latitude this close to 0 may be N already, from the latitude
          // rounded to single precision, so it is set, not moved up.)
          n = 0.0;
          grid->band = u'N';
        }
      }
      break;
    case 30:
      e = x + p.fe;
      // tm_inverse picks the constant by the same datum test, so both directions agree for the
      // datum current at the call.
      n = y - (GEO_get_datum() == GEO_DATUM_QATAR ? kQatarNorthingQatar : kQatarNorthingOther);
      break;
    case 34:
      // Westing and southing; lowering values below 0.5 by 1 makes the
      // truncation below round the negated values to the nearest metre.
      if (x < 0.5) x -= 1.0;
      if (y < 0.5) y -= 1.0;
      e = -(x + p.fe);
      n = -(y + p.fn);
      break;
    default:
      e = x + p.fe;
      n = y + p.fn;
      break;
  }
  // Truncation is towards zero. With the half added it rounds non-negative values;
  // mark_out_of_range then rejects negative results for every row but 34.
  grid->easting = static_cast<float>(std::trunc(e));
  grid->northing = static_cast<float>(std::trunc(n));
  mark_out_of_range(f, grid);
}

// The Transverse Mercator inverse of a row; false when the grid
// coordinates name no zone or letters of the format.
bool tm_inverse(const UtmFormat& f, const GEO_ellipsoid& ell, const GEO_grid_pos& grid, GEO_pos_rad* pos) {
  const uint32_t id = f.id & 0xFF;
  Projection p = row_projection(f);
  double e = grid.easting;
  double n = grid.northing;
  double x = 0.0;
  double y = 0.0;
  switch (id) {
    case GEO_FMT_BRITISH:
      // Letters missing from the table name no square, so utm_convert answers 0.
      if (!british_offsets(grid, &e, &n)) return false;
      x = e - p.fe;
      y = n - p.fn;
      break;
    case GEO_FMT_GERMAN:
      // Zones above 5 are rejected before the central meridian of 3 * zone degrees is formed.
      if (grid.zone > kGermanLastZone) return false;
      p.cm = 3.0 * grid.zone * kDegToRad;
      x = e - p.fe;
      y = n - p.fn;
      break;
    case 30:
      x = e - p.fe;
      y = n + (GEO_get_datum() == GEO_DATUM_QATAR ? kQatarNorthingQatar : kQatarNorthingOther);
      break;
    case 34:
      // Only odd zones from 15 to 33 are accepted. The grid holds westing and southing, which are
      // negated back to x and y.
      if (grid.zone < kSaFirstZone || grid.zone > kSaLastZone || grid.zone % 2 == 0) return false;
      p.cm = grid.zone * kDegToRad;
      x = -e - p.fe;
      y = -n - p.fn;
      break;
    default:
      x = e - p.fe;
      y = n - p.fn;
      break;
  }
  double lat = 0.0;
  double dlon = 0.0;
  // The result is not range-checked here; GEO_rad_to_semi checks it when it converts to
  // semicircles.
  GEO_tm_inverse(ell, p.k0, x, y, &lat, &dlon);
  pos->latitude = lat;
  pos->longitude = MTH_norm_angle_d(p.cm + dlon);
  return true;
}

// ---- operations -----------------------------------------------------------------

int utm_convert(GEO_pos_semi* position, GEO_grid_pos* grid, int direction, uint32_t id) {
  const UtmFormat& f = format_of(id);
  const GEO_ellipsoid ell = g_proj.get();
  // Direction 0 converts position to grid; any other value runs the inverse.
  if (direction == 0) {
    *grid = {GEO_NO_LETTER, GEO_NO_LETTER, GEO_NO_LETTER, GEO_NO_LETTER, 0.0f, 0.0f};
    const GEO_pos_rad pos = GEO_semi_to_rad(*position);
    // The UTM/UPS row goes through GEO_utm_forward, which switches to UPS beyond 84 N or 80 S; the
    // other rows use the Transverse Mercator directly.
    if ((f.id & 0xFF) == GEO_FMT_UTM_UPS) return GEO_utm_forward(ell, pos, grid, id);
    tm_forward(f, ell, pos, grid);
    return (grid->easting != GEO_OUT_OF_RANGE && grid->northing != GEO_OUT_OF_RANGE) ? 1 : 0;
  }
  GEO_pos_rad pos{0.0, 0.0};
  if ((f.id & 0xFF) == GEO_FMT_UTM_UPS) {
    if (!GEO_utm_inverse(ell, *grid, &pos)) return 0;
  } else if (!tm_inverse(f, ell, *grid, &pos)) {
    return 0;
  }
  // A result that is not finite, or whose latitude lies beyond 90 degrees, answers 0 and leaves
  // the position unchanged.
  return GEO_rad_to_semi(pos, position) ? 1 : 0;
}

void utm_get_info(GEO_format_info* info, uint32_t id) {
  const UtmFormat& f = format_of(id);
  *info = {f.datum, f.ellipsoid, f.selectable, f.selectable ? nullptr : GEO_datum_names[f.name_datum]};
}

int utm_template_class(int index, uint32_t id) {
  const UtmFormat& f = format_of(id);
  // Positions beyond the template count as fixed characters.
  return (index >= 0 && index < f.templ_length) ? f.templ[index] : GEO_CLASS_FIXED;
}

void utm_split_lengths(int* first, int* second, uint32_t id) {
  const UtmFormat& f = format_of(id);
  *first = f.split1;
  *second = f.split2;
}

void utm_to_fields(const char16_t* text, GEO_entry_fields* fields, uint32_t id) {
  const UtmFormat& f = format_of(id);
  *fields = GEO_entry_fields{};
  GEO_split_to_fields(text, f.split1, f.split2, fields);
  GEO_set_field_labels(f.texts.labels, fields);
}

void utm_select(uint32_t id) {
  // The result is not used; the call makes the table search check that id names a row.
  format_of(id);
  GEO_ellipsoid ell;
  GEO_get_proj_ellipsoid(&ell);
  // The projection ellipsoid is read once here, and later conversions use this copy until the next
  // selection.
  g_proj.set(ell);
}

// The UPS rule of formats 20 and 26 beyond 84 degrees north and 80 south,
// else the Transverse Mercator convergence at the row's central meridian.
float utm_convergence(const GEO_pos_rad* position, uint32_t id) {
  const UtmFormat& f = format_of(id);
  const uint32_t key = f.id & 0xFF;
  if (!std::isfinite(position->latitude) || !std::isfinite(position->longitude)) return 0.0f;
  const double lat_deg = position->latitude * kRadToDeg;
  Projection p = row_projection(f);
  double dlon = 0.0;
  if (is_utm(key)) {
    // At and beyond 84 N the UPS convergence is the longitude itself; at and beyond 80 S it is the
    // negated longitude.
    if (lat_deg >= kUpsNorth) return static_cast<float>(position->longitude);
    if (lat_deg <= kUpsSouth) return static_cast<float>(-position->longitude);
    int zone = 0;
    int band = 0;
    utm_zone_band(lat_deg, position->longitude * kRadToDeg, &zone, &band);
    // Uses the same zone and the same single-precision difference as tm_forward, so the
    // convergence belongs to the zone that the text shows.
    dlon = static_cast<float>(position->longitude - utm_central_meridian(zone));
  } else {
    // German and South African zones follow the longitude with the same rules as tm_forward.
    if (key == GEO_FMT_GERMAN) p.cm = 3.0 * german_zone(position->longitude) * kDegToRad;
    else if (key == 34) p.cm = sa_zone(position->longitude) * kDegToRad;
    dlon = position->longitude - p.cm;
  }
  return GEO_tm_convergence(position, dlon, g_proj.get());
}

// Truncates towards zero; tm_forward has already rounded the grid values to whole metres.
int whole(float v) { return static_cast<int>(v); }

void utm_to_text(const GEO_pos_semi*, const GEO_grid_pos* grid, char16_t* text, int valid, uint32_t id) {
  const UtmFormat& f = format_of(id);
  const uint32_t key = f.id & 0xFF;
  const bool lettered = key == GEO_FMT_BRITISH || key == GEO_FMT_GERMAN || key == 34;
  // The British, German and South African texts need their letters or zone, so a position without
  // them prints the blank template.
  if (!valid || (lettered && grid->band == GEO_NO_LETTER)) {
    GEO_copy_text(text, f.texts.blank);
    return;
  }
  const int e = whole(grid->easting);
  const int n = whole(grid->northing);
  switch (key) {
    case GEO_FMT_BRITISH:
      GEO_print(text, f.texts.print, grid->zone, grid->band, e, n);
      break;
    case GEO_FMT_UTM_UPS:
      GEO_print(text, f.texts.print, static_cast<int>(grid->zone), grid->band, e, n);
      break;
    case GEO_FMT_GERMAN:
      GEO_print(text, f.texts.print, static_cast<int>(grid->zone), e, n);
      break;
    case GEO_FMT_MGRS:
      GEO_print(text, f.texts.print, static_cast<int>(grid->zone), grid->band, grid->letter1, grid->letter2, e, n);
      break;
    case 22:
    case 32:
    case 42:
      // The Swedish and SWEREF rows print the northing first, matching their X- or N-first
      // templates.
      GEO_print(text, f.texts.print, n, e);
      break;
    case 34:
      // The easting is printed as a sign character ('-' when negative, '0' otherwise) followed by
      // its magnitude, filling the class-12 position. The scan's %7d reads the sign and the six
      // digits back as one number.
      GEO_print(text, f.texts.print, static_cast<int>(grid->zone), e < 0 ? u'-' : u'0', e < 0 ? -e : e, n);
      break;
    default:
      GEO_print(text, f.texts.print, e, n);
      break;
  }
}

// Reads the fields with the scan format; a text that does not scan
// completely, a negative number or a letter outside the format answers 0.
int utm_from_text(const char16_t* text, GEO_pos_semi*, GEO_grid_pos* grid, uint32_t id) {
  const UtmFormat& f = format_of(id);
  const uint32_t key = f.id & 0xFF;
  int zone = 0;
  int e = 0;
  int n = 0;
  char16_t c1 = GEO_NO_LETTER, c2 = GEO_NO_LETTER, c4 = GEO_NO_LETTER;
  int got = 0;
  switch (key) {
    case GEO_FMT_BRITISH:
      // The two letters go into zone and band (c4), where british_offsets looks for them.
      got = UNI_sscanf(text, f.texts.scan, &c1, &c2, &e, &n);
      zone = c1;
      c4 = c2;
      break;
    case GEO_FMT_UTM_UPS:
      got = UNI_sscanf(text, f.texts.scan, &zone, &c4, &e, &n);
      break;
    case GEO_FMT_GERMAN:
      got = UNI_sscanf(text, f.texts.scan, &zone, &e, &n);
      // German and South African zones are also stored as the band, so that utm_to_text finds a
      // letter present.
      c4 = static_cast<char16_t>(zone);
      break;
    case GEO_FMT_MGRS:
      got = UNI_sscanf(text, f.texts.scan, &zone, &c4, &c1, &c2, &e, &n);
      break;
    case 22:
    case 32:
    case 42:
      got = UNI_sscanf(text, f.texts.scan, &n, &e);
      break;
    case 34:
      got = UNI_sscanf(text, f.texts.scan, &zone, &e, &n);
      c4 = static_cast<char16_t>(zone);
      break;
    default:
      got = UNI_sscanf(text, f.texts.scan, &e, &n);
      break;
  }
  // got counts the assignments the scan made, and a short or malformed text gives fewer than
  // conversions. Example: the British scan "%c%c%*c%5d%5d" makes 4.
  if (got != f.conversions) return 0;
  if (zone < 0 || zone > 0xFFFF || n < 0 || (e < 0 && key != 34)) return 0;
  // The bound is one sign plus six digits in the seven-character field.
  if (key == 34 && (e < -999999 || e > 999999)) return 0;
  if (key == GEO_FMT_UTM_UPS) {
    const bool ups = c4 == u'A' || c4 == u'B' || c4 == u'Y' || c4 == u'Z';
    // The UPS bands A, B, Y and Z need zone 00; all other bands need zone 1..60 and a valid band
    // letter.
    if (ups ? zone != 0 : (zone < 1 || zone > 60 || !GEO_utm_band_ok(c4))) return 0;
  }
  const bool mgrs = key == GEO_FMT_MGRS;
  *grid = {mgrs ? uint16_t{c1} : GEO_NO_LETTER, mgrs ? uint16_t{c2} : GEO_NO_LETTER, static_cast<uint16_t>(zone), c4,
           static_cast<float>(e), static_cast<float>(n)};
  return 1;
}

// ---- entry rules of the zone digits -----------------------------------------------
// UTM zones 01-60 (00 for UPS); South African zones 15-33, odd.

bool has_units(const char16_t* entry) { return GEO_text_length(entry) >= 2; }

int utm_check_char(int index, char16_t* entry, uint32_t id) {
  const uint32_t key = format_of(id).id & 0xFF;
  if (index < 0 || index >= GEO_text_length(entry)) return 0;
  const char16_t c = entry[index];
  // The digit rules apply only once the entry holds at least two characters, the zone's tens and
  // units.
  if (is_utm(key) && has_units(entry)) {
    if (index == 0) {
      if (c < u'0' || c > u'6') return 0;
      // Tens '6' allows only zone 60, so an entered units digit is forced to '0'. An empty units
      // position ('_') is left empty.
      if (c == u'6' && entry[1] != u'_') entry[1] = u'0';
      return 1;
    }
    // The units digit cannot be changed while the tens digit is '6'.
    if (index == 1 && entry[0] == u'6') return 0;
  }
  if (key == 34 && has_units(entry)) {
    if (index == 0) {
      if (c != u'1' && c != u'2' && c != u'3') return 0;
      const char16_t u = entry[1];
      // Tens '1' raises units 0..4 to 5 (zone 15), and tens '3' lowers units 4..9 to 3 (zone 33),
      // so the zone stays within 15..33.
      if (c == u'1' && u >= u'0' && u < u'5') entry[1] = u'5';
      if (c == u'3' && u > u'3' && u <= u'9') entry[1] = u'3';
      return 1;
    }
    if (index == 1) {
      // After tens '1' the units must be 5, 7 or 9, and after tens '3' they must be 1 or 3. With
      // tens '2' the class check (class 7, odd digits) applies.
      if (entry[0] == u'1') return (c == u'5' || c == u'7' || c == u'9') ? 1 : 0;
      if (entry[0] == u'3') return (c == u'1' || c == u'3') ? 1 : 0;
    }
  }
  return GEO_check_char_by_class(index, entry, id);
}

// Steps c through the characters of set, wrapping.
char16_t step_in(const char16_t* set, char16_t c, int direction) {
  const int n = GEO_text_length(set);
  int i = 0;
  while (i < n && set[i] != c) ++i;
  // Direction 0 steps forward, as in utm_edit_step. A character not in the set goes to the first
  // character when stepping forward and to the last when stepping backward.
  if (direction == 0) return (i >= n - 1) ? set[0] : set[i + 1];
  return (i == 0 || i >= n) ? set[n - 1] : set[i - 1];
}

void utm_edit_step(int direction, int* cursor, char16_t* entry, char16_t* copy, uint32_t id) {
  const uint32_t key = format_of(id).id & 0xFF;
  const int i = *cursor;
  const bool two = has_units(entry);
  if (is_utm(key) && two && i == 0) {
    // The UTM tens digit cycles through 0..6, and under tens 6 the units are forced to 0 as in
    // utm_check_char.
    entry[0] = step_in(u"0123456", entry[0], direction);
    if (entry[0] == u'6' && entry[1] != u'_') entry[1] = u'0';
  } else if (is_utm(key) && two && i == 1 && entry[0] == u'6') {
    entry[1] = u'0';
  } else if (key == 34 && two && i == 0) {
    const char16_t tens = step_in(u"123", entry[0], direction);
    entry[0] = tens;
    char16_t& units = entry[1];
    if (tens == u'1' && units >= u'0' && units < u'5') units = u'5';
    // Tens 3 with units 4..9 becomes 31 when stepping forward and 33 when stepping backward.
    if (tens == u'3' && units > u'3' && units <= u'9') units = direction == 0 ? u'1' : u'3';
  } else if (key == 34 && two && i == 1 && (entry[0] == u'1' || entry[0] == u'3')) {
    // The units cycle only through the odd digits the tens allow: 5, 7, 9 after 1, and 1, 3 after
    // 3.
    entry[1] = step_in(entry[0] == u'1' ? u"579" : u"13", entry[1], direction);
  } else if (i >= 0 && i < GEO_text_length(entry)) {
    // Other positions step through their template class, with direction 0 mapped to the class
    // step's forward.
    entry[i] = GEO_class_step(entry[i], utm_template_class(i, id), direction == 0 ? 1 : 0);
  }
  GEO_copy_text(copy, entry);
}

}  // namespace

int GEO_mgrs_letter_pos(char16_t c) {
  // Index of c in GEO_MGRS_LETTERS, or -1 when absent.
  for (int i = 0; GEO_MGRS_LETTERS[i] != 0; ++i) {
    if (GEO_MGRS_LETTERS[i] == c) return i;
  }
  return -1;
}

bool GEO_utm_band_ok(uint16_t band) {
  return band >= u'C' && band <= u'X' && band != u'I' && band != u'O';
}

// Returns a copy of the ellipsoid that utm_select last stored.
GEO_ellipsoid GEO_utm_ellipsoid() { return g_proj.get(); }

int GEO_utm_forward(const GEO_ellipsoid& ellipsoid, const GEO_pos_rad& position, GEO_grid_pos* grid,
                    uint32_t id) {
  const UtmFormat& f = format_of(id);
  const double lat_deg = position.latitude * kRadToDeg;
  // Only the UTM/UPS row switches to UPS. The limits here are exclusive, so exactly 84 N or 80 S
  // stays in UTM.
  if ((f.id & 0xFF) == GEO_FMT_UTM_UPS && (lat_deg > kUpsNorth || lat_deg < kUpsSouth)) {
    GEO_ups_forward(ellipsoid, position, grid);
  } else {
    tm_forward(f, ellipsoid, position, grid);
  }
  return (grid->easting != GEO_OUT_OF_RANGE && grid->northing != GEO_OUT_OF_RANGE) ? 1 : 0;
}

bool GEO_utm_inverse(const GEO_ellipsoid& ellipsoid, const GEO_grid_pos& grid, GEO_pos_rad* position) {
  // A band outside C..X is accepted only as a UPS band with zone 0.
  if (grid.band < u'C' || grid.band > u'X') {
    if (grid.zone != 0) return false;
    if (grid.band != u'A' && grid.band != u'B' && grid.band != u'Y' && grid.band != u'Z') return false;
    GEO_ups_inverse(ellipsoid, grid, position);
    return true;
  }
  if (!GEO_utm_band_ok(grid.band) || grid.zone < 1 || grid.zone > 60) return false;
  const double x = grid.easting - kUtmFalseEasting;
  // Bands below 'N' are southern and carry the 10,000,000 m false northing. Example: band 'M' with
  // northing 9,000,000 gives y = -1,000,000.
  const double y = grid.northing - (grid.band < u'N' ? kUtmFalseNorthingSouth : 0.0);
  double lat = 0.0;
  double dlon = 0.0;
  GEO_tm_inverse(ellipsoid, kUtmK0, x, y, &lat, &dlon);
  position->latitude = lat;
  // The longitude is the zone's central meridian plus the difference, reduced into [-pi, pi].
  position->longitude = MTH_norm_angle_d(utm_central_meridian(grid.zone) + dlon);
  return true;
}

// The entries follow the field order of GEO_module_ops; the two tables differ only in the convert
// routine.
const GEO_module_ops GEO_utm_ops{
    &utm_check_char, &utm_convert,     &utm_get_info,       &utm_edit_step,
    &utm_to_fields,  &utm_convergence, &utm_template_class, &utm_select,
    &utm_to_text,    &utm_split_lengths, &utm_from_text,    &GEO_allowed_chars_by_class,
};

// MGRS shares every UTM routine except conversion, which GEO_mgrs_convert provides.
const GEO_module_ops GEO_mgrs_ops{
    &utm_check_char, &GEO_mgrs_convert, &utm_get_info,       &utm_edit_step,
    &utm_to_fields,  &utm_convergence,  &utm_template_class, &utm_select,
    &utm_to_text,    &utm_split_lengths, &utm_from_text,     &GEO_allowed_chars_by_class,
};
