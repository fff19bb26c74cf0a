// House-number stream decoder: the stream header, the command loop of
// MDB_num_next (numbers, one-call width changes, node skips, rule changes)
// and the parity trimming. Arithmetic on numbers wraps in 32 bits, so that
// any stream, however corrupt, decodes to some numbers without overflow.
#include "map/files/mdb_num_stream.h"

#include "map/files/mdb_map_ctx.h"

namespace {

int32_t add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

// The width spec of a width and a sign mode (1: stored without sign, meaning
// its negative; 2: two's complement, one bit wider).
uint8_t make_spec(uint32_t width, uint32_t sign_mode) {
  if (sign_mode == 1) return static_cast<uint8_t>((width & MDB_WIDTH_MASK) | MDB_WIDTH_NEGATIVE);
  if (sign_mode == 2) return static_cast<uint8_t>(((width + 1) & MDB_WIDTH_MASK) | MDB_WIDTH_SIGNED);
  return static_cast<uint8_t>(width & MDB_WIDTH_MASK);
}

bool used_up(const MDB_num_stream* s) { return s->bytes_left == 0 && s->bits_left == 0; }

int read(MDB_num_stream* s, MDB_cache* c, uint32_t n, uint32_t* out) { return MDB_num_read_bits(s, c, out, n); }

// Reads the header on the first call: the width specs and the initial
// number of both sides. W is the map's number width.
int read_header(MDB_num_stream* s, MDB_cache* c, int format, uint32_t w) {
  uint32_t h = 0, v = 0;
  if (format == MDB_NUM_CLASSIC) {
    if (const int rc = read(s, c, 17, &h)) return rc;
    s->start_width = make_spec(((h >> 2) & 15) + 5, h & 3);
    s->step_width = make_spec(((h >> 8) & 15) + 2, (h >> 6) & 3);
    if (h & 0x1000) {
      if (const int rc = read(s, c, w > 4 ? w - 4 : 0, &v)) return rc;
      v = v << 4 | h >> 13;
    } else if (const int rc = read(s, c, (h >> 13) + 5, &v)) {
      return rc;
    }
  } else {
    if (const int rc = read(s, c, 20, &h)) return rc;
    s->start_width = make_spec((h >> 2) & 31, h & 3);
    s->step_width = make_spec((h >> 9) & 31, (h >> 7) & 3);
    if (h & 0x4000) {
      if (const int rc = read(s, c, w > 5 ? w - 5 : 0, &v)) return rc;
      v = v << 5 | h >> 15;
    } else if (const int rc = read(s, c, h >> 15, &v)) {
      return rc;
    }
  }
  s->current[0] = s->current[1] = static_cast<int32_t>(v);
  s->header_read = 1;
  return 0;
}

// The width specs in force during one call.
struct Widths {
  uint8_t start;
  uint8_t step;
};

void set_side(MDB_num_stream* s, int side, int32_t d, int32_t len) {
  s->first[side] = add(s->current[side], d);
  s->last[side] = add(s->first[side], len);
  s->current[side] = s->last[side];
  s->step[side] = len;
}

// A stretch when at most one side has a rule: both sides share one
// difference and one length. c is the command (bit 0 set).
int stretch_shared(MDB_num_stream* s, MDB_cache* c, const Widths& wd, uint32_t cmd) {
  if (s->rule[0] == MDB_RULE_NONE) {
    s->current[0] = s->current[1];
    s->step[0] = s->step[1];
  } else {
    s->current[1] = s->current[0];
    s->step[1] = s->step[0];
  }
  int32_t d = 0, len = s->step[0];
  if (!(cmd & 2))
    if (const int rc = MDB_num_read_signed(s, c, wd.start, &d)) return rc;
  if (!(cmd & 4))
    if (const int rc = MDB_num_read_signed(s, c, wd.step, &len)) return rc;
  set_side(s, 0, d, len);
  set_side(s, 1, d, len);
  return 0;
}

// A stretch when both sides have a rule: flags L (linked), K, E, Z, R say
// which differences and lengths are shared, zero or repeated.
int stretch_both(MDB_num_stream* s, MDB_cache* c, const Widths& wd, uint32_t cmd) {
  uint32_t more = 0, flags;
  if (cmd & 2) {
    if (const int rc = read(s, c, 3, &more)) return rc;
    flags = cmd | more << 3;
  } else {
    if (const int rc = read(s, c, 2, &more)) return rc;
    flags = (cmd & 1) | ((cmd >> 2) & 1) << 3 | more << 4;
  }
  const bool l = flags & 2, k = flags & 4, e = flags & 8, z = flags & 16, r = flags & 32;
  if (l) {
    if (k)
      s->current[1] = s->current[0];
    else
      s->current[0] = s->current[1];
  }
  int32_t d0 = 0, s0 = s->step[0];
  if (!z)
    if (const int rc = MDB_num_read_signed(s, c, wd.start, &d0)) return rc;
  if (!r)
    if (const int rc = MDB_num_read_signed(s, c, wd.step, &s0)) return rc;
  set_side(s, 0, d0, s0);

  uint32_t g = 0;
  const uint32_t nbits = (l ? 0 : 1) + (e ? 0 : 1);
  if (nbits)
    if (const int rc = read(s, c, nbits, &g)) return rc;
  uint32_t gg = l ? (g << 1 | 1) : g;
  if (e) gg |= 2;
  int32_t d1 = 0, s1 = 0;
  if (l) {
    d1 = d0;
  } else if (!(gg & 1)) {
    if (const int rc = MDB_num_read_signed(s, c, wd.start, &d1)) return rc;
  }
  if (!(gg & 2)) {
    if (const int rc = MDB_num_read_signed(s, c, wd.step, &s1)) return rc;
  } else {
    s1 = (e && !r) ? s0 : s->step[1];
  }
  set_side(s, 1, d1, s1);
  return 0;
}

// Decodes one stretch and trims it by the rules; format 1 then reads the
// bit that ends the node.
int numbers(MDB_num_stream* s, MDB_cache* c, const Widths& wd, uint32_t cmd, int format) {
  const int rc = (s->rule[0] != MDB_RULE_NONE && s->rule[1] != MDB_RULE_NONE) ? stretch_both(s, c, wd, cmd)
                                                                              : stretch_shared(s, c, wd, cmd);
  if (rc) return rc;
  for (int side = 0; side < 2; ++side) MDB_num_apply_rule(s->rule[side], &s->first[side], &s->last[side]);
  if (format == MDB_NUM_EXTENDED) {
    uint32_t end = 0;
    if (const int e = read(s, c, 1, &end)) return e;
    if (end) s->node_complete = 1;
  }
  return 0;
}

void clear_numbers(MDB_num_stream* s) { s->first[0] = s->first[1] = s->last[0] = s->last[1] = 0; }

// A width change for the rest of this call.
int width_change(MDB_num_stream* s, MDB_cache* c, Widths* wd, uint32_t cmd, int format) {
  uint32_t more = 0;
  if (const int rc = read(s, c, format == MDB_NUM_CLASSIC ? 7 : 8, &more)) return rc;
  const uint32_t x = cmd | more << 3;
  const uint32_t mode = (x >> 4) & 3;
  const bool step = x & 8;
  if (format == MDB_NUM_CLASSIC) {
    const uint32_t width = ((x >> 6) & 15) + (step ? 2 : 5);
    (step ? wd->step : wd->start) = make_spec(width, mode);
  } else {
    (step ? wd->step : wd->start) = make_spec((x >> 6) & 31, mode);
  }
  return 0;
}

// A skip: this node and count - 1 further nodes have no numbers.
int skip(MDB_num_stream* s, MDB_cache* c, uint32_t cmd) {
  uint32_t more = 0;
  if (const int rc = read(s, c, 6, &more)) return rc;
  uint32_t x = cmd | more << 3;
  if (x & 8) {
    if (const int rc = read(s, c, 5, &more)) return rc;
    x |= more << 9;
  }
  s->nodes_to_skip = static_cast<uint16_t>(((x >> 4) & 0x3FF) + 1);
  clear_numbers(s);
  s->node_complete = 1;
  return 0;
}

// A change of the parity rules (and, in format 1, styles and label mask).
int rule_change(MDB_num_stream* s, MDB_cache* c, uint32_t cmd, int format) {
  uint32_t more = 0;
  if (const int rc = read(s, c, 3, &more)) return rc;
  const uint32_t x = cmd | more << 3;
  s->rule[0] = static_cast<uint8_t>((x >> 2) & 3);
  s->rule[1] = static_cast<uint8_t>((x >> 4) & 3);
  if (format != MDB_NUM_EXTENDED) return 0;
  uint32_t y = 0, v = 0;
  if (const int rc = read(s, c, 3, &y)) return rc;
  for (int side = 0; side < 2; ++side) {
    if (!(y >> side & 1)) continue;
    if (const int rc = read(s, c, 8, &v)) return rc;
    s->style[side] = static_cast<uint8_t>(v);
  }
  if (y & 4) {
    s->label_mask = 0;
    if (const int rc = read(s, c, s->label_count, &v)) return rc;
    s->label_mask = static_cast<uint8_t>(v);
  }
  return 0;
}

}  // namespace

