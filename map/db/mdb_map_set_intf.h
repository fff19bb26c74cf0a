// What the map choice and the category coverage need of the map database's
// set of installed maps: the choice fields of each map's record, the walk
// over the maps of the selected products, whether a map is shown, belongs to
// the base product or names a map at all, the number of maps, and the
// category blocks of each product. The map database installs its services
// with MDB_set_map_set_services when it builds the map set; until then no
// map is installed: there is no record, the walk ends at once and every
// product is empty.
//
// A map index holds the product (image slot, 0-98) in its top byte and the
// map's number within its product in the low 16 bits; indices with the top
// bit set name index maps; -1 none.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "map/files/mdb_map_ctx.h"

inline constexpr int MDB_MAP_PRODUCTS = 99;
inline constexpr int MDB_MAP_INFO_LEVELS = 16;
inline constexpr uint16_t MDB_NO_SORT_ORDER = 0xFFFF;

// Flag bits of a map record.
enum : uint32_t {
  MDB_MAP_SELECT_MODE1 = 0x2,       // the map takes part in choices of mode 1
  MDB_MAP_EXACT_COVERAGE = 0x20,    // coverage areas tell exactly where the map has data
  MDB_MAP_SECOND_PASS = 0x40,       // taking part only when no other map is a candidate
  MDB_MAP_SELECT_MODE0 = 0x4000,    // the map takes part in choices of mode 0
};

// Flags of MDB_next_map: which products the walk visits.
enum : uint32_t {
  MDB_NEXT_BASE = 1,
  MDB_NEXT_OTHERS = 2,
  MDB_NEXT_INDEX = 0x40,
};

// The fields of an installed map's 76-byte record that the map choice uses.
struct MDB_map_info {
  uint16_t sort_order;                         // MDB_NO_SORT_ORDER: no sort file of its own
  uint8_t level_count;                         // entries of level_bits in use
  uint8_t level_bits[MDB_MAP_INFO_LEVELS];     // resolution of each level, finest first
  uint8_t priority;                            // larger wins between equal maps
  uint16_t kind;                               // map kind number
  uint32_t map_id;                             // map number
  uint32_t flags;                              // MDB_MAP_*
  MDB_rect bounds;                             // semicircles
  uint16_t product;                            // product number
  uint16_t family;                             // family number
};

// One block of a product's three category lists, walked in step: the maps of
// its map-record block (their bounds), their flag words, and the category
// block: runs of u16 ids (a run ends with the first entry that has bit 15
// set; 0xFFFF alone: no ids; 0xFFFE alone: the previous map's run again) and
// one u32 mask per id of every run in the same order. The arrays stay valid
// until the map set changes.
struct MDB_category_block {
  uint32_t map_count;                          // maps of the map-record block
  const MDB_rect* bounds;                      // map_count entries
  uint32_t flag_count;
  const uint32_t* map_flags;                   // bit 31: the map's categories are listed
  uint32_t id_count;
  const uint16_t* ids;
  uint32_t mask_count;
  const uint32_t* masks;
};

class MDB_map_set_services {
 public:
  virtual ~MDB_map_set_services() = default;
  // The record fields of the map; null when there is no such map.
  virtual const MDB_map_info* map_info(int32_t map_index) = 0;
  // The next map index after map_index (-1: the first) among the products
  // the MDB_NEXT_* flags select, in ascending order; -1 at the end.
  virtual int32_t next_map(int32_t map_index, uint32_t flags) = 0;
  // The map is enabled and its group is shown.
  virtual bool map_is_shown(int32_t map_index) = 0;
  // The index belongs to the base product, and that product has maps.
  virtual bool map_is_base(int32_t map_index) = 0;
  // The index names a map of a product or an index map.
  virtual bool map_index_valid(int32_t map_index) = 0;
  // Maps of all products together.
  virtual uint32_t total_map_count() = 0;
  // 2 when the map database's lists are complete.
  virtual uint8_t list_state() = 0;
  // Block n of the product's three lists; false when the product has no maps,
  // lacks one of the lists, or one of them has no block n.
  virtual bool category_block(int product, uint32_t n, MDB_category_block* out) = 0;
};

class MDB_map_set_least_services : public MDB_map_set_services {
 public:
  const MDB_map_info* map_info(int32_t) override { return nullptr; }
  int32_t next_map(int32_t, uint32_t) override { return -1; }
  bool map_is_shown(int32_t) override { return false; }
  bool map_is_base(int32_t) override { return false; }
  bool map_index_valid(int32_t) override { return false; }
  uint32_t total_map_count() override { return 0; }
  uint8_t list_state() override { return 0; }
  bool category_block(int, uint32_t, MDB_category_block*) override { return false; }
};

inline MDB_map_set_least_services g_mdb_map_set_least;
inline std::atomic<MDB_map_set_services*> g_mdb_map_set_services{&g_mdb_map_set_least};

// Installs the map database's map-set services; NULL restores the least ones.
inline void MDB_set_map_set_services(MDB_map_set_services* s) {
  g_mdb_map_set_services.store(s != nullptr ? s : &g_mdb_map_set_least);
}

inline const MDB_map_info* MDB_get_map_info(int32_t map_index) {
  return g_mdb_map_set_services.load()->map_info(map_index);
}
inline int32_t MDB_next_map(int32_t map_index, uint32_t flags) {
  return g_mdb_map_set_services.load()->next_map(map_index, flags);
}
inline bool MDB_map_is_shown(int32_t map_index) { return g_mdb_map_set_services.load()->map_is_shown(map_index); }
inline bool MDB_map_is_base(int32_t map_index) { return g_mdb_map_set_services.load()->map_is_base(map_index); }
inline bool MDB_map_index_valid(int32_t map_index) {
  return g_mdb_map_set_services.load()->map_index_valid(map_index);
}
inline uint32_t MDB_total_map_count() { return g_mdb_map_set_services.load()->total_map_count(); }
inline uint8_t MDB_map_list_state() { return g_mdb_map_set_services.load()->list_state(); }
inline bool MDB_get_category_block(int product, uint32_t n, MDB_category_block* out) {
  return g_mdb_map_set_services.load()->category_block(product, n, out);
}

// Writes "%d%s" (the number in decimal, then the pattern) into the buffer,
// cleared first: 0, or 1 when it does not fit in size - 1 characters.
inline int MDB_make_map_name(int number, const char* pattern, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return 1;
  std::memset(buffer, 0, size);
  char digits[16];
  const int n = std::snprintf(digits, sizeof digits, "%d", number);
  const size_t len = static_cast<size_t>(n) + std::strlen(pattern != nullptr ? pattern : "");
  if (n < 0 || len > size - 1) return 1;
  std::memcpy(buffer, digits, static_cast<size_t>(n));
  std::memcpy(buffer + n, pattern != nullptr ? pattern : "", len - static_cast<size_t>(n));
  return 0;
}
