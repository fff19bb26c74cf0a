// The packed label encodings (11, and 12 with double-byte characters) and
// the label extension block.
//
// A packed label is a bit string decoded through packed lookup table 0 into
// bytes; each byte is then looked up in the word table (LBL section 19):
// entry 0 keeps the byte, another entry names a word, a packed label of its
// own, with bit 23 asking for spaces around it. A last pass cuts out the
// escapes (four at most) and turns control bytes into spaces.
//
// Spacing of words: before a spaced word a space unless it comes first or
// follows 0x1B, 0x1E or a space; after a spaced word a space before the next
// item unless that is a literal 0x1C, 0x1F or space (nothing at the end).
//
// The word tables are read on first use into blocks held by the map context
// and kept until the map is closed.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "map/files/mdb_lbl_local.h"

namespace {

using namespace mdb_lbl;

// A byte buffer on the stack for the usual label sizes, on the heap beyond.
class Scratch {
 public:
  explicit Scratch(uint32_t n) : size_(n) {
    if (n > small_.size()) big_.resize(n);
  }
  uint8_t* data() { return big_.empty() ? small_.data() : big_.data(); }
  uint32_t size() const { return size_; }

 private:
  std::array<uint8_t, 256> small_{};
  std::vector<uint8_t> big_;
  uint32_t size_;
};

// The length of the sub-file behind a handle (0 when unknown).
uint32_t subfile_length(const MDB_subfile& sf) {
  if (sf.mode == MDB_MODE_MEMORY) return sf.ptr ? MDB_mem_image_record().words[0] : 0;
  const int32_t end = MDB_subfile_seek(sf.ptr, sf.mode, 0, 2);
  return end > 0 ? static_cast<uint32_t>(end) : 0;
}

// The bytes of an LBL section, read into the context's block on first use.
// Null (and *bytes 0) for an empty section; false when it cannot be read.
bool load_table(MDB_map_ctx* map, const MDB_lbl_section& s, TSK_mem_handle* h, const uint8_t** data,
                uint32_t* bytes) {
  *data = nullptr;
  *bytes = 0;
  if (s.size == 0) return true;
  if (!*h) {
    const uint32_t length = subfile_length(map->lbl);
    if (uint64_t(s.offset) + s.size > length) return false;
    TSK_mem_handle n = TSK_mem_alloc(s.size, TSK_MEM_GLOBAL | TSK_MEM_MAY_FAIL);
    void* p = TSK_mem_lock(n);
    if (!p || MDB_subfile_read(map->lbl.ptr, map->lbl.mode, static_cast<int32_t>(s.offset), p, s.size) != 0) {
      TSK_mem_free(&n);
      return false;
    }
    *h = n;
  }
  *data = static_cast<const uint8_t*>(TSK_mem_lock(*h));
  *bytes = s.size;
  return *data != nullptr;
}

// n bytes at pos, possibly across read windows.
bool read_bytes(const MDB_subfile& sf, uint32_t pos, uint8_t* out, uint32_t n) {
  return MDB_subfile_read(sf.ptr, sf.mode, static_cast<int32_t>(pos), out, n) == 0;
}

class Out {
 public:
  Out(char* buf, uint32_t size) : buf_(reinterpret_cast<uint8_t*>(buf)), size_(size) { buf_[0] = 0; }
  // The text stays terminated after every byte, so that a failure half way
  // leaves a terminated (cut) text.
  void put(uint8_t b) {
    if (n_ + 1 < size_) {
      buf_[n_++] = b;
      buf_[n_] = 0;
    }
  }
  uint8_t last() const { return n_ ? buf_[n_ - 1] : 0; }
  uint32_t count() const { return n_; }
  void finish() { buf_[n_] = 0; }

