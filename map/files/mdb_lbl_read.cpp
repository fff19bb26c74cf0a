// Reading one label: where it lies (LBL label data or inline RGN data), the
// block-by-block decoders of the 6-bit, 7-bit and 8-bit encodings (each a
// resumable state machine fed one read window at a time), the packed
// encodings (mdb_lbl_packed.cpp), the extension block, and the display
// flags applied at the end (mdb_lbl_format.cpp).
//
// Label data is map data: every decoder stops at the caller's buffer, at
// the end of the sub-file and at the escape limits, and never reads outside
// the window it was given.
#include <cstring>

#include "map/files/mdb_lbl_local.h"
#include "map/files/mdb_srt_local.h"

namespace mdb_lbl {

namespace {

constexpr uint32_t kImageBlock = 512;

}  // namespace

uint32_t block_at(const MDB_subfile& sf, uint32_t pos, const uint8_t** data) {
  *data = nullptr;
  if (sf.mode == MDB_MODE_FILE) {
    if (!MDB_subfile_is_open(sf.ptr, sf.mode)) return 0;
    if (MDB_subfile_seek(sf.ptr, sf.mode, static_cast<int32_t>(pos), 0) < 0) return 0;
    return MDB_subfile_window(sf.ptr, sf.mode, data, nullptr);
  }
  if (sf.mode == MDB_MODE_MEMORY) {
    const MDB_mem_image& img = MDB_mem_image_record();
    if (!sf.ptr || sf.ptr != img.address || pos >= img.words[0]) return 0;
    *data = static_cast<const uint8_t*>(sf.ptr) + pos;
    const uint32_t left = img.words[0] - pos;
    return left < kImageBlock ? left : kImageBlock;
  }
  return 0;
}

bool is_lead(uint16_t code_page, uint8_t b) { return mdb_srt::is_lead_byte(code_page, b); }

bool label_position(const MDB_map_ctx* map, uint32_t index, uint32_t* pos) {
  const MDB_lbl_section& data = map->lbl_hdr.sect[1];
  const uint32_t shift = map->lbl_hdr.offset_shift;
  if (shift >= 32) return false;
  const uint64_t p = uint64_t(data.offset) + (uint64_t(index) << shift);
  if (p >= uint64_t(data.offset) + data.size || p > 0xFFFFFFFFu) return false;
  *pos = static_cast<uint32_t>(p);
  return true;
}

int read_raw8(const MDB_subfile& sf, uint32_t pos, uint32_t limit, char* buf, uint32_t size, uint32_t* used) {
  uint32_t stored = 0, read = 0;
  buf[0] = 0;
  while (read < limit) {
    const uint8_t* d;
    const uint32_t n = block_at(sf, pos + read, &d);
    if (n == 0) {
      buf[stored] = 0;
      return MDB_LBL_READ_ERROR;
    }
    for (uint32_t i = 0; i < n && read < limit; ++i) {
      const uint8_t m = d[i];
      ++read;
      if (m == 0) {
        buf[stored] = 0;
        *used = read;
        return MDB_LBL_OK;
      }
      if (stored + 1 < size) buf[stored++] = static_cast<char>(m);
    }
  }
  buf[stored] = 0;
  *used = read;
  return MDB_LBL_OK;
}

}  // namespace mdb_lbl

using namespace mdb_lbl;

