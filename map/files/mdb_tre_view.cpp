// Level choice and view window of an open-map context, and the constants the
// readers share: the unset rectangle and the road line types.
#include <algorithm>

#include "map/files/mdb_rect.h"
#include "map/files/mdb_tre_hdr.h"
#include "mapview/mpm_q31.h"

namespace {

const MDB_rect kNoRect{static_cast<int32_t>(0xBFFFFFFF), 0x7FFFFFFF, static_cast<int32_t>(0xBFFFFFFF),
                       0x7FFFFFFF};

const uint16_t kRoadLineTypes[MDB_ROAD_LINE_TYPE_COUNT] = {1,  2,  3,  4,  5,  6,  8,  9,  11, 10, 12,
                                                          7,  13, 14, 15, 16, 17, 18, 19, 22, 27};

// A level counts only inside 0..MDB_LEVELS-1, with a non-zero first subdivision and its bit in
// hidden_levels clear.
bool usable(const MDB_tre_block& t, int z) {
  return z >= 0 && z < MDB_LEVELS && t.first_subdiv[z] != 0 && !((t.hidden_levels >> z) & 1);
}

}  // namespace

const MDB_rect* MDB_no_rect() { return &kNoRect; }

const uint16_t* MDB_road_line_types() { return kRoadLineTypes; }

uint8_t MDB_level_for_scale(MDB_map_ctx* ctx, int wanted_bits, int step) {
  const MDB_tre_block& t = ctx->tre_hdr;
  // Both bounds are clamped so that header values beyond the arrays cannot index past first_subdiv
  // or draw_bits.
  const int lowest = std::min<int>(t.min_level, MDB_LEVELS - 1);
  const int highest = std::min<int>(t.max_level, MDB_LEVELS - 1);
  int choice = lowest;
  // highest itself is never scanned. With usable levels 0 to 3 (draw bits 24, 22, 20, 18), highest
  // 3 and wanted_bits 21, the scan stops at 2; a step of +1 then gives 3 and answers 18.
  for (int z = lowest; z < highest; ++z) {
    if (!usable(t, z)) continue;
    choice = z;
    if (t.draw_bits[z] <= wanted_bits) break;
  }
  if (step > 0) {
    for (int z = choice + 1; z <= highest && step > 0; ++z)
      if (usable(t, z)) {
        choice = z;
        --step;
      }
  } else if (step < 0) {
    for (int z = choice - 1; z >= lowest && step < 0; --z)
      if (usable(t, z)) {
        choice = z;
        ++step;
      }
  }
  // When no level is usable, choice stays at lowest even though lowest is not usable.
  ctx->level = static_cast<uint8_t>(choice);
  return t.draw_bits[choice];
}

void MDB_set_view_rect(MDB_map_ctx* ctx, GEO_pos_semi centre, int32_t half, int32_t outer_half) {
  // A zero cosine goes to MDB_rect_around_point as 1.
  int32_t c = MPM_cos_q31(centre.latitude);
  if (c == 0) c = 1;
  ctx->view = MDB_rect_around_point(centre, half, c);
  ctx->outer = outer_half <= 0 ? kNoRect : MDB_rect_around_point(centre, outer_half, c);
}