 private:
  uint8_t* buf_;
  uint32_t size_;
  uint32_t n_ = 0;
};

// Replaces the decoded bytes by their words (word table of LBL section 19).
int expand_words(MDB_map_ctx* map, const MDB_ptab& ptab, const uint8_t* src, char* buf, uint32_t size) {
  const MDB_lbl_section& s = map->lbl_hdr.sect[19];
  const uint8_t* table = nullptr;
  uint32_t bytes = 0;
  const uint32_t width = s.rec_size;
  if (s.size) {
    if (width == 0 || width > 4) return MDB_LBL_READ_ERROR;
    if (!load_table(map, s, &map->word_table, &table, &bytes)) return MDB_LBL_READ_ERROR;
  }
  const uint32_t entries = width ? bytes / width : 0;
  Out out(buf, size);
  Scratch word(size);
  bool space_after = false;
  for (uint32_t i = 0; src[i]; ++i) {
    const uint8_t b = src[i];
    if (b == 0x07) {
      // An escape and its payload pass unchanged.
      out.put(b);
      if (src[i + 1] == 0) break;
      const uint8_t x = src[++i];
      out.put(x);
      if (x < 64) {
        if (src[i + 1] == 0) break;
        out.put(src[++i]);
      }
      continue;
    }
    const uint32_t t = b < entries ? MDB_le_value(table + b * width, width) : 0;
    if (t == 0) {
      if (space_after && b != 0x1C && b != 0x1F && b != ' ') out.put(' ');
      space_after = false;
      out.put(b);
      continue;
    }
    const bool spaced = t & 0x800000;
    const uint8_t prev = out.last();
    if ((space_after || spaced) && out.count() > 0 && prev != 0x1B && prev != 0x1E && prev != ' ') out.put(' ');
    uint32_t pos, written, bits;
    if (!label_position(map, t & 0x7FFFFF, &pos)) return MDB_LBL_READ_ERROR;
    const int rc = unpack(map->lbl, pos, ptab, word.data(), word.size(), &written, &bits);
    if (rc == MDB_LBL_READ_ERROR) return rc;
    for (uint32_t k = 0; k < written && word.data()[k]; ++k) out.put(word.data()[k]);
    space_after = spaced;
  }
  out.finish();
  return MDB_LBL_OK;
}

// Cuts the escapes out of the text (four at most) and makes control bytes
// spaces; with double-byte characters a trail byte is exempt.
int fix_escapes(char* text, bool dbcs, uint16_t code_page, Escapes* esc) {
  auto* t = reinterpret_cast<uint8_t*>(text);
  uint32_t r = 0, w = 0;
  bool trail = false;
  while (t[r]) {
    uint8_t m = t[r];
    if (trail) {
      trail = false;
      t[w++] = m;
      ++r;
      continue;
    }
    if (m == 0x07) {
      if (++esc->count > 4) {
        t[w] = 0;
        return MDB_LBL_OVERFLOW;
      }
      const uint8_t x = t[r + 1];
      if (x == 0) break;
      if (x & 0xC0) {
        esc->extra += x >> 6;
        r += 2;
      } else {
        const uint8_t y = t[r + 2];
        if (y == 0) break;
        esc->extra += y;
        r += 3;
      }
      continue;
    }
    if ((m >= 8 && m <= 26) || m == 127) m = ' ';
    trail = dbcs && t[r + 1] != 0 && is_lead(code_page, m);
    t[w++] = m;
    ++r;
  }
  t[w] = 0;
  return MDB_LBL_OK;
}

// The table of the map as an opened MDB_ptab, freed when it is not the
// context's.
class Table {
 public:
  Table(MDB_map_ctx* map, uint32_t n) { rc_ = MDB_ptab_open(map, n, &ptab_, &owned_); }
  ~Table() {
    if (rc_ == 0 && !owned_) TSK_mem_free(&ptab_.mem);
  }
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;
  bool ok() const { return rc_ == 0; }
  const MDB_ptab& get() const { return ptab_; }

 private:
  MDB_ptab ptab_{};
  uint8_t owned_ = 0;
  int rc_;
};

}  // namespace

