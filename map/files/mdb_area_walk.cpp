// The walk over the areas of the view window, and the walk over the
// subdivisions of a level that lie in the view (see mdb_poly.h).
//
// The area walk word (an object id) moves through three states:
//   subdivision 0                -> the next subdivision of the level in view
//   subdivision s, index i > 0   -> decode area i of s, then i + 1, or index
//                                   0 once s's stream has reached its end
//   level exhausted              -> classic pass over: start the extended
//                                   pass (bit 15) when the map has extended
//                                   areas, else the walk ends (3)
// The subdivision walk keeps per level the subdivision it stands on and
// moves a level on by taking the next sibling, or the parent's next
// subdivision and its first child.
#include <algorithm>
#include <iterator>

#include "map/files/mdb_poly.h"
#include "map/files/mdb_rect.h"
#include "map/files/mdb_subdiv.h"
#include "map/files/mdb_type_filter.h"

namespace {

constexpr int kAreaWord = 2;          // walk word of the area class
constexpr uint32_t kExtAreasFlag = 1; // extended-offset flag word: the map has extended areas
constexpr int kGroupRoom = 256;

// The subdivision numbers of level z: [first, last]; false when absent.
bool level_range(const MDB_map_ctx* ctx, int z, uint32_t* first, uint32_t* last) {
  const MDB_tre_block& t = ctx->tre_hdr;
  if (z < 0 || z >= MDB_LEVELS || t.first_subdiv[z] == 0) return false;
  *first = t.first_subdiv[z];
  uint32_t next = uint32_t(t.subdiv_count) + 1;
  for (int below = z - 1; below >= 0; --below) {
    if (t.first_subdiv[below] != 0) {
      next = t.first_subdiv[below];
      break;
    }
  }
  if (next <= *first) return false;
  *last = next - 1;
  return true;
}

// The next level above z that has subdivisions, -1 when none.
int parent_level(const MDB_map_ctx* ctx, int z) {
  for (int up = z + 1; up < MDB_LEVELS && up <= ctx->tre_hdr.max_level; ++up)
    if (ctx->tre_hdr.first_subdiv[up] != 0) return up;
  return -1;
}

bool rect_in_rect(const MDB_rect& inner, const MDB_rect& outer) {
  return inner.north <= outer.north && inner.south >= outer.south && MDB_lon_in_span(outer, inner.west) &&
         MDB_lon_in_span(outer, inner.east) &&
         uint32_t(inner.east) - uint32_t(inner.west) <= uint32_t(outer.east) - uint32_t(outer.west);
}

// Moves level z on to its next subdivision in the view; `filtered` applies
// the walk's type mask (only at the level walked, since a parent's own mask
// says nothing of its children).
int next_at(MDB_map_ctx* ctx, int z, bool filtered) {
  MDB_obj_state* st = MDB_obj_state_of(ctx);
  uint32_t first = 0, last = 0;
  if (!level_range(ctx, z, &first, &last)) return 3;
  const int parent = parent_level(ctx, z);
  const uint32_t mask = st->walk.type_mask;
  const auto& x = ctx->tre_hdr.ext_index;
  while (true) {
    uint32_t d = st->walk.level_subdiv[z];
    bool from_parent = false;
    if (d != 0) {
      if (st->sub.number != d) {
        if (const int rc = MDB_load_subdiv(ctx, d, false)) return rc;
      }
      if (st->sub.last_of_run || d >= last) from_parent = true;
    } else {
      from_parent = parent >= 0;
    }
    if (from_parent) {
      if (parent < 0) return 3;
      if (const int rc = next_at(ctx, parent, false)) return rc;
      const uint16_t child = st->sub.first_child;
      // A parent without children (or pointing outside this level) is
      // passed over.
      if (child < first || child > last) {
        st->walk.level_subdiv[z] = 0;
        continue;
      }
      d = child;
    } else {
      d = d == 0 ? first : d + 1;
      if (d > last) return 3;
    }
    st->walk.level_subdiv[z] = static_cast<uint16_t>(d);
    const bool masked = filtered && mask != 0 && x.count != 0 && d >= x.first_subdiv;
    if (const int rc = MDB_load_subdiv(ctx, d, masked)) return rc;
    const MDB_rect& b = st->sub.bounds;
    if (!MDB_rects_overlap(b, ctx->view)) continue;
    if (rect_in_rect(b, ctx->outer)) continue;
    if (masked && (st->sub.type_mask & mask) == 0) continue;
    return 0;
  }
}

// The context's area object-cache handles lent to the type-list cache.
struct LentCache {
  MDB_map_ctx* ctx;
  MDB_type_list_cache* cache;
  LentCache(MDB_map_ctx* c, MDB_type_list_cache* t) : ctx(c), cache(t) {
    cache->types = ctx->obj_cache[MDB_CLASS_AREAS][0];
    cache->masks = ctx->obj_cache[MDB_CLASS_AREAS][1];
    cache->extras = ctx->obj_cache[MDB_CLASS_AREAS][2];
  }
  ~LentCache() {
    ctx->obj_cache[MDB_CLASS_AREAS][0] = cache->types;
    ctx->obj_cache[MDB_CLASS_AREAS][1] = cache->masks;
    ctx->obj_cache[MDB_CLASS_AREAS][2] = cache->extras;
  }
  LentCache(const LentCache&) = delete;
  LentCache& operator=(const LentCache&) = delete;
};

int step(MDB_map_ctx* ctx, MDB_object_rec* rec, uint16_t request, void* attrs) {
  MDB_obj_state* st = MDB_obj_state_of(ctx);
  uint32_t& word = st->walk.word[kAreaWord];
  ctx->filter = &ctx->filters[MDB_CLASS_AREAS];
  const MDB_tre_table& classic = MDB_type_table_of(ctx, MDB_CLASS_AREAS);
  if (word == 0 && classic.offset != 0 && classic.count == 0) word = MDB_OBJ_ID_EXT;

  while (true) {
    const bool ext = (word & MDB_OBJ_ID_EXT) != 0;
    if (MDB_obj_id_subdiv(word) == 0 || MDB_obj_id_index(word) == 0) {
      const int rc = MDB_next_view_subdiv(ctx, ctx->level);
      if (rc == 3) {
        if (!ext && (ctx->tre_hdr.ext_index.flags & kExtAreasFlag)) {
          MDB_walk_reset(ctx);
          word = MDB_OBJ_ID_EXT;
          continue;
        }
        return 3;
      }
      if (rc != 0) return rc;
      const MDB_subdiv_state& sub = st->sub;
      if (!ext) {
        if (!(sub.kinds & MDB_KIND_AREAS)) {
          word = 0;
          continue;
        }
      } else {
        if (!sub.ext_read) {
          if (const int e = MDB_read_subdiv_ext_offsets(ctx, sub.number); e != 0 && e != 1) return e;
        }
        if (sub.ext_size[MDB_EXT_AREAS] == 0) {
          word = MDB_OBJ_ID_EXT;
          continue;
        }
      }
      word = MDB_obj_id_make(sub.number, 1, ext ? MDB_OBJ_ID_EXT : 0);
    }

    const uint16_t index = MDB_obj_id_index(word);
    rec->id = word;
    const int rc = MDB_decode_area(ctx, rec, request, attrs);
    if (rc != 0 && rc != 3) return rc;
    const MDB_stream& s = st->streams[ext ? MDB_STREAM_EXT_AREAS : MDB_STREAM_AREAS];
    // The stream is used up, or the record was not consumed (nothing more
    // can be read from it): the next call moves to the next subdivision.
    const bool done = uint64_t(s.current) >= uint64_t(s.start) + s.size || s.index <= index ||
                      index >= MDB_OBJ_INDEX_MAX;
    word = done ? (word & ~MDB_OBJ_ID_INDEX_MASK) : MDB_obj_id_with_index(word, uint16_t(index + 1));
    if (rc == 3) continue;
    const MDB_rect bounds{rec->north, rec->east, rec->south, rec->west};
    if (!MDB_rects_overlap(bounds, ctx->view)) continue;
    if (MDB_rects_overlap(bounds, ctx->outer)) continue;
    return 0;
  }
}

}  // namespace

