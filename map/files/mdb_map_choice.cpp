// Switching an open-map context to a map, the choice of the installed map
// that best serves a point at a level of detail, the CRC-32 of the map-list
// check and the map-update notice records.
//
// The choice walks the maps of the base and the other products in index
// order, keeps the candidates whose bounds hold the point and compares each
// with the best so far: maps that serve the wanted resolution win over those
// that do not; among equals priority, then the finer finest level, then the
// map kind decide. Maps flagged for a second pass take part only when the
// first pass found nothing.
#include "map/files/mdb_map_choice.h"

#include <cstring>
#include <initializer_list>

#include "geo/geo_shift.h"
#include "gps/pvt_state_intf.h"
#include "kernel/nvm_intf.h"
#include "kernel/tsk_mem.h"
#include "map/db/mdb_map_set_intf.h"
#include "map/files/mdb_rect.h"
#include "nav/nav_map_intf.h"
#include "text/syc_intf.h"

namespace {

constexpr uint16_t kNoticeTag = 4466;
constexpr uint32_t kNoticeNameAt = 8;      // the wide name follows due time and product code
constexpr uint32_t kCrcPolynomial = 0x04C11DB7;
constexpr char kMapNamePattern[] = ":????????";
constexpr size_t kMapNameSize = 14;

// Map kinds the rules name.
enum : uint16_t {
  kKindMainland = 17,
  kKindMainlandShifted = 28,
  kKindSkipped = 33,
};

bool kind_in(uint16_t kind, std::initializer_list<uint16_t> kinds) {
  for (uint16_t k : kinds)
    if (k == kind) return true;
  return false;
}

uint8_t finest_bits(const MDB_map_info& m) { return m.level_count != 0 ? m.level_bits[0] : 0; }
uint8_t coarsest_bits(const MDB_map_info& m) {
  if (m.level_count == 0) return 0;
  const int n = m.level_count < MDB_MAP_INFO_LEVELS ? m.level_count : MDB_MAP_INFO_LEVELS;
  return m.level_bits[n - 1];
}
bool serves(const MDB_map_info& m, int a) { return coarsest_bits(m) <= a && a <= finest_bits(m); }

// Detail kinds (17, 22) win over the general kinds (12, 19, 25).
bool kind_beats(const MDB_map_info& r, const MDB_map_info& q) {
  return kind_in(r.kind, {17, 22}) && kind_in(q.kind, {12, 19, 25});
}
// Between maps of the same kind from different families, the larger product
// number wins.
bool product_beats(const MDB_map_info& r, const MDB_map_info& q) {
  return r.kind == q.kind && r.family != q.family && r.product > q.product;
}

// The last word between two maps that neither serve the resolution. Case 0
// (coarser than both): the base map wins; case 2 (finer than both): detail
// maps win.
bool MDB_map_tie_break(const MDB_map_info& r, const MDB_map_info& q, int32_t ri, int32_t qi, int which) {
  if (kind_beats(r, q)) return true;
  const bool r_base = MDB_map_is_base(ri);
  const bool q_base = MDB_map_is_base(qi);
  if (which == 0 && r_base && !q_base) return true;
  if (which == 2 && q_base && !r_base) return true;
  return product_beats(r, q);
}

// Whether candidate r replaces the best q at wanted resolution a.
bool replaces(const MDB_map_info& r, const MDB_map_info& q, int32_t ri, int32_t qi, int a) {
  const int h = finest_bits(r), c = coarsest_bits(r);
  const int l = finest_bits(q), t = coarsest_bits(q);
  const int m = r.priority, o = q.priority;
  const bool rs = serves(r, a), qs = serves(q, a);
  if (rs && qs) {
    if (m != o) return m > o;
    if (h != l) return h > l;
    return kind_beats(r, q) || product_beats(r, q);
  }
  if (rs) return true;
  if (qs) return false;
  if (a > h && a > l) {
    if (h != l) return h > l;
    if (m != o) return m > o;
    return MDB_map_tie_break(r, q, ri, qi, 2);
  }
  if (t != c) return t > c;
  if (m != o) return m > o;
  return MDB_map_tie_break(r, q, ri, qi, 0);
}

// Mainland China data: with the position shift active, a shifted map (28)
// is not compared while the last position was not shifted, nor an unshifted
// map (17) while it was, once the GPS has a fix.
bool dropped_by_shift(const MDB_map_info& r, const MDB_map_info& q) {
  const auto mainland = [](uint16_t k) { return k == kKindMainland || k == kKindMainlandShifted; };
  if (SYC_get_gps_mode() == 2 || !GEO_cn_shift_active()) return false;
  if (!mainland(r.kind) || !mainland(q.kind)) return false;
  const bool shifted = GEO_cn_shift_done() != 0;
  if (!((r.kind == kKindMainlandShifted && !shifted) || (r.kind == kKindMainland && shifted))) return false;
  const int32_t fix = PVT_get_fix_state();
  return fix != 0 && fix != 1 && fix != 2;
}

// Puts a candidate into the list: maps of the current map's family at entry
// 1 (moving the others up, the last falling off), the others into the first
// free entry.
void list_candidate(int32_t* list, size_t len, const MDB_map_info* current, const MDB_map_info& cand,
                    int32_t index) {
  if (list == nullptr || len == 0) return;
  if (current != nullptr && len > 1 && cand.family == current->family) {
    for (size_t i = len - 1; i > 1; --i) list[i] = list[i - 1];
    list[1] = index;
    return;
  }
  for (size_t i = 0; i < len; ++i)
    if (list[i] == -1) {
      list[i] = index;
      return;
    }
}

bool tried_skip(const uint8_t* tried, size_t len, uint32_t e) {
  if (tried == nullptr || len == 0) return false;
  return e >= 8 * len || ((tried[e / 8] >> (e % 8)) & 1) != 0;
}

// Whether the map needs no exact coverage test or its coverage areas hold
// the point; the context holds the map.
bool covered(MDB_map_ctx* ctx, const MDB_map_info& m, GEO_pos_semi point, MDB_object_rec* object, uint32_t flags) {
  if (!(m.flags & MDB_MAP_EXACT_COVERAGE) || (m.flags & MDB_MAP_SECOND_PASS)) return true;
  return MDB_nearest_object_with_ctx(ctx, point, object, flags) == 0;
}

// The name comparison of a notice record: the stored wide name (up to the
// record's end when it lacks a terminator) against name.
bool notice_name_equals(const uint8_t* rec, uint32_t size, const char16_t* name) {
  uint32_t at = kNoticeNameAt;
  size_t i = 0;
  for (; at + 2 <= size; at += 2, ++i) {
    const char16_t c = char16_t(rec[at] | rec[at + 1] << 8);
    if (c != name[i]) return false;
    if (c == 0) return true;
  }
  return name[i] == 0;
}

}  // namespace

