// The headers of the RGN, LBL, NET and NOD sub-files of a map, read into the
// open-map context when the map is opened, and the MAR sub-file of maps
// stored as one ".GMP".
//
// Every header starts with the common header (16-bit length, signature at
// offset 2, format word 1 at offset 12) at the sub-file's section base; a
// field exists only when the header length covers it, otherwise it keeps 0
// (or its stated default). Section offsets inside the headers are used as
// they stand.
#pragma once
#include <cstdint>

#include "map/files/mdb_map_ctx.h"

// Opens ".RGN" and fills the RGN block, and the header extension words when
// flag bit 0 is set (a map with the flag and a header over 125 bytes is
// refused). 0, 1 for a bad header, or a read error.
int MDB_read_rgn_header(MDB_map_ctx* ctx);
// Opens ".LBL" and fills the LBL block piece by piece as far as the header
// length reaches. The code page is 1252 afterwards whenever the header gave
// none, also after an error. 0, 1 for a bad header, or a read error.
int MDB_read_lbl_header(MDB_map_ctx* ctx);
// Opens ".NET" into both NET handles and fills the NET block, its level
// index and its completed flags. Always 0: a NET that is missing or cannot
// be used leaves the NET block 0 (readers then find no roads).
int MDB_read_net_header(MDB_map_ctx* ctx);
// Closes the routing part's handles, zeroes it, opens ".NOD" into both
// handles and fills it. With out_words, its n words are zeroed and, for a
// header over 67 bytes, the header's output words 0 .. min(n, 8) - 1 copied
// into it. 0, 1 for a missing NOD or a bad header (the handles closed
// again), or a read error.
int MDB_read_nod_header(MDB_nod_ctx* nod, const char* map_name, int32_t map_index, uint32_t* out_words,
                        int n);

// One record of the MAR sub-file, unpacked.
struct MDB_mar_triple {
  uint32_t offset;
  uint32_t rec_size;
  uint32_t size;
  uint32_t count;                       // size / rec_size, 0 when rec_size is 0
};
struct MDB_mar_record {
  uint32_t word0;
  uint8_t kind;                         // low 2 bits of the word at 4
  MDB_mar_triple tables[6];             // at 8, 20, 32, 44, 56 and 76
  uint32_t words[2];                    // at 68, 72
  uint8_t bytes[4];                     // at 88-91
  uint32_t n;                           // the record's number
};

// The MAR context: the sub-file and its header.
struct MDB_mar_ctx {
  MDB_subfile file;
  uint32_t base;
  uint32_t area_offset;
  uint32_t rec_size;
  uint32_t area_size;
  uint32_t count;                       // area_size / rec_size, 0 when rec_size is 0
  uint32_t value;                       // the caller's value
  MDB_mar_record record;                // record 0 (read by MDB_open_mar)
};

// Opens the MAR section of the map's ".GMP": 0 when it is readable (record 0
// read when there are records); 3 when the map is not stored as a ".GMP" or
// has no MAR; 1 for a bad header; else the error of the reads.
int MDB_open_mar(MDB_mar_ctx* mar, const MDB_map_ctx* map, int32_t map_index, uint32_t value);
// Reads record n into out: 0; 1 when n is not
// below the record count or an argument is null; else the read's error.
int MDB_read_mar_record(MDB_mar_ctx* mar, uint32_t n, MDB_mar_record* out);
// Closes the MAR sub-file.
void MDB_close_mar(MDB_mar_ctx* mar);
