// Object-type filters: the filter test, the look-up in a sorted type list,
// whether an open map holds any type that passes a filter, and the category
// ids of the maps around a position.
#include "map/files/mdb_type_filter.h"

#include "map/db/mdb_map_set_intf.h"
#include "map/files/mdb_rect.h"
#include "map/files/mdb_subdiv.h"
#include "mapview/mpm_q31.h"
#include "screens/search/utl_bsearch_intf.h"

namespace {

// Bit s of a subtype mask; subtypes of 32 and more have none.
bool mask_bit(uint32_t mask, uint32_t s) { return s < 32 && ((mask >> s) & 1) != 0; }

struct FindKey {
  uint32_t type;
  const uint16_t* list;
};

int compare_type(void* user, int32_t index) {
  const auto* k = static_cast<const FindKey*>(user);
  const uint32_t entry = k->list[index];
  return k->type < entry ? 1 : k->type > entry ? 2 : 0;
}

// A type table whose offset word is 0 or less is absent.
bool table_absent(const MDB_tre_table& t) { return static_cast<int32_t>(t.offset) <= 0; }

bool cache_fits(const MDB_type_list_cache& c, const MDB_map_ctx& ctx) {
  return c.valid && c.map_index == ctx.map_index && c.map_number == ctx.map_number && c.level == ctx.level;
}

// Replaces a buffer by a global one of size bytes; false when memory is short.
bool regrow(TSK_mem_handle* h, uint32_t size) {
  TSK_mem_free(h);
  *h = TSK_mem_alloc(size, TSK_MEM_GLOBAL | TSK_MEM_MAY_FAIL);
  if (TSK_mem_lock(*h) != nullptr) {
    TSK_mem_unlock(*h);
    return true;
  }
  TSK_mem_free(h);
  return false;
}

using Lister = int (*)(MDB_map_ctx*, uint16_t*, int, int*, uint32_t*, MDB_type_group*, int, int*);

// Lists every type of the class the map holds at the current level into the
// cache. 0 listed; -1 the class lists nothing; 1 the list cannot be built.
int rebuild(MDB_map_ctx* ctx, MDB_obj_class cls, const MDB_tre_table& table, const MDB_tre_table& ext_table,
            uint8_t extra_capacity, MDB_type_list_cache* cache) {
  cache->valid = false;
  const uint32_t needed = uint32_t(table.count) + ext_table.count;
  if (needed == 0) return -1;
  const bool with_masks = ext_table.count != 0 || cls == MDB_CLASS_POINTS;
  // The cache counts in 16 bits; a longer list fills up and the lister
  // reports it, which keeps the map.
  const uint32_t wanted = needed < 0x7FFF ? needed : 0x7FFF;
  if (cache->capacity < 0 || uint32_t(cache->capacity) < wanted || (with_masks && cache->masks == nullptr)) {
    cache->capacity = 0;
    TSK_mem_free(&cache->masks);
    if (!regrow(&cache->types, wanted * 2)) return 1;
    if (with_masks && !regrow(&cache->masks, wanted * 4)) return 1;
    cache->capacity = static_cast<int16_t>(wanted);
  }
  if (!with_masks) TSK_mem_free(&cache->masks);
  if (cache->extra_capacity < extra_capacity || (extra_capacity != 0 && cache->extras == nullptr)) {
    cache->extra_capacity = 0;
    if (!regrow(&cache->extras, uint32_t(extra_capacity) * 8)) return 1;
    cache->extra_capacity = extra_capacity;
  }

  static const Lister kListers[3] = {MDB_list_object_types, MDB_list_line_types, MDB_list_area_types};
  MDB_type_filter& own = ctx->filters[cls];
  const MDB_type_filter saved = own;
  own = MDB_type_filter{nullptr, 0, 1, nullptr};  // list every type
  auto* types = static_cast<uint16_t*>(TSK_mem_lock(cache->types));
  auto* masks = static_cast<uint32_t*>(TSK_mem_lock(cache->masks));
  auto* extras = static_cast<MDB_type_group*>(TSK_mem_lock(cache->extras));
  int listed = 0;
  int extra_count = 0;
  const int r = kListers[cls](ctx, types, cache->capacity, &listed, masks, extra_capacity != 0 ? extras : nullptr,
                              extra_capacity, &extra_count);
  TSK_mem_unlock(cache->types);
  TSK_mem_unlock(cache->masks);
  TSK_mem_unlock(cache->extras);
  own = saved;
  if (r != 0 || listed < 0 || listed > cache->capacity) return 1;
  cache->listed = static_cast<uint16_t>(listed);
  cache->extra_count = static_cast<int16_t>(extra_count);
  cache->map_index = ctx->map_index;
  cache->map_number = ctx->map_number;
  cache->level = ctx->level;
  cache->valid = true;
  return 0;
}

// Whether a listed type passes the filter: include filters look their types
// up in the list; exclude filters test every listed type (with each subtype
// its mask holds, above the class's classic range).
int passes(const MDB_type_filter& f, MDB_obj_class cls, const uint16_t* types, const uint32_t* masks,
           uint16_t listed) {
  if (f.mode != 0) {
    for (uint32_t i = 0; i < f.count; ++i) {
      const uint32_t wanted = f.subtypes != nullptr ? f.subtypes[i] : MDB_ALL_SUBTYPES;
      const int r = MDB_type_list_find(f.types[i], wanted, types, masks, listed, nullptr);
      if (r == 0) return 1;
      if (r == 1) return 0;
    }
    return 0;
  }
  const uint32_t threshold = cls == MDB_CLASS_AREAS ? 128 : cls == MDB_CLASS_LINES ? 64 : 0;
  for (uint32_t j = 0; j < listed; ++j) {
    if (types[j] < threshold || masks == nullptr) {
      if (MDB_type_filter_test(&f, types[j], 0)) return 1;
      continue;
    }
    for (uint32_t s = 0; s < 32; ++s)
      if (((masks[j] >> s) & 1) && MDB_type_filter_test(&f, types[j], s)) return 1;
  }
  return 0;
}

// One map's run of category ids and its masks.
struct Run {
  const uint16_t* ids;        // null: the map has no ids
  const uint32_t* masks;
  uint32_t length;
};

// Reads the runs of a category block map by map, checking every run and its
// masks against the block's lengths.
struct RunReader {
  const MDB_category_block& blk;
  uint32_t id_at = 0;
  uint32_t mask_at = 0;
  Run previous{nullptr, nullptr, 0};

