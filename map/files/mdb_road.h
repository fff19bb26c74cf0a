// NET road records: a road is one named street or highway made of line
// objects (its parts) in RGN. Its record in the NET road section holds its
// labels, attribute flags, length and, per level with parts, the list of its
// parts. This module reads road records (MDB_read_object), walks a road's
// parts forwards or backwards, looks roads up in the NET road-id index and
// reads the road index sorted by label, and turns a routing link (from node
// to node along a road) into points.
//
// Road record in the NET road section (at section offset + road id << shift):
//   labels       1-4 entries of 3 bytes: bits 0-21 label offset, bit 22 three
//                more bytes follow (the slot's extra value), bit 23 last
//   flag byte    bit 0 part counts take 2 bytes; 1 flag A; 2 no attribute
//                byte; 3 flag B (NET flag word bit 1); 4 flag C (NET byte 53
//                is 1); 5 flag D; 6 flag E; 7 a second attribute byte
//   length       3 bytes (the road's length, << 8 gives semicircles)
//   part counts  per level with parts, lowest first: 1 byte (bits 0-6 count,
//                bit 7 last) or 2 bytes (bits 0-14, bit 15 last)
//   part refs    per level in the same order, 3 bytes a part: {object
//                index, 16-bit subdivision}
// Bytes before the record, read backwards: the attribute byte (unless flag
// bit 2); with flag bit 7 the second attribute byte S (bit 1 flag F); with S
// bit 0 one byte of label nibbles (two with 3 or more labels: the byte
// nearest the record holds labels 2 and 3, low nibble first, the next labels
// 0 and 1); with b = 2 x ((S >> 2) & 3) not 0, ceil(b x labels / 8) bytes of
// b-bit label fields, packed from the lowest bit of the byte nearest the
// record.
//
// A second, bit-packed road section (newer maps) holds records without part
// lists; their parts come from route calculation's reader
// (mdb_route_data_intf.h), as do the parts of maps whose NOD sub-file names
// a road-part section.
//
// Results: 0; 1 bad data (a record or its part list running past the road
// section) or no such index entry; 3 no such road or part (also the end of a
// walk); read errors unchanged.
#pragma once
#include <cstdint>

#include "geo/geo_pos.h"
#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_object.h"

inline constexpr int MDB_ROAD_LABELS = 4;
inline constexpr uint16_t MDB_ROAD_NO_COUNT = 0xFFFF;  // part count of a bit-packed road
inline constexpr uint8_t MDB_ROAD_NO_ATTR = 0xF0;

struct MDB_road_label {
  int32_t offset;        // 22-bit label offset; -1 beyond the last label
  int32_t extra;         // the slot's extra value, -1 when none
};

// A road as read, and the walker over its parts.
struct MDB_road_rec {
  MDB_road_id id;                         // set by the caller before reading
  MDB_road_label labels[MDB_ROAD_LABELS];
  uint32_t length;                        // semicircles
  uint8_t flag_f, flag_b, flag_c, flag_d, flag_e;
  uint8_t highest_level;                  // highest level that has parts
  uint8_t attr;                           // MDB_ROAD_NO_ATTR when none
  uint8_t reversed;                       // walk the parts backwards
  uint16_t parts_count;                   // parts at the context's level (MDB_ROAD_NO_COUNT: bit-packed)
  uint16_t current_part;                  // walker position (0xFFFF: before the first when reversed)
  uint32_t parts_offset;                  // NET offset of the level's part references
  uint32_t parts_end;                     // NET offset after all references (bit-packed: its block)
  int32_t north, east, south, west;
  uint8_t label_nibbles[MDB_ROAD_LABELS];
  uint8_t label_fields[MDB_ROAD_LABELS];
  uint8_t flag_a;
  uint8_t tail_kind;                      // bit-packed form
  uint32_t tail_offset;                   // bit-packed form
  uint8_t flag_g;                         // bit-packed form
  uint16_t link;                          // routing link, 0xFFFF until looked up
  int32_t index_pos;                      // position in the road-id index, -1 until looked up
  int32_t tail_value;                     // 3-byte tail value (bit-packed form), else -1
  uint32_t blocks[2];                     // block offsets of the tail (bit-packed form), else 0
  uint16_t lists;                         // number of part lists (levels with parts)
  uint32_t list0_offset;                  // NET offset of the lowest level's references
  uint16_t list0_count;
};

