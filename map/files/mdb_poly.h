// RGN line and area records: decoding an object named by its object id, and
// the walk over the areas of the context's view window.
//
// A classic line or area record (little-endian) in its subdivision's line or
// area stream:
//   byte 0     bits 0-6 type (lines: bits 0-5, bit 6 the direction flag);
//              bit 7: the length takes two bytes
//   1-3        label word: bits 0-21 label offset; for lines bit 23 marks a
//              road id in place of the label, bits 22 and 23 together a point
//              stream with one extra bit per point
//   4-5, 6-7   longitude, latitude of the first point relative to the
//              subdivision's centre, signed, in level units
//   8 (9)      length of the point stream after its info byte
//   then       the info byte and the point stream (mdb_geom.h)
// With an extra-bit count (the lowest level of newer maps) each record also
// has an entry in its kind's auxiliary stream: a variable-length byte count
// and that many bytes of extra-precision bits.
//
// Decoding reads the stream forward from its last position: an id that
// follows the last one read costs one record header; an earlier id starts
// the stream again from its first record. An index past the last record is
// absent (3).
//
// Callbacks: per kind (lines, areas) a caller may install a callback with a
// user word. It is called with decision 0 once the header and label are
// known and the type filter passed; a non-zero answer ends the decode with
// that answer, and it sets the decision to 2 to have the geometry decoded.
// It is called a second time, with decision 2, after the geometry; its
// answer is the decode's answer. Without a callback the geometry is always
// decoded.
//
// Results: 0 done; 1 bad data (a record running past its stream); 2 the
// geometry did not fit the room or could not be decoded; 3 absent or
// filtered out; a callback's answer; read errors unchanged.
#pragma once
#include <cstdint>

#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_obj_state.h"
#include "map/files/mdb_object.h"

// The attribute record of the object decoders' callers: cleared (52 zero
// bytes) before a decode.
inline constexpr uint32_t MDB_ATTR_RECORD_SIZE = 52;

// Request word: bits 0-14 the point room to use (0: no geometry, 1: only
// the first point); bit 15 keeps the per-point extra bit of a line in its
// points' latitude low bits.
inline constexpr uint16_t MDB_REQ_CAPACITY = 0x7FFF;
inline constexpr uint16_t MDB_REQ_KEEP_EXTRA = 0x8000;

// Callback modes and slots.
enum : int { MDB_MODE_AREA = 0, MDB_MODE_LINE = 2 };
enum : int { MDB_CALLBACK_LINES = 0, MDB_CALLBACK_AREAS = 1 };
using MDB_poly_callback = int (*)(MDB_map_ctx* ctx, int* decision, int mode, MDB_object_rec* rec,
                                  uint16_t request, uint32_t user);
// Installs (null: removes) the callback of lines or areas.
void MDB_set_poly_callback(MDB_map_ctx* ctx, int slot, MDB_poly_callback fn, uint32_t user);

// A record header as read.
struct MDB_poly_header {
  uint8_t bytes[10];
  uint32_t length;          // point stream bytes with the info byte
  uint32_t info_at;         // RGN sub-file offset of the info byte
  uint32_t aux_at;          // RGN sub-file offset of the auxiliary bits (with an extra-bit count)
  uint32_t aux_length;
};

// Reads the next record header of the stream (and its auxiliary entry when
// the subdivision has an extra-bit count) and moves both streams past it.
// 0; 3 at the end of the stream; 1 when the record runs past the stream's
// end; or a read error (the streams then stay where the read began).
int MDB_next_poly_header(MDB_map_ctx* ctx, MDB_stream_kind stream, MDB_poly_header* hdr, MDB_stream_kind aux);

// Decodes the record of the stream that the record's object id names.
int MDB_decode_poly(MDB_map_ctx* ctx, MDB_stream_kind stream, MDB_object_rec* rec, uint16_t request,
                    MDB_stream_kind aux);

// Decodes the area named by rec->id (classic or extended) through the
// context's type filter; the label keeps its low 22 bits. attrs (52 bytes,
// optional) is cleared.
int MDB_decode_area(MDB_map_ctx* ctx, MDB_object_rec* rec, uint16_t request, void* attrs);
// The same with the type filter switched off.
int MDB_decode_area_any(MDB_map_ctx* ctx, MDB_object_rec* rec, uint16_t request, void* attrs);

// Decodes the line named by line->obj.id: attrs cleared, direction 0, road
// id none; a classic line then splits its label word into label or road id
// and its type into type and direction (also when the points did not fit).
int MDB_decode_line(MDB_map_ctx* ctx, MDB_line_rec* line, uint16_t request, void* attrs);

// Decodes any line by its id: clears the context's type filter; a
// routing-data id (bit 13) goes to route calculation's reader at its
// subdivision, others to MDB_decode_line.
int MDB_decode_object(MDB_map_ctx* ctx, MDB_line_rec* line, uint16_t request, void* attrs);

// Decoder of extended records (bit 15 ids): the extended-object reader
// (mdb_ext_object.h) on the extended stream of the kind.
int MDB_decode_ext_object(MDB_map_ctx* ctx, MDB_stream_kind stream, MDB_object_rec* rec, uint16_t request,
                          void* attrs);

// The last point of the last geometry decoded in the context, also when the
// room filled up before it.
GEO_pos_semi MDB_last_decoded_point(MDB_map_ctx* ctx);

// ---- the area walk ------------------------------------------------------------------------------

// Starts a walk over the areas of the view window at the context's current
// level and yields the first: 0 with the area decoded into rec (request as
// for MDB_decode_poly), 3 when there is none (also when no area type of the
// level passes the area filter). Areas whose bounds miss the view rectangle
// or touch the exclusion rectangle are passed over. The classic areas of
// every subdivision come first, then, when the map has extended areas, the
// extended ones. The context's filter pointer is cleared on every return.
int MDB_walk_areas(MDB_map_ctx* ctx, MDB_object_rec* rec, uint16_t request, void* attrs);
// The next area of the walk: 0 or 3 as above, or an error (the walk stays
// where it was).
int MDB_walk_areas_step(MDB_map_ctx* ctx, MDB_object_rec* rec, uint16_t request, void* attrs);

// ---- subdivisions of the view ----------------------------------------------------------------

// Clears the per-level walk positions and the three walk words.
void MDB_walk_reset(MDB_map_ctx* ctx);
// Makes the next subdivision of the level that lies in the view window
// current, walking the tree down from the levels above: subdivisions outside
// the view rectangle or inside the exclusion rectangle are passed over, and
// with a walk type mask those whose extended-offset type mask shares no bit
// with it. 3 when the level has no more, or an error.
int MDB_next_view_subdiv(MDB_map_ctx* ctx, uint8_t level);
// The mask of the groups of the filter's area types (from the group bytes
// of the TRE area type tables); 0 when the map has no subdivision type masks
// or the filter is empty.
uint32_t MDB_walk_type_mask(MDB_map_ctx* ctx, const MDB_type_filter* filter);
