// RGN extended lines, areas and points and their field blocks.
//
// Besides the classic records (mdb_poly.h), a map may carry extended areas,
// lines and points in three extended sections of RGN. Each section has a
// descriptor in the RGN header (MDB_rgn_section: offset, size, then the
// words below) and each subdivision a run of records in it, reached through
// the subdivision's extended stream of that kind (mdb_obj_state.h).
//
// Section words (MDB_rgn_section::words):
//   0  default fill value (points)
//   1  fixed-bytes word: sixteen 2-bit byte counts; every object of the
//      section ends with their sum of bytes
//   2  field flag word: bit i (0-28) field i may occur; bit 29 every object
//      starts its field block with its own presence bits
//   3, 4  field size table: the n-th allowed field's size code at bits
//      2(n mod 16) of word 3 + n / 16: 0-2 mean 1-3 bytes, 3 a
//      variable-length number m and m bytes
//
// Extended line or area record:
//   0        type byte (full type: + 64 lines, + 128 areas)
//   1        bits 0-4 subtype; bit 5 label; bit 6 field block; bit 7 attributes
//   2-3, 4-5 longitude, latitude of the first point relative to the
//            subdivision's centre, signed, level units
//   then     variable-length length m and m bytes of point stream (mdb_geom.h,
//            with the extended extra-bit header)
//   then     label (3 bytes; a word with bit 22 or 23 counts as none), the
//            attribute record (mdb_attr.h), the field block, the fixed bytes
// Extended point record: type byte (+ 256; 10 opens a point group), flags as
// above, relative longitude and latitude, then label, attribute record,
// field block and fixed bytes.
//
// Field block: with flag word bit 29 first the presence bits, in a form
// chosen by the low bits of the first byte (bit 0: 7 bits in the byte's bits
// 1-7; bit 1: 14 bits, a 16-bit value >> 2; bit 2: 21 bits, a 24-bit value
// >> 3; none: 29 bits, a 32-bit value >> 3); each allowed field takes the
// next presence bit (without bit 29 every allowed field is present). A
// present field is placed in a slot of the object's attribute block:
//   field  area            line     point
//   0      slot 1          slot 1   slot 5
//   1      slot 6          slot 6   slot 6
//   2      slot 2          slot 5   slot 1
//   3      slot 5          slot 2   slot 2
//   4      slot 3          slot 7   -
//   5      slot 7          -        slot 8: type override code (2-byte fields)
//   6      slot 4: value   -        slot 7
//   7      slot 10         -        slot 3
//   8      -               -        slot 9
//   9      -               -        slot 10
// A slot holds the RGN offset where the field starts, or the value where
// marked. Unlisted fields are skipped.
//
// Results: 0 found; 1 bad data (a record, field or stream running past its
// section); 2 the geometry did not fit or could not be decoded; 3 absent
// (also an index past the stream's last record) or filtered out; a
// callback's answer; read errors unchanged.
#pragma once
#include <atomic>
#include <cstdint>

#include "geo/geo_pos.h"
#include "map/files/mdb_attr.h"
#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_obj_state.h"
#include "map/files/mdb_object.h"

// The extended sections (MDB_rgn_block::ext) and their words.
enum : int { MDB_EXT_SECTION_AREAS = 0, MDB_EXT_SECTION_LINES = 1, MDB_EXT_SECTION_POINTS = 2 };
enum : int { MDB_EXT_WORD_FILL = 0, MDB_EXT_WORD_FIXED = 1, MDB_EXT_WORD_FIELDS = 2, MDB_EXT_WORD_SIZES = 3 };
inline constexpr uint32_t MDB_EXT_PRESENCE = 1u << 29;
inline constexpr int MDB_EXT_FIELDS = 29;

// The size code of the n-th field that the section allows.
uint32_t MDB_ext_size_code(const MDB_rgn_section& s, uint32_t n);
// The bytes that end every object of the section.
uint32_t MDB_ext_fixed_size(const MDB_rgn_section& s);

// Reads the field block at *pos (an RGN offset) by the section's
// descriptor and moves *pos past it; with attrs, places the fields by
// attrs->kind (MDB_ATTR_KIND_AREA, _LINE, _POINT). The block must end
// inside the section.
int MDB_read_field_block(MDB_map_ctx* ctx, const MDB_rgn_section& s, uint32_t* pos, MDB_attr_block* attrs);
// Moves *pos past the section's fixed bytes (inside the section).
int MDB_skip_fixed_fields(MDB_map_ctx* ctx, const MDB_rgn_section& s, uint32_t* pos);

