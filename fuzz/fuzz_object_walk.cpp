// libFuzzer target: the object walk over a broken map. A small valid map
// (two levels, lines, areas with extra-precision bits, roads, an
// extended-offset table with type masks) is written once; each input is a
// list of 4-byte patches {target and place, 16-bit offset, value} laid over
// its TRE, RGN and NET sub-files (mostly over their data, sometimes over
// their headers). The patched map is mounted and opened, and every reader of
// the object walk runs over it with bounded loops: subdivisions and their
// streams, type lists, lines and areas by id, the area walk at each level,
// roads with their parts, the road indexes and link shapes. Bad data must
// end in error answers, never in a crash, a hang or a read outside a buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

// The test writers, compiled into this target.
#include "device_support.h"
#include "fixtures/bit_writer.h"
#include "fixtures/img_writer.h"
#include "fixtures/map_writer.h"
#include "fixtures/net_writer.h"
#include "fixtures/rgn_writer.h"
#include "fixtures/tre_writer.h"
#include "kernel/gfs_intf.h"
#include "kernel/tsk_ctrl.h"
#include "map/db/mdb_map_records.h"
#include "map/files/fil_init_dyn_maps.h"
#include "map/files/fil_intf.h"
#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_poly.h"
#include "map/files/mdb_road.h"
#include "map/files/mdb_subdiv.h"
#include "map/files/mdb_tre_hdr.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"

