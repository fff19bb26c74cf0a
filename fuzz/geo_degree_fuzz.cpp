// libFuzzer target over the position-text parsers: the input bytes, read
// as UTF-16 text, are parsed in every position format that has a parser
// (degrees, UTM family, MGRS, Maidenhead and the formats not built yet); a
// text that parses is formatted again. Outside text must give an answer or
// 0, never a crash or a read past the text.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geo/geo_intf.h"
#include "text/txt_text.h"

namespace {

constexpr uint32_t kFormats[] = {0,  1,  2,  3,  4,  37, 6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 40, 42, 43};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    TXT_install_builtin();
    return true;
  }();
  (void)ready;
  std::vector<char16_t> text(size / 2 + 1, 0);
  for (size_t i = 0; i + 1 < size; i += 2) text[i / 2] = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  const uint32_t id = size > 0 ? kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])] : 0;
  GEO_select_format(id);
  GEO_pos_semi pos{0, 0};
  if (GEO_text_to_pos(text.data(), &pos, id) == 1) {
    char16_t out[GEO_TEXT_SIZE];
    GEO_pos_to_text(&pos, out, id);
  }
  return 0;
}
