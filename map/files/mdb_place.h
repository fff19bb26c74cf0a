// The tables of the LBL sub-file besides the label texts: places
// (countries, regions, cities) with their records in several languages,
// the point-group table that files points under places, facilities, the
// information table, bit records, and the compact coding of number texts
// (phone numbers and the like) through a prefix and a suffix table.
//
// The tables are sections of the LBL header (offset, size, record size and
// a 32-bit word each; count = size / record size), read when the map opens:
//   countries sect[2], regions sect[3], cities sect[4], facilities
//   sect[10] (word bit 1: records have no facility byte), point groups
//   sect[11], the information table sect[20] (word bit 0: days count one
//   more), the prefix table sect[21], the suffix table sect[22], bit records
//   sect[17]; the digit count of coded numbers is bits 9-12 of header word
//   hdr192; the place flag byte is the LBL flags byte: bit 0 city records
//   carry an extra word, bit 2 region records and bit 3 country records an
//   extra byte, bit 4 country records a reference of 1 to 4 bytes.
// Table indices are 1-based. A place of several languages is a group of
// records next to each other marked first (1), middle (2) and last (3); a
// single record is 0.
//
// Who may call: the holder of the open-map context. Results: 0 ok, 1 bad
// data or arguments, 2 buffer too small, 3 not there (index 0 or outside
// its table, no such entry); read errors pass up unchanged. No reader goes
// past the end of its table.
#pragma once
#include <cstddef>
#include <cstdint>

#include "map/files/mdb_bits.h"
#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_object.h"
#include "map/files/mdb_summary.h"

// ---- places ---------------------------------------------------------------------------
enum : uint8_t {
  MDB_PLACE_CITY = 1,
  MDB_PLACE_REGION = 2,
  MDB_PLACE_COUNTRY = 3,
};

// Group positions.
enum : uint8_t {
  MDB_GROUP_SINGLE = 0,
  MDB_GROUP_FIRST = 1,
  MDB_GROUP_MIDDLE = 2,
  MDB_GROUP_LAST = 3,
};

// City flags.
inline constexpr uint32_t MDB_CITY_PARENT_MASK = 0x3FFF;
inline constexpr uint32_t MDB_CITY_PARENT_COUNTRY = 0x4000;

struct MDB_place {
  uint32_t index;          // record number (countries and regions use its low 14 bits)
  uint8_t kind;            // MDB_PLACE_*
  uint8_t attribute;       // 2-bit value of the extra byte or word, else 0
  uint8_t language;        // 6-bit language of the extra byte or word, else 0
  uint8_t group;           // MDB_GROUP_*
  int32_t label;           // 22-bit label offset, -1 when none
  // Region: its country index. City: the object id of the point that stands
  // for it (-1 when it has a label). Country: its bit-record reference - 1.
  int32_t parent;
  uint32_t flags;          // city: bits 0-13 parent index, bit 14 the parent is a country
};

// One record by its index and the extra flags (the place flag byte) into
// place (index in; the other fields out). 3 for index 0 or beyond the
// table; the cities 1 for a point reference whose index needs more than
// 12 bits.
int MDB_lbl_read_country(MDB_map_ctx* ctx, MDB_place* place, uint8_t flags);
int MDB_lbl_read_region(MDB_map_ctx* ctx, MDB_place* place, uint8_t flags);
int MDB_lbl_read_city(MDB_map_ctx* ctx, MDB_place* place, uint8_t flags);
// Clears attribute, language, group and label and reads the record of the
// place's kind and index with the map's place flags; 1 for another kind.
int MDB_read_place_record(MDB_map_ctx* ctx, MDB_place* place);
// The next (forward) or previous record of the place's group; 3 at the
// group's end (the place unchanged).
int MDB_place_step(MDB_map_ctx* ctx, MDB_place* place, bool forward);
// Moves the place to the first (backward) or last record of its group.
int MDB_place_group_start(MDB_map_ctx* ctx, MDB_place* place, bool backward);
// Moves the place to its group's record of the language (0: the selected
// map language), or to the group's first record when none has it.
int MDB_place_pick_language(MDB_map_ctx* ctx, MDB_place* place, uint8_t language);
// The city's reference and label and the labels of its region and country,
// each in the language (0: the selected map language). Every output may be
// null; -1 where the place has none.
int MDB_place_chain(MDB_map_ctx* ctx, uint32_t city, int32_t* city_ref, int32_t* city_label,
                    int32_t* region_label, int32_t* country_label, uint8_t language);

// The place record of an object: city index in, the rest out (-1 where
// absent).
struct MDB_object_place {
  uint32_t city;
  int32_t city_ref;
  int32_t city_label;
  int32_t region_label;
  int32_t country_label;
};
static_assert(sizeof(MDB_object_place) == 20);