namespace {

using namespace vektest;

// The one map index that record_of answers; MDB_open_map is asked for this index on every run.
constexpr int32_t kMapIndex = 1;
// Caps every object loop and walk so that a broken stream that keeps answering success still ends
// the run.
constexpr int kMaxObjects = 64;   // per stream and per walk
// Point capacity of the shared line buffer, also passed as the point limit to most of the reads.
constexpr uint8_t kRoom = 64;

std::string g_image_path;
mapw::Map g_map;                  // the valid map
// Unpatched sub-file bytes, built once; each run patches copies, so patches from one input never
// carry into the next.
Bytes g_tre, g_rgn, g_net;
std::vector<int32_t> g_road_ids;
// Total subdivisions placed by trew::build; the load loop in exercise runs one past it.
uint16_t g_subdivs = 0;

// Every map lies on disk 0.
MDB_map_record g_record{{0, 0, 0, 0, 0, 0, 0}};
// Any index other than kMapIndex gets null, so only the one map has a record.
const MDB_map_record* record_of(int32_t index) { return index == kMapIndex ? &g_record : nullptr; }
// Only the record lookup is given; the other three services are null.
MDB_map_record_services g_services{record_of, nullptr, nullptr, nullptr};

rgnw::Poly poly(uint8_t type, uint32_t label, std::vector<rgnw::Pt> pts) {
  rgnw::Poly p;
  p.type = type;
  p.label = label;
  p.points = std::move(pts);
  return p;
}

// Builds the valid map once: a top level with one subdivision and a low level with three copies of
// it, each a child of subdivision 0. Then it adds three roads and serializes TRE, RGN and NET.
void build_map() {
  trew::Tree t;
  trew::Level top{1, 20, false, {}};
  trew::Subdiv a;
  a.lat = 0x10000000;
  a.lon = 0x02000000;
  a.half_width = a.half_height = 0x100;
  a.data.areas = {poly(0x4B, 1, {{-50, -50}, {50, -50}, {50, 50}})};
  a.data.lines = {poly(0x01, 0x800000, {{0, 0}, {20, 20}, {-20, 40}})};
  a.type_mask = 3;
  top.subdivs = {a};
  trew::Level low{0, 24, false, {}};
  for (int i = 0; i < 3; ++i) {
    trew::Subdiv s = a;
    s.parent = 0;
    // Shifts the copies in longitude: i = 0 gives -0x80000, i = 1 stays, i = 2 gives +0x80000.
    s.lon += (i - 1) * 0x80000;
    s.half_width = s.half_height = 0x400;
    s.data.points = {1, 2, 3};
    s.data.lines = {poly(0x02, 0x800000 | uint32_t(i), {{0, 0}, {100, -3}, {200, 500}}),
                    poly(0x43, 0xC00000 | 5, {{-9, 9}, {-300, 1}}), poly(0x05, 7, {{1, 1}})};
    s.data.lines[1].extra = {1, 0};
    s.data.lines[0].refine = {{1, 2}, {3, 0}, {0, 1}};
    s.data.areas = {poly(0x01, 2, {{0, 0}, {300, 0}, {300, 300}}), poly(0x50, 3, {{-300, -300}, {-200, -100}, {-100, -300}})};
    // The middle copy gets type mask 1, the outer two 3.
    s.type_mask = i == 1 ? 1 : 3;
    low.subdivs.push_back(s);
  }
  t.levels = {top, low};
  t.ext_flags = 0x1 | (1u << 7) | (1u << 10) | (2u << 11) | (1u << 14) | (1u << 15);
  t.area_groups = {{0x01, 1}, {0x4B, 2}, {0x50, 2}};
  const trew::Placed placed = trew::build(t, &g_map);
  g_subdivs = placed.total;

  std::vector<netw::Road> roads(3);
  roads[0].labels = {1};
  roads[0].parts = {{{2, 1}, {3, 1}, {4, 1}}, {{1, 1}}};
  roads[0].length = 0x800;
  roads[0].attr = 4;
  roads[1].labels = {1, 2, 3};
  roads[1].attr2 = 0x0D;
  roads[1].nibbles = {1, 2, 3};
  roads[1].fields = {1, 2, 3};
  roads[1].parts = {{{3, 2}}};
  roads[2].labels = {1, 2};
  roads[2].extras = {5, std::nullopt};
  roads[2].wide_counts = true;
  roads[2].parts = {{{4, 1}, {4, 2}}};
  g_road_ids = netw::build(roads, &g_map, 1, 2, {{0, 0}, {2, 1}});
  g_tre = mapw::write_tre(*g_map.tre);
  g_rgn = mapw::write_rgn(*g_map.rgn);
  g_net = mapw::write_net(*g_map.net);
}

// Runs every object-walk reader over an opened map. Every loop is bounded, and error answers are
// ignored.
void exercise(MDB_map_ctx* ctx, const uint8_t* data, size_t size) {
  std::vector<GEO_pos_semi> room(kRoom);
  MDB_line_rec line{};
  line.obj.points = room.data();
  line.obj.capacity = kRoom;
  uint16_t types[16];
  uint32_t bits[16];
  MDB_type_group groups[8];
  int n = 0, g = 0;

  // Tries ids 0 through g_subdivs + 1, so at least one id lies past the placed ones; odd ids pass
  // true as the third argument.
  for (uint32_t s = 0; s <= g_subdivs + 1u; ++s) {
    if (MDB_load_subdiv(ctx, s, (s & 1) != 0) != 0) continue;
    MDB_load_subdiv_streams(ctx);
    for (uint16_t k = 1; k <= kMaxObjects; ++k) {
      line.obj.id = MDB_obj_id_make(uint16_t(s), k);
      // Every third k asks for 1 point. The others ask for kRoom, with bit 0x8000 added when k is
      // odd: k = 1 gives 0x8040, k = 2 gives 64, k = 3 gives 1.
      const int a = MDB_decode_object(ctx, &line, uint16_t(k % 3 == 0 ? 1 : kRoom | (k & 1 ? 0x8000 : 0)), nullptr);
      // The id is set again so the area read gets the same id as the line read.
      line.obj.id = MDB_obj_id_make(uint16_t(s), k);
      const int b = MDB_decode_area(ctx, &line.obj, kRoom, nullptr);
      // Ends early only when both reads answer 3; otherwise all kMaxObjects ids are tried.
      if (a == 3 && b == 3) break;
    }
    // One id of the route kind per loaded subdivision.
    line.obj.id = MDB_obj_id_make(uint16_t(s), 1, MDB_OBJ_ID_ROUTE);
    MDB_decode_object(ctx, &line, kRoom, nullptr);
  }
  // Levels 0 to 2; level 2 is past the two levels the map has.
  for (uint8_t level = 0; level < 3; ++level) {
    ctx->level = level;
    MDB_list_area_types(ctx, types, 16, &n, bits, groups, 8, &g);
    MDB_list_line_types(ctx, types, 16, &n, bits, groups, 8, &g);
    MDB_list_object_types(ctx, types, 16, &n, bits, nullptr, 0, nullptr);
    ctx->view = MDB_rect{0x40000000, INT32_MAX, int32_t(0xC0000000), INT32_MIN};
    ctx->outer = *MDB_no_rect();
    const uint16_t wanted[] = {0x01, 0x50};
    // Filter 2 lists the two wanted types only at level 1; at levels 0 and 2 its count is 0.
    ctx->filters[2] = MDB_type_filter{wanted, uint16_t(level == 1 ? 2 : 0), 1, nullptr};
    int rc = MDB_walk_areas(ctx, &line.obj, kRoom, nullptr);
    for (int i = 0; rc == 0 && i < 4 * kMaxObjects; ++i) rc = MDB_walk_areas_step(ctx, &line.obj, kRoom, nullptr);
    // Puts filter 2 back to an empty list before the next level and before the road reads.
    ctx->filters[2] = MDB_type_filter{nullptr, 0, 1, nullptr};
  }

  std::vector<int32_t> ids = g_road_ids;
  // With at least 8 input bytes, the last byte is the low half of one extra road id and the byte
  // before it the high half: bytes 0x12, 0x34 at the end give 0x1234.
  if (size >= 8) ids.push_back(int32_t(data[size - 1] | data[size - 2] << 8));
  ctx->level = 0;
  for (int32_t id : ids) {
    for (bool reversed : {false, true}) {
      MDB_road_rec road{};
      road.id = id;
      // A reversed read gets room for only 1 point.
      if (MDB_read_object(ctx, &road, reversed, &line, reversed ? 1 : kRoom) != 0) continue;
      MDB_obj_id parts[4];
      // Asks for 2 parts, although the array holds 4.
      MDB_road_read_parts(ctx, &road, parts, 2);
      int rc = MDB_road_first_part(ctx, &road, &line, kRoom);
      for (int i = 0; rc == 0 && i < kMaxObjects; ++i) rc = MDB_road_next_part(ctx, &road, &line, kRoom);
      MDB_road_get_part(ctx, &road, 1, &line, kRoom);
      uint16_t index = 0;
      MDB_road_part_index(ctx, &road, MDB_obj_id_make(3, 1), &index);
    }
    uint32_t pos = 0;
    MDB_road_find_index(ctx, id, &pos);
    MDB_link link{1, GEO_pos_semi{0x10000000, 0x02000000}, GEO_pos_semi{0x10001000, 0x02001000}, id, 0, 2, 1, 1};
    for (int form = 0; form < 3; ++form) {
      // The link lives across forms, so form 2 sets first_part to 0xFFFF on the already swapped
      // link.
      if (form == 1) std::swap(link.first_part, link.last_part);
      if (form == 2) link.first_part = 0xFFFF;
      MDB_link_walk walk{};
      walk.skip_outside_view = form == 1;
      int rc = MDB_link_shape_first(ctx, &line, kRoom, &link, &walk);
      for (int i = 0; rc == 0 && i < kMaxObjects; ++i) rc = MDB_link_shape_next(ctx, &line, kRoom, &link, &walk);
    }
  }
  for (uint32_t k = 0; k < 4; ++k) {
    MDB_road_index_entry e{};
    MDB_read_road_index_entry(ctx, ctx->net, k, &e);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_image_path = fuzzdev::start("obj");
  // Must be in place before any map is opened, since record lookups go through it.
  MDB_map_record_services_ptr = &g_services;
  build_map();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes tre = g_tre, rgn = g_rgn, net = g_net;
  // Lays the input's 4-byte patches over the copies of the three sub-files.
  fuzzdev::patch(data, size, {&tre, &rgn, &net});
  const std::string name = g_map.name;
  std::vector<img::SubFile> files = {img::make_file(name + ".TRE", tre), img::make_file(name + ".RGN", rgn),
                                     img::make_file(name + ".LBL", mapw::write_lbl(*g_map.lbl)),
                                     img::make_file(name + ".NET", net)};
  const Bytes image = img::simple_image(files);
  fuzzdev::mount_image(g_image_path, image);
  // The context is static and reused; MDB_close_map runs after every open attempt, whether it
  // succeeded or not.
  static MDB_map_ctx ctx{};
  // Opens by wildcard name on disk 0; the readers run only when the open answers 0.
  if (MDB_open_map(&ctx, "0:????????", nullptr, kMapIndex) == 0) exercise(&ctx, data, size);
  MDB_close_map(&ctx);
  fuzzdev::unmount_image();
  return 0;
}
