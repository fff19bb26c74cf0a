// The point-group, facility, information and bit-record tables of the LBL
// sub-file, and the information-table reader the map summary uses for its
// date.
#include <algorithm>

#include "map/files/mdb_hdr_local.h"
#include "map/files/mdb_place.h"
#include "map/files/mdb_place_local.h"
#include "map/files/mdb_place_svc.h"
#include "map/files/mdb_type_filter.h"

namespace {

using mdb_place::le;

constexpr uint32_t kLabelMask = 0x3FFFFF;
constexpr uint32_t kGroupEntry = 3;        // bytes of a point-group entry
constexpr uint16_t kNoPlace = 0x8000;      // a group header without a place
constexpr uint32_t kInfoBytes = 46;        // bytes of an information record read
constexpr uint32_t kBitRecordBytes = 10;   // enough for the longest bit record

// ---- point groups ---------------------------------------------------------------------

// One entry of the point-group table: a point, or a group header.
struct GroupEntry {
  bool header;
  uint16_t value;      // header: its 16-bit value
  MDB_obj_id point;    // point: its object id
};

int read_entry(MDB_map_ctx* ctx, uint32_t index, GroupEntry* e) {
  uint8_t b[kGroupEntry] = {};
  const MDB_lbl_section& s = ctx->lbl_hdr.sect[mdb_place::kPointGroups];
  if (const int rc = mdb_place::record(ctx, s, index, b, kGroupEntry)) return rc;
  e->header = b[0] == 0;
  e->value = static_cast<uint16_t>(le(b + 1, 2));
  e->point = e->header ? 0 : MDB_obj_id(le(b + 1, 2)) << 16 | b[0];
  return 0;
}

// The entries of the run that lie inside the table.
uint32_t run_length(const MDB_map_ctx* ctx, const MDB_typed_entry* entry) {
  const uint32_t table = ctx->lbl_hdr.sect[mdb_place::kPointGroups].count;
  if (entry->first == 0 || entry->first > table) return 0;
  return std::min<uint32_t>(entry->count, table - entry->first + 1);
}

int entry_at(MDB_map_ctx* ctx, const MDB_typed_entry* entry, uint32_t pos, GroupEntry* e) {
  return read_entry(ctx, entry->first + pos, e);
}

// Whether the point passes the context's point filter (every point passes
// when the context has none). 0, or an error of the point reader.
int passes(MDB_map_ctx* ctx, MDB_obj_id point, bool* ok) {
  const MDB_type_filter& filter = ctx->filters[0];
  if (filter.types == nullptr) {
    *ok = true;
    return 0;
  }
  MDB_obj_type_rec rec{};
  rec.id = point;
  rec.label = -1;
  const int rc = MDB_get_object_type(ctx, &rec);
  *ok = rc == 0 && MDB_type_filter_test(&filter, rec.type, rec.subtype) != 0;
  return rc == 3 ? 0 : rc;
}

// The place values of a group header: -1 for a header without a place or
// one whose place is not in the tables.
int header_places(MDB_map_ctx* ctx, uint16_t value, int32_t place[2]) {
  place[0] = place[1] = -1;
  if (value & kNoPlace) return 0;
  int32_t a = 0, b = 0;
  const int rc = MDB_place_ref_resolve(ctx, value, &a, &b);
  if (rc == 3) return 0;
  if (rc != 0) return rc;
  place[0] = a;
  place[1] = b;
  return 0;
}

// Stops the walk at the point at pos; the place values come from the last
// header passed, or stay as they were when none was passed.
int stop_at(MDB_map_ctx* ctx, MDB_typed_entry* entry, uint32_t pos, MDB_obj_id point, bool have_header,
            uint16_t header) {
  int32_t place[2] = {entry->place[0], entry->place[1]};
  if (have_header) {
    if (const int rc = header_places(ctx, header, place)) return rc;
  }
  entry->position = pos;
  entry->point = point;
  entry->place[0] = place[0];
  entry->place[1] = place[1];
  return 0;
}

// ---- facilities -----------------------------------------------------------------------

int read_facility(MDB_map_ctx* ctx, uint32_t index, MDB_facility* f, bool* last) {
  const MDB_lbl_section& s = ctx->lbl_hdr.sect[mdb_place::kFacilities];
  const bool has_byte = (s.word & 2) == 0;
  uint8_t b[5] = {};
  if (const int rc = mdb_place::record(ctx, s, index, b, has_byte ? 5 : 4)) return rc;
  const uint32_t v = le(b, 3);
  f->label = static_cast<int32_t>(v & kLabelMask);
  f->kind = b[3] & 0x1F;
  f->direction = static_cast<uint8_t>(b[3] >> 5);
  f->value = has_byte ? b[4] : 0;
  *last = (v & 0x800000) != 0;
  return 0;
}

// ---- information records --------------------------------------------------------------

MDB_info_date date_of(uint32_t v) {
  MDB_info_date d{};
  d.year = static_cast<uint16_t>(v & 0xFFF);
  d.month = static_cast<uint8_t>((v >> 12) & 0xF);
  return d;
}

int32_t coord(const uint8_t* b) { return static_cast<int32_t>(le(b, 3) << 8); }

// The map summary's view of the information table: the dates of record 1.
class InfoDates : public MDB_info_services {
 public:
  int info_dates(MDB_map_ctx* ctx, MDB_info_date* first, MDB_info_date* second) override {
    MDB_info_record r{};
    r.index = 1;
    if (const int rc = MDB_lbl_read_info_record(ctx, &r)) return rc;
    *first = r.dates[1];
    *second = r.dates[2];
    return 0;
  }
};

InfoDates g_info_dates;

// ---- bit records ----------------------------------------------------------------------

// A field of n bits at bit pos of the bytes, least significant bit first;
// false when the bytes end before it.
bool bits_at(const uint8_t* b, uint32_t avail, uint32_t* pos, uint32_t n, uint32_t* out) {
  if (*pos + n > avail * 8) return false;
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t p = *pos + i;
    v |= uint32_t((b[p >> 3] >> (p & 7)) & 1) << i;
  }
  *pos += n;
  *out = v;
  return true;
}

}  // namespace

