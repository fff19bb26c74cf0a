// Road address records: a NET road's address data, decoded into the
// run lists and number streams that address search and the address at a
// point walk node by node. For each address node of a road (the points
// along it between which house numbers run) the data gives the postal code
// and city on each side, further place references, and one or two
// house-number streams (mdb_num_stream.h).
//
// Two layouts:
//  - classic, a byte layout at the road record's parts end (the first byte
//    after its part references):
//      header H (flag C)       u16: bits 0-9 node count - 1, 10-11 postal-code
//                              mode, 12-13 city mode, 14-15 number mode
//      postal codes (flag C)   mode 0/1: mode + 1 bytes of length L, L bytes
//                              of run list; mode 2: one value for all nodes;
//                              mode 3: none
//      cities (flag C)         the same with bits 12-13
//      numbers (flag C, H bit 15 clear)  H bit 14 + 1 bytes of length, the
//                              classic stream
//      extra byte D (flag E)   bits 0-1 not 0: (D & 3) + 1 bytes skipped;
//                              bits 5-6 extra place lists; bit 7 a second
//                              number part
//      extra place lists       a byte F each, then a block or inline value
//      second number part      varlen V, V bytes: flag byte G, G bit 0 a
//                              block length of 1 (2 with G bit 1) bytes and
//                              the extended stream
//      label-mask list         (flag C, attribute high nibble 0) varlen V,
//                              V bytes of mask runs
//      linked road             (attribute bit 3) 3 bytes, a road id
//  - bit-packed, in maps whose road parts are routing-data lines, at the
//    road record's block: varlen T (the length of the rest), a flag byte
//    (bit 0 postal-code list, 1 city list, 2 and 3 the two streams, 4-6 the
//    number of extra place lists), then those parts; the defaults of both
//    sides come from the road's entry in the road index.
//
// Run lists: a run byte R (bits 0-4 nodes - 1, bits 5-7 code; code 7 takes a
// second byte R2: nodes += 32 x (R2 & 31), code = R2 >> 5), then the values
// (1 for codes 0-2, 2 for code 3) little-endian of the list's width. Codes:
// 0 both sides v0; 1 side 0 v0; 2 side 1 v0; 3 side 0 v0 and side 1 v1;
// 4 both none; 5 side 0 none; 6 side 1 none.
//
// Callers set up one cached reader per list and stream (MDB_addr_cache_init,
// MDB_num_cache_init) and step them once per node. Address data comes from
// maps and is never trusted: a list or run that claims more bytes than it
// has ends (values -1), lengths beyond their field or block answer 1.
//
// Results: 0; 1 bad data; 3 not found (index lookup); read errors unchanged.
#pragma once
#include <cstdint>

#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_num_stream.h"
#include "map/files/mdb_road.h"

// The state of one run list (postal codes, cities or extra places).
struct MDB_addr_run {
  uint32_t exhausted;      // 1 when the list has no more runs
  int32_t value[2];        // per side; -1 none
  int16_t nodes_left;      // nodes still covered by the current run; -1: the values cover the whole road
  uint32_t start;          // sub-file offset of the list's bytes
  uint32_t bytes_left;     // list bytes not yet read (classic lists reach 0xFFFF)
  uint16_t width;          // bytes per value, 1 to 3
};

// The per-node label-mask list.
struct MDB_node_list {
  uint32_t start;          // 0 when absent
  uint32_t bytes_left;
  uint32_t value;          // the current mask word; the node's mask is its low 4 bits
  uint8_t nodes_left;      // nodes left in the run
};

// An extra place list: its kind (0-3, 255 none), whether its values carry
// the kind in their low two bits, and its run list.
struct MDB_place_list {
  uint8_t kind;
  uint8_t two_bit_kind;
  MDB_addr_run run;
};

inline constexpr int MDB_ADDR_PLACE_LISTS = 7;
inline constexpr int MDB_ADDR_MAX_NODES = 1024;

