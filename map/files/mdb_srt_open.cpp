// Selecting a sort descriptor: the "KELVOR SRT" header with its two
// descriptor tables, the descriptors (id, version, code page, flags and the
// five tables), and loading one into a sort context. The same code reads a
// map's SRT sub-file and the built-in images.
#include <algorithm>
#include <cstring>

#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_srt_local.h"

namespace {

using mdb_srt::read_at;

// The header is read no further than byte 37, where the last field used (the second table's entry
// size at 0x23) ends.
constexpr uint32_t kHeaderMax = 37;
// Only the first 12 bytes of an entry are used: name position, name length and descriptor
// position. Larger entries are read up to 16 bytes and the rest is ignored.
constexpr uint32_t kEntryMax = 16;
// Covers every descriptor field that load reads; the last is the word at 88, which ends at byte
// 92.
constexpr uint32_t kDescMax = 92;

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The top byte is widened to uint32_t before the shift, so a high bit in p[3] does not land in an
// int's sign.
uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// For each descriptor table (index 0 and 1): its entry count, its file position and the size of
// one entry.
struct Header {
  uint16_t count[2];
  uint32_t pos[2];
  uint16_t entry_size[2];
};

// The file header: 0, or 1 when it is unreadable or no sort file.
int read_header(const MDB_srt_ctx* ctx, Header* h) {
  // The first two bytes give the header length, capped at 37. It must be at least 14 to hold the
  // signature and the format word. Bytes the length does not cover stay 0, so a 20-byte header
  // yields two tables with count 0.
  uint8_t buf[kHeaderMax] = {};
  if (!read_at(ctx, 0, buf, 2)) return 1;
  const uint32_t n = std::min<uint32_t>(u16(buf), kHeaderMax);
  if (n < 14 || !read_at(ctx, 0, buf, n)) return 1;
  if (std::memcmp(buf + 2, "KELVOR SRT", 10) != 0 || u16(buf + 12) != 1) return 1;
  h->count[0] = u16(buf + 0x15);
  h->pos[0] = u32(buf + 0x17);
  h->entry_size[0] = u16(buf + 0x1B);
  h->count[1] = u16(buf + 0x1D);
  h->pos[1] = u32(buf + 0x1F);
  h->entry_size[1] = u16(buf + 0x23);
  return 0;
}

struct Entry {
  uint32_t name_pos, name_len, desc_pos;
  uint8_t desc[kDescMax];
};

// Entry i of descriptor table t (0 or 1) and its descriptor.
int read_entry(const MDB_srt_ctx* ctx, const Header& h, int t, uint32_t i, Entry* e) {
  uint8_t buf[kEntryMax] = {};
  const uint32_t size = h.entry_size[t];
  // Computed in 64 bits and refused beyond 32 bits: with position 0x100, entry size 12 and i 3,
  // the entry lies at 0x124.
  const uint64_t pos = h.pos[t] + uint64_t(i) * size;
  if (pos > 0xFFFFFFFFu || !read_at(ctx, static_cast<uint32_t>(pos), buf, std::min(size, kEntryMax))) return 1;
  e->name_pos = u32(buf);
  e->name_len = u32(buf + 4);
  e->desc_pos = u32(buf + 8);
  // Zeroed so that fields past a short descriptor's length read as 0 in load.
  std::memset(e->desc, 0, sizeof e->desc);
  if (!read_at(ctx, e->desc_pos, e->desc, 2)) return 1;
  // The descriptor's own first two bytes hold its length, capped at 92. A length of 2 or less
  // needs no second read.
  const uint32_t len = std::min<uint32_t>(u16(e->desc), kDescMax);
  if (len > 2 && !read_at(ctx, e->desc_pos, e->desc, len)) return 1;
  return 0;
}

// Makes the descriptor the context's sort, keeping its data source.
void load(MDB_srt_ctx* ctx, const Entry& e) {
  // Each table position is stored relative to the descriptor's start: with the descriptor at 0x400
  // and 0x60 at offset 12, table 1 lies at 0x460.
  const uint8_t* d = e.desc;
  const uint32_t base = e.desc_pos;
  ctx->desc_pos = base;
  // A code page of 0 falls back to 1252.
  ctx->code_page = u16(d + 6) ? u16(d + 6) : 1252;
  ctx->flags = u32(d + 8);
  ctx->t1_pos = base + u32(d + 12);
  ctx->t1_size = u32(d + 16);
  ctx->t1_rec = u32(d + 20);
  ctx->reserved = u32(d + 24);
  ctx->t2_pos = base + u32(d + 28);
  ctx->t2_size = u32(d + 32);
  ctx->t2_rec = u32(d + 36);
  ctx->word40 = u32(d + 40);
  ctx->t3_pos = base + u32(d + 44);
  ctx->t3_size = u32(d + 48);
  ctx->first_page = u32(d + 52);
  ctx->last_page = u32(d + 56);
  ctx->t4_pos = base + u32(d + 60);
  ctx->t4_size = u32(d + 64);
  ctx->t4_rec = u32(d + 68);
  ctx->word72 = u32(d + 72);
  ctx->t5_pos = base + u32(d + 76);
  ctx->t5_size = u32(d + 80);
  ctx->t5_rec = u32(d + 84);
  ctx->word88 = u32(d + 88);
  ctx->name_pos = e.name_pos;
  ctx->name_len = e.name_len;
}

// Counts entries of both tables in order and stops at capacity; out may be null to count only. On
// a failed read *count stays 0.
int list_ids(const MDB_srt_ctx* ctx, MDB_srt_id* out, uint16_t capacity, uint16_t* count) {
  if (count) *count = 0;
  Header h;
  if (read_header(ctx, &h) != 0) return 1;
  uint16_t listed = 0;
  for (int t = 0; t < 2; ++t) {
    for (uint32_t i = 0; i < h.count[t] && listed < capacity; ++i) {
      Entry e;
      if (read_entry(ctx, h, t, i, &e) != 0) return 1;
      // Each descriptor has its id at offset 2 and its version at offset 4.
      if (out) out[listed] = {u16(e.desc + 2), u16(e.desc + 4)};
      ++listed;
    }
  }
  if (count) *count = listed;
  return 0;
}

}  // namespace

