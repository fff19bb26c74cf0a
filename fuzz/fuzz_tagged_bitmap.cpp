// libFuzzer target: the tagged bitmap reader on arbitrary files. The input
// is the file itself (the signature is forced to a known one half of the
// time, so the chunk walk is reached). Each run finds a few tags, then steps
// through every chunk and reads each into a buffer of exactly the asked
// length (or a bitmap description for the image header). The reader must
// answer, never read outside the file or write outside the buffer, and
// every walk must end: each step moves at least 8 bytes on, so a walk over
// n bytes has at most n / 8 + 2 steps.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "map/files/bmp_tagged.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
};

int read_input(void* user, uint32_t offset, void* buffer, uint32_t length) {
  const auto* in = static_cast<const Input*>(user);
  if (uint64_t{offset} + length > in->size) return 0;
  if (length > 0) std::memcpy(buffer, in->data + offset, length);
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  if (size > 0 && (data[0] & 1) && size >= BMP_SIGNATURE_SIZE) std::memcpy(file.data(), "KBITMAP       01", 16);
  Input in{file.data(), file.size()};
  const uint8_t ask = size > 17 ? data[17] : 16;  // a read length chosen by the input

  BMP_reader r{};
  if (BMP_open(&in, read_input, &r) != BMP_OK) return 0;
  for (int32_t wanted : {0, 13, -1, 7}) BMP_find_chunk(wanted, &r);

  const size_t limit = size / BMP_CHUNK_HEADER_SIZE + 2;
  size_t steps = 0;
  int rc = BMP_find_chunk(BMP_TAG_ANY, &r);
  while (rc == BMP_OK && r.tag != BMP_TAG_END) {
    if (++steps > limit) __builtin_trap();
    if (r.tag == BMP_TAG_HEADER) {
      GFX_Bitmap bmp;
      BMP_read_chunk(&r, &bmp, ask);
    } else {
      std::vector<uint8_t> buf(ask);
      BMP_read_chunk(&r, buf.data(), ask);
    }
    rc = BMP_next_chunk(BMP_TAG_ANY, &r);
  }
  return 0;
}
