// The working state the object readers keep for one open-map context: the
// current subdivision (position, bounds, level, extended offsets), its object
// streams, the cached reader of the extended-offset records, the per-level
// positions of the view walk, and the area type list of the walk's filter.
//
// The state lives in one block hung on the context (MDB_obj_state_of): made
// zeroed on first use after a map was opened, freed with the context's
// buffers by MDB_close_map. A context is used by one thread at a time, so the
// state needs no lock.
#pragma once
#include <cstdint>

#include "geo/geo_pos.h"
#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_subfile.h"
#include "map/files/mdb_type_filter.h"

// One object stream of a subdivision: where its records start and end (as
// offsets relative to the stream's base, see MDB_stream_kind), where the next
// record lies and the 1-based index of that record.
struct MDB_stream {
  uint32_t start;
  uint32_t current;
  uint32_t size;
  uint16_t index;     // index of the record at current (the first is 1)
};

// The streams of a subdivision. Bases: the classic and routing-data streams
// count from the subdivision's data in RGN; the extended streams from the
// RGN extended section of their kind plus the subdivision's extended offset;
// the auxiliary streams from the auxiliary base of the RGN header.
enum MDB_stream_kind : int {
  MDB_STREAM_POINTS = 0,     // first point stream
  MDB_STREAM_POINTS2,        // second point stream
  MDB_STREAM_LINES,
  MDB_STREAM_AREAS,
  MDB_STREAM_ROUTE,          // routing-data stream (start and size only)
  MDB_STREAM_EXT_AREAS,
  MDB_STREAM_EXT_LINES,
  MDB_STREAM_EXT_POINTS,
  MDB_STREAM_AUX_EXT_AREAS,
  MDB_STREAM_AUX_EXT_LINES,
  MDB_STREAM_AUX_EXT_POINTS,
  MDB_STREAM_AUX_AREAS,
  MDB_STREAM_AUX_LINES,
  MDB_STREAM_AUX_POINTS,
  MDB_STREAM_COUNT
};

// Kind bits of a subdivision (bits 28-31 of its record, and the routing-data
// bit of its half-height as bit 4).
enum : uint8_t {
  MDB_KIND_POINTS = 0x01,
  MDB_KIND_POINTS2 = 0x02,
  MDB_KIND_LINES = 0x04,
  MDB_KIND_AREAS = 0x08,
  MDB_KIND_ROUTE = 0x10,
};

// The extended-offset values of a subdivision, in record order: the offsets
// of its extended areas, lines and points, then the auxiliary offsets of
// extended areas, lines, points and of classic areas, lines and points; with
// each its size (the next record's value minus this one's).
enum : int {
  MDB_EXT_AREAS = 0, MDB_EXT_LINES, MDB_EXT_POINTS,
  MDB_AUX_EXT_AREAS, MDB_AUX_EXT_LINES, MDB_AUX_EXT_POINTS,
  MDB_AUX_AREAS, MDB_AUX_LINES, MDB_AUX_POINTS,
  MDB_EXT_VALUES
};

// The current subdivision.
struct MDB_subdiv_state {
  uint16_t number;            // 0: none
  uint8_t level;
  uint8_t bits;               // bits per coordinate of its level
  uint32_t rgn_offset;        // of its data, in the RGN data area
  uint8_t kinds;              // MDB_KIND_*
  uint16_t data_size;
  int32_t centre_lat, centre_lon;
  MDB_rect bounds;
  bool last_of_run;
  uint16_t first_child;       // 0 at the lowest level
  uint8_t extra_bits;         // extra-precision bits per coordinate (lowest level only)
  bool ext_read;              // the extended-offset values below were read
  uint32_t ext_offset[MDB_EXT_VALUES];
  uint32_t ext_size[MDB_EXT_VALUES];
  uint32_t type_mask;         // the extended-offset record's type mask
  uint16_t streams_loaded;    // subdivision whose streams are set up; 0 none
};

// Position of the view walk: per level the subdivision it stands on (0: not
// started), the walk words of the three object classes (points, lines,
// areas: an object id) and the subdivision type mask of the walk's filter.
struct MDB_walk_state {
  uint16_t level_subdiv[MDB_LEVELS];
  uint32_t word[3];
  uint32_t type_mask;
};

// The extended-offset records are read through a cached byte reader.
inline constexpr uint16_t MDB_EXT_CACHE_SIZE = 24;

struct MDB_obj_state {
  MDB_subdiv_state sub;
  MDB_stream streams[MDB_STREAM_COUNT];
  MDB_walk_state walk;
  MDB_cache ext_cache;
  bool ext_cache_ready;
  uint8_t ext_cache_buf[MDB_EXT_CACHE_SIZE];
  MDB_type_list_cache area_types;   // its buffers are the context's area object-cache handles
  GEO_pos_semi last_point;          // last point of the last geometry decoded
};

// The object readers' state of the context, made (zeroed) on first use.
MDB_obj_state* MDB_obj_state_of(MDB_map_ctx* ctx);
