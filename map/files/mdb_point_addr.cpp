// Point address details: number labels, house-number templates, the unit
// split and the point address record (see mdb_point_addr.h).
#include "map/files/mdb_point_addr.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "map/files/mdb_bits.h"
#include "map/files/mdb_cnvt_str_cp.h"
#include "map/files/mdb_label_svc.h"
#include "map/files/mdb_lbl.h"
#include "map/files/mdb_map_ctx.h"
#include "map/files/mdb_map_language.h"
#include "map/files/mdb_place.h"
#include "map/files/mdb_srt.h"
#include "text/uni_cnvt.h"

namespace {

constexpr char kDigits[] = "0123456789-? ";
constexpr const char* kUnits[8] = {"# ", "APT ", "BLDG ", "DEPT ", "FL ", "RM ", "STE ", "UNIT "};

// LBL sections and point-table word bits.
constexpr int kPointTable = 6;
constexpr int kCityTable = 4;
constexpr int kPostalTable = 8;
constexpr int kTemplateTable = 23;
enum : uint32_t {
  kSubBlock = 0x100,
  kExtraLabel = 0x2000,
  kNumberLanguages = 0x100000,
  kStreetLanguages = 0x200000,
  kTemplates = 0x400000,
};

// A digit label longer than this is bad data: no number text comes near it,
// and it bounds the walk over a record that never ends its label.
constexpr uint32_t kMaxDigitBytes = 1024;
// Unary template numbers beyond this lie past any template table.
constexpr uint32_t kMaxUnary = 4096;
// The part of the number text a template works from.
constexpr uint32_t kNumberCopy = 51;

// The sub-file bit position of the reader's next unread bit.
uint64_t bit_pos(const MDB_bits* b) { return uint64_t(b->load) * 8 - std::min<uint32_t>(b->count, 32); }

// Reads n bits (any n); bits above the lowest 32 are consumed and dropped.
int read_wide(MDB_bits* b, uint32_t n, uint32_t* out) {
  *out = 0;
  bool first = true;
  while (n > 0) {
    const uint32_t k = std::min<uint32_t>(n, 32);
    uint32_t v = 0;
    if (MDB_bits_read(b, &v, k) != 0) return 1;
    if (first) *out = v;
    first = false;
    n -= k;
  }
  return 0;
}

int read1(MDB_bits* b, uint32_t* out) { return MDB_bits_read(b, out, 1) != 0 ? 1 : 0; }

// Appends a character to a text of size bytes when room remains.
void put(char* out, uint32_t size, uint32_t* len, char c) {
  if (*len + 1 < size) out[(*len)++] = c;
}

// The map's sort context with its code page filled in.
MDB_srt_ctx sort_of(const MDB_map_ctx* ctx) {
  MDB_srt_ctx s = ctx->srt;
  if (s.code_page == 0) s.code_page = ctx->lbl_hdr.code_page;
  return s;
}

// The character code at text (one or more bytes by the sort order).
uint32_t char_code(const char* text, const char* next) {
  uint32_t code = 0;
  for (const char* p = text; p < next && p - text < 4; ++p) code = code << 8 | static_cast<uint8_t>(*p);
  return code;
}

// Appends a terminated text to line (at most MDB_PD_LINE_MAX bytes): false
// when it does not fit.
bool append(char* line, const char* text) {
  const size_t have = std::strlen(line);
  const size_t add = std::strlen(text);
  if (have + add > MDB_PD_LINE_MAX) return false;
  std::memcpy(line + have, text, add + 1);
  return true;
}

// A list of per-language labels: while the continue bit is set, 29 bits
// {label, language, continue}; the label of the selected language (none when
// no language is selected) goes to *label. Stops at the record end.
int language_list(MDB_bits* b, uint64_t end_bit, int32_t* label) {
  uint32_t more = 0;
  if (read1(b, &more)) return 1;
  const uint8_t wanted = MDB_get_map_language();
  while (more) {
    if (bit_pos(b) >= end_bit) return 0;
    uint32_t v = 0;
    if (MDB_bits_read(b, &v, 29) != 0) return 1;
    if (wanted != 0 && ((v >> 22) & 0x3F) == wanted) *label = static_cast<int32_t>(v & MDB_LABEL_22BIT);
    more = (v >> 28) & 1;
  }
  return 0;
}

// A place index of the table's count: 1 without bits for one entry, else
// bit_width(count - 1) bits + 1; a table without entries is bad data.
int place_index(MDB_bits* b, uint32_t count, int32_t* out) {
  if (count == 0) return 1;
  if (count == 1) {
    *out = 1;
    return 0;
  }
  uint32_t v = 0;
  if (read_wide(b, static_cast<uint32_t>(std::bit_width(count - 1)), &v)) return 1;
  *out = static_cast<int32_t>(v + 1);
  return 0;
}

}  // namespace

