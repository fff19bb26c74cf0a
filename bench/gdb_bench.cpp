// Record tables at full size: the waypoint-extension table (1000 slots, a
// 512-byte text key) filled with 1000 records of a name (field 3) and a
// comment (field 5). Each benchmark counts table operations per second
// (items_per_second):
//   WptxInsert - 1000 single-field writes that each make a new record;
//   WptxFind   - look-ups of a name by key (binary search over the index);
//   WptxDelete - 1000 deletions of a full table;
//   WptxLoad   - rebuilding the whole table from the settings store.
// The settings store runs in a temporary device root; deleted records are
// flushed away outside the timed part.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "kernel/gdb_udb_wptx.h"
#include "kernel/nvm_intf.h"
#include "kernel/tsk_ctrl.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"

namespace {

constexpr int kRecords = GDB_WPTX_CAPACITY;

// Names in a shuffled order, so inserts land all over the index.
const std::vector<std::u16string>& names() {
  static const std::vector<std::u16string> list = [] {
    std::vector<std::u16string> out;
    for (int i = 0; i < kRecords; ++i) {
      std::u16string n = u"Waypoint ";
      for (char c : std::to_string(i * 7919 % 100003)) n.push_back(static_cast<char16_t>(c));
      out.push_back(n);
    }
    std::shuffle(out.begin(), out.end(), std::mt19937(1000));
    return out;
  }();
  return list;
}

void setup() {
  static const bool done = [] {
    namespace fs = std::filesystem;
    static const fs::path root = fs::temp_directory_path() / ("vek-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(root);
    std::atexit([] {
      NVM_shutdown();
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    });
    plat::root_set(root.string());
    plat::debug_set_quiet(true);
    TSK_init();
    NVM_start();
    // A current settings version: no upgrade warning at initialisation.
    const uint8_t version[4] = {0, 0, 0xB4, 0xD7};  // 55220
    NVM_cursor cursor = nullptr;
    NVM_set_tag(2, version, sizeof version, &cursor);
    GDB_udb_wptx_init();
    GDB_udb_wptx_load();
    return true;
  }();
  (void)done;
}

std::vector<uint16_t> fill() {
  std::vector<uint16_t> slots;
  for (const std::u16string& n : names()) {
    uint16_t slot = GDB_NO_SLOT;
    GDB_udb_wptx_write_field(&slot, 3, n.c_str());
    GDB_udb_wptx_write_field(&slot, 5, u"A comment of some length for the record");
    slots.push_back(slot);
  }
  return slots;
}

void empty(std::vector<uint16_t>* slots) {
  for (uint16_t& s : *slots) GDB_udb_wptx_delete(&s);
  slots->clear();
  NVM_flush();
}

void WptxInsert(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    std::vector<uint16_t> slots;
    slots.reserve(kRecords);
    for (const std::u16string& n : names()) {
      uint16_t slot = GDB_NO_SLOT;
      GDB_udb_wptx_write_field(&slot, 3, n.c_str());
      slots.push_back(slot);
    }
    state.PauseTiming();
    if (GDB_rec_get_count(GDB_udb_wptx_table()) != kRecords) state.SkipWithError("table not full");
    empty(&slots);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void WptxFind(benchmark::State& state) {
  setup();
  std::vector<uint16_t> slots = fill();
  void* fields[GDB_WPTX_FIELDS];
  TSK_mem_handle h = GDB_rec_alloc_fields(GDB_udb_wptx_table(), fields);
  size_t i = 0;
  int found = 0;
  for (auto _ : state) {
    const std::u16string& n = names()[i++ % names().size()];
    std::copy(n.c_str(), n.c_str() + n.size() + 1, static_cast<char16_t*>(fields[0]));
    uint16_t position = 0;
    found += GDB_rec_find(GDB_udb_wptx_table(), 0, fields, &position) == GDB_OK;
    benchmark::DoNotOptimize(position);
  }
  if (found != static_cast<int>(state.iterations())) state.SkipWithError("a name was not found");
  GDB_rec_free_fields(&h);
  empty(&slots);
  state.SetItemsProcessed(state.iterations());
}

void WptxDelete(benchmark::State& state) {
  setup();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<uint16_t> slots = fill();
    state.ResumeTiming();
    for (uint16_t& s : slots) GDB_udb_wptx_delete(&s);
    state.PauseTiming();
    NVM_flush();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void WptxLoad(benchmark::State& state) {
  setup();
  std::vector<uint16_t> slots = fill();
  NVM_flush();
  for (auto _ : state) GDB_udb_wptx_load();
  if (GDB_rec_get_count(GDB_udb_wptx_table()) != kRecords) state.SkipWithError("load lost records");
  empty(&slots);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(WptxInsert)->Unit(benchmark::kMillisecond);
BENCHMARK(WptxFind);
BENCHMARK(WptxDelete)->Unit(benchmark::kMillisecond);
BENCHMARK(WptxLoad)->Unit(benchmark::kMillisecond);

}  // namespace
