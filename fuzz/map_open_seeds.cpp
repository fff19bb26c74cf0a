// Writes the seed corpus of fuzz_map_open into a folder: base map images of
// maps from the test writers, separate and as one ".GMP", with headers of
// several lengths, label data in 8-bit and 6-bit text, a sort-order
// sub-file and a MAR section.
//   fuzz_map_open_seeds <folder>
#include <cstdio>
#include <fstream>
#include <string>

#include "fixtures/img_writer.h"
#include "fixtures/lbl_writer.h"
#include "fixtures/map_writer.h"
#include "fixtures/srt_writer.h"

namespace {

using vektest::Bytes;
using namespace vektest::mapw;

// The base map image of the map, stored separately or as one ".GMP".
Bytes image(const Map& m, bool combined) {
  return vektest::img::simple_image(combined ? gmp_files(m) : separate_files(m));
}

void put(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];

  Map text8;
  text8.lbl->encoding = 9;
  text8.lbl->label_data = Bytes{0};
  for (const char* s : {"MAIN ST", "\x02" "95", "OAK\x1D" "AVE", "\x1E" "N\x1F" "ELM"}) {
    text8.lbl->label_data.insert(text8.lbl->label_data.end(), s, s + std::string(s).size());
    text8.lbl->label_data.push_back(0);
  }
  Map text6;
  text6.lbl->encoding = 6;
  text6.lbl->label_data = Bytes{0};
  for (const char* s : {"HIGHWAY 1", "Lake Shore"}) {
    const Bytes b = vektest::lblw::encode6(s);
    text6.lbl->label_data.insert(text6.lbl->label_data.end(), b.begin(), b.end());
  }
  Map short_headers = text8;
  short_headers.tre->header_length = 116;
  short_headers.lbl->header_length = 170;
  short_headers.net->header_length = 59;
  short_headers.nod->header_length = 70;
  short_headers.rgn->header_length = 29;
  Map with_mar = text8;
  with_mar.mar = Mar{};
  with_mar.mar->records.resize(2);
  with_mar.rgn->flags = 1;

  Map sorted = text8;
  sorted.lbl->sort_id1 = 1;
  sorted.lbl->sort_id2 = 1;
  vektest::srtw::File srt;
  srt.table1.resize(1);
  for (uint32_t c = 'A'; c <= 'Z'; ++c) srt.table1[0].bytes[c] = {1, {{c, 1, 0, 0, 0}}, {}};
  sorted.srt = vektest::srtw::write_srt(srt);

  put(dir + "/separate8.img", image(text8, false));
  put(dir + "/gmp6.img", image(text6, true));
  put(dir + "/short.img", image(short_headers, false));
  put(dir + "/short_gmp.img", image(short_headers, true));
  put(dir + "/mar_gmp.img", image(with_mar, true));
  put(dir + "/sorted.img", image(sorted, false));
  return 0;
}
