// Road address records: the classic and bit-packed layouts of a road's
// address data, stepping run lists and label-mask lists node by node, extra
// place references, and the road's entry in the road index.
//
// Both layouts are read through one cursor over the cached byte reader that
// counts the sub-file offset exactly, so that list starts, skipped blocks
// and the bit-packed block's total are checked against what was read.
#include "map/files/mdb_road_addr.h"

#include <bit>
#include <cstring>

#include "map/files/mdb_lbl.h"
#include "map/files/mdb_srt.h"
#include "screens/search/utl_bsearch_intf.h"

namespace {

// Offsets above this would turn negative once narrowed to the int32_t that the cache calls take,
// so every offset taken from map data is checked against it first.
constexpr uint32_t kMaxOffset = 0x7FFFFFFF;

// The end of a cached reader's sub-file (memory images: every offset).
int64_t sub_file_end(const MDB_cache& c) { return c.mode == MDB_MODE_FILE ? c.end : int64_t(kMaxOffset); }

// Sets up a cached reader at a sub-file offset taken from map data: 1 for
// an offset past the sub-file's end, so that no fill ever starts there.
int open_cache(void* ptr, uint32_t mode, uint32_t at, uint8_t* buffer, uint16_t size, MDB_cache* cache) {
  // An offset that does not fit int32_t fails here, before MDB_cache_init could be given a
  // negative start.
  if (at > kMaxOffset) return 1;
  if (const int rc = MDB_cache_init(cache, ptr, mode, static_cast<int32_t>(at), buffer, size)) return rc;
  // The end is only known once the cache is set up. For memory images it is kMaxOffset, which `at`
  // has already passed, so this check can only fail for files.
  return int64_t(at) > sub_file_end(*cache) ? 1 : 0;
}

// A forward reader of the address data at an offset of the NET.
struct Cursor {
  MDB_cache cache{};
  uint8_t buffer[64];
  // The sub-file offset of the next byte, kept apart from the cache and advanced by every read and
  // skip, so that callers can record where a list starts and measure what they have read.
  uint32_t offset = 0;

