// The RGN header reader: the object data section, the three extended object
// sections, section 5 and the optional header extension.
#include <algorithm>

#include "map/files/mdb_hdr_local.h"
#include "map/files/mdb_sub_hdr.h"

namespace {

using mdb_hdr::u16;
using mdb_hdr::u32;

// Header bytes taken at most: 125 covers section 5's three words at 113 + 12, and bytes past a
// shorter header stay zero in the buffer.
constexpr uint32_t kMaxHeader = 125;
// The three sections sit at 29, 57 and 85; the third ends at 85 + 28 = 113, where section 5
// begins.
constexpr uint32_t kExtSections = 29;   // three sections of seven words, 28 bytes apart
constexpr uint32_t kSection5 = 113;
constexpr uint32_t kExtensionRead = 14;

}  // namespace

int MDB_read_rgn_header(MDB_map_ctx* ctx) {
  // Any previously open RGN sub-file is released before the new one opens, so a failure below
  // leaves the context with no RGN open.
  MDB_subfile_release(&ctx->rgn);
  int rc = MDB_open_subfile(&ctx->rgn, ctx->name, ".RGN", ctx->map_index, &ctx->rgn_base);
  if (rc != 0) return rc;
  uint8_t len_bytes[2];
  rc = mdb_hdr::read_at(ctx->rgn, ctx->rgn_base, len_bytes, 2);
  if (rc != 0) return rc;
  const uint32_t length = u16(len_bytes, 0);
  const uint32_t n = std::min(length, kMaxHeader);
  if (n < mdb_hdr::kFormat + 2) return 1;
  uint8_t h[kMaxHeader] = {};
  rc = mdb_hdr::read_at(ctx->rgn, ctx->rgn_base, h, n);
  if (rc != 0) return rc;
  if (!mdb_hdr::common_ok(h, "RGN", 1)) return 1;

  // Blocks cached from the previous section 5 and the object readers' state would point into the
  // old sub-file, so they go before the new header is published.
  for (int i = 0; i < 4; ++i) {
    TSK_mem_free(&ctx->geom[i]);
    ctx->geom_in_use[i] = 0;
  }
  TSK_mem_free(&ctx->obj_state);
  TSK_mem_free(&ctx->ext_state);
  ctx->rgn_reader = nullptr;
  ctx->rgn_reader_word = 0;

  MDB_rgn_block r{};
  r.data_offset = u32(h, 21);
  r.data_size = u32(h, 25);
  // A header of 105 to 112 bytes still reads the third section's words up to byte 113; those past
  // the read length come out 0.
  if (length >= 105) {
    for (int s = 0; s < 3; ++s) {
      const uint32_t at = kExtSections + 28 * s;
      r.ext[s].offset = u32(h, at);
      r.ext[s].size = u32(h, at + 4);
      for (int w = 0; w < 5; ++w) r.ext[s].words[w] = u32(h, at + 8 + 4 * w);
    }
  }
  if (length >= kSection5) {
    r.s5_offset = u32(h, kSection5);
    r.s5_size = u32(h, kSection5 + 4);
    r.flags = u32(h, kSection5 + 8);
  }
  // Sections the header is too short to hold stay 0; an s5_size of 0 makes MDB_rgn_block_locate
  // answer 3.
  ctx->rgn_hdr = r;

  // Flag bit 0: an extension follows the header at rgn_base + length, with its own 2-byte length;
  // at most 14 bytes are read, and words past a shorter extension stay 0.
  if (r.flags & 1) {
    // The flags came from a header this reader took whole only when length fits in the buffer.
    if (length > kMaxHeader) return 1;
    const uint64_t at = uint64_t(ctx->rgn_base) + length;
    rc = mdb_hdr::read_at(ctx->rgn, at, len_bytes, 2);
    if (rc != 0) return rc;
    uint8_t ext[kExtensionRead] = {};
    const uint32_t m = std::min<uint32_t>(u16(len_bytes, 0), kExtensionRead);
    if (m > 0) {
      rc = mdb_hdr::read_at(ctx->rgn, at, ext, m);
      if (rc != 0) return rc;
    }
    ctx->rgn_ext[0] = u32(ext, 2);
    ctx->rgn_ext[1] = u32(ext, 6);
    ctx->rgn_ext[2] = u32(ext, 10);
  }
  return 0;
}
