// The map summary of an open map (see mdb_summary.h): the TRE header is
// read again whole (its fields beyond the ones the opener keeps), the LBL,
// NET and NOD parts come from the context, the levels from the TRE block,
// the elevation values from the map view's elevation reader and the date of
// the maps of data class 18 from the LBL information table.
#include "map/files/mdb_summary.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "map/files/mdb_hdr_local.h"
#include "map/files/mdb_sub_hdr.h"
#include "map/files/mdb_subdiv.h"
#include "map/files/mdb_tre_hdr.h"
#include "mapview/dem_level_intf.h"

namespace {

using mdb_hdr::u16;
using mdb_hdr::u32;

// TRE header positions.
constexpr uint32_t kYear = 14;
constexpr uint32_t kMonth = 16;
constexpr uint32_t kNoticeOffset = 49;
constexpr uint32_t kNoticeSize = 53;
constexpr uint32_t kNoticeRecSize = 57;
constexpr uint32_t kFlagWord = 63;
constexpr uint32_t kWord67 = 67;
constexpr uint32_t kWord120 = 120;

constexpr uint8_t kClassDated = 18;   // maps dated by their LBL information table
constexpr uint32_t kNoticeEntry = 3;

// Point types of cities, and of the places counted with the LBL table at 73.
constexpr uint16_t kCityPoints[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0x114};
constexpr uint16_t kPlacePoints[] = {42, 43, 44, 45, 46, 47, 48, 267, 268, 269, 270, 271, 272, 273, 309, 310, 311};

// The raw TRE header, cut to its own length (bytes past it read as 0).
struct TreHeader {
  uint8_t b[MDB_TRE_HEADER_READ] = {};
  uint32_t length = 0;
};

int read_tre_header(const MDB_map_ctx* ctx, TreHeader* h) {
  uint8_t len[2];
  int rc = mdb_hdr::read_at(ctx->tre, ctx->tre_base, len, 2);
  if (rc != 0) return rc;
  h->length = u16(len, 0);
  return mdb_hdr::read_at(ctx->tre, ctx->tre_base, h->b, std::min(h->length, MDB_TRE_HEADER_READ));
}

bool is_open(const MDB_subfile& sf) { return MDB_subfile_is_open(sf.ptr, sf.mode); }

// The feature flags and the header bytes 10-15 of the summary.
void header_flags(MDB_map_ctx* ctx, const TreHeader& h, MDB_map_summary* s) {
  const MDB_lbl_block& lbl = ctx->lbl_hdr;
  const MDB_net_block& net = ctx->net_hdr;
  uint32_t f = 0;
  const bool cities = lbl.sect[4].count != 0;
  if ((lbl.flags & MDB_LBL_FLAG_S4_CLEAR7) && cities) f |= MDB_SUM_CITIES;
  if (net.s1_size != 0 || net.hdr71 != 0) f |= MDB_SUM_ROADS;
  if (net.s3_count != 0) f |= MDB_SUM_SORTED_ROADS;
  if (net.s2_size != 0) f |= MDB_SUM_NET_S2;
  if (lbl.sect[5].count != 0) f |= MDB_SUM_LBL_S5 | MDB_SUM_PLACES;
  if (lbl.sect[9].count != 0) f |= MDB_SUM_LBL_S9;
  if (lbl.sect[8].count != 0) f |= MDB_SUM_POSTAL;
  if ((lbl.sort_id2 & 0x8000) && lbl.encoding != 6 && lbl.encoding != 7) f |= MDB_SUM_LBL_WIDE;
  if (is_open(ctx->nod.file[0])) f |= MDB_SUM_ROUTING;
  if (u16(h.b, mdb_hdr::kFormat) & 0x8000) f |= MDB_SUM_TRE_FORMAT;

  if (h.length > kFlagWord + 3) {
    const uint32_t w = u32(h.b, kFlagWord);
    static constexpr struct {
      uint32_t bit, flag;
    } kBits[] = {{1u << 0, MDB_SUM_TRE_BIT0},  {1u << 1, MDB_SUM_TRE_BIT1},   {1u << 2, MDB_SUM_TRE_BIT2},
                 {1u << 3, MDB_SUM_TRE_BIT3},  {1u << 4, MDB_SUM_TRE_BIT4},   {1u << 6, MDB_SUM_TRE_BIT6},
                 {1u << 28, MDB_SUM_TRE_BIT28}, {0xFFu << 18, MDB_SUM_TRE_BITS18}};
    for (const auto& b : kBits)
      if (w & b.bit) f |= b.flag;
    s->tre_flags = static_cast<uint8_t>(((w >> 8) & 0x1F) | ((w & 2) ? 0x20 : 0));
  }
  if (h.length > kWord67 + 3) {
    const uint32_t w = u32(h.b, kWord67);
    if (w & 1) f |= MDB_SUM_TRE67_BIT0;
    s->tre_byte11 = static_cast<uint8_t>(w >> 8);
    s->data_class = static_cast<uint8_t>(w >> 16);
  }
  if (h.length > kWord120 + 3) {
    const uint32_t v = u32(h.b, kWord120);
    // The word is taken as a single-precision number, the rest in double.
    if (v != 0) s->tre_value = static_cast<uint16_t>(std::floor(255.0 - 20.0 * std::log10(double(float(v)))));
  }
  if (MDB_tre_has_fixed_priority(h.b)) f |= MDB_SUM_TRE_BITS18;
  if (cities || MDB_has_point_type(ctx, kCityPoints, std::size(kCityPoints))) f |= MDB_SUM_CITY_DATA;
  if (MDB_has_point_type(ctx, kPlacePoints, std::size(kPlacePoints))) f |= MDB_SUM_PLACES;
  s->features = f;
}

// The label offsets of the TRE notice table, up to capacity.
int read_notices(const MDB_map_ctx* ctx, const TreHeader& h, uint32_t capacity, uint32_t* notices) {
  if (h.length <= 62 || capacity == 0 || notices == nullptr) return 0;
  const uint32_t offset = u32(h.b, kNoticeOffset);
  const uint32_t rec = u16(h.b, kNoticeRecSize);
  const uint32_t n = std::min(capacity, mdb_hdr::count_of(u32(h.b, kNoticeSize), rec));
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t e[kNoticeEntry];
    const int rc = mdb_hdr::read_at(ctx->tre, uint64_t{offset} + uint64_t{i} * rec, e, kNoticeEntry);
    if (rc != 0) return rc;
    notices[i] = e[0] | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16;
  }
  return 0;
}