  int open(const MDB_subfile& sf, uint32_t at) {
    offset = at;
    return open_cache(sf.ptr, sf.mode, at, buffer, sizeof buffer, &cache);
  }
  int bytes(uint8_t* out, uint32_t n) {
    // Refuses a read that would carry the offset past kMaxOffset. The offset moves before the
    // read, so after a read error the cursor is no longer in step; every caller returns at once in
    // that case.
    if (uint64_t(offset) + n > kMaxOffset) return 1;
    offset += n;
    return MDB_cache_read(&cache, out, static_cast<uint16_t>(n));
  }
  // An n-byte (0-4) little-endian number.
  int number(uint32_t n, uint32_t* v) {
    // Zeroed first so that a read of fewer than 4 bytes leaves the high bytes 0. For example, n =
    // 2 with bytes 0x34 0x12 gives 0x1234, and n = 0 gives 0.
    uint8_t b[4] = {0, 0, 0, 0};
    if (const int rc = bytes(b, n)) return rc;
    *v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return 0;
  }
  // Moves on by n bytes; 1 when that passes the sub-file's end.
  int skip(uint32_t n) {
    // Checked against the sub-file's real end rather than kMaxOffset, then the cache seeks to the
    // absolute offset, so the next read refills from there.
    if (uint64_t(offset) + n > uint64_t(sub_file_end(cache))) return 1;
    offset += n;
    return MDB_cache_seek(&cache, static_cast<int32_t>(offset));
  }
  // The 1- to 4-byte variable-length number: the lowest set bit of the first
  // byte gives the length.
  int varlen(uint32_t* v) {
    uint32_t first = 0, rest = 0;
    if (const int rc = number(1, &first)) return rc;
    // Bit 0 set means no more bytes, bit 1 means 1 more, bit 2 means 2 more, and none of them
    // means 3 more.
    const uint32_t extra = (first & 1) ? 0 : (first & 2) ? 1 : (first & 4) ? 2 : 3;
    if (const int rc = number(extra, &rest)) return rc;
    *v = (first & 1) ? first >> 1 : (first & 2) ? (first >> 2 | rest << 6) : (first >> 3 | rest << 5);
    return 0;
  }
};

// Bytes a postal-code or city index takes in a classic list.
uint16_t table_width(uint32_t count) { return count < 256 ? 1 : count < 65536 ? 2 : 3; }

// Value -1 means no value. Zero node and byte counts make the first MDB_addr_run_next end the list
// unless a reader sets them.
void clear_run(MDB_addr_run* run, uint16_t width) {
  *run = MDB_addr_run{};
  run->value[0] = run->value[1] = -1;
  run->width = width;
}

// Ends a list: no further runs, no values.
void end_run(MDB_addr_run* run) {
  // With both counts zero, every later MDB_addr_run_next lands in end_run again, so an ended list
  // stays ended.
  run->exhausted = 1;
  run->value[0] = run->value[1] = -1;
  run->nodes_left = 0;
  run->bytes_left = 0;
}

// Clears the record and sets what both layouts share.
void clear_record(const MDB_road_rec* road, uint8_t label_count, uint8_t mask0, uint8_t mask1, MDB_road_addr* out) {
  *out = MDB_road_addr{};
  // Flag D swaps the sides: without it side 0 takes odd numbers and side 1 even numbers.
  const uint8_t side0 = road->flag_d ? MDB_RULE_EVEN : MDB_RULE_ODD;
  const uint8_t side1 = road->flag_d ? MDB_RULE_ODD : MDB_RULE_EVEN;
  // Both number streams share the sides and label count and differ only in the mask argument. The
  // classic form passes attr's high nibble and 15, the packed form 255 for both.
  MDB_num_init(&out->numbers[0], 0, 0, side0, side1, label_count, mask0);
  MDB_num_init(&out->numbers[1], 0, 0, side0, side1, label_count, mask1);
  clear_run(&out->postal, 1);
  clear_run(&out->city, 1);
  for (MDB_place_list& p : out->extra) {
    // Kind 255 marks an extra list that no header filled in.
    p.kind = 255;
    p.two_bit_kind = 0;
    clear_run(&p.run, 1);
  }
  out->linked_road = -1;
}

// A classic postal-code or city list by its header mode.
int read_list(Cursor* k, uint32_t mode, uint16_t width, MDB_addr_run* run) {
  // Modes 0 and 1 give a 1- or 2-byte length followed by that many bytes of runs, which are
  // skipped here and stepped later from run->start. Mode 2 gives one value for the whole road.
  // Mode 3 leaves both sides at -1.
  clear_run(run, width);
  uint32_t v = 0;
  if (mode <= 1) {
    if (const int rc = k->number(mode + 1, &v)) return rc;
    run->start = k->offset;
    run->bytes_left = v;
    return k->skip(v);
  }
  if (mode == 2) {
    if (const int rc = k->number(width, &v)) return rc;
    run->value[0] = run->value[1] = static_cast<int32_t>(v);
    // With -1, MDB_addr_run_next only marks the run exhausted and keeps this value for every node.
    run->nodes_left = -1;
  }
  return 0;
}

// An extra place list: a byte F, then a block of runs or one inline value.
// The inline value covers `nodes` nodes, or the whole road for -1.
int read_place_list(Cursor* k, uint32_t city_count, int16_t nodes, MDB_place_list* list) {
  uint32_t f = 0, next = 0;
  if (const int rc = k->number(1, &f)) return rc;
  list->kind = static_cast<uint8_t>(f & 3);
  list->two_bit_kind = (f & 0x1C) == 0x1C ? 1 : 0;
  // Bits 2-4 all set select the two-bit kind, which shifts the count by 2. A block without them
  // adds no bits. An inline value adds 3 bits, for example 40 cities << 3 = 320, which takes 2
  // bytes.
  const uint32_t s = list->two_bit_kind ? 2 : (f & 4) ? 0 : 3;
  const uint64_t w = uint64_t(city_count) << s;
  const uint16_t width = w < 257 ? 1 : w <= 65536 ? 2 : 3;
  clear_run(&list->run, width);
  if (f & 4) {
    // Block length is bits 4-7 plus 1. With bit 3 set it is bits 5-7 plus 8 × the next byte plus
    // 1. For example, f = 0x2C with next = 2 gives 1 + 16 + 1 = 18.
    uint32_t len = (f >> 4) + 1;
    if (f & 8) {
      if (const int rc = k->number(1, &next)) return rc;
      len = (f >> 5) + 8 * next + 1;
    }
    list->run.start = k->offset;
    list->run.bytes_left = len;
    return k->skip(len);
  }
  // Inline value: bits 3-7 of F, then 8 more bits from each extra byte at bits 5 and 13. For
  // example, f = 0x18 with width 1 gives 3, stored as 4.
  uint32_t v = f >> 3;
  if (width >= 2) {
    if (const int rc = k->number(1, &next)) return rc;
    v += next << 5;
  }
  if (width == 3) {
    if (const int rc = k->number(1, &next)) return rc;
    v += next << 13;
  }
  // Stored plus 1, so an encoded 0 is still a value, because MDB_addr_place_ref takes anything at
  // or below 0 as none.
  list->run.value[0] = list->run.value[1] = static_cast<int32_t>(v + 1);
  // With a node count of 0 (classic record without flag C), the first step ends the list. With -1
  // the value holds for the whole road.
  list->run.nodes_left = nodes;
  return 0;
}

int read_classic(MDB_map_ctx* ctx, const MDB_road_rec* road, MDB_road_addr* out) {
  Cursor k;
  // The address data starts right after the road's part references.
  if (const int rc = k.open(ctx->net, road->parts_end)) return rc;
  const uint32_t city_count = ctx->lbl_hdr.sect[4].count;
  uint32_t v = 0;
  if (road->flag_c) {
    uint32_t h = 0;
    if (const int rc = k.number(2, &h)) return rc;
    // Header word: bits 0-9 hold node count minus 1, bits 10-11 the postal mode, bits 12-13 the
    // city mode, bit 14 a 2-byte numbers length, and bit 15 no numbers block. For example, 0x0005
    // gives 6 nodes, postal mode 0, city mode 0, and a 1-byte length.
    out->node_count = static_cast<int16_t>((h & 0x3FF) + 1);
    if (const int rc = read_list(&k, (h >> 10) & 3, table_width(ctx->lbl_hdr.sect[8].count), &out->postal)) return rc;
    if (const int rc = read_list(&k, (h >> 12) & 3, table_width(city_count), &out->city)) return rc;
    if (!(h & 0x8000)) {
      if (const int rc = k.number(((h >> 14) & 1) + 1, &v)) return rc;
      out->numbers[0].block_start = k.offset;
      out->numbers[0].bytes_left = static_cast<uint16_t>(v);
      if (const int rc = k.skip(v)) return rc;
    }
  }
  if (road->flag_e) {
    uint32_t d = 0;
    // Bits 0-1, when not zero, give 1-3 bytes to pass over. Bits 5-6 give the number of extra
    // place lists. Bit 7 marks a part holding the second numbers stream.
    if (const int rc = k.number(1, &d)) return rc;
    if (d & 3)
      if (const int rc = k.skip((d & 3) + 1)) return rc;
    out->extra_count = static_cast<uint8_t>((d >> 5) & 3);
    for (int i = 0; i < out->extra_count; ++i)
      if (const int rc = read_place_list(&k, city_count, out->node_count, &out->extra[i])) return rc;
    if (d & 0x80) {
      if (const int rc = k.varlen(&v)) return rc;
      // The part's end is fixed before its contents are read, so the skip below lands on it
      // however much of the part was used.
      const uint64_t part_end = uint64_t(k.offset) + v;
      if (v > 0) {
        uint32_t g = 0, len = 0;
        if (const int rc = k.number(1, &g)) return rc;
        if (g & 1) {
          if (const int rc = k.number((g & 2) ? 2 : 1, &len)) return rc;
          if (k.offset + uint64_t(len) > part_end) return 1;  // a stream longer than its part
          out->numbers[1].block_start = k.offset;
          out->numbers[1].bytes_left = static_cast<uint16_t>(len);
        }
      }
      if (part_end > kMaxOffset) return 1;
      // Moves to the end of the part whatever its contents held beyond the stream.
      if (const int rc = k.skip(static_cast<uint32_t>(part_end - k.offset))) return rc;
    }
  }
  // The mask list exists only when attr's high nibble is 0, which is also the mask numbers[0] was
  // given. MDB_ROAD_NO_ATTR (0xF0) therefore means no mask list and no linked road.
  if (road->flag_c && (road->attr >> 4) == 0) {
    if (const int rc = k.varlen(&v)) return rc;
    out->masks.start = k.offset;
    out->masks.bytes_left = v;
    if (const int rc = k.skip(v)) return rc;
  }
  if (road->attr & 8) {
    if (const int rc = k.number(3, &v)) return rc;
    out->linked_road = static_cast<int32_t>(v);
  }
  // Bytes from the end of the part references to the end of the address data.
  out->header_size = k.offset - road->parts_end;
  return 0;
}

// A bit-packed postal-code or city list: its length, its first run in bit
// form, the rest of its runs as bytes.
int read_packed_list(Cursor* k, uint32_t count, int32_t def, MDB_addr_run* run) {
  // Bytes needed to hold an index below count. For example, count 300 has a bit width of 9 and
  // takes 2 bytes.
  const uint16_t width = static_cast<uint16_t>((std::bit_width(count) + 7) / 8);
  uint32_t len = 0;
  if (const int rc = k->varlen(&len)) return rc;
  if (len >= 0x8000) return 1;
  const uint32_t start = k->offset;
  clear_run(run, width);
  // The bit reader shares the cursor's cache and starts at `start` with no bits held.
  MDB_addr_bits bits{&k->cache, start, 0, 0};
  if (const int rc = MDB_addr_run_first_bits(run, &bits, def)) return rc;
  const uint32_t used = bits.offset - start;
  // The bit-form run may not use more bytes than the list's length.
  if (used > len) return 1;
  run->start = bits.offset;
  run->bytes_left = len - used;
  // The bits were read straight from the cache, so the cursor's offset is brought level before
  // skipping the byte-form runs that follow.
  k->offset = bits.offset;
  return k->skip(len - used);
}

// Compares the road's label with the label of road-index entries.
struct IndexSearch {
  MDB_map_ctx* ctx;
  const MDB_subfile* sf;
  const char* key;
  // Set when an entry or its label could not be read. The search then treats the entry as lying
  // after the key.
  int error;
};

// Key and entries are read in the same label form, so that they compare alike.
constexpr uint32_t kNameForm = MDB_LF_SHORT | MDB_LF_SHIELD;
constexpr int kLabelSize = 256;

// The name form of the label of a road's slot; 1 when there is none.
int road_slot_label(MDB_map_ctx* ctx, MDB_road_id id, uint8_t slot, char* buf) {
  MDB_road_rec r{};
  r.id = id;
  // Only the record is read: no output line, request 0.
  if (const int rc = MDB_read_object(ctx, &r, false, nullptr, 0)) return rc;
  // An offset of 0 or -1 means the slot has no label.
  if (slot >= MDB_ROAD_LABELS || r.labels[slot].offset <= 0) return 1;
  return MDB_read_label(ctx, r.labels[slot].offset, buf, kLabelSize, kNameForm, nullptr) == 0 ? 0 : 1;
}

int index_compare(void* user, int32_t index) {
  auto* s = static_cast<IndexSearch*>(user);
  MDB_road_index_entry e;
  char text[kLabelSize];
  if (MDB_read_road_index_entry(s->ctx, *s->sf, static_cast<uint32_t>(index), &e) != 0 ||
      road_slot_label(s->ctx, e.road, e.label_slot, text) != 0) {
    s->error = 1;
    return 2;
  }
  const int c = MDB_srt_compare(&s->ctx->srt, s->key, text, -1, 0);
  // Maps the sort comparison to the search's codes: a key sorting before the entry gives 1, after
  // it gives 2.
  return c < 0 ? 1 : c > 0 ? 2 : 0;
}

}  // namespace

