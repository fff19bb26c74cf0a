// Object geometry bit streams: the shape of a line or area in RGN is a start
// point (from the object's record) followed by a stream of coordinate deltas.
//
// Stream layout (at the object's geometry position, length from its record):
//   byte 0   two width codes, bits 0-3 longitude, 4-7 latitude; code n gives
//            the base width w from 2 3 4 5 6 7 8 9 10 11 13 15 17 19 21 23;
//   then bits, least significant first:
//            per coordinate (longitude, then latitude) a same-sign bit and,
//            when set, a negative bit. Same sign: deltas are w bits of
//            magnitude with that sign; else w + 1 bits two's complement,
//            where -(2^w) is an escape: the next field continues the value
//            (each escape adds 2^w - 1 to the final field's magnitude);
//            extended objects (flag MDB_GEOM_EXT_HEADER): a bit, and when
//            set 5 bits: bits 0-2 + 1 extra bits per point, bit 3 a presence
//            bit before them; classic lines with the per-point flag
//            (MDB_GEOM_EXTRA_BIT): one extra bit per point, no presence bit;
//            the first point's extra bits; then per further point the
//            longitude delta, the latitude delta and its extra bits.
// Deltas are in level units and become semicircles by a shift left by 32 -
// the level's bits per coordinate. Where a stream has extra bits the low 8
// bits of each point's latitude are cleared and, with MDB_GEOM_STORE_EXTRA,
// hold the point's extra bits. The stream ends when its bits run out (not an
// error: the points so far are the shape) or the caller's room is full.
//
// The auxiliary extra-precision data of a subdivision (one entry per object)
// refines the points afterwards (MDB_decode_geometry pass 1, and
// MDB_decode_extra_geometry for the second coding): per point, in order, one
// longitude and one latitude refinement of e bits (e the subdivision's
// extra-bit count), added below the level's unit at a shift of 32 - (bits +
// e). Pass 1 adds them as unsigned values; the second coding stores them as
// e-bit two's complement corrections.
#pragma once
#include <cstdint>

#include "geo/geo_pos.h"
#include "map/files/mdb_map_ctx.h"

// Reader flags.
enum : uint8_t {
  MDB_GEOM_EXTRA_BIT = 0x01,     // one extra bit per point (classic lines)
  MDB_GEOM_STORE_EXTRA = 0x02,   // keep the extra bits in the latitudes' low 8 bits
  MDB_GEOM_EXT_HEADER = 0x04,    // the stream has the extended objects' extra-bit header
};

// One coordinate's delta coding.
struct MDB_geom_delta {
  uint8_t width;                 // w
  bool variable;                 // two's complement of w + 1 bits
  bool negative;                 // the fixed sign, when not variable
};

// The extra bits per point.
struct MDB_geom_extra {
  uint8_t width;                 // 0: none
  bool presence;                 // a presence bit before them
  bool store;                    // MDB_GEOM_STORE_EXTRA
};

inline constexpr uint32_t MDB_GEOM_BLOCK = 128;
inline constexpr int32_t MDB_GEOM_UNSET = INT32_MIN;  // a bound not yet set

struct MDB_geom_reader {
  uint8_t flags;                 // MDB_GEOM_*
  const MDB_map_ctx* ctx;        // its RGN handle is read
  uint32_t remaining;            // stream bytes not yet fetched into the block
  uint32_t next_pos;             // sub-file offset of the next block
  uint8_t block[MDB_GEOM_BLOCK];
  uint16_t block_len, block_pos;
  uint32_t word;                 // bits in hand, next bit lowest
  uint32_t left;                 // bits left in word
  int read_error;                // a failed block read (the stream then ends)
  uint8_t bits;                  // bits per coordinate of the level
  MDB_geom_delta lon, lat;
  MDB_geom_extra extra;
  GEO_pos_semi point;            // the current point (the last one read)
  int32_t north, east, south, west;  // bounds of the points so far (MDB_GEOM_UNSET: none)
  bool full;                     // the room filled up with more points in the stream
};

