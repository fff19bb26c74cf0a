// The open-map context: the record through which every map reader reaches
// one open map, and the opening and closing of a map into it.
//
// A map is a set of named sub-files in a mounted map image: TRE (levels,
// subdivisions, type overview), RGN (object geometry), LBL (labels, places,
// index tables), NET (roads), NOD (routing nodes), SRT (sort order), DEM
// (elevation) and MAR. They are stored either as separate sub-files ("NAME"
// + ".TRE", ".RGN" ...) or as sections of one combined ".GMP" sub-file.
//
// States of a context: closed (every handle zeroed) or holding one map.
//   MDB_open_map   closed or holding -> holding (the held map is closed
//                  first); on any failure -> closed
//   MDB_close_map  holding -> closed; the names, map index and header
//                  fields stay, every handle and buffer is released
// A context carries no lock: one thread uses it at a time (the shared
// contexts of the map database under its locks). The readers of the other
// modules of this folder fill the parts named for them; this module only
// clears and frees them.
//
// Results: 0 success; 1 sub-file missing, bad signature or format word, or
// an unusable container; 3 absent (optional parts); other values come from
// the container layer unchanged.
#pragma once
#include <cstdint>

#include "kernel/tsk_mem.h"
#include "map/files/mdb_srt.h"
#include "map/files/mdb_subfile.h"

// A rectangle in semicircles: north, east, south, west. Its longitude span
// runs eastward from west to east and may cross the 180-degree meridian.
struct MDB_rect {
  int32_t north;
  int32_t east;
  int32_t south;
  int32_t west;
};
static_assert(sizeof(MDB_rect) == 16);

// An object-type filter: the listed types (with, per type, a bitmap of the
// subtypes that pass; null: every subtype) and a mode byte that the readers
// interpret.
struct MDB_type_filter {
  const uint16_t* types;
  uint16_t count;
  uint8_t mode;
  const uint32_t* subtypes;
};

inline constexpr int MDB_LEVELS = 9;

// A table of the TRE sub-file: where it lies, its record count and size.
struct MDB_tre_table {
  uint32_t offset;
  uint16_t count;
  uint16_t rec_size;
};

// What the TRE header gives (filled by MDB_read_tre_header).
struct MDB_tre_block {
  uint32_t subdiv_offset;              // subdivision section
  uint16_t subdiv_count;               // all levels together
  uint16_t hidden_levels;              // bit z: level z has no record or is inherited
  uint16_t first_subdiv[MDB_LEVELS];   // first subdivision number; 0: level absent
  uint8_t level_bits[MDB_LEVELS];      // resolution of each level
  uint8_t draw_bits[MDB_LEVELS];       // resolution used for drawing
  uint8_t min_level;                   // smallest level number present (8 when none)
  uint8_t max_level;                   // largest level number present (0 when none)
  struct {
    uint16_t rec_size;
    uint16_t count;
    uint16_t first_subdiv;
    uint32_t offset;
    uint32_t flags;
  } ext_index;                         // extended subdivision index
  uint16_t draw_priority;
  uint8_t draw_group;
  uint32_t map_flags;                  // bit 5: the map has routing data of the newer kind
  MDB_tre_table overview[3];           // object-type overviews: lines (header 74), areas (88), points (102)
  MDB_tre_table ext_overview[3];       // their extended-type lists
  uint8_t overview_flags[3];           // low 6 bits of each overview's flags
  uint8_t hdr206;                      // the header byte at offset 206
};

// One extended section of the RGN header: offset, size, five further words
// and a spare word (0).
struct MDB_rgn_section {
  uint32_t offset;
  uint32_t size;
  uint32_t words[5];
  uint32_t spare;
};

// What the RGN header gives (filled by MDB_read_rgn_header).
struct MDB_rgn_block {
  uint32_t data_offset;                // classic object data
  uint32_t data_size;
  MDB_rgn_section ext[3];              // extended object sections
  uint32_t flags;                      // bit 0: a header extension follows
  uint32_t s5_offset;
  uint32_t s5_size;
};

// One section of the LBL header. count is size / rec_size (0 when rec_size
// is 0); word is the section's extra 32-bit word where it has one.
struct MDB_lbl_section {
  uint32_t offset;
  uint32_t size;
  uint32_t count;
  uint16_t rec_size;
  uint32_t word;
};

