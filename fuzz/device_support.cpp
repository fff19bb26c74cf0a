// The device the map fuzz targets run on (see device_support.h).
#include "device_support.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "kernel/gfs_intf.h"
#include "kernel/tsk_ctrl.h"
#include "map/files/fil_init_dyn_maps.h"
#include "map/files/fil_intf.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"

namespace fuzzdev {

namespace fs = std::filesystem;

// start creates a uniquely named device root with SD/System, registers its removal at exit, and
// brings up the task, GFS and file layers in that order. It returns the base-map image path that
// mount_image writes.
std::string start(const char* tag) {
  const fs::path root =
      fs::temp_directory_path() / (std::string("vek-fuzz-") + tag + "-" + std::to_string(std::random_device{}()));
  fs::create_directories(root / "SD" / "System");
  static fs::path cleanup = root;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(cleanup, ec);
  });
  plat::root_set(root.string());
  plat::storage_cards_set({u"SD"});
  plat::debug_set_quiet(true);
  TSK_init();
  GFS_powerup();
  FIL_init();
  return (root / "SD" / "System" / "KMAPBMAP.IMG").string();
}

void mount_image(const std::string& path, const std::vector<uint8_t>& image) {
  {
    // trunc means a shorter image leaves no tail from the previous one. The block closes the file
    // before the disk is opened.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  }
  FIL_open_disk(0, true);
}

void unmount_image() { FIL_open_disk(0, false); }

// Each 4-byte group edits one byte of one file. The low two bits of the first byte pick the file
// (clamped to the last one), bit 7 lets edits reach the header, and bit 6 selects XOR instead of
// overwrite. Trailing bytes short of four are ignored.
void patch(const uint8_t* data, size_t size, std::initializer_list<std::vector<uint8_t>*> files) {
  if (files.size() == 0) return;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const size_t pick = std::min<size_t>(data[i] & 3, files.size() - 1);
    std::vector<uint8_t>* target = files.begin()[pick];
    if (target->size() < 2) continue;
    // For example, a file starting 0x10 0x00 with size 0x30 and offset bytes 0x25 0x00 gives span
    // 0x20 and at = 0x10 + 0x25 % 0x20 = 0x15.
    const uint32_t header = (data[i] & 0x80) ? 0 : static_cast<uint32_t>((*target)[0] | (*target)[1] << 8);
    // Skipping when the header reaches the end keeps span nonzero, so the modulo never divides by
    // zero.
    if (target->size() <= header) continue;
    const uint32_t span = static_cast<uint32_t>(target->size()) - header;
    const uint32_t at = header + (uint32_t(data[i + 1]) | uint32_t(data[i + 2]) << 8) % span;
    (*target)[at] = (data[i] & 0x40) ? uint8_t((*target)[at] ^ data[i + 3]) : data[i + 3];
  }
}

}  // namespace fuzzdev
