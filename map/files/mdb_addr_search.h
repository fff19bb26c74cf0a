// House-number search and road addresses: the two address questions of the
// map readers, answered from the roads' address data (mdb_road_addr.h) and
// house-number streams (mdb_num_stream.h).
//  - Forward (MDB_find_house_number): a street (a label, or a list of
//    roads), a typed house number and optional wanted places and postal
//    code give the best-matching address nodes of the open map, ranked by
//    score, each with the position of the house along its road.
//  - Reverse (MDB_road_address_at): a point on a road gives the house
//    numbers of both sides there, their cities, postal codes and labels.
//  - MDB_road_serves_place: whether a road touches a wanted place or postal
//    code at all.
//
// Scores (lower is better; 0x3FFFFFFF no match): the distance of the wanted
// number from the side's stretch (at most 0xFFFFFF; 0x4FFFFFF for a side
// without numbers), plus
//   0x08000000  the number is not exact (outside the stretch, wrong parity)
//   0x01000000  the style differs only in its direction (N/S, E/W)
//   0x04000000  the style differs otherwise
//   0x02000000  the road does not carry exactly the requested label
//   0x10000000  no wanted place matches the candidate's city, region or country
//   0x20000000  no postal code wanted, or another one
//
// Address nodes along a road are its first point and every point whose
// node flag (the line's per-point extra bit) is set; node k starts the k-th
// stretch of house numbers.
//
// Who may call: the holder of the map context. Results: 0; 1 bad data; 2
// out of memory or a text that does not fit; 3 not found (no road index,
// nothing found, no such road); 4 stopped by the caller's progress
// operation; read errors unchanged.
#pragma once
#include <cstdint>

#include "geo/geo_pos.h"
#include "map/files/mdb_house_number.h"
#include "map/files/mdb_place.h"
#include "map/files/mdb_road.h"
#include "map/files/mdb_road_addr.h"

inline constexpr uint32_t MDB_SCORE_NONE = 0x3FFFFFFF;
enum : uint32_t {
  MDB_SCORE_DIR_STYLE = 0x01000000,
  MDB_SCORE_LABEL = 0x02000000,
  MDB_SCORE_STYLE = 0x04000000,
  MDB_SCORE_INEXACT = 0x08000000,
  MDB_SCORE_PLACE = 0x10000000,
  MDB_SCORE_POSTAL = 0x20000000,
};
inline constexpr int32_t MDB_SCORE_NO_NUMBERS = 0x4FFFFFF;  // distance of a side without numbers
inline constexpr int32_t MDB_SCORE_MAX_DISTANCE = 0xFFFFFF;

inline constexpr int MDB_ADDR_NUMBERS = 4;   // parsed readings of a typed number tried
inline constexpr uint32_t MDB_PLACE_REF_NONE = 0xFFFFFFFF;
inline constexpr uint32_t MDB_PLACE_REF_INDEX = 0x3FFFFFFF;

// A wanted place: kind 1 city, 2 region, 3 country (MDB_PLACE_* of
// mdb_place.h) and its table index.
struct MDB_addr_place {
  int32_t value;
  uint8_t kind;
};

// An address candidate: one per side of a node while matching, one per
// entry of a result list.
struct MDB_addr_match {
  int32_t number;          // the number that matched; -1 in an empty result entry
  int32_t label;           // label offset of the road label slot
  int32_t city;            // city index, -1 none
  int16_t region;          // -1 none
  int16_t country;         // -1 none
  uint32_t extra[MDB_ADDR_PLACE_LISTS];  // place references (kind bits 30-31), MDB_PLACE_REF_NONE none
  int32_t postal_code;     // -1 none
  int32_t latitude;        // results: the house
  int32_t longitude;
  int32_t first, last;     // the side's stretch
  int32_t road;            // road id
  int32_t distance;        // results: along the road from the node to the house
  uint16_t node;           // node index
  uint8_t label_slot;
  uint8_t side;            // 0 or 1
  uint8_t rule;            // parity rule (1 when the side has no numbers)
  uint8_t style;           // style code
  uint32_t score;
};