inline constexpr int MDB_LBL_SECTIONS = 27;  // sections 1..26 (1: the label data)

// LBL flags bits.
enum : uint8_t {
  MDB_LBL_FLAG_S4 = 0x01,        // section 4 byte 69 bit 0
  MDB_LBL_FLAG_S4_CLEAR7 = 0x02, // section 4: bit 7 of byte 72 clear
  MDB_LBL_FLAG_S3 = 0x04,        // section 3 byte 55 bit 0
  MDB_LBL_FLAG_S2_MASK = 0x18,   // section 2 byte 41 bits 0-1
};

// What the LBL header gives (filled by MDB_read_lbl_header). sect[1] is the
// label data (offset, size); sect[2..26] the further sections in header
// order. Section 6 holds the point records, section 18 the label-extension
// word table (its word: the extension flags), section 19 the word table of
// the packed label encodings.
struct MDB_lbl_block {
  uint8_t offset_shift;                // label index -> byte offset
  uint8_t encoding;                    // label text encoding (6 .. 12)
  uint8_t flags;                       // MDB_LBL_FLAG_*
  uint8_t point_shift;                 // section 6 offset shift
  uint32_t point_mask;                 // section 6 global mask
  uint16_t code_page;                  // 1252 when the header names none
  uint16_t sort_id1;                   // sort descriptor id
  uint16_t sort_id2;                   // its minimum version in the low 15 bits
  MDB_lbl_section sect[MDB_LBL_SECTIONS];
  uint8_t s13_bytes[2];                // header bytes 234, 235
  uint32_t hdr176[4];                  // header words 176, 180, 184, 188
  uint32_t hdr192;
  uint32_t hdr196[3];
  uint32_t hdr334[3];
  uint32_t s24_words[3];               // section 24 words 398, 402, 406
  uint32_t hdr410[4][3];
  uint32_t hdr486[3];
};

// What the NET header gives (filled by MDB_read_net_header); all 0 when the
// map has no usable NET.
struct MDB_net_block {
  uint32_t s1_offset;                  // road records
  uint32_t s1_size;
  uint32_t s2_offset;
  uint32_t s2_size;
  uint8_t hdr53;                       // header byte 54 + 5 when byte 53 is 1, else 0
  uint8_t s1_shift;
  uint8_t s2_shift;
  uint8_t level_index[MDB_LEVELS];     // 255: level absent, else present levels below it
  uint16_t s3_rec_size;
  uint32_t s3_offset;
  uint32_t s3_count;
  uint32_t hdr55;
  uint32_t flags;                      // NET flags, completed from the feature bits
  uint32_t hdr67;
  uint32_t hdr71;
  uint8_t hdr75;
  uint16_t s4_rec_size;
  uint32_t s4_offset;
  uint32_t s4_count;
  uint32_t hdr96;
};

// The routing part of a map: the NOD sub-file (two handles on it) and its
// header (filled by MDB_read_nod_header). The route search opens contexts
// of its own of this kind.
struct MDB_nod_ctx {
  MDB_subfile file[2];
  uint32_t s1_offset;                  // nodes
  uint32_t s1_size;
  uint32_t flags;                      // bit 8: copied to bit 5 of the TRE map flags
  uint8_t hdr33;
  uint8_t hdr34;
  uint16_t hdr35;
  uint32_t s2_offset;
  uint32_t s2_size;
  uint32_t s3_offset;
  uint32_t s3_size;
  uint16_t s3_rec_size;
  uint8_t hdr59;                       // low 3 bits
  uint32_t hdr63;
  uint32_t hdr67;
  uint32_t hdr103;
  uint32_t hdr107;
  uint16_t hdr111;
  uint32_t hdr113;
  uint32_t hdr117;
  uint16_t hdr121;
  uint32_t hdr123;
  // Working state of the route search: set up (bytes 0, words -1, the
  // 160-byte table 0xFF) for headers of 104 bytes or more, else all 0.
  uint8_t search_bytes[65];
  int32_t search_words[8];
  uint8_t search_flag;
  uint8_t search_table[160];
  uint8_t search_end;
  void* nodes;                         // decoded-node data of the route search
  uint32_t base;                       // section base of the NOD sub-file
};