  // The next map's run; false when the block's data ends before it.
  bool next(Run* out) {
    if (blk.ids == nullptr || id_at >= blk.id_count) return false;
    const uint16_t first = blk.ids[id_at];
    Run run{nullptr, nullptr, 0};
    if (first == 0xFFFF) {
      ++id_at;
    } else if (first == 0xFFFE) {
      ++id_at;
      run.ids = previous.ids;
      run.length = previous.length;
    } else {
      uint32_t end = id_at;
      while (end < blk.id_count && !(blk.ids[end] & 0x8000)) ++end;
      if (end >= blk.id_count) return false;  // a run without its last entry
      run.ids = blk.ids + id_at;
      run.length = end + 1 - id_at;
      id_at = end + 1;
    }
    if (run.ids != nullptr) {
      if (blk.masks == nullptr || run.length > blk.mask_count - mask_at) return false;
      run.masks = blk.masks + mask_at;
      mask_at += run.length;
    }
    previous = run;
    *out = run;
    return true;
  }
};

// The caller's id table: ids claim the first free slot, masks are ored in.
struct Collector {
  uint16_t* ids;
  uint32_t* masks;
  uint32_t capacity;
  uint32_t* count;
  bool full = false;

  void add(const Run& run) {
    for (uint32_t i = 0; i < run.length; ++i) {
      const uint16_t id = run.ids[i] & 0x7FFF;
      uint32_t slot = 0;
      while (slot < capacity && ids[slot] != id && ids[slot] != MDB_CATEGORY_FREE) ++slot;
      if (slot == capacity) {
        full = true;
        continue;
      }
      if (ids[slot] == MDB_CATEGORY_FREE) {
        ids[slot] = id;
        ++*count;
      }
      masks[slot] |= run.masks[i];
    }
  }
};

}  // namespace

int MDB_type_filter_test(const MDB_type_filter* filter, uint32_t type, uint32_t subtype) {
  if (filter == nullptr) return 1;
  if (filter->count == 0) return filter->types == nullptr || filter->mode == 0 ? 1 : 0;
  uint32_t i = 0;
  while (i < filter->count && filter->types[i] != type) ++i;
  const bool present = i < filter->count;
  if (filter->mode != 0) {
    if (!present) return 0;
    if (filter->subtypes != nullptr && filter->subtypes[i] != MDB_ALL_SUBTYPES &&
        !mask_bit(filter->subtypes[i], subtype))
      return 0;
    return 1;
  }
  if (!present) return 1;
  if (filter->subtypes == nullptr) return 0;
  return mask_bit(filter->subtypes[i], subtype) ? 0 : 1;
}