int MDB_lbl_find_typed_entry(MDB_map_ctx* ctx, MDB_obj_id point, MDB_typed_entry* entry) {
  if (ctx == nullptr || entry == nullptr) return 1;
  entry->place[0] = entry->place[1] = -1;
  const uint32_t n = run_length(ctx, entry);
  bool have_header = false;
  uint16_t header = 0;
  for (uint32_t pos = 0; pos < n; ++pos) {
    GroupEntry e{};
    if (const int rc = entry_at(ctx, entry, pos, &e)) return rc;
    if (e.header) {
      have_header = true;
      header = e.value;
      continue;
    }
    bool stop = e.point == point;
    if (point == MDB_OBJ_ANY) {
      if (const int rc = passes(ctx, e.point, &stop)) return rc;
    }
    if (stop) return stop_at(ctx, entry, pos, e.point, have_header, header);
  }
  return 3;
}

int MDB_lbl_next_typed_entry(MDB_map_ctx* ctx, MDB_typed_entry* entry) {
  if (ctx == nullptr || entry == nullptr) return 1;
  const uint32_t n = run_length(ctx, entry);
  bool have_header = false;
  uint16_t header = 0;
  for (uint32_t pos = entry->position + 1; pos < n && pos != 0; ++pos) {
    GroupEntry e{};
    if (const int rc = entry_at(ctx, entry, pos, &e)) return rc;
    if (e.header) {
      have_header = true;
      header = e.value;
      continue;
    }
    bool ok = false;
    if (const int rc = passes(ctx, e.point, &ok)) return rc;
    if (ok) return stop_at(ctx, entry, pos, e.point, have_header, header);
  }
  return 3;
}

int MDB_lbl_prev_typed_entry(MDB_map_ctx* ctx, MDB_typed_entry* entry) {
  if (ctx == nullptr || entry == nullptr) return 1;
  const uint32_t n = run_length(ctx, entry);
  uint32_t pos = std::min(entry->position, n);
  GroupEntry e{};
  for (;;) {
    if (pos == 0) return 3;
    --pos;
    if (const int rc = entry_at(ctx, entry, pos, &e)) return rc;
    if (e.header) continue;
    bool ok = false;
    if (const int rc = passes(ctx, e.point, &ok)) return rc;
    if (ok) break;
  }
  // The place values come from the closest group header above the point.
  const uint32_t found = pos;
  const MDB_obj_id point = e.point;
  while (pos > 0) {
    --pos;
    GroupEntry h{};
    if (const int rc = entry_at(ctx, entry, pos, &h)) return rc;
    if (h.header) return stop_at(ctx, entry, found, point, true, h.value);
  }
  return stop_at(ctx, entry, found, point, true, kNoPlace);
}