void MDB_num_init(MDB_num_stream* s, uint32_t block_start, uint16_t length, uint8_t rule0, uint8_t rule1,
                  uint8_t label_count, uint8_t label_mask) {
  *s = MDB_num_stream{};
  s->block_start = block_start;
  s->bytes_left = length;
  s->rule[0] = rule0;
  s->rule[1] = rule1;
  s->label_count = label_count;
  s->label_mask = label_mask;
}

int MDB_num_cache_init(const MDB_map_ctx* ctx, const MDB_num_stream* s, MDB_cache* cache, uint8_t* buffer) {
  // A block start from map data past the sub-file's end is refused before
  // any fill could start there.
  if (s->block_start > 0x7FFFFFFFu) return 1;
  if (const int rc = MDB_cache_init(cache, ctx->net.ptr, ctx->net.mode, static_cast<int32_t>(s->block_start), buffer,
                                    MDB_NUM_CACHE_SIZE))
    return rc;
  return ctx->net.mode == MDB_MODE_FILE && int64_t(s->block_start) > cache->end ? 1 : 0;
}

int MDB_num_read_bits(MDB_num_stream* s, MDB_cache* cache, uint32_t* out, uint32_t n) {
  uint32_t value = 0;
  for (uint32_t got = 0; got < n;) {
    if (s->bits_left == 0) {
      if (s->bytes_left == 0) break;  // the stream ended: the rest stays 0
      const uint16_t k = s->bytes_left < 4 ? s->bytes_left : 4;
      uint8_t b[4] = {0, 0, 0, 0};
      if (const int rc = MDB_cache_read(cache, b, k)) {
        *out = value;
        return rc;
      }
      s->bit_buffer = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
      s->bits_left = static_cast<uint8_t>(8 * k);
      s->bytes_left = static_cast<uint16_t>(s->bytes_left - k);
    }
    const uint32_t take = n - got < s->bits_left ? n - got : s->bits_left;
    const uint32_t bits = take == 32 ? s->bit_buffer : s->bit_buffer & ((1u << take) - 1);
    if (got < 32) value |= bits << got;
    s->bit_buffer = take == 32 ? 0 : s->bit_buffer >> take;
    s->bits_left = static_cast<uint8_t>(s->bits_left - take);
    got += take;
  }
  *out = value;
  return 0;
}

