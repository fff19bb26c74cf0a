// Length-prefixed blocks of the RGN sub-file: single blocks at an offset,
// the fill byte of label entries, and the numbered block list of RGN
// section 5 with the context's cache of its first blocks. Also the read
// helpers the other RGN list readers share.
//
// Cache slots: context handle geom[n] with its flag geom_in_use[n] for block
// n below MDB_RGN_CACHED_BLOCKS. The flag is set while the block loads and
// cleared when it is complete, so a load that was cut off (task exit) is
// found and done again. The context's last handle slot holds the object
// readers' working state and is not part of the cache.
#include <cstring>

#include "map/files/mdb_hdr_local.h"
#include "map/files/mdb_rgn_lists.h"
#include "map/files/mdb_rgn_lists_local.h"

namespace mdb_rgnl {

int read(const MDB_map_ctx* ctx, int64_t offset, void* out, uint32_t n) {
  if (offset < 0) return 1;
  return mdb_hdr::read_at(ctx->rgn, static_cast<uint64_t>(offset), out, n);
}

int read_varlen(const MDB_map_ctx* ctx, int64_t offset, uint32_t* value, uint32_t* size) {
  uint8_t b[4] = {};
  if (const int rc = read(ctx, offset, b, 1)) return rc;
  uint32_t n = 4;
  if (b[0] & 1) n = 1;
  else if (b[0] & 2) n = 2;
  else if (b[0] & 4) n = 3;
  if (n > 1) {
    if (const int rc = read(ctx, offset + 1, b + 1, n - 1)) return rc;
  }
  switch (n) {
    case 1: *value = b[0] >> 1; break;
    case 2: *value = (b[0] >> 2) | uint32_t(b[1]) << 6; break;
    case 3: *value = (b[0] >> 3) | uint32_t(b[1]) << 5 | uint32_t(b[2]) << 13; break;
    default: *value = (b[0] >> 3) | uint32_t(b[1]) << 5 | uint32_t(b[2]) << 13 | uint32_t(b[3]) << 21; break;
  }
  *size = n;
  return 0;
}

uint32_t le(const uint8_t* b, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < n && i < 4; ++i) v |= uint32_t(b[i]) << (8 * i);
  return v;
}

}  // namespace mdb_rgnl

namespace {

constexpr int64_t kMaxOffset = 0x7FFFFFFF;

// The fill value of the extended point section: word 2 of its descriptor.
constexpr int kPointSection = 2;

}  // namespace

int MDB_rgn_varlen_block(MDB_map_ctx* ctx, int32_t offset, MDB_rgn_span* out) {
  if (ctx == nullptr || out == nullptr) return 1;
  uint32_t length = 0, size = 0;
  if (const int rc = mdb_rgnl::read_varlen(ctx, offset, &length, &size)) return rc;
  const int64_t start = int64_t(offset) + size;
  const int64_t end = start + length;
  if (end > kMaxOffset) return 1;
  out->start = length == 0 ? -1 : static_cast<int32_t>(start);
  out->end = static_cast<int32_t>(end);
  return 0;
}

int MDB_read_fill_byte(MDB_map_ctx* ctx, MDB_label_entry* entry, const MDB_rgn_span* block) {
  if (ctx == nullptr || entry == nullptr) return 1;
  if (entry->fill != MDB_LABEL_FILL) return 0;
  entry->fill = static_cast<uint8_t>(ctx->rgn_hdr.ext[kPointSection].words[0]);
  if (block != nullptr && block->start >= 0 && block->end > block->start) {
    uint8_t b = 0;
    if (const int rc = mdb_rgnl::read(ctx, block->start, &b, 1)) return rc;
    entry->fill = b;
  }
  return 0;
}

int MDB_rgn_block_locate(MDB_map_ctx* ctx, uint32_t n, uint32_t* size, uint32_t* offset) {
  if (ctx == nullptr || size == nullptr || offset == nullptr) return 1;
  const int64_t end = int64_t(ctx->rgn_hdr.s5_offset) + ctx->rgn_hdr.s5_size;
  int64_t pos = ctx->rgn_hdr.s5_offset;
  // Every block takes at least its one-byte prefix, so the walk ends at the
  // list's end whatever the lengths say.
  for (uint32_t i = 0;; ++i) {
    if (ctx->rgn_hdr.s5_size == 0 || pos >= end) return 3;
    uint32_t length = 0, prefix = 0;
    if (const int rc = mdb_rgnl::read_varlen(ctx, pos, &length, &prefix)) return rc;
    const int64_t total = int64_t(prefix) + length;
    if (i == n) {
      if (pos + total > end || pos + total > kMaxOffset) return 1;
      *offset = static_cast<uint32_t>(pos);
      *size = static_cast<uint32_t>(total);
      return 0;
    }
    pos += total;
  }
}

int MDB_rgn_block_load(MDB_map_ctx* ctx, uint32_t n, TSK_mem_handle* handle, bool global) {
  if (ctx == nullptr || handle == nullptr) return 1;
  *handle = nullptr;
  uint32_t size = 0, offset = 0;
  if (const int rc = MDB_rgn_block_locate(ctx, n, &size, &offset)) return rc;
  // The block's last byte must be there before its size is allocated: a
  // length from damaged data must not ask for memory the sub-file cannot
  // fill.
  uint8_t last = 0;
  if (const int rc = mdb_rgnl::read(ctx, int64_t(offset) + size - 1, &last, 1)) return rc;
  // The handle goes to its place at once, so that a load cut short leaves
  // it where the cache finds it.
  TSK_mem_alloc(size, TSK_MEM_MAY_FAIL | (global ? uint32_t{TSK_MEM_GLOBAL} : 0u), handle);
  // Memory short: the allocator may hand out less than asked for.
  void* data = TSK_mem_lock(*handle);
  if (data == nullptr || TSK_mem_size(*handle) < size) {
    TSK_mem_free(handle);
    return 2;
  }
  if (const int rc = mdb_rgnl::read(ctx, offset, data, size)) {
    TSK_mem_free(handle);
    return rc;
  }
  return 0;
}

int MDB_rgn_block_get(MDB_map_ctx* ctx, uint32_t n, bool* cached, TSK_mem_handle* handle) {
  if (ctx == nullptr || cached == nullptr || handle == nullptr) return 1;
  *handle = nullptr;
  *cached = false;
  if (n >= MDB_RGN_CACHED_BLOCKS) return MDB_rgn_block_load(ctx, n, handle, false);

  if (ctx->geom[n] != nullptr && ctx->geom_in_use[n] != 0) TSK_mem_free(&ctx->geom[n]);
  if (ctx->geom[n] == nullptr) {
    ctx->geom_in_use[n] = 1;
    const int rc = MDB_rgn_block_load(ctx, n, &ctx->geom[n], true);
    ctx->geom_in_use[n] = 0;
    if (rc != 0) return rc;
  }
  *cached = true;
  *handle = ctx->geom[n];
  return 0;
}
