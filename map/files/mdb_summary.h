// The map summary: the 48 bytes the map database keeps in each installed
// map's record, built once from the open map's headers: which kinds of data
// the map holds (roads, routing, cities, points of interest, elevation,
// marine data), its bounds, its levels, its date and a few header values,
// and the label offsets of its notice texts.
//
// Who may call: the holder of the open-map context.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "map/files/mdb_map_ctx.h"

struct MDB_map_summary {
  uint8_t level_count;      // levels listed
  uint8_t level_bits[9];    // bits per coordinate of each listed level, lowest first
  uint8_t tre_flags;        // TRE flag word bits 8-12, plus 0x20 for its bit 1
  uint8_t tre_byte11;       // bits 8-15 of the TRE word at 67
  uint8_t data_class;       // bits 16-23 of that word
  uint8_t reserved13;
  uint16_t tre_value;       // floor(255 - 20 log10(v)) of the TRE word at 120
  uint32_t map_number;
  uint32_t features;        // MDB_SUM_*
  MDB_rect bounds;
  uint16_t date;            // (year - 1900) x 16 + month
  uint8_t reserved42[2];
  uint32_t elevation;       // bits 0-23 finest elevation level value; bit 24 marine sub-file
};
static_assert(sizeof(MDB_map_summary) == 48);
static_assert(offsetof(MDB_map_summary, tre_flags) == 10);
static_assert(offsetof(MDB_map_summary, tre_value) == 14);
static_assert(offsetof(MDB_map_summary, map_number) == 16);
static_assert(offsetof(MDB_map_summary, bounds) == 24);
static_assert(offsetof(MDB_map_summary, date) == 40);
static_assert(offsetof(MDB_map_summary, elevation) == 44);

// Feature flags.
enum : uint32_t {
  MDB_SUM_CITIES = 0x00000001,        // LBL place flag bit 1 and city records
  MDB_SUM_ROADS = 0x00000002,         // a NET road section, plain or bit-packed
  MDB_SUM_SORTED_ROADS = 0x00000004,  // a NET sorted-road table
  MDB_SUM_NET_S2 = 0x00000008,        // the NET second section is not empty
  MDB_SUM_LBL_S5 = 0x00000010,        // the LBL table at 73 is not empty
  MDB_SUM_TRE_BIT0 = 0x00000020,      // TRE flag word bit 0
  MDB_SUM_TRE_BIT1 = 0x00000040,      // TRE flag word bit 1
  MDB_SUM_TRE67_BIT0 = 0x00000080,    // bit 0 of the TRE word at 67
  MDB_SUM_LBL_S9 = 0x00000100,        // the LBL table at 128 is not empty
  MDB_SUM_POSTAL = 0x00000200,        // the LBL postal-code table is not empty
  MDB_SUM_LBL_WIDE = 0x00000800,      // LBL sort id 2 bit 15, label coding not 6 or 7
  MDB_SUM_TRE_BIT2 = 0x00001000,
  MDB_SUM_TRE_BIT3 = 0x00002000,
  MDB_SUM_ROUTING = 0x00004000,       // a NOD sub-file
  MDB_SUM_TRE_BIT4 = 0x00008000,
  MDB_SUM_TRE_FORMAT = 0x00010000,    // bit 15 of the TRE format word
  MDB_SUM_CITY_DATA = 0x00020000,     // city records or city points at the current level
  MDB_SUM_PLACES = 0x00040000,        // the LBL table at 73, or place points at the current level
  MDB_SUM_TRE_BITS18 = 0x00080000,    // TRE flag word bits 18-25, or the fixed-priority maps
  MDB_SUM_TRE_BIT28 = 0x00200000,
  MDB_SUM_TRE_BIT6 = 0x00400000,
};

inline constexpr uint32_t MDB_SUM_ELEV_MASK = 0xFFFFFF;
inline constexpr uint32_t MDB_SUM_MARINE = 0x01000000;

// Fills the summary (cleared first) from the open map: header flags and
// values, map number and bounds, the levels and the elevation value, the
// marine bit and the date; and up to `capacity` notice label offsets into
// notices (TRE headers over 62 bytes only). 0, or the first error: a read
// error of the TRE header or its notice table, or 3 for a map of data class
// 18 without an LBL information table (the rest of the summary is filled
// all the same).
int MDB_read_map_summary(MDB_map_ctx* ctx, MDB_map_summary* summary, uint32_t capacity, uint32_t* notices);

// The two dates of record 1 of the LBL information table: {year, month,
// day} (the first date has no day: 0).
struct MDB_info_date {
  uint16_t year;
  uint8_t month;
  uint8_t day;
};

// What the summary needs of the LBL place reader: the dates of record 1 of
// the information table (0, 3 when the map has none, or a read error). The
// place reader installs itself with MDB_set_info_services; until then no
// map has an information table.
class MDB_info_services {
 public:
  virtual ~MDB_info_services() = default;
  virtual int info_dates(MDB_map_ctx* ctx, MDB_info_date* first, MDB_info_date* second) = 0;
};

class MDB_info_least_services : public MDB_info_services {
 public:
  int info_dates(MDB_map_ctx*, MDB_info_date*, MDB_info_date*) override { return 3; }
};

inline MDB_info_least_services g_mdb_info_least;
inline std::atomic<MDB_info_services*> g_mdb_info_services{&g_mdb_info_least};

// Installs the place reader's service; NULL restores the least one.
inline void MDB_set_info_services(MDB_info_services* s) {
  g_mdb_info_services.store(s != nullptr ? s : &g_mdb_info_least);
}