namespace {

constexpr int kMore = -1;  // a decoder wants the next block

// The three 64-entry character sets of the 6-bit encoding.
struct Sets6 {
  uint8_t set[3][64];
};

constexpr Sets6 make_sets6() {
  Sets6 s{};
  for (int i = 0; i < 64; ++i) s.set[0][i] = s.set[1][i] = s.set[2][i] = ' ';
  for (int i = 1; i <= 26; ++i) s.set[0][i] = static_cast<uint8_t>('A' + i - 1);
  s.set[0][0x1B] = 0xFC;
  s.set[0][0x1C] = 0xFD;
  s.set[0][0x1D] = 0x1D;
  s.set[0][0x1E] = 0x1E;
  s.set[0][0x1F] = 0x1F;
  for (int i = 0; i < 10; ++i) s.set[0][0x20 + i] = static_cast<uint8_t>('0' + i);
  for (int i = 0; i < 6; ++i) s.set[0][0x2A + i] = static_cast<uint8_t>(1 + i);
  s.set[1][0] = 0x60;
  for (int i = 1; i <= 26; ++i) s.set[1][i] = static_cast<uint8_t>('a' + i - 1);
  const char tail1[] = "{|}~";
  for (int i = 0; i < 4; ++i) s.set[1][0x1B + i] = static_cast<uint8_t>(tail1[i]);
  s.set[1][0x2B] = 0x1B;
  s.set[1][0x2C] = 0x1C;
  const char head2[] = "@!\"#$%&'()*+,-./";
  for (int i = 0; i < 16; ++i) s.set[2][i] = static_cast<uint8_t>(head2[i]);
  const char mid2[] = ":;<=>?";
  for (int i = 0; i < 6; ++i) s.set[2][0x1A + i] = static_cast<uint8_t>(mid2[i]);
  s.set[2][0x20] = 0xB0;
  const char tail2[] = "[\\]^_";
  for (int i = 0; i < 5; ++i) s.set[2][0x2B + i] = static_cast<uint8_t>(tail2[i]);
  return s;
}

constexpr Sets6 kSets6 = make_sets6();

// The 6-bit decoder: four codes in three bytes, most significant first.
struct Decode6 {
  uint8_t* out;
  uint32_t size;
  uint32_t stored = 0;
  uint32_t codes = 0;   // codes consumed (the end code included)
  uint32_t bytes = 0;   // bytes read
  uint32_t acc = 0;
  uint32_t nbits = 0;
  int shift = 0;
  bool cut = false;

  int feed(const uint8_t* d, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      acc = (acc << 8 | d[i]) & 0xFFFF;
      nbits += 8;
      ++bytes;
      while (nbits >= 6) {
        const uint32_t code = (acc >> (nbits - 6)) & 63;
        nbits -= 6;
        ++codes;
        if ((code & 0x30) == 0x30) return MDB_LBL_OK;
        if (!emit(code)) return MDB_LBL_OK;
        // The carried bits already show an end code: no further byte needed.
        if (nbits >= 2 && ((acc >> (nbits - 2)) & 3) == 3) {
          ++codes;
          return MDB_LBL_OK;
        }
      }
    }
    return kMore;
  }

  bool emit(uint32_t code) {
    uint8_t c;
    if (shift) {
      c = kSets6.set[shift][code];
      shift = 0;
    } else if (code == 0x1B || code == 0x1C) {
      shift = code == 0x1B ? 1 : 2;
      return true;
    } else {
      c = kSets6.set[0][code];
    }
    if (stored + 1 >= size) {
      cut = true;
      return false;
    }
    out[stored++] = c;
    return true;
  }
};

// The 7-bit decoder: the last character has bit 7 set.
struct Decode7 {
  uint8_t* out;
  uint32_t size;
  uint32_t stored = 0;
  uint32_t bytes = 0;

  int feed(const uint8_t* d, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t m = d[i];
      ++bytes;
      uint8_t c = m & 0x7F;
      if ((c >= 7 && c <= 26) || c == 127) c = ' ';
      if (stored + 1 >= size) return MDB_LBL_OK;  // cut
      out[stored++] = c;
      if (stored + 1 >= size || (m & 0x80)) return MDB_LBL_OK;
    }
    return kMore;
  }
};

// The 8-bit decoder of encodings 9 and 10: escapes (two at most), control
// bytes made spaces, and with encoding 10 the trail bytes of double-byte
// characters kept unchanged.
struct Decode8 {
  uint8_t* out;
  uint32_t size;
  bool dbcs;
  uint16_t code_page;
  uint32_t stored = 0;
  uint32_t bytes = 0;
  bool trail = false;
  int escape = 0;  // 1: first payload byte next, 2: second
  Escapes esc;

