// Point address details: the bit-packed address record that extended points
// of interest (types 267-273, 276 and 309-311 without a record in the LBL
// point table) carry in RGN, decoded into the point detail record, and the
// address line composed from house number, street and unit.
//
// The record, least significant bit first, at the point's detail offset:
//   byte d            d >= 240: a variable-length record length follows,
//                     which gives the record end E; parts marked "inside" are
//                     read only while the reader is before E (never when
//                     d < 240)
//   label             d bit 0: the point's own label inline (its text is
//                     skipped); else a 22-bit label offset (skipped)
//   1 bit             a house number as a number label (below)
//   1 bit             a 22-bit street label offset
//   1 bit             a city index (1-based): with c cities, bit_width(c - 1)
//                     bits + 1 (no bits when c is 1; c = 0 is bad data)
//   1 bit             a postal-code index, the same
//   1 bit             a phone number (a number text)
//   inside, 1 bit     the extra index of (F bits 14-18) + 1 bits
//   inside, F 0x2000  1 bit: a 22-bit extra label offset
//   inside            the house number through a template (below)
//   inside, F 0x100   1 bit: a sub-block: varlen length n, a byte value, then
//                     n - 1 bytes after the current one
//   inside, F 0x100000 / 0x200000  1 bit, then while the continue bit is set
//                     29 bits {label 0-21, language 22-27, continue 28}: the
//                     house number's / street's label per language
// F is the LBL point-table word (section 6), the city and postal-code counts
// are those of LBL sections 4 and 8. House-number templates are LBL section
// 17 (entries of its record size, the first 4 bytes a label offset whose text
// is the template) and its word is the template setting T (bit 0: a label
// may replace the number; bits 1-6: the width of a template number).
//
// Number labels: a first byte with bit 7 set starts a digit label, two
// characters a byte (pair v = byte & 0x7F: digit v / 11, digit v % 11 of
// "0123456789-? "), further bytes up to one with bit 7 set, trailing '-'
// removed; otherwise the first byte and 16 more bits are a 22-bit label.
//
// Results: 0; 1 missing arguments or bad data (also a digit label that runs
// to the record's or the sub-file's end); 2 a text that does not fit; read
// errors of the label reader unchanged.
#pragma once
#include <cstdint>

#include "map/files/mdb_object.h"

struct MDB_map_ctx;
struct MDB_bits;

inline constexpr uint32_t MDB_PD_LINE_MAX = 150;      // bytes of the address line
inline constexpr uint32_t MDB_PD_LINE_SIZE = 151;     // narrow text with its terminator
inline constexpr uint32_t MDB_PD_PHONE_SIZE = 51;
inline constexpr uint32_t MDB_PD_NO_VALUE = 0xFF;     // a byte field that was not read

// Flags of MDB_read_point_address: leave the texts in the map's code page.
inline constexpr uint32_t MDB_PD_RAW = 0x800000;
inline constexpr uint32_t MDB_PD_RAW_NUMBER = 0x200000;

// The fields of the point detail record that the point address reader
// writes; the point reader adds its own.
struct MDB_point_detail {
  // The point's label offset (22 bits); a label stored in the record itself
  // is named by its RGN position with bit 31 set.
  int32_t label;
  int32_t city;               // 1-based city index, 0 none
  int32_t postal_code;        // 1-based postal-code index, 0 none
  int32_t street;             // street label offset (22 bits), -1 none
  // The address line: narrow text of at most 150 bytes in the map's code
  // page, or after the conversion the same line in UTF-16 (hence room for
  // 151 units).
  alignas(char16_t) char address[2 * MDB_PD_LINE_SIZE];
  // The phone number: narrow (at most 50 bytes), converted in place unless
  // raw text was asked for; and its UTF-16 copy.
  alignas(char16_t) char phone[2 * MDB_PD_PHONE_SIZE];
  char16_t phone_wide[MDB_PD_PHONE_SIZE];
  uint8_t number_length;      // bytes of the house number at the line's start
  uint8_t unit_length;        // bytes of the unit text at the line's end
  uint8_t street_length;      // bytes of the street name
  uint8_t sub_value;          // the sub-block's byte value (0xFF none)
  uint8_t sub_bit;            // bit position of the sub-block's data in its byte (0xFF none)
  uint32_t sub_pos;           // RGN byte position of the sub-block's data (0xFFFFFFFF none)
  int32_t extra_label;        // 22 bits, -1 none
  int32_t extra_index;        // -1 none
};

// Decodes the address record of the point (its attr_offset is the detail
// offset; -1 answers 1) into the detail record and composes the address
// line: the house number, a space, the street's label and, when the number
// carried a unit, a space and the unit text (without a street: number, a
// space when both exist, unit). Flags MDB_PD_RAW or MDB_PD_RAW_NUMBER keep
// the line in the map's code page; otherwise it becomes UTF-16.
int MDB_read_point_address(MDB_map_ctx* ctx, const MDB_ext_point_rec* point, MDB_point_detail* detail,
                           uint32_t flags);

// Reads a number label at the reader into buffer (size bytes, always
// terminated; characters beyond size - 1 are dropped). end_bit, when not 0,
// is the sub-file bit position that the label may not reach. *bits_used
// grows by the bits read.
int MDB_read_number_label(MDB_map_ctx* ctx, MDB_bits* bits, char* buffer, uint32_t size, uint32_t* bits_used,
                          uint64_t end_bit = 0);

// Rebuilds a house number through the map's templates: out (151 bytes)
// starts as the first 50 bytes of the number text; with template data (F
// 0x400000) the reader gives either a label that replaces the number, or a
// template number (unary: the count of 1 bits up to a 0; or, flagged, the
// template width's bits + 7). A template copies, for each digit 1-9 in it,
// that many bytes of the number text and then skips to the next digit of the
// number text; '0' is dropped; other characters are copied. The output stays
// in the map's code page and never overruns its 151 bytes.
int MDB_format_point_number(MDB_map_ctx* ctx, MDB_bits* bits, const char* number, char* out);

// The template of number n (1-based) into out (size bytes); 1 when n is 0 or
// its entry lies beyond the template table.
int MDB_read_number_template(MDB_map_ctx* ctx, char* out, uint32_t size, uint32_t n);

// Splits a unit off a house number in place: "--" stands for one '-', a '-'
// at the end ends the text, and at the first other '-' the number ends;
// when the character after it is a digit 0-7 the unit text (size bytes) is
// that digit's designator ("# ", "APT ", "BLDG ", "DEPT ", "FL ", "RM ",
// "STE ", "UNIT ") followed by the rest, else the rest is dropped. 0; 1 for
// missing arguments or size 0; 2 when the unit text does not fit (it is then
// empty).
int MDB_split_unit(const MDB_map_ctx* ctx, char* text, char* unit, uint32_t size);