int MDB_type_list_find(uint32_t type, uint32_t wanted, const uint16_t* list, const uint32_t* masks, uint32_t count,
                       uint32_t* index) {
  if (list == nullptr) return 1;
  if (count == 0) return 3;
  FindKey key{type, list};
  int32_t first = 0;
  const int32_t n = UTL_bsearch_range(compare_type, &key, 0, static_cast<int32_t>(count) - 1, &first);
  if (n == 0) return 3;
  if (masks != nullptr && (masks[first] & wanted) == 0) return 3;
  if (index != nullptr) *index = static_cast<uint32_t>(first);
  return 0;
}

int MDB_map_has_filtered_type(MDB_map_ctx* ctx, MDB_type_filter* filter, const MDB_tre_table* table,
                              const MDB_tre_table* ext_table, uint8_t extra_capacity, MDB_type_list_cache* cache) {
  if (ctx == nullptr || ctx->map_number == 0 || !MDB_subfile_is_open(ctx->tre.ptr, ctx->tre.mode)) return 0;
  int cls = -1;
  for (int k : {MDB_CLASS_POINTS, MDB_CLASS_LINES, MDB_CLASS_AREAS})
    if (table == &MDB_type_table_of(ctx, static_cast<MDB_obj_class>(k))) cls = k;
  if (cls < 0 || ext_table == nullptr || filter == nullptr || cache == nullptr) return 1;
  if (filter->count == 0) return 1;
  if (table_absent(*table) && table_absent(*ext_table)) return 1;

  const MDB_type_filter wanted = *filter;  // the lister's filter may be this one
  if (!cache_fits(*cache, *ctx)) {
    const int r = rebuild(ctx, static_cast<MDB_obj_class>(cls), *table, *ext_table, extra_capacity, cache);
    if (r != 0) return r < 0 ? 0 : 1;
  }
  const auto* types = static_cast<const uint16_t*>(TSK_mem_lock(cache->types));
  const auto* masks = static_cast<const uint32_t*>(TSK_mem_lock(cache->masks));
  const int answer = passes(wanted, static_cast<MDB_obj_class>(cls), types, masks, cache->listed);
  TSK_mem_unlock(cache->types);
  TSK_mem_unlock(cache->masks);
  return answer;
}

void MDB_type_list_cache_free(MDB_type_list_cache* cache) {
  TSK_mem_free(&cache->types);
  TSK_mem_free(&cache->masks);
  TSK_mem_free(&cache->extras);
  *cache = MDB_type_list_cache{};
}

int MDB_collect_categories_near(GEO_pos_semi position, int32_t half, uint16_t* ids, uint32_t* masks,
                                uint32_t* count) {
  const uint32_t capacity = *count;
  *count = 0;
  for (uint32_t i = 0; i < capacity; ++i) {
    ids[i] = MDB_CATEGORY_FREE;
    masks[i] = 0;
  }
  const bool every_map = half == MDB_EVERY_MAP;
  MDB_rect box{};
  if (!every_map) {
    int32_t c = MPM_cos_q31(position.latitude);
    if (c == 0) c = 1;
    box = MDB_rect_around_point(position, half, c);
  }
  const bool lists_complete = MDB_map_list_state() == 2;

  Collector col{ids, masks, capacity, count};
  for (int product = 0; product < MDB_MAP_PRODUCTS && !col.full; ++product) {
    MDB_category_block blk{};
    for (uint32_t n = 0; !col.full && MDB_get_category_block(product, n, &blk); ++n) {
      RunReader runs{blk};
      for (uint32_t k = 0; k < blk.map_count && !col.full; ++k) {
        Run run;
        if (!runs.next(&run)) break;  // the block's lists end early
        if (run.ids == nullptr) continue;
        const uint32_t flags = k < blk.flag_count ? blk.map_flags[k] : 0;
        bool takes_part = every_map;
        if (!takes_part && !(!(flags & 0x80000000u) && lists_complete))
          takes_part = MDB_rects_overlap(blk.bounds[k], box);
        if (takes_part) col.add(run);
      }
    }
  }
  return col.full ? 2 : 0;
}
