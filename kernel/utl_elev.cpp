// Elevation tile decoder (see utl_elev.h). The bit reader keeps the stream
// most significant bit first in a 32-bit buffer refilled a byte at a time
// from the current 508-byte chunk; unary codes are counted a byte at a time.
// Contexts: 0 unused, 1 every regular sample, 2 and 3 run-interruption
// samples of type 0 and 1.
#include "kernel/utl_elev.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace {

// Run-length order J for each RUNindex.
constexpr uint8_t kJ[32] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,  2,  3,  3,  3,  3,
                            4, 4, 5, 5, 6, 6, 7, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// A unary prefix longer than this cannot come from any encoder: the stream
// is corrupt (this also bounds the work on a stream of zero bytes).
constexpr uint32_t kMaxUnary = 8 * UTL_ELEV_CHUNK;

constexpr int kStatusCorrupt = 2;

// The next stream byte; fetches the next chunk when this one is used up.
int next_byte(UTL_elev_dec* d, uint8_t* out) {
  if (d->chunk_pos < 0 || d->chunk_pos >= UTL_ELEV_CHUNK) {
    std::memcpy(d->prev_tail, d->chunk + UTL_ELEV_CHUNK - 4, 4);
    if (!d->read_chunk) return 1;
    int rc = d->read_chunk(d->chunk, UTL_ELEV_CHUNK, d->base_offset + d->consumed, d->user_data);
    if (rc != 0) return rc;
    d->consumed += UTL_ELEV_CHUNK;
    d->chunk_pos = 0;
  }
  *out = d->chunk[d->chunk_pos++];
  return 0;
}

// Drops n (0..24) bits and tops the buffer up while a whole byte fits.
int take(UTL_elev_dec* d, int n) {
  d->bit_buffer = n >= 32 ? 0 : d->bit_buffer << n;
  int count = d->bit_count + n;
  while (count >= 0) {
    uint8_t b = 0;
    int rc = next_byte(d, &b);
    if (rc != 0) {
      d->bit_count = static_cast<int8_t>(std::min(count, 24));
      return rc;
    }
    d->bit_buffer |= static_cast<uint32_t>(b) << count;
    count -= 8;
  }
  d->bit_count = static_cast<int8_t>(count);
  return 0;
}

// Reads a k-bit value (1..16), most significant first.
int read_bits(UTL_elev_dec* d, int k, uint32_t* v) {
  *v = d->bit_buffer >> (32 - k);
  return take(d, k);
}

// Counts zero bits up to and including the terminating 1.
int read_unary(UTL_elev_dec* d, uint32_t* u) {
  *u = 0;
  for (;;) {
    uint8_t top = static_cast<uint8_t>(d->bit_buffer >> 24);
    if (top == 0) {
      *u += 8;
      if (*u > kMaxUnary) return kStatusCorrupt;
      int rc = take(d, 8);
      if (rc != 0) return rc;
      continue;
    }
    int z = std::countl_zero(top);
    *u += static_cast<uint32_t>(z);
    return take(d, z + 1);
  }
}

void set_run_index(UTL_elev_dec* d, int index) {
  d->run_index = static_cast<uint8_t>(index);
  d->J = kJ[index];
  d->rm = static_cast<int16_t>(1 << d->J);
}

// Smallest k >= 0 with n << k >= a.
int golomb_k(uint32_t n, uint32_t a) {
  int k = 0;
  while (k < 24 && (n << k) < a) ++k;
  return k;
}

// The value of a coded error: the escape form below the limit's prefix
// length, else k low bits under a unary prefix.
int read_mapped(UTL_elev_dec* d, int k, uint32_t limit, uint32_t* value) {
  uint32_t u = 0;
  int rc = read_unary(d, &u);
  if (rc != 0) return rc;
  if (u >= limit) {
    uint32_t v = 0;
    rc = read_bits(d, d->qbpp, &v);
    *value = v + 1;
    return rc;
  }
  if (k > 0) {
    uint32_t v = 0;
    rc = read_bits(d, k, &v);
    *value = (u << k) + v;
    return rc;
  }
  *value = u;
  return 0;
}

// Brings a reconstructed value back into range and clamps it to a sample.
// (Wide arithmetic: with a large NEAR, RANGE x (2 NEAR + 1) passes 32 bits.)
uint16_t reduce(const UTL_elev_dec* d, int64_t rx) {
  const int64_t q = 2 * int64_t(d->near_) + 1;
  if (rx < -int64_t(d->near_))
    rx += int64_t(d->range) * q;
  else if (rx > int64_t(d->maxval) + d->near_)
    rx -= int64_t(d->range) * q;
  return static_cast<uint16_t>(std::clamp<int64_t>(rx, 0, d->maxval));
}