// The caller's progress operation: called with (0, 0, data); 0 asks the
// search to stop.
using MDB_addr_progress = int (*)(uint32_t, uint32_t, void* data);

// A forward search.
struct MDB_addr_request {
  const char16_t* number = nullptr;      // the typed house number
  int32_t street_label = -1;             // label offset of the street; -1: search the road list
  const MDB_addr_place* places = nullptr;
  uint8_t place_count = 0;
  int32_t postal_code = -1;              // -1: none wanted
  // Roads to search when no street label is given: a 24-bit road id with
  // the label slot in bits 29-31 each.
  const uint32_t* roads = nullptr;
  uint16_t road_count = 0;
  uint8_t exact_label = 0;               // prefer roads that carry exactly the street's label
  MDB_addr_progress progress = nullptr;
  void* progress_data = nullptr;
};

inline constexpr uint32_t MDB_ROAD_LIST_ID = 0x00FFFFFF;
inline constexpr int MDB_ROAD_LIST_SLOT_SHIFT = 29;

// What the scorer works with: the request, the readings of the typed number
// and whether the road examined carries exactly the requested label.
struct MDB_addr_query {
  const MDB_addr_request* request;
  MDB_house_number numbers[MDB_ADDR_NUMBERS];
  int count;
  uint8_t exact_road;
};

// The cached readers of one road's address data (16-byte caches, 4 for the
// label masks).
struct MDB_addr_readers {
  MDB_cache postal, city, numbers[2], masks, extra[MDB_ADDR_PLACE_LISTS];
  uint8_t postal_buf[MDB_ADDR_CACHE_SIZE], city_buf[MDB_ADDR_CACHE_SIZE];
  uint8_t number_buf[2][MDB_NUM_CACHE_SIZE];
  uint8_t mask_buf[MDB_MASK_CACHE_SIZE];
  uint8_t extra_buf[MDB_ADDR_PLACE_LISTS][MDB_ADDR_CACHE_SIZE];
  uint8_t has_numbers[2];  // the stream had bytes when set up
};

// One-entry caches of a city's region and country, per side.
struct MDB_addr_parents {
  int32_t city[2];
  int16_t region[2], country[2];
};

// ---- scoring and results ----------------------------------------------------------------
// Scores the candidate's stretch against the query's numbers (the best
// reading wins and becomes the candidate's number).
uint32_t MDB_addr_score(const MDB_addr_query* query, MDB_addr_match* candidate);
// Whether the wanted place matches the candidate: kind 1 its city or one of
// its extra places (reported in *extra, else MDB_PLACE_REF_NONE), kind 2 its
// region, kind 3 its country.
void MDB_addr_place_match(MDB_map_ctx* ctx, const MDB_addr_match* candidate, const MDB_addr_place* wanted,
                          uint32_t* extra, bool* matched);
// Builds both sides' candidates from the stream's current stretch and
// scores them; *better is the better one (side 1 only when strictly lower).
int MDB_addr_side_candidates(MDB_map_ctx* ctx, const MDB_num_stream* stream, const MDB_addr_query* query,
                             MDB_addr_match* side0, MDB_addr_match* side1, MDB_addr_match** better);
// Steps every list and stream of the road to its next node and scores it:
// *best points to the best candidate, or is null when the node does not
// match. side0 comes set up with the road's fields.
int MDB_addr_node_match(MDB_map_ctx* ctx, MDB_road_addr* addr, const MDB_addr_query* query,
                        MDB_addr_readers* readers, MDB_addr_match* side0, MDB_addr_match* side1,
                        MDB_addr_parents* parents, MDB_addr_match** best);
