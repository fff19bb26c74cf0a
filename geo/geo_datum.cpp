// Datums, ellipsoids and the datum shift. Reference: the abridged Molodensky
// transformation (DMA TR 8350.2, section 7.4); accuracy about 5 m against a
// full seven-parameter transformation, and a round trip WGS 84 -> datum ->
// WGS 84 closes within 1.5 m up to 80 degrees of latitude. Domain: the whole
// globe; positions in radians, shifts in metres.
//
// The position settings (tag 4444) and the user grid (tag 4557) live in the
// settings store; the module keeps a copy of each under one lock, writes
// changes through to the store at once and re-reads both in
// GEO_init_settings, so no reader ever holds an address inside the store
// (the store frees its records on reports 111 and 112).
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "geo/geo_datum.h"
#include "geo/geo_intf.h"
#include "geo/geo_utl.h"
#include "kernel/mth_vec.h"
#include "kernel/nvm_intf.h"
#include "kernel/utl_assert.h"
#include "text/syc_intf.h"

const GEO_ellipsoid GEO_ellipsoids[GEO_ELLIPSOID_COUNT] = {
    {6377563.5f, 0.00334085058f, 0.0066705402f},  // 0 Airy
    {6377340.0f, 0.00334085058f, 0.0066705402f},  // 1 Modified Airy
    {6378160.0f, 0.00335289189f, 0.00669454178f},  // 2 Australian Natl
    {6377397.0f, 0.00334277307f, 0.00667437213f},  // 3 Bessel 1841
    {6377484.0f, 0.00334277307f, 0.00667437213f},  // 4 Bessel 1841 Nam
    {6378206.5f, 0.00339007541f, 0.00676865783f},  // 5 Clarke 1866
    {6378249.0f, 0.00340756145f, 0.00680351118f},  // 6 Clarke 1880
    {6377276.5f, 0.0033244493f, 0.00663784659f},  // 7 Everest
    {6377304.0f, 0.0033244493f, 0.00663784659f},  // 8 Mod Everest
    {6378155.0f, 0.00335232983f, 0.0066934214f},  // 9 Mod Fischer
    {6378160.0f, 0.00335292332f, 0.00669460464f},  // 10 GRS 67
    {6378137.0f, 0.00335281063f, 0.00669438019f},  // 11 GRS 80
    {6378200.0f, 0.00335232983f, 0.0066934214f},  // 12 Helmert 1906
    {6378270.0f, 0.00336700329f, 0.00672267005f},  // 13 Hough
    {6378388.0f, 0.00336700329f, 0.00672267005f},  // 14 International
    {6378245.0f, 0.00335232983f, 0.0066934214f},  // 15 Krassovsky
    {6378160.0f, 0.00335289189f, 0.00669454178f},  // 16 S America 1969
    {6378135.0f, 0.00335277943f, 0.0066943178f},  // 17 WGS 72
    {6378137.0f, 0.00335281063f, 0.00669438019f},  // 18 WGS 84
    {6378155.0f, 0.00335289189f, 0.00669454178f},  // 19 Taiwan
    {6377298.5f, 0.0033244493f, 0.00663784659f},  // 20 Everest (Sarawak)
    {0.0f, 0.0f, 0.0f},  // 21 User Spheroid
};

const char16_t* const GEO_ellipsoid_names[GEO_ELLIPSOID_COUNT] = {
    u"Airy",
    u"Modified Airy",
    u"Australian Natl",
    u"Bessel 1841",
    u"Bessel 1841 Nam",
    u"Clarke 1866",
    u"Clarke 1880",
    u"Everest",
    u"Mod Everest",
    u"Mod Fischer",
    u"GRS 67",
    u"GRS 80",
    u"Helmert 1906",
    u"Hough",
    u"International",
    u"Krassovsky",
    u"S America 1969",
    u"WGS 72",
    u"WGS 84",
    u"Taiwan",
    u"Everest (Sarawak)",
    u"User Spheroid",
};

