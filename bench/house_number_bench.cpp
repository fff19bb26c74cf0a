// House-number search throughput: two maps of 1,000 roads named MAIN ST,
// each road of 100 address nodes with numbers on both sides, one map with
// the numbers in the classic stream format, the other in the extended
// format; both lie in one map image on a storage card. One search finds a
// typed house number along the street: the road index range of its 1,000
// roads, every road's address data walked node by node, the results ranked
// and the best houses placed on their roads. Items per second are searches
// per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fixtures/addr_map_writer.h"
#include "fixtures/hn_stream_writer.h"
#include "fixtures/img_writer.h"
#include "kernel/gfs_intf.h"
#include "kernel/tsk_ctrl.h"
#include "map/files/fil_init_dyn_maps.h"
#include "map/files/fil_intf.h"
#include "map/files/mdb_addr_search.h"
#include "map/files/mdb_map_ctx.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"
#include "support/fake_map_records.h"

namespace {

constexpr int kRoads = 1000;
constexpr int kNodes = 100;
constexpr int kStep = 20;  // numbers a node's stretch spans

struct Setup {
  int32_t street[2] = {0, 0};  // the street's label offset in each map
};

// The roads of one map: road i runs north at longitude i - 500, with its
// numbers from 2000 x i upwards, 20 a node (even on side 0, odd on side 1).
std::vector<vektest::amw::Road> roads(int format, std::mt19937& rng) {
  using namespace vektest;
  std::vector<amw::Road> out(kRoads);
  for (int i = 0; i < kRoads; ++i) {
    amw::Road& r = out[size_t(i)];
    r.labels = {"MAIN ST"};
    r.rec.flag_d = true;
    r.rec.attr = 0x10;
    amw::Part p;
    for (int k = 0; k <= kNodes; ++k) {
      p.points.push_back(rgnw::Pt{i - kRoads / 2, -2500 + 50 * k});
      p.nodes.push_back(k < kNodes ? 1 : 0);
    }
    r.parts = {p};
    std::vector<hnw::Node> nodes;
    for (int k = 0; k < kNodes; ++k) {
      const int32_t base = 2000 * i + kStep * k;
      hnw::Stretch s;
      s.side[0] = hnw::Side{base, base + kStep - 2, 1, 0};
      s.side[1] = hnw::Side{base + 1, base + kStep - 1, 2, 0};
      s.mask = 1;
      nodes.push_back(hnw::Node{0, {s}});
    }
    hnw::Setup su;
    su.format = format;
    su.number_width = 24;
    su.rule0 = 1;
    su.rule1 = 2;
    su.label_count = 1;
    su.initial = 2000 * i;
    const Bytes stream = hnw::encode_stream(su, nodes, &rng).bytes;
    addrw::Classic a;
    a.nodes = kNodes;
    a.postal.mode = 2;
    a.postal.value = 1 + i % 50;
    a.city.mode = 2;
    a.city.value = 1 + i % 20;
    if (format == 0) {
      a.numbers = stream;
      a.numbers_long_length = stream.size() > 255;
    } else {
      a.flag_e = true;
      a.second_part = true;
      a.second = stream;
      a.second_long_length = stream.size() > 255;
    }
    r.addr = a;
  }
  return out;
}

const Setup& setup() {
  static Setup* s = [] {
    namespace fs = std::filesystem;
    auto* st = new Setup;
    const fs::path root = fs::temp_directory_path() / ("vek-hn-search-bench-" + std::to_string(std::random_device{}()));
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
    std::mt19937 rng(2024);
    for (int format = 0; format < 2; ++format) {
      mapw::Map m;
      m.name = "ADDR000" + std::to_string(format);
      amw::Places places;
      places.countries = 1;
      places.regions = {1};
      places.cities.assign(20, 1);
      places.postal_codes = 50;
      const amw::Built b = amw::build(roads(format, rng), places, &m);
      st->street[format] = static_cast<int32_t>(b.labels.at("MAIN ST"));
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

// Searches one typed number along the street; the numbers change from
// search to search so that each lies on another road and node.
void FindHouseNumber(benchmark::State& state) {
  const Setup& s = setup();
  const int format = static_cast<int>(state.range(0));
  static vektest::FakeMapRecords* records = new vektest::FakeMapRecords;
  records->add_separate(1 + format);
  MDB_map_ctx ctx{};
  const std::string name = "0:ADDR000" + std::to_string(format);
  if (MDB_open_map(&ctx, name.c_str(), nullptr, 1 + format) != 0) {
    state.SkipWithError("map does not open");
    return;
  }
  std::mt19937 rng(7);
  MDB_addr_match results[5];
  MDB_addr_request req;
  req.street_label = s.street[format];
  int found = 0;
  for (auto _ : state) {
    const uint32_t n = static_cast<uint32_t>(rng() % (2000u * kRoads));
    const std::string digits = std::to_string(n);
    const std::u16string typed(digits.begin(), digits.end());
    req.number = typed.c_str();
    if (MDB_find_house_number(&ctx, &req, results, 5, nullptr, 0) != 0) {
      state.SkipWithError("search failed");
      break;
    }
    found += results[0].number == static_cast<int32_t>(n) ? 1 : 0;
    benchmark::DoNotOptimize(results);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["exact"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  MDB_close_map(&ctx);
}

}  // namespace

BENCHMARK(FindHouseNumber)->Arg(0)->Arg(1)->ArgName("format")->Unit(benchmark::kMillisecond);