  int feed(const uint8_t* d, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
      uint8_t m = d[i];
      ++bytes;
      if (trail) {
        trail = false;
        if (m == 0) return MDB_LBL_OK;
        out[stored++] = m;  // room was kept with its lead byte
        continue;
      }
      if (escape == 1) {
        if (m & 0xC0) {
          esc.extra += m >> 6;
          escape = 0;
        } else {
          escape = 2;
        }
        continue;
      }
      if (escape == 2) {
        esc.extra += m;
        escape = 0;
        continue;
      }
      if (m == 0x07) {
        if (++esc.count > 2) return MDB_LBL_OVERFLOW;
        escape = 1;
        continue;
      }
      if (m == 0) return MDB_LBL_OK;
      if ((m >= 8 && m <= 26) || m == 127) m = ' ';
      const bool lead = dbcs && is_lead(code_page, m);
      // A character that does not fit whole cuts the label.
      if (stored + (lead ? 2u : 1u) >= size) return MDB_LBL_OK;
      out[stored++] = m;
      trail = lead;
    }
    return kMore;
  }
};

// Feeds the sub-file from pos to the decoder until it reports the end.
template <class D>
int run(const MDB_subfile& sf, uint32_t pos, D& dec) {
  for (;;) {
    const uint8_t* d;
    const uint32_t n = block_at(sf, pos + dec.bytes, &d);
    if (n == 0) return MDB_LBL_READ_ERROR;
    const int rc = dec.feed(d, n);
    if (rc != kMore) return rc;
  }
}

}  // namespace

int MDB_label_char6(uint32_t code, uint8_t* out) {
  if (code > 63) return 1;
  *out = kSets6.set[0][code];
  return 0;
}

int MDB_read_label(MDB_map_ctx* map, int32_t offset, char* buf, uint32_t size, uint32_t flags, int32_t* end) {
  if (!buf || size == 0) return MDB_LBL_READ_ERROR;
  buf[0] = 0;
  if (!map) return MDB_LBL_READ_ERROR;
  if (offset == MDB_LABEL_NONE) return MDB_LBL_OK;
  if (offset == MDB_LABEL_INVALID) return MDB_LBL_BAD_OFFSET;
  const MDB_subfile& sf = offset < 0 ? map->rgn : map->lbl;
  uint32_t pos;
  if (offset < 0) {
    pos = static_cast<uint32_t>(offset) & 0x7FFFFFFFu;
  } else if (!label_position(map, static_cast<uint32_t>(offset), &pos)) {
    return MDB_LBL_BAD_OFFSET;
  }
  if (flags & MDB_LF_EXTENSION) flags = MDB_LF_EXTENSION | MDB_LF_RAW;
  auto* out = reinterpret_cast<uint8_t*>(buf);
  const uint8_t enc = map->lbl_hdr.encoding;
  uint32_t after = pos;
  int rc = MDB_LBL_OK;
  switch (enc) {
    case MDB_LBL_ENC_6BIT: {
      Decode6 d{out, size, 0, 0, 0, 0, 0, 0, false};
      rc = run(sf, pos, d);
      out[d.stored] = 0;
      after = pos + (d.cut ? d.bytes : (6 * d.codes + 7) / 8);
      break;
    }
    case MDB_LBL_ENC_7BIT: {
      Decode7 d{out, size, 0, 0};
      rc = run(sf, pos, d);
      out[d.stored] = 0;
      after = pos + d.bytes;
      break;
    }
    case MDB_LBL_ENC_8BIT:
    case MDB_LBL_ENC_8BIT_DBCS: {
      Decode8 d{out, size, enc == MDB_LBL_ENC_8BIT_DBCS, map->lbl_hdr.code_page, 0, 0, false, 0, {}};
      rc = run(sf, pos, d);
      out[d.stored] = 0;
      after = pos + d.bytes + d.esc.extra;
      break;
    }
    case MDB_LBL_ENC_PACKED:
    case MDB_LBL_ENC_PACKED_DBCS:
      rc = read_packed(map, sf, pos, buf, size, &after);
      break;
    default:  // encoding 8 and unknown encodings: no label text
      break;
  }
  if (rc != MDB_LBL_OK) return rc;
  if (flags & MDB_LF_EXTENSION) {
    if (map->lbl_hdr.sect[18].word & 1) {
      rc = read_extension(map, sf, after, buf, size, &after);
      if (rc != MDB_LBL_OK) return rc;
    } else {
      std::memset(buf, 0, size < 4 ? size : 4);
    }
  } else {
    MDB_srt_ctx sort = map->srt;
    if (sort.code_page == 0) sort.code_page = map->lbl_hdr.code_page;
    MDB_label_format(&sort, buf, size, flags);
  }
  if (end) *end = static_cast<int32_t>(after);
  return MDB_LBL_OK;
}