const GEO_datum_row GEO_datums[GEO_DATUM_COUNT] = {
    {6, {}, 162, 12, -206, {}},  // 0 Adindan
    {15, {}, 43, 163, -45, {}},  // 1 Afgooye
    {14, {}, 150, 251, 2, {}},  // 2 AIN EL ABD '70
    {2, {}, 491, 22, -435, {}},  // 3 Anna 1 Ast '65
    {6, {}, 143, 90, 294, {}},  // 4 ARC 1950
    {6, {}, 160, 8, 300, {}},  // 5 ARC 1960
    {14, {}, 207, -107, -52, {}},  // 6 Ascnsn Isld '58
    {14, {}, -114, 116, 333, {}},  // 7 Astro B4 Sorol
    {14, {}, -145, -75, 272, {}},  // 8 Astro Bcn "E"
    {14, {}, 320, -550, 494, {}},  // 9 Astr Dos 71/4
    {14, {}, -124, 234, 25, {}},  // 10 Astro Stn '52
    {2, {}, 133, 48, -148, {}},  // 11 Aus Geod '66
    {2, {}, 134, 48, -149, {}},  // 12 Aus Geod '84
    {3, {}, -594, -84, -471, {}},  // 13 Austria
    {14, {}, 127, 769, -472, {}},  // 14 Bellevue (IGN)
    {5, {}, 73, -213, -296, {}},  // 15 Bermuda 1957
    {14, {}, -307, -304, 318, {}},  // 16 Bogota Observ
    {14, {}, 148, -136, -90, {}},  // 17 Campo Inchspe
    {14, {}, -298, 304, 375, {}},  // 18 Canton Ast '66
    {6, {}, 136, 108, 292, {}},  // 19 Cape
    {5, {}, 2, -150, -181, {}},  // 20 Cape Canavrl
    {6, {}, 263, -6, -431, {}},  // 21 Carthage
    {3, {}, -674, -15, -405, {}},  // 22 CH-1903
    {14, {}, -175, 38, -113, {}},  // 23 Chatham 1971
    {14, {}, 134, -229, 29, {}},  // 24 Chua Astro
    {14, {}, 206, -172, 6, {}},  // 25 Corrego Alegr
    {3, {}, 377, -681, 50, {}},  // 26 Djakarta
    {14, {}, -230, 199, 752, {}},  // 27 Dos 1968
    {14, {}, -211, -147, -111, {}},  // 28 Easter Isld 67
    {14, {}, 87, 98, 121, {}},  // 29 European 1950
    {14, {}, 86, 98, 119, {}},  // 30 European 1979
    {14, {}, 78, 231, 97, {}},  // 31 Finland Hayfrd
    {14, {}, 133, 321, -50, {}},  // 32 Gandajika Base
    {14, {}, -84, 22, -209, {}},  // 33 Geod Datm '49
    {5, {}, 100, 248, -259, {}},  // 34 Guam 1963
    {14, {}, -252, 209, 751, {}},  // 35 Gux 1 Astro
    {14, {}, 73, -46, 86, {}},  // 36 Hjorsey 1955
    {14, {}, 156, 271, 189, {}},  // 37 Hong Kong '63
    {19, {}, 767, 358, 176, {}},  // 38 Taiwan
    {7, {}, -289, -734, -257, {}},  // 39 Indian Bngldsh
    {7, {}, -214, -836, -303, {}},  // 40 Indian Thailand
    {10, {}, 3, -15, 0, {}},  // 41 Indonesia 74
    {1, {}, -506, 122, -611, {}},  // 42 Ireland 1965
    {14, {}, -208, 435, 229, {}},  // 43 ISTS 073 Astro
    {14, {}, -191, 77, 204, {}},  // 44 Johnston Island
    {7, {}, 97, -787, -86, {}},  // 45 Kandawala
    {14, {}, -145, 187, -103, {}},  // 46 Kergueln Islnd
    {8, {}, 11, -851, -5, {}},  // 47 Kertau 1948
    {5, {}, -42, -124, -147, {}},  // 48 L.C. 5 Astro
    {6, {}, 90, -40, -88, {}},  // 49 Liberia 1964
    {5, {}, 133, 79, 72, {}},  // 50 Luzon Mindanao
    {5, {}, 133, 77, 51, {}},  // 51 Luzon Philippine
    {6, {}, -41, 220, 134, {}},  // 52 Mahe 1971
    {14, {}, 289, 124, -60, {}},  // 53 Marco Astro
    {3, {}, -639, -405, -60, {}},  // 54 Massawa
    {6, {}, -31, -146, -47, {}},  // 55 Merchich
    {14, {}, -912, 58, -1227, {}},  // 56 Midway Ast '61
    {6, {}, 92, 93, -122, {}},  // 57 Minna
    {5, {}, 5, -135, -172, {}},  // 58 NAD27 Alaska
    {5, {}, 4, -154, -178, {}},  // 59 NAD27 Bahamas
    {5, {}, 10, -158, -187, {}},  // 60 NAD27 Canada
    {5, {}, 0, -125, -201, {}},  // 61 NAD27 Canal Zn
    {5, {}, 7, -152, -178, {}},  // 62 NAD27 Caribbn
    {5, {}, 0, -125, -194, {}},  // 63 NAD27 Central
    {5, {}, 8, -160, -176, {}},  // 64 NAD27 CONUS
    {5, {}, 9, -152, -178, {}},  // 65 NAD27 Cuba
    {5, {}, -11, -114, -195, {}},  // 66 NAD27 Grnland
    {5, {}, 12, -130, -190, {}},  // 67 NAD27 Mexico
    {5, {}, -1, -140, -165, {}},  // 68 NAD27 San Sal
    {6, {}, 247, 148, -369, {}},  // 69 Nhrwn Masirah
    {6, {}, 231, 196, -482, {}},  // 70 Nhrwn Saudi A
    {6, {}, 249, 156, -381, {}},  // 71 Nhrwn United A
    {14, {}, 2, -374, -172, {}},  // 72 Naparima BWI
    {14, {}, 425, 169, -81, {}},  // 73 Obsrvtorio '66
    {12, {}, 130, -110, 13, {}},  // 74 Old Egyptian
    {5, {}, -61, 285, 181, {}},  // 75 Old Hawaiian
    {6, {}, 346, 1, -224, {}},  // 76 Oman
    {0, {}, -375, 111, -431, {}},  // 77 Ord Srvy GB
    {14, {}, 307, 92, -127, {}},  // 78 Pico De Las Nv
    {3, {}, -587, -16, -393, {}},  // 79 Potsdam
    {14, {}, -185, -165, -42, {}},  // 80 Ptcairn Ast '67
    {14, {}, 288, -175, 376, {}},  // 81 Prov S Am '56
    {14, {}, -16, -196, -93, {}},  // 82 Prov S Chln '63
    {5, {}, -11, -72, 101, {}},  // 83 Puerto Rico
    {14, {}, 128, 283, -22, {}},  // 84 Qatar National
    {14, {}, -164, -138, 189, {}},  // 85 Qornoq
    {14, {}, -94, 948, 1262, {}},  // 86 Reunion
    {14, {}, 225, 65, -9, {}},  // 87 Rome 1940
    {3, {}, -499, 37, -563, {}},  // 88 RT 90
    {14, {}, -170, -42, -84, {}},  // 89 Santo (Dos)
    {14, {}, 203, -141, -53, {}},  // 90 Sao Braz
    {14, {}, 355, -16, -74, {}},  // 91 Sapper Hill '43
    {4, {}, -616, -97, 251, {}},  // 92 Schwarzeck
    {16, {}, 57, -1, 41, {}},  // 93 Sth Amrcn '69
    {9, {}, -7, 10, 26, {}},  // 94 South Asia
    {14, {}, 499, 249, -314, {}},  // 95 SE Base
    {14, {}, 104, -167, 38, {}},  // 96 SW Base
    {20, {}, 679, -669, 48, {}},  // 97 Timbalai 1948
    {3, {}, 128, -481, -664, {}},  // 98 Tokyo
    {14, {}, 632, -438, 609, {}},  // 99 Tristan Ast '68
    {6, {}, -51, -391, 36, {}},  // 100 Viti Levu 1916
    {13, {}, -101, -52, 39, {}},  // 101 Wake-Eniwetok
    {17, {}, 0, 0, -5, {}},  // 102 WGS 72
    {14, {}, 265, -120, 358, {}},  // 103 Zanderij
    {18, {}, 0, 0, 0, {}},  // 104 User
    {3, {}, -593, -26, -478, {}},  // 105 Dutch
    {14, {}, 637, 549, 203, {}},  // 106 Hu-Tzu-Shan
    {3, {}, -675, 205, -475, {}},  // 107 Croatia
    {18, {}, 0, 0, 0, {}},  // 108 WGS 84
    {18, {}, 0, 0, 0, {}},  // 109 None
    {11, {}, 0, 0, 0, {}},  // 110 GDA 94
    {11, {}, 0, 0, 0, {}},  // 111 NAD83
};

