// TRE subdivisions and their object streams, and the object-type lists of a
// level.
//
// The TRE sub-file cuts a map into a tree of rectangular subdivisions over up
// to nine levels (level 0 the most detailed). Subdivisions are numbered from
// 1, the highest level first: each present level, from level 8 down to level
// 0, takes the next run of numbers. A subdivision record (16 bytes, 14 at the
// lowest level, whose records lie last) gives the subdivision's data offset
// in RGN with the kinds of objects it holds, its centre, its half-width and
// half-height in level units (0 meaning 0x8000) and its first child; the
// next record's offset ends its data. The data starts with a table of 16-bit
// offsets that splits it into per-kind streams (MDB_obj_state.h). Newer maps
// add an extended-offset record per subdivision for the extended objects and
// the extra-precision (auxiliary) data.
//
// Every operation works on the context's current subdivision and streams;
// a context is used by one thread at a time. Results: 0 success; 1 bad data
// (offsets or sizes outside the sub-file or the subdivision); 2 an output list
// full; 3 absent (a subdivision number outside the map, a table the map does
// not have); read errors of the sub-file layer unchanged.
#pragma once
#include <cstdint>

#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_obj_state.h"
#include "map/files/mdb_type_filter.h"

// The level of subdivision n: the lowest level whose first subdivision is
// not 0 and not above n; -1 when n is 0 or above the map's count.
int MDB_subdiv_level(const MDB_map_ctx* ctx, uint32_t n);

// Makes subdivision n current: its level, data offset, kinds, data size,
// centre, bounds, run flag, first child and extra-bit count; with_ext (or an
// extra-bit count, which only the lowest level has) also reads its
// extended-offset values. Answers 3 for a number outside the map and leaves
// no subdivision current on any failure.
int MDB_load_subdiv(MDB_map_ctx* ctx, uint32_t n, bool with_ext);

// Splits the current subdivision's data into its streams (nothing to do when
// they are set up already). 1 when the offset table or the data does not fit
// the subdivision or the RGN data area; 3 when no subdivision is current.
int MDB_load_subdiv_streams(MDB_map_ctx* ctx);

// Reads the extended-offset values of subdivision n into the current
// subdivision state: 0 (all values 0 when n lies before the covered
// subdivisions), 1 when n lies beyond them, or a read error.
int MDB_read_subdiv_ext_offsets(MDB_map_ctx* ctx, uint32_t n);

// The current subdivision (number 0 when none).
const MDB_subdiv_state* MDB_current_subdiv(MDB_map_ctx* ctx);
// A stream of the current subdivision.
MDB_stream* MDB_subdiv_stream(MDB_map_ctx* ctx, MDB_stream_kind kind);

// ---- type lists ---------------------------------------------------------------------------------

// Where a type table's records turn into types: type = (type byte & mask) +
// offset; whether a record carries a subtype byte and a group byte.
struct MDB_type_table_form {
  uint8_t mask;
  uint16_t offset;
  bool has_subtype;
  bool has_group;
};

// Lists the types of one type table that a level holds (records whose
// highest level is not below level) and the filter passes, in table order
// with repeated types listed once. bitmaps (optional, one per listed type)
// get the subtypes seen; groups (optional) get one entry per (type, group)
// with its subtypes. 0; 2 when the list or the group list filled up; 3 when
// the table's offset is 0; 1 for a record size too small for its fields; or
// a read error. *count and *group_count hold what was listed either way.
int MDB_read_type_table(const MDB_subfile& tre, uint8_t level, uint16_t* types, int capacity, int* count,
                        uint32_t* bitmaps, MDB_type_group* groups, int group_capacity, int* group_count,
                        const MDB_tre_table& table, const MDB_type_filter* filter, const MDB_type_table_form& form);

// The area, line and point types of the context's current level that pass
// the context's filter of that class: the classic table first (any result
// but 0 ends the listing), then the extended table (its result 3 counts as
// 0). bitmaps and groups are optional (null).
int MDB_list_area_types(MDB_map_ctx* ctx, uint16_t* types, int capacity, int* count, uint32_t* bitmaps,
                        MDB_type_group* groups, int group_capacity, int* group_count);
int MDB_list_line_types(MDB_map_ctx* ctx, uint16_t* types, int capacity, int* count, uint32_t* bitmaps,
                        MDB_type_group* groups, int group_capacity, int* group_count);
int MDB_list_object_types(MDB_map_ctx* ctx, uint16_t* types, int capacity, int* count, uint32_t* bitmaps,
                          MDB_type_group* groups, int group_capacity, int* group_count);

// The point types of another context's map at a level through a filter,
// without group lists.
int MDB_list_point_types_at(const MDB_map_ctx* other, uint16_t* types, int capacity, int* count,
                            uint32_t* bitmaps, const MDB_type_filter* filter, uint8_t level);

// Whether the map has point type tables and one of the listed point types
// occurs at the current level. The context's point filter is put back.
bool MDB_has_point_type(MDB_map_ctx* ctx, const uint16_t* types, uint16_t count);

// The TRE type tables by class (the header's tables 1, 2 and 3 hold lines,
// areas and points), classic and extended.
enum MDB_obj_class : int { MDB_CLASS_POINTS = 0, MDB_CLASS_LINES = 1, MDB_CLASS_AREAS = 2 };
const MDB_tre_table& MDB_type_table_of(const MDB_map_ctx* ctx, MDB_obj_class cls);
const MDB_tre_table& MDB_ext_type_table_of(const MDB_map_ctx* ctx, MDB_obj_class cls);
