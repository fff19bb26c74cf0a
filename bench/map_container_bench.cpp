// Reading map sub-files through the container against plain pread.
// A synthetic image of 500 sub-files (512 to 6143 bytes, about 1.6 MB, so
// the whole image fits the 4292-sector cache) lies on a storage card twice:
// as the base map (a fixed image: 4 KB read-ahead) and as a dynamic image
// in "\Map\" (read through the file layer, a sector at a time). Each
// benchmark reads every sub-file whole:
//   ContainerCold  - the slot is remounted first: empty sector cache;
//   ContainerWarm  - every sector already cached;
//   PreadBaseline  - one pread per sub-file straight from the image file.
// Counters: bytes per second, and image reads per sub-file (OS calls).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fixtures/img_writer.h"
#include "kernel/gfs_intf.h"
#include "kernel/tsk_ctrl.h"
#include "map/files/fil_init_dyn_maps.h"
#include "map/files/fil_intf.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"

namespace {

constexpr int kSubFiles = 500;

struct Setup {
  std::string image_path;            // host path of the base image
  std::vector<std::string> names;    // "NNNNNNNN.RGN"
  std::vector<uint32_t> sizes;
  std::vector<uint64_t> offsets;     // byte offset of each sub-file in the image
  uint64_t total = 0;
  int fixed_slot = 0, dynamic_slot = 5;
};

const Setup& setup() {
  static Setup* s = [] {
    namespace fs = std::filesystem;
    auto* st = new Setup;
    const fs::path root = fs::temp_directory_path() / ("vek-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "SD" / "System");
    fs::create_directories(root / "SD" / "Map");
    static fs::path cleanup = root;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(cleanup, ec);
    });
    plat::root_set(root.string());
    plat::storage_cards_set({u"SD"});
    plat::debug_set_quiet(true);

    std::mt19937 rng(500);
    vektest::img::Image im;
    vektest::img::Partition p;
    p.block_shift = 2;  // 2 KB blocks
    for (int i = 0; i < kSubFiles; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%08d.RGN", i);
      const uint32_t size = 512 + rng() % 5632;
      p.files.push_back(vektest::img::make_file(name, vektest::img::pattern_bytes(name, size)));
      st->names.push_back(name);
      st->sizes.push_back(size);
      st->total += size;
    }
    im.partitions = {p};
    vektest::img::Layout lay;
    const vektest::Bytes bytes = vektest::img::write_image(im, &lay);
    const uint32_t block_bytes = 512 * lay.partitions[0].sectors_per_block;
    for (int i = 0; i < kSubFiles; ++i)
      st->offsets.push_back(uint64_t(lay.partitions[0].files[i + 1].blocks[0]) * block_bytes);
    st->image_path = (root / "SD" / "System" / "KMAPBMAP.IMG").string();
    for (const fs::path& path : {fs::path(st->image_path), root / "SD" / "Map" / "bench.img"}) {
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    TSK_init();
    GFS_powerup();
    FIL_init();
    FIL_load_all();
    return st;
  }();
  return *s;
}

// Reads every sub-file of the disk whole; answers false on any error.
bool read_all(int disk, std::vector<uint8_t>& buf) {
  const Setup& s = setup();
  for (int i = 0; i < kSubFiles; ++i) {
    FIL_file* f = nullptr;
    const std::string name = std::to_string(disk) + ":" + s.names[i];
    if (FIL_open(&f, name.c_str(), FIL_NO_ENTRY) != FIL_OK) return false;
    const int rc = FIL_read(f, buf.data(), f->size);
    FIL_close(f);
    if (rc != FIL_OK) return false;
  }
  return true;
}

void report(benchmark::State& state, uint64_t reads) {
  const Setup& s = setup();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.total));
  state.counters["reads_per_subfile"] =
      static_cast<double>(reads) / static_cast<double>(state.iterations() * kSubFiles);
}

void ContainerCold(benchmark::State& state) {
  const int slot = static_cast<int>(state.range(0));
  std::vector<uint8_t> buf(8192);
  uint64_t reads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FIL_remount_slot(slot, true, nullptr);  // empties the slot's cached sectors
    FIL_reset_stats();
    state.ResumeTiming();
    if (!read_all(slot, buf)) state.SkipWithError("read failed");
    FIL_stats st{};
    FIL_get_stats(&st);
    reads += st.image_reads;
  }
  report(state, reads);
}

void ContainerWarm(benchmark::State& state) {
  const int slot = static_cast<int>(state.range(0));
  std::vector<uint8_t> buf(8192);
  if (!read_all(slot, buf)) state.SkipWithError("read failed");
  FIL_reset_stats();
  for (auto _ : state) {
    if (!read_all(slot, buf)) state.SkipWithError("read failed");
  }
  FIL_stats st{};
  FIL_get_stats(&st);
  report(state, st.image_reads);
}

void PreadBaseline(benchmark::State& state) {
  const Setup& s = setup();
  const int fd = ::open(s.image_path.c_str(), O_RDONLY);
  std::vector<uint8_t> buf(8192);
  for (auto _ : state) {
    for (int i = 0; i < kSubFiles; ++i) {
      if (::pread(fd, buf.data(), s.sizes[i], static_cast<off_t>(s.offsets[i])) != static_cast<ssize_t>(s.sizes[i]))
        state.SkipWithError("pread failed");
    }
    benchmark::DoNotOptimize(buf.data());
  }
  ::close(fd);
  report(state, state.iterations() * kSubFiles);
}

}  // namespace

BENCHMARK(ContainerCold)->Arg(0)->Arg(5)->ArgName("slot")->Unit(benchmark::kMillisecond);
BENCHMARK(ContainerWarm)->Arg(0)->Arg(5)->ArgName("slot")->Unit(benchmark::kMillisecond);
BENCHMARK(PreadBaseline)->Unit(benchmark::kMillisecond);
