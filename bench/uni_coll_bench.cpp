// Collation compare throughput: UNI_str_coll at level 2 against glibc's
// wcscoll on the same texts, place names with a realistic mix of accented
// and plain Latin letters, compared in neighbouring pairs of a shuffled
// list (so most pairs differ early and some share long prefixes).
// Items per second are string comparisons per second.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "text/uni_coll.h"
#include "text/uni_string.h"

namespace {

// Syllables of European place names, some with accents.
const char16_t* const kSyllables[] = {
    u"Mün",  u"chen", u"Zü",   u"rich", u"São", u"Pau",  u"lo",   u"Kra",  u"ków", u"Łódź", u"Gdańsk",
    u"ber",  u"burg", u"Sé",   u"ville", u"Mál", u"aga",  u"Bra",  u"šov",  u"Plzeň", u"Île", u"de",
    u"Fran", u"ce",   u"Göt",  u"eborg", u"Aar", u"hus",  u"Ålé",  u"sund", u"Čes",  u"ké",   u"Bu",
    u"dě",   u"jo",   u"vice", u"Saint", u"-É",  u"tienne", u"Nî",  u"mes",  u"Cór", u"do",   u"ba",
    u"straße", u"weg", u"platz", u" ",   u"Øre", u"sund", u"Tórs", u"havn", u"Reyk", u"ja",   u"vík",
};

struct Corpus {
  std::vector<std::u16string> wide;
  std::vector<std::wstring> glibc;
};

const Corpus& corpus() {
  static const Corpus c = [] {
    Corpus out;
    std::mt19937 rng(1234);
    std::uniform_int_distribution<size_t> pick(0, std::size(kSyllables) - 1);
    std::uniform_int_distribution<int> count(2, 5);
    std::vector<std::u16string> stems;
    for (int i = 0; i < 400; ++i) {
      std::u16string s;
      for (int k = count(rng); k > 0; --k) s += kSyllables[pick(rng)];
      stems.push_back(s);
    }
    // Variants that differ only in accents or case, as a sorted list of map
    // names holds them side by side.
    for (const auto& s : stems) {
      out.wide.push_back(s);
      std::u16string v = s;
      for (auto& c : v)
        if (c == u'e') c = u'é';
      out.wide.push_back(v);
      std::u16string lower = s;
      lower[0] = static_cast<char16_t>(lower[0] | 0x20);
      out.wide.push_back(lower);
    }
    std::shuffle(out.wide.begin(), out.wide.end(), rng);
    for (const auto& s : out.wide) out.glibc.emplace_back(s.begin(), s.end());
    return out;
  }();
  return c;
}

void BM_UniStrColl(benchmark::State& state) {
  const auto& w = corpus().wide;
  size_t i = 0;
  for (auto _ : state) {
    const auto& a = w[i];
    const auto& b = w[i + 1 == w.size() ? 0 : i + 1];
    benchmark::DoNotOptimize(UNI_str_coll(a.c_str(), b.c_str(), 2));
    if (++i == w.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_UniStrColl);

void BM_UniStringCompare(benchmark::State& state) {
  std::vector<UNI_String> strings;
  for (const auto& s : corpus().wide) strings.emplace_back(s.c_str());
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(strings[i].Compare(strings[i + 1 == strings.size() ? 0 : i + 1]));
    if (++i == strings.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_UniStringCompare);

// glibc's collation in the best locale the machine has.
void BM_GlibcWcscoll(benchmark::State& state) {
  const char* locale = std::setlocale(LC_COLLATE, "en_US.UTF-8");
  if (locale == nullptr) locale = std::setlocale(LC_COLLATE, "C.UTF-8");
  state.SetLabel(locale ? locale : "C");
  const auto& w = corpus().glibc;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::wcscoll(w[i].c_str(), w[i + 1 == w.size() ? 0 : i + 1].c_str()));
    if (++i == w.size()) i = 0;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  std::setlocale(LC_COLLATE, "C");
}
BENCHMARK(BM_GlibcWcscoll);

}  // namespace
