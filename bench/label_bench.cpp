// Label decoding throughput: a synthetic map with 100,000 labels in each
// label encoding (6-bit, 7-bit, 8-bit, 8-bit double-byte, packed and packed
// double-byte, the packed ones with a word table of frequent words) lies in
// one map image on a storage card; each benchmark decodes every label of
// one map with the default display flags into a 151-byte buffer, through
// the open-map context and the container's sector cache.
// Items per second are labels per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fixtures/img_writer.h"
#include "fixtures/lbl_writer.h"
#include "fixtures/map_writer.h"
#include "kernel/gfs_intf.h"
#include "kernel/tsk_ctrl.h"
#include "map/files/fil_init_dyn_maps.h"
#include "map/files/fil_intf.h"
#include "map/files/mdb_lbl.h"
#include "map/files/mdb_map_ctx.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"
#include "support/fake_map_records.h"

namespace {

constexpr int kLabels = 100000;
const uint8_t kEncodings[] = {6, 7, 9, 10, 11, 12};

struct Setup {
  std::vector<int32_t> index[13];  // label indexes by encoding
};

// A street-like name: words, a number now and then, an abbreviation mark.
std::string make_name(std::mt19937& rng, bool words) {
  static const char* const kWords[] = {"MAIN", "OAK",  "PINE", "MAPLE", "CEDAR", "ELM",  "HILL",  "LAKE", "PARK",
                                       "RIVER", "MILL", "NORTH", "SOUTH", "WEST",  "EAST", "FOREST", "BAY",  "ROSE"};
  static const char* const kTypes[] = {"ST", "AVE", "RD", "DR", "LN", "BLVD", "CT", "WAY"};
  std::string s;
  if (rng() % 8 == 0) s += std::to_string(1 + rng() % 999) + " ";
  const int n = 1 + static_cast<int>(rng() % 3);
  for (int i = 0; i < n; ++i) {
    if (i) s += ' ';
    // Packed maps keep the frequent words in their word table (bytes 0x80+).
    const size_t w = rng() % std::size(kWords);
    if (words && w < 8)
      s += static_cast<char>(0x80 + w);
    else
      s += kWords[w];
  }
  s += rng() % 2 ? " \x1E" : " ";
  s += kTypes[rng() % std::size(kTypes)];
  if (rng() % 2) s += "\x1F";
  return s;
}

const Setup& setup() {
  static Setup* s = [] {
    namespace fs = std::filesystem;
    auto* st = new Setup;
    const fs::path root = fs::temp_directory_path() / ("vek-label-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "SD" / "System");
    static fs::path cleanup = root;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(cleanup, ec);
    });
    plat::root_set(root.string());
    plat::storage_cards_set({u"SD"});
    plat::debug_set_quiet(true);

    using namespace vektest;
    std::vector<img::SubFile> files;
    const lblw::PackedTable table =
        lblw::text_table(std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789\x1E\x1F") +
                         "\x80\x81\x82\x83\x84\x85\x86\x87", 5);
    for (uint8_t enc : kEncodings) {
      std::mt19937 rng(enc);
      const bool packed = enc >= 11;
      std::vector<Bytes> labels;
      // The words of the word table first (labels 0-7), then the names.
      static const char* const kFrequent[] = {"MAIN", "OAK", "PINE", "MAPLE", "CEDAR", "ELM", "HILL", "LAKE"};
      if (packed)
        for (const char* w : kFrequent) labels.push_back(lblw::encode(enc, w, &table));
      for (int i = 0; i < kLabels; ++i) labels.push_back(lblw::encode(enc, make_name(rng, packed), &table));
      const lblw::LabelData d = lblw::label_data(labels, 0);
      mapw::Map m;
      m.name = "ENC000" + std::to_string(enc / 10) + std::to_string(enc % 10);
      m.lbl->label_data = d.bytes;
      m.lbl->encoding = enc;
      m.lbl->code_page = enc % 2 ? 1252 : 932;
      mapw::LblSection s12;
      s12.data = lblw::write_table(table);
      m.lbl->sections[12] = s12;
      if (packed) {
        std::vector<uint32_t> entries(0x88, 0);
        for (int w = 0; w < 8; ++w) entries[0x80 + w] = d.index[w] | 0x800000;
        mapw::LblSection s19;
        s19.data = lblw::word_table(entries, 3);
        s19.rec_size = 3;
        m.lbl->sections[19] = s19;
      }
      st->index[enc].assign(d.index.begin() + (packed ? 8 : 0), d.index.end());
      for (img::SubFile& f : mapw::separate_files(m)) files.push_back(f);
    }
    const Bytes bytes = img::simple_image(files, 3);
    std::ofstream out(root / "SD" / "System" / "KMAPBMAP.IMG", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    TSK_init();
    GFS_powerup();
    FIL_init();
    FIL_load_all();
    return st;
  }();
  return *s;
}

void DecodeAllLabels(benchmark::State& state) {
  const Setup& s = setup();
  const uint8_t enc = static_cast<uint8_t>(state.range(0));
  static vektest::FakeMapRecords* records = new vektest::FakeMapRecords;
  records->add_separate(enc);
  MDB_map_ctx ctx{};
  const std::string name = "0:ENC000" + std::to_string(enc / 10) + std::to_string(enc % 10);
  if (MDB_open_map(&ctx, name.c_str(), nullptr, enc) != 0) {
    state.SkipWithError("map does not open");
    return;
  }
  char buf[151];
  uint64_t bytes = 0;
  for (auto _ : state) {
    for (int32_t index : s.index[enc]) {
      if (MDB_read_label(&ctx, index, buf, sizeof buf, 0, nullptr) != 0) {
        state.SkipWithError("label does not decode");
        break;
      }
      bytes += std::char_traits<char>::length(buf);
    }
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLabels);
  state.counters["text_bytes_per_label"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations() * kLabels);
  MDB_close_map(&ctx);
}

}  // namespace

BENCHMARK(DecodeAllLabels)->DenseRange(6, 7)->DenseRange(9, 12)->ArgName("encoding")->Unit(benchmark::kMillisecond);
