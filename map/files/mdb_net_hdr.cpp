// The NET header reader: the road record sections, section 3 (or its
// replacement) and section 4, the NET flags completed from the feature bits,
// and the index of each TRE level among the levels present. A NET that is
// missing or unusable never fails the map: its fields stay 0.
#include <algorithm>

#include "map/files/mdb_hdr_local.h"
#include "map/files/mdb_sub_hdr.h"

namespace {

using mdb_hdr::count_of;
using mdb_hdr::u16;
using mdb_hdr::u32;
using mdb_hdr::u8;

constexpr uint32_t kMaxHeader = 100;

// NET flags added for each feature bit 5..13 (bits 14-16 add nothing).
uint32_t flags_for_feature(int bit) {
  switch (bit) {
    case 6: return 0x400010;
    case 11: case 12: case 13: return 0x4000000;
    case 5: case 7: case 8: case 9: case 10: return 0x442010;
    default: return 0;
  }
}

void store(const uint8_t* h, uint32_t length, MDB_net_block* n) {
  uint32_t features = 1;
  if (length >= 30) {
    n->s1_offset = u32(h, 21);
    n->s1_size = u32(h, 25);
    n->s1_shift = u8(h, 29);
  }
  if (length >= 39) {
    n->s2_offset = u32(h, 30);
    n->s2_size = u32(h, 34);
    n->s2_shift = u8(h, 38);
  }
  if (length >= 55) {
    n->s3_offset = u32(h, 39);
    n->s3_rec_size = u16(h, 47);
    n->s3_count = count_of(u32(h, 43), n->s3_rec_size);
    n->hdr53 = u8(h, 53) == 1 ? static_cast<uint8_t>(u8(h, 54) + 5) : 0;
  }
  if (length >= 56) n->hdr55 = u32(h, 55);
  if (length >= 60) {
    features = u32(h, 59);
    n->flags = u32(h, 63);
  }
  if (length >= 68) {
    n->hdr67 = u32(h, 67);
    n->hdr71 = u32(h, 71);
    n->hdr75 = u8(h, 75);
    if (n->s3_count == 0) {
      n->s3_offset = u32(h, 76);
      n->s3_rec_size = u16(h, 84);
      const uint64_t bits = uint64_t(u32(h, 80)) * 8;
      n->s3_count = n->s3_rec_size ? static_cast<uint32_t>(bits / n->s3_rec_size) : 0;
    }
    n->s4_offset = u32(h, 86);
    n->s4_rec_size = u16(h, 94);
    n->s4_count = count_of(u32(h, 90), n->s4_rec_size);
    n->hdr96 = u32(h, 96);
  }
  for (int bit = 5; bit <= 13; ++bit)
    if ((features >> bit) & 1) n->flags |= flags_for_feature(bit);
}

}  // namespace

int MDB_read_net_header(MDB_map_ctx* ctx) {
  ctx->net_hdr = MDB_net_block{};
  TSK_mem_free(&ctx->road_mem);
  MDB_subfile_release(&ctx->net);
  MDB_subfile_release(&ctx->net2);
  if (MDB_open_subfile(&ctx->net, ctx->name, ".NET", ctx->map_index, &ctx->net_base) != 0) return 0;
  uint32_t base2 = 0;
  if (MDB_open_subfile(&ctx->net2, ctx->name, ".NET", ctx->map_index, &base2) != 0) return 0;

  uint8_t len_bytes[2];
  if (mdb_hdr::read_at(ctx->net, ctx->net_base, len_bytes, 2) != 0) return 0;
  const uint32_t length = u16(len_bytes, 0);
  const uint32_t n = std::min(length, kMaxHeader);
  if (n < mdb_hdr::kFormat + 2) return 0;
  uint8_t h[kMaxHeader] = {};
  if (mdb_hdr::read_at(ctx->net, ctx->net_base, h, n) != 0) return 0;
  if (!mdb_hdr::common_ok(h, "NET", 1)) return 0;

  MDB_net_block b{};
  store(h, length, &b);
  // Level index: for each TRE level present, the number of present levels
  // below it.
  uint8_t present = 0;
  for (int z = 0; z < MDB_LEVELS; ++z) {
    if (ctx->tre_hdr.first_subdiv[z] == 0) {
      b.level_index[z] = 255;
    } else {
      b.level_index[z] = present++;
    }
  }
  ctx->net_hdr = b;
  return 0;
}