int MDB_ctx_open_map(MDB_map_ctx* ctx, int32_t map_index) {
  const bool holds = ctx->map_number != 0 && MDB_subfile_is_open(ctx->tre.ptr, ctx->tre.mode);
  const MDB_map_info* info = map_index == -1 ? nullptr : MDB_get_map_info(map_index);
  if (info == nullptr) {
    MDB_close_map(ctx);
    return 1;
  }
  if (holds && ctx->map_number == info->map_id) return 0;
  MDB_close_map(ctx);

  char name[kMapNameSize];
  const int product = static_cast<int>(static_cast<uint32_t>(map_index) >> 24);
  if (int r = MDB_make_map_name(product, kMapNamePattern, name, sizeof name); r != 0) return r;
  const char* sort_name = info->sort_order != MDB_NO_SORT_ORDER ? name : "";
  const int r = MDB_open_map(ctx, name, sort_name, map_index);
  if (r == 0 && ctx->map_number < 0x100000) ctx->map_number = info->map_id;
  return r;
}

bool MDB_map_covers_point(MDB_map_ctx* ctx, int32_t map_index, GEO_pos_semi point, MDB_object_rec* object,
                          uint32_t search_flags) {
  if (!MDB_map_index_valid(map_index)) return false;
  const MDB_map_info* info = MDB_get_map_info(map_index);
  if (info == nullptr || !MDB_point_in_rect(info->bounds, point)) return false;
  if (MDB_ctx_open_map(ctx, map_index) != 0) return false;
  return covered(ctx, *info, point, object, search_flags);
}

int32_t MDB_choose_map_at_point(GEO_pos_semi point, uint8_t wanted_bits, uint8_t* tried, size_t tried_len,
                                uint8_t* finest, int mode, int32_t* list, size_t list_len, const MDB_rect* rect) {
  uint8_t best_bits = 0;
  const int32_t current = list != nullptr && list_len != 0 ? list[0] : -1;
  const MDB_map_info* current_info = current != -1 ? MDB_get_map_info(current) : nullptr;
  const int a = wanted_bits;

  int32_t best = -1;
  const MDB_map_info* bq = nullptr;
  uint32_t best_e = 0;
  for (int pass = 0; pass < 2 && best == -1; ++pass) {
    uint32_t e = 0;
    for (int32_t idx = MDB_next_map(-1, MDB_NEXT_BASE | MDB_NEXT_OTHERS); idx != -1;
         idx = MDB_next_map(idx, MDB_NEXT_BASE | MDB_NEXT_OTHERS), ++e) {
      if (idx == current) continue;
      if (mode != MDB_CHOOSE_MODE0 && !MDB_map_is_shown(idx)) continue;
      if (tried_skip(tried, tried_len, e)) continue;
      const MDB_map_info* m = MDB_get_map_info(idx);
      if (m == nullptr || m->kind == kKindSkipped) continue;
      if (!MDB_point_in_rect(m->bounds, point) && !(rect != nullptr && MDB_rects_overlap(m->bounds, *rect)))
        continue;
      if (mode == MDB_CHOOSE_MODE0 && !(m->flags & MDB_MAP_SELECT_MODE0)) continue;
      if (mode == MDB_CHOOSE_MODE1 && !(m->flags & MDB_MAP_SELECT_MODE1)) continue;
      if ((m->flags & MDB_MAP_SECOND_PASS) && pass == 0) continue;

      list_candidate(list, list_len, current_info, *m, idx);
      if (best == -1) {
        best = idx;
        bq = m;
        best_e = e;
        best_bits = finest_bits(*m);
        continue;
      }
      if (dropped_by_shift(*m, *bq)) continue;
      const uint8_t hm = finest_bits(*m), hq = finest_bits(*bq);
      if (hm > best_bits) best_bits = hm;
      if (hq > best_bits) best_bits = hq;
      if (replaces(*m, *bq, idx, best, a)) {
        best = idx;
        bq = m;
        best_e = e;
      }
    }
  }
  if (finest != nullptr) *finest = best_bits;
  if (best == -1) return -1;
  if (a + 4 < coarsest_bits(*bq) && !MDB_map_is_base(best) && !kind_in(bq->kind, {6, 7, 16, 30})) return -1;
  if (tried != nullptr && tried_len != 0) tried[best_e / 8] |= uint8_t(1u << (best_e % 8));
  return best;
}

