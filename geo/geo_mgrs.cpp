// MGRS (format 20): a UTM or UPS position written with its 100-km square
// letters. Reference: NGA.SIG.0012 (the grids and reference systems of the
// military grid), with the older row lettering for the NAD27 datums and the
// Bessel and Clarke 1880 ellipsoids. Accuracy: 1 m (the projections of the
// UTM family module). Domain: the globe; positions in semicircles, easting
// and northing in whole metres within the square.
#include <cmath>

#include "geo/geo_datum.h"
#include "geo/geo_fmt.h"
#include "geo/geo_intf.h"
#include "geo/geo_tm.h"
#include "geo/geo_utl.h"
#include "geo/geo_utm.h"
#include "kernel/utl_assert.h"

namespace {

constexpr char kModule[] = "geo_mgrs";
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;
constexpr double kSquare = 100000.0;
constexpr double kUpsNorth = 84.0;
constexpr double kUpsSouth = -80.0;
// The UPS column letters.
constexpr char16_t kUpsColumns[] = u"ABCFGHJKLPQRSTUXYZ";
constexpr int kUpsColumnCount = 18;
// Hundreds of kilometres per band of 8 degrees, for the band's lowest row.
constexpr float kRowsPerBand = 8.8956f;
// Rows of a southern band count from the false northing (10,000 km).
constexpr int kSouthRows = 99;
// Row letters cycle through the first 20 letters.
constexpr int kRowCycle = 20;
// The NAD27 datums (old lettering): rows 58 "NAD27 Alaska" to 68 "NAD27 San Sal".
constexpr uint8_t kFirstNad27 = 58;
constexpr uint8_t kLastNad27 = 68;

// The letter of a 1-based number, held within 'A'..'Z'.
char16_t letter_number(int number) {
  if (number < 1) return u'A';
  if (number > 24) return u'Z';
  return GEO_MGRS_LETTERS[number - 1];
}

int ups_column_pos(char16_t c) {
  for (int i = 0; i < kUpsColumnCount; ++i) {
    if (kUpsColumns[i] == c) return i;
  }
  return -1;
}

int mod(int a, int m) { return ((a % m) + m) % m; }

// 5 for even zones; 10 more for the old lettering of the NAD27 datums and
// the Bessel and Clarke 1880 ellipsoids.
int row_offset(int zone) {
  int offset = zone % 2 == 0 ? 5 : 0;
  const uint8_t datum = GEO_get_datum();
  const uint8_t own = GEO_datums[datum].ellipsoid;
  if ((datum >= kFirstNad27 && datum <= kLastNad27) || own == 3 || own == 4 || own == 6) offset += 10;
  return offset;
}

void utm_letters(GEO_grid_pos* grid) {
  const int zone = grid->zone;
  const int c = static_cast<int>(grid->easting / kSquare);
  grid->easting -= static_cast<float>(c * kSquare);
  grid->letter1 = letter_number(c + ((zone - 1) % 3) * 8);
  const int r = static_cast<int>(grid->northing / kSquare);
  grid->northing -= static_cast<float>(r * kSquare);
  grid->letter2 = GEO_MGRS_LETTERS[(r + row_offset(zone)) % kRowCycle];
}

// The full easting and northing of the square letters; false for letters
// outside the alphabets. The lowest row of a band is estimated from 889.56
// km per band; one row less is allowed, because bands W and X begin below
// the estimate near the central meridian (64 degrees north lies at 7,097
// km, 72 degrees at 7,989 km), where the older rule placed their lowest
// kilometres 2,000 km too far north. A band spans at most 15 rows, so the
// 20-row cycle stays unambiguous.
bool utm_letters_back(GEO_grid_pos* grid) {
  const int col = GEO_mgrs_letter_pos(grid->letter1);
  const int row_letter = GEO_mgrs_letter_pos(grid->letter2);
  const int band = GEO_mgrs_letter_pos(grid->band);
  if (col < 0 || row_letter < 0 || row_letter >= kRowCycle || band < 0) return false;
  grid->easting += static_cast<float>((col % 8 + 1) * kSquare);
  const int n_pos = GEO_mgrs_letter_pos(u'N');
  int base = static_cast<int>(static_cast<float>(band - n_pos) * kRowsPerBand);
  if (band < n_pos) base += kSouthRows;
  base -= 1;
  int row = base + row_letter - mod(base, kRowCycle) - row_offset(grid->zone);
  while (row < base) row += kRowCycle;
  grid->northing += static_cast<float>(row * kSquare);
  return true;
}

void ups_letters(GEO_grid_pos* grid) {
  const bool north = grid->band == u'Y' || grid->band == u'Z';
  const double n = grid->northing;
  const double n_rest = std::fmod(n, kSquare);
  const int k = static_cast<int>(-(n - GEO_UPS_FALSE_ORIGIN - n_rest) / kSquare);
  grid->letter2 = letter_number((north ? 8 : 13) - k);
  const double e = grid->easting;
  const double e_rest = std::fmod(e, kSquare);
  double g = e - GEO_UPS_FALSE_ORIGIN - e_rest;
  if (g < 0.0) g += kUpsColumnCount * kSquare;
  int col = static_cast<int>(g / kSquare);
  if (col < 0) col = 0;
  if (col >= kUpsColumnCount) col = kUpsColumnCount - 1;
  grid->letter1 = kUpsColumns[col];
  grid->easting = static_cast<float>(e_rest);
  grid->northing = static_cast<float>(n_rest);
}

bool ups_letters_back(GEO_grid_pos* grid) {
  const int i = ups_column_pos(grid->letter1);
  const int r = GEO_mgrs_letter_pos(grid->letter2);
  if (i < 0 || r < 0) return false;
  const bool north = grid->band == u'Y' || grid->band == u'Z';
  const bool east = grid->band == u'Z' || grid->band == u'B';
  const double e = east ? GEO_UPS_FALSE_ORIGIN + i * kSquare : GEO_UPS_FALSE_ORIGIN - (kUpsColumnCount - i) * kSquare;
  const int origin_row = GEO_mgrs_letter_pos(north ? u'H' : u'N');
  grid->easting = static_cast<float>(e + grid->easting);
  grid->northing = static_cast<float>(GEO_UPS_FALSE_ORIGIN + (r - origin_row) * kSquare + grid->northing);
  return true;
}

}  // namespace

