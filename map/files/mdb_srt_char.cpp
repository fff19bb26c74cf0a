// Characters under a sort order: reading the sort data, decoding one
// character (single byte, double-byte code, UTF-8 sequence, 16-bit unit or
// contraction) into its length and collation elements, and stepping
// forward and backward over texts.
//
// Every table position and record index comes from sort data that may be
// damaged: a record is read only when it lies inside its table (the page
// index of the code-point table included), otherwise the character fails.
#include <algorithm>
#include <cstring>

#include "map/files/mdb_srt_local.h"

namespace mdb_srt {

namespace {

constexpr uint32_t kRecordMax = 16;  // bytes of a record or element that are used
constexpr uint32_t kBufSize = kRecordMax + 8;

// Implicit weights of the ideograph ranges; 0 for other code points.
uint32_t implicit_base(uint32_t cp) {
  if (cp >= 0x4E00 && cp <= 0x9FBB) return 0xFB40;
  if ((cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x20000 && cp <= 0x2A6D6)) return 0xFB80;
  return 0;
}

// The two elements of an implicitly weighted code point.
void implicit_weights(uint32_t first, uint32_t second, Char* out) {
  out->count = 2;
  std::memset(out->w, 0, sizeof out->w);
  out->w[0][0] = static_cast<uint16_t>(first);
  out->w[1][0] = static_cast<uint16_t>(second);
  for (int e = 0; e < 2; ++e) {
    out->w[e][1] = 0x20;
    for (int l = 2; l < MDB_SRT_MAX_LEVELS; ++l) out->w[e][l] = 2;
  }
}

// The weight of an element at a level: at most two bytes, low byte first.
uint16_t weight_of(const Widths& w, const uint8_t* elem, int level) {
  const uint32_t off = w.offset[level];
  const uint32_t raw = elem[off >> 3] | uint32_t(elem[(off >> 3) + 1]) << 8;
  return static_cast<uint16_t>((raw >> (off & 7)) & ((1u << w.bits[level]) - 1));
}

void fill_element(const Widths& w, const uint8_t* elem, uint16_t* out) {
  for (int l = 0; l < MDB_SRT_MAX_LEVELS; ++l) out[l] = l < w.levels ? weight_of(w, elem, l) : 0;
}

// Record i (0-based) of a table, zero-filled into buf.
bool read_record(const View& v, uint32_t pos, uint32_t size, uint32_t rec, uint32_t i, uint8_t* buf) {
  std::memset(buf, 0, kBufSize);
  if (rec == 0 || (uint64_t(i) + 1) * rec > size) return false;
  return read_at(v.ctx, pos + i * rec, buf, std::min(rec, kRecordMax));
}

// `count` consecutive elements at pos (within [.., end)) into out.
bool read_elements(const View& v, uint32_t pos, uint32_t end, uint32_t count, Char* out) {
  const uint32_t rec = v.ctx->t2_rec;
  if (uint64_t(pos) + uint64_t(count) * rec > end) return false;
  uint8_t buf[kBufSize];
  for (uint32_t e = 0; e < count; ++e) {
    std::memset(buf, 0, sizeof buf);
    if (rec && !read_at(v.ctx, pos + e * rec, buf, std::min(rec, kRecordMax))) return false;
    fill_element(v.w, buf, out->w[e]);
  }
  return true;
}

// Count and (with weights) elements of a character record: one element in
// the record, or an expansion in T2 whose 1-based index is its level-0 field.
bool record_elements(const View& v, const uint8_t* rec, bool weights, bool single, Char* out) {
  out->count = single ? 1 : ((rec[0] >> MDB_SRT_ELEMENTS_SHIFT) & 7) + 1;
  if (!weights) return true;
  const uint8_t* elem = rec + 1 + v.coff_bytes;
  if (out->count == 1) {
    fill_element(v.w, elem, out->w[0]);
    return true;
  }
  const uint32_t index = weight_of(v.w, elem, 0);
  const uint32_t rec_size = v.ctx->t2_rec;
  if (index == 0 || rec_size == 0) return false;
  const uint64_t pos = uint64_t(v.ctx->t2_pos) + uint64_t(index - 1) * rec_size;
  const uint64_t end = uint64_t(v.ctx->t2_pos) + v.ctx->t2_size;
  if (pos > end) return false;
  return read_elements(v, static_cast<uint32_t>(pos), static_cast<uint32_t>(end), out->count, out);
}

// The byte record of b (1..255).
bool byte_record(const View& v, uint32_t b, uint8_t* buf) {
  return b != 0 && read_record(v, v.ctx->t1_pos, v.ctx->t1_size, v.ctx->t1_rec, b - 1, buf);
}

// The contraction offset stored in a record.
uint32_t contraction_offset(const View& v, const uint8_t* rec) {
  uint32_t off = 0;
  for (uint32_t i = 0; i < v.coff_bytes; ++i) off |= uint32_t(rec[1 + i]) << (8 * i);
  return off;
}

// Tries the contractions that start with the byte at q (whose record is
// rec). Answers the matched sequence length (0: none) and, with weights,
// the entry's elements.
uint32_t match_contraction(const View& v, const uint8_t* q, const uint8_t* rec, bool weights, Char* out) {
  if (!(rec[0] & MDB_SRT_HAS_CONTRACTION) || v.ctx->t3_size == 0 || q[1] == 0) return 0;
  uint8_t next[kBufSize];
  if (!byte_record(v, q[1], next) || !(next[0] & MDB_SRT_CONTRACTION_2ND)) return 0;
  const uint64_t end = uint64_t(v.ctx->t3_pos) + v.ctx->t3_size;
  uint64_t pos = uint64_t(v.ctx->t3_pos) + contraction_offset(v, rec);
  while (pos < end) {
    uint8_t head[10] = {};
    const uint32_t avail = static_cast<uint32_t>(std::min<uint64_t>(end - pos, sizeof head));
    if (!read_at(v.ctx, static_cast<uint32_t>(pos), head, avail)) return 0;
    const uint32_t count = (head[0] & 7) + 1;
    const uint32_t seq = ((head[0] >> 3) & 7) + 2;
    if (1 + seq > avail || head[1] != q[0]) return 0;
    uint32_t k = 0;
    while (k < seq && q[k] != 0 && q[k] == head[1 + k]) ++k;
    if (k == seq) {
      out->count = count;
      if (weights && !read_elements(v, static_cast<uint32_t>(pos + 1 + seq), static_cast<uint32_t>(end), count, out))
        return 0;
      return seq;
    }
    pos += uint64_t(v.ctx->t2_rec) * count + seq + 1;
  }
  return 0;
}

// A single-byte character (with its contractions) under view v.
int byte_char(const View& v, const uint8_t* p, bool weights, Char* out) {
  uint8_t rec[kBufSize];
  out->len = 1;
  if (!byte_record(v, *p, rec)) return 1;
  const uint32_t seq = match_contraction(v, p, rec, weights, out);
  if (seq) {
    out->len = seq;
    return 0;
  }
  return record_elements(v, rec, weights, false, out) ? 0 : 1;
}

// Decodes one UTF-8 sequence: its code point, and its length (never past a
// byte that does not continue it). false when malformed.
bool decode_utf8(const uint8_t* p, uint32_t* cp, uint32_t* len) {
  const uint8_t b = p[0];
  uint32_t need;
  if (b < 0x80) {
    *cp = b;
    *len = 1;
    return true;
  }
  if ((b & 0xE0) == 0xC0) {
    need = 2;
    *cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    need = 3;
    *cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    need = 4;
    *cp = b & 0x07;
  } else {
    *len = 1;
    return false;
  }
  uint32_t k = 1;
  while (k < need && (p[k] & 0xC0) == 0x80) {
    *cp = *cp << 6 | (p[k] & 0x3F);
    ++k;
  }
  *len = k;
  return k == need;
}

// A code point of the UTF-8 and wide sorts.
int code_point_char(const View& v, uint32_t cp, bool weights, Char* out) {
  uint8_t rec[kBufSize];
  if (cp <= 0xFF) {
    if (!byte_record(v, cp, rec)) return 1;
    return record_elements(v, rec, weights, false, out) ? 0 : 1;
  }
  if (const uint32_t base = implicit_base(cp)) {
    implicit_weights(base + (cp >> 15), (cp & 0xFFFF) | 0x8000, out);
    return 0;
  }
  const MDB_srt_ctx* c = v.ctx;
  const uint32_t page = cp >> 8;
  if (page < c->first_page || page > c->last_page || c->t4_rec < 4) return 1;
  uint8_t idx[4];
  if ((uint64_t(page - c->first_page) + 1) * c->t4_rec > c->t4_size) return 1;
  if (!read_at(c, c->t4_pos + (page - c->first_page) * c->t4_rec, idx, 4)) return 1;
  const uint32_t block = idx[0] | idx[1] << 8 | idx[2] << 16 | uint32_t(idx[3]) << 24;
  if (block == MDB_SRT_EMPTY_PAGE) {
    // A page without records: weighted as an unassigned code point.
    implicit_weights(0xFBC0 + (cp >> 15), (cp & 0x7FFF) | 0x8000, out);
    return 0;
  }
  // The block offset comes from the page index unchecked: the record must
  // still lie inside T5.
  const uint64_t pos = uint64_t(block) + uint64_t(cp & 0xFF) * c->t5_rec;
  if (c->t5_rec == 0 || pos + c->t5_rec > c->t5_size) return 1;
  std::memset(rec, 0, sizeof rec);
  if (!read_at(c, c->t5_pos + static_cast<uint32_t>(pos), rec, std::min(c->t5_rec, kRecordMax))) return 1;
  return record_elements(v, rec, weights, false, out) ? 0 : 1;
}

}  // namespace

Widths widths_of(uint32_t flags) {
  Widths w{};
  w.levels = static_cast<uint8_t>(std::min<uint32_t>((flags & MDB_SRT_LEVELS_MASK) + 1, MDB_SRT_MAX_LEVELS));
  if (flags & MDB_SRT_WIDTHS_16_10_6) {
    const uint8_t fixed[MDB_SRT_MAX_LEVELS] = {16, 10, 6, 16, 16};
    std::memcpy(w.bits, fixed, sizeof fixed);
  } else {
    w.bits[0] = (flags & MDB_SRT_WIDE_L0) ? 16 : 8;
    for (int l = 1; l < MDB_SRT_MAX_LEVELS; ++l) w.bits[l] = (flags & MDB_SRT_WIDE_L1) ? 8 : 4;
  }
  uint8_t off = 0;
  for (int l = 0; l < MDB_SRT_MAX_LEVELS; ++l) {
    w.offset[l] = off;
    off = static_cast<uint8_t>(off + w.bits[l]);
  }
  return w;
}

void view_init(View* v, const MDB_srt_ctx* ctx) {
  v->ctx = ctx;
  v->w = widths_of(ctx->flags);
  v->mode = (ctx->flags & MDB_SRT_MODE_MASK) >> MDB_SRT_MODE_SHIFT;
  v->coff_bytes = 0;
  for (uint32_t s = ctx->t3_size; s != 0; s >>= 8) ++v->coff_bytes;
  v->data = MDB_srt_has_data(ctx);
  v->unit16 = ctx->unit16 != 0;
  v->simple = !v->data || (v->mode == MDB_SRT_MODE_BYTE && ctx->t3_size == 0 && ctx->t2_size == 0 &&
                           ctx->t5_size == 0 && !v->unit16);
}

bool read_at(const MDB_srt_ctx* ctx, uint32_t pos, void* out, uint32_t n) {
  if (ctx->image) {
    if (uint64_t(pos) + n > ctx->image_size) return false;
    std::memcpy(out, ctx->image + pos, n);
    return true;
  }
  if (!MDB_subfile_is_open(ctx->sf.ptr, ctx->sf.mode)) return false;
  return MDB_subfile_read(ctx->sf.ptr, ctx->sf.mode, static_cast<int32_t>(pos), out, n) == 0;
}

bool is_lead_byte(uint16_t code_page, uint8_t b) {
  switch (code_page) {
    case 936:
    case 949:
    case 950: return b > 0x80 && b != 0xFF;
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    default: return false;
  }
}

template <>
int char_at<uint8_t>(const View& v, const uint8_t* p, bool weights, Char* out) {
  out->len = 1;
  out->count = 1;
  if (v.simple) {
    // One byte, one element: the byte record's own element when there is data.
    uint8_t rec[kBufSize];
    if (!v.data) {
      for (auto& w : out->w[0]) w = *p;
      return 0;
    }
    if (!byte_record(v, *p, rec)) return 1;
    return record_elements(v, rec, weights, true, out) ? 0 : 1;
  }
  if (v.mode == MDB_SRT_MODE_UTF8) {
    uint32_t cp, len;
    const bool ok = decode_utf8(p, &cp, &len);
    out->len = len;
    if (!ok) return 1;
    const int rc = code_point_char(v, cp, weights, out);
    out->len = len;
    return rc;
  }
  if ((v.mode == MDB_SRT_MODE_DBCS || v.mode == MDB_SRT_MODE_DBCS_SUB) && p[1] != 0 &&
      is_lead_byte(v.ctx->code_page, p[0])) {
    const uint16_t code = static_cast<uint16_t>(p[0] << 8 | p[1]);
    out->len = 2;
    if (v.mode == MDB_SRT_MODE_DBCS_SUB) {
      uint8_t rec[kBufSize];
      if (!byte_record(v, p[0], rec)) return 1;
      if (rec[0] & MDB_SRT_SUBTABLE) {
        MDB_srt_ctx sub = *v.ctx;
        if (MDB_srt_load_sort(&sub, weight_of(v.w, rec + 1 + v.coff_bytes, 0), 2) != 0) return 1;
        View sv;
        view_init(&sv, &sub);
        const int rc = byte_char(sv, p + 1, weights, out);
        out->len += 1;
        return rc;
      }
    }
    for (auto& w : out->w[0]) w = code;
    return 0;
  }
  return byte_char(v, p, weights, out);
}

template <>
int char_at<char16_t>(const View& v, const char16_t* p, bool weights, Char* out) {
  out->len = 1;
  out->count = 1;
  return code_point_char(v, *p, weights, out);
}

template <class U>
const U* next_char(const View& v, const U* p, int* elements) {
  if (*p == 0) {
    if (elements) *elements = 0;
    return p;
  }
  Char c;
  if (char_at(v, p, false, &c) != 0) c.count = 1;
  if (elements) *elements = static_cast<int>(c.count);
  return p + c.len;
}

template <class U>
const U* prev_char(const View& v, const U* pos, const U* start) {
  if (pos <= start) return start;
  if (v.simple || v.unit16 || (v.mode == MDB_SRT_MODE_BYTE && v.ctx->t3_size == 0 && v.ctx->t2_size == 0))
    return pos - 1;
  const U* q = start;
  for (;;) {
    const U* n = next_char(v, q, nullptr);
    if (n >= pos || n == q) return q;
    q = n;
  }
}

template const uint8_t* next_char<uint8_t>(const View&, const uint8_t*, int*);
template const char16_t* next_char<char16_t>(const View&, const char16_t*, int*);
template const uint8_t* prev_char<uint8_t>(const View&, const uint8_t*, const uint8_t*);
template const char16_t* prev_char<char16_t>(const View&, const char16_t*, const char16_t*);

}  // namespace mdb_srt