int MDB_num_read_signed(MDB_num_stream* s, MDB_cache* cache, uint8_t spec, int32_t* out) {
  const uint32_t width = spec & MDB_WIDTH_MASK;
  uint32_t v = 0;
  const int rc = MDB_num_read_bits(s, cache, &v, width);
  if (spec & MDB_WIDTH_SIGNED) {
    if (width > 0 && width < 32 && (v >> (width - 1) & 1)) v |= ~0u << width;
  } else if (spec & MDB_WIDTH_NEGATIVE) {
    v = 0u - v;
  }
  *out = static_cast<int32_t>(v);
  return rc;
}

int MDB_num_next(const MDB_map_ctx* ctx, MDB_num_stream* s, MDB_cache* cache, int format) {
  return MDB_num_next_w(ctx->net_hdr.hdr53, s, cache, format);
}

int MDB_num_next_w(uint32_t number_width, MDB_num_stream* s, MDB_cache* cache, int format) {
  s->node_complete = format == MDB_NUM_CLASSIC ? 1 : 0;
  if (!s->header_read && !used_up(s))
    if (const int rc = read_header(s, cache, format, number_width)) return rc;
  Widths wd{s->start_width, s->step_width};
  if (s->nodes_to_skip == 0) {
    for (;;) {
      if (used_up(s)) {
        s->end_reached = 1;
        clear_numbers(s);
        break;
      }
      uint32_t cmd = 0;
      if (const int rc = read(s, cache, 3, &cmd)) return rc;
      if (cmd & 1) {
        if (const int rc = numbers(s, cache, wd, cmd, format)) return rc;
        break;
      }
      const uint32_t kind = (cmd >> 1) & 3;
      if (kind == 1) {
        if (const int rc = width_change(s, cache, &wd, cmd, format)) return rc;
      } else if (kind == 3) {
        if (const int rc = skip(s, cache, cmd)) return rc;
        break;
      } else if (const int rc = rule_change(s, cache, cmd, format)) {
        return rc;
      }
    }
  }
  if (s->nodes_to_skip != 0) {
    --s->nodes_to_skip;
    s->node_complete = 1;
  }
  if (used_up(s)) s->node_complete = 1;
  return 0;
}

void MDB_num_apply_rule(uint8_t rule, int32_t* first, int32_t* last) {
  int32_t f = *first, l = *last;
  if (f < l)
    l = add(l, -1);
  else if (f > l)
    l = add(l, 1);
  const bool ascending = f <= l;
  int32_t lo = ascending ? f : l, hi = ascending ? l : f;
  switch (rule) {
    case MDB_RULE_EVEN:
      if (lo & 1) lo = add(lo, 1);
      if (hi & 1) hi = add(hi, -1);
      break;
    case MDB_RULE_ODD:
      if (!(lo & 1)) lo = add(lo, 1);
      if (!(hi & 1)) hi = add(hi, -1);
      break;
    case MDB_RULE_ALL: break;
    default: lo = hi = 0; break;
  }
  *first = ascending ? lo : hi;
  *last = ascending ? hi : lo;
}
