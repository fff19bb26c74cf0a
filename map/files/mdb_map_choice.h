// Switching an open-map context to a given map, and choosing which installed
// map serves a geographic point at a level of detail; with them the CRC-32
// of the map-list check and the map-update notice records.
//
// A context holds at most one map. MDB_ctx_open_map is idempotent for the
// map it holds; switching to another map always closes the held one first,
// so callers that share a context take its lock around the switch and the
// reads that follow.
//
// Level bits: the resolution at which data is wanted, 24 the finest. A map
// serves a resolution a when its coarsest level bits <= a <= its finest.
#pragma once
#include <cstddef>
#include <cstdint>

#include "geo/geo_pos.h"
#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_object.h"

// Choice modes: 0 and 1 admit only maps with their selection flag, from 3
// on no flag is tested; every mode but 0 admits only shown maps.
enum : int {
  MDB_CHOOSE_MODE0 = 0,
  MDB_CHOOSE_MODE1 = 1,
  MDB_CHOOSE_ANY = 3,
};

// What MDB_find_map_at_point passes to the coverage search.
struct MDB_map_search {
  MDB_object_rec* object;
  uint32_t flags;
  int mode;
};

// Makes the context hold the map: 0 when it holds it afterwards (at once when
// it already held it, nothing reopened); 1 for index -1 or an index without
// a map record (the context is left empty); otherwise the error of the name
// builder or of MDB_open_map (the context closed).
int MDB_ctx_open_map(MDB_map_ctx* ctx, int32_t map_index);

// Whether the map has data at the point: a valid index whose bounds hold the
// point, the context switched to it, and either no exact coverage test
// needed or a coverage area of the map holding the point.
bool MDB_map_covers_point(MDB_map_ctx* ctx, int32_t map_index, GEO_pos_semi point, MDB_object_rec* object,
                          uint32_t search_flags);

// The best map for the point at the wanted level bits, or -1. tried (bytes
// of tried_len; may be null) marks maps by their position in the walk: set
// bits are skipped, the chosen map's bit is set. finest receives the largest
// finest level bits among the compared candidates. list (list_len entries,
// may be null) gets the candidates: entry 0 is the current map (never
// chosen), candidates of its family go to entry 1, others to the free (-1)
// entries. rect (may be null): maps whose bounds overlap it count as well as
// maps whose bounds hold the point.
int32_t MDB_choose_map_at_point(GEO_pos_semi point, uint8_t wanted_bits, uint8_t* tried, size_t tried_len,
                                uint8_t* finest, int mode, int32_t* list, size_t list_len, const MDB_rect* rect);

// Sets the list to -1, puts the current map in entry 0 and chooses without a
// tried bitmap.
int32_t MDB_choose_maps_near(GEO_pos_semi point, uint8_t wanted_bits, uint8_t* finest, int mode, int32_t* list,
                             size_t list_len, const MDB_rect* rect, int32_t current_map);

// Chooses maps for the point, best first, until one covers it; the context
// holds the returned map. -1 when none does.
int32_t MDB_find_map_at_point(MDB_map_ctx* ctx, GEO_pos_semi point, const MDB_map_search* search,
                              uint8_t wanted_bits, uint8_t* finest);

// The CRC-32 update of the map-list check: MSB first, polynomial 0x04C11DB7,
// no reflection and no final inversion; start is the caller's.
uint32_t MDB_crc32(uint32_t start, const void* bytes, size_t length);

// Gives the map-update notice record (settings tag 4466: u32 due time,
// 4-byte product code, wide name) whose name equals name the new due time;
// the rest of the record stays as it was. The store's answer to the rewrite
// (0 changed, 1 unchanged); its negative result when no record has the name;
// 2 when the copy cannot be made.
int MDB_set_update_notice_time(const char16_t* name, uint32_t due_time);
