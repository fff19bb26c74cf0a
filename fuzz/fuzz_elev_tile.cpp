// libFuzzer target: the elevation tile decoder on arbitrary streams. The
// first six bytes choose the tile (width, height 1..64, MAXVAL, NEAR), the
// rest is the compressed stream, served in 508-byte chunks with zeros after
// its end. Rows are asked for in order and then again out of order, so the
// restart path runs too. The decoder must answer, never read outside its
// row buffers or the chunk.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "kernel/utl_elev.h"

namespace {

struct Stream {
  const uint8_t* data;
  size_t size;
};

int read_chunk(uint8_t* buf, uint32_t size, int32_t offset, void* user) {
  const auto* s = static_cast<const Stream*>(user);
  if (offset < 0) return 5;
  for (uint32_t i = 0; i < size; ++i) {
    const size_t at = size_t(offset) + i;
    buf[i] = at < s->size ? s->data[at] : 0;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const uint16_t width = static_cast<uint16_t>(1 + data[0] % 64);
  const uint16_t height = static_cast<uint16_t>(1 + data[1] % 64);
  const uint16_t maxval = static_cast<uint16_t>(data[2] | data[3] << 8);
  const uint16_t near_ = static_cast<uint16_t>(data[4] % 8 == 7 ? data[5] << 8 | data[4] : data[4] % 8);
  Stream stream{data + 6, size - 6};

  UTL_elev_dec dec;
  std::memset(&dec, 0, sizeof dec);
  dec.width = width;
  dec.height = height;
  dec.maxval = maxval;
  dec.near_ = near_;
  dec.base_offset = 0;
  dec.read_chunk = read_chunk;
  dec.user_data = &stream;
  dec.rows_decoded = UTL_ELEV_RESTART;
  std::vector<uint16_t> a(width + 3u), b(width + 3u);
  uint16_t* prev = a.data();
  uint16_t* cur = b.data();
  for (uint32_t r = 0; r <= height; ++r)
    if (UTL_elev_get_row(&prev, &cur, &dec, r) != 0) break;
  UTL_elev_get_row(&prev, &cur, &dec, height / 2u);
  UTL_elev_get_row(&prev, &cur, &dec, 0);
  return 0;
}
