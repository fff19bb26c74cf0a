// The projections under the UTM family of position formats: the Transverse
// Mercator (every national TM grid, UTM, MGRS, the user grid of type 0) and
// the Universal Polar Stereographic. Pure arithmetic on a given ellipsoid;
// the format modules add zones, false origins, letters and range checks.
#pragma once
#include "geo/geo_datum.h"
#include "geo/geo_pos.h"

// Meridian arc from the equator to the latitude (radians), metres.
double GEO_meridian_arc(const GEO_ellipsoid& ellipsoid, double lat);

// Transverse Mercator, forward: x (east of the central meridian) and y
// (north of the equator) in metres, scale k0 on the central meridian; dlon
// is the longitude less the central meridian (radians, within [-pi, pi]).
void GEO_tm_forward(const GEO_ellipsoid& ellipsoid, double k0, double lat, double dlon, double* x, double* y);
// Transverse Mercator, inverse of GEO_tm_forward: latitude and longitude
// difference from the central meridian (radians) of x and y (metres).
void GEO_tm_inverse(const GEO_ellipsoid& ellipsoid, double k0, double x, double y, double* lat, double* dlon);

// UPS: polar stereographic on the ellipsoid with scale 0.994 at the pole,
// false easting and northing 2,000,000 m.
constexpr double GEO_UPS_K0 = 0.994;
constexpr double GEO_UPS_FALSE_ORIGIN = 2000000.0;

// Forward in metres from the pole, before the false origin and rounding:
// x towards 90 degrees east, y along the grid's northing axis.
void GEO_ups_project(const GEO_ellipsoid& ellipsoid, const GEO_pos_rad& position, double* x, double* y);
// Forward: easting and northing rounded to whole metres (halves away from
// zero) into the grid, zone 0 and band 'Y' / 'Z' (north, west / east of the
// zero meridian) or 'A' / 'B' (south). The hemisphere is the latitude's.
void GEO_ups_forward(const GEO_ellipsoid& ellipsoid, const GEO_pos_rad& position, GEO_grid_pos* grid);
// Inverse from easting, northing and band (above 'X': north).
void GEO_ups_inverse(const GEO_ellipsoid& ellipsoid, const GEO_grid_pos& grid, GEO_pos_rad* position);
