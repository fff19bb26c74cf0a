// The least label service of the address readers: plain label offsets only
// (see mdb_label_svc.h).
#include "map/files/mdb_label_svc.h"

#include "map/files/mdb_lbl.h"

int MDB_label_least_services::object_label(MDB_map_ctx* ctx, int32_t ref, int kind, char* buffer, uint32_t size,
                                           uint32_t mode) {
  if (buffer == nullptr || size == 0) return 1;
  buffer[0] = 0;
  if (kind != MDB_LABEL_REF_OFFSET || ref == -1) return 3;
  return MDB_read_label(ctx, ref, buffer, size, mode & 0xFFFF, nullptr);
}