// Reads the road of road->id. With an output line and a non-zero request
// the road's first part is decoded into it and the road's bounds come from
// its parts (widened to the level's grid); else they are the whole world.
// 3 (whole-world bounds) for road id -1 or an id beyond the road section.
int MDB_read_object(MDB_map_ctx* ctx, MDB_road_rec* road, bool reversed, MDB_line_rec* out, uint16_t request);
// The same for the bit-packed road section (chosen by MDB_read_object when
// the map has one): bounds are the map's, part counts MDB_ROAD_NO_COUNT.
int MDB_read_object_packed(MDB_map_ctx* ctx, MDB_road_rec* road, bool reversed);

// Whether the map keeps its road parts as routing-data lines.
bool MDB_road_parts_in_nod(const MDB_map_ctx* ctx);

// The next n part ids in walking order (reversed order when walking
// backwards); the walker moves by n. 3 when fewer remain.
int MDB_road_read_parts(MDB_map_ctx* ctx, MDB_road_rec* road, MDB_obj_id* ids, uint16_t n);
// Decodes the current part into the line (its id then -1: a road part, not
// an object of its own) and moves on. 3 at the end.
int MDB_road_next_part(MDB_map_ctx* ctx, MDB_road_rec* road, MDB_line_rec* line, uint16_t request);
// Decodes part n (counted from the far end when reversed) without moving.
int MDB_road_get_part(MDB_map_ctx* ctx, MDB_road_rec* road, uint16_t n, MDB_line_rec* line, uint16_t request);
// Rewinds (to the last part when reversed) and decodes the first part of
// the walk, moving past it.
int MDB_road_first_part(MDB_map_ctx* ctx, MDB_road_rec* road, MDB_line_rec* line, uint16_t request);
// The position of a line among the road's parts: 0 and *index, or 1 when
// it is none of them.
int MDB_road_part_index(MDB_map_ctx* ctx, MDB_road_rec* road, MDB_obj_id id, uint16_t* index);

// The position of a road id in the NET road-id index (entries of 1-4
// bytes, increasing): the entry equal to it, else the last entry below it,
// moved back to the first of a run of equal entries. 0, or 1 when no entry
// is at or below the id (or the map has no index).
int MDB_road_find_index(MDB_map_ctx* ctx, MDB_road_id road, uint32_t* index);
// The comparator of that search: 0 equal, 1 the key lies before entry
// `index`, 2 after it; a failed read counts as after.
int MDB_road_index_compare(void* search, int32_t index);

// An entry of the road index sorted by label.
struct MDB_road_index_entry {
  uint8_t label_slot;
  MDB_road_id road;
  int32_t city;          // -1 none
  int32_t postal_code;   // -1 none
};
// Reads entry n (0-based) through the handle: 0, 1 when n is out of range
// or the map has no such index, or a read error.
int MDB_read_road_index_entry(MDB_map_ctx* ctx, const MDB_subfile& sf, uint32_t n, MDB_road_index_entry* out);

// ---- link shapes --------------------------------------------------------------------------------

// A routing link: kind 1 is a road link (others are not walked), its end
// positions, the road (MDB_NO_ROAD: a straight link) and the range of the
// road it covers {first part, last part, first point index, last point
// index}; a first part of 0xFFFF means the link lies on the road's current
// part without a known point range.
struct MDB_link {
  uint8_t kind;
  GEO_pos_semi start, end;
  MDB_road_id road;
  uint16_t first_part, last_part;
  uint16_t first_point, last_point;
};

// The state of a link-shape walk, zeroed by MDB_link_shape_first.
struct MDB_link_walk {
  bool skip_outside_view;   // pass over pieces that miss the view rectangle (set by the caller)
  bool started;
  bool done;
  bool reversed;
  uint16_t part;            // next part of the range
  MDB_road_rec road;
};

// Yield the shape of a link piece by piece into the line (points with the
// room of line->obj): 0 with a piece, 3 at the end, 2 when a piece does not
// fit, or an error. The first call starts the walk.
int MDB_link_shape_first(MDB_map_ctx* ctx, MDB_line_rec* line, uint16_t request, const MDB_link* link,
                         MDB_link_walk* walk);
int MDB_link_shape_next(MDB_map_ctx* ctx, MDB_line_rec* line, uint16_t request, const MDB_link* link,
                        MDB_link_walk* walk);
int MDB_link_shape_step(MDB_map_ctx* ctx, MDB_line_rec* line, uint16_t request, const MDB_link* link,
                        MDB_link_walk* walk);