// One regular sample (context 1) with the given sign and prediction.
int decode_regular(UTL_elev_dec* d, int sign, int prediction, int* sample) {
  const int px = std::clamp(prediction, 0, static_cast<int>(d->maxval));
  const int k = golomb_k(d->N[1], d->A[1]);
  uint32_t m = 0;
  int rc = read_mapped(d, k, d->regular_limit, &m);
  if (rc != 0) return rc;
  int err = (m & 1u) ? -static_cast<int>((m + 1) / 2) : static_cast<int>(m / 2);
  if (k == 0 && d->near_ == 0 && 2 * d->B[1] <= -static_cast<int>(d->N[1])) err = -(err + 1);

  const int64_t q = 2 * int64_t(d->near_) + 1;
  *sample = reduce(d, static_cast<int16_t>(px + sign * err * q));  // the prediction sum is 16-bit

  int b = static_cast<int16_t>(d->B[1] + err * q);
  int a = static_cast<uint16_t>(d->A[1] + (err < 0 ? -err : err));
  int n = d->N[1];
  if (n == 64) {
    a >>= 1;
    b >>= 1;
    n >>= 1;
  }
  n += 1;
  if (b <= -n) {
    b += n;
    if (b <= -n) b = 1 - n;
  } else if (b > 0) {
    b -= n;
    if (b > 0) b = 0;
  }
  d->A[1] = static_cast<uint16_t>(a);
  d->B[1] = static_cast<int16_t>(b);
  d->N[1] = static_cast<uint8_t>(n);
  return 0;
}

// Length of a run of samples equal to Ra, for m remaining samples; a run
// that reaches the row's end answers m without an interruption sample.
int decode_run(UTL_elev_dec* d, uint32_t m, uint32_t* length, bool* to_end) {
  uint32_t n = 0;
  *to_end = false;
  for (;;) {
    uint8_t inv = static_cast<uint8_t>(~(d->bit_buffer >> 24));
    int ones = inv == 0 ? 8 : std::countl_zero(inv);
    for (int b = 0; b < ones; ++b) {
      n += static_cast<uint32_t>(d->rm);
      if (n >= m) {
        if (n == m && d->run_index < 31) set_run_index(d, d->run_index + 1);
        *length = m;
        *to_end = true;
        return take(d, b + 1);
      }
      if (d->run_index < 31) set_run_index(d, d->run_index + 1);
    }
    if (ones == 8) {
      int rc = take(d, 8);
      if (rc != 0) return rc;
      continue;
    }
    int rc = take(d, ones + 1);
    if (rc != 0) return rc;
    break;
  }
  if (d->J > 0) {
    uint32_t v = 0;
    int rc = read_bits(d, d->J, &v);
    if (rc != 0) return rc;
    n += v;
  }
  d->j_plus_1 = static_cast<uint8_t>(d->J + 1);
  d->interrupt_limit = static_cast<uint8_t>(d->regular_limit - d->j_plus_1);
  if (d->run_index > 0) set_run_index(d, d->run_index - 1);
  *length = n;
  return 0;
}

// The sample that ends a run (context 2 + t).
int decode_interruption(UTL_elev_dec* d, int t, int ra, int rb, int* sample) {
  const int ctx = 2 + t;
  const uint32_t nn = d->N[ctx];
  const uint32_t temp = t ? d->A[ctx] + (nn >> 1) : d->A[ctx];
  const int k = golomb_k(nn, temp);
  uint32_t em = 0;
  int rc = read_mapped(d, k, d->interrupt_limit, &em);
  if (rc != 0) return rc;

  const int neg = d->B[ctx];
  const int map = (k == 0 && (t == 1 || em != 0) && 2 * neg < static_cast<int>(nn)) ? 1 : 0;
  const int64_t tt = static_cast<int64_t>(em) + t + map;
  int64_t err, g;
  int new_neg = neg;
  if (tt & 1) {
    new_neg += 1;
    err = map - (tt + 1) / 2;
    g = (tt + 1) / 2 - map - t;
  } else {
    err = tt / 2;
    g = tt / 2 - t;
  }
  const int64_t q = 2 * int64_t(d->near_) + 1;
  int64_t rx;
  if (t == 1) {
    rx = ra + err * q;
  } else if (rb < ra) {
    rx = rb - err * q;
  } else if (ra < rb) {
    rx = rb + err * q;
  } else {
    return kStatusCorrupt;
  }
  *sample = reduce(d, rx);

  int a = static_cast<uint16_t>(d->A[ctx] + g);
  int n = static_cast<int>(nn);
  if (n == 64) {
    a >>= 1;
    n >>= 1;
    new_neg >>= 1;
  }
  d->A[ctx] = static_cast<uint16_t>(a);
  d->N[ctx] = static_cast<uint8_t>(n + 1);
  d->B[ctx] = static_cast<int16_t>(new_neg);
  return 0;
}