// A type override code of an extended point as stored: the code when its low
// byte and its subtype (bits 8-12) are an accepted pair, else 0.
uint16_t MDB_ext_override_accept(uint32_t code);

// The size field an attribute slot names: a variable-length length, a flag
// byte (bit 0 the size is given; bits 1-2 unit code; bits 3-4 width - 1)
// and a value of 1 to 4 bytes.
struct MDB_size_field {
  uint8_t flag;
  uint32_t value;
};
// Reads it; position -1 gives zeros. 1 when the value runs past the field's
// length.
int MDB_read_size_field(MDB_map_ctx* ctx, int32_t pos, MDB_size_field* out);
// The size it gives: value times the unit's multiplier (33, 3, 107, 11 for
// codes 0-3); 0 when the size is not given.
uint32_t MDB_size_field_size(const MDB_size_field& f);

// The 2-byte first field of an extended line: bits 6-9 and bits 0-5. 1 when
// pos is 0 or -1 or the line section's first size code is not 1.
int MDB_read_line_class(MDB_map_ctx* ctx, int32_t pos, uint8_t* bits6_9, uint8_t* bits0_5);
// The 2-byte first field of an extended area: bits 10-15, 0-5 and 6-9. 1
// when pos is 0 or -1 or the area section's first size code is 0.
int MDB_read_area_class(MDB_map_ctx* ctx, int32_t pos, uint8_t* bits10_15, uint8_t* bits0_5, uint8_t* bits6_9);
// The value (1 or 2 bytes) of the fourth field the point section allows,
// whose size code is bits 6-7 of the point size table. 1 when that code is
// 2 or 3.
int MDB_read_point_field(MDB_map_ctx* ctx, int32_t pos, uint32_t* out);

// The size test of extended areas: with it on, an area that has a size
// field (slot 2, and no slot 4) whose size lies below min_size is dropped
// (as filtered, 3). Off when a map is opened.
void MDB_set_size_test(MDB_map_ctx* ctx, bool on, uint32_t min_size);

// Decodes the extended area (stream MDB_STREAM_EXT_AREAS) or line
// (MDB_STREAM_EXT_LINES) named by rec->id, the protocol of MDB_decode_poly
// (mdb_poly.h): type filter, callbacks of the kind, geometry by the request,
// extra-precision bits of the auxiliary stream. attrs (a 52-byte
// MDB_attr_rec, optional, already cleared) gets the attribute record of the
// wanted object when it passes the filter. Extended lines keep their type and
// label word.
int MDB_ext_decode_object(MDB_map_ctx* ctx, MDB_stream_kind stream, MDB_object_rec* rec, uint16_t request,
                          void* attrs);

// Decodes the extended point named by pt->id: type, subtype, position
// (refined by the subdivision's extra-precision bits), label, attribute block
// (kind 4) and attribute record. Points of types 267-273 and 276 take the
// first value of their attribute record as label (-1 without one) and keep
// where it starts in attr_offset. Members of a point group follow the group
// as the next indices. 0 found; 3 absent or filtered out (a filtered point
// gets spare words 0 and 0xFFFF); 1 bad data; or an error.
int MDB_decode_ext_point(MDB_map_ctx* ctx, MDB_ext_point_rec* pt, MDB_attr_rec* attrs);

// ---- point groups ------------------------------------------------------------------------------

// A point group open in the extended point stream.
struct MDB_point_group {
  bool open;
  uint16_t members;       // members not read yet
  uint32_t size;          // bytes from the head record's start to the group's end
  uint32_t pos;           // the group reader's position
  uint32_t word;          // the group reader's own value
};

// The point-group reader belongs to the point address records, which
// install it here. Until then a group cannot be read: its head and every
// point after it in the subdivision are absent (3).
class MDB_point_group_services {
 public:
  virtual ~MDB_point_group_services() = default;
  // Opens the group whose head record (type byte 10, its 6-byte header
  // decoded into head) starts at RGN offset head_at: members, size, pos.
  // 0, 3 when it cannot be read, 1 bad data, or a read error.
  virtual int open(MDB_map_ctx* ctx, const MDB_ext_point_rec* head, uint32_t head_at, MDB_point_group* g) = 0;
  // Reads the next member into pt (type, subtype, position, label) and its
  // attribute record when asked. 0, 1 bad data, or a read error.
  virtual int next(MDB_map_ctx* ctx, MDB_ext_point_rec* pt, MDB_attr_rec* attrs, MDB_point_group* g) = 0;
};