// The elevation part: the DEM sub-file, the elevation reader's state (a
// block the elevation reader allocates and the close frees) and where the
// DEM header lies.
struct MDB_dem_part {
  MDB_subfile file;
  TSK_mem_handle state;
  uint32_t base;
};

struct MDB_map_ctx {
  char name[13];                       // map name; after the TRE opened, the part behind ':' is the file's name
  char sort_name[13];                  // empty: the map has no sort-order sub-file
  int32_t map_index;                   // (product << 24) | n
  uint32_t map_number;
  MDB_rect bounds;                     // east is west - 1 when both came out equal

  MDB_subfile tre;
  MDB_tre_block tre_hdr;
  uint16_t walk_start;                 // first subdivision of a walk (0 at open)
  uint32_t tre_base;                   // section base of the TRE sub-file

  MDB_subfile rgn;
  MDB_rgn_block rgn_hdr;
  TSK_mem_handle geom[4];              // geometry buffers of the object readers
  uint8_t geom_in_use[4];
  TSK_mem_handle obj_state = nullptr;  // working state of the object readers
  TSK_mem_handle ext_state = nullptr;  // working state of the extended-object readers
  uint32_t rgn_ext[3];                 // header extension words 2, 6, 10
  void* rgn_reader;                    // the RGN reader's pointer and word
  uint32_t rgn_reader_word;
  uint32_t rgn_base;

  MDB_subfile lbl;
  MDB_lbl_block lbl_hdr;
  TSK_mem_handle word_table;           // section 19, loaded on first use
  TSK_mem_handle ext_word_table;       // section 18, loaded on first use
  TSK_mem_handle ptab[4];              // packed lookup tables 0-3, built on first use
  uint32_t lbl_base;

  MDB_subfile net;
  MDB_subfile net2;                    // a second handle on the NET sub-file
  MDB_net_block net_hdr;
  uint32_t net_base;
  TSK_mem_handle road_mem;             // the road reader's block

  MDB_nod_ctx nod;

  MDB_srt_ctx srt;                     // sort order (its sub-file: srt.sf); zeroed: none

  MDB_dem_part dem;

  uint8_t level;                       // current level
  MDB_type_filter* filter;             // filter in force; null: none
  MDB_type_filter filters[3];          // points, lines, areas
  MDB_rect view;                       // view window
  MDB_rect outer;                      // inside it nothing is wanted; MDB_no_rect: unset
  void* callbacks[2];                  // the object readers' callbacks with their words
  uint32_t callback_words[2];
  TSK_mem_handle obj_cache[3][3];      // per class (points, lines, areas) object caches
};

// Opens the map into the context: TRE, RGN, LBL (required), NET, NOD
// (optional), the sort order when sort_name is given (required then), DEM
// (optional; a DEM the elevation reader finds unusable counts as none).
// The map name and sort name are cut to 12 characters. A context that holds
// a map is closed first; on any failure it is closed again and the first
// failing step's code is answered.
int MDB_open_map(MDB_map_ctx* ctx, const char* map_name, const char* sort_name, int32_t map_index);
// Closes every sub-file and frees every buffer of the context; the names,
// map index and header fields stay. Answers the result of closing the TRE
// handle (0 when it was not open). A second close does nothing.
int MDB_close_map(MDB_map_ctx* ctx);
// Opens one sub-file of a map whichever way the map is stored: the separate
// sub-file "NAME" + extension, or, for a map whose record names no region
// and no label disk, the section of that kind in "NAME.GMP" (base out: the
// section's offset in the ".GMP"; 0 for a separate sub-file). The part of
// the map name up to a ':' is the product; the map record chooses the disk.
// 0; 1 when the sub-file is not there or the combined container is unusable.
int MDB_open_subfile(MDB_subfile* sf, const char* map_name, const char* extension, int32_t map_index,
                     uint32_t* base);
// Whether the map of the record is stored as one ".GMP".
bool MDB_map_is_combined(int32_t map_index);
// Closes a sub-file handle when it is open and zeroes it either way, so that
// a closed handle can never reach a container file that another context
// opened since. Answers the close's result (0 for a closed handle).
int MDB_subfile_release(MDB_subfile* sf);