void MDB_walk_reset(MDB_map_ctx* ctx) {
  MDB_walk_state& w = MDB_obj_state_of(ctx)->walk;
  std::fill(std::begin(w.level_subdiv), std::end(w.level_subdiv), uint16_t(0));
  std::fill(std::begin(w.word), std::end(w.word), 0u);
}

int MDB_next_view_subdiv(MDB_map_ctx* ctx, uint8_t level) {
  int z = level;
  while (z < MDB_LEVELS && z <= ctx->tre_hdr.max_level && ctx->tre_hdr.first_subdiv[z] == 0) ++z;
  if (z >= MDB_LEVELS || z > ctx->tre_hdr.max_level) return 3;
  return next_at(ctx, z, true);
}

uint32_t MDB_walk_type_mask(MDB_map_ctx* ctx, const MDB_type_filter* filter) {
  const uint32_t flags = ctx->tre_hdr.ext_index.flags;
  if (!(flags & (1u << 10)) || filter == nullptr || filter->count == 0) return 0;
  MDB_type_group groups[kGroupRoom];
  uint16_t types[kGroupRoom];
  uint32_t mask = 0;
  const MDB_tre_table* tables[2] = {&MDB_type_table_of(ctx, MDB_CLASS_AREAS),
                                    &MDB_ext_type_table_of(ctx, MDB_CLASS_AREAS)};
  const MDB_type_table_form forms[2] = {{127, 0, false, (flags & (1u << 7)) != 0},
                                        {255, 128, true, (flags & (1u << 9)) != 0}};
  for (int k = 0; k < 2; ++k) {
    int listed = 0, grouped = 0;
    const int rc = MDB_read_type_table(ctx->tre, 0, types, kGroupRoom, &listed, nullptr, groups, kGroupRoom,
                                       &grouped, *tables[k], filter, forms[k]);
    if (rc == 2 || rc == 1) return 0xFFFFFFFF;  // unknown: skip nothing
    if (rc != 0 && rc != 3) return 0xFFFFFFFF;
    for (int g = 0; g < grouped; ++g)
      if (groups[g].group < 32) mask |= 1u << groups[g].group;
  }
  return mask;
}

int MDB_walk_areas(MDB_map_ctx* ctx, MDB_object_rec* rec, uint16_t request, void* attrs) {
  MDB_obj_state* st = MDB_obj_state_of(ctx);
  MDB_type_filter* filter = &ctx->filters[MDB_CLASS_AREAS];
  int has = 0;
  {
    LentCache lent(ctx, &st->area_types);
    has = MDB_map_has_filtered_type(ctx, filter, &MDB_type_table_of(ctx, MDB_CLASS_AREAS),
                                    &MDB_ext_type_table_of(ctx, MDB_CLASS_AREAS), kGroupRoom - 1, &st->area_types);
  }
  if (!has) {
    ctx->filter = nullptr;
    return 3;
  }
  const uint32_t mask = MDB_walk_type_mask(ctx, filter);
  MDB_walk_reset(ctx);
  st->walk.type_mask = mask;
  return MDB_walk_areas_step(ctx, rec, request, attrs);
}

int MDB_walk_areas_step(MDB_map_ctx* ctx, MDB_object_rec* rec, uint16_t request, void* attrs) {
  const int rc = step(ctx, rec, request, attrs);
  ctx->filter = nullptr;
  return rc;
}
