// libFuzzer target: the address readers over a broken map. A small valid
// map of addressed roads (classic address data with run lists, extra place
// lists, label masks, both number streams and linked roads, node-flagged
// parts, a road index, places) and point address records behind its RGN
// data is written once; each input is a list of 4-byte patches {target and
// place, 16-bit offset, value} laid over its RGN, LBL and NET sub-files
// (mostly over their data). The patched map is mounted and opened, and the
// house-number search, the address at points of every road, the places a
// road serves, the label a road shows and the point address records run
// over it. Bad data must end in error answers, never in a crash, a hang or
// a read outside a buffer.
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
#include "fixtures/addr_map_writer.h"
#include "fixtures/bit_writer.h"
#include "fixtures/hn_stream_writer.h"
#include "fixtures/img_writer.h"
#include "fixtures/lbl_writer.h"
#include "fixtures/map_writer.h"
#include "fixtures/net_writer.h"
#include "fixtures/point_addr_writer.h"
#include "fixtures/rgn_writer.h"
#include "fixtures/road_addr_writer.h"
#include "fixtures/tre_writer.h"
#include "kernel/gfs_intf.h"
#include "kernel/tsk_ctrl.h"
#include "map/db/mdb_map_records.h"
#include "map/files/fil_init_dyn_maps.h"
#include "map/files/fil_intf.h"
#include "map/files/mdb_addr_search.h"
#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_point_addr.h"
#include "map/files/mdb_road_label.h"
#include "map/files/mdb_road_near_svc.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"

