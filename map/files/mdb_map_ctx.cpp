// Opening and closing a map in an open-map context, and finding one sub-file
// of a map whether it is stored separately or as a section of the map's
// ".GMP" (see mdb_map_ctx.h for the states of a context).
#include "map/files/mdb_map_ctx.h"

#include <cstring>
#include <string>

#include "kernel/utl_bits.h"
#include "map/db/mdb_map_records.h"
#include "map/files/mdb_hdr_local.h"
#include "map/files/mdb_sub_hdr.h"
#include "map/files/mdb_tre_hdr.h"
#include "mapview/dem_open_intf.h"

namespace {

using mdb_hdr::u16;
using mdb_hdr::u32;

// Offsets of the ".GMP" header.
constexpr uint32_t kGmpFlags = 21;
constexpr uint32_t kGmpFixedEnd = 25;

// Where the ".GMP" header keeps the section pointer of the extension's kind;
// 0 for a kind that is never a section (the sort order, style files ...).
uint32_t gmp_pointer_offset(const char* extension) {
  const char* dot = std::strchr(extension, '.');
  const char* e = dot ? dot + 1 : extension;
  if (!e[0]) return 0;
  const char16_t a = UTL_char_upper(static_cast<unsigned char>(e[0]));
  const char16_t b = e[1] ? UTL_char_upper(static_cast<unsigned char>(e[1])) : u'\0';
  switch (a) {
    case u'T': return b == u'Y' ? 0 : 25;  // ".TYP" style files are never sections
    case u'R': return 29;
    case u'L': return 33;
    case u'N': return b == u'O' ? 41 : 37;
    case u'D': return 45;
    case u'M': return 49;
    default: return 0;
  }
}

// The file part of a map name: what follows its ':' (the product before it
// chooses the disk through the map record), else the whole name.
const char* file_part(const char* map_name) {
  const char* colon = std::strchr(map_name, ':');
  return colon ? colon + 1 : map_name;
}

// Copies at most 12 characters and terminates.
void copy_name(char (&dst)[13], const char* src) {
  std::memset(dst, 0, sizeof dst);
  if (!src) return;
  for (int i = 0; i < 12 && src[i]; ++i) dst[i] = src[i];
}

// Opens the sort order named by the context's sort name (like the map name,
// a product prefix up to ':' is left to the map record).
int open_sort(MDB_map_ctx* ctx) {
  const std::string name = std::string(file_part(ctx->sort_name)) + ".SRT";
  return MDB_open_srt(ctx, name.c_str());
}

// Opens the elevation sub-file when the map has one. A missing DEM, or one
// the elevation reader finds unusable (3), leaves the map without elevation.
int open_dem(MDB_map_ctx* ctx) {
  ctx->dem = MDB_dem_part{};
  if (MDB_open_subfile(&ctx->dem.file, ctx->name, ".DEM", ctx->map_index, &ctx->dem.base) != 0) {
    ctx->dem = MDB_dem_part{};
    return 0;
  }
  const int rc = DEM_read_header(ctx, 0);
  if (rc == 0) return 0;
  MDB_subfile_release(&ctx->dem.file);
  TSK_mem_free(&ctx->dem.state);
  ctx->dem = MDB_dem_part{};
  return rc == 3 ? 0 : rc;
}

}  // namespace

int MDB_subfile_release(MDB_subfile* sf) {
  int rc = 0;
  if (MDB_subfile_is_open(sf->ptr, sf->mode)) rc = MDB_subfile_close(sf);
  *sf = MDB_subfile{};
  return rc;
}

bool MDB_map_is_combined(int32_t map_index) {
  const MDB_map_record* r = MDB_get_map_record(map_index);
  return r && r->disk[MDB_KIND_LBL] == MDB_NO_DISK && r->disk[MDB_KIND_RGN] == MDB_NO_DISK;
}