int MDB_lbl_count_facilities(MDB_map_ctx* ctx, uint32_t first, uint32_t* count) {
  if (ctx == nullptr || count == nullptr) return 1;
  *count = 0;
  // A run without its end mark ends with the table.
  for (uint32_t i = first;; ++i) {
    MDB_facility f{};
    bool last = false;
    const int rc = read_facility(ctx, i, &f, &last);
    if (rc == 3 && i != first) return 0;
    if (rc != 0) return rc;
    ++*count;
    if (last || i == UINT32_MAX) return 0;
  }
}

int MDB_lbl_read_facility(MDB_map_ctx* ctx, MDB_facility* facility) {
  if (ctx == nullptr || facility == nullptr) return 1;
  bool last = false;
  return read_facility(ctx, facility->index, facility, &last);
}

int MDB_lbl_read_info_record(MDB_map_ctx* ctx, MDB_info_record* r) {
  if (ctx == nullptr || r == nullptr) return 1;
  const MDB_lbl_section& s = ctx->lbl_hdr.sect[mdb_place::kInfo];
  // Records shorter than the full layout read as if padded with zeros.
  uint8_t b[kInfoBytes] = {};
  if (const int rc = mdb_place::record(ctx, s, r->index, b, std::min<uint32_t>(s.rec_size, kInfoBytes))) return rc;
  r->value = b[0] & 3;
  const uint8_t code = (b[0] >> 2) & 3;
  if (code != 3) r->code = static_cast<uint8_t>(code * 2);
  r->offsets[0] = static_cast<int32_t>(le(b + 1, 3) & kLabelMask);
  r->offsets[1] = static_cast<int32_t>(le(b + 4, 3) & kLabelMask);
  for (int i = 0; i < 6; ++i) r->coords[i] = coord(b + 7 + 3 * i);
  r->value25 = le(b + 25, 4);
  r->offsets[2] = static_cast<int32_t>(le(b + 29, 3) & kLabelMask);
  r->offsets[3] = static_cast<int32_t>(le(b + 32, 3) & kLabelMask);
  r->dates[0] = date_of(le(b + 35, 2));
  r->dates[1] = date_of(le(b + 37, 2));
  const uint32_t d = le(b + 39, 3);
  r->dates[2] = date_of(d);
  r->dates[2].day = static_cast<uint8_t>((d >> 16) + (s.word & 1));
  r->byte42 = b[42];
  r->value43 = static_cast<uint16_t>(le(b + 43, 2));
  r->byte45 = b[45];
  return 0;
}

int MDB_lbl_read_bits_record(MDB_map_ctx* ctx, uint32_t offset, MDB_bit_record* out) {
  if (ctx == nullptr || out == nullptr) return 1;
  const MDB_lbl_section& s = ctx->lbl_hdr.sect[mdb_place::kBitRecords];
  if (offset >= s.size) return 3;
  const uint32_t avail = std::min(kBitRecordBytes, s.size - offset);
  uint8_t b[kBitRecordBytes] = {};
  if (const int rc = mdb_hdr::read_at(ctx->lbl, uint64_t(s.offset) + offset, b, avail)) return rc;
  *out = MDB_bit_record{};
  uint32_t pos = 0, v[5] = {};
  static constexpr uint32_t kWidths[5] = {8, 4, 22, 3, 16};
  for (int i = 0; i < 5; ++i)
    if (!bits_at(b, avail, &pos, kWidths[i], &v[i])) return 1;
  out->flags = static_cast<uint8_t>(v[0]);
  out->kind = static_cast<uint8_t>(v[1]);
  out->offset = static_cast<int32_t>(v[2]);
  out->value3 = static_cast<uint8_t>(v[3]);
  out->value16 = static_cast<uint16_t>(v[4]);
  if (out->flags & 1) {
    uint32_t m = 0;
    if (!bits_at(b, avail, &pos, 8, &m)) return 1;
    // m + 1 pairs (modulo 256) are announced; the record holds the first.
    if (m != 255) {
      uint32_t a = 0, k = 0;
      if (!bits_at(b, avail, &pos, 8, &a) || !bits_at(b, avail, &pos, 4, &k)) return 1;
      out->pairs = 1;
      out->pair_value = static_cast<uint8_t>(a);
      out->pair_kind = static_cast<uint8_t>(k);
    }
  }
  return 0;
}

void MDB_place_powerup() { MDB_set_info_services(&g_info_dates); }
