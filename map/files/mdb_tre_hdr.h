// The TRE sub-file header, the level choice and the view window of an
// open-map context.
//
// The TRE header gives the map's bounds, its zoom levels (level number,
// resolution in bits, subdivision count), the subdivision section and the
// object-type overview tables; MDB_read_tre_header opens the sub-file first
// of all when a map is opened and fills the context's TRE block. Level 0 is
// the most detailed; subdivision numbers start at 1 and run from the
// highest level down. Positions are semicircles (2^31 = 180 degrees).
#pragma once
#include <cstdint>

#include "geo/geo_pos.h"
#include "map/files/mdb_map_ctx.h"

// Size of the TRE header block the opener reads.
inline constexpr uint32_t MDB_TRE_HEADER_READ = 207;

// Opens ".TRE" of the context's map (the handle and section base go into
// the context) and fills the TRE block and the bounds; map_number (may be
// null) receives the map number. 0; 1 for a bad signature or format word;
// a read error of the container layer.
int MDB_read_tre_header(MDB_map_ctx* ctx, uint32_t* map_number);

// The map number of a map whose TRE header is 116 bytes or shorter: the
// decimal or hexadecimal number behind the ':' of the map name (an 'I'
// right after the ':' skipped), kept to 18 bits, plus (month & 3) << 18;
// else the creation time in minutes of the year, kept to 16 bits (0 gives
// 0xFFFF).
uint32_t MDB_map_number_from_name(int year, int month, int day, int hour, int minute, const char* map_name);

// For a TRE opened from the container under a name that holds ':', puts the
// opened file's own name behind the ':' of the context's map name, so the
// other sub-files open from the same map. 0 when it replaced it, else 1.
int MDB_take_file_name(const MDB_subfile* tre, MDB_map_ctx* ctx);

// Whether a raw TRE header (at least 207 bytes) belongs to the maps that
// draw with a fixed priority (71) and group (6): dated 2001-02-02, word 116
// not 2125566, 16-bit value 69 equal to 11.
bool MDB_tre_has_fixed_priority(const uint8_t* header);

// Chooses the level for a resolution: the most detailed usable level whose
// draw bits are not above wanted_bits (when none, the last usable level
// below the highest level), then moved by step usable levels up (step > 0)
// or down (step < 0), staying within the usable levels. A level is usable
// when it has subdivisions and is not hidden. Sets the context's current
// level and answers its draw bits.
uint8_t MDB_level_for_scale(MDB_map_ctx* ctx, int wanted_bits, int step);

// Sets the view window to the square of half size (semicircles, along the
// meridian; widened along the parallel by the latitude's cosine) around
// centre, and the outer window to the square of outer_half around it, or
// to MDB_no_rect when outer_half is 0 or less.
void MDB_set_view_rect(MDB_map_ctx* ctx, GEO_pos_semi centre, int32_t half, int32_t outer_half);

// The unset rectangle {0xBFFFFFFF, 0x7FFFFFFF, 0xBFFFFFFF, 0x7FFFFFFF}: it
// lies outside every map.
const MDB_rect* MDB_no_rect();
// The 21 line types of roads, for a context's line filter.
inline constexpr int MDB_ROAD_LINE_TYPE_COUNT = 21;
const uint16_t* MDB_road_line_types();