// A road's address data.
struct MDB_road_addr {
  int16_t node_count;                    // address nodes (classic; 0 bit-packed)
  uint8_t extra_count;                   // extra place lists in use
  MDB_addr_run postal;                   // postal-code indices
  MDB_addr_run city;                     // city indices
  MDB_num_stream numbers[2];             // the classic and the extended stream (length 0: none)
  MDB_node_list masks;                   // label masks of the classic stream's nodes
  MDB_place_list extra[MDB_ADDR_PLACE_LISTS];
  uint32_t header_size;                  // classic: bytes from the address data to the end of its parts
  int32_t linked_road;                   // 24-bit road id, -1 none
};

// Reads the road's address data in the layout of the context's map. The
// bit-packed layout takes its default postal code and city from the road's
// entry in the road index (mdb_road.h); without one given, a road with
// address data looks it up (not found: 1).
int MDB_read_road_addr(MDB_map_ctx* ctx, const MDB_road_rec* road, MDB_road_addr* out,
                       const MDB_road_index_entry* entry);
// The bit-packed layout; label_count is the road's labels in use.
int MDB_read_road_addr_packed(MDB_map_ctx* ctx, const MDB_road_rec* road, uint8_t label_count, MDB_road_addr* out,
                              const MDB_road_index_entry* entry);
// The road's labels in use: up to 4, stopping at an empty or zero slot.
uint8_t MDB_road_label_count(const MDB_road_rec* road);

// Finds the road's entry in the road index (sorted by label): a binary
// search by the label of the road's first slot under the map's sort order,
// then the entries of that label until one names the road. 0 found, 3 not
// found, or a read error.
int MDB_road_index_lookup(MDB_map_ctx* ctx, const MDB_road_rec* road, MDB_road_index_entry* out);

// The cache size of a run list reader, and of the label-mask list.
inline constexpr uint16_t MDB_ADDR_CACHE_SIZE = 16;
inline constexpr uint16_t MDB_MASK_CACHE_SIZE = 4;

// Sets up a cached reader over a run list (or the label-mask list) in the
// context's NET; buffer holds MDB_ADDR_CACHE_SIZE (MDB_MASK_CACHE_SIZE)
// bytes. 0, or 1 when the NET is not open or the list starts past its end.
int MDB_addr_cache_init(const MDB_map_ctx* ctx, const MDB_addr_run* run, MDB_cache* cache, uint8_t* buffer);
int MDB_node_list_cache_init(const MDB_map_ctx* ctx, const MDB_node_list* list, MDB_cache* cache, uint8_t* buffer);

// Advances a run list by one node.
int MDB_addr_run_next(MDB_addr_run* run, MDB_cache* cache);
// Advances the label-mask list by one node.
int MDB_node_list_next(MDB_node_list* list, MDB_cache* cache, uint8_t label_count);
// The current node's label mask (bit k: label slot k).
inline uint8_t MDB_node_list_mask(const MDB_node_list* list) { return static_cast<uint8_t>(list->value & 15); }

// The place reference of an extra place list's side after a step: the
// place kind in bits 30-31 and the index in bits 0-29; 0xFFFFFFFF none
// (lists with the two-bit kind treat values below 4 as none, others 0).
uint32_t MDB_addr_place_ref(const MDB_place_list* list, int side);

// A reader of bits, least significant first, over a cached reader, that
// knows its byte position exactly (for the first run of a bit-packed list).
struct MDB_addr_bits {
  MDB_cache* cache;
  uint32_t offset;         // sub-file offset of the next byte to fetch
  uint32_t word;           // bits fetched and not yet used, lowest first
  uint8_t count;           // their number (0-7)
};
// The first run of a bit-packed list: 5 bits nodes - 1, 3 bits code (7: 5
// more bits of nodes / 32 and the code again); code 0 both sides the
// default, 1 side 0 the default, 2 side 1 the default, 3 side 0 the default
// and side 1 a value of 8 x width bits, 4 none; 5, 6 and a second 7 are bad
// data (1). The partial byte is dropped.
int MDB_addr_run_first_bits(MDB_addr_run* run, MDB_addr_bits* bits, int32_t def);
