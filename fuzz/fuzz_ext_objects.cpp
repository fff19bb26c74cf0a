// libFuzzer target: the readers of extended objects over a broken map. A
// small valid map (two levels; extended areas, lines and points with labels,
// attribute records of several kinds, field blocks with presence bits and
// variable fields, fixed bytes, extra-precision bits, a point group) is
// written once; each input is a list of 4-byte patches {target and place,
// 16-bit offset, value} laid over its TRE and RGN sub-files (mostly over
// their data, sometimes over their headers). The patched map is mounted and
// opened, and every extended reader runs over it with bounded loops:
// extended areas, lines and points by id (with a group reader that trusts
// the data), the area walk, attribute records, size fields, class fields
// and sub-point lists at positions taken from the input. Bad data must end
// in error answers, never in a crash, a hang or a read outside a buffer.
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
#include "fixtures/rgn_ext_writer.h"
#include "fixtures/rgn_writer.h"
#include "fixtures/tre_writer.h"
#include "kernel/gfs_intf.h"
#include "kernel/tsk_ctrl.h"
#include "map/db/mdb_map_records.h"
#include "map/files/fil_init_dyn_maps.h"
#include "map/files/fil_intf.h"
#include "map/files/mdb_attr.h"
#include "map/files/mdb_ext_object.h"
#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_poly.h"
#include "map/files/mdb_subdiv.h"
#include "map/files/mdb_tre_hdr.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"