uint8_t MDB_road_label_count(const MDB_road_rec* road) {
  uint8_t n = 0;
  while (n < MDB_ROAD_LABELS && road->labels[n].offset != -1 && road->labels[n].offset != 0) ++n;
  return n;
}

int MDB_read_road_addr(MDB_map_ctx* ctx, const MDB_road_rec* road, MDB_road_addr* out,
                       const MDB_road_index_entry* entry) {
  const uint8_t labels = MDB_road_label_count(road);
  // Maps with road parts in the NOD use the bit-packed layout. Its lists default to the postal
  // code and city of the road's index entry.
  if (MDB_road_parts_in_nod(ctx)) {
    MDB_road_index_entry found;
    if (!entry && road->flag_c) {
      const int rc = MDB_road_index_lookup(ctx, road, &found);
      // No index entry for the road: the record keeps its cleared state and the result is 1.
      if (rc == 3) {
        clear_record(road, labels, 255, 255, out);
        return 1;
      }
      if (rc) return rc;
      entry = &found;
    }
    return MDB_read_road_addr_packed(ctx, road, labels, out, entry);
  }
  clear_record(road, labels, static_cast<uint8_t>(road->attr >> 4), 15, out);
  return read_classic(ctx, road, out);
}

int MDB_read_road_addr_packed(MDB_map_ctx* ctx, const MDB_road_rec* road, uint8_t label_count, MDB_road_addr* out,
                              const MDB_road_index_entry* entry) {
  clear_record(road, label_count, 255, 255, out);
  // The low 24 bits of the tail value name the linked road.
  out->linked_road = road->tail_value < 0 ? -1 : road->tail_value & 0xFFFFFF;
  const int32_t def_postal = entry ? entry->postal_code : -1;
  const int32_t def_city = entry ? entry->city : -1;
  out->postal.value[0] = out->postal.value[1] = def_postal;
  out->city.value[0] = out->city.value[1] = def_city;
  // Without a block these values hold for every node of the road.
  out->postal.nodes_left = out->city.nodes_left = -1;
  if (!road->flag_c) return 0;

  Cursor k;
  if (const int rc = k.open(ctx->net, road->parts_end)) return rc;
  uint32_t total = 0, f = 0, len = 0;
  // Total is the size of the body after this number. It is compared with what was read at the end.
  if (const int rc = k.varlen(&total)) return rc;
  const uint32_t body = k.offset;
  if (const int rc = k.number(1, &f)) return rc;
  if (f & 1)
    if (const int rc = read_packed_list(&k, ctx->lbl_hdr.sect[8].count, def_postal, &out->postal)) return rc;
  if (f & 2)
    if (const int rc = read_packed_list(&k, ctx->lbl_hdr.sect[4].count, def_city, &out->city)) return rc;
  for (int i = 0; i < 2; ++i) {
    // Flag bits 0 and 1 select the postal and city lists, bits 2 and 3 the two number blocks, and
    // bits 4-6 the count of extra lists.
    if (!(f & (4u << i))) continue;
    if (const int rc = k.varlen(&len)) return rc;
    // The length must fit the 16-bit bytes_left it is stored in.
    if (len >= 0x10000) return 1;
    out->numbers[i].block_start = k.offset;
    out->numbers[i].bytes_left = static_cast<uint16_t>(len);
    if (const int rc = k.skip(len)) return rc;
  }
  out->extra_count = static_cast<uint8_t>((f >> 4) & 7);
  for (int i = 0; i < out->extra_count; ++i)
    if (const int rc = read_place_list(&k, ctx->lbl_hdr.sect[4].count, -1, &out->extra[i])) return rc;
  // Reading past the stated total is bad data. Reading less is accepted.
  if (k.offset - body > total) return 1;
  return 0;
}

