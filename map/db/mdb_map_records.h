// Map database services the sub-file layer relies on: which disk holds each
// sub-file of an installed map. The map database installs its services when
// it builds the map set; until then no map is installed and every query
// answers "none".
//
// A map index holds the product (image slot) in its top byte and the map's
// number in its product in the low 16 bits; indices with the top bit set
// name search-index maps.
#pragma once
#include <cstdint>

inline constexpr uint16_t MDB_NO_DISK = 0xFFFF;

// Sub-file kinds, in the order of the disk fields of a map record.
enum : int {
  MDB_KIND_TRE = 0,
  MDB_KIND_LBL = 1,
  MDB_KIND_RGN = 2,
  MDB_KIND_NET = 3,
  MDB_KIND_NOD = 4,
  MDB_KIND_DEM = 5,
  MDB_KIND_SRT = 6,
  MDB_KIND_MDR = 32,
  MDB_KIND_TYP = 33,
};

// The head of an installed map's 76-byte record: the disks holding its
// tree, label, region, network, node, elevation and sort-order sub-files
// (MDB_NO_DISK none). The rest of the record is the map database's own.
struct MDB_map_record {
  uint16_t disk[7];
};

// The sub-file disks of a search-index map's 24-byte entry.
struct MDB_index_entry {
  uint16_t mdr_disk;   // the search-index sub-file
  uint16_t srt_disk;   // its sort-order sub-file
};

// The disk of a product's style (TYP) sub-file, from its 6-byte entry.
struct MDB_style_entry {
  uint16_t disk;
};

struct MDB_map_record_services {
  const MDB_map_record* (*get_map_record)(int32_t map_index);
  const MDB_index_entry* (*get_index_entry)(uint32_t id);
  bool (*is_index_id)(uint32_t id);
  const MDB_style_entry* (*get_style_entry)(int32_t map_index);
};

// The map database's services, or null while no map set is built.
inline const MDB_map_record_services* MDB_map_record_services_ptr = nullptr;

// The record of an installed map; null when there is none.
inline const MDB_map_record* MDB_get_map_record(int32_t map_index) {
  const auto* s = MDB_map_record_services_ptr;
  return s && s->get_map_record ? s->get_map_record(map_index) : nullptr;
}

// The entry of a search-index map (top bit set); null for others.
inline const MDB_index_entry* MDB_get_index_entry(uint32_t id) {
  const auto* s = MDB_map_record_services_ptr;
  return s && s->get_index_entry ? s->get_index_entry(id) : nullptr;
}

// Whether the id names a search-index map.
inline bool MDB_is_index_id(uint32_t id) {
  const auto* s = MDB_map_record_services_ptr;
  return s && s->is_index_id ? s->is_index_id(id) : false;
}

// The style-file entry of the map's product; null when none.
inline const MDB_style_entry* MDB_get_style_entry(int32_t map_index) {
  const auto* s = MDB_map_record_services_ptr;
  return s && s->get_style_entry ? s->get_style_entry(map_index) : nullptr;
}
