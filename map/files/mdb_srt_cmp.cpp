// Comparison, stepping, search and the base-character normaliser of the
// sort order. Texts are compared level by level without sort keys: each
// side fetches the weights of one character at a time into a small buffer
// (ignorable characters are stepped over), and the first differing weight
// decides the level.
#include <cstring>

#include "map/files/mdb_srt_local.h"

namespace mdb_srt {

namespace {

// One text during a level comparison.
template <class U>
struct Side {
  const U* start;
  const U* pos;
  uint16_t buf[MDB_SRT_MAX_ELEMENTS];
  int count = 0;
  int next = 0;
};

template <class U>
bool at_end(const Side<U>& s, bool back) {
  return back ? s.pos <= s.start : *s.pos == 0;
}

// Fills the side's buffer with the non-zero weights at `level` of its next
// character (the previous one for a backward level), stepping over
// characters that have none; at the end of the text a single weight 0.
// 0, or 1 when a character cannot be read.
template <class U>
int fetch(const View& v, Side<U>& s, int level, bool back) {
  s.count = 0;
  s.next = 0;
  for (;;) {
    if (at_end(s, back)) {
      s.buf[s.count++] = 0;
      return 0;
    }
    Char c;
    if (back) {
      const U* q = prev_char(v, s.pos, s.start);
      if (char_at(v, q, true, &c) != 0) return 1;
      s.pos = q;
    } else {
      if (char_at(v, s.pos, true, &c) != 0) return 1;
      s.pos += c.len;
    }
    for (uint32_t e = 0; e < c.count; ++e)
      if (const uint16_t w = c.w[e][level]) s.buf[s.count++] = w;
    if (s.count) return 0;
  }
}

// After n characters (the terminator when n < 0).
template <class U>
const U* forward(const View& v, const U* p, int n) {
  for (int i = 0; (n < 0 || i < n) && *p; ++i) p = next_char(v, p, nullptr);
  return p;
}

}  // namespace

template <class U>
int compare_level(const View& v, const U* a, const U* b, int n, int n_chars, int level, bool* failed) {
  const bool back = (v.ctx->flags >> (3 + level)) & 1;
  Side<U> s1, s2;
  s1.start = s1.pos = a;
  s2.start = s2.pos = b;
  if (back) {
    s1.pos = forward(v, a, n_chars);
    s2.pos = forward(v, b, n_chars);
  }
  int result = 0;
  for (int step = 0; n < 0 || step < n; ++step) {
    const bool done1 = at_end(s1, back) && s1.next >= s1.count;
    const bool done2 = at_end(s2, back) && s2.next >= s2.count;
    if (done1) return done2 ? result : -1;
    if (done2) result = 1;
    if ((s1.next >= s1.count && fetch(v, s1, level, back) != 0) ||
        (s2.next >= s2.count && fetch(v, s2, level, back) != 0)) {
      *failed = true;
      return result;
    }
    const uint16_t w1 = s1.buf[s1.next++];
    const uint16_t w2 = s2.buf[s2.next++];
    if (w1 != w2) return w1 < w2 ? -1 : 1;
  }
  return result;
}

template int compare_level<uint8_t>(const View&, const uint8_t*, const uint8_t*, int, int, int, bool*);
template int compare_level<char16_t>(const View&, const char16_t*, const char16_t*, int, int, int, bool*);

}  // namespace mdb_srt

using namespace mdb_srt;

namespace {

const uint8_t* bytes(const char* t) { return reinterpret_cast<const uint8_t*>(t); }
const char* chars(const uint8_t* t) { return reinterpret_cast<const char*>(t); }

// -1, 0 or 1 over at most n units (n < 0: to the terminator).
template <class U>
int raw_compare(const U* a, const U* b, int n) {
  for (int i = 0; n < 0 || i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a[i] == 0) break;
  }
  return 0;
}

// Levels 0..limit under the view. Sets *tie when every level of the sort
// tied and the limit reaches past them (or a character could not be read):
// the caller then decides by the raw text; a tie under a lower limit is 0.
template <class U>
int collate(const View& v, const U* a, const U* b, int n, int n_chars, int limit, bool* tie) {
  *tie = false;
  int level = 0;
  for (; level <= limit && level < v.w.levels; ++level) {
    bool failed = false;
    const int r = compare_level(v, a, b, n, n_chars, level, &failed);
    if (r != 0) return r;
    if (failed) {
      *tie = true;
      return 0;
    }
  }
  *tie = limit >= v.w.levels;
  return 0;
}

}  // namespace

bool MDB_srt_has_data(const MDB_srt_ctx* ctx) {
  return ctx && (ctx->image != nullptr || MDB_subfile_is_open(ctx->sf.ptr, ctx->sf.mode));
}

int MDB_srt_compare(const MDB_srt_ctx* ctx, const char* a, const char* b, int n, int level_limit) {
  const uint8_t* ta = bytes(a);
  const uint8_t* tb = bytes(b);
  const bool shield = (ta[0] >= 1 && ta[0] <= 6) || (tb[0] >= 1 && tb[0] <= 6);
  const MDB_srt_ctx* sort = MDB_srt_has_data(ctx) ? ctx : shield ? MDB_srt_builtin_ascii() : nullptr;
  if (sort) {
    View v;
    view_init(&v, sort);
    bool tie = false;
    const int r = collate(v, ta, tb, n, n, level_limit, &tie);
    if (r != 0 || !tie) return r;
  }
  return raw_compare(ta, tb, n);
}