int MDB_road_index_lookup(MDB_map_ctx* ctx, const MDB_road_rec* road, MDB_road_index_entry* out) {
  const uint32_t count = ctx->net_hdr.s3_count;
  // Without index entries or a label in slot 0 there is nothing to look up, and the result is 3.
  if (count == 0 || road->labels[0].offset <= 0) return 3;
  char key[kLabelSize];
  if (MDB_read_label(ctx, road->labels[0].offset, key, sizeof key, kNameForm, nullptr) != 0) return 3;
  // The index is read from the second NET handle when it is open, else from the NET.
  const MDB_subfile* sf = MDB_subfile_is_open(ctx->net2.ptr, ctx->net2.mode) ? &ctx->net2 : &ctx->net;
  IndexSearch search{ctx, sf, key, 0};
  int32_t first = 0;
  // The index is sorted by label, so this yields the run of entries with the road's label,
  // starting at `first`. Several roads can share a name, so the run is scanned below for the
  // road's own id.
  const int32_t n = UTL_bsearch_range(index_compare, &search, 0, static_cast<int32_t>(count - 1), &first);
  for (int32_t i = first; i < first + n; ++i) {
    MDB_road_index_entry e;
    if (const int rc = MDB_read_road_index_entry(ctx, *sf, static_cast<uint32_t>(i), &e)) return rc;
    if (e.road == road->id) {
      *out = e;
      return 0;
    }
  }
  // A failed read during the search makes the miss bad data (1) rather than not found (3).
  return search.error ? 1 : 3;
}