class MDB_point_group_least_services : public MDB_point_group_services {
 public:
  int open(MDB_map_ctx*, const MDB_ext_point_rec*, uint32_t, MDB_point_group*) override { return 3; }
  int next(MDB_map_ctx*, MDB_ext_point_rec*, MDB_attr_rec*, MDB_point_group*) override { return 3; }
};

inline MDB_point_group_least_services g_mdb_point_group_least;
inline std::atomic<MDB_point_group_services*> g_mdb_point_group_services{&g_mdb_point_group_least};

inline void MDB_set_point_group_services(MDB_point_group_services* s) {
  g_mdb_point_group_services.store(s != nullptr ? s : &g_mdb_point_group_least);
}
inline MDB_point_group_services* MDB_point_groups() { return g_mdb_point_group_services.load(); }

// ---- routing-data geometry ---------------------------------------------------------------------

// Maps whose RGN flag word has any of bits 1-4 code the geometry of their
// extended lines and areas in route calculation's form, which its reader
// decodes. Until it is installed only the first point is known.
class MDB_route_geom_services {
 public:
  virtual ~MDB_route_geom_services() = default;
  // Decodes the stream of `length` bytes at RGN offset `offset` into
  // points[0 .. capacity - 1], points[0] already holding the first point, at
  // the level's bits per coordinate with the subdivision's extra-bit count.
  // Answers the number of points (0: failure) with their bounds.
  virtual uint32_t decode(MDB_map_ctx* ctx, uint32_t offset, uint32_t length, uint8_t bits, uint8_t extra_bits,
                          GEO_pos_semi* points, uint32_t capacity, MDB_rect* bounds) = 0;
};

class MDB_route_geom_least_services : public MDB_route_geom_services {
 public:
  uint32_t decode(MDB_map_ctx*, uint32_t, uint32_t, uint8_t, uint8_t, GEO_pos_semi* points, uint32_t,
                  MDB_rect* bounds) override {
    *bounds = MDB_rect{points[0].latitude, points[0].longitude, points[0].latitude, points[0].longitude};
    return 1;
  }
};

inline MDB_route_geom_least_services g_mdb_route_geom_least;
inline std::atomic<MDB_route_geom_services*> g_mdb_route_geom_services{&g_mdb_route_geom_least};

inline void MDB_set_route_geom_services(MDB_route_geom_services* s) {
  g_mdb_route_geom_services.store(s != nullptr ? s : &g_mdb_route_geom_least);
}
inline MDB_route_geom_services* MDB_route_geom() { return g_mdb_route_geom_services.load(); }

// ---- sub-point lists ---------------------------------------------------------------------------

// Where a point's sub-point list lies (given by the point reader): entry
// count, whether entries carry a third value (a label), whether a second
// stream follows, the sub-file, and the byte and bit offset of stream 1.
enum : uint8_t { MDB_SUBPT_RGN = 0, MDB_SUBPT_LBL = 1 };
struct MDB_sub_point_src {
  uint8_t count;          // 0-15
  bool third;
  bool second;
  uint8_t source;         // MDB_SUBPT_*
  uint32_t offset;
  uint8_t bit;            // 0-7
};

// One entry, or one further label of the last entry (further set).
struct MDB_sub_point {
  GEO_pos_semi pos;       // semicircles
  bool flag;              // bit 23 of the latitude field was clear
  uint32_t label;         // label offset, 0 without
  uint8_t kind;           // 3: no label
  uint8_t value;          // 6-bit value (second stream)
  uint16_t flags;         // bits 6-8 (second stream)
  uint16_t extra;         // the 16-bit value of flag bit 7
  bool further;
};

struct MDB_point_list_iter {
  const MDB_sub_point_src* point;  // null: no point record
  uint8_t left;           // entries not read yet
  bool labels;            // further labels of the last entry follow
  uint64_t bit1, bit2;    // next bit of stream 1 and 2 (sub-file offset x 8 + bit)
  MDB_sub_point entry;
};

// Opens the list and reads its first entry: 0 with it, 3 for an empty
// list, 1 for a missing point record or a second stream whose leading
// number is 0, or a read error.
int MDB_point_list_open(MDB_map_ctx* ctx, MDB_point_list_iter* it);
// The next entry (or further label): 0, 3 when the list is exhausted, 1 for
// a missing point record, or a read error.
int MDB_point_list_next(MDB_map_ctx* ctx, MDB_point_list_iter* it);
