// The image description every drawing routine and image reader shares: where
// the pixels are, the size, the depth, the flag word, the row stride and a
// second plane (the alpha plane, or a palette where a reader puts one). The
// two pointer fields are full pointers, so the record is larger than the
// 28 bytes it had on the 32-bit device; the field order is kept.
#pragma once
#include <cstddef>
#include <cstdint>

struct GFX_GdiRecord;

// Flag word bits.
enum : uint16_t {
  GFX_BMP_ALPHA = 0x08,          // the image has transparency
  GFX_BMP_FILE_REF = 0x10,       // pixels points to a file reference, not to pixel data
  GFX_BMP_KIND_MASK = 0xE0,      // storage kind of the pixel data
  GFX_BMP_KIND_PNG = 0x20,
  GFX_BMP_KIND_RLE = 0x80,
  GFX_BMP_KIND_CODED = 0xC0,
  GFX_BMP_TABLE_MASK = 0x700,    // decoding table of a table-coded image
  GFX_BMP_PACKED_ALPHA = 0x800,  // a packed image with a packed alpha plane
};

struct GFX_Bitmap {
  void* pixels;                  // first byte of the top row; null: no pixel memory
  int16_t height;                // rows
  int16_t width;                 // pixels a row
  uint8_t bpp;                   // bits per pixel: 1, 2, 4, 8, 16 or 32
  uint16_t flags;                // GFX_BMP_*
  uint16_t stride;               // bytes from one row to the next
  void* alpha_plane;             // second plane (alpha, or a palette); null: none
  int32_t storage;               // 0 pool or heap memory, 1 a window-system bitmap
  GFX_GdiRecord* gdi;            // the window-system record of a storage-1 bitmap
};

// The order of the fields is the one the readers fill.
static_assert(offsetof(GFX_Bitmap, pixels) == 0);
static_assert(offsetof(GFX_Bitmap, height) == sizeof(void*));
static_assert(offsetof(GFX_Bitmap, width) == offsetof(GFX_Bitmap, height) + 2);
static_assert(offsetof(GFX_Bitmap, bpp) == offsetof(GFX_Bitmap, width) + 2);
static_assert(offsetof(GFX_Bitmap, flags) > offsetof(GFX_Bitmap, bpp));
static_assert(offsetof(GFX_Bitmap, stride) == offsetof(GFX_Bitmap, flags) + 2);
static_assert(offsetof(GFX_Bitmap, alpha_plane) > offsetof(GFX_Bitmap, stride));
static_assert(offsetof(GFX_Bitmap, storage) > offsetof(GFX_Bitmap, alpha_plane));
static_assert(offsetof(GFX_Bitmap, gdi) > offsetof(GFX_Bitmap, storage));