int GEO_mgrs_convert(GEO_pos_semi* position, GEO_grid_pos* grid, int direction, uint32_t id) {
  if (direction != 0 && direction != 1) UTL_assert_fatal(kModule, __LINE__);
  const GEO_ellipsoid ell = GEO_utm_ellipsoid();
  if (direction == 0) {
    *grid = {GEO_NO_LETTER, GEO_NO_LETTER, GEO_NO_LETTER, GEO_NO_LETTER, 0.0f, 0.0f};
    const GEO_pos_rad pos = GEO_semi_to_rad(*position);
    const double lat_deg = pos.latitude * kRadToDeg;
    if (lat_deg > kUpsNorth || lat_deg < kUpsSouth) {
      GEO_ups_forward(ell, pos, grid);
      ups_letters(grid);
      return 1;
    }
    if (!GEO_utm_forward(ell, pos, grid, id)) return 0;
    utm_letters(grid);
    return 1;
  }
  GEO_grid_pos full = *grid;
  if (full.easting < 0.0f || full.northing < 0.0f || full.easting >= kSquare || full.northing >= kSquare) return 0;
  GEO_pos_rad pos{0.0, 0.0};
  if (full.band < u'C' || full.band > u'X') {
    if (full.zone != 0 || !ups_letters_back(&full)) return 0;
  } else if (!GEO_utm_band_ok(full.band) || full.zone < 1 || full.zone > 60 || !utm_letters_back(&full)) {
    return 0;
  }
  if (!GEO_utm_inverse(ell, full, &pos)) return 0;
  return GEO_rad_to_semi(pos, position) ? 1 : 0;
}
