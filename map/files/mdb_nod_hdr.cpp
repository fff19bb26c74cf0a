// The NOD header reader: the routing part of a map (its node sections and
// flags, the words the route search keeps, and the route search's working
// state), read for the map context and for the route search's own contexts.
#include <algorithm>
#include <cstring>

#include "map/files/mdb_hdr_local.h"
#include "map/files/mdb_sub_hdr.h"

namespace {

using mdb_hdr::u16;
using mdb_hdr::u32;
using mdb_hdr::u8;

// At most 128 header bytes are read. A longer header is cut, but store still sees its full length,
// and the last field it takes ends at byte 126.
constexpr uint32_t kMaxHeader = 128;
// The eight words handed out lie at 71, 75 … 99, each 4 bytes wide.
constexpr uint32_t kOutWords = 71;
constexpr int kOutWordCount = 8;

// Each block is stored only when the header length covers it. Fields of a shorter header keep the
// zero left by the reset in MDB_read_nod_header.
void store(const uint8_t* h, uint32_t length, MDB_nod_ctx* n) {
  if (length >= 49) {
    n->s1_offset = u32(h, 21);
    n->s1_size = u32(h, 25);
    n->flags = u32(h, 29);
    n->hdr33 = u8(h, 33);
    n->hdr34 = u8(h, 34);
    n->hdr35 = u16(h, 35);
    n->s2_offset = u32(h, 37);
    n->s2_size = u32(h, 41);
  }
  if (length >= 63) {
    n->s3_offset = u32(h, 49);
    n->s3_size = u32(h, 53);
    n->s3_rec_size = u16(h, 57);
  }
  if (length >= 71) {
    n->hdr59 = u8(h, 59) & 7;
    n->hdr63 = u32(h, 63);
    n->hdr67 = u32(h, 67);
  }
  // Only headers of 104 bytes or more set up the route-search state. Below that it stays all 0.
  if (length >= 104) {
    n->hdr103 = u32(h, 103);
    n->hdr107 = u32(h, 107);
    n->hdr111 = u16(h, 111);
    n->hdr113 = u32(h, 113);
    n->hdr117 = u32(h, 117);
    n->hdr121 = u16(h, 121);
    n->hdr123 = u32(h, 123);
    std::memset(n->search_bytes, 0, sizeof n->search_bytes);
    for (int32_t& w : n->search_words) w = -1;
    n->search_flag = 0;
    std::memset(n->search_table, 0xFF, sizeof n->search_table);
    n->search_end = 0;
  }
}

int read(MDB_nod_ctx* nod, uint32_t* out_words, int count) {
  uint8_t len_bytes[2];
  int rc = mdb_hdr::read_at(nod->file[0], nod->base, len_bytes, 2);
  if (rc != 0) return rc;
  const uint32_t length = u16(len_bytes, 0);
  // A header length of 150 reads 128 bytes, yet store still receives 150.
  const uint32_t n = std::min(length, kMaxHeader);
  if (n < mdb_hdr::kFormat + 2) return 1;
  // Zero-filled, so offsets past the bytes actually read give 0.
  uint8_t h[kMaxHeader] = {};
  rc = mdb_hdr::read_at(nod->file[0], nod->base, h, n);
  if (rc != 0) return rc;
  if (!mdb_hdr::common_ok(h, "NOD", 1)) return 1;
  store(h, length, nod);
  if (out_words && count > 0) {
    std::fill(out_words, out_words + count, 0u);
    // Words are taken only for headers longer than 67 bytes. Words beyond the eighth stay 0.
    if (length > 67)
      for (int i = 0; i < std::min(count, kOutWordCount); ++i) out_words[i] = u32(h, kOutWords + 4 * uint32_t(i));
  }
  return 0;
}

}  // namespace

// Both handles are released and the part zeroed before opening, so a reused part keeps no handle
// from an earlier map. out_words is zeroed up front, so a caller sees zeros on any failure.
int MDB_read_nod_header(MDB_nod_ctx* nod, const char* map_name, int32_t map_index, uint32_t* out_words,
                        int count) {
  MDB_subfile_release(&nod->file[0]);
  MDB_subfile_release(&nod->file[1]);
  *nod = MDB_nod_ctx{};
  if (out_words && count > 0) std::fill(out_words, out_words + count, 0u);

  int rc = MDB_open_subfile(&nod->file[0], map_name, ".NOD", map_index, &nod->base);
  if (rc == 0) {
    uint32_t base2 = 0;
    // A second handle on the same NOD; its section base is not kept, and the header is read
    // through file[0] at nod->base.
    rc = MDB_open_subfile(&nod->file[1], map_name, ".NOD", map_index, &base2);
  }
  if (rc == 0) rc = read(nod, out_words, count);
  if (rc != 0) {
    // Without usable routing data the part stays closed and empty.
    MDB_subfile_release(&nod->file[0]);
    // Both handles are released whichever of the steps failed.
    MDB_subfile_release(&nod->file[1]);
    *nod = MDB_nod_ctx{};
  }
  return rc;
}