int MDB_read_number_label(MDB_map_ctx* ctx, MDB_bits* bits, char* buffer, uint32_t size, uint32_t* bits_used,
                          uint64_t end_bit) {
  if (!ctx || !bits || !buffer || size == 0) return 1;
  buffer[0] = 0;
  uint32_t used = 0;
  auto count = [&](uint32_t n) {
    used += n;
    if (bits_used) *bits_used += n;
  };
  uint32_t a = 0;
  if (end_bit != 0 && bit_pos(bits) + 8 > end_bit) return 1;
  if (MDB_bits_read(bits, &a, 8) != 0) return 1;
  count(8);
  if ((a & 0x80) == 0) {
    uint32_t b = 0;
    if (MDB_bits_read(bits, &b, 16) != 0) return 1;
    count(16);
    return MDB_read_label(ctx, static_cast<int32_t>((a << 16 | b) & MDB_LABEL_22BIT), buffer, size, 0, nullptr);
  }
  uint32_t len = 0;
  for (uint32_t n = 0;; ++n) {
    const uint32_t v = a & 0x7F;
    put(buffer, size, &len, kDigits[v / 11]);
    put(buffer, size, &len, kDigits[v % 11]);
    if (n > 0 && (a & 0x80)) break;
    // The label goes on: its next byte must lie inside the record and the
    // sub-file.
    if (n + 1 >= kMaxDigitBytes || (end_bit != 0 && bit_pos(bits) + 8 > end_bit)) {
      buffer[0] = 0;
      return 1;
    }
    if (MDB_bits_read(bits, &a, 8) != 0) {
      buffer[0] = 0;
      return 1;
    }
    count(8);
  }
  while (len > 0 && buffer[len - 1] == '-') --len;
  buffer[len] = 0;
  return 0;
}

int MDB_read_number_template(MDB_map_ctx* ctx, char* out, uint32_t size, uint32_t n) {
  if (!ctx || !out || size == 0) return 1;
  out[0] = 0;
  const MDB_lbl_section& t = ctx->lbl_hdr.sect[kTemplateTable];
  if (n == 0 || t.rec_size < 4) return 1;
  const uint64_t at = t.offset + uint64_t(t.rec_size) * (n - 1);
  if (at + 4 > uint64_t(t.offset) + t.size || at > 0x7FFFFFFF) return 1;
  uint8_t e[4] = {};
  const int rc = MDB_subfile_read(ctx->lbl.ptr, ctx->lbl.mode, static_cast<int32_t>(at), e, 4);
  if (rc != 0) return rc;
  const uint32_t label = uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24;
  return MDB_read_label(ctx, static_cast<int32_t>(label & MDB_LABEL_22BIT), out, size, 0, nullptr);
}

int MDB_format_point_number(MDB_map_ctx* ctx, MDB_bits* bits, const char* number, char* out) {
  if (!ctx || !bits || !number || !out) return 1;
  char src[kNumberCopy];
  std::strncpy(src, number, kNumberCopy - 1);
  src[kNumberCopy - 1] = 0;
  std::memcpy(out, src, kNumberCopy);
  if ((ctx->lbl_hdr.sect[kPointTable].word & kTemplates) == 0) return 0;

  const uint32_t setting = ctx->lbl_hdr.sect[kTemplateTable].word;
  const uint32_t w = (setting >> 1) & 63;
  uint32_t e = 0, f = 0;
  if (read1(bits, &e)) return 1;
  if (e == 0 && w != 0 && read1(bits, &f)) return 1;
  if ((setting & 1) && e == 0) {
    uint32_t g = 0;
    if (read1(bits, &g)) return 1;
    if (g == 1 && f == 0) {
      uint32_t label = 0;
      if (MDB_bits_read(bits, &label, 22) != 0) return 1;
      return MDB_read_label(ctx, static_cast<int32_t>(label), out, MDB_PD_LINE_SIZE, 0, nullptr);
    }
  }
  uint32_t n = 0;
  if (f == 1) {
    uint32_t v = 0;
    if (read_wide(bits, w, &v)) return 1;
    n = v > UINT32_MAX - 7 ? UINT32_MAX : v + 7;
  } else {
    for (uint32_t bit = e; bit == 1; ++n) {
      if (n >= kMaxUnary) return 1;
      if (read1(bits, &bit)) return 1;
    }
  }
  if (n == 0) return 0;

  char tmpl[MDB_PD_LINE_SIZE];
  if (const int rc = MDB_read_number_template(ctx, tmpl, sizeof tmpl, n)) return rc;
  const MDB_srt_ctx sort = sort_of(ctx);
  const int cp = ctx->lbl_hdr.code_page;
  uint32_t len = 0;
  const char* s = src;
  for (const char* t = tmpl; *t;) {
    const char* next = MDB_srt_next_char(&sort, t, nullptr);
    if (next == t) break;
    if (*t >= '1' && *t <= '9' && next == t + 1) {
      for (int k = *t - '0'; k > 0 && *s; --k, ++s) put(out, MDB_PD_LINE_SIZE, &len, *s);
      while (*s) {
        const char* after = MDB_srt_next_char(&sort, s, nullptr);
        if (after == s || UNI_cp_is_digit(char_code(s, after), cp)) break;
        s = after;
      }
    } else if (!(*t == '0' && next == t + 1)) {
      for (const char* p = t; p < next; ++p) put(out, MDB_PD_LINE_SIZE, &len, *p);
    }
    t = next;
  }
  out[len] = 0;
  return 0;
}