int iabs(int v) { return v < 0 ? -v : v; }

// Decodes one row from the previous row p into d; rows_decoded grows by one
// whatever the outcome.
int decode_row(UTL_elev_dec* dec, const uint16_t* p, uint16_t* d) {
  if (dec->rows_decoded >= dec->height) {
    ++dec->rows_decoded;
    return 1;
  }
  const int width = dec->width;
  const int nr = dec->near_;
  d[0] = p[1];
  int ra = p[1], rb = p[1], rc = p[0], rd = p[2];
  int i = 1;
  int status = 0;
  while (i <= width && status == 0) {
    if (iabs(rb - ra) > nr) {
      int s = 0;
      status = decode_regular(dec, rb > ra ? 1 : -1, static_cast<int16_t>(ra + rb - rc), &s);
      ra = s;
    } else {
      const uint32_t m = static_cast<uint32_t>(width - i + 1);
      uint32_t n = 0;
      bool to_end = false;
      status = decode_run(dec, m, &n, &to_end);
      if (status != 0) break;
      if (n > m) {
        status = kStatusCorrupt;
        break;
      }
      for (uint32_t k = 0; k < n; ++k) d[i + k] = static_cast<uint16_t>(ra);
      i += static_cast<int>(n);
      if (i > width || to_end) break;
      if (n > 0) {
        rb = p[i];
        rd = p[i + 1];
      }
      int s = 0;
      status = decode_interruption(dec, iabs(rb - ra) <= nr ? 1 : 0, ra, rb, &s);
      ra = s;
    }
    d[i] = static_cast<uint16_t>(ra);
    ++i;
    rc = rb;
    rb = rd;
    rd = p[i + 1];
  }
  (void)rc;
  ++dec->rows_decoded;
  return status;
}

}  // namespace

int UTL_elev_init(UTL_elev_dec* d) {
  const uint32_t maxval = d->maxval, nr = d->near_;
  d->range = static_cast<uint16_t>(nr == 0 ? maxval + 1 : (maxval + 2 * nr) / (2 * nr + 1) + 1);
  int b = 1;
  while (b < 16 && (1u << b) < maxval + 1) ++b;
  d->bpp = static_cast<uint8_t>(b);
  int q = 1;
  while (q < 16 && (1u << q) < d->range) ++q;
  d->qbpp = static_cast<uint8_t>(q);
  d->regular_limit = static_cast<uint8_t>(b > 7 ? 4 * b - q - 1 : 2 * b - q + 15);
  d->interrupt_limit = d->regular_limit;
  d->j_plus_1 = 1;
  const uint16_t a0 = static_cast<uint16_t>(std::max<uint32_t>(2, (d->range + 32u) >> 6));
  for (int c = 0; c < 4; ++c) {
    d->A[c] = a0;
    d->B[c] = 0;
    d->N[c] = 1;
  }
  set_run_index(d, 0);
  d->bit_buffer = 0;
  d->bit_count = 24;
  return take(d, 0);
}

int UTL_elev_get_row(uint16_t** prev, uint16_t** cur, UTL_elev_dec* d, uint32_t row) {
  const bool restart_marked = d->rows_decoded == UTL_ELEV_RESTART;
  if (!restart_marked && row + 1 == d->rows_decoded) return row >= d->height ? 3 : 0;
  if (row >= d->height) return 3;
  if (restart_marked || row + 1 < d->rows_decoded) {
    const size_t n = size_t(d->width) + 3;
    std::fill(*prev, *prev + n, 0);
    std::fill(*cur, *cur + n, 0);
    d->consumed = 0;
    d->rows_decoded = 0;
    d->chunk_pos = UTL_ELEV_CHUNK;
    if (UTL_elev_init(d) != 0 || decode_row(d, *prev, *cur) != 0) {
      d->rows_decoded = UTL_ELEV_RESTART;
      return 3;
    }
  }
  while (d->rows_decoded < row + 1) {
    int rc = decode_row(d, *cur, *prev);
    std::swap(*prev, *cur);
    if (rc != 0) {
      // The row is incomplete: never hand it out as decoded.
      d->rows_decoded = UTL_ELEV_RESTART;
      return rc;
    }
  }
  return 0;
}
