// Tagged bitmap files: identifying the signature, walking the chunk list and
// reading a chunk's data through the caller's read operation (see
// bmp_tagged.h). The walk keeps only the current chunk's header; the chunk
// before the first one is "none" (offset 0, inside the signature).
#include "map/files/bmp_tagged.h"

#include <algorithm>
#include <cstring>

#include "gps/hwm_region.h"

namespace {

struct Signature {
  char text[BMP_SIGNATURE_SIZE + 1];
  uint16_t kind;
};

constexpr Signature kSignatures[] = {
    {"KELVOR BITMAP 01", 0},
    {"KBITMAP       01", 0},
    {"KDEMO         01", 1},
};

constexpr uint32_t kFirstChunk = BMP_SIGNATURE_SIZE;
constexpr uint32_t kNoChunk = 0;

uint32_t u32le(const uint8_t* p) {
  return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t u16le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Reads through the caller's operation; an offset whose bytes would not fit
// a 32-bit file offset fails instead of wrapping round to the file's start.
bool read_at(const BMP_reader* r, uint64_t offset, void* buffer, uint32_t length) {
  if (offset + length > 0x100000000ull) return false;
  return r->read(r->user, static_cast<uint32_t>(offset), buffer, length) == 1;
}

// Makes the chunk whose header lies at offset the current one.
int load_chunk(BMP_reader* r, uint64_t offset) {
  uint8_t h[BMP_CHUNK_HEADER_SIZE];
  if (!read_at(r, offset, h, sizeof h)) return BMP_FAILED;
  r->chunk_offset = static_cast<uint32_t>(offset);
  r->tag = static_cast<int32_t>(u32le(h));
  r->length = u32le(h + 4);
  r->position = 0;
  return BMP_OK;
}

// Moves to the chunk after the current one. The next offset is computed
// without wrapping: a length that would bring the walk back to or before
// the current chunk (0xFFFFFFF8 and the like) ends it with 3 instead of
// walking the same chunks for ever.
int step(BMP_reader* r) {
  const uint64_t next = uint64_t{r->chunk_offset} + BMP_CHUNK_HEADER_SIZE + r->length;
  if (next > 0xFFFFFFFFull) return BMP_FAILED;
  return load_chunk(r, next);
}

// From the current chunk on: the first one that matches, or 2 at the end.
int walk(int32_t wanted, BMP_reader* r) {
  while (!BMP_tag_matches(r->tag, wanted)) {
    if (r->tag == BMP_TAG_END) return BMP_END;
    const int rc = step(r);
    if (rc != BMP_OK) return rc;
  }
  return BMP_OK;
}

// A reader whose open identified the signature.
bool usable(const BMP_reader* r) { return r != nullptr && r->read != nullptr && r->kind != BMP_KIND_UNKNOWN; }

}  // namespace

// The end chunk matches only a wanted -2, so that a list holding nothing
// but its end is "not found" for every real tag.
bool BMP_tag_matches(int32_t tag, int32_t wanted) {
  if (wanted == BMP_TAG_ANY) return true;
  if (tag == BMP_TAG_END) return false;
  return tag == BMP_TAG_ANY || tag == wanted || (wanted == BMP_TAG_HEADER && tag == BMP_TAG_HEADER_ALT);
}

int BMP_open(void* user, BMP_read_op read, BMP_reader* reader) {
  if (reader == nullptr) return BMP_FAILED;
  *reader = BMP_reader{user, read, BMP_KIND_UNKNOWN, kNoChunk, BMP_TAG_END, 0, 0};
  if (read == nullptr) return BMP_FAILED;
  uint8_t sig[BMP_SIGNATURE_SIZE];
  if (!read_at(reader, 0, sig, sizeof sig)) return BMP_FAILED;
  // Searched from the last row to the first.
  for (size_t i = std::size(kSignatures); i-- > 0;) {
    if (std::memcmp(sig, kSignatures[i].text, BMP_SIGNATURE_SIZE) == 0) {
      reader->kind = kSignatures[i].kind;
      return BMP_OK;
    }
  }
  return BMP_FAILED;
}

int BMP_find_chunk(int32_t wanted, BMP_reader* reader) {
  if (!usable(reader)) return BMP_FAILED;
  const int rc = load_chunk(reader, kFirstChunk);
  return rc != BMP_OK ? rc : walk(wanted, reader);
}

// Before any find there is no current chunk: the walk starts at the first.
int BMP_next_chunk(int32_t wanted, BMP_reader* reader) {
  if (!usable(reader)) return BMP_FAILED;
  if (reader->chunk_offset < kFirstChunk) return BMP_find_chunk(wanted, reader);
  if (reader->tag == BMP_TAG_END) return BMP_tag_matches(reader->tag, wanted) ? BMP_OK : BMP_END;
  const int rc = step(reader);
  return rc != BMP_OK ? rc : walk(wanted, reader);
}

int BMP_read_chunk(BMP_reader* reader, void* buffer, uint32_t length) {
  if (!usable(reader) || reader->chunk_offset < kFirstChunk || reader->tag == BMP_TAG_END) return BMP_FAILED;
  const uint32_t n = std::min(length, reader->length);
  if (buffer == nullptr && (n > 0 || reader->tag == BMP_TAG_HEADER)) return BMP_FAILED;
  const uint64_t data = uint64_t{reader->chunk_offset} + BMP_CHUNK_HEADER_SIZE;
  if (reader->tag == BMP_TAG_HEADER) {
    // A header chunk shorter than 16 bytes (or a shorter request) leaves
    // the missing bytes 0 rather than whatever the buffer held.
    uint8_t h[BMP_IMAGE_HEADER_SIZE] = {};
    const uint32_t take = std::min<uint32_t>(n, BMP_IMAGE_HEADER_SIZE);
    if (take > 0 && !read_at(reader, data, h, take)) return BMP_FAILED;
    BMP_unpack_header(h, static_cast<GFX_Bitmap*>(buffer));
  } else if (n > 0 && !read_at(reader, data, buffer, n)) {
    return BMP_FAILED;
  }
  reader->position = n;
  return reader->length > length ? BMP_MORE : BMP_OK;
}

void BMP_unpack_header(const uint8_t header[BMP_IMAGE_HEADER_SIZE], GFX_Bitmap* out) {
  *out = GFX_Bitmap{};
  out->pixels = reinterpret_cast<void*>(uintptr_t{u32le(header)});
  out->height = static_cast<int16_t>(u16le(header + 4));
  out->width = static_cast<int16_t>(u16le(header + 6));
  out->bpp = header[8];
  const uint8_t flags = header[9];
  out->flags = (flags & 0xE0) == 0xC0 ? static_cast<uint16_t>(flags >> 5) : flags;
  out->stride = u16le(header + 10);
  out->alpha_plane = reinterpret_cast<void*>(uintptr_t{u32le(header + 12)});
}

int BMP_read_file(void* user, uint32_t offset, void* buffer, uint32_t length) {
  auto file = static_cast<GFS_handle>(user);
  if (file == GFS_INVALID_HANDLE) return 0;
  if (GFS_seek(file, offset, 0, GFS_SEEK_SET) != GFS_OK) return 0;
  if (length == 0) return 1;
  return GFS_read(file, buffer, length) == length ? 1 : 0;
}

int BMP_read_region(void* user, uint32_t offset, void* buffer, uint32_t length) {
  const auto region = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user));
  return HWM_region_read(region, offset, length, buffer) == HWM_REGION_OK ? 1 : 0;
}
