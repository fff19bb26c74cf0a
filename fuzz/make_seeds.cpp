// Writes the seed corpora of the fuzz targets from the test writers:
//   make_seeds IMAGE_DIR ELEV_DIR
// Image seeds cover one and two partitions, packed and scattered directories,
// multi-part files and a product file; elevation seeds are encoded tiles
// behind the six parameter bytes fuzz_elev_tile reads.
#include <fstream>
#include <string>

#include "fixtures/elev_encoder.h"
#include "fixtures/img_writer.h"

namespace {

using vektest::Bytes;
using namespace vektest::img;

void put(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string img = argv[1], elev = argv[2];

  put(img + "/simple.img", simple_image({make_file("MAP1.TRE", pattern_bytes("t", 700)),
                                         make_file("MAP1.RGN", pattern_bytes("r", 1500)),
                                         make_file("PROD0001.MPS", pattern_bytes("m", 40), 0x02)}));
  {
    Image im;
    Partition a, b;
    a.files = {make_file("A.TRE", pattern_bytes("a", 3000))};
    a.block_shift = 1;
    a.scatter = true;
    b.files = {make_file("B.NET", pattern_bytes("b", 600)), make_file("B.NOD", pattern_bytes("n", 200))};
    b.packed_dir = true;
    im.partitions = {a, b};
    put(img + "/two_parts.img", write_image(im));
  }
  {
    Image im;
    Partition p;
    p.files = {make_file("LONG.RGN", pattern_bytes("long", 130000))};  // two directory parts
    p.free_dir_entries = 2;
    im.partitions = {p};
    put(img + "/multipart.img", write_image(im));
  }

  const struct {
    uint16_t w, h, maxval, near_;
  } tiles[] = {{8, 8, 255, 0}, {40, 12, 2000, 0}, {16, 16, 1000, 2}};
  int n = 0;
  for (const auto& t : tiles) {
    vektest::elev::Tile tile{t.w, t.h, t.maxval, t.near_, {}};
    for (int y = 0; y < t.h; ++y)
      for (int x = 0; x < t.w; ++x) tile.samples.push_back(static_cast<uint16_t>((x * 13 + y * 7 + (x * y) % 5) % (t.maxval + 1)));
    Bytes seed = {static_cast<uint8_t>(t.w - 1), static_cast<uint8_t>(t.h - 1), static_cast<uint8_t>(t.maxval),
                  static_cast<uint8_t>(t.maxval >> 8), static_cast<uint8_t>(t.near_), 0};
    Bytes enc = vektest::elev::encode(tile).bytes;
    seed.insert(seed.end(), enc.begin(), enc.end());
    put(elev + "/tile" + std::to_string(n++) + ".bin", seed);
  }
  return 0;
}