int MDB_open_subfile(MDB_subfile* sf, const char* map_name, const char* extension, int32_t map_index,
                     uint32_t* base) {
  if (base) *base = 0;
  if (!sf || !map_name || !extension) return 1;
  const bool combined = MDB_map_is_combined(map_index);
  const std::string name = std::string(file_part(map_name)) + (combined ? ".GMP" : extension);
  *sf = MDB_subfile{};
  int rc = MDB_subfile_open(map_index, sf, name.c_str());
  if (rc != 0) {
    *sf = MDB_subfile{};
    return rc;
  }
  if (!combined) return 0;

  const uint32_t pointer = gmp_pointer_offset(extension);
  uint8_t hdr[kGmpFixedEnd] = {};
  rc = pointer ? mdb_hdr::read_at(*sf, 0, hdr, sizeof hdr) : 1;
  if (rc == 0) {
    const uint16_t length = u16(hdr, mdb_hdr::kLength);
    const bool format_ok = (u16(hdr, mdb_hdr::kFormat) & 0x7FFF) == 1;
    const bool flags_ok = (u32(hdr, kGmpFlags) & 7) <= 1;
    if (!format_ok || !flags_ok || pointer <= kGmpFlags || pointer >= length) {
      rc = 1;
    } else {
      uint8_t word[4];
      rc = mdb_hdr::read_at(*sf, pointer, word, 4);
      if (rc == 0 && u32(word, 0) == 0) rc = 1;  // the section is absent
      if (rc == 0 && base) *base = u32(word, 0);
    }
  }
  if (rc != 0) {
    if (base) *base = 0;
    MDB_subfile_release(sf);
  }
  return rc;
}

int MDB_open_map(MDB_map_ctx* ctx, const char* map_name, const char* sort_name, int32_t map_index) {
  // Close whatever the context still holds: buffers outlive their handles
  // when a remount has closed the handles underneath.
  MDB_close_map(ctx);
  *ctx = MDB_map_ctx{};
  copy_name(ctx->name, map_name);
  copy_name(ctx->sort_name, sort_name);
  ctx->map_index = map_index;

  uint32_t number = 0;
  int rc = MDB_read_tre_header(ctx, &number);
  if (rc == 0) rc = MDB_read_rgn_header(ctx);
  if (rc == 0) rc = MDB_read_lbl_header(ctx);
  if (rc == 0) {
    MDB_read_net_header(ctx);
    // Without NOD the map simply has no routing data.
    if (MDB_read_nod_header(&ctx->nod, ctx->name, map_index, nullptr, 0) == 0)
      ctx->tre_hdr.map_flags = (ctx->tre_hdr.map_flags & ~0x20u) | ((ctx->nod.flags >> 3) & 0x20u);
    if (ctx->sort_name[0]) rc = open_sort(ctx);
  }
  if (rc == 0) rc = open_dem(ctx);
  if (rc != 0) {
    MDB_close_map(ctx);
    return rc;
  }

  ctx->level = ctx->tre_hdr.min_level;
  for (MDB_type_filter& f : ctx->filters) f.mode = 1;
  ctx->view = MDB_rect{0x40000000, 0x7FFFFFFF, static_cast<int32_t>(0xC0000000), INT32_MIN};
  ctx->outer = *MDB_no_rect();
  ctx->map_number = number;
  for (int i = 0; i < 2; ++i) {
    ctx->callbacks[i] = nullptr;
    ctx->callback_words[i] = 0;
  }
  return 0;
}

int MDB_close_map(MDB_map_ctx* ctx) {
  ctx->map_number = 0;
  for (auto& per_class : ctx->obj_cache)
    for (TSK_mem_handle& h : per_class) TSK_mem_free(&h);

  MDB_subfile_release(&ctx->rgn);
  MDB_subfile_release(&ctx->lbl);
  MDB_subfile_release(&ctx->net);
  MDB_subfile_release(&ctx->net2);
  MDB_subfile_release(&ctx->nod.file[0]);
  MDB_subfile_release(&ctx->nod.file[1]);
  MDB_subfile_release(&ctx->srt.sf);
  MDB_subfile_release(&ctx->dem.file);

  for (int i = 0; i < 4; ++i) {
    TSK_mem_free(&ctx->geom[i]);
    ctx->geom_in_use[i] = 0;
  }
  TSK_mem_free(&ctx->obj_state);
  TSK_mem_free(&ctx->ext_state);
  TSK_mem_free(&ctx->word_table);
  TSK_mem_free(&ctx->ext_word_table);
  for (TSK_mem_handle& h : ctx->ptab) TSK_mem_free(&h);
  TSK_mem_free(&ctx->road_mem);
  ctx->srt = MDB_srt_ctx{};
  TSK_mem_free(&ctx->dem.state);

  ctx->rgn_reader = nullptr;
  ctx->rgn_reader_word = 0;
  ctx->nod.nodes = nullptr;

  return MDB_subfile_release(&ctx->tre);
}