int32_t MDB_choose_maps_near(GEO_pos_semi point, uint8_t wanted_bits, uint8_t* finest, int mode, int32_t* list,
                             size_t list_len, const MDB_rect* rect, int32_t current_map) {
  if (list != nullptr) {
    for (size_t i = 0; i < list_len; ++i) list[i] = -1;
    if (list_len != 0) list[0] = current_map;
  }
  return MDB_choose_map_at_point(point, wanted_bits, nullptr, 0, finest, mode, list, list_len, rect);
}

int32_t MDB_find_map_at_point(MDB_map_ctx* ctx, GEO_pos_semi point, const MDB_map_search* search,
                              uint8_t wanted_bits, uint8_t* finest) {
  const uint32_t len = (MDB_total_map_count() + 7) / 8;
  if (len == 0) {
    if (finest != nullptr) *finest = 0;
    return -1;
  }
  TSK_mem_handle mem = TSK_mem_alloc(len, TSK_MEM_GLOBAL | TSK_MEM_MAY_FAIL);
  auto* tried = static_cast<uint8_t*>(TSK_mem_lock(mem));
  if (tried == nullptr) {
    TSK_mem_free(&mem);
    if (finest != nullptr) *finest = 0;
    return -1;
  }
  std::memset(tried, 0, len);
  MDB_object_rec* object = search != nullptr ? search->object : nullptr;
  const uint32_t flags = search != nullptr ? search->flags : 0;
  const int mode = search != nullptr ? search->mode : MDB_CHOOSE_ANY;

  int32_t chosen = -1;
  // Each refused map has its bit set by the choice, so the walk ends after
  // at most one round per bit.
  for (uint32_t round = 0; round <= 8 * len; ++round) {
    chosen = MDB_choose_map_at_point(point, wanted_bits, tried, len, finest, mode, nullptr, 0, nullptr);
    if (chosen == -1) break;
    if (!MDB_map_index_valid(chosen)) continue;
    const MDB_map_info* info = MDB_get_map_info(chosen);
    if (info == nullptr || !MDB_point_in_rect(info->bounds, point)) continue;
    if (MDB_ctx_open_map(ctx, chosen) != 0) continue;
    if (covered(ctx, *info, point, object, flags)) break;
    chosen = -1;
  }
  TSK_mem_unlock(mem);
  TSK_mem_free(&mem);
  return chosen;
}

uint32_t MDB_crc32(uint32_t start, const void* bytes, size_t length) {
  uint32_t crc = start;
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < length; ++i)
    for (int bit = 7; bit >= 0; --bit) {
      const uint32_t in = (p[i] >> bit) & 1;
      crc = (in != (crc >> 31)) ? (crc << 1) ^ kCrcPolynomial : crc << 1;
    }
  return crc;
}

int MDB_set_update_notice_time(const char16_t* name, uint32_t due_time) {
  NVM_cursor cursor = nullptr;
  int size;
  while ((size = NVM_get_tag(kNoticeTag, &cursor)) >= 0) {
    const auto* rec = static_cast<const uint8_t*>(cursor);
    if (static_cast<uint32_t>(size) < kNoticeNameAt || !notice_name_equals(rec, uint32_t(size), name)) continue;
    // The whole record is copied, so a long record keeps its tail.
    TSK_mem_handle mem = TSK_mem_alloc(uint32_t(size), TSK_MEM_GLOBAL | TSK_MEM_MAY_FAIL);
    auto* copy = static_cast<uint8_t*>(TSK_mem_lock(mem));
    if (copy == nullptr) {
      TSK_mem_free(&mem);
      return 2;
    }
    std::memcpy(copy, rec, size_t(size));
    for (int i = 0; i < 4; ++i) copy[i] = uint8_t(due_time >> (8 * i));
    const int r = NVM_set_tag(kNoticeTag, copy, uint32_t(size), &cursor);
    TSK_mem_unlock(mem);
    TSK_mem_free(&mem);
    return r;
  }
  return size;
}
