// Decoding the extended objects of a map. A synthetic map of 100,000
// extended objects (50 subdivisions of 800 areas, 800 lines and 400 points;
// each with a label, an attribute record and a field block of up to five
// fields, two of them variable, plus two fixed bytes; areas and lines of 2 to
// 5 points) lies on a storage card as the base map. Benchmarks:
//   ExtObjectsCold - every object by its id, subdivision by subdivision, with
//                    its attribute record, the slot remounted first (empty
//                    sector cache);
//   ExtObjectsWarm - the same again and again.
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
#include "fixtures/rgn_ext_writer.h"
#include "fixtures/tre_writer.h"
#include "kernel/gfs_intf.h"
#include "kernel/tsk_ctrl.h"
#include "map/files/fil_init_dyn_maps.h"
#include "map/files/fil_intf.h"
#include "map/files/mdb_ext_object.h"
#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_poly.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"
#include "support/fake_map_records.h"

namespace {

using namespace vektest;

// The same index registers the map with the fake records in setup and opens it in reopen, so the
// two calls must agree.
constexpr int32_t kMapIndex = 1;
constexpr int kSubdivs = 50;
constexpr uint16_t kAreas = 800, kLines = 800, kPoints = 400;
// 50 × (800 + 800 + 400) = 100,000. An iteration only counts as good when decode_all answers
// exactly this.
constexpr uint64_t kObjects = uint64_t(kSubdivs) * (kAreas + kLines + kPoints);

// Both benchmarks share this one context. reopen closes it before every open, and decode_all reads
// through it.
MDB_map_ctx g_ctx{};

// Each of the five slots is left at its default one time in three, when rng() % 3 == 0. Slots 1
// and 3 get 1 to 6 bytes, each byte equal to the slot index. The other slots get two random bytes.
rgnx::Fields fields(std::mt19937& rng) {
  rgnx::Fields f;
  for (int i = 0; i < 5; ++i) {
    if (rng() % 3 == 0) continue;
    f.values[i] = i == 1 || i == 3 ? Bytes(1 + rng() % 6, uint8_t(i)) : Bytes{uint8_t(rng()), uint8_t(rng())};
  }
  return f;
}

// The label is masked to 22 bits. The first point lies within ±0x300 of the subdivision, and each
// later point steps up to ±0x40 from the previous one.
rgnx::ExtPoly shape(std::mt19937& rng, uint8_t type, uint8_t subtype, const Bytes& attr) {
  rgnx::ExtPoly p;
  p.type = type;
  p.subtype = subtype;
  p.label = rng() & 0x3FFFFF;
  p.attr = attr;
  p.fields = fields(rng);
  std::uniform_int_distribution<int32_t> start(-0x300, 0x300), step(-0x40, 0x40);
  p.points = {{start(rng), start(rng)}};
  // This gives 2 to 5 points. For example, rng() % 4 == 3 gives n = 5, and the loop appends four
  // steps after the start point.
  const int n = 2 + int(rng() % 4);
  for (int i = 1; i < n; ++i) p.points.push_back({p.points.back().lon + step(rng), p.points.back().lat + step(rng)});
  return p;
}

bool setup() {
  // The lambda runs once, on the first call. Both benchmarks then share one image and one
  // file-layer start-up.
  static const bool ok = [] {
    namespace fs = std::filesystem;
    // The random suffix keeps concurrent runs from sharing a directory.
    const fs::path root = fs::temp_directory_path() / ("vek-bench-ext-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "SD" / "System");
    // atexit takes a captureless lambda, so the path is held in a static. Errors from the removal
    // are swallowed through the error_code.
    static fs::path cleanup = root;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(cleanup, ec);
    });
    plat::root_set(root.string());
    plat::storage_cards_set({u"SD"});
    plat::debug_set_quiet(true);

    // The fixed seed makes the image the same on every run.
    std::mt19937 rng(100000);
    rgnx::Ext ext;
    for (rgnx::Section& s : ext.sections) {
      // Every section gets the same field layout, so all three kinds of object carry the same
      // field block.
      s.allowed = 0x1F;
      s.presence = true;
      s.size_code = {{0, 1}, {1, 3}, {2, 1}, {3, 3}, {4, 1}};
      s.fixed = 0x2;
    }
    trew::Tree t;
    trew::Level low{0, 24, false, {}};
    for (int i = 0; i < kSubdivs; ++i) {
      trew::Subdiv s;
      // Subdivisions sit on a 10-wide grid with a step of 0x100000. For example, i = 23 is at row
      // 2, column 3: lat 0x10200000, lon 0x02300000.
      s.lat = 0x10000000 + (i / 10) * 0x100000;
      s.lon = 0x02000000 + (i % 10) * 0x100000;
      s.half_width = s.half_height = 0x400;
      low.subdivs.push_back(s);
      // The data is keyed by level 0 and the 0-based index. decode_all addresses the same
      // subdivision as number i + 1.
      rgnx::ExtData& d = ext.subdivs[{0, i}];
      // uint8_t(k) wraps, so area 300 carries 44 in its attribute record.
      for (uint16_t k = 0; k < kAreas; ++k)
        d.areas.push_back(shape(rng, 0x07, 1, rgnx::attr_record(0xA5, {uint8_t(k), 0x12})));  // kind 12
      for (uint16_t k = 0; k < kLines; ++k)
        d.lines.push_back(shape(rng, 0x01, 0, rgnx::attr_record(0x85, {uint8_t(k)})));  // no decoder
      for (uint16_t k = 0; k < kPoints; ++k) {
        rgnx::ExtPoint p;
        p.type = 0x09;
        p.subtype = 3;  // kind 10
        // rng() % 0x600 gives 0 to 0x5FF, so the point falls between -0x300 and 0x2FF.
        p.at = {int32_t(rng() % 0x600) - 0x300, int32_t(rng() % 0x600) - 0x300};
        p.label = rng() & 0x3FFFFF;
        p.attr = rgnx::attr_record(0xA3, {uint8_t(k), 0});
        p.fields = fields(rng);
        d.points.push_back(p);
      }
    }
    t.levels = {low};
    mapw::Map m;
    rgnx::build(t, ext, &m);
    const Bytes image = img::simple_image(mapw::separate_files(m), 2);
    {
      std::ofstream out(root / "SD" / "System" / "KMAPBMAP.IMG", std::ios::binary);
      out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    // These calls must come after the image is written. FIL_load_all picks up the maps that are
    // present at that moment.
    TSK_init();
    GFS_powerup();
    FIL_init();
    FIL_load_all();
    auto* records = new FakeMapRecords;  // lives for the run
    // This registers the map under kMapIndex, which is the index reopen asks MDB_open_map for.
    records->add_separate(kMapIndex);
    return true;
  }();
  return ok;
}

// Decodes every object by id with its attribute record; answers the number
// decoded, 0 on an error.
uint64_t decode_all(MDB_map_ctx* ctx) {
  // Eight points covers the at most five that shape produces. The same buffer is reused for every
  // area and line.
  GEO_pos_semi room[8];
  MDB_line_rec line{};
  line.obj.points = room;
  line.obj.capacity = 8;
  MDB_ext_point_rec pt{};
  MDB_attr_rec attrs{};
  uint64_t n = 0;
  // Subdivision and object numbers both start at 1. MDB_OBJ_ID_EXT makes each id address the
  // extended objects.
  for (uint16_t sub = 1; sub <= kSubdivs; ++sub) {
    // n counts only objects already decoded. The first failure returns 0 at once, so a partial
    // count is never reported.
    for (uint16_t k = 1; k <= kAreas; ++k, ++n) {
      line.obj.id = MDB_obj_id_make(sub, k, MDB_OBJ_ID_EXT);
      if (MDB_decode_area(ctx, &line.obj, 8, &attrs) != 0) return 0;
    }
    for (uint16_t k = 1; k <= kLines; ++k, ++n) {
      line.obj.id = MDB_obj_id_make(sub, k, MDB_OBJ_ID_EXT);
      if (MDB_decode_line(ctx, &line, 8, &attrs) != 0) return 0;
    }
    for (uint16_t k = 1; k <= kPoints; ++k, ++n) {
      pt.id = MDB_obj_id_make(sub, k, MDB_OBJ_ID_EXT);
      if (MDB_decode_ext_point(ctx, &pt, &attrs) != 0) return 0;
    }
    // This is done once per subdivision, so the compiler cannot drop the decoded output.
    benchmark::DoNotOptimize(room);
    benchmark::DoNotOptimize(attrs);
  }
  return n;
}

// The first call closes the zero-initialised context before any open. The open succeeds when
// MDB_open_map returns 0.
bool reopen() {
  MDB_close_map(&g_ctx);
  return MDB_open_map(&g_ctx, "0:????????", nullptr, kMapIndex) == 0;
}

void report(benchmark::State& state, uint64_t objects) {
  // kIsRate divides the summed object count by the measured time. The paused remounts are not part
  // of that time.
  state.counters["objects_per_second"] = benchmark::Counter(double(objects), benchmark::Counter::kIsRate);
}

void ExtObjectsCold(benchmark::State& state) {
  setup();
  uint64_t objects = 0;
  for (auto _ : state) {
    // The remount and reopen are paused, so only the decoding is timed.
    state.PauseTiming();
    FIL_remount_slot(0, true, nullptr);  // empties the slot's cached sectors
    if (!reopen()) state.SkipWithError("open failed");
    state.ResumeTiming();
    const uint64_t n = decode_all(&g_ctx);
    if (n != kObjects) state.SkipWithError("decode failed");
    objects += n;
  }
  report(state, objects);
}

void ExtObjectsWarm(benchmark::State& state) {
  setup();
  // The untimed first pass fills the sector cache, so every timed pass reads warm sectors.
  if (!reopen()) state.SkipWithError("open failed");
  decode_all(&g_ctx);
  uint64_t objects = 0;
  for (auto _ : state) {
    const uint64_t n = decode_all(&g_ctx);
    if (n != kObjects) state.SkipWithError("decode failed");
    objects += n;
  }
  report(state, objects);
}

}  // namespace

BENCHMARK(ExtObjectsCold)->Unit(benchmark::kMillisecond);
BENCHMARK(ExtObjectsWarm)->Unit(benchmark::kMillisecond);
