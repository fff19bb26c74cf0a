// Attribute records of extended lines, areas and points.
//
// An extended object whose flag byte has bit 7 carries an attribute record
// right after its label. The record starts with a flag byte whose top three
// bits frame it:
//   0-3  no data: the value lives in the flag byte
//   4    1 data byte      5  2 data bytes      6  3 data bytes
//   7    a variable-length number d follows the flag byte, then d bytes
//        (the record is "variable")
// A table of 38 rows chooses, from the object's group (2 extended areas, 12
// extended lines, 18 extended points), its full type and its subtype, one of
// the decoder kinds; the decoder fills the 52-byte attribute output record.
// Kinds 5, 10, 12, 14, 15, 16, 18 and 19 are decoded here; kinds 2-4, 6-9, 11
// and 17 by the extended attribute readers (MDB_attr_kind_services).
//
// Results: 0; 1 refused (a decoder that needs data found none); read errors
// of the sub-file layer unchanged. Data lies in the RGN sub-file, inside the
// extended section of the object's group: a read that would leave it is 1.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "map/files/mdb_map_ctx.h"

// The attribute output record: byte 0 the decoder kind (1 when none applies
// or the data is invalid), then kind-specific values by byte number and by
// word number (word n is the little-endian 32-bit word at byte 4n). The
// object decoders clear it (52 zero bytes) before use; its bytes are kept
// and compared as a block, so the layout is fixed.
struct MDB_attr_rec {
  uint8_t kind;
  uint8_t head[3];
  uint8_t data[48];   // words 1-12, bytes 4-51
};
static_assert(sizeof(MDB_attr_rec) == 52);
static_assert(alignof(MDB_attr_rec) == 1);
static_assert(offsetof(MDB_attr_rec, data) == 4);

// Byte n, the 16-bit value at byte n and word n of the record.
inline uint8_t MDB_attr_byte(const MDB_attr_rec& r, int n) { return reinterpret_cast<const uint8_t*>(&r)[n]; }
inline uint16_t MDB_attr_half(const MDB_attr_rec& r, int n) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&r) + n;
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}
inline uint32_t MDB_attr_word(const MDB_attr_rec& r, int n) {
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&r) + 4 * n;
  return b[0] | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
inline void MDB_attr_set_byte(MDB_attr_rec* r, int n, uint8_t v) { reinterpret_cast<uint8_t*>(r)[n] = v; }
inline void MDB_attr_set_half(MDB_attr_rec* r, int n, uint16_t v) {
  uint8_t* b = reinterpret_cast<uint8_t*>(r) + n;
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}
inline void MDB_attr_set_word(MDB_attr_rec* r, int n, uint32_t v) {
  uint8_t* b = reinterpret_cast<uint8_t*>(r) + 4 * n;
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Object groups of the decoder table.
enum : uint32_t {
  MDB_ATTR_GROUP_AREAS = 2,
  MDB_ATTR_GROUP_LINES = 12,
  MDB_ATTR_GROUP_POINTS = 18,
};

// The LBL sections whose record counts size some attribute values: the
// country table, the region table and the label index table.
inline constexpr int MDB_LBL_COUNTRY_SECTION = 2;
inline constexpr int MDB_LBL_REGION_SECTION = 3;
inline constexpr int MDB_LBL_INDEX_SECTION = 9;

// Bytes needed for n: 1 below 256, 2 below 65536, 3 below 2^24, else 4.
uint32_t MDB_attr_width(uint32_t n);
// The bit length of n, at least 1.
uint32_t MDB_attr_bit_count(uint32_t n);

// The decoder kind of an object (first matching table row; 1 when none).
int MDB_attr_kind_of(uint32_t group, uint32_t type, uint32_t subtype);

// Reads the record at *pos: the flag byte, its framing and, with an output
// record, the decoded values. *pos always ends after the record (flag byte,
// variable-length number, d data bytes), whatever the decoder read. The
// record must lie inside the RGN extended section of the group.
int MDB_read_attributes(MDB_map_ctx* ctx, uint32_t group, uint32_t type, uint32_t subtype, uint32_t* pos,
                        MDB_attr_rec* out);
// The same with the end of the readable data given (RGN sub-file offset).
int MDB_read_attributes_in(MDB_map_ctx* ctx, uint32_t group, uint32_t type, uint32_t subtype, uint32_t* pos,
                           uint64_t limit, MDB_attr_rec* out);

// The decoders of this module: data position p (after the flag byte and
// the variable-length number), flag byte f, data length d, the record (its
// kind byte already set). Each answers 0, 1 (refused) or a read error.
int MDB_attr_read_small(MDB_map_ctx* ctx, uint32_t p, uint8_t f, uint32_t d, MDB_attr_rec* out);      // kind 10
int MDB_attr_read_packed(MDB_map_ctx* ctx, uint32_t p, uint8_t f, uint32_t d, MDB_attr_rec* out);     // kind 12
int MDB_attr_read_index_byte(MDB_map_ctx* ctx, uint32_t p, uint8_t f, uint32_t d, MDB_attr_rec* out); // kind 15
int MDB_attr_read_indexed(MDB_map_ctx* ctx, uint32_t p, uint8_t f, uint32_t d, MDB_attr_rec* out);    // kind 16
int MDB_attr_read_bytes(MDB_map_ctx* ctx, uint32_t p, uint8_t f, uint32_t d, bool variable,
                        MDB_attr_rec* out);                                                          // kind 18
int MDB_attr_read_bitfields(MDB_map_ctx* ctx, uint32_t p, uint8_t f, uint32_t d, MDB_attr_rec* out);  // kind 19

// ---- the extended attribute readers ---------------------------------------------------------------

// The readers of kinds 2, 3, 4, 6, 7, 8, 9, 11 and 17 belong to the
// extended attribute readers, which install themselves here. Until then
// those kinds read nothing and the record's kind becomes 1 (no attribute).
class MDB_attr_kind_services {
 public:
  virtual ~MDB_attr_kind_services() = default;
  // Decodes a record of the kind (its kind byte set) at data position p:
  // 0, 1 refused, or a read error.
  virtual int read(MDB_map_ctx* ctx, int kind, uint32_t p, uint8_t f, uint32_t d, bool variable,
                   MDB_attr_rec* out) = 0;
};

class MDB_attr_kind_least_services : public MDB_attr_kind_services {
 public:
  int read(MDB_map_ctx*, int, uint32_t, uint8_t, uint32_t, bool, MDB_attr_rec* out) override {
    out->kind = 1;
    return 0;
  }
};

inline MDB_attr_kind_least_services g_mdb_attr_kind_least;
inline std::atomic<MDB_attr_kind_services*> g_mdb_attr_kind_services{&g_mdb_attr_kind_least};

// Installs the extended attribute readers; null restores the least ones.
inline void MDB_set_attr_kind_services(MDB_attr_kind_services* s) {
  g_mdb_attr_kind_services.store(s != nullptr ? s : &g_mdb_attr_kind_least);
}
inline MDB_attr_kind_services* MDB_attr_kinds() { return g_mdb_attr_kind_services.load(); }
