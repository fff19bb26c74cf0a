// House-number stream throughput: 1,000 roads of 100 address nodes each,
// in the classic and the extended stream format, lie in one container file
// on a storage card. One search walks every road's stream node by node
// (through the container's sector cache and a 16-byte cached reader per
// stream, as address search sets them up) and collects the stretches that
// hold a wanted number. Items per second are searches per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fixtures/hn_stream_writer.h"
#include "fixtures/img_writer.h"
#include "kernel/gfs_intf.h"
#include "kernel/tsk_ctrl.h"
#include "map/files/fil_init_dyn_maps.h"
#include "map/files/fil_intf.h"
#include "map/files/mdb_num_stream.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"

namespace {

constexpr int kRoads = 1000;
constexpr int kNodes = 100;
// Bit width of the encoded numbers; the same value goes to the encoder and to MDB_num_next_w, so
// the decoder reads the streams with the width they were written with.
constexpr uint32_t kWidth = 24;

// Where one road's stream lies: start is its byte offset within HNSTREAM.NET, length is its size
// in bytes, and rule0 and rule1 are the side rules from the encoder setup, handed to MDB_num_init.
struct Road {
  uint32_t start;
  uint16_t length;
  uint8_t rule0, rule1;
};

struct Setup {
  std::vector<Road> roads[2];  // by format
  // NULL when the file does not open; FindHouseNumber then skips with an error.
  FIL_file* file = nullptr;
};

// Builds the device root, the streams and the container only on the first call; the static pointer
// keeps that result for every later benchmark run.
const Setup& setup() {
  static Setup* s = [] {
    namespace fs = std::filesystem;
    auto* st = new Setup;
    const fs::path root = fs::temp_directory_path() / ("vek-hn-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "SD" / "System");
    // Static because the atexit handler must have no captures to become a function pointer, so it
    // reaches the path through this variable.
    static fs::path cleanup = root;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(cleanup, ec);
    });
    plat::root_set(root.string());
    plat::storage_cards_set({u"SD"});
    plat::debug_set_quiet(true);

    using namespace vektest;
    Bytes data;
    // A fixed seed gives the same roads on every run; all format 0 roads go into the blob first,
    // so format 1 offsets begin after them.
    std::mt19937 rng(12);
    for (int format = 0; format < 2; ++format) {
      for (int i = 0; i < kRoads; ++i) {
        hnw::Setup su;
        su.format = format;
        su.number_width = kWidth;
        su.label_count = 2;
        su.initial = static_cast<int32_t>(rng() % 1000);
        const auto nodes = hnw::random_nodes(su, kNodes, &rng);
        const Bytes bytes = hnw::encode_stream(su, nodes, &rng).bytes;
        st->roads[format].push_back(Road{static_cast<uint32_t>(data.size()), static_cast<uint16_t>(bytes.size()),
                                         su.rule0, su.rule1});
        data.insert(data.end(), bytes.begin(), bytes.end());
      }
    }
    const Bytes bytes = img::simple_image({img::make_file("HNSTREAM.NET", data)}, 3);
    std::ofstream out(root / "SD" / "System" / "KMAPBMAP.IMG", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    TSK_init();
    GFS_powerup();
    FIL_init();
    FIL_load_all();
    if (FIL_open(&st->file, "0:HNSTREAM.NET", FIL_NO_ENTRY) != FIL_OK) st->file = nullptr;
    return st;
  }();
  return *s;
}

void FindHouseNumber(benchmark::State& state) {
  const Setup& s = setup();
  if (!s.file) {
    state.SkipWithError("stream file does not open");
    return;
  }
  const int format = static_cast<int>(state.range(0));
  std::mt19937 rng(7);
  uint64_t hits = 0;
  for (auto _ : state) {
    // The fixed seed repeats the same sequence of wanted numbers in every run, so both formats
    // search for the same numbers.
    const int32_t wanted = static_cast<int32_t>(rng() % 60000);
    for (const Road& r : s.roads[format]) {
      MDB_num_stream st;
      // Each road gets a fresh stream state and a fresh reader that starts at its own offset; a
      // failed reader setup ends the whole benchmark.
      MDB_num_init(&st, r.start, r.length, r.rule0, r.rule1, 2, 15);
      MDB_cache cache{};
      uint8_t buf[MDB_NUM_CACHE_SIZE];
      if (MDB_cache_init(&cache, s.file, MDB_MODE_FILE, static_cast<int32_t>(r.start), buf, MDB_NUM_CACHE_SIZE)) {
        state.SkipWithError("no reader");
        return;
      }
      // At most four calls per node, so a stream that never reports its end cannot loop forever; a
      // nonzero return also ends that road.
      for (int call = 0; call < 4 * kNodes && !st.end_reached; ++call) {
        if (MDB_num_next_w(kWidth, &st, &cache, format) != 0) break;
        for (int side = 0; side < 2; ++side) {
          // A stretch may run downwards: first 120 and last 100 give lo 100 and hi 120. A side
          // with rule 0 is not counted.
          const int32_t lo = st.first[side] < st.last[side] ? st.first[side] : st.last[side];
          const int32_t hi = st.first[side] < st.last[side] ? st.last[side] : st.first[side];
          if (st.rule[side] != 0 && lo <= wanted && wanted <= hi) ++hits;
        }
      }
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  // The average number of matching stretches per search, taken over all roads of the format.
  state.counters["stretches_found"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

}  // namespace

// Runs once for format 0 and once for format 1.
BENCHMARK(FindHouseNumber)->DenseRange(0, 1)->ArgName("format")->Unit(benchmark::kMillisecond);
