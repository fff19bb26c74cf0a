// libFuzzer target: the RGN label lists, blocks, style records and range
// lists and the LBL place, point-group, facility, information, bit-record
// and number-text tables over broken maps. A small valid map holding each
// structure is written once; each input is a list of 4-byte patches
// {target and place, 16-bit offset, value} laid over its RGN and LBL
// sub-files (mostly over their data, sometimes over their headers), and the
// input's bytes also serve as a number-text bit stream. Every reader runs
// with bounded loops; bad data must end in error answers, never in a crash,
// a hang or a read outside a buffer.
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
#include "fixtures/lbl_tables_writer.h"
#include "fixtures/lbl_writer.h"
#include "fixtures/map_writer.h"
#include "kernel/gfs_intf.h"
#include "kernel/tsk_ctrl.h"
#include "kernel/tsk_mem.h"
#include "map/db/mdb_map_records.h"
#include "map/files/fil_init_dyn_maps.h"
#include "map/files/fil_intf.h"
#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_map_language.h"
#include "map/files/mdb_place.h"
#include "map/files/mdb_rgn_lists.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"

namespace {

using namespace vektest;

constexpr int32_t kMapIndex = 1;
// Bounds every walk, so a cycle in patched data ends after 64 steps instead of hanging.
constexpr int kMaxSteps = 64;     // per walk

std::string g_image_path;
mapw::Map g_map;
// Unpatched originals; each input patches copies of them.
Bytes g_rgn, g_lbl;
// Positions of the RGN structures inside the object data.
size_t g_list_at, g_style_at, g_entries_at, g_ranges_at, g_empty_at;

// Every map lies on disk 0.
MDB_map_record g_record{{0, 0, 0, 0, 0, 0, 0}};
const MDB_map_record* record_of(int32_t index) { return index == kMapIndex ? &g_record : nullptr; }
MDB_map_record_services g_services{record_of, nullptr, nullptr, nullptr};

// Appends more to the end of to.
void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

void build_map() {
  // RGN: a label list, a style record, two style entries, a range list with
  // second values and an empty block; section 5 a block list.
  Bytes data = {0};
  // The data starts with one zero byte, so the label list lands at offset 1, not 0.
  g_list_at = data.size();
  append(data, lblt::label_list(3, {{1, 0, 5}, {2, 1, 7, true}, {3, 2, 0}}));
  g_style_at = data.size();
  lblt::Style s;
  s.bit0 = 1;
  s.bit3 = 0x123456;
  s.list = {1, 2, 3, 4};
  s.count = 2;
  s.data = {9, 9, 9};
  append(data, lblt::style_record(s));
  g_entries_at = data.size();
  lblt::StyleEntry e;
  e.low5 = 1;
  e.value_bytes = 2;
  e.short_byte = 0x1FF;
  e.d = 0x85;
  append(data, lblt::style_entry(e));
  append(data, lblt::style_entry(lblt::StyleEntry{}));
  g_ranges_at = data.size();
  append(data, lblt::range_list({{1, 2, 0x1234, 900, 0xC1, 5}, {2, 0, 0, 2700, 0x41, 0x1234}}, true));
  // Offset of an empty block, read at every step of the label-list walk.
  g_empty_at = data.size();
  append(data, lblt::block({}));
  mapw::Rgn& r = *g_map.rgn;
  r.data = data;
  r.ext[2].data = {0};
  r.ext[2].words[0] = 0x55;
  // Six blocks, one of them 200 bytes long and one empty.
  r.s5 = lblt::block_list({{1, 2, 3}, Bytes(200, 4), {5}, {6, 6}, {}, {7}});

  // LBL: labels and every table.
  std::vector<Bytes> texts;
  for (const char* t : {"LAND", "PAYS", "NORD", "BERG", "STADT", "EXIT"}) texts.push_back(lblw::encode8(t));
  // d.index holds the label offsets in the order of texts: index 0 is "LAND" and index 5 is
  // "EXIT".
  const lblw::LabelData d = lblw::label_data(texts);
  mapw::Lbl& l = *g_map.lbl;
  l.label_data = d.bytes;
  l.encoding = 9;
  lblt::Tables t;
  t.country_byte = t.country_ref = true;
  t.countries = {{d.index[0], 1, 3, 0, 2}, {d.index[1], 3, 7, 0, 0}};
  t.region_byte = true;
  t.regions = {{1, d.index[2], 0, 3}, {0x4002, d.index[2], 0, 0}};
  t.city_word = true;
  t.cities.resize(4);
  t.cities[0].label = d.index[3];
  t.cities[0].parent = 1;
  t.cities[0].group = 1;
  t.cities[1].label = d.index[4];
  t.cities[1].parent = 2;
  t.cities[1].parent_country = true;
  t.cities[1].group = 3;
  t.cities[1].language = 7;
  t.cities[2].point = true;
  t.cities[2].index = 3;
  t.cities[2].subdiv = 1;
  t.cities[2].index_high = 1;
  // Parent 9, although only two regions are defined.
  t.cities[3].parent = 9;
  // Header and point entries alternate.
  t.groups = {lblt::header_entry(1), lblt::point_entry(1, 1), lblt::header_entry(0x4001),
              lblt::point_entry(2, 1), lblt::header_entry(0x8000), lblt::point_entry(3, 2)};
  t.facilities = {{d.index[5], false, 1, 2, 3}, {d.index[5], true, 4, 5, 6}, {d.index[5], false, 7, 0, 0}};
  lblt::Info info;
  info.byte0 = 0x0D;
  info.dates[1] = 2009 | 11 << 12;
  info.date3 = 2010 | 3 << 12 | 5 << 16;
  t.infos = {info, lblt::Info{}};
  t.bit_records = lblt::bit_record({0x01, 1, 2, 3, 4, 0, 5, 6});
  append(t.bit_records, lblt::bit_record({0x02, 1, 2, 3, 4}));
  t.prefixes = {{"A", 0}, {"B", 2}, {"C", 3}};
  t.prefix_text = 1;
  t.prefix_base = 1;
  t.suffixes = {"x", "yy", "zzz", "w"};
  t.suffix_text = 3;
  t.digits = 4;
  lblt::add_tables(t, &l);

  // Written only after add_tables has filled the LBL.
  g_rgn = mapw::write_rgn(r);
  g_lbl = mapw::write_lbl(l);
}

void exercise_rgn(MDB_map_ctx* ctx, const uint8_t* data, size_t size) {
  // The RGN structure positions are relative to the data start, so every reader address adds this
  // base.
  const int32_t base = static_cast<int32_t>(ctx->rgn_hdr.data_offset);
  // Bytes 0 and 1 give a little-endian offset: 0x10 0x00 reads base + 16.
  const int32_t extra = size >= 2 ? int32_t(data[0] | data[1] << 8) : 0;
  // The map language comes from the low six bits of the last byte.
  MDB_set_map_language(size > 0 ? data[size - 1] & 0x3F : 0);

  // Three starts: the valid list, an offset from the input, and the negative offset -1.
  for (int32_t at : {base + int32_t(g_list_at), base + extra, -1}) {
    MDB_label_list list{};
    if (MDB_label_list_open(ctx, at, 77, &list) == 0) {
      MDB_label_entry entries[3];
      uint32_t n = 0;
      for (int i = 0; i < kMaxSteps && MDB_label_list_next(ctx, &list, entries, 3, &n) == 0; ++i) {
        MDB_rgn_span block{};
        if (MDB_rgn_varlen_block(ctx, base + int32_t(g_empty_at), &block) == 0)
          MDB_read_fill_byte(ctx, &entries[0], &block);
      }
    }
    int32_t label = 0;
    uint32_t index = 0;
    // k runs from 0 to 4, but the list holds three entries, so 3 and 4 ask past its end.
    for (uint32_t k = 0; k < 5; ++k) MDB_label_list_get(ctx, at, 77, &label, k);
    MDB_label_list_pick_language(ctx, at, 77, &label, &index);
    MDB_label_list_find(ctx, at, 77, 2, &index);
    MDB_label_list_find(ctx, at, 77, 0x3FFFFF, &index);
  }

  // Blocks 0 to 7 are asked for while six exist.
  for (uint32_t n = 0; n < 8; ++n) {
    uint32_t bsize = 0, offset = 0;
    MDB_rgn_block_locate(ctx, n, &bsize, &offset);
    bool cached = false;
    TSK_mem_handle h = nullptr;
    // A block that is not cached is freed here; a cached one is left in place.
    if (MDB_rgn_block_get(ctx, n, &cached, &h) == 0 && !cached) TSK_mem_free(&h);
  }

  MDB_style_rec style{};
  MDB_read_style_record(ctx, base + int32_t(g_style_at), &style);
  MDB_read_style_record(ctx, base + extra, &style);
  // Asks for four entries although two are written, so the walk reads past them.
  MDB_style_list styles{4, 0, base + int32_t(g_entries_at)};
  MDB_style_list_entry entry{};
  for (int i = 0; i < kMaxSteps && MDB_read_style_entry(ctx, &styles, &entry) == 0; ++i) {
  }

  for (bool second : {true, false}) {
    // The count is the low four bits of byte 2 (2 for short inputs), and the walk runs both with
    // and without second values.
    MDB_range_list ranges{size > 2 ? uint32_t(data[2] & 15) : 2u, 0, second, base + int32_t(g_ranges_at), 0};
    MDB_range_entry range{};
    for (int i = 0; i < kMaxSteps && MDB_read_range_entry(ctx, &ranges, &range) == 0; ++i) {
    }
  }
  uint32_t start = 0;
  MDB_read_range_start(ctx, base + extra, &start);
}

void exercise_lbl(MDB_map_ctx* ctx, const uint8_t* data, size_t size) {
  for (uint8_t kind = 0; kind <= 4; ++kind) {
    for (uint32_t index : {0u, 1u, 2u, 3u, 4u, 5u, 0x4001u}) {
      MDB_place p{};
      p.kind = kind;
      p.index = index;
      // Only places whose record reads are stepped.
      if (MDB_read_place_record(ctx, &p) != 0) continue;
      MDB_place q = p;
      for (int i = 0; i < kMaxSteps && MDB_place_step(ctx, &q, true) == 0; ++i) {
      }
      // q is not reset, so the backward walk starts where the forward walk stopped.
      for (int i = 0; i < kMaxSteps && MDB_place_step(ctx, &q, false) == 0; ++i) {
      }
      // Reset, so the group starts and language picks begin at the record that was read.
      q = p;
      MDB_place_group_start(ctx, &q, true);
      MDB_place_group_start(ctx, &q, false);
      MDB_place_pick_language(ctx, &q, 7);
      MDB_place_pick_language(ctx, &q, 0);
    }
  }
  for (uint32_t city = 0; city <= 5; ++city) {
    int32_t ref = 0, c = 0, r = 0, k = 0;
    MDB_place_chain(ctx, city, &ref, &c, &r, &k, 0);
    // Null outputs with language 7, so the chain has to run without anywhere to write.
    MDB_place_chain(ctx, city, nullptr, nullptr, nullptr, nullptr, 7);
    MDB_object_place o{city, 0, 0, 0, 0};
    MDB_get_object_place(ctx, &o, true);
    MDB_get_object_place(ctx, &o, false);
    uint32_t region = 0, country = 0;
    MDB_city_parents(ctx, city, &region, &country);
  }
  for (uint16_t ref : {uint16_t(1), uint16_t(2), uint16_t(0x4001), uint16_t(0x4003), uint16_t(0)}) {
    int32_t a = 0, b = 0;
    MDB_place_ref_resolve(ctx, ref, &a, &b);
  }

  // 6 and 3 are small counts; 1000 reaches far past the table.
  const uint32_t counts[] = {6, 3, 1000};
  for (uint32_t count : counts) {
    MDB_typed_entry e{};
    e.first = 1;
    e.count = count;
    if (MDB_lbl_find_typed_entry(ctx, MDB_OBJ_ANY, &e) == 0) {
      for (int i = 0; i < kMaxSteps && MDB_lbl_next_typed_entry(ctx, &e) == 0; ++i) {
      }
      for (int i = 0; i < kMaxSteps && MDB_lbl_prev_typed_entry(ctx, &e) == 0; ++i) {
      }
    }
    MDB_lbl_find_typed_entry(ctx, MDB_obj_id_make(1, 2), &e);
  }

  // first runs from 0 to 4, while there are three facilities and two info records, so the high
  // indices ask past the tables.
  for (uint32_t first = 0; first <= 4; ++first) {
    uint32_t n = 0;
    MDB_lbl_count_facilities(ctx, first, &n);
    MDB_facility f{};
    f.index = first;
    MDB_lbl_read_facility(ctx, &f);
    MDB_info_record info{};
    info.index = first;
    MDB_lbl_read_info_record(ctx, &info);
  }
  // Every byte offset from 0 to 23, so the reads start inside records as well as at their starts.
  for (uint32_t offset = 0; offset < 24; ++offset) {
    MDB_bit_record b{};
    MDB_lbl_read_bits_record(ctx, offset, &b);
  }

  // The input itself as number-text bit streams, from each of its first bytes.
  for (size_t skip = 0; skip < 8 && skip < size; ++skip) {
    MDB_mem_range range{data + skip, static_cast<uint32_t>(size - skip)};
    MDB_bits bits{};
    // Inputs whose bytes fail bit-stream setup are skipped.
    if (MDB_bits_init(nullptr, MDB_MODE_MEMORY, 0, 0, MDB_bits_refill_mem, &range, &bits) != 0) continue;
    char text[24];
    uint32_t used = 0;
    // For skip 1 the text buffer is limited to 5 bytes, so the decoder meets a short buffer.
    MDB_decode_number_text(ctx, &bits, text, skip == 1 ? 5 : sizeof text, &used);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_image_path = fuzzdev::start("lblt");
  MDB_map_record_services_ptr = &g_services;
  // Place powerup runs once, before the map is built and before any map is opened.
  MDB_place_powerup();
  build_map();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes rgn = g_rgn, lbl = g_lbl;
  fuzzdev::patch(data, size, {&rgn, &lbl});
  const std::string name = g_map.name;
  // TRE is unpatched; only RGN and LBL receive patches.
  std::vector<img::SubFile> files = {img::make_file(name + ".TRE", mapw::write_tre(*g_map.tre)),
                                     img::make_file(name + ".RGN", rgn), img::make_file(name + ".LBL", lbl)};
  const Bytes image = img::simple_image(files);
  fuzzdev::mount_image(g_image_path, image);
  static MDB_map_ctx ctx{};
  if (MDB_open_map(&ctx, "0:????????", nullptr, kMapIndex) == 0) {
    exercise_rgn(&ctx, data, size);
    exercise_lbl(&ctx, data, size);
  }
  MDB_close_map(&ctx);
  fuzzdev::unmount_image();
  return 0;
}
