// The built-in sort orders: "ASCII Sort" (an image built at compile time
// below) for maps without a sort sub-file, and "UTF8 Sort" (the generated
// image of mdb_srt_utf8_data.cpp) for UTF-8 texts and, reading one 16-bit
// unit per character, for the wide texts of the user interface. Each
// context is made once by selecting the image's descriptor like any SRT.
#include <array>
#include <cstring>

#include "map/files/mdb_srt_local.h"

extern const char MDB_srt_utf8_image_bytes[];
extern const uint32_t MDB_srt_utf8_image_size;

namespace {

// "ASCII Sort": id 1, version 1, code page 1252, two levels (8 and 4 bits),
// 255 byte records of 3 bytes {class, level 0, level 1}:
//   0x01-0x07  level 0 0, level 1 byte + 1 (ignorable at level 0)
//   0x08-0x1D  ignorable
//   0x1E 0x1F  level 0 0x20 (a space), level 1 3 and 4
//   0x20-0xFF  level 0 the byte, level 1 1; letters class 1, digits class 2.
constexpr uint32_t kHeader = 37;
constexpr uint32_t kEntry = kHeader;
constexpr uint32_t kName = kEntry + 16;
constexpr char kAsciiName[] = "ASCII Sort";
constexpr uint32_t kDesc = 64;
constexpr uint32_t kDescLen = 92;
constexpr uint32_t kT1 = kDescLen;
constexpr uint32_t kRec = 3;
constexpr uint32_t kAsciiSize = kDesc + kDescLen + 255 * kRec;

constexpr std::array<uint8_t, kAsciiSize> build_ascii() {
  std::array<uint8_t, kAsciiSize> img{};
  auto put16 = [&img](uint32_t at, uint32_t v) {
    img[at] = static_cast<uint8_t>(v);
    img[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto put32 = [&img](uint32_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) img[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put16(0, kHeader);
  const char sig[] = "KELVOR SRT";
  for (int i = 0; i < 10; ++i) img[2 + i] = static_cast<uint8_t>(sig[i]);
  put16(12, 1);
  put16(0x15, 1);
  put32(0x17, kEntry);
  put16(0x1B, 16);
  put16(0x23, 16);
  put32(kEntry, kName);
  put32(kEntry + 4, sizeof kAsciiName - 1);
  put32(kEntry + 8, kDesc);
  put32(kEntry + 12, kDescLen + 255 * kRec);
  for (uint32_t i = 0; i + 1 < sizeof kAsciiName; ++i) img[kName + i] = static_cast<uint8_t>(kAsciiName[i]);
  put16(kDesc, kDescLen);
  put16(kDesc + 2, 1);     // id
  put16(kDesc + 4, 1);     // version
  put16(kDesc + 6, 1252);  // code page
  put32(kDesc + 8, 1);     // two levels, widths 8 and 4
  put32(kDesc + 12, kT1);
  put32(kDesc + 16, 255 * kRec);
  put32(kDesc + 20, kRec);
  for (uint32_t b = 1; b <= 255; ++b) {
    uint8_t cls = 0, w0 = 0, w1 = 0;
    if (b <= 0x07) {
      w1 = static_cast<uint8_t>(b + 1);
    } else if (b >= 0x1E && b <= 0x1F) {
      w0 = 0x20;
      w1 = static_cast<uint8_t>(b == 0x1E ? 3 : 4);
    } else if (b >= 0x20) {
      w0 = static_cast<uint8_t>(b);
      w1 = 1;
      if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) cls = 1;
      if (b >= '0' && b <= '9') cls = 2;
    }
    const uint32_t at = kDesc + kT1 + (b - 1) * kRec;
    img[at] = cls;
    img[at + 1] = w0;
    img[at + 2] = w1;
  }
  return img;
}

constexpr std::array<uint8_t, kAsciiSize> kAsciiImage = build_ascii();

MDB_srt_ctx select(const uint8_t* image, uint32_t size, uint16_t id, uint16_t version) {
  MDB_srt_ctx ctx{};
  ctx.image = image;
  ctx.image_size = size;
  MDB_srt_find_sort(&ctx, id, version);
  return ctx;
}

const MDB_srt_ctx& utf8_ctx() {
  static const MDB_srt_ctx ctx = [] {
    MDB_srt_ctx c = select(reinterpret_cast<const uint8_t*>(MDB_srt_utf8_image_bytes), MDB_srt_utf8_image_size,
                           19, 2);
    // The image describes its tables; the reader runs them in UTF-8 mode.
    c.flags |= MDB_SRT_MODE_UTF8 << MDB_SRT_MODE_SHIFT;
    return c;
  }();
  return ctx;
}

}  // namespace

const MDB_srt_ctx* MDB_srt_builtin_ascii() {
  static const MDB_srt_ctx ctx = select(kAsciiImage.data(), kAsciiSize, 1, 1);
  return &ctx;
}

const MDB_srt_ctx* MDB_srt_builtin_utf8() { return &utf8_ctx(); }

const MDB_srt_ctx* MDB_srt_builtin_wide() {
  static const MDB_srt_ctx ctx = [] {
    MDB_srt_ctx c = utf8_ctx();
    c.unit16 = 1;
    return c;
  }();
  return &ctx;
}