const char16_t* const GEO_datum_names[GEO_DATUM_COUNT] = {
    u"Adindan",
    u"Afgooye",
    u"AIN EL ABD '70",
    u"Anna 1 Ast '65",
    u"ARC 1950",
    u"ARC 1960",
    u"Ascnsn Isld '58",
    u"Astro B4 Sorol",
    u"Astro Bcn \"E\"",
    u"Astr Dos 71/4",
    u"Astro Stn '52",
    u"Aus Geod '66",
    u"Aus Geod '84",
    u"Austria",
    u"Bellevue (IGN)",
    u"Bermuda 1957",
    u"Bogota Observ",
    u"Campo Inchspe",
    u"Canton Ast '66",
    u"Cape",
    u"Cape Canavrl",
    u"Carthage",
    u"CH-1903",
    u"Chatham 1971",
    u"Chua Astro",
    u"Corrego Alegr",
    u"Djakarta",
    u"Dos 1968",
    u"Easter Isld 67",
    u"European 1950",
    u"European 1979",
    u"Finland Hayfrd",
    u"Gandajika Base",
    u"Geod Datm '49",
    u"Guam 1963",
    u"Gux 1 Astro",
    u"Hjorsey 1955",
    u"Hong Kong '63",
    u"Taiwan",
    u"Indian Bngldsh",
    u"Indian Thailand",
    u"Indonesia 74",
    u"Ireland 1965",
    u"ISTS 073 Astro",
    u"Johnston Island",
    u"Kandawala",
    u"Kergueln Islnd",
    u"Kertau 1948",
    u"L.C. 5 Astro",
    u"Liberia 1964",
    u"Luzon Mindanao",
    u"Luzon Philippine",
    u"Mahe 1971",
    u"Marco Astro",
    u"Massawa",
    u"Merchich",
    u"Midway Ast '61",
    u"Minna",
    u"NAD27 Alaska",
    u"NAD27 Bahamas",
    u"NAD27 Canada",
    u"NAD27 Canal Zn",
    u"NAD27 Caribbn",
    u"NAD27 Central",
    u"NAD27 CONUS",
    u"NAD27 Cuba",
    u"NAD27 Grnland",
    u"NAD27 Mexico",
    u"NAD27 San Sal",
    u"Nhrwn Masirah",
    u"Nhrwn Saudi A",
    u"Nhrwn United A",
    u"Naparima BWI",
    u"Obsrvtorio '66",
    u"Old Egyptian",
    u"Old Hawaiian",
    u"Oman",
    u"Ord Srvy GB",
    u"Pico De Las Nv",
    u"Potsdam",
    u"Ptcairn Ast '67",
    u"Prov S Am '56",
    u"Prov S Chln '63",
    u"Puerto Rico",
    u"Qatar National",
    u"Qornoq",
    u"Reunion",
    u"Rome 1940",
    u"RT 90",
    u"Santo (Dos)",
    u"Sao Braz",
    u"Sapper Hill '43",
    u"Schwarzeck",
    u"Sth Amrcn '69",
    u"South Asia",
    u"SE Base",
    u"SW Base",
    u"Timbalai 1948",
    u"Tokyo",
    u"Tristan Ast '68",
    u"Viti Levu 1916",
    u"Wake-Eniwetok",
    u"WGS 72",
    u"Zanderij",
    u"User",
    u"Dutch",
    u"Hu-Tzu-Shan",
    u"Croatia",
    u"WGS 84",
    u"None",
    u"GDA 94",
    u"NAD83",
};