// Inserts the candidate into the result list (count entries, ascending
// scores, equal scores in arrival order); the last entry falls off. The
// first pass takes exact numbers only; the second skips a candidate when an
// exact entry has the same label, city and postal code.
void MDB_addr_result_insert(MDB_addr_match* results, int count, const MDB_addr_match* candidate, uint16_t node,
                            bool second_pass);
// Adds the candidate's city to the city list: `list` is the caller's block
// of `size` bytes, a 16-bit entry count then 8-byte entries {map number,
// bit 31 set for an inexact candidate; city}, sorted and without
// duplicates; full once count x 8 + 2 reaches size. A candidate with both
// the place and the postal-code bits is not added.
void MDB_addr_road_list_add(const MDB_map_ctx* ctx, const MDB_addr_match* candidate, uint8_t* list, uint32_t size);

// ---- forward search ---------------------------------------------------------------------
// Finds the house number of the request: results (count entries) are
// cleared (number -1, score MDB_SCORE_NONE) and filled best first; the city
// list (optional) collects the cities of the candidates found.
int MDB_find_house_number(MDB_map_ctx* ctx, const MDB_addr_request* request, MDB_addr_match* results, int count,
                          uint8_t* city_list, uint32_t city_list_size);
// Places a result on its road: the node, the distance from the node to the
// house and its position (house beyond the road's nodes: its end).
int MDB_addr_place_result(MDB_map_ctx* ctx, MDB_addr_match* result);

// Whether a 32-bit place reference (kind bits 30-31: 0 and 1 a city, 2 a
// region, 3 a country; index bits 0-29) lies in the wanted place: its city,
// or its region or country, equals the wanted value.
int MDB_place_matches(MDB_map_ctx* ctx, uint32_t ref, const MDB_addr_place* wanted, bool* match);
// Whether the road touches the wanted place (null: any) and postal code
// (-1: any) at one of its first 1024 nodes.
int MDB_road_serves_place(MDB_map_ctx* ctx, const MDB_road_rec* road, const MDB_addr_place* wanted,
                          int32_t postal_code, bool* serves, const MDB_road_index_entry* entry);

// ---- address at a point -----------------------------------------------------------------
struct MDB_addr_at_request {
  // From a position: the part and point index along the road's parts.
  uint16_t part = 0, point = 0;
  // Otherwise: the distance along the road (semicircles), the label slot,
  // an extra place list to report instead of the cities (255 none), and the
  // extended-stream stretch of the node to take (0: the classic stream).
  uint32_t distance = 0;
  uint8_t label_slot = 0;
  uint8_t place_list = 255;
  uint8_t ext_stretch = 0;
};

struct MDB_road_address_side {
  int32_t number;          // 0 when the side has no numbers there
  int32_t city;            // or the extra place asked for; -1 none
  int32_t postal_code;     // -1 none
  int32_t label;           // label offset; -1 none
  uint8_t style;
  uint8_t label_slot;
};

struct MDB_road_address {
  int32_t distance;        // from the node to the point
  GEO_pos_semi point;
  int32_t heading;         // binary angle, 0 north, clockwise
  uint16_t node;
  MDB_road_address_side side[2];
  int32_t stretch_length;  // the node's stretch along the road
  GEO_pos_semi seg_start, seg_end;  // the road segment that holds the point
};

// Clears an address: zeros, and -1 for every city, postal code and label.
void MDB_road_address_clear(MDB_road_address* out);
// The address of the road (road->id) at the request's point.
int MDB_road_address_at(MDB_map_ctx* ctx, const MDB_road_rec* road, bool from_position,
                        const MDB_addr_at_request* request, MDB_road_address* out);
// The address at the road's point nearest to the position; on failure the
// output is cleared and the error answered.
int MDB_get_road_address_at(MDB_map_ctx* ctx, MDB_road_rec* road, uint32_t walk_flags, GEO_pos_semi position,
                            MDB_road_address* out);
