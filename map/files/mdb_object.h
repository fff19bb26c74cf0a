// Names of map objects and the records they decode into.
//
// An object id names a line, area or point record of one map's RGN data
// through the TRE subdivision that holds it; a road id names a road record of
// the map's NET data; the 16-byte MDB_obj_ref (map/db/mdb_obj_intf.h) is the
// reference the map database hands to other subsystems, packed here from the
// class-specific records of its owners. The object decoders fill
// MDB_object_rec (lines inside MDB_line_rec) and MDB_ext_point_rec.
//
// Object id bits:
//   16-31  subdivision number (1-based, numbered from the top level down)
//   15     extended record; clear for a classic record
//   14, 12 not set by the readers; a walker that resets an id keeps them
//   13     routing-data line of the subdivision's fifth stream (never areas)
//   0-11   1-based index of the object in its stream (0 names no object)
#pragma once
#include <cstdint>

#include "geo/geo_pos.h"
#include "map/db/mdb_obj_intf.h"
#include "map/files/mdb_map_ctx.h"

using MDB_obj_id = uint32_t;
using MDB_road_id = int32_t;

inline constexpr MDB_obj_id MDB_OBJ_ID_EXT = 0x8000;        // extended record
inline constexpr MDB_obj_id MDB_OBJ_ID_ROUTE = 0x2000;      // routing-data line
inline constexpr MDB_obj_id MDB_OBJ_ID_KEEP = 0x5000;       // bits 14 and 12, kept by walkers
inline constexpr MDB_obj_id MDB_OBJ_ID_INDEX_MASK = 0x0FFF;
inline constexpr uint32_t MDB_OBJ_INDEX_MAX = 0x0FFF;       // largest index an id can hold
inline constexpr MDB_road_id MDB_NO_ROAD = -1;

// The id of object `index` (1-based) of subdivision `subdiv` with the flag
// bits given (MDB_OBJ_ID_EXT, MDB_OBJ_ID_ROUTE).
constexpr MDB_obj_id MDB_obj_id_make(uint16_t subdiv, uint16_t index, MDB_obj_id flags = 0) {
  return (MDB_obj_id(subdiv) << 16) | (flags & 0xF000) | (index & MDB_OBJ_ID_INDEX_MASK);
}
constexpr uint16_t MDB_obj_id_subdiv(MDB_obj_id id) { return uint16_t(id >> 16); }
constexpr uint16_t MDB_obj_id_index(MDB_obj_id id) { return uint16_t(id & MDB_OBJ_ID_INDEX_MASK); }
constexpr bool MDB_obj_id_is_ext(MDB_obj_id id) { return (id & MDB_OBJ_ID_EXT) != 0; }
constexpr bool MDB_obj_id_is_route(MDB_obj_id id) { return (id & MDB_OBJ_ID_ROUTE) != 0; }
// The same id at another index, keeping the subdivision and every flag bit.
constexpr MDB_obj_id MDB_obj_id_with_index(MDB_obj_id id, uint16_t index) {
  return (id & ~MDB_OBJ_ID_INDEX_MASK) | (index & MDB_OBJ_ID_INDEX_MASK);
}

// The 3-byte line reference a road record stores: {object index byte,
// little-endian 16-bit subdivision number}. It always names a classic line.
inline constexpr uint32_t MDB_ROAD_LINE_REF_SIZE = 3;
constexpr MDB_obj_id MDB_obj_id_from_road_ref(const uint8_t ref[MDB_ROAD_LINE_REF_SIZE]) {
  return (MDB_obj_id(ref[1] | (ref[2] << 8)) << 16) | ref[0];
}

// Road ids: the road record's offset in the NET road section shifted right
// by the NET offset shift; back to the offset by the shift left. An offset
// that does not fit a non-negative 32-bit id gives MDB_NO_ROAD.
constexpr MDB_road_id MDB_road_id_from_offset(uint32_t offset, uint8_t shift) {
  const uint32_t id = shift < 32 ? offset >> shift : 0;
  return id > 0x7FFFFFFFu ? MDB_NO_ROAD : MDB_road_id(id);
}
constexpr uint64_t MDB_road_offset(MDB_road_id id, uint8_t shift) {
  return shift < 32 ? uint64_t(uint32_t(id)) << shift : 0;
}

// Kinds of the attribute block.
enum : uint8_t {
  MDB_ATTR_KIND_AREA = 0,
  MDB_ATTR_KIND_LINE = 2,
  MDB_ATTR_KIND_POINT = 4,
};
inline constexpr int MDB_ATTR_SLOTS = 10;

// Where the optional fields of an extended object lie: its kind and, per
// slot 1-10 (slot[0] .. slot[9]), the position of a field in the RGN
// sub-file (or the field's value where the extended reader says so); -1 when
// absent.
struct MDB_attr_block {
  uint8_t kind;
  int32_t slot[MDB_ATTR_SLOTS];
};

// A decoded line or area. The caller provides room for the points (points,
// capacity); the geometry decoder fills at most capacity points and sets
// point_count and the bounds (one point: north = south = its latitude,
// east = west = its longitude).
struct MDB_object_rec {
  uint16_t type;          // classic lines 0-63, areas 0-127; extended lines +64, areas +128
  uint8_t subtype;        // 0 for classic records
  MDB_obj_id id;
  uint32_t label;         // 24-bit label word as stored; 0 none
  int32_t north, east, south, west;
  MDB_attr_block attrs;
  uint8_t extra;          // the point stream carried the per-point extra bit
  uint16_t point_count;
  GEO_pos_semi* points;   // caller's room
  uint16_t capacity;      // points it holds
};

// The line form: a direction flag and the road id in front of the object
// record, set up (0, MDB_NO_ROAD) before decoding.
struct MDB_line_rec {
  uint32_t direction;     // 1: the line is one-way in its point order
  MDB_road_id road_id;
  MDB_object_rec obj;
};

// A decoded extended point: its position in place of the bounds, the
// attribute block (kind 4), where its attribute record starts and two spare
// words.
struct MDB_ext_point_rec {
  uint16_t type;          // type byte + 256
  uint8_t subtype;
  MDB_obj_id id;
  uint32_t label;
  GEO_pos_semi position;
  MDB_attr_block attrs;
  int32_t attr_offset;    // -1 when it has none
  uint32_t spare[2];
};

// Sets up a line record before decoding: direction 0, road id none, the
// attribute block absent; the points room is kept.
void MDB_line_rec_clear(MDB_line_rec* line);

// After a classic line decoded (also with a full point buffer): label bit 23
// set means the label's low 22 bits are the road id and the line has no label
// (0xFFFFFFFF); otherwise the label keeps its low 22 bits. Then bit 6 of the
// type becomes the direction flag and the type keeps its low 6 bits.
void MDB_line_split_label(MDB_line_rec* line);

// Size of the class-specific source records MDB_convert_obj_ref reads: the
// owners' records are at least this long (bytes past their own fields 0).
inline constexpr uint32_t MDB_OBJ_SOURCE_SIZE = 32;

// Packs a class-specific source record into a 16-byte reference (cleared
// first). Word k is the k-th little-endian 32-bit word of the source; word 0
// is the map number for every class. Classes 15 and 30 read the NET sections
// and the current level of `map`, the context that the source record names
// (null: no level is packed). 0, or 1 for an unknown class (map 0, class 0,
// id -1).
int MDB_convert_obj_ref(int obj_class, MDB_obj_ref* ref, const uint8_t source[MDB_OBJ_SOURCE_SIZE],
                        const MDB_map_ctx* map = nullptr);