namespace {

constexpr char kModule[] = "geo_utl";
// WGS 84 flattening in double, for the user spheroid.
constexpr double kWgs84FlatteningD = 0.0033528106647474805;
constexpr double kWgs84AxisD = 6378137.0;
// The flattening difference of the user datum is stored times 10^4.
constexpr double kFlatteningDiffScale = 1.0e-4;

// User grid defaults: Transverse Mercator, false easting 1,000,000 m, false
// northing 100,000 m, scale 0.9996, central meridian 95 degrees west.
constexpr double kGridFalseEasting = 1000000.0;
constexpr double kGridFalseNorthing = 100000.0;
constexpr double kGridScale = 0.9996;
constexpr double kGridCentralMeridian = -1.6580627893946132;

GEO_pos_settings default_pos_settings() {
  GEO_pos_settings s{};
  s.datum = GEO_DATUM_WGS84;
  s.ellipsoid = GEO_ELLIPSOID_WGS84;
  return s;
}

GEO_grid_params default_grid_params() {
  GEO_grid_params g{};
  g.false_easting = kGridFalseEasting;
  g.false_northing = kGridFalseNorthing;
  g.scale = kGridScale;
  g.central_meridian = kGridCentralMeridian;
  return g;
}

// The module's copies of both records.
struct GeoSettings {
  std::mutex mutex;
  GEO_pos_settings pos = default_pos_settings();
  GEO_grid_params grid = default_grid_params();
};
GeoSettings& geo_settings() {
  static GeoSettings s;
  return s;
}

GEO_pos_settings pos_copy() {
  GeoSettings& s = geo_settings();
  std::lock_guard<std::mutex> hold(s.mutex);
  return s.pos;
}

// Reads the first record of the tag; false when there is none or it has
// another size.
bool read_record(uint16_t tag, void* out, uint32_t size) {
  NVM_cursor cursor = nullptr;
  return NVM_read_tag(tag, out, size, &cursor) == static_cast<int>(size);
}

// Replaces the first record of the tag, or appends one.
void write_record(uint16_t tag, const void* data, uint32_t size) {
  NVM_cursor cursor = nullptr;
  if (NVM_get_tag(tag, &cursor) < 0) cursor = nullptr;
  NVM_set_tag(tag, data, size, &cursor);
}

void store_pos(const GEO_pos_settings& pos) { write_record(GEO_TAG_POS_SETTINGS, &pos, sizeof pos); }

// A user value in whole metres (halves away from zero); not a number counts as 0.
double user_metres(float v) { return std::isfinite(v) ? MTH_round_d(v) : 0.0; }

// The ellipsoid on the local side of the shift: the user spheroid for a
// selected ellipsoid 21, else the selected row.
GEO_ellipsoid local_ellipsoid(const GEO_pos_settings& s) {
  if (s.ellipsoid == GEO_ELLIPSOID_USER) return GEO_user_spheroid(s.user);
  return GEO_ellipsoids[s.ellipsoid];
}

bool is_identity(const GEO_pos_settings& s) {
  return s.datum == GEO_DATUM_WGS84 || (s.datum == GEO_DATUM_NONE && s.ellipsoid == GEO_ELLIPSOID_WGS84);
}

// The abridged Molodensky step: moves the position by the origin shift
// (dx, dy, dz) and from the ellipsoid (a, f) to (a + da, f + df), with the
// radii of curvature taken on (a, f).
void molodensky(const GEO_pos_rad& in, GEO_pos_rad* out, const float shift[3], const GEO_ellipsoid& from,
                float da, float df) {
  float frame[3][3];
  GEO_local_frame(&in, frame);
  const float east = frame[0][0] * shift[0] + frame[0][1] * shift[1] + frame[0][2] * shift[2];
  float north = frame[1][0] * shift[0] + frame[1][1] * shift[1] + frame[1][2] * shift[2];
  const double s = std::sin(in.latitude);
  const double c = std::cos(in.latitude);
  north += static_cast<float>(2.0 * s * c) * (df * from.a + da * from.f);
  float m = 0.0f;
  float n = 0.0f;
  GEO_radii(static_cast<float>(s * s), from, &m, &n);
  GEO_pos_rad r{in.latitude + north / m, in.longitude + east / (n * c)};
  GEO_normalize_pos_rad(&r);
  *out = r;
}

std::atomic<void (*)()> g_datum_changed_hook{nullptr};

void datum_changed() {
  if (void (*hook)() = g_datum_changed_hook.load()) hook();
}

}  // namespace

