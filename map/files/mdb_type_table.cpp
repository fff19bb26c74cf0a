// The object-type lists of a level: the TRE type tables (one record per type
// and highest level, classic and extended) read into sorted type lists with
// subtype bitmaps and group entries (see mdb_subdiv.h).
#include <algorithm>

#include "map/files/mdb_hdr_local.h"
#include "map/files/mdb_subdiv.h"

namespace {

// Builds a level's list of object types for one class (lines, areas or points) from the TRE
// header's classic and extended type tables. list_class reads the classic table first and appends
// the extended table's results after it; MDB_read_type_table does the record parsing, level
// filtering, subtype bitmaps and group entries. Each table's class-specific form (type mask, type
// offset, whether subtype and group bytes are present) comes from classic_form or ext_form.
// MDB_has_point_type reuses this path by swapping in a temporary point filter.
constexpr uint32_t kChunk = 240;  // records are read in chunks of about this many bytes

// Group-byte flags of the extended-offset flag word.
enum : uint32_t {
  kGroupLines = 1u << 6,
  kGroupAreas = 1u << 7,
  kGroupPoints = 1u << 8,
  kGroupExt = 1u << 9,
};

// Subtypes 32 and above get no bit in the 32-bit bitmap, so they add nothing; for example, subtype
// 5 gives 0x20.
uint32_t subtype_bit(uint32_t subtype) { return subtype < 32 ? 1u << subtype : 0; }

// The classic and extended forms of a class's tables.
MDB_type_table_form classic_form(const MDB_map_ctx* ctx, MDB_obj_class cls) {
  const uint32_t f = ctx->tre_hdr.ext_index.flags;
  switch (cls) {
    // Classic lines keep the low 6 bits of the type byte, and classic areas and points keep the
    // low 7. Only classic points carry a subtype byte, and each class tests its own group flag
    // bit.
    case MDB_CLASS_LINES: return {63, 0, false, (f & kGroupLines) != 0};
    case MDB_CLASS_AREAS: return {127, 0, false, (f & kGroupAreas) != 0};
    default: return {127, 0, true, (f & kGroupPoints) != 0};
  }
}

// Extended types add the class offset to the whole type byte, so lines fall in 64..319, areas in
// 128..383 and points in 256..511. These ranges lie past every classic type of the same class, and
// all three classes share one group flag.
MDB_type_table_form ext_form(const MDB_map_ctx* ctx, MDB_obj_class cls) {
  const bool group = (ctx->tre_hdr.ext_index.flags & kGroupExt) != 0;
  switch (cls) {
    case MDB_CLASS_LINES: return {255, 64, true, group};
    case MDB_CLASS_AREAS: return {255, 128, true, group};
    default: return {255, 256, true, group};
  }
}

// The header's type tables 1, 2 and 3 hold lines, areas and points.
int table_slot(MDB_obj_class cls) {
  switch (cls) {
    case MDB_CLASS_LINES: return 0;
    case MDB_CLASS_AREAS: return 1;
    default: return 2;
  }
}

// The extended table's types, bitmaps and groups are written after the classic ones. An absent
// extended table (3) counts as success. An error, a full list (2) or an absent classic table (3)
// returns before the extended table is read.
int list_class(MDB_map_ctx* ctx, MDB_obj_class cls, uint16_t* types, int capacity, int* count, uint32_t* bitmaps,
               MDB_type_group* groups, int group_capacity, int* group_count) {
  int listed = 0, grouped = 0;
  const MDB_type_filter* filter = &ctx->filters[cls];
  int rc = MDB_read_type_table(ctx->tre, ctx->level, types, capacity, &listed, bitmaps, groups, group_capacity,
                               &grouped, MDB_type_table_of(ctx, cls), filter, classic_form(ctx, cls));
  if (rc == 0) {
    int more = 0, more_groups = 0;
    rc = MDB_read_type_table(ctx->tre, ctx->level, types + listed, capacity - listed, &more,
                             bitmaps ? bitmaps + listed : nullptr, groups ? groups + grouped : nullptr,
                             group_capacity - grouped, &more_groups, MDB_ext_type_table_of(ctx, cls), filter,
                             ext_form(ctx, cls));
    listed += more;
    grouped += more_groups;
    if (rc == 3) rc = 0;
  }
  if (count) *count = listed;
  if (group_count) *group_count = grouped;
  return rc;
}

}  // namespace

