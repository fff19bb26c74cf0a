// The MAR sub-file of maps stored as one ".GMP": its presence test, header
// and fixed-size records.
#include <cstring>

#include "map/files/mdb_hdr_local.h"
#include "map/files/mdb_sub_hdr.h"

namespace {

using mdb_hdr::count_of;
using mdb_hdr::u32;

// The header read stops at byte 33, where the area size word at offset 29 ends.
constexpr uint32_t kHeaderRead = 37;
// A record read stops at byte 92, the end of the four bytes taken from offset 88.
constexpr uint32_t kRecordRead = 92;
// Each triple takes 12 bytes: offset, record size and size. The gap at 68..75 holds the two loose
// words, so the last triple starts at 76.
constexpr uint32_t kTriples[6] = {8, 20, 32, 44, 56, 76};

}  // namespace

void MDB_close_mar(MDB_mar_ctx* mar) {
  if (mar) MDB_subfile_release(&mar->file);
}

// The part is closed and zeroed first. A map not stored as one ".GMP" answers 3 (absent), and so
// does a failure of 1 that left base at 0. Any other failure is passed on unchanged.
int MDB_open_mar(MDB_mar_ctx* mar, const MDB_map_ctx* map, int32_t map_index, uint32_t value) {
  MDB_close_mar(mar);
  *mar = MDB_mar_ctx{};
  if (!MDB_map_is_combined(map_index)) return 3;
  int rc = MDB_open_subfile(&mar->file, map->name, ".MAR", map_index, &mar->base);
  if (rc == 1 && mar->base == 0) return 3;
  if (rc != 0) return rc;

  uint8_t h[kHeaderRead] = {};
  rc = mdb_hdr::read_at(mar->file, mar->base, h, kHeaderRead);
  if (rc != 0) return rc;
  if (!mdb_hdr::common_ok(h, "MAR", 1)) return 1;
  mar->area_offset = u32(h, 21);
  mar->rec_size = u32(h, 25);
  mar->area_size = u32(h, 29);
  mar->count = count_of(mar->area_size, mar->rec_size);
  mar->value = value;
  // Record 0 is loaded into mar->record at open, and the result of that read is what open answers.
  if (mar->count > 0) return MDB_read_mar_record(mar, 0, &mar->record);
  return 0;
}

int MDB_read_mar_record(MDB_mar_ctx* mar, uint32_t n, MDB_mar_record* out) {
  // n must be below count; any other n, or a null pointer, answers 1.
  if (!mar || !out || n >= mar->count) return 1;
  uint8_t r[kRecordRead] = {};
  // Computed in 64 bits so the product cannot wrap. For example, area_offset 1000, n 3 and
  // rec_size 92 give 1276.
  const uint64_t at = uint64_t(mar->area_offset) + uint64_t(n) * mar->rec_size;
  const int rc = mdb_hdr::read_at(mar->file, at, r, kRecordRead);
  if (rc != 0) return rc;
  MDB_mar_record rec{};
  rec.word0 = u32(r, 0);
  rec.kind = u32(r, 4) & 3;
  for (int i = 0; i < 6; ++i) {
    MDB_mar_triple& t = rec.tables[i];
    t.offset = u32(r, kTriples[i]);
    t.rec_size = u32(r, kTriples[i] + 4);
    t.size = u32(r, kTriples[i] + 8);
    t.count = count_of(t.size, t.rec_size);
  }
  rec.words[0] = u32(r, 68);
  rec.words[1] = u32(r, 72);
  std::memcpy(rec.bytes, r + 88, 4);
  rec.n = n;
  *out = rec;
  return 0;
}
