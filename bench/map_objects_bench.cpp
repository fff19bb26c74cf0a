// Decoding the lines and areas of a map. A synthetic map of 200,000 objects
// at two levels (level 1: 20 subdivisions of 250 lines and 250 areas; level
// 0: 200 subdivisions of 475 lines and 475 areas, 2 to 5 points each, about
// 3 MB of RGN data) lies on a storage card as the base map. Benchmarks:
//   ObjectsCold  - every object by its id, subdivision by subdivision, the
//                  slot remounted first (empty sector cache);
//   ObjectsWarm  - the same again and again (the RGN data is larger than the
//                  sector cache, so part of it is read from the image anyway);
//   AreaWalkWarm - the area walk over the whole map at both levels.
// Counter: objects per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fixtures/img_writer.h"
#include "fixtures/map_writer.h"
#include "fixtures/rgn_writer.h"
#include "fixtures/tre_writer.h"
#include "kernel/gfs_intf.h"
#include "kernel/tsk_ctrl.h"
#include "map/files/fil_init_dyn_maps.h"
#include "map/files/fil_intf.h"
#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_poly.h"
#include "map/files/mdb_tre_hdr.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"
#include "support/fake_map_records.h"

namespace {

using namespace vektest;

constexpr int32_t kMapIndex = 1;
constexpr int kTopSubdivs = 20, kLowPerTop = 10;
constexpr int kTopObjects = 250, kLowObjects = 475;  // lines, and as many areas

struct Setup {
  MDB_map_ctx ctx{};
  std::vector<std::pair<uint16_t, uint16_t>> counts;  // per subdivision: lines, areas
  uint64_t objects = 0;
};

rgnw::Poly shape(std::mt19937& rng, uint8_t type) {
  rgnw::Poly p;
  p.type = type;
  p.label = rng() & 0x3FFFFF;
  std::uniform_int_distribution<int32_t> start(-0x300, 0x300), step(-0x40, 0x40);
  p.points.push_back({start(rng), start(rng)});
  const int n = 2 + int(rng() % 4);
  for (int i = 1; i < n; ++i) p.points.push_back({p.points.back().lon + step(rng), p.points.back().lat + step(rng)});
  return p;
}

Setup& setup() {
  static Setup* s = [] {
    namespace fs = std::filesystem;
    auto* st = new Setup;
    const fs::path root = fs::temp_directory_path() / ("vek-bench-obj-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "SD" / "System");
    static fs::path cleanup = root;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(cleanup, ec);
    });
    plat::root_set(root.string());
    plat::storage_cards_set({u"SD"});
    plat::debug_set_quiet(true);

    std::mt19937 rng(200000);
    trew::Tree t;
    trew::Level top{1, 20, false, {}};
    trew::Level low{0, 24, false, {}};
    for (int i = 0; i < kTopSubdivs; ++i) {
      trew::Subdiv a;
      a.lat = 0x10000000 + (i / 5) * 0x100000;
      a.lon = 0x02000000 + (i % 5) * 0x100000;
      a.half_width = a.half_height = 0x80;
      for (int k = 0; k < kTopObjects; ++k) {
        a.data.lines.push_back(shape(rng, uint8_t(1 + k % 20)));
        a.data.areas.push_back(shape(rng, uint8_t(1 + k % 80)));
      }
      top.subdivs.push_back(a);
      for (int c = 0; c < kLowPerTop; ++c) {
        trew::Subdiv b;
        b.lat = a.lat;
        b.lon = a.lon - 0x80000 + c * 0x10000;
        b.half_width = b.half_height = 0x400;
        b.parent = i;
        for (int k = 0; k < kLowObjects; ++k) {
          b.data.lines.push_back(shape(rng, uint8_t(1 + k % 20)));
          b.data.areas.push_back(shape(rng, uint8_t(1 + k % 80)));
        }
        low.subdivs.push_back(b);
      }
    }
    t.levels = {top, low};
    mapw::Map m;
    trew::build(t, &m);
    for (const trew::Level& l : t.levels)
      for (const trew::Subdiv& sub : l.subdivs) {
        st->counts.emplace_back(uint16_t(sub.data.lines.size()), uint16_t(sub.data.areas.size()));
        st->objects += sub.data.lines.size() + sub.data.areas.size();
      }
    const Bytes image = img::simple_image(mapw::separate_files(m), 2);
    {
      std::ofstream out(root / "SD" / "System" / "KMAPBMAP.IMG", std::ios::binary);
      out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    TSK_init();
    GFS_powerup();
    FIL_init();
    FIL_load_all();
    auto* records = new FakeMapRecords;  // lives for the run
    records->add_separate(kMapIndex);
    return st;
  }();
  return *s;
}

// Decodes every object by id; answers the number decoded, 0 on an error.
uint64_t decode_all(MDB_map_ctx* ctx, const Setup& s) {
  GEO_pos_semi room[16];
  MDB_line_rec line{};
  line.obj.points = room;
  line.obj.capacity = 16;
  uint64_t n = 0;
  for (size_t i = 0; i < s.counts.size(); ++i) {
    const uint16_t sub = uint16_t(i + 1);
    for (uint16_t k = 1; k <= s.counts[i].first; ++k, ++n) {
      line.obj.id = MDB_obj_id_make(sub, k);
      if (MDB_decode_line(ctx, &line, 16, nullptr) != 0) return 0;
    }
    for (uint16_t k = 1; k <= s.counts[i].second; ++k, ++n) {
      line.obj.id = MDB_obj_id_make(sub, k);
      if (MDB_decode_area(ctx, &line.obj, 16, nullptr) != 0) return 0;
    }
    benchmark::DoNotOptimize(room);
  }
  return n;
}

// Opens the map afresh (a remount closes the handles of the open one; the
// close frees the context's buffers first).
bool reopen(Setup& s) {
  MDB_close_map(&s.ctx);
  return MDB_open_map(&s.ctx, "0:????????", nullptr, kMapIndex) == 0;
}

void report(benchmark::State& state, uint64_t objects) {
  state.counters["objects_per_second"] = benchmark::Counter(double(objects), benchmark::Counter::kIsRate);
}

void ObjectsCold(benchmark::State& state) {
  Setup& s = setup();
  uint64_t objects = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FIL_remount_slot(0, true, nullptr);  // empties the slot's cached sectors
    if (!reopen(s)) state.SkipWithError("open failed");
    state.ResumeTiming();
    const uint64_t n = decode_all(&s.ctx, s);
    if (n != s.objects) state.SkipWithError("decode failed");
    objects += n;
  }
  report(state, objects);
}

