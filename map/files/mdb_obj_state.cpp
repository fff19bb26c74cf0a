// The object readers' working state of an open-map context. The block is one
// of the context's geometry buffers (the last one), so MDB_close_map frees it
// with the others and the RGN opener drops it when a map is opened; the
// context's RGN-reader pointer caches its address.
#include "map/files/mdb_obj_state.h"

#include <new>

namespace {

constexpr int kStateSlot = 3;

}  // namespace

MDB_obj_state* MDB_obj_state_of(MDB_map_ctx* ctx) {
  if (ctx->rgn_reader != nullptr) return static_cast<MDB_obj_state*>(ctx->rgn_reader);
  TSK_mem_free(&ctx->geom[kStateSlot]);
  TSK_mem_alloc(sizeof(MDB_obj_state), TSK_MEM_GLOBAL, &ctx->geom[kStateSlot]);
  void* data = TSK_mem_lock(ctx->geom[kStateSlot]);
  auto* state = new (data) MDB_obj_state{};
  ctx->geom_in_use[kStateSlot] = 1;
  ctx->rgn_reader = state;
  return state;
}