// The listed levels and the finest elevation level value.
void levels(const MDB_map_ctx* ctx, MDB_map_summary* s) {
  const MDB_tre_block& t = ctx->tre_hdr;
  const bool dem = is_open(ctx->dem.file);
  uint32_t elevation = dem ? MDB_SUM_ELEV_MASK : 0;
  for (uint8_t z = 0; z < MDB_LEVELS && z <= t.max_level; ++z) {
    if (t.first_subdiv[z] == 0 || (t.hidden_levels >> z) & 1) continue;
    s->level_bits[s->level_count++] = t.draw_bits[z];
    uint32_t v = 0;
    if (dem && DEM_level_value(ctx, z, &v)) elevation = std::min(elevation, v & MDB_SUM_ELEV_MASK);
  }
  s->elevation = elevation;
}

uint16_t date_code(uint32_t year, uint32_t month) {
  return static_cast<uint16_t>((std::max<uint32_t>(year, 1900) - 1900) * 16 + month);
}

// Maps of data class 18 are dated by the later of the two dates of the LBL
// information table's record 1; every other map by the TRE's creation date.
int map_date(MDB_map_ctx* ctx, const TreHeader& h, MDB_map_summary* s) {
  if (s->data_class != kClassDated) {
    s->date = date_code(u16(h.b, kYear), h.b[kMonth]);
    return 0;
  }
  MDB_info_date a{}, b{};
  const int rc = g_mdb_info_services.load()->info_dates(ctx, &a, &b);
  if (rc != 0) return rc;
  const auto key = [](const MDB_info_date& d) { return uint32_t{d.year} << 16 | uint32_t{d.month} << 8 | d.day; };
  const MDB_info_date& later = key(b) > key(a) ? b : a;
  s->date = date_code(later.year, later.month);
  return 0;
}

}  // namespace

int MDB_read_map_summary(MDB_map_ctx* ctx, MDB_map_summary* summary, uint32_t capacity, uint32_t* notices) {
  *summary = MDB_map_summary{};
  TreHeader h;
  int rc = read_tre_header(ctx, &h);
  if (rc != 0) return rc;

  header_flags(ctx, h, summary);
  summary->map_number = ctx->map_number;
  summary->bounds = ctx->bounds;
  rc = read_notices(ctx, h, capacity, notices);
  levels(ctx, summary);

  MDB_mar_ctx mar{};
  if (MDB_open_mar(&mar, ctx, ctx->map_index, 0) == 0) summary->elevation |= MDB_SUM_MARINE;
  MDB_close_mar(&mar);

  const int date_rc = map_date(ctx, h, summary);
  return rc != 0 ? rc : date_rc;
}