// Reads the city and its chain. With pick the city and the chain are taken
// in the selected map language, without it the chain is in the city
// record's own language. A city that is a point takes its point's label.
int MDB_get_object_place(MDB_map_ctx* ctx, MDB_object_place* place, bool pick);
// The city's region and country indices (0 when it has none).
int MDB_city_parents(MDB_map_ctx* ctx, uint32_t city, uint32_t* region, uint32_t* country);
// A 16-bit place reference (bits 0-13 an index, bit 14 a country, else a
// region) into its two place values: the region's label (0 for a country)
// and the country's label (0 when none), each in the selected map
// language. 3 when bits 0-13 are 0.
int MDB_place_ref_resolve(MDB_map_ctx* ctx, uint16_t ref, int32_t* first, int32_t* second);

// ---- point groups ---------------------------------------------------------------------
// 3-byte entries: a first byte not 0 names a point {object index, 16-bit
// subdivision}; a first byte 0 is a group header whose 16-bit value, when
// bit 15 is clear, is a place reference for the points after it.

// A run of entries and where a walk over it stands.
struct MDB_typed_entry {
  uint32_t first;          // in: table index of the run's first entry
  uint32_t count;          // in: entries in the run
  uint32_t position;       // out: 0-based position in the run
  MDB_obj_id point;        // out
  int32_t place[2];        // out: place values of the group header above it; -1 none
};

// Finds the entry of the point (MDB_OBJ_ANY: the first point; with a point
// filter in the context, the first whose type passes it). 3 when the run
// has none.
inline constexpr MDB_obj_id MDB_OBJ_ANY = 0xFFFFFFFFu;
int MDB_lbl_find_typed_entry(MDB_map_ctx* ctx, MDB_obj_id point, MDB_typed_entry* entry);
// The next / previous point of the run that passes the context's point
// filter; 3 at the run's end (the entry unchanged).
int MDB_lbl_next_typed_entry(MDB_map_ctx* ctx, MDB_typed_entry* entry);
int MDB_lbl_prev_typed_entry(MDB_map_ctx* ctx, MDB_typed_entry* entry);

// ---- facilities -----------------------------------------------------------------------
struct MDB_facility {
  uint32_t index;          // in
  int32_t label;
  uint8_t kind;            // 5 bits
  uint8_t direction;       // 3 bits
  uint8_t value;           // the facility byte (0 when the records have none)
};

// The number of records from first up to and including the one marked last
// of its run (up to the table's end when none is marked).
int MDB_lbl_count_facilities(MDB_map_ctx* ctx, uint32_t first, uint32_t* count);
int MDB_lbl_read_facility(MDB_map_ctx* ctx, MDB_facility* facility);

// ---- information records --------------------------------------------------------------
struct MDB_info_record {
  uint32_t index;          // in
  uint8_t value;           // byte 0 bits 0-1
  uint8_t code;            // byte 0 bits 2-3 as 0, 2 or 4; code 3 leaves it as it was
  int32_t offsets[4];      // bytes 1-3, 4-6, 29-31, 32-34: 22-bit offsets
  int32_t coords[6];       // bytes 7-24: 24-bit coordinates as semicircles
  uint32_t value25;        // bytes 25-28
  MDB_info_date dates[3];  // bytes 35-36, 37-38 (no day), 39-41 (with day)
  uint8_t byte42;
  uint16_t value43;
  uint8_t byte45;
};

int MDB_lbl_read_info_record(MDB_map_ctx* ctx, MDB_info_record* record);

// ---- bit records ----------------------------------------------------------------------
// Least significant bit first: 8 bits F, 4 bits kind, 22 bits offset, 3
// bits, 16 bits; with F bit 0 an 8-bit m and, unless m is 255, one pair of
// 8 and 4 bits.
struct MDB_bit_record {
  uint8_t flags;
  uint8_t kind;
  int32_t offset;
  uint8_t value3;
  uint16_t value16;
  uint8_t pairs;           // 0 or 1
  uint8_t pair_value;
  uint8_t pair_kind;
};

// The record at offset in the bit-record table; 3 when offset is not below
// the table's size, 1 when the record runs past it.
int MDB_lbl_read_bits_record(MDB_map_ctx* ctx, uint32_t offset, MDB_bit_record* out);

// ---- number texts ---------------------------------------------------------------------
// Decodes a number text from the bit stream into buf (size bytes, in the
// map's code page, terminated): a bit 0 and a 22-bit label offset, or a bit
// 1 and a prefix (unary record number), a suffix offset and a number of
// the map's digit count. *used (when given) gets the bits taken. 0; 1 bad
// prefix number or suffix range; 2 buffer too small or too many digits; 3
// the map has no prefix or suffix table; or an error of the bit reader or
// the label reader.
int MDB_decode_number_text(MDB_map_ctx* ctx, MDB_bits* bits, char* buf, uint32_t size, uint32_t* used);

// ---- start ----------------------------------------------------------------------------
// Installs the information-table reader for the map summary.
void MDB_place_powerup();