// Tables 1, 2 and 3 of the header are indexed 0, 1 and 2 through table_slot.
const MDB_tre_table& MDB_type_table_of(const MDB_map_ctx* ctx, MDB_obj_class cls) {
  return ctx->tre_hdr.overview[table_slot(cls)];
}

const MDB_tre_table& MDB_ext_type_table_of(const MDB_map_ctx* ctx, MDB_obj_class cls) {
  return ctx->tre_hdr.ext_overview[table_slot(cls)];
}

int MDB_read_type_table(const MDB_subfile& tre, uint8_t level, uint16_t* types, int capacity, int* count,
                        uint32_t* bitmaps, MDB_type_group* groups, int group_capacity, int* group_count,
                        const MDB_tre_table& table, const MDB_type_filter* filter, const MDB_type_table_form& form) {
  *count = 0;
  if (group_count) *group_count = 0;
  // Return codes: 3 means the table is absent, an empty table gives 0, and a record too short for
  // the fields this form expects gives 1.
  if (table.offset == 0) return 3;
  const uint32_t rec = table.rec_size;
  // For example, classic points need type, level and subtype bytes, so need is 3; extended lines
  // with groups need 4.
  const uint32_t need = 2u + (form.has_subtype ? 1u : 0u) + (form.has_group ? 1u : 0u);
  if (table.count == 0) return 0;
  if (rec < need) return 1;

  int listed = 0, grouped = 0;
  bool any = false;
  int rc = 0;
  uint8_t buf[kChunk + 255];
  // With 4-byte records, each read covers 60 records (240 bytes). With 300-byte records, each read
  // covers one record and only its first need bytes. The extra 255 bytes of buf let a single
  // record of up to 240 bytes fit.
  const uint32_t per_chunk = std::max<uint32_t>(1, kChunk / rec);
  for (uint32_t i = 0; i < table.count && rc == 0;) {
    const uint32_t n = std::min<uint32_t>(per_chunk, table.count - i);
    const uint32_t bytes = n * rec;
    // Records larger than the chunk are read one at a time, only their fields.
    const uint32_t read = rec > kChunk ? need : bytes;
    rc = mdb_hdr::read_at(tre, uint64_t(table.offset) + uint64_t(i) * rec, buf, read);
    if (rc != 0) break;
    for (uint32_t j = 0; j < n; ++j) {
      const uint8_t* r = buf + j * rec;
      uint32_t at = 2;
      const uint16_t type = static_cast<uint16_t>((r[0] & form.mask) + form.offset);
      const uint8_t highest = r[1];
      const uint32_t subtype = form.has_subtype ? r[at++] : 0;
      const uint32_t group = form.has_group ? r[at++] : 0;
      // A record whose highest level is below the requested level is skipped, as is any type or
      // subtype the filter rejects.
      if (highest < level || !MDB_type_filter_test(filter, type, subtype)) continue;
      // A new entry is started only when the type differs from the last one listed. Types are
      // therefore unique only when a table keeps each type's records together. The any flag guards
      // the read of types[listed - 1] on the first entry.
      if (!any || types[listed - 1] != type) {
        if (listed >= capacity) {
          // 2 means the list is full; the types gathered so far are still returned through *count.
          rc = 2;
          break;
        }
        types[listed] = type;
        // Without a subtype byte, every subtype of the type counts. With a subtype byte, the
        // bitmap starts empty and collects one bit per record.
        if (bitmaps) bitmaps[listed] = form.has_subtype ? 0 : MDB_ALL_SUBTYPES;
        ++listed;
        any = true;
      }
      if (bitmaps) bitmaps[listed - 1] |= subtype_bit(subtype);
      // Group byte 0 means no group, and other values are stored one less (byte 3 becomes group
      // 2). A linear search merges subtype masks of entries with the same type and group.
      if (groups && group != 0) {
        const uint32_t bit = form.has_subtype ? subtype_bit(subtype) : MDB_ALL_SUBTYPES;
        const uint16_t g = static_cast<uint16_t>(group - 1);
        int e = 0;
        while (e < grouped && !(groups[e].type == type && groups[e].group == g)) ++e;
        if (e < grouped) {
          groups[e].mask |= bit;
        } else if (grouped < group_capacity) {
          groups[grouped++] = MDB_type_group{type, g, bit};
        } else {
          rc = 2;
          break;
        }
      }
    }
    i += n;
  }
  *count = listed;
  if (group_count) *group_count = grouped;
  return rc;
}