// A list of points with its count (the extended decoders' form).
struct MDB_geom_list {
  uint16_t count;
  GEO_pos_semi* points;
};

// Sets up a reader over `length` bytes of the RGN sub-file at `offset` (the
// info byte first), starting at `first` with the level's bits per
// coordinate.
void MDB_geom_init(MDB_geom_reader* r, const MDB_map_ctx* ctx, uint32_t offset, uint32_t length, uint8_t bits,
                   uint8_t flags, GEO_pos_semi first);

// Fetches the next word of the stream (up to 4 bytes) from the block,
// reading the next block when the current one is used up. false at the end.
bool MDB_geom_next_word(MDB_geom_reader* r);
// n bits (0..32), least significant first. false when the bits ran out.
bool MDB_geom_get_bits(MDB_geom_reader* r, uint32_t n, uint32_t* out);

// One delta in semicircles (escapes resolved, shifted by 32 - bits). false
// at the end of the data.
bool MDB_geom_read_delta(MDB_geom_reader* r, const MDB_geom_delta& d, int32_t* out);

// Reads the info byte, the sign headers, the extra-bit header and the first
// point's extra bits, then decodes the points: with `plain`, into the array
// points[0 .. capacity - 1] (MDB_geom_read_points); else into the list,
// appended after its count (MDB_geom_read_points_ext, capacity 0 meaning
// 65535). Answers the number of points decoded, 0 for an empty stream.
uint32_t MDB_geom_open(MDB_geom_reader* r, GEO_pos_semi* points, MDB_geom_list* list, uint32_t capacity,
                       bool plain);
// The points from the current one on, into points[0 .. count - 1].
uint32_t MDB_geom_read_points(MDB_geom_reader* r, GEO_pos_semi* points, uint32_t count);
// The same appended to a list (capacity 0: 65535).
uint32_t MDB_geom_read_points_ext(MDB_geom_reader* r, MDB_geom_list* list, uint32_t capacity);

// A short point list of width b (0..8): points of two signed b + 1 bit
// fields scaled by 2^(8 - b), added to the current point's longitude and
// latitude, until a field of -(2^b) or the end of the data. Answers the
// number of points appended to the list (at most capacity, 0: 65535).
uint32_t MDB_geom_short_list(MDB_geom_reader* r, uint8_t b, MDB_geom_list* list, uint32_t capacity);

// The bounds of what a reader decoded, as a rectangle.
MDB_rect MDB_geom_bounds(const MDB_geom_reader* r);

// ---- the object decoders' entry ------------------------------------------------------------------

// What the object decoders hand to the geometry decoder and take back.
struct MDB_geom_state {
  const MDB_map_ctx* ctx;
  uint32_t offset;               // RGN sub-file offset: the info byte (pass 0) or the auxiliary bytes
  uint32_t length;               // bytes from there: info byte and stream, or the auxiliary entry
  uint8_t bits;                  // bits per coordinate (pass 1: level bits + extra-bit count)
  uint8_t extra_bits;            // the subdivision's extra-bit count (pass 1 and the second coding)
  uint8_t flags;                 // MDB_GEOM_*
  GEO_pos_semi first;
  MDB_rect bounds;               // out
  uint8_t extra;                 // out: the stream carried extra bits per point
  bool full;                     // out: the room filled up before the stream ended
  GEO_pos_semi last;             // out: the stream's last point (also beyond the room)
};

// Pass 0 decodes the stream into points[0 .. capacity - 1], the first point
// included; pass 1 refines the `capacity` points already in the array with
// the auxiliary bits. Answers the number of points decoded or refined (0 on
// failure: an empty stream, a read error, no auxiliary bits) and fills the
// bounds of the points.
uint32_t MDB_decode_geometry(MDB_geom_state* st, GEO_pos_semi* points, uint32_t capacity, int pass);
// The second extra-precision coding (signed corrections) over `count`
// points; answers the number refined, 0 on failure.
uint32_t MDB_decode_extra_geometry(MDB_geom_state* st, GEO_pos_semi* points, uint32_t count);
