// Transverse Mercator and Universal Polar Stereographic.
//
// Transverse Mercator. Reference: Thomas, "Conformal projections in
// geodesy and cartography" (1952), the series to the sixth power of the
// longitude difference; meridian arc by Helmert's series in n = f/(2 - f).
// Accuracy: about 1 cm within 3.5 degrees of the central meridian (UTM),
// better than 0.3 m within 9 degrees of it up to 70 degrees of latitude
// (the Swedish and Finnish grids), checked against GeographicLib and PROJ.
// Domain: the grids' own areas; radians in, metres out. The inverse finds
// the footpoint latitude by iteration, stopping when the arc misses by less
// than 0.5 m (after that step's correction) or after 10 rounds.
//
// Universal Polar Stereographic. Reference: Snyder, "Map projections: a
// working manual" (USGS PP 1395, 1987), eq. 15-9, 21-33, 21-34 and the
// conformal-latitude series 3-5. Accuracy: 1 mm. Domain: 60 to 90 degrees
// of latitude in either hemisphere. Departs from the older fixed constants,
// which were those of the International ellipsoid whatever the datum (35 m
// off at 84 degrees north, 59 m at 80 degrees south on WGS 84): the
// projection runs on the projection ellipsoid with scale 0.994.
#include "geo/geo_tm.h"

#include <cmath>
#include <numbers>

#include "kernel/mth_vec.h"

namespace {

constexpr double kPi = std::numbers::pi;
// Footpoint iteration: stop when the arc misses by less than this (metres).
constexpr double kFootpointTolerance = 0.5;
constexpr int kFootpointRounds = 10;

// sqrt((1 + e)^(1 + e) (1 - e)^(1 - e)), the polar scale term.
double polar_c(double e) { return std::sqrt(std::pow(1.0 + e, 1.0 + e) * std::pow(1.0 - e, 1.0 - e)); }

}  // namespace

double GEO_meridian_arc(const GEO_ellipsoid& ellipsoid, double lat) {
  const double a = ellipsoid.a;
  const double f = ellipsoid.f;
  const double n = f / (2.0 - f);
  const double n2 = n * n;
  return a / (1.0 + n) *
         ((1.0 + n2 / 4.0 + n2 * n2 / 64.0) * lat - 1.5 * n * (1.0 - n2 / 8.0) * std::sin(2.0 * lat) +
          15.0 / 16.0 * n2 * (1.0 - n2 / 4.0) * std::sin(4.0 * lat));
}

void GEO_tm_forward(const GEO_ellipsoid& ellipsoid, double k0, double lat, double dlon, double* x, double* y) {
  const double e2 = ellipsoid.e2;
  const double ep2 = e2 / (1.0 - e2);
  const double s = std::sin(lat);
  const double c = std::cos(lat);
  const double tn = std::tan(lat);
  const double n = ellipsoid.a / std::sqrt(1.0 - e2 * s * s);
  const double t = tn * tn;
  const double cc = ep2 * c * c;
  const double a1 = dlon * c;
  const double a2 = a1 * a1;
  const double a3 = a2 * a1;
  const double a4 = a2 * a2;
  const double a5 = a4 * a1;
  const double a6 = a4 * a2;
  *x = k0 * n * (a1 + (1.0 - t + cc) * a3 / 6.0 + (5.0 - 18.0 * t + t * t + 14.0 * cc - 58.0 * t * cc) * a5 / 120.0);
  *y = k0 * (GEO_meridian_arc(ellipsoid, lat) +
             n * tn *
                 (a2 / 2.0 + (5.0 - t + 9.0 * cc + 4.0 * cc * cc) * a4 / 24.0 +
                  (61.0 - 58.0 * t + t * t + 270.0 * cc - 330.0 * t * cc) * a6 / 720.0));
}

