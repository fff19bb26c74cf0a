// What the MGRS format takes from the UTM family module: the UTM and UPS
// conversions of format 20 on the module's projection ellipsoid, and the
// MGRS conversion that format 20's row runs (in geo_mgrs.cpp).
#pragma once
#include <cstdint>

#include "geo/geo_datum.h"
#include "geo/geo_pos.h"

// The 24 MGRS letters (no I, no O); the UTM bands are taken from them.
inline constexpr char16_t GEO_MGRS_LETTERS[] = u"ABCDEFGHJKLMNPQRSTUVWXYZ";
// 0-based position of a letter in GEO_MGRS_LETTERS, -1 when absent.
int GEO_mgrs_letter_pos(char16_t c);

// The projection ellipsoid the module loaded when a format was selected.
GEO_ellipsoid GEO_utm_ellipsoid();
// UTM forward for format 20 or 26: zone, band, easting and northing (whole
// metres, GEO_OUT_OF_RANGE outside the grid). 1 when both are in range.
int GEO_utm_forward(const GEO_ellipsoid& ellipsoid, const GEO_pos_rad& position, GEO_grid_pos* grid,
                    uint32_t id);
// UTM inverse for format 20 or 26 from zone, band, easting and northing;
// false for a zone or band that UTM does not have.
bool GEO_utm_inverse(const GEO_ellipsoid& ellipsoid, const GEO_grid_pos& grid, GEO_pos_rad* position);
// True when UTM has the band letter (C to X without I and O).
bool GEO_utm_band_ok(uint16_t band);

// The MGRS conversion of format 20's row.
int GEO_mgrs_convert(GEO_pos_semi* position, GEO_grid_pos* grid, int direction, uint32_t id);
