// House-number streams: the compact bit stream that gives, for each address
// node of a road and for side 0 and side 1, the first and last house number
// of the stretch that starts at the node and the side's parity rule. The
// road's address record (mdb_road_addr.h) locates up to two streams: the
// classic one (format 0, one call per node) and the extended one (format 1,
// one call per stretch; a node may have several, each with its own styles
// and road-label mask).
//
// How a caller walks a stream (address search, address at a point):
//   1. take the stream from the road address record (its block start,
//      length, initial rules, styles, label count and mask are set there);
//   2. set up a cached reader over it (MDB_num_cache_init, 16 bytes);
//   3. call MDB_num_next once per node (format 0) or until node_complete
//      (format 1) and read first/last/rule/style of each side; a side whose
//      first and last are 0 has no numbers there.
// A stream is read forward only; to start again set it up anew.
//
// Inside the stream: numbers are coded as differences from where the
// previous stretch of the side ended; field widths come from a width spec
// byte (bits 0-5 the width, bit 6 the value is stored without sign and means
// its negative, bit 7 a two's-complement value); commands change widths for
// one call, skip nodes, or change the parity rules (and in format 1 the
// styles and label mask). A stored last number lies one past the stretch's
// last number; the parity rule then trims both ends.
//
// Results: 0, or the cached reader's read error. A stream that ends early
// gives nodes without numbers (end_reached set, first and last 0).
#pragma once
#include <cstdint>

#include "map/files/mdb_subfile.h"

struct MDB_map_ctx;

// Parity rules.
enum : uint8_t { MDB_RULE_NONE = 0, MDB_RULE_EVEN = 1, MDB_RULE_ODD = 2, MDB_RULE_ALL = 3 };

// Stream formats.
enum : int { MDB_NUM_CLASSIC = 0, MDB_NUM_EXTENDED = 1 };

// Width spec bits.
inline constexpr uint8_t MDB_WIDTH_MASK = 0x3F;
inline constexpr uint8_t MDB_WIDTH_NEGATIVE = 0x40;
inline constexpr uint8_t MDB_WIDTH_SIGNED = 0x80;

// The cache size a stream reader uses.
inline constexpr uint16_t MDB_NUM_CACHE_SIZE = 16;

// One stream's state. Arrays are indexed by side (0, 1).
struct MDB_num_stream {
  int32_t current[2];     // where the side's next stretch starts from
  int32_t first[2];       // first number of the side's stretch at this node (0: none)
  int32_t last[2];        // last number of the stretch (0: none)
  int32_t step[2];        // last length read for the side
  uint8_t step_width;     // width spec of lengths
  uint8_t start_width;    // width spec of start differences
  uint8_t rule[2];        // parity rule, MDB_RULE_*
  uint32_t bit_buffer;    // bits not yet used, lowest first
  uint32_t block_start;   // sub-file offset of the stream
  uint16_t bytes_left;    // stream bytes not yet loaded (at set-up: the block length)
  uint16_t nodes_to_skip; // pending skipped nodes
  uint8_t bits_left;      // valid bits in bit_buffer
  uint8_t style[2];       // house-number style code (mdb_house_number.h); 0 in the classic stream
  uint8_t node_complete;  // 1: the current node has no further stretch
  uint8_t end_reached;    // 1: the stream is used up
  uint8_t label_count;    // the road's labels (0-4)
  uint8_t label_mask;     // bit k: the current numbers apply to the road's label slot k
  uint8_t header_read;    // 1 once the stream header was read
};

// Sets up a stream of `length` bytes at `block_start` (length 0: no stream)
// with the initial parity rules, styles 0, the label count and mask.
void MDB_num_init(MDB_num_stream* s, uint32_t block_start, uint16_t length, uint8_t rule0, uint8_t rule1,
                  uint8_t label_count, uint8_t label_mask);

// Sets up the cached reader over the stream's block in the context's NET
// sub-file; buffer holds MDB_NUM_CACHE_SIZE bytes. 0, or 1 when the NET is
// not open or the block starts past its end.
int MDB_num_cache_init(const MDB_map_ctx* ctx, const MDB_num_stream* s, MDB_cache* cache, uint8_t* buffer);

// Takes n bits (any n; bits past the lowest 32 are consumed and dropped),
// least significant first; when the stream runs out the missing bits are 0.
int MDB_num_read_bits(MDB_num_stream* s, MDB_cache* cache, uint32_t* out, uint32_t n);
// Reads a field by its width spec.
int MDB_num_read_signed(MDB_num_stream* s, MDB_cache* cache, uint8_t spec, int32_t* out);

// Delivers the next node (format 0) or the next stretch of the node (format
// 1) into first/last/rule/style/label_mask. The map's number width comes
// from the context's NET header (byte 54 + 5).
int MDB_num_next(const MDB_map_ctx* ctx, MDB_num_stream* s, MDB_cache* cache, int format);
// The same with the map's number width given.
int MDB_num_next_w(uint32_t number_width, MDB_num_stream* s, MDB_cache* cache, int format);

// Trims a stretch to its parity rule: the stored last moves one towards
// first, then rule 1 keeps even ends, 2 odd ends, 3 both, 0 clears both.
void MDB_num_apply_rule(uint8_t rule, int32_t* first, int32_t* last);
