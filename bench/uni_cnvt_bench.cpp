// Throughput of the program's UTF-8 <-> UTF-16 conversion (strings per
// second) on a realistic mix of map and UI texts, with glibc's iconv on the
// same input for comparison.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "text/uni_cnvt.h"

namespace {

// Street, place and UI texts in the scripts the maps carry.
const std::vector<std::u16string>& corpus16() {
  // The list is built once on first use, and the same vector is returned by reference afterwards.
  static const std::vector<std::u16string> texts = [] {
    std::vector<std::u16string> t = {
        u"Main Street",
        u"Rue de la R\u00E9publique",
        u"Stra\u00DFe des 17. Juni",
        u"Pla\u00E7a de Catalunya",
        u"\u00D8stre Voldgade",
        u"Ul. Marsza\u0142kowska 104/122",
        u"N\u00E1m\u011Bst\u00ED M\u00EDru",
        u"\u0422\u0432\u0435\u0440\u0441\u043A\u0430\u044F \u0443\u043B\u0438\u0446\u0430",
        u"\u039B\u03B5\u03C9\u03C6\u03CC\u03C1\u03BF\u03C2 \u0391\u03BC\u03B1\u03BB\u03AF\u03B1\u03C2",
        u"\u65B0\u5BBF\u99C5\u897F\u53E3",
        u"\u5FE0\u5B5D\u6771\u8DEF\u56DB\u6BB5",
        u"\uC138\uC885\uB300\uB85C 110",
        u"\u0634\u0627\u0631\u0639 \u0627\u0644\u0645\u0644\u0643 \u0641\u0647\u062F",
        u"Turn right onto Interstate 35 North in 0.3 mi",
        u"Recalculating route\u2026",
        u"Arrival 14:35 \u2022 12.4 km",
    };
    return t;
  }();
  return texts;
}

// Each text is converted in two calls. The first call, with no buffer, only reports the size
// needed. The second call fills a string of that size.
std::vector<std::string> corpus8() {
  std::vector<std::string> out;
  for (const auto& t : corpus16()) {
    int size = 0;
    UNI_cnvt(t.c_str(), UNI_CP_UTF16, UNI_CP_UTF8, 0, nullptr, &size);
    std::string s(size, '\0');
    UNI_cnvt(t.c_str(), UNI_CP_UTF16, UNI_CP_UTF8, size, s.data(), nullptr);
    // The reported size includes a terminator, which is trimmed here. The string's length is then
    // the text's bytes, which is what run_iconv passes as the input length.
    s.resize(size - 1);
    out.push_back(s);
  }
  return out;
}

void BM_Utf8ToUtf16(benchmark::State& state) {
  const std::vector<std::string> texts = corpus8();
  char16_t out[256];
  for (auto _ : state) {
    for (const auto& t : texts) {
      int size = 0;
      // The result goes through DoNotOptimize so the conversion is not optimised away.
      benchmark::DoNotOptimize(UNI_cnvt(t.c_str(), UNI_CP_UTF8, UNI_CP_UTF16, sizeof out, out, &size));
      benchmark::DoNotOptimize(out);
    }
  }
  // Items are iterations × 16 texts, so the rate is strings per second.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_Utf8ToUtf16);

void BM_Utf16ToUtf8(benchmark::State& state) {
  const auto& texts = corpus16();
  char out[512];
  for (auto _ : state) {
    for (const auto& t : texts) {
      int size = 0;
      benchmark::DoNotOptimize(UNI_cnvt(t.c_str(), UNI_CP_UTF16, UNI_CP_UTF8, sizeof out, out, &size));
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_Utf16ToUtf8);

// glibc iconv with one descriptor reused for every string.
void run_iconv(benchmark::State& state, const char* to, const char* from,
               const std::vector<std::string>& texts) {
  // One descriptor serves every string and iteration, so its open cost stays outside the timed
  // loop.
  iconv_t cd = iconv_open(to, from);
  // iconv_open signals failure with (iconv_t)-1, not a null pointer.
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv_open failed");
    return;
  }
  char out[512];
  for (auto _ : state) {
    for (const auto& t : texts) {
      // iconv's prototype takes a non-const char**, although it only advances the input pointer.
      char* in = const_cast<char*>(t.data());
      size_t in_left = t.size();
      char* o = out;
      size_t out_left = sizeof out;
      // Calling iconv with a null input resets the descriptor's conversion state, so each string
      // starts as a fresh conversion.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      benchmark::DoNotOptimize(iconv(cd, &in, &in_left, &o, &out_left));
      benchmark::DoNotOptimize(out);
    }
  }
  iconv_close(cd);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}

void BM_IconvUtf8ToUtf16(benchmark::State& state) {
  // UTF-16LE names the byte order explicitly, so iconv writes no byte-order mark.
  run_iconv(state, "UTF-16LE", "UTF-8", corpus8());
}
BENCHMARK(BM_IconvUtf8ToUtf16);

void BM_IconvUtf16ToUtf8(benchmark::State& state) {
  std::vector<std::string> texts;
  // Each string is viewed as raw bytes, two per UTF-16 unit, with no terminator.
  for (const auto& t : corpus16())
    texts.emplace_back(reinterpret_cast<const char*>(t.data()), t.size() * 2);
  run_iconv(state, "UTF-8", "UTF-16LE", texts);
}
BENCHMARK(BM_IconvUtf16ToUtf8);

}  // namespace