void GEO_set_datum_changed_hook(void (*hook)()) { g_datum_changed_hook.store(hook); }

void GEO_init_settings() {
  GEO_pos_settings pos = default_pos_settings();
  if (!read_record(GEO_TAG_POS_SETTINGS, &pos, sizeof pos)) {
    pos = default_pos_settings();
    store_pos(pos);
  } else if (pos.datum >= GEO_DATUM_COUNT || pos.ellipsoid >= GEO_ELLIPSOID_COUNT) {
    // A row beyond the tables would index past them: back to the defaults.
    if (pos.datum >= GEO_DATUM_COUNT) pos.datum = GEO_DATUM_WGS84;
    if (pos.ellipsoid >= GEO_ELLIPSOID_COUNT) pos.ellipsoid = GEO_ELLIPSOID_WGS84;
    store_pos(pos);
  }
  GEO_grid_params grid = default_grid_params();
  if (!read_record(GEO_TAG_GRID_PARAMS, &grid, sizeof grid)) {
    grid = default_grid_params();
    write_record(GEO_TAG_GRID_PARAMS, &grid, sizeof grid);
  }
  GeoSettings& s = geo_settings();
  std::lock_guard<std::mutex> hold(s.mutex);
  s.pos = pos;
  s.grid = grid;
}

