// libFuzzer target: an arbitrary byte string as the base map image, whose
// map is opened three ways (as separate sub-files, as one ".GMP", and with
// the first sort-order sub-file of the disk), then levels chosen, view
// windows set, the MAR sub-file read and labels decoded. Seeds are images
// of whole maps (fuzz_map_open_seeds), so most mutations land in the
// sub-files' headers and data. Bad headers, offsets and label data must end
// in error answers, never in a crash or a read outside a buffer (the build
// adds AddressSanitizer).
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
#include "map/db/mdb_map_records.h"
#include "map/files/fil_init_dyn_maps.h"
#include "map/files/fil_intf.h"
#include "map/files/mdb_lbl.h"
#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_sub_hdr.h"
#include "map/files/mdb_tre_hdr.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"

namespace {

constexpr int32_t kMap = 1;
constexpr int kLabels = 200;
std::string g_image_path;
bool g_combined = false;

const MDB_map_record* record(int32_t index) {
  static const MDB_map_record separate{{0, 0, 0, 0, 0, 0, 0}};
  static const MDB_map_record combined{{0, MDB_NO_DISK, MDB_NO_DISK, 0, 0, 0, 0}};
  if (index != kMap) return nullptr;
  return g_combined ? &combined : &separate;
}
const MDB_index_entry* no_index(uint32_t) { return nullptr; }
bool not_index(uint32_t) { return false; }
const MDB_style_entry* no_style(int32_t) { return nullptr; }
const MDB_map_record_services kRecords{record, no_index, not_index, no_style};

// Levels, windows, MAR and labels of an opened map.
void exercise(MDB_map_ctx* ctx, uint32_t variant) {
  for (int bits : {0, 12, 18, 24, 40})
    for (int step : {-3, -1, 0, 1, 9}) MDB_level_for_scale(ctx, bits, step);
  for (int32_t lat : {0, 0x3FFFFFFF, -0x40000000, INT32_MIN})
    MDB_set_view_rect(ctx, {lat, INT32_MAX}, 0x7FFFFFFF, lat & 0xFFFF);

  MDB_mar_ctx mar{};
  if (MDB_open_mar(&mar, ctx, kMap, 1) == 0) {
    MDB_mar_record rec{};
    for (uint32_t n = 0; n < mar.count && n < 8; ++n) MDB_read_mar_record(&mar, n, &rec);
  }
  MDB_close_mar(&mar);

  uint32_t out[8];
  MDB_nod_ctx nod{};
  MDB_read_nod_header(&nod, ctx->name, kMap, out, 8);
  MDB_subfile_release(&nod.file[0]);
  MDB_subfile_release(&nod.file[1]);

  // Labels: the first ones of the label data, some far ones, inline RGN
  // labels and the invalid offset.
  const uint32_t flags[] = {0, MDB_LF_SHIELD, MDB_LF_SHORT | MDB_LF_SECOND, MDB_LF_HEIGHT | MDB_LF_DEPTH_AFTER,
                            MDB_LF_EXTENSION, MDB_LF_RAW};
  const uint32_t f = flags[variant % (sizeof flags / sizeof flags[0])];
  char text[151];
  int32_t end = 0;
  int32_t offset = 1;
  for (int i = 0; i < kLabels; ++i) {
    const int rc = MDB_read_label(ctx, offset, text, sizeof text, f, &end);
    offset = rc == 0 && end > offset ? end : offset + 1;
  }
  for (int32_t o : {0, -1, 0x3FFFFF, INT32_MAX, int32_t(0x80000000u), int32_t(0x80000010u)})
    MDB_read_label(ctx, o, text, sizeof text, f, &end);
  char small[4];
  MDB_read_label(ctx, 1, small, sizeof small, f, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("vek-fuzz-map-" + std::to_string(std::random_device{}()));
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
  MDB_map_record_services_ptr = &kRecords;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::ofstream out(g_image_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  FIL_open_disk(0, true);
  const uint32_t variant = size > 0 ? data[size - 1] : 0;
  struct Way {
    bool combined;
    const char* sort;
  } ways[] = {{false, nullptr}, {true, nullptr}, {false, "????????"}};
  MDB_map_ctx ctx{};
  for (const Way& w : ways) {
    g_combined = w.combined;
    if (MDB_open_map(&ctx, "0:????????", w.sort, kMap) == 0) exercise(&ctx, variant);
  }
  MDB_close_map(&ctx);
  FIL_open_disk(0, false);
  return 0;
}