int MDB_addr_cache_init(const MDB_map_ctx* ctx, const MDB_addr_run* run, MDB_cache* cache, uint8_t* buffer) {
  // Opens the reader at the list's start. A start past the sub-file's end gives 1.
  return open_cache(ctx->net.ptr, ctx->net.mode, run->start, buffer, MDB_ADDR_CACHE_SIZE, cache);
}

int MDB_node_list_cache_init(const MDB_map_ctx* ctx, const MDB_node_list* list, MDB_cache* cache, uint8_t* buffer) {
  return open_cache(ctx->net.ptr, ctx->net.mode, list->start, buffer, MDB_MASK_CACHE_SIZE, cache);
}

int MDB_addr_run_next(MDB_addr_run* run, MDB_cache* cache) {
  // A value that holds for the whole road: nothing to read, and the value stays.
  if (run->nodes_left == -1) {
    run->exhausted = 1;
    return 0;
  }
  if (run->nodes_left == 0) {
    if (run->bytes_left == 0) {
      end_run(run);
      return 0;
    }
    uint8_t b[6];
    if (const int rc = MDB_cache_read(cache, b, 1)) return rc;
    --run->bytes_left;
    // Run byte: bits 0-4 hold nodes minus 1 and bits 5-7 a code. Code 7 reads a second byte that
    // adds 32 × its bits 0-4 and gives the real code. For example, 0x45 gives 6 nodes with code 2.
    uint32_t nodes = (b[0] & 31u) + 1, code = b[0] >> 5u;
    if (code == 7) {
      if (run->bytes_left < 1) {
        end_run(run);
        return 0;
      }
      if (const int rc = MDB_cache_read(cache, b, 1)) return rc;
      --run->bytes_left;
      nodes += 32u * (b[0] & 31u);
      code = b[0] >> 5u;
    }
    // Codes 0-2 carry one value, code 3 carries two, and codes 4-7 carry none.
    const uint32_t count = code <= 2 ? 1 : code == 3 ? 2 : 0;
    const uint32_t need = count * run->width;
    if (need > run->bytes_left || run->width > 3) {  // the run claims more than its list holds
      end_run(run);
      return 0;
    }
    int32_t v[2] = {0, 0};
    for (uint32_t i = 0; i < count; ++i) {
      std::memset(b, 0, sizeof b);
      if (const int rc = MDB_cache_read(cache, b, run->width)) return rc;
      // Values are 1-3 bytes, little-endian.
      v[i] = static_cast<int32_t>(b[0] | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16);
    }
    run->bytes_left -= need;
    // A side the code does not name keeps its previous value. Code 7 after an extension changes
    // neither side.
    switch (code) {
      case 0: run->value[0] = run->value[1] = v[0]; break;
      case 1: run->value[0] = v[0]; break;
      case 2: run->value[1] = v[0]; break;
      case 3: run->value[0] = v[0], run->value[1] = v[1]; break;
      case 4: run->value[0] = run->value[1] = -1; break;
      case 5: run->value[0] = -1; break;
      case 6: run->value[1] = -1; break;
      default: break;
    }
    run->nodes_left = static_cast<int16_t>(nodes);
  }
  // This call uses one node of the run. A run of 6 covers this call and the next 5.
  if (run->nodes_left > 0) --run->nodes_left;
  return 0;
}

