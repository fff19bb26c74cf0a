// Settings-store throughput: 10,000 records written and flushed, then read
// back after a restart (the files loaded and every record walked). Reports
// records per second and the bytes one flush writes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "kernel/nvm_intf.h"
#include "kernel/nvm_local.h"
#include "kernel/tsk_ctrl.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"
#include "platform/plat_registry.h"

namespace {

constexpr int kRecords = 10000;
// Records spread over tags of several files, as waypoints, routes and
// settings are.
constexpr NVM_tag kTags[] = {300, 4124, 4156, 4162, 4168, 4161, 4155, 4553};

// A fresh device root with the task layer up and the test thread adopted.
class Device {
 public:
  Device() {
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() / ("vek-bench-nvm-" + std::to_string(rd()));
    std::filesystem::create_directories(root_);
    plat::debug_set_quiet(true);
    plat::root_set(root_.string());
    plat::reg_reload();
    TSK_init();
    task_ = TSK_Setup(&user_);
  }
  ~Device() {
    NVM_shutdown();
    TSK_delete(task_);
    TSK_shutdown();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

 private:
  std::filesystem::path root_;
  TSK_user_data user_{u"Bench"};
  TSK_task* task_ = nullptr;
};

std::string record(int i, size_t size) {
  std::string r(size, static_cast<char>('a' + i % 26));
  for (size_t b = 0; b < 4 && b < size; ++b) r[b] = static_cast<char>((i >> (8 * b)) & 0xFF);
  return r;
}

void write_all(size_t size) {
  for (int i = 0; i < kRecords; ++i) {
    const std::string r = record(i, size);
    NVM_set_tag(kTags[i % std::size(kTags)], r.data(), static_cast<uint32_t>(r.size()), nullptr);
  }
}

// Appends 10,000 records and flushes them into the settings files.
void BM_WriteAndFlush(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  Device device;
  uint64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    NVM_start();
    NVM_discard_all(0);
    NVM_flush();
    state.ResumeTiming();
    write_all(size);
    NVM_flush();
    bytes = NVM_st().bytes_last_flush.load();
    state.PauseTiming();
    NVM_shutdown();
    state.ResumeTiming();
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(kRecords) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
  state.counters["bytes/flush"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteAndFlush)->Arg(16)->Arg(128)->Arg(1024)->Unit(benchmark::kMillisecond);

// Loads the files of 10,000 records at start and walks every record.
void BM_LoadAndReadBack(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  Device device;
  NVM_start();
  write_all(size);
  NVM_shutdown();
  int64_t walked = 0;
  for (auto _ : state) {
    NVM_start();
    int n = 0;
    for (NVM_tag tag : kTags) {
      NVM_cursor cursor = nullptr;
      while (NVM_get_tag(tag, &cursor) >= 0) ++n;
    }
    if (n != kRecords) state.SkipWithError("records lost");
    walked += n;
    state.PauseTiming();
    NVM_power_loss();  // nothing changed: no writing
    state.ResumeTiming();
  }
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(walked), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadAndReadBack)->Arg(16)->Arg(128)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
