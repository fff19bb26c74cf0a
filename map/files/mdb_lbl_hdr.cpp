// The LBL header reader: label data, the sections of places, points, index
// and word tables, the code page and the sort ids. The header is made of
// pieces in a fixed order; a piece exists only when the header length
// reaches past its last byte, and then so do all pieces before it.
#include "map/files/mdb_hdr_local.h"
#include "map/files/mdb_sub_hdr.h"

namespace {

using mdb_hdr::count_of;
using mdb_hdr::u16;
using mdb_hdr::u32;
using mdb_hdr::u8;

constexpr uint32_t kFirstRead = 14;
constexpr uint32_t kMaxHeader = 498;   // the last piece ends at byte 497
constexpr uint16_t kDefaultCodePage = 1252;

// The last byte of each piece, in header order.
constexpr uint32_t kPieceEnds[] = {30,  44,  58,  72,  86,  99,  113, 127, 141, 155, 169, 191,
                                   195, 207, 221, 235, 249, 263, 277, 291, 305, 319, 333, 345,
                                   359, 373, 387, 409, 421, 433, 445, 457, 471, 485, 497};

// Whether the piece that ends at byte `last` is part of the header.
struct Pieces {
  uint32_t length;
  bool has(uint32_t last) const { return length > last; }
};

// A section given by offset, size and record size, with its count.
void sized(const uint8_t* h, uint32_t at, MDB_lbl_section* s) {
  s->offset = u32(h, at);
  s->size = u32(h, at + 4);
  s->rec_size = u16(h, at + 8);
  s->count = count_of(s->size, s->rec_size);
}

// A section of 14 bytes: offset, size, 16-bit record size, 32-bit word.
void sized_word(const uint8_t* h, uint32_t at, MDB_lbl_section* s) {
  sized(h, at, s);
  s->word = u32(h, at + 10);
}

void words(const uint8_t* h, uint32_t at, uint32_t* out, int n) {
  for (int i = 0; i < n; ++i) out[i] = u32(h, at + 4 * i);
}

void store(const uint8_t* h, Pieces p, MDB_lbl_block* b) {
  MDB_lbl_section* s = b->sect;
  if (!p.has(30)) return;
  s[1].offset = u32(h, 21);
  s[1].size = u32(h, 25);
  b->offset_shift = u8(h, 29);
  b->encoding = u8(h, 30);
  if (!p.has(44)) return;
  sized(h, 31, &s[2]);
  b->flags |= static_cast<uint8_t>((u8(h, 41) & 3) << 3);
  if (!p.has(58)) return;
  sized(h, 45, &s[3]);
  b->flags |= static_cast<uint8_t>((u8(h, 55) & 1) << 2);
  if (!p.has(72)) return;
  sized(h, 59, &s[4]);
  b->flags |= u8(h, 69) & 1;
  if (!(u8(h, 72) & 0x80)) b->flags |= MDB_LBL_FLAG_S4_CLEAR7;
  if (!p.has(86)) return;
  sized(h, 73, &s[5]);
  if (!p.has(99)) return;
  s[6].offset = u32(h, 87);
  s[6].size = u32(h, 91);
  b->point_shift = u8(h, 95);
  b->point_mask = u32(h, 96);
  s[6].word = b->point_mask;
  static constexpr uint32_t kCounted[] = {100, 114, 128};  // sections 7, 8, 9
  for (int i = 0; i < 3; ++i) {
    if (!p.has(kCounted[i] + 13)) return;
    sized(h, kCounted[i], &s[7 + i]);
  }
  if (!p.has(155)) return;
  sized(h, 142, &s[10]);
  s[10].word = u32(h, 152);
  if (!p.has(169)) return;
  sized(h, 156, &s[11]);
  if (!p.has(191)) return;
  b->code_page = u16(h, 170);
  b->sort_id1 = u16(h, 172);
  b->sort_id2 = u16(h, 174);
  words(h, 176, b->hdr176, 4);
  if (!p.has(195)) return;
  b->hdr192 = u32(h, 192);
  if (!p.has(207)) return;
  words(h, 196, b->hdr196, 3);
  if (!p.has(221)) return;
  sized_word(h, 208, &s[12]);
  if (!p.has(235)) return;
  s[13].offset = u32(h, 222);
  s[13].size = u32(h, 226);
  b->s13_bytes[0] = u8(h, 234);
  b->s13_bytes[1] = u8(h, 235);
  for (int k = 14; k <= 20; ++k) {
    const uint32_t at = 236 + 14 * uint32_t(k - 14);
    if (!p.has(at + 13)) return;
    sized_word(h, at, &s[k]);
  }
  if (!p.has(345)) return;
  words(h, 334, b->hdr334, 3);
  for (int k = 21; k <= 23; ++k) {
    const uint32_t at = 346 + 14 * uint32_t(k - 21);
    if (!p.has(at + 13)) return;
    sized_word(h, at, &s[k]);
  }
  if (!p.has(409)) return;
  sized(h, 388, &s[24]);
  words(h, 398, b->s24_words, 3);
  s[24].word = b->s24_words[0];
  for (int g = 0; g < 4; ++g) {
    const uint32_t at = 410 + 12 * uint32_t(g);
    if (!p.has(at + 11)) return;
    words(h, at, b->hdr410[g], 3);
  }
  for (int k = 25; k <= 26; ++k) {
    const uint32_t at = 458 + 14 * uint32_t(k - 25);
    if (!p.has(at + 13)) return;
    sized_word(h, at, &s[k]);
  }
  if (!p.has(497)) return;
  words(h, 486, b->hdr486, 3);
}

}  // namespace

int MDB_read_lbl_header(MDB_map_ctx* ctx) {
  ctx->lbl_hdr = MDB_lbl_block{};
  ctx->lbl_hdr.code_page = kDefaultCodePage;
  TSK_mem_free(&ctx->word_table);
  TSK_mem_free(&ctx->ext_word_table);

  MDB_subfile_release(&ctx->lbl);
  int rc = MDB_open_subfile(&ctx->lbl, ctx->name, ".LBL", ctx->map_index, &ctx->lbl_base);
  if (rc != 0) return rc;
  uint8_t h[kMaxHeader] = {};
  rc = mdb_hdr::read_at(ctx->lbl, ctx->lbl_base, h, kFirstRead);
  if (rc != 0) return rc;
  if (!mdb_hdr::common_ok(h, "LBL", 1)) return 1;
  const uint32_t length = u16(h, mdb_hdr::kLength);
  // The pieces lie back to back from offset 21: read them in one go up to
  // the end of the last piece the header holds.
  uint32_t last = 0;
  for (uint32_t end : kPieceEnds)
    if (length > end) last = end;
  if (last > 0) {
    rc = mdb_hdr::read_at(ctx->lbl, uint64_t(ctx->lbl_base) + 21, h + 21, last + 1 - 21);
    if (rc != 0) return rc;
  }
  MDB_lbl_block b{};
  store(h, Pieces{length}, &b);
  if (b.code_page == 0) b.code_page = kDefaultCodePage;
  ctx->lbl_hdr = b;
  return 0;
}
