// Object-type filters, the look-up of a type in a sorted type list, whether an
// open map holds any object type that passes a filter (so whole maps can be
// skipped), and the point-of-interest categories the maps around a position
// offer.
//
// A filter (MDB_type_filter, map/files/mdb_map_ctx.h) lists types with
// optional subtype masks; its mode byte is 1 for an include filter (only the
// listed types pass) and 0 for an exclude filter (the listed types fail).
// Bit s of a subtype mask stands for subtype s; all ones means every subtype.
//
// Results: 0 found or success, 1 no list, 2 table full or out of memory,
// 3 not found.
#pragma once
#include <cstdint>

#include "geo/geo_pos.h"
#include "kernel/tsk_mem.h"
#include "map/files/mdb_map_ctx.h"

inline constexpr uint32_t MDB_ALL_SUBTYPES = 0xFFFFFFFF;
inline constexpr uint16_t MDB_CATEGORY_FREE = 0xFFFF;
inline constexpr int32_t MDB_EVERY_MAP = 0x7FFFFFFF;  // half-size: every map, no box tests

// One entry of a type lister's group list: the type, its group number and
// the subtypes seen in that group.
struct MDB_type_group {
  uint16_t type;
  uint16_t group;
  uint32_t mask;
};
static_assert(sizeof(MDB_type_group) == 8);

// The cached list of every object type of one class that an open map holds
// at one level: caller storage, one per caller and class, zeroed before
// first use and released with MDB_type_list_cache_free.
struct MDB_type_list_cache {
  int16_t capacity;                 // entries the type and mask buffers hold
  uint16_t listed;                  // types listed
  int16_t extra_count;              // group entries listed
  uint8_t extra_capacity;           // group entries the extras buffer holds
  bool valid;                       // the list belongs to the map below
  int32_t map_index;                // the map and level the list was built for
  uint32_t map_number;
  uint8_t level;
  TSK_mem_handle types;             // u16 type codes, sorted
  TSK_mem_handle masks;             // u32 subtype masks, or none
  TSK_mem_handle extras;            // MDB_type_group entries, or none
};

// 1 when (type, subtype) passes the filter, 0 when not. A null filter passes
// everything; a subtype of 32 or more counts as a clear mask bit.
int MDB_type_filter_test(const MDB_type_filter* filter, uint32_t type, uint32_t subtype);

// Finds the type in a sorted list of count entries: 0 (index written when
// asked) for the first equal entry whose mask (when masks are given) shares a
// bit with wanted; 3 when absent or no mask bit is shared; 1 for a null list.
int MDB_type_list_find(uint32_t type, uint32_t wanted, const uint16_t* list, const uint32_t* masks, uint32_t count,
                       uint32_t* index);

// Whether the map open in ctx holds at least one object type of the class
// that passes filter. The class is given by which of the context's TRE type
// tables is passed (table: MDB_type_table_of(ctx, class), ext_table:
// MDB_ext_type_table_of(ctx, class), mdb_subdiv.h); the callers pass the
// context's own filter of the class. 1 when a type passes, and also when the
// list cannot be built (memory short, lister error, a table of no class), so
// that the map is not skipped; 0 when none passes, when the class lists
// nothing or when no TRE is open. The cache is rebuilt when the context's
// map or level differs from the one it was built for.
int MDB_map_has_filtered_type(MDB_map_ctx* ctx, MDB_type_filter* filter, const MDB_tre_table* table,
                              const MDB_tre_table* ext_table, uint8_t extra_capacity, MDB_type_list_cache* cache);

// Frees the cache's buffers and clears it.
void MDB_type_list_cache_free(MDB_type_list_cache* cache);

// Collects the category ids the installed maps around the position offer:
// ids[0 .. count-1] become MDB_CATEGORY_FREE and masks 0, then each id of
// each map whose bounds overlap the box of the half-size around the position
// (MDB_EVERY_MAP: every map) is put in its slot and its mask ored in; count
// becomes the number of slots used. 0, or 2 when the table overflowed (the
// ids collected so far stay).
int MDB_collect_categories_near(GEO_pos_semi position, int32_t half, uint16_t* ids, uint32_t* masks,
                                uint32_t* count);