int MDB_list_area_types(MDB_map_ctx* ctx, uint16_t* types, int capacity, int* count, uint32_t* bitmaps,
                        MDB_type_group* groups, int group_capacity, int* group_count) {
  return list_class(ctx, MDB_CLASS_AREAS, types, capacity, count, bitmaps, groups, group_capacity, group_count);
}

int MDB_list_line_types(MDB_map_ctx* ctx, uint16_t* types, int capacity, int* count, uint32_t* bitmaps,
                        MDB_type_group* groups, int group_capacity, int* group_count) {
  return list_class(ctx, MDB_CLASS_LINES, types, capacity, count, bitmaps, groups, group_capacity, group_count);
}

int MDB_list_object_types(MDB_map_ctx* ctx, uint16_t* types, int capacity, int* count, uint32_t* bitmaps,
                          MDB_type_group* groups, int group_capacity, int* group_count) {
  return list_class(ctx, MDB_CLASS_POINTS, types, capacity, count, bitmaps, groups, group_capacity, group_count);
}

// Works like list_class for points, but on another context at the given level and with the given
// filter. It uses fixed forms without group bytes, so no groups are collected.
int MDB_list_point_types_at(const MDB_map_ctx* other, uint16_t* types, int capacity, int* count,
                            uint32_t* bitmaps, const MDB_type_filter* filter, uint8_t level) {
  int listed = 0;
  MDB_type_table_form classic{127, 0, true, false};
  int rc = MDB_read_type_table(other->tre, level, types, capacity, &listed, bitmaps, nullptr, 0, nullptr,
                               MDB_type_table_of(other, MDB_CLASS_POINTS), filter, classic);
  if (rc == 0) {
    int more = 0;
    MDB_type_table_form ext{255, 256, true, false};
    rc = MDB_read_type_table(other->tre, level, types + listed, capacity - listed, &more,
                             bitmaps ? bitmaps + listed : nullptr, nullptr, 0, nullptr,
                             MDB_ext_type_table_of(other, MDB_CLASS_POINTS), filter, ext);
    listed += more;
    if (rc == 3) rc = 0;
  }
  if (count) *count = listed;
  return rc;
}

bool MDB_has_point_type(MDB_map_ctx* ctx, const uint16_t* types, uint16_t count) {
  const MDB_tre_table& classic = MDB_type_table_of(ctx, MDB_CLASS_POINTS);
  const MDB_tre_table& ext = MDB_ext_type_table_of(ctx, MDB_CLASS_POINTS);
  if (classic.offset == 0 && ext.offset == 0) return false;
  if (types == nullptr || count == 0) return false;
  // The caller's point filter is replaced by the asked types and restored after one lookup with
  // capacity 1. A result of 2 means a second match did not fit, which still proves that one
  // exists.
  const MDB_type_filter saved = ctx->filters[MDB_CLASS_POINTS];
  ctx->filters[MDB_CLASS_POINTS] = MDB_type_filter{types, count, 1, nullptr};
  uint16_t found = 0;
  int listed = 0;
  const int rc = MDB_list_object_types(ctx, &found, 1, &listed, nullptr, nullptr, 0, nullptr);
  ctx->filters[MDB_CLASS_POINTS] = saved;
  return listed > 0 && (rc == 0 || rc == 2);
}
