// A stand-in for the map database's set of installed maps: map records with
// their choice fields, shown and base flags, and per product the category
// blocks. It installs itself as the map-set services for its lifetime. Maps
// are walked in ascending index order; the base product is base_product
// (0 unless a test moves it, to change where the base maps lie in the walk).
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "map/db/mdb_map_set_intf.h"

namespace vektest {

struct FakeMap {
  MDB_map_info info{};
  bool shown = true;
};

// One category block as the tests describe it.
struct FakeCategoryBlock {
  std::vector<MDB_rect> bounds;
  std::vector<uint32_t> flags;
  std::vector<uint16_t> ids;
  std::vector<uint32_t> masks;
};

class FakeMapSet : public MDB_map_set_services {
 public:
  FakeMapSet() { MDB_set_map_set_services(this); }
  ~FakeMapSet() override { MDB_set_map_set_services(nullptr); }
  FakeMapSet(const FakeMapSet&) = delete;
  FakeMapSet& operator=(const FakeMapSet&) = delete;

  // A map with levels given finest first.
  FakeMap& add(int32_t index, std::vector<uint8_t> levels, uint8_t priority = 0, uint16_t kind = 0,
               uint16_t family = 0) {
    FakeMap& m = maps[index];
    m.info.level_count = static_cast<uint8_t>(levels.size());
    for (size_t i = 0; i < levels.size() && i < MDB_MAP_INFO_LEVELS; ++i) m.info.level_bits[i] = levels[i];
    m.info.priority = priority;
    m.info.kind = kind;
    m.info.family = family;
    m.info.map_id = 0x1000 + static_cast<uint32_t>(index & 0xFFFF) + (static_cast<uint32_t>(index) >> 24) * 0x100;
    m.info.flags = MDB_MAP_SELECT_MODE0 | MDB_MAP_SELECT_MODE1;
    m.info.bounds = MDB_rect{0x10000000, 0x10000000, -0x10000000, -0x10000000};
    m.info.sort_order = MDB_NO_SORT_ORDER;
    m.info.product = static_cast<uint16_t>(static_cast<uint32_t>(index) >> 24);
    return m;
  }

  std::map<int32_t, FakeMap> maps;
  std::map<int, std::vector<FakeCategoryBlock>> categories;  // by product
  uint8_t state = 2;
  uint32_t base_product = 0;
  int walks = 0;  // first calls of next_map

  const MDB_map_info* map_info(int32_t index) override {
    auto it = maps.find(index);
    return it == maps.end() ? nullptr : &it->second.info;
  }
  int32_t next_map(int32_t index, uint32_t) override {
    if (index == -1) ++walks;
    auto it = index == -1 ? maps.begin() : maps.upper_bound(index);
    return it == maps.end() ? -1 : it->first;
  }
  bool map_is_shown(int32_t index) override { return maps.count(index) != 0 && maps[index].shown; }
  bool map_is_base(int32_t index) override {
    return (static_cast<uint32_t>(index) >> 24) == base_product && maps.count(index) != 0;
  }
  bool map_index_valid(int32_t index) override { return maps.count(index) != 0; }
  uint32_t total_map_count() override { return static_cast<uint32_t>(maps.size()); }
  uint8_t list_state() override { return state; }
  bool category_block(int product, uint32_t n, MDB_category_block* out) override {
    auto it = categories.find(product);
    if (it == categories.end() || n >= it->second.size()) return false;
    const FakeCategoryBlock& b = it->second[n];
    *out = MDB_category_block{static_cast<uint32_t>(b.bounds.size()), b.bounds.data(),
                              static_cast<uint32_t>(b.flags.size()),  b.flags.data(),
                              static_cast<uint32_t>(b.ids.size()),    b.ids.data(),
                              static_cast<uint32_t>(b.masks.size()),  b.masks.data()};
    return true;
  }
};

}  // namespace vektest