void GEO_tm_inverse(const GEO_ellipsoid& ellipsoid, double k0, double x, double y, double* lat, double* dlon) {
  const double a = ellipsoid.a;
  const double e2 = ellipsoid.e2;
  const double ep2 = e2 / (1.0 - e2);
  const double polar = a * (1.0 - ellipsoid.f);
  const double m = y / k0;
  double lat1 = m / polar;
  for (int round = 0; round < kFootpointRounds; ++round) {
    const double miss = m - GEO_meridian_arc(ellipsoid, lat1);
    lat1 += miss / polar;
    if (!(std::fabs(miss) >= kFootpointTolerance)) break;  // also ends on not-a-number
  }
  const double s = std::sin(lat1);
  const double c = std::cos(lat1);
  const double tn = std::tan(lat1);
  const double t = tn * tn;
  const double cc = ep2 * c * c;
  const double w2 = 1.0 - e2 * s * s;
  const double n = a / std::sqrt(w2);
  const double r = a * (1.0 - e2) / (w2 * std::sqrt(w2));
  const double d = x / (n * k0);
  const double d2 = d * d;
  const double d3 = d2 * d;
  const double d4 = d2 * d2;
  const double d5 = d4 * d;
  const double d6 = d4 * d2;
  *lat = lat1 - (n * tn / r) *
                    (d2 / 2.0 - (5.0 + 3.0 * t + cc - 4.0 * cc * cc - 9.0 * t * cc) * d4 / 24.0 +
                     (61.0 + 90.0 * t + 46.0 * cc + 45.0 * t * t - 252.0 * t * cc - 3.0 * cc * cc) * d6 / 720.0);
  *dlon = (d - (1.0 + 2.0 * t + cc) * d3 / 6.0 + (5.0 + 6.0 * cc + 28.0 * t + 24.0 * t * t + 8.0 * t * cc) * d5 / 120.0) / c;
}

void GEO_ups_project(const GEO_ellipsoid& ellipsoid, const GEO_pos_rad& position, double* x, double* y) {
  const double e = std::sqrt(static_cast<double>(ellipsoid.e2));
  const bool north = position.latitude >= 0.0;
  const double phi = north ? position.latitude : -position.latitude;
  const double es = e * std::sin(phi);
  const double t = std::tan(kPi / 4.0 - phi / 2.0) * std::pow((1.0 + es) / (1.0 - es), e / 2.0);
  const double rho = 2.0 * ellipsoid.a * GEO_UPS_K0 * t / polar_c(e);
  *x = rho * std::sin(position.longitude);
  *y = (north ? -rho : rho) * std::cos(position.longitude);
}

void GEO_ups_forward(const GEO_ellipsoid& ellipsoid, const GEO_pos_rad& position, GEO_grid_pos* grid) {
  const bool north = position.latitude >= 0.0;
  double x = 0.0;
  double y = 0.0;
  GEO_ups_project(ellipsoid, position, &x, &y);
  grid->zone = 0;
  grid->band = north ? (x < 0.0 ? u'Y' : u'Z') : (x < 0.0 ? u'A' : u'B');
  grid->easting = static_cast<float>(MTH_round_d(x + GEO_UPS_FALSE_ORIGIN));
  grid->northing = static_cast<float>(MTH_round_d(y + GEO_UPS_FALSE_ORIGIN));
}

void GEO_ups_inverse(const GEO_ellipsoid& ellipsoid, const GEO_grid_pos& grid, GEO_pos_rad* position) {
  const double e2 = ellipsoid.e2;
  const double e = std::sqrt(e2);
  const bool north = grid.band > u'X';
  const double x = grid.easting - GEO_UPS_FALSE_ORIGIN;
  double y = grid.northing - GEO_UPS_FALSE_ORIGIN;
  if (north) y = -y;
  const double lon = std::atan2(x, y);
  const double t = std::sqrt(x * x + y * y) * polar_c(e) / (2.0 * ellipsoid.a * GEO_UPS_K0);
  double chi = kPi / 2.0 - 2.0 * std::atan(t);
  if (!north) chi = -chi;
  const double e4 = e2 * e2;
  const double e6 = e4 * e2;
  const double e8 = e4 * e4;
  const double lat = chi + (e2 / 2.0 + 5.0 * e4 / 24.0 + e6 / 12.0 + 13.0 * e8 / 360.0) * std::sin(2.0 * chi) +
                     (7.0 * e4 / 48.0 + 29.0 * e6 / 240.0 + 811.0 * e8 / 11520.0) * std::sin(4.0 * chi) +
                     (7.0 * e6 / 120.0 + 81.0 * e8 / 1120.0) * std::sin(6.0 * chi) +
                     (4279.0 * e8 / 161280.0) * std::sin(8.0 * chi);
  position->latitude = lat;
  position->longitude = lon;
}