int MDB_open_srt(MDB_map_ctx* map, const char* file_name) {
  if (!map || !file_name) return 1;
  MDB_srt_ctx& srt = map->srt;
  // The context is reset before opening and again on failure, so a failed open leaves no sort
  // behind.
  srt = MDB_srt_ctx{};
  if (MDB_subfile_open(map->map_index, &srt.sf, file_name) != 0) {
    srt = MDB_srt_ctx{};
    return 1;
  }
  // The minimum version is the label header's second sort word with its top bit masked off.
  const int rc = MDB_srt_find_sort(&srt, map->lbl_hdr.sort_id1, map->lbl_hdr.sort_id2 & 0x7FFF);
  if (rc != 0) MDB_srt_close(&srt);
  return rc;
}

// Loads the first descriptor, table 0 before table 1, whose id matches and whose version is at
// least min_version. Answers 3 when none matches and 1 when the header or an entry cannot be read.
int MDB_srt_find_sort(MDB_srt_ctx* ctx, uint16_t id, uint16_t min_version) {
  if (!MDB_srt_has_data(ctx)) return 1;
  Header h;
  if (read_header(ctx, &h) != 0) return 1;
  for (int t = 0; t < 2; ++t) {
    for (uint32_t i = 0; i < h.count[t]; ++i) {
      Entry e;
      if (read_entry(ctx, h, t, i, &e) != 0) return 1;
      if (u16(e.desc + 2) == id && u16(e.desc + 4) >= min_version) {
        load(ctx, e);
        return 0;
      }
    }
  }
  return 3;
}

int MDB_srt_load_sort(MDB_srt_ctx* ctx, uint32_t index, int table) {
  // Tables are numbered 1 and 2 here but 0 and 1 inside. A table or index outside the range
  // answers 3.
  if (table != 1 && table != 2) return 3;
  Header h;
  if (read_header(ctx, &h) != 0) return 1;
  const int t = table - 1;
  if (index >= h.count[t]) return 3;
  Entry e;
  if (read_entry(ctx, h, t, index, &e) != 0) return 1;
  load(ctx, e);
  return 0;
}

int MDB_read_srt_header(void* handle, uint32_t mode, MDB_srt_id* out, uint16_t capacity, uint16_t* count) {
  // A temporary context over the caller's handle, used only for listing; no sort is loaded into
  // it.
  MDB_srt_ctx ctx{};
  ctx.sf.ptr = handle;
  ctx.sf.mode = mode;
  return list_ids(&ctx, out, capacity, count);
}

int MDB_read_srt_header_image(const uint8_t* image, uint32_t size, MDB_srt_id* out, uint16_t capacity,
                              uint16_t* count) {
  MDB_srt_ctx ctx{};
  ctx.image = image;
  ctx.image_size = size;
  return list_ids(&ctx, out, capacity, count);
}

void MDB_srt_close(MDB_srt_ctx* ctx) {
  if (!ctx) return;
  // Closes the sub-file only when one is open, then zeroes the whole context.
  if (ctx->sf.ptr) MDB_subfile_close(&ctx->sf);
  *ctx = MDB_srt_ctx{};
}
