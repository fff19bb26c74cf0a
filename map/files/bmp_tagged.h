// Tagged bitmap files: vehicle icons ("*.srf") and images kept in numbered
// storage regions, stored as a 16-byte signature and a list of chunks, each
// an 8-byte header {i32 tag, u32 data length} followed by its data (all
// numbers little-endian). Tag -1 ends the list, tag 0 (or 13) is the image
// header, a chunk of tag -2 matches any wanted tag.
//
// The reader goes through a caller-supplied read operation, so the same code
// serves files and storage regions. Its state lives in the caller's
// BMP_reader; nothing is held open and nothing needs closing.
//
// Every byte comes from outside and is untrusted: a chunk length that would
// not move the walk forward ends it with 3, and reads never go past the
// caller's buffer.
#pragma once
#include <cstdint>

#include "gfx/gfx_bitmap.h"
#include "kernel/gfs_intf.h"

// Chunk tags with a meaning of their own.
enum : int32_t {
  BMP_TAG_END = -1,        // ends the chunk list
  BMP_TAG_ANY = -2,        // as a chunk: matches every wanted tag; as wanted: every chunk
  BMP_TAG_HEADER = 0,      // the image header
  BMP_TAG_HEADER_ALT = 13, // found when the header is wanted
};

// Results.
enum : int {
  BMP_OK = 0,
  BMP_MORE = 1,            // BMP_read_chunk: the chunk is longer than the buffer
  BMP_END = 2,             // the chunk list ended without a match
  BMP_FAILED = 3,          // unreadable, unknown signature, a read failed or a walk that does not advance
};

inline constexpr uint16_t BMP_KIND_UNKNOWN = 0x7FFF;
inline constexpr uint32_t BMP_SIGNATURE_SIZE = 16;
inline constexpr uint32_t BMP_CHUNK_HEADER_SIZE = 8;
inline constexpr uint32_t BMP_IMAGE_HEADER_SIZE = 16;

// Reads length bytes at offset into buffer: 1 when all of them were read,
// anything else on failure.
using BMP_read_op = int (*)(void* user, uint32_t offset, void* buffer, uint32_t length);

// The reader's state (caller storage).
struct BMP_reader {
  void* user;              // the read operation's user data
  BMP_read_op read;
  uint16_t kind;           // from the signature; BMP_KIND_UNKNOWN until identified
  uint32_t chunk_offset;   // where the current chunk's header lies
  int32_t tag;             // current chunk's tag
  uint32_t length;         // current chunk's data length
  uint32_t position;       // read position in the chunk (0 after every find)
};

// Identifies the signature and stores the kind: "KELVOR BITMAP 01" and
// "KBITMAP       01" give kind 0, "KDEMO         01" kind 1. 0 when it is
// known; 3 (kind BMP_KIND_UNKNOWN) when it is unreadable or unknown.
int BMP_open(void* user, BMP_read_op read, BMP_reader* reader);

// Finds the first chunk matching `wanted` from the start of the list: 0
// found (it becomes the current chunk), 2 the list ended without a match,
// 3 a read failed or the walk did not advance.
int BMP_find_chunk(int32_t wanted, BMP_reader* reader);
// The same starting after the current chunk; with the current tag already
// -1 nothing is read and the match test of that chunk decides (0 or 2).
int BMP_next_chunk(int32_t wanted, BMP_reader* reader);

// Reads the current chunk's data into buffer: 0 the whole chunk was read, 1
// the chunk is longer than length (length bytes read), 3 nothing read (a
// read failure, the current tag is -1, no current chunk, or no buffer where
// bytes or a description are to go). For the image header (tag 0)
// buffer must be a GFX_Bitmap and length counts chunk bytes (16 or more to
// read the whole header); the header is unpacked into it, missing header
// bytes reading as 0 (see BMP_unpack_header).
int BMP_read_chunk(BMP_reader* reader, void* buffer, uint32_t length);

// Unpacks 16 header bytes {u32 data word, i16 height, i16 width, u8 bits
// per pixel, u8 flag byte, u16 bytes per row, u32 colour-table word} into
// the description: the data word into pixels and the colour-table word into
// alpha_plane (the caller puts its own pointers there), the flag byte as it
// is or, for 0xC0-0xDF, shifted right by 5; every other field 0.
void BMP_unpack_header(const uint8_t header[BMP_IMAGE_HEADER_SIZE], GFX_Bitmap* out);

// Whether a chunk of tag `tag` matches the wanted tag.
bool BMP_tag_matches(int32_t tag, int32_t wanted);

// The two read operations provided. BMP_read_file: user is a GFS_handle of
// the file layer, seeked from the start. BMP_read_region: user is a storage
// region number (BMP_region_user), read through HWM_region_read.
int BMP_read_file(void* user, uint32_t offset, void* buffer, uint32_t length);
int BMP_read_region(void* user, uint32_t offset, void* buffer, uint32_t length);
// The user data of BMP_read_region for a region number.
inline void* BMP_region_user(uint32_t region) { return reinterpret_cast<void*>(uintptr_t{region}); }
