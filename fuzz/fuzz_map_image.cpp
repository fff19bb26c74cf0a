// libFuzzer target: an arbitrary byte string as the base map image. Mounts
// it, walks every partition's directory with a wildcard name, and reads each
// file it finds through the container, the read span, the bit readers and
// the cached byte reader. Bad images must end in error answers, never in a
// crash or a read outside a buffer (the build adds AddressSanitizer).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "kernel/gfs_intf.h"
#include "kernel/tsk_ctrl.h"
#include "map/files/fil_init_dyn_maps.h"
#include "map/files/fil_intf.h"
#include "map/files/mdb_bits.h"
#include "map/files/mdb_subfile.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"

namespace {

constexpr uint32_t kMaxReadPerFile = 1 << 20;
constexpr int kMaxFilesPerDisk = 64;
std::string g_image_path;  // host path of "\SD\System\KMAPBMAP.IMG"

// Reads a file every way the map readers do, bounded.
void exercise(FIL_file* f) {
  const uint32_t n = f->size < kMaxReadPerFile ? f->size : kMaxReadPerFile;
  std::vector<uint8_t> buf(n + 1);
  FIL_read(f, buf.data(), n);
  FIL_read(f, buf.data(), 1);  // past the end when n == size
  f->position = 0;
  const uint8_t* p = nullptr;
  uint32_t index = 0;
  FIL_get_read_span(f, &p, &index);

  MDB_bits bits{};
  if (MDB_bits_open(f, MDB_MODE_FILE, 0, 3, &bits) == 0) {
    uint32_t v = 0, fld = 0, w = 0;
    for (int i = 0; i < 64; ++i) {
      if (MDB_bits_get(&bits, &v, 1 + i % 32) || MDB_bits_read_varuint(&bits, &v) ||
          MDB_bits_read_pair(&bits, &v, &fld, &w))
        break;
    }
  }
  MDB_bits_back back{};
  if (n > 0 && MDB_bits_open_back(f, MDB_MODE_FILE, n - 1, 0, &back) == 0) {
    uint32_t v = 0;
    for (int i = 0; i < 64 && MDB_bits_get_back(&back, &v, 1 + i % 32) == 0; ++i) {
    }
  }
  uint8_t cache_buf[255];
  MDB_cache cache{};
  if (MDB_cache_init(&cache, f, MDB_MODE_FILE, 0, cache_buf, 255) == 0) {
    uint8_t out[600];
    MDB_cache_read(&cache, out, sizeof out);
    MDB_cache_seek(&cache, 3);
    MDB_cache_read(&cache, out, 10);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("vek-fuzz-img-" + std::to_string(std::random_device{}()));
  fs::create_directories(root / "SD" / "System");
  static fs::path cleanup = root;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(cleanup, ec);
  });
  plat::root_set(root.string());
  plat::storage_cards_set({u"SD"});
  plat::debug_set_quiet(true);
  g_image_path = (root / "SD" / "System" / "KMAPBMAP.IMG").string();
  TSK_init();
  GFS_powerup();
  FIL_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(g_image_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  FIL_open_disk(0, true);
  FIL_image_kind(0);
  for (int p = 0; p < FIL_PARTITIONS; ++p) {
    const int disk = p * FIL_SLOT_COUNT;
    FIL_disk_info info{};
    if (FIL_get_disk_info(disk, &info) != FIL_OK) continue;
    char16_t text[27];
    FIL_part_number_text(info.part_number, text);
    const std::string name = std::to_string(disk) + ":????????.???";
    uint16_t start = FIL_NO_ENTRY;
    for (int i = 0; i < kMaxFilesPerDisk; ++i) {
      FIL_file* f = nullptr;
      if (FIL_open(&f, name.c_str(), start) != FIL_OK) break;
      const uint16_t next = static_cast<uint16_t>(f->first_entry + 1);
      exercise(f);
      FIL_close(f);
      if (next == 0) break;
      start = next;
    }
  }
  TSK_mem_handle mps = nullptr;
  uint32_t mps_size = 0;
  if (FIL_read_mps(0, &mps, &mps_size)) TSK_mem_free(&mps);
  FIL_open_disk(0, false);
  return 0;
}