namespace {

using namespace vektest;

constexpr int32_t kMapIndex = 1;
constexpr int kMaxObjects = 48;   // per stream and per walk
constexpr uint16_t kRoom = 32;

std::string g_image_path;
mapw::Map g_map;                  // the valid map
Bytes g_tre, g_rgn, g_lbl;
uint16_t g_subdivs = 0;

// Every map lies on disk 0.
MDB_map_record g_record{{0, 0, 0, 0, 0, 0, 0}};
const MDB_map_record* record_of(int32_t index) { return index == kMapIndex ? &g_record : nullptr; }
MDB_map_record_services g_services{record_of, nullptr, nullptr, nullptr};

// A group reader that believes whatever the data says: a member count after
// the head, members of 6 bytes.
class TrustingGroups : public MDB_point_group_services {
 public:
  int open(MDB_map_ctx* ctx, const MDB_ext_point_rec*, uint32_t at, MDB_point_group* g) override {
    uint8_t n = 0;
    if (MDB_subfile_read(ctx->rgn.ptr, ctx->rgn.mode, int32_t(at + 6), &n, 1) != 0) return 1;
    g->members = n;
    g->size = 7u + 6u * n;
    g->pos = at + 7;
    return 0;
  }
  int next(MDB_map_ctx* ctx, MDB_ext_point_rec* pt, MDB_attr_rec*, MDB_point_group* g) override {
    uint8_t b[6];
    if (MDB_subfile_read(ctx->rgn.ptr, ctx->rgn.mode, int32_t(g->pos), b, 6) != 0) return 1;
    g->pos += 6;
    pt->type = static_cast<uint16_t>(256 + b[0]);
    pt->subtype = b[1] & 0x1F;
    return 0;
  }
} g_groups;

rgnx::ExtPoly shape(uint8_t type, uint8_t subtype, std::vector<rgnw::Pt> pts) {
  rgnx::ExtPoly p;
  p.type = type;
  p.subtype = subtype;
  p.label = 0x1234;
  p.points = std::move(pts);
  return p;
}

rgnx::Fields fields(std::map<int, Bytes> v) {
  rgnx::Fields f;
  f.values = std::move(v);
  return f;
}

void build_map() {
  rgnx::Ext ext;
  for (rgnx::Section& s : ext.sections) {
    s.allowed = 0x7F;
    s.presence = true;
    s.size_code = {{0, 1}, {1, 3}, {2, 3}, {3, 0}, {5, 1}, {6, 3}};
    s.fixed = 0x6;
  }
  trew::Tree t;
  trew::Level top{1, 20, false, {}};
  trew::Subdiv a;
  a.lat = 0x10000000;
  a.lon = 0x02000000;
  a.half_width = a.half_height = 0x100;
  top.subdivs = {a};
  trew::Level low{0, 24, false, {}};
  for (int i = 0; i < 2; ++i) {
    trew::Subdiv s = a;
    s.parent = 0;
    s.lon += (i - 1) * 0x80000;
    s.half_width = s.half_height = 0x400;
    low.subdivs.push_back(s);
  }
  t.levels = {top, low};
  t.ext_flags = (2u << 11) | (1u << 14) | (1u << 15);
  for (int i = 0; i < 3; ++i) {
    const std::pair<int, int> where = i == 0 ? std::pair{0, 0} : std::pair{1, i - 1};
    rgnx::ExtData& d = ext.subdivs[where];
    d.areas = {shape(0x07, 1, {{0, 0}, {40, 0}, {40, 40}}), shape(0x13, 8, {{-5, -5}, {-90, 20}}),
               shape(0x06, 19, {{1, 1}, {2, 2}, {3, 1}})};
    d.areas[0].attr = rgnx::attr_record(0xA5, {1, 2});
    d.areas[0].fields = fields({{2, {0x07, 0x03, 0x02}}, {6, {0x12, 0x34}}});
    d.areas[1].attr = rgnx::attr_record(0xE1, {0x25, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66});
    d.areas[1].refine = {{1, 2}, {3, 0}};
    d.areas[2].attr = rgnx::attr_record(0xE3, Bytes(20, 0x5A));
    d.lines = {shape(0x01, 2, {{0, 0}, {10, 10}}), shape(0x05, 0, {{3, 3}, {-3, 9}, {30, 0}})};
    d.lines[0].fields = fields({{0, {1, 2}}, {1, {1, 2, 3}}, {4, {9}}});
    d.lines[1].extra = {1, 0, 1};
    d.lines[1].extra_width = 1;
    rgnx::ExtPoint p;
    p.type = 0x0B;
    p.label = 0x77;
    p.attr = rgnx::attr_record(0xC0, {1, 2, 3});
    p.fields = fields({{5, {0x36, 0x05}}, {3, {4}}});
    d.points = {p};
    p.type = 0x09;
    p.subtype = 3;
    p.attr = rgnx::attr_record(0xA3, {1, 0});
    d.points.push_back(p);
    rgnx::ExtPoint g;
    g.raw = {10, 0, 0, 0, 0, 0, 2, 0x20, 0, 1, 0, 1, 0, 0x21, 0, 2, 0, 2, 0};
    d.points.push_back(g);
    p.type = 0x07;
    p.subtype = 13;
    p.attr = rgnx::attr_record(0x83, {1, 2, 3});
    d.points.push_back(p);
    d.point_refine = {{1, -1}, {-2, 3}, {0, 0}, {3, -4}, {1, 1}};
  }
  const trew::Placed placed = rgnx::build(t, ext, &g_map);
  g_subdivs = placed.total;
  for (int k : {2, 3, 9}) {
    mapw::LblSection s;
    s.data.assign(k == 9 ? 300 : 5, 0);
    s.rec_size = 1;
    g_map.lbl->sections[k] = s;
  }
  g_tre = mapw::write_tre(*g_map.tre);
  g_rgn = mapw::write_rgn(*g_map.rgn);
  g_lbl = mapw::write_lbl(*g_map.lbl);
}

void exercise(MDB_map_ctx* ctx, const uint8_t* data, size_t size) {
  std::vector<GEO_pos_semi> room(kRoom);
  MDB_line_rec line{};
  line.obj.points = room.data();
  line.obj.capacity = kRoom;
  MDB_ext_point_rec pt{};
  MDB_attr_rec attrs{};
  MDB_set_point_group_services((size & 1) ? &g_groups : nullptr);
  MDB_set_size_test(ctx, (size & 2) != 0, 5);

  for (uint32_t s = 0; s <= g_subdivs + 1u; ++s) {
    for (uint16_t k = 1; k <= kMaxObjects; ++k) {
      const uint16_t index = (k & 7) == 7 ? uint16_t(k / 3 + 1) : k;  // sometimes backwards
      line.obj.id = MDB_obj_id_make(uint16_t(s), index, MDB_OBJ_ID_EXT);
      const int a = MDB_decode_area(ctx, &line.obj, uint16_t(k % 5 == 0 ? 1 : kRoom), &attrs);
      line.obj.id = MDB_obj_id_make(uint16_t(s), index, MDB_OBJ_ID_EXT);
      const int b = MDB_decode_line(ctx, &line, kRoom, &attrs);
      pt.id = MDB_obj_id_make(uint16_t(s), index, MDB_OBJ_ID_EXT);
      const int c = MDB_decode_ext_point(ctx, &pt, (k & 1) ? &attrs : nullptr);
      if (a == 3 && b == 3 && c == 3 && index == k) break;
      MDB_size_field f{};
      MDB_read_size_field(ctx, line.obj.attrs.slot[1], &f);
      uint8_t x = 0, y = 0, z = 0;
      MDB_read_area_class(ctx, line.obj.attrs.slot[0], &x, &y, &z);
      MDB_read_line_class(ctx, line.obj.attrs.slot[0], &x, &y);
      uint32_t v = 0;
      MDB_read_point_field(ctx, pt.attrs.slot[1], &v);
    }
  }
  for (uint8_t level = 0; level < 2; ++level) {
    ctx->level = level;
    ctx->view = MDB_rect{0x40000000, INT32_MAX, int32_t(0xC0000000), INT32_MIN};
    ctx->outer = *MDB_no_rect();
    int rc = MDB_walk_areas(ctx, &line.obj, kRoom, &attrs);
    for (int i = 0; rc == 0 && i < 4 * kMaxObjects; ++i) rc = MDB_walk_areas_step(ctx, &line.obj, kRoom, &attrs);
  }

  // Attribute records and field blocks wherever the input points in the
  // extended sections.
  for (size_t i = 0; i + 4 <= size && i < 64; i += 4) {
    const int k = data[i] % 3;
    const MDB_rgn_section& sect = ctx->rgn_hdr.ext[k];
    if (sect.size == 0) continue;
    const uint32_t at = sect.offset + (uint32_t(data[i + 1]) | uint32_t(data[i + 2]) << 8) % sect.size;
    static const uint32_t groups[3] = {MDB_ATTR_GROUP_AREAS, MDB_ATTR_GROUP_LINES, MDB_ATTR_GROUP_POINTS};
    static const uint16_t types[] = {0x81, 0x83, 0x86, 0x87, 0x8E, 0x92, 0x93, 0x107, 0x108, 0x109, 0x10B, 0x105};
    uint32_t pos = at;
    MDB_read_attributes(ctx, groups[k], types[data[i + 3] % std::size(types)], data[i + 3] & 0x1F, &pos, &attrs);
    pos = at;
    MDB_attr_block block{uint8_t(2 * k), {}};
    MDB_read_field_block(ctx, sect, &pos, &block);
    MDB_skip_fixed_fields(ctx, sect, &pos);

    MDB_sub_point_src src{uint8_t(data[i + 3] & 0x0F), (data[i] & 8) != 0, (data[i] & 16) != 0,
                          uint8_t((data[i] >> 5) & 1), at, uint8_t(data[i + 3] >> 5)};
    MDB_point_list_iter it{};
    it.point = &src;
    int rc = MDB_point_list_open(ctx, &it);
    for (int n = 0; rc == 0 && n < 64; ++n) rc = MDB_point_list_next(ctx, &it);
  }
  MDB_set_point_group_services(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_image_path = fuzzdev::start("ext");
  MDB_map_record_services_ptr = &g_services;
  build_map();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes tre = g_tre, rgn = g_rgn;
  fuzzdev::patch(data, size, {&tre, &rgn});
  const std::string name = g_map.name;
  std::vector<img::SubFile> files = {img::make_file(name + ".TRE", tre), img::make_file(name + ".RGN", rgn),
                                     img::make_file(name + ".LBL", g_lbl)};
  const Bytes image = img::simple_image(files);
  fuzzdev::mount_image(g_image_path, image);
  static MDB_map_ctx ctx{};
  if (MDB_open_map(&ctx, "0:????????", nullptr, kMapIndex) == 0) exercise(&ctx, data, size);
  MDB_close_map(&ctx);
  fuzzdev::unmount_image();
  return 0;
}
