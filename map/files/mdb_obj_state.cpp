// The object readers' working state of an open-map context. The block is the
// context's own handle for it, so MDB_close_map frees it and the RGN opener
// drops it when a map is opened; the context's RGN-reader pointer caches its
// address.
#include "map/files/mdb_obj_state.h"

#include <new>

MDB_obj_state* MDB_obj_state_of(MDB_map_ctx* ctx) {
  if (ctx->rgn_reader != nullptr) return static_cast<MDB_obj_state*>(ctx->rgn_reader);
  TSK_mem_free(&ctx->obj_state);
  TSK_mem_alloc(sizeof(MDB_obj_state), TSK_MEM_GLOBAL, &ctx->obj_state);
  void* data = TSK_mem_lock(ctx->obj_state);
  auto* state = new (data) MDB_obj_state{};
  ctx->rgn_reader = state;
  return state;
}