void ObjectsWarm(benchmark::State& state) {
  Setup& s = setup();
  if (!reopen(s)) state.SkipWithError("open failed");
  decode_all(&s.ctx, s);
  uint64_t objects = 0;
  for (auto _ : state) {
    const uint64_t n = decode_all(&s.ctx, s);
    if (n != s.objects) state.SkipWithError("decode failed");
    objects += n;
  }
  report(state, objects);
}

void AreaWalkWarm(benchmark::State& state) {
  Setup& s = setup();
  if (!reopen(s)) state.SkipWithError("open failed");
  GEO_pos_semi room[16];
  MDB_object_rec rec{};
  rec.points = room;
  rec.capacity = 16;
  uint64_t objects = 0;
  for (auto _ : state) {
    uint64_t n = 0;
    for (uint8_t level : {uint8_t(0), uint8_t(1)}) {
      s.ctx.level = level;
      s.ctx.view = MDB_rect{0x40000000, INT32_MAX, int32_t(0xC0000000), INT32_MIN};
      s.ctx.outer = *MDB_no_rect();
      for (int rc = MDB_walk_areas(&s.ctx, &rec, 16, nullptr); rc == 0;
           rc = MDB_walk_areas_step(&s.ctx, &rec, 16, nullptr))
        ++n;
    }
    if (n != s.objects / 2) state.SkipWithError("walk incomplete");
    objects += n;
  }
  report(state, objects);
}

}  // namespace

BENCHMARK(ObjectsCold)->Unit(benchmark::kMillisecond);
BENCHMARK(ObjectsWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(AreaWalkWarm)->Unit(benchmark::kMillisecond);