int MDB_split_unit(const MDB_map_ctx* ctx, char* text, char* unit, uint32_t size) {
  if (!ctx || !text || !unit || size == 0) return 1;
  unit[0] = 0;
  const MDB_srt_ctx sort = sort_of(ctx);
  char* w = text;
  for (char* r = text; *r;) {
    char* next = const_cast<char*>(MDB_srt_next_char(&sort, r, nullptr));
    if (next == r) break;
    if (*r == '-' && next == r + 1) {
      if (r[1] == '-') {
        *w++ = '-';
        r += 2;
        continue;
      }
      *w = 0;
      if (r[1] >= '0' && r[1] <= '7') {
        const char* unit_word = kUnits[r[1] - '0'];
        const char* rest = r + 2;
        const size_t need = std::strlen(unit_word) + std::strlen(rest) + 1;
        if (need > size) return 2;
        std::strcpy(unit, unit_word);
        std::strcat(unit, rest);
      }
      return 0;
    }
    while (r < next) *w++ = *r++;
  }
  *w = 0;
  return 0;
}

namespace {

// The record's decoding; see MDB_read_point_address.
int read_point_address(MDB_map_ctx* ctx, const MDB_ext_point_rec* point, MDB_point_detail* detail, uint32_t flags) {
  std::memset(detail, 0xFF, sizeof *detail);
  detail->city = detail->postal_code = 0;
  detail->address[0] = detail->address[1] = 0;
  detail->phone[0] = detail->phone[1] = 0;
  detail->phone_wide[0] = 0;
  detail->number_length = detail->unit_length = detail->street_length = 0;
  detail->label = static_cast<int32_t>(point->label & MDB_LABEL_22BIT);
  if (point->attr_offset < 0) return 1;

  const uint32_t words = ctx->lbl_hdr.sect[kPointTable].word;
  const int cp = ctx->lbl_hdr.code_page;
  MDB_bits b{};
  if (MDB_bits_open(ctx->rgn.ptr, ctx->rgn.mode, static_cast<uint32_t>(point->attr_offset), 0, &b) != 0) return 1;
  uint32_t d = 0;
  if (MDB_bits_read(&b, &d, 8) != 0) return 1;
  uint64_t end_bit = 0;  // 0: the record has no length, and no inside parts
  if (d >= 240) {
    uint32_t length = 0;
    if (MDB_bits_read_varuint(&b, &length) != 0) return 1;
    end_bit = bit_pos(&b) + uint64_t(length) * 8;
  }
  auto inside = [&] { return end_bit != 0 && bit_pos(&b) / 8 < end_bit / 8; };

  if (d & 1) {
    // The point's own label is stored here: read past its text.
    const auto at = static_cast<uint32_t>(bit_pos(&b) / 8);
    char scratch[MDB_PD_LINE_SIZE];
    int32_t after = 0;
    const int32_t inline_ref = static_cast<int32_t>(at | 0x80000000u);
    if (const int rc = MDB_read_label(ctx, inline_ref, scratch, sizeof scratch, 0, &after)) return rc;
    if (MDB_bits_open(ctx->rgn.ptr, ctx->rgn.mode, static_cast<uint32_t>(after), 0, &b) != 0) return 1;
    detail->label = inline_ref;
  } else {
    uint32_t skip = 0;
    if (MDB_bits_read(&b, &skip, 22) != 0) return 1;
  }

  char number[MDB_PD_LINE_SIZE] = {};
  uint32_t bit = 0;
  if (read1(&b, &bit)) return 1;
  if (bit) {
    if (const int rc = MDB_read_number_label(ctx, &b, number, sizeof number, nullptr, end_bit)) return rc;
  }
  if (read1(&b, &bit)) return 1;
  if (bit) {
    uint32_t street = 0;
    if (MDB_bits_read(&b, &street, 22) != 0) return 1;
    detail->street = static_cast<int32_t>(street);
  }
  if (read1(&b, &bit)) return 1;
  if (bit && place_index(&b, ctx->lbl_hdr.sect[kCityTable].count, &detail->city)) return 1;
  if (read1(&b, &bit)) return 1;
  if (bit && place_index(&b, ctx->lbl_hdr.sect[kPostalTable].count, &detail->postal_code)) return 1;
  if (read1(&b, &bit)) return 1;
  if (bit) {
    if (const int rc = MDB_decode_number_text(ctx, &b, detail->phone, MDB_PD_PHONE_SIZE, nullptr)) return rc;
    auto* wide = reinterpret_cast<char*>(detail->phone_wide);
    std::memcpy(wide, detail->phone, MDB_PD_PHONE_SIZE);
    MDB_str_to_internal(wide, sizeof detail->phone_wide, cp);
    if ((flags & (MDB_PD_RAW | MDB_PD_RAW_NUMBER)) == 0) MDB_str_to_internal(detail->phone, sizeof detail->phone, cp);
  }
  if (inside()) {
    if (read1(&b, &bit)) return 1;
    if (bit) {
      uint32_t v = 0;
      if (MDB_bits_read(&b, &v, ((words >> 14) & 31) + 1) != 0) return 1;
      detail->extra_index = static_cast<int32_t>(v);
    }
  }
  if ((words & kExtraLabel) && inside()) {
    if (read1(&b, &bit)) return 1;
    if (bit) {
      uint32_t v = 0;
      if (MDB_bits_read(&b, &v, 22) != 0) return 1;
      detail->extra_label = static_cast<int32_t>(v);
    }
  }
  if (inside()) {
    char rebuilt[MDB_PD_LINE_SIZE];
    if (const int rc = MDB_format_point_number(ctx, &b, number, rebuilt)) return rc;
    std::memcpy(number, rebuilt, sizeof number);
  }
  if ((words & kSubBlock) && inside()) {
    if (read1(&b, &bit)) return 1;
    if (bit) {
      uint32_t n = 0, value = 0;
      if (MDB_bits_read_varuint(&b, &n) != 0 || MDB_bits_read(&b, &value, 8) != 0) return 1;
      const uint64_t at = bit_pos(&b);
      detail->sub_value = static_cast<uint8_t>(value);
      detail->sub_bit = static_cast<uint8_t>(at % 8);
      detail->sub_pos = static_cast<uint32_t>(at / 8);
      const uint64_t next = at / 8 + std::max<uint32_t>(n, 1);
      if (next > 0xFFFFFFFF || MDB_bits_open(ctx->rgn.ptr, ctx->rgn.mode, static_cast<uint32_t>(next), 0, &b) != 0)
        return 1;
    }
  }
  if ((words & kNumberLanguages) && inside()) {
    int32_t label = -1;
    if (language_list(&b, end_bit, &label)) return 1;
    if (label != -1) {
      if (const int rc = MDB_read_label(ctx, label, number, sizeof number, 0, nullptr)) return rc;
    }
  }
  if ((words & kStreetLanguages) && inside()) {
    int32_t label = -1;
    if (language_list(&b, end_bit, &label)) return 1;
    if (label != -1) detail->street = label;
  }

  char unit[MDB_PD_LINE_SIZE];
  if (const int rc = MDB_split_unit(ctx, number, unit, sizeof unit)) return rc;
  detail->number_length = static_cast<uint8_t>(std::strlen(number));
  detail->unit_length = static_cast<uint8_t>(std::strlen(unit));
  char* line = detail->address;
  std::strcpy(line, number);
  if (detail->street != -1) {
    char street[MDB_PD_LINE_SIZE];
    if (const int rc = MDB_get_object_label(ctx, detail->street, MDB_LABEL_REF_OFFSET, street, sizeof street,
                                            MDB_LABEL_MODE_FULL))
      return rc;
    if (*number && !append(line, " ")) return 2;
    if (!append(line, street)) return 2;
    detail->street_length = static_cast<uint8_t>(std::strlen(street));
    if (*unit && (!append(line, " ") || !append(line, unit))) return 2;
  } else if (*unit) {
    if (*number && !append(line, " ")) return 2;
    if (!append(line, unit)) return 2;
  }
  if ((flags & (MDB_PD_RAW | MDB_PD_RAW_NUMBER)) == 0) MDB_str_to_internal(line, sizeof detail->address, cp);
  return 0;
}

}  // namespace

// A label or number text that the record names but the map does not hold
// is bad data of the record (1), like any other.
int MDB_read_point_address(MDB_map_ctx* ctx, const MDB_ext_point_rec* point, MDB_point_detail* detail,
                           uint32_t flags) {
  if (!ctx || !point || !detail) return 1;
  const int rc = read_point_address(ctx, point, detail, flags);
  return rc == 3 ? 1 : rc;
}
