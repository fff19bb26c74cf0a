// Start-up cost of a language: loading a language file that holds all
// 8,805 texts (milliseconds per load): the tag index built, the file read
// through the file layer and the XML reader, every text stored, and the
// built-in texts filled in. Once for a UTF-8 file and once for UTF-16.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "fixtures/gtt_writer.h"
#include "kernel/tsk_ctrl.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"
#include "platform/plat_registry.h"
#include "text/txt_lang.h"
#include "text/txt_text.h"

namespace {

using vektest::GttFile;

// A German file with a text for every id: words of the length UI texts have.
GttFile full_file(GttFile::Encoding encoding) {
  GttFile f = GttFile::language(u"Deutsch", u"Primary", u"1.0");
  f.encoding = encoding;
  static const char16_t* const kWords[] = {u"Straße", u"Ziel", u"erreicht", u"Route", u"berechnen",
                                           u"Verkehr", u"Stau", u"nach", u"links", u"abbiegen"};
  for (int id = 0; id < TXT_ID_COUNT; ++id) {
    std::u16string text;
    for (int w = 0; w < 2 + id % 5; ++w) text += std::u16string(kWords[(id + w) % 10]) + u" ";
    f.add(TXT_get_tag(static_cast<uint32_t>(id)), text);
  }
  return f;
}

// A fresh device root holding the file, with the task layer up and the
// language manager scanned.
class Device {
 public:
  explicit Device(GttFile::Encoding encoding) {
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() / ("vek-bench-gtt-" + std::to_string(rd()));
    std::filesystem::create_directories(root_ / "Windows");
    std::ofstream(root_ / "Windows" / "de.gtt", std::ios::binary) << vektest::gtt_bytes(full_file(encoding));
    plat::debug_set_quiet(true);
    plat::root_set(root_.string());
    plat::reg_reload();
    TSK_init();
    task_ = TSK_Setup(&user_);
    TXT_init();
    TXT_select_language(0);
    TXT_select_language(1);
    index_ = TXT_get_language_index();
  }
  ~Device() {
    TXT_shutdown();
    TSK_delete(task_);
    TSK_shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  int index() const { return index_; }

 private:
  std::filesystem::path root_;
  TSK_user_data user_{u"Bench"};
  TSK_task* task_ = nullptr;
  int index_ = 0;
};

void load(benchmark::State& state, GttFile::Encoding encoding) {
  Device device(encoding);
  if (TXT_get_language() != 1) {
    state.SkipWithError("the language file did not load");
    return;
  }
  for (auto _ : state) {
    TXT_load_language(device.index());
    benchmark::DoNotOptimize(TXT_get_text(TXT_ID_COUNT - 1));
  }
}

void BM_LoadLanguageUtf8(benchmark::State& state) { load(state, GttFile::Encoding::Utf8); }
void BM_LoadLanguageUtf16(benchmark::State& state) { load(state, GttFile::Encoding::Utf16Le); }

BENCHMARK(BM_LoadLanguageUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLanguageUtf16)->Unit(benchmark::kMillisecond);

}  // namespace