void GEO_start() { GEO_select_format(SYC_get_position_format()); }

uint8_t GEO_get_datum() { return pos_copy().datum; }

uint8_t GEO_get_ellipsoid() { return pos_copy().ellipsoid; }

void GEO_get_user_datum(GEO_user_datum* out) { *out = pos_copy().user; }

// Defaults first, then the stored header and the parameter bytes the
// projection and its variant use.
void GEO_get_grid_params(GEO_grid_params* out) {
  GEO_grid_params stored;
  {
    GeoSettings& s = geo_settings();
    std::lock_guard<std::mutex> hold(s.mutex);
    stored = s.grid;
  }
  GEO_grid_params g = default_grid_params();
  std::memcpy(&g, &stored, offsetof(GEO_grid_params, params));
  size_t count = 0;
  switch (stored.projection) {
    case 0: count = 8; break;
    case 1: count = stored.variant == 2 ? 24 : 16; break;
    case 2: count = stored.variant == 4 ? 40 : 24; break;
    case 3: count = stored.variant == 7 ? 8 : 0; break;
    default: break;
  }
  std::memcpy(g.params, stored.params, count);
  *out = g;
}

// The datum and, unless the format keeps the chosen ellipsoid with datum
// "User" or "None", the datum's own ellipsoid change in one step, so a
// reader on another thread never sees the new datum on the old ellipsoid.
void GEO_set_datum(uint8_t datum, uint32_t format_id) {
  if (datum >= GEO_DATUM_COUNT) UTL_assert_fatal(kModule, __LINE__);
  const bool keeps = GEO_get_format_info(format_id) != 0 && (datum == GEO_DATUM_USER || datum == GEO_DATUM_NONE);
  GEO_pos_settings pos;
  {
    GeoSettings& s = geo_settings();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.pos.datum = datum;
    if (!keeps) s.pos.ellipsoid = GEO_datums[datum].ellipsoid;
    pos = s.pos;
  }
  store_pos(pos);
  GEO_select_format(format_id);
  datum_changed();
}