int MDB_srt_collate_wide(const char16_t* a, const char16_t* b, int n, int level_limit) {
  View v;
  view_init(&v, MDB_srt_builtin_wide());
  // Elements of at most n characters of each text; no limit when both texts
  // end within n characters (every character is one unit here).
  int elements = -1;
  if (n >= 0) {
    int la = 0, lb = 0;
    while (la <= n && a[la]) ++la;
    while (lb <= n && b[lb]) ++lb;
    if (la > n || lb > n) {
      int ea = 0, eb = 0;
      const char16_t* p = a;
      for (int i = 0; i < n && *p; ++i) {
        int e;
        p = next_char(v, p, &e);
        ea += e;
      }
      p = b;
      for (int i = 0; i < n && *p; ++i) {
        int e;
        p = next_char(v, p, &e);
        eb += e;
      }
      elements = ea > eb ? ea : eb;
    }
  }
  bool tie = false;
  const int r = collate(v, a, b, elements, n, level_limit, &tie);
  if (r != 0) return r;
  return raw_compare(a, b, n);
}

const char* MDB_srt_next_char(const MDB_srt_ctx* ctx, const char* text, int* elements) {
  View v;
  view_init(&v, ctx);
  return chars(next_char(v, bytes(text), elements));
}

const char* MDB_srt_prev_char(const MDB_srt_ctx* ctx, const char* pos, const char* start) {
  View v;
  view_init(&v, ctx);
  return chars(prev_char(v, bytes(pos), bytes(start)));
}

int MDB_srt_char_count(const MDB_srt_ctx* ctx, const char* text, int* elements) {
  View v;
  view_init(&v, ctx);
  int chars_n = 0, total = 0;
  for (const uint8_t* p = bytes(text); *p; ++chars_n) {
    int e;
    p = next_char(v, p, &e);
    total += e;
  }
  if (elements) *elements = total;
  return chars_n;
}

int MDB_srt_element_count(const MDB_srt_ctx* ctx, const char* text) {
  int e = 0;
  MDB_srt_char_count(ctx, text, &e);
  return e;
}

const char* MDB_srt_skip_chars(const MDB_srt_ctx* ctx, const char* text, int n) {
  View v;
  view_init(&v, ctx);
  const uint8_t* p = bytes(text);
  for (int i = 0; i < n && *p; ++i) p = next_char(v, p, nullptr);
  return chars(p);
}

int MDB_srt_char_bytes(const MDB_srt_ctx* ctx, const char* text, int n) {
  return static_cast<int>(MDB_srt_skip_chars(ctx, text, n) - text);
}

const char* MDB_srt_find(const MDB_srt_ctx* ctx, const char* text, const char* pattern, int* index, int* length) {
  if (index) *index = -1;
  if (length) *length = 0;
  if (!MDB_srt_has_data(ctx)) {
    const char* hit = std::strstr(text, pattern);
    if (hit) {
      if (index) *index = static_cast<int>(hit - text);
      if (length) *length = static_cast<int>(std::strlen(pattern));
    }
    return hit;
  }
  View v;
  view_init(&v, ctx);
  int text_elements = 0, pattern_elements = 0;
  MDB_srt_char_count(ctx, text, &text_elements);
  const int pattern_chars = MDB_srt_char_count(ctx, pattern, &pattern_elements);
  const uint8_t* p = bytes(text);
  const uint8_t* pat = bytes(pattern);
  int remaining = text_elements;
  for (int ci = 0; remaining >= pattern_elements; ++ci) {
    bool failed = false;
    if (compare_level(v, p, pat, pattern_elements, pattern_chars, 0, &failed) == 0 && !failed) {
      if (index) *index = ci;
      if (length) {
        if (ctx->t2_size == 0 && ctx->t3_size == 0) {
          *length = pattern_chars;
        } else {
          // Characters of the text that make up the pattern's elements.
          int covered = 0, count = 0;
          for (const uint8_t* q = p; *q && covered < pattern_elements; ++count) {
            int e;
            q = next_char(v, q, &e);
            covered += e;
          }
          *length = count;
        }
      }
      return chars(p);
    }
    if (*p == 0) break;
    int e;
    p = next_char(v, p, &e);
    remaining -= e;
  }
  return nullptr;
}

uint8_t MDB_srt_base_char(const MDB_srt_ctx* ctx, uint8_t b) {
  if (!MDB_srt_has_data(ctx) || b < 32) return b;
  const uint16_t cp = ctx->code_page ? ctx->code_page : 1252;
  if (cp == 1252 && b <= 90) return b;
  View v;
  view_init(&v, ctx);
  // Level-0 weight of a byte with a single-element record; false otherwise.
  auto weight0 = [&](uint8_t x, uint16_t* w) {
    Char c;
    const uint8_t text[2] = {x, 0};
    if (char_at(v, text, true, &c) != 0 || c.count != 1) return false;
    *w = c.w[0][0];
    return true;
  };
  uint16_t target;
  if (!weight0(b, &target)) return b;
  for (unsigned x = 1; x < b; ++x) {
    if (x == 30 || x == 31) continue;
    uint16_t w;
    if (weight0(static_cast<uint8_t>(x), &w) && w == target) return static_cast<uint8_t>(x);
  }
  return b;
}

// The text layer's collation (UNI_str_coll) compares wide texts with the
// built-in wide sort order.
int MDB_srt_compare_wide(const char16_t* a, const char16_t* b, int n, int level_limit) {
  return MDB_srt_collate_wide(a, b, n, level_limit);
}