namespace mdb_lbl {

int unpack(const MDB_subfile& sf, uint32_t pos, const MDB_ptab& ptab, uint8_t* out, uint32_t cap,
           uint32_t* written, uint32_t* bits, uint32_t limit) {
  MDB_bit_writer w{out, 0, 0, 8, 0};
  uint32_t pending = 0, pcount = 0, total = 0, used_total = 0, read = 0;
  *written = 0;
  *bits = 0;
  if (cap == 0) return MDB_LBL_OVERFLOW;
  for (;;) {
    const uint8_t* d;
    if (read >= limit) break;
    const uint32_t n = std::min(block_at(sf, pos + read, &d), limit - read);
    if (n == 0) break;  // the bytes ran out
    read += n;
    uint32_t used;
    int why;
    total += MDB_ptab_decode_ex(&w, -static_cast<int32_t>(cap - total), &ptab, d, n, &pending, &pcount, &used, &why);
    used_total += used;
    if (why == MDB_PTAB_WRITER_STOP) break;
    if (why == MDB_PTAB_BAD_CODE) break;
  }
  *bits = used_total;
  if (total > 0 && out[total - 1] == 0) {
    *written = total;
    return MDB_LBL_OK;
  }
  if (total >= cap) {
    // Full without its end: cut, and say so.
    out[cap - 1] = 0;
    *written = cap - 1;
    return MDB_LBL_OVERFLOW;
  }
  if (total == 0) {
    out[0] = 0;
    return MDB_LBL_READ_ERROR;
  }
  out[total] = 0;
  *written = total;
  *bits = used_total;
  return MDB_LBL_OK;
}

int read_packed(MDB_map_ctx* map, const MDB_subfile& sf, uint32_t pos, char* buf, uint32_t size, uint32_t* end) {
  Table table(map, 0);
  if (!table.ok()) return MDB_LBL_READ_ERROR;
  Scratch decoded(size);
  uint32_t written, bits;
  int rc = unpack(sf, pos, table.get(), decoded.data(), size, &written, &bits);
  if (rc != MDB_LBL_OK) return rc;
  rc = expand_words(map, table.get(), decoded.data(), buf, size);
  if (rc != MDB_LBL_OK) return rc;
  Escapes esc;
  rc = fix_escapes(buf, map->lbl_hdr.encoding == MDB_LBL_ENC_PACKED_DBCS, map->lbl_hdr.code_page, &esc);
  if (rc != MDB_LBL_OK) return rc;
  *end = pos + (bits + 7) / 8 + esc.extra;
  return MDB_LBL_OK;
}

int read_extension(MDB_map_ctx* map, const MDB_subfile& sf, uint32_t pos, char* buf, uint32_t size,
                   uint32_t* end) {
  const uint32_t word = map->lbl_hdr.sect[18].word;
  std::memset(buf, 0, size < 4 ? size : 4);
  uint8_t head[4] = {};
  if (!read_bytes(sf, pos, head, 1)) return MDB_LBL_READ_ERROR;
  static constexpr uint8_t kVarlenLength[8] = {4, 1, 2, 1, 3, 1, 2, 1};
  const uint32_t vl = kVarlenLength[head[0] & 7];
  if (vl > 1 && !read_bytes(sf, pos + 1, head + 1, vl - 1)) return MDB_LBL_READ_ERROR;
  const uint32_t next = MDB_le_value(head + 1, vl - 1);
  const uint32_t b0 = head[0];
  const uint32_t n = (b0 & 1) ? b0 >> 1 : (b0 & 2) ? (b0 >> 2) | next << 6 : (b0 >> 3) | next << 5;
  *end = pos + vl + n;
  if (n == 0) return MDB_LBL_OK;
  const uint32_t h = (word >> 2) & 3;
  bool unbounded = false;
  uint32_t lang = (word >> 8) & 0x7F;
  if (h) {
    uint8_t first;
    if (n < h || !read_bytes(sf, pos + vl, &first, 1)) return MDB_LBL_READ_ERROR;
    unbounded = first & 1;
    lang = first >> 1;
  }
  const uint32_t text_pos = pos + vl + h;
  const uint32_t text_len = n - h;
  const uint16_t lang_value = static_cast<uint16_t>((lang & 15) + ((lang >> 4) & 7) * 8);
  if (size < 3) return MDB_LBL_OK;
  std::memcpy(buf, &lang_value, 2);

  // The index bytes, in the extension's text form.
  const bool packed = word & 2;
  Table table(map, packed ? (word >> 4) & 15 : 0);
  if (packed && !table.ok()) return MDB_LBL_READ_ERROR;
  Scratch index(std::max<uint32_t>(size, 2));
  index.data()[0] = 0;
  uint32_t used;
  if (packed) {
    if (!unbounded && text_len > 0) {
      uint32_t written, bits;
      const int rc = unpack(sf, text_pos, table.get(), index.data(), index.size(), &written, &bits, text_len);
      if (rc == MDB_LBL_READ_ERROR) return rc;
    }
  } else {
    const int rc = read_raw8(sf, text_pos, unbounded ? 0xFFFFFFFFu : text_len,
                             reinterpret_cast<char*>(index.data()), index.size(), &used);
    if (rc != MDB_LBL_OK) return rc;
  }

  // Index bytes through the extension word table (LBL section 18).
  const MDB_lbl_section& s = map->lbl_hdr.sect[18];
  const uint8_t* words = nullptr;
  uint32_t bytes = 0;
  if (s.size && (s.rec_size < 3 || !load_table(map, s, &map->ext_word_table, &words, &bytes)))
    return MDB_LBL_READ_ERROR;
  const uint32_t entries = s.rec_size ? bytes / s.rec_size : 0;
  Out out(buf + 2, size - 2);
  Scratch text(size);
  for (const uint8_t* p = index.data(); *p; ++p) {
    if (*p > entries) continue;
    const uint32_t e = MDB_le_value(words + (*p - 1) * s.rec_size, 3);
    if (!(e & 0x800000)) {
      out.put(static_cast<uint8_t>(e));
      continue;
    }
    uint32_t wpos;
    if (!label_position(map, e & 0x3FFFFF, &wpos)) return MDB_LBL_READ_ERROR;
    if ((e & 0x400000) && out.count() > 0) out.put(' ');
    text.data()[0] = 0;
    if (packed) {
      uint32_t written, bits;
      if (unpack(map->lbl, wpos, table.get(), text.data(), text.size(), &written, &bits) == MDB_LBL_READ_ERROR)
        return MDB_LBL_READ_ERROR;
    } else if (read_raw8(map->lbl, wpos, 0xFFFFFFFFu, reinterpret_cast<char*>(text.data()), text.size(), &used) !=
               MDB_LBL_OK) {
      return MDB_LBL_READ_ERROR;
    }
    for (const uint8_t* q = text.data(); *q; ++q) out.put(*q);
  }
  out.finish();
  return MDB_LBL_OK;
}

}  // namespace mdb_lbl