void GEO_set_ellipsoid(uint8_t ellipsoid, uint32_t format_id) {
  if (ellipsoid >= GEO_ELLIPSOID_COUNT) UTL_assert_fatal(kModule, __LINE__);
  GEO_pos_settings pos;
  {
    GeoSettings& s = geo_settings();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.pos.ellipsoid = ellipsoid;
    pos = s.pos;
  }
  store_pos(pos);
  GEO_select_format(format_id);
  datum_changed();
}

GEO_ellipsoid GEO_user_spheroid(const GEO_user_datum& user) {
  const double a = kWgs84AxisD - user.axis_diff;
  const double f = kWgs84FlatteningD - user.flattening_diff * kFlatteningDiffScale;
  const float ff = static_cast<float>(f);
  return GEO_ellipsoid{static_cast<float>(a), ff, 2.0f * ff - ff * ff};
}

void GEO_get_proj_ellipsoid(GEO_ellipsoid* out) {
  const GEO_pos_settings s = pos_copy();
  const uint8_t own = GEO_datums[s.datum].ellipsoid;
  if (s.datum == GEO_DATUM_USER || own == GEO_ELLIPSOID_USER) *out = GEO_user_spheroid(s.user);
  else *out = GEO_ellipsoids[own];
}

// WGS 84 to the selected datum: origin shift of the datum row (the negated
// user values for "User"), onto the selected ellipsoid, radii on WGS 84.
void GEO_datum_shift(const GEO_pos_rad* in, GEO_pos_rad* out) {
  const GEO_pos_settings s = pos_copy();
  if (is_identity(s)) {
    *out = *in;
    return;
  }
  float shift[3];
  if (s.datum == GEO_DATUM_USER) {
    shift[0] = static_cast<float>(-user_metres(s.user.dx));
    shift[1] = static_cast<float>(-user_metres(s.user.dy));
    shift[2] = static_cast<float>(-user_metres(s.user.dz));
  } else {
    const GEO_datum_row& row = GEO_datums[s.datum];
    shift[0] = row.dx;
    shift[1] = row.dy;
    shift[2] = row.dz;
  }
  const GEO_ellipsoid to = local_ellipsoid(s);
  const GEO_ellipsoid& wgs = GEO_ellipsoids[GEO_ELLIPSOID_WGS84];
  molodensky(*in, out, shift, wgs, to.a - GEO_WGS84_A, to.f - GEO_WGS84_F);
}

// The selected datum to WGS 84: the opposite shift from the same local
// ellipsoid as GEO_datum_shift (the selected one), radii on that ellipsoid.
// Departs from the older rule, which took the datum's own ellipsoid here
// while the forward direction took the selected one, so that with "None"
// or "User" on another ellipsoid only the forward direction moved.
void GEO_datum_to_wgs84(const GEO_pos_rad* in, GEO_pos_rad* out) {
  const GEO_pos_settings s = pos_copy();
  if (is_identity(s)) {
    *out = *in;
    return;
  }
  float shift[3];
  if (s.datum == GEO_DATUM_USER) {
    shift[0] = static_cast<float>(user_metres(s.user.dx));
    shift[1] = static_cast<float>(user_metres(s.user.dy));
    shift[2] = static_cast<float>(user_metres(s.user.dz));
  } else {
    const GEO_datum_row& row = GEO_datums[s.datum];
    shift[0] = static_cast<float>(-row.dx);
    shift[1] = static_cast<float>(-row.dy);
    shift[2] = static_cast<float>(-row.dz);
  }
  const GEO_ellipsoid from = local_ellipsoid(s);
  molodensky(*in, out, shift, from, GEO_WGS84_A - from.a, GEO_WGS84_F - from.f);
}