namespace {

using namespace vektest;

constexpr int32_t kMapIndex = 1;

// Built once in LLVMFuzzerInitialize and never patched; each input copies g_rgn, g_lbl and g_net
// first, so the patches of one run never reach the next.
std::string g_image_path;
mapw::Map g_map;
Bytes g_rgn, g_lbl, g_net;
// Ids of the roads that amw::build placed; exercise walks every one of them as a road id.
std::vector<int32_t> g_ids;
// Label offsets of "MAIN ST", "ELM AVE" and the digit label "\x02" "5"; the house-number requests
// take them in turn.
std::vector<int32_t> g_streets;
std::vector<uint32_t> g_points;   // RGN offsets of the point records

MDB_map_record g_record{{0, 0, 0, 0, 0, 0, 0}};
// The map context is opened with kMapIndex, so this lookup answers g_record for that index and
// null for any other index.
const MDB_map_record* record_of(int32_t index) { return index == kMapIndex ? &g_record : nullptr; }
// Installed through MDB_map_record_services_ptr before the map is built; only the record lookup is
// given.
MDB_map_record_services g_services{record_of, nullptr, nullptr, nullptr};

// A nearest-point service that answers the part and point the input asks.
class InputNearest : public MDB_road_near_services {
 public:
  // Set in exercise before each MDB_get_road_address_at. Part b0 % 3 and point b1 % 6 come from
  // the input, so they may point past a road's parts or points.
  MDB_road_point point{};
  // Ignores the position and the road and always succeeds by copying point, so the address reader
  // has to check what it gets.
  int road_nearest_point(MDB_map_ctx*, GEO_pos_semi, MDB_road_rec*, uint32_t, MDB_road_point* out) override {
    *out = point;
    return 0;
  }
};
InputNearest g_near;

Bytes stream(int format, uint8_t labels, const std::vector<hnw::Node>& nodes) {
  // Fixed seed, so the encoded number streams are the same on every start and a saved crash input
  // replays against the same map.
  std::mt19937 rng(3);
  hnw::Setup su;
  su.format = format;
  su.number_width = 24;
  su.label_count = labels;
  return hnw::encode_stream(su, nodes, &rng).bytes;
}

void build_map() {
  // Five roads: r[0] carries the full classic address, r[1] repeats the name "MAIN ST" with a
  // second address, r[2] has none, r[3] holds digit labels and r[4] holds the texts that the point
  // records use.
  std::vector<amw::Road> r(5);
  for (auto& x : r) {
    x.rec.flag_d = true;
    x.rec.attr = 0x10;
  }
  // One part of four points along the meridian lon, with node flags {1, 1, 0, 1}.
  auto two = [](int lon) {
    return amw::Part{{{lon, 0}, {lon, 30}, {lon, 60}, {lon, 90}}, {1, 1, 0, 1}};
  };
  r[0].labels = {"MAIN ST", "\x02" "5"};
  r[0].parts = {two(0), amw::Part{{{0, 90}, {0, 120}}, {0, 1}}};
  r[0].rec.attr = 0x00;  // label masks
  addrw::Classic a;
  a.nodes = 4;
  a.postal.mode = 0;
  a.postal.runs = addrw::runs({addrw::run(2, 0, {3}), addrw::run(1, 3, {4, 5}), addrw::run(40, 2, {6})});
  a.city.mode = 2;
  a.city.value = 2;
  a.flag_e = true;
  addrw::PlaceList block;
  block.kind = 1;
  block.two_bit_kind = true;
  block.block = addrw::runs({addrw::run(3, 0, {9}), addrw::run(1, 4)});
  addrw::PlaceList inline_list;
  inline_list.kind = 2;
  inline_list.value = 1;
  a.places = {block, inline_list};
  auto n = [](int32_t f, int32_t l, uint8_t rule) { return hnw::Side{f, l, rule, 0}; };
  // Format-0 stream with two labels; the middle node (1) has no stretch, so a lookup there meets
  // an empty node.
  a.numbers = stream(0, 2, {hnw::Node{0, {hnw::Stretch{{n(2, 10, 1), n(1, 9, 2)}, 0}}}, hnw::Node{1, {}},
                            hnw::Node{0, {hnw::Stretch{{n(30, 20, 1), n(21, 31, 3)}, 0}}}});
  a.second_part = true;
  // The second stream uses format 1, and one side carries the extra value 0x27.
  a.second = stream(1, 2, {hnw::Node{0, {hnw::Stretch{{n(100, 120, 1), hnw::Side{101, 121, 2, 0x27}}, 2},
                                         hnw::Stretch{{n(4, 8, 1), n(5, 9, 2)}, 1}}},
                           hnw::Node{2, {}}});
  a.masks = Bytes{0x41, 0x03, 0x02};
  r[0].addr = a;
  r[0].linked = 1;

  r[1].labels = {"MAIN ST"};
  r[1].parts = {two(10)};
  addrw::Classic b;
  b.nodes = 3;
  b.postal.mode = 2;
  b.postal.value = 4;
  b.city.mode = 1;
  b.city.runs = addrw::runs({addrw::run(1, 0, {1}), addrw::run(2, 1, {3})});
  b.numbers = stream(0, 1, {hnw::Node{0, {hnw::Stretch{{n(40, 48, 1), n(41, 49, 2)}, 0}}},
                            hnw::Node{0, {hnw::Stretch{{n(50, 60, 1), n(0, 0, 0)}, 0}}}});
  r[1].addr = b;
  r[1].linked = 0;

  r[2].labels = {"ELM AVE"};
  r[2].parts = {two(20)};

  r[3].labels = {"\x02" "5", "\x02" "7", "\x02" "9", "\x02" "11"};
  r[3].parts = {two(30)};
  r[3].linked = 3;
  r[3].indexed = false;

  r[4].labels = {"2-1", "10X9", "555-0100"};  // texts for the point records
  r[4].parts = {two(40)};
  r[4].indexed = false;

  amw::Places places;
  places.countries = 2;
  places.regions = {1, 2};
  places.cities = {0x4001, 1, 2};
  places.postal_codes = 6;
  // amw::build fills g_map and answers the road ids and a map from label text to offset; .at
  // throws on a missing text, which ends start-up.
  const amw::Built built = amw::build(r, places, &g_map);
  g_ids = built.ids;
  g_streets = {static_cast<int32_t>(built.labels.at("MAIN ST")), static_cast<int32_t>(built.labels.at("ELM AVE")),
               static_cast<int32_t>(built.labels.at("\x02" "5"))};

  // Point address records behind the RGN data.
  paw::Settings s;
  s.words = paw::kTemplates | paw::kSubBlock | paw::kExtraLabel | paw::kNumberLanguages | paw::kStreetLanguages |
            paw::extra_index_bits(3);
  s.setting = paw::template_setting(true, 2);
  s.cities = 3;
  s.postal_codes = 6;
  g_map.lbl->point_mask = s.words;
  // The template section lists three label offsets, with "2-1" used twice.
  g_map.lbl->sections[17] =
      paw::template_section({built.labels.at("2-1"), built.labels.at("10X9"), built.labels.at("2-1")}, s.setting);
  paw::Record full;
  full.inline_label = "CAFE";
  full.number = paw::digit_label("123-15");
  full.street = built.labels.at("MAIN ST");
  full.city = 2;
  full.postal = 5;
  full.phone_label = built.labels.at("555-0100");
  full.extra_index = 5;
  full.extra_label = built.labels.at("ELM AVE");
  full.tmpl = paw::Template{paw::Template::kUnary, 2, 0};
  full.sub = paw::SubBlock{2, 7};
  full.number_languages = {{built.labels.at("2-1"), 0}};
  full.street_languages = {{built.labels.at("ELM AVE"), 0}};
  paw::Record plain;
  plain.long_form = false;
  plain.number = paw::number_label_ref(built.labels.at("10X9"));
  plain.city = 1;
  // Copies full but drops the inline label and switches to the kWide template with value 8.
  paw::Record wide = full;
  wide.inline_label.reset();
  wide.tmpl = paw::Template{paw::Template::kWide, 8, 0};
  // The point records are appended after the RGN data, and g_points keeps each start; the first
  // starts at the old g_rgn.size().
  g_rgn = mapw::write_rgn(*g_map.rgn);
  for (const paw::Record& rec : {full, plain, wide}) {
    g_points.push_back(static_cast<uint32_t>(g_rgn.size()));
    const Bytes b = paw::write_record(rec, s);
    g_rgn.insert(g_rgn.end(), b.begin(), b.end());
  }
  g_lbl = mapw::write_lbl(*g_map.lbl);
  g_net = mapw::write_net(*g_map.net);
}

void exercise(MDB_map_ctx* ctx, const uint8_t* data, size_t size) {
  // Inputs shorter than two bytes fall back to 0 for these selectors.
  const uint8_t b0 = size > 0 ? data[0] : 0, b1 = size > 1 ? data[1] : 0;
  std::vector<int32_t> ids = g_ids;
  // Inputs of 8 or more bytes add one road id built from the last two bytes, the last byte being
  // the low byte: …0x34 0x12 gives 0x1234.
  if (size >= 8) ids.push_back(int32_t(data[size - 1] | data[size - 2] << 8));
  static const char16_t* const kNumbers[] = {u"12", u"13", u"12S345", u"0123", u"N12W34", u"99999999999", u"AB-12"};
  const MDB_addr_place places[] = {{2, MDB_PLACE_CITY}, {1, MDB_PLACE_REGION}, {1, MDB_PLACE_COUNTRY}, {9, 1}};

  MDB_addr_match results[4];
  // Room for two bytes plus eight 3-byte entries. It is zeroed before every search so that each
  // search starts from the same buffer.
  uint8_t cities[2 + 8 * 3];
  // For k = 0..6 the street cycles through the three labels, exact matching alternates, the place
  // cycles through the four entries, and postal code 4 is asked for when k % 4 == 1. With b0 = 0,
  // one place is used at k = 0, 3 and 6.
  for (size_t k = 0; k < std::size(kNumbers); ++k) {
    MDB_addr_request r;
    r.number = kNumbers[k];
    r.street_label = g_streets[k % g_streets.size()];
    r.exact_label = k & 1;
    r.places = &places[k % 4];
    r.place_count = (k + b0) % 3 == 0 ? 1 : 0;
    r.postal_code = k % 4 == 1 ? 4 : -1;
    std::fill(std::begin(cities), std::end(cities), 0);
    MDB_find_house_number(ctx, &r, results, 4, cities, sizeof cities);
  }
  std::vector<uint32_t> list;
  for (size_t i = 0; i < ids.size(); ++i)
    list.push_back((static_cast<uint32_t>(ids[i]) & MDB_ROAD_LIST_ID) | uint32_t((i + b1) & 7) << 29);
  MDB_addr_request r;
  r.number = u"45";
  r.roads = list.data();
  r.road_count = static_cast<uint16_t>(list.size());
  MDB_find_house_number(ctx, &r, results, 4, nullptr, 0);

  MDB_set_road_near_services(&g_near);
  for (int32_t id : ids) {
    MDB_road_rec road{};
    road.id = id;
    // Distances 0, 20·256, 70·256 and the largest positive value, which lies past every part.
    for (uint32_t distance : {0u, 20u * 256, 70u * 256, 0x7FFFFFFFu}) {
      MDB_addr_at_request q;
      q.distance = distance;
      // For distance 0 and b0 = 7 this gives slot 2.
      q.label_slot = static_cast<uint8_t>((distance + b0) % 5);
      q.place_list = static_cast<uint8_t>(b1 % 4);
      q.ext_stretch = static_cast<uint8_t>(distance % 3);
      MDB_road_address a;
      MDB_road_address_at(ctx, &road, false, &q, &a);
    }
    g_near.point = MDB_road_point{static_cast<uint16_t>(b0 % 3), static_cast<uint16_t>(b1 % 6), {}};
    MDB_road_address a;
    MDB_get_road_address_at(ctx, &road, 0, GEO_pos_semi{}, &a);
    MDB_road_rec rec{};
    rec.id = id;
    // The serves-place checks need the road record filled in, so they run only when that read
    // succeeds.
    if (MDB_read_object(ctx, &rec, false, nullptr, 0) == 0) {
      bool serves = false;
      for (const MDB_addr_place& p : places) MDB_road_serves_place(ctx, &rec, &p, -1, &serves, nullptr);
      // Null place with postal code 4, so only the postal path is asked.
      MDB_road_serves_place(ctx, &rec, nullptr, 4, &serves, nullptr);
    }
    MDB_road_id follow = id;
    int32_t label = 0;
    uint8_t slot = 0;
    // follow is passed by address, so the lookup may move it along linked roads.
    MDB_road_label_lookup(ctx, &follow, &label, &slot, true, b0 & 1);
  }
  MDB_set_road_near_services(nullptr);
  // Three references with top bits 01, 10 and 11, plus one built from the input as b0 << 24 | b1.
  for (uint32_t ref : {0x40000002u, 0x80000001u, 0xC0000002u, static_cast<uint32_t>(b0) << 24 | b1}) {
    bool match = false;
    for (const MDB_addr_place& p : places) MDB_place_matches(ctx, ref, &p, &match);
  }

  std::vector<uint32_t> points = g_points;
  // Inputs of 8 or more bytes add one RGN offset, with byte size-4 high and byte size-3 low.
  if (size >= 8) points.push_back(uint32_t(data[size - 3]) | uint32_t(data[size - 4]) << 8);
  for (uint32_t at : points) {
    MDB_ext_point_rec p{};
    p.label = 0x1234;
    p.attr_offset = static_cast<int32_t>(at);
    MDB_point_detail d;
    // Each record is read twice, first with MDB_PD_RAW and then with no flags.
    MDB_read_point_address(ctx, &p, &d, MDB_PD_RAW);
    MDB_read_point_address(ctx, &p, &d, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Must come first: the device and file layer have to run before anything is mounted.
  g_image_path = fuzzdev::start("addr");
  MDB_map_record_services_ptr = &g_services;
  build_map();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes rgn = g_rgn, lbl = g_lbl, net = g_net;
  fuzzdev::patch(data, size, {&rgn, &lbl, &net});
  const std::string name = g_map.name;
  // TRE is written fresh from the unpatched tree every time; only RGN, LBL and NET receive
  // patches.
  std::vector<img::SubFile> files = {img::make_file(name + ".TRE", mapw::write_tre(*g_map.tre)),
                                     img::make_file(name + ".RGN", rgn), img::make_file(name + ".LBL", lbl),
                                     img::make_file(name + ".NET", net)};
  const Bytes image = img::simple_image(files);
  fuzzdev::mount_image(g_image_path, image);
  // Static so one context serves every run; MDB_close_map is called even when the open fails.
  static MDB_map_ctx ctx{};
  if (MDB_open_map(&ctx, "0:????????", nullptr, kMapIndex) == 0) exercise(&ctx, data, size);
  MDB_close_map(&ctx);
  fuzzdev::unmount_image();
  return 0;
}