int MDB_node_list_next(MDB_node_list* list, MDB_cache* cache, uint8_t label_count) {
  if (list->nodes_left == 0) {
    if (list->bytes_left == 0) {
      // An empty or ended list yields mask 15.
      list->value = 15;
    } else {
      uint8_t b[3] = {0, 0, 0};
      if (const int rc = MDB_cache_read(cache, b, 1)) return rc;
      --list->bytes_left;
      // Mask byte: bits 0-5 hold nodes minus 1, and bits 6-7 the count of mask bytes that follow
      // (0-3).
      const uint32_t nodes = (b[0] & 63u) + 1;
      const uint32_t k = b[0] >> 6;
      if (k > list->bytes_left) {  // a mask longer than the list: the list ends
        list->bytes_left = 0;
        list->value = 15;
        return 0;
      }
      if (k > 0) {
        if (const int rc = MDB_cache_read(cache, b, static_cast<uint16_t>(k))) return rc;
        list->bytes_left -= k;
        list->value = b[0] | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
      } else {
        // Without new bytes the previous mask moves on by one label group. For example, 0b1101
        // with 2 labels becomes 0b11.
        list->value = label_count < 32 ? list->value >> label_count : 0;
      }
      list->nodes_left = static_cast<uint8_t>(nodes);
    }
  }
  if (list->nodes_left > 0) --list->nodes_left;
  return 0;
}

uint32_t MDB_addr_place_ref(const MDB_place_list* list, int side) {
  // The result holds the kind in bits 30-31 and the index in bits 0-29. 0xFFFFFFFF means none.
  const int32_t v = list->run.value[side & 1];
  if (list->two_bit_kind) {
    if (v < 4) return 0xFFFFFFFFu;
    // Here the value carries its own kind in bits 0-1. For example, 13 gives kind 1 and index 3,
    // which is 0x40000003.
    return uint32_t(v & 3) << 30 | (uint32_t(v) >> 2 & 0x3FFFFFFF);
  }
  if (v <= 0) return 0xFFFFFFFFu;
  return uint32_t(list->kind & 3) << 30 | (uint32_t(v) & 0x3FFFFFFF);
}

namespace {

// n bits (up to 24), least significant first, fetching bytes as needed.
int take_bits(MDB_addr_bits* b, uint32_t n, uint32_t* out) {
  // Bytes are added above the bits already held, least significant first. With at most 24 bits
  // asked, the word holds at most 31 bits.
  while (b->count < n) {
    uint8_t byte = 0;
    if (const int rc = MDB_cache_read(b->cache, &byte, 1)) return rc;
    ++b->offset;
    b->word |= uint32_t(byte) << b->count;
    b->count = static_cast<uint8_t>(b->count + 8);
  }
  *out = n == 0 ? 0 : b->word & ((1u << n) - 1);
  b->word = n >= 32 ? 0 : b->word >> n;
  b->count = static_cast<uint8_t>(b->count - n);
  return 0;
}

}  // namespace

int MDB_addr_run_first_bits(MDB_addr_run* run, MDB_addr_bits* bits, int32_t def) {
  uint32_t n = 0, code = 0, m = 0, v = 0;
  // A 5-bit node count minus 1 and a 3-bit code, extended like the byte form when the code is 7.
  if (const int rc = take_bits(bits, 5, &n)) return rc;
  if (const int rc = take_bits(bits, 3, &code)) return rc;
  uint32_t nodes = n + 1;
  if (code == 7) {
    if (const int rc = take_bits(bits, 5, &m)) return rc;
    if (const int rc = take_bits(bits, 3, &code)) return rc;
    nodes += 32 * m;
  }
  switch (code) {
    case 0: run->value[0] = run->value[1] = def; break;
    case 1: run->value[0] = def, run->value[1] = -1; break;
    case 2: run->value[0] = -1, run->value[1] = def; break;
    case 3:
      // Code 3 reads a value of width × 8 bits for side 1, for example 16 bits for width 2. Codes
      // 5-7 are bad data.
      if (run->width > 3) return 1;
      if (const int rc = take_bits(bits, 8u * run->width, &v)) return rc;
      run->value[0] = def, run->value[1] = static_cast<int32_t>(v);
      break;
    case 4: run->value[0] = run->value[1] = -1; break;
    default: return 1;
  }
  run->exhausted = 0;
  run->nodes_left = static_cast<int16_t>(nodes);
  // Leftover bits of a partly used byte are dropped, so the byte-form runs start at bits->offset.
  bits->word = 0;
  bits->count = 0;
  return 0;
}
