// Place records of the LBL sub-file: countries, regions and cities, the
// groups of records of one place in several languages, the chain from a
// city to its region and country, and place references.
#include "map/files/mdb_place.h"

#include "map/files/mdb_hdr_local.h"
#include "map/files/mdb_map_language.h"
#include "map/files/mdb_place_local.h"
#include "map/files/mdb_place_svc.h"

namespace mdb_place {

// Reads n bytes of the 1-based record `index` of an LBL section. Index 0 or past the count gives
// 3, and a read that would end past the section's size gives 1. The position is worked in 64 bits
// so a large index times the record size cannot wrap; for example, offset 100, record size 5 and
// index 3 read from 110.
int record(const MDB_map_ctx* ctx, const MDB_lbl_section& s, uint32_t index, uint8_t* out, uint32_t n) {
  if (index == 0 || index > s.count) return 3;
  const uint64_t pos = uint64_t(s.offset) + uint64_t(index - 1) * s.rec_size;
  if (pos + n > uint64_t(s.offset) + s.size) return 1;
  return mdb_hdr::read_at(ctx->lbl, pos, out, n);
}

}  // namespace mdb_place

namespace {

using mdb_place::le;

// Country and region indices, and the parent field of cities and regions, use the low 14 bits.
constexpr uint32_t kPlaceIndexMask = 0x3FFF;   // countries and regions
constexpr uint32_t kLabelMask = 0x3FFFFF;

// Place flag byte bits.
enum : uint8_t {
  kCityWord = 0x01,
  kRegionByte = 0x04,
  kCountryByte = 0x08,
  kCountryRef = 0x10,
};

// Bytes of a country's reference: enough for the size of the bit-record
// table.
uint32_t ref_width(const MDB_map_ctx* ctx) {
  // A table of up to 255 bytes needs 1 byte, so a size of 300 gives 2 and a size of 70000 gives 3.
  const uint32_t size = ctx->lbl_hdr.sect[mdb_place::kBitRecords].size;
  return size <= 0xFF ? 1 : size <= 0xFFFF ? 2 : size <= 0xFFFFFF ? 3 : 4;
}

// The 3-byte label field of countries and regions: label and group position.
void label_field(const uint8_t* b, MDB_place* p) {
  // The low 22 bits are the label and bits 22-23 the group position; for example, 0xC00005 gives
  // label 5 and group 3.
  const uint32_t v = le(b, 3);
  p->label = static_cast<int32_t>(v & kLabelMask);
  p->group = static_cast<uint8_t>(v >> 22);
}

// The extra byte of countries and regions: language and attribute.
void extra_byte(uint8_t e, MDB_place* p) {
  // Low 6 bits are the language and the top 2 bits the attribute.
  p->language = e & 0x3F;
  p->attribute = static_cast<uint8_t>(e >> 6);
}

// Reads a place and moves it to its group's record in the language (0: the
// selected one).
int label_in(MDB_map_ctx* ctx, uint32_t index, uint8_t kind, uint8_t language, MDB_place* out) {
  *out = MDB_place{};
  // The record is read first and then replaced by the record of its group in the wanted language,
  // or by the group's first record when none matches.
  out->index = index;
  out->kind = kind;
  if (const int rc = MDB_read_place_record(ctx, out)) return rc;
  return MDB_place_pick_language(ctx, out, language);
}

}  // namespace

int MDB_lbl_read_country(MDB_map_ctx* ctx, MDB_place* place, uint8_t flags) {
  if (ctx == nullptr || place == nullptr) return 1;
  // A country record is a 3-byte label field, an optional extra byte and an optional parent
  // reference of ref_width bytes, at most 3 + 1 + 4 = 8 bytes, which b holds.
  const uint32_t w = (flags & kCountryRef) ? ref_width(ctx) : 0;
  const uint32_t extra = (flags & kCountryByte) ? 1 : 0;
  uint8_t b[8] = {};
  const MDB_lbl_section& s = ctx->lbl_hdr.sect[mdb_place::kCountries];
  // The index is cut to 14 bits before the read, so higher bits of place->index are ignored.
  if (const int rc = mdb_place::record(ctx, s, place->index & kPlaceIndexMask, b, 3 + extra + w)) return rc;
  place->kind = MDB_PLACE_COUNTRY;
  place->language = place->attribute = 0;
  place->flags = 0;
  label_field(b, place);
  if (extra) extra_byte(b[3], place);
  // A stored reference r stands for r + 1; 0 (none) gives -1.
  place->parent = w ? static_cast<int32_t>(le(b + 3 + extra, w) - 1) : -1;
  return 0;
}

int MDB_lbl_read_region(MDB_map_ctx* ctx, MDB_place* place, uint8_t flags) {
  if (ctx == nullptr || place == nullptr) return 1;
  // A region record is a 2-byte parent country index, a 3-byte label field and an optional extra
  // byte.
  const uint32_t extra = (flags & kRegionByte) ? 1 : 0;
  uint8_t b[6] = {};
  const MDB_lbl_section& s = ctx->lbl_hdr.sect[mdb_place::kRegions];
  if (const int rc = mdb_place::record(ctx, s, place->index & kPlaceIndexMask, b, 5 + extra)) return rc;
  place->kind = MDB_PLACE_REGION;
  place->language = place->attribute = 0;
  place->flags = 0;
  // The parent is the country's index (low 14 bits); 0 means the region has no country.
  place->parent = static_cast<int32_t>(le(b, 2) & kPlaceIndexMask);
  label_field(b + 2, place);
  if (extra) extra_byte(b[5], place);
  return 0;
}

int MDB_lbl_read_city(MDB_map_ctx* ctx, MDB_place* place, uint8_t flags) {
  if (ctx == nullptr || place == nullptr) return 1;
  const bool has_word = (flags & kCityWord) != 0;
  uint8_t b[7] = {};
  const MDB_lbl_section& s = ctx->lbl_hdr.sect[mdb_place::kCities];
  // A city record is 3 bytes (label, or a point reference), a 2-byte word w and, with kCityWord, a
  // 2-byte extra word e; without it e is 0, so language, attribute and group are 0.
  if (const int rc = mdb_place::record(ctx, s, place->index, b, has_word ? 7 : 5)) return rc;
  const uint32_t w = le(b + 3, 2);
  const uint32_t e = has_word ? le(b + 5, 2) : 0;
  place->kind = MDB_PLACE_CITY;
  // Only the parent index bits and the country flag of w are kept in flags.
  place->flags = w & (MDB_CITY_PARENT_MASK | MDB_CITY_PARENT_COUNTRY);
  place->language = static_cast<uint8_t>(e & 0x3F);
  place->attribute = static_cast<uint8_t>((e >> 6) & 3);
  place->group = static_cast<uint8_t>((e >> 14) & 3);
  // Bit 15 of w selects the point form; then the label is -1 and parent carries the point's object
  // id.
  if (w & 0x8000) {
    // A point stands for the city: {object index, subdivision}, the index
    // widened by the extra word's bits 8-12.
    const uint32_t index = b[0] | (e & 0x1F00);
    // The widened index can reach 0x1FFF; for example, b[0] 0x10 with e bits 0x0100 gives 0x110,
    // and anything above 0xFFF cannot fit an id and gives 1.
    if (index > MDB_OBJ_INDEX_MAX) return 1;
    const uint32_t subdiv = le(b + 1, 2);
    // Bit 13 of the extra word marks the point as an extended record.
    const MDB_obj_id id = subdiv << 16 | ((e & 0x2000) ? MDB_OBJ_ID_EXT : 0) | index;
    place->label = -1;
    place->parent = static_cast<int32_t>(id);
  } else {
    place->label = static_cast<int32_t>(le(b, 3) & kLabelMask);
    place->parent = -1;
  }
  return 0;
}

int MDB_read_place_record(MDB_map_ctx* ctx, MDB_place* place) {
  if (ctx == nullptr || place == nullptr) return 1;
  // These are reset because the readers set language, attribute and group only in some layouts, so
  // values from an earlier record must not remain.
  place->attribute = place->language = place->group = 0;
  place->label = -1;
  const uint8_t flags = ctx->lbl_hdr.flags;
  switch (place->kind) {
    case MDB_PLACE_CITY: return MDB_lbl_read_city(ctx, place, flags);
    case MDB_PLACE_REGION: return MDB_lbl_read_region(ctx, place, flags);
    case MDB_PLACE_COUNTRY: return MDB_lbl_read_country(ctx, place, flags);
    default: return 1;
  }
}

// Returns 3 when the place already stands at the end of its group in that direction: a single
// record, the last one going forward, or the first going backward. The neighbour is read into a
// copy, so on any error place is left unchanged.
int MDB_place_step(MDB_map_ctx* ctx, MDB_place* place, bool forward) {
  if (ctx == nullptr || place == nullptr) return 1;
  const uint8_t g = place->group;
  if (g == MDB_GROUP_SINGLE || g == (forward ? MDB_GROUP_LAST : MDB_GROUP_FIRST)) return 3;
  MDB_place next{};
  next.kind = place->kind;
  next.index = forward ? place->index + 1 : place->index - 1;
  if (const int rc = MDB_read_place_record(ctx, &next)) return rc;
  *place = next;
  return 0;
}

// With backward true each step goes to the previous record, leaving place on the group's first
// record; the 3 that ends the walk is turned into 0.
int MDB_place_group_start(MDB_map_ctx* ctx, MDB_place* place, bool backward) {
  // Every step moves to the neighbouring record, so the walk ends at the
  // table's end at the latest.
  for (;;) {
    const int rc = MDB_place_step(ctx, place, !backward);
    if (rc == 3) return 0;
    if (rc != 0) return rc;
  }
}

int MDB_place_pick_language(MDB_map_ctx* ctx, MDB_place* place, uint8_t language) {
  if (ctx == nullptr || place == nullptr) return 1;
  // Language 0 asks for the map's selected language.
  const uint8_t wanted = language != 0 ? language : MDB_get_map_language();
  if (const int rc = MDB_place_group_start(ctx, place, true)) return rc;
  // Kept as the fallback, so a group without the wanted language yields its first record.
  const MDB_place first = *place;
  for (;;) {
    if (place->language == wanted) return 0;
    const int rc = MDB_place_step(ctx, place, true);
    if (rc == 3) break;
    if (rc != 0) return rc;
  }
  *place = first;
  return 0;
}

// Each given output starts at -1 and keeps that value for any level the chain does not reach.
int MDB_place_chain(MDB_map_ctx* ctx, uint32_t city, int32_t* city_ref, int32_t* city_label,
                    int32_t* region_label, int32_t* country_label, uint8_t language) {
  if (ctx == nullptr) return 1;
  for (int32_t* out : {city_ref, city_label, region_label, country_label})
    if (out != nullptr) *out = -1;
  MDB_place c{};
  c.index = city;
  c.kind = MDB_PLACE_CITY;
  if (const int rc = MDB_read_place_record(ctx, &c)) return rc;
  // The parent bits are taken before the language pick, because the pick replaces c with another
  // record of its group.
  const uint32_t parent = c.flags & MDB_CITY_PARENT_MASK;
  const bool parent_is_country = (c.flags & MDB_CITY_PARENT_COUNTRY) != 0;
  if (const int rc = MDB_place_pick_language(ctx, &c, language)) return rc;
  if (city_ref != nullptr) *city_ref = c.parent;
  if (city_label != nullptr) *city_label = c.label;
  // A city without a parent has no region or country, so the chain ends here.
  if (parent == 0) return 0;

  uint32_t country = parent;
  if (!parent_is_country) {
    MDB_place r{};
    r.index = parent;
    r.kind = MDB_PLACE_REGION;
    if (const int rc = MDB_read_place_record(ctx, &r)) return rc;
    // As with the city, the region's country is read before its record is swapped for the language
    // one.
    country = static_cast<uint32_t>(r.parent);
    if (const int rc = MDB_place_pick_language(ctx, &r, language)) return rc;
    if (region_label != nullptr) *region_label = r.label;
  }
  // A region whose country index is 0 names no country.
  if (country == 0) return 0;
  MDB_place k{};
  if (const int rc = label_in(ctx, country, MDB_PLACE_COUNTRY, language, &k)) return rc;
  if (country_label != nullptr) *country_label = k.label;
  return 0;
}

// With pick set the city and its parents are read in the selected language; otherwise the region
// and country follow the language of the city's own record.
int MDB_get_object_place(MDB_map_ctx* ctx, MDB_object_place* place, bool pick) {
  if (ctx == nullptr || place == nullptr) return 1;
  place->city_ref = place->city_label = place->region_label = place->country_label = -1;
  MDB_place c{};
  c.index = place->city;
  c.kind = MDB_PLACE_CITY;
  if (const int rc = MDB_read_place_record(ctx, &c)) return rc;
  if (pick) {
    if (const int rc = MDB_place_pick_language(ctx, &c, 0)) return rc;
  }
  place->city_ref = c.parent;
  place->city_label = c.label;
  // 0 here makes the chain use the selected language as well.
  const uint8_t language = pick ? 0 : c.language;
  if (const int rc =
          MDB_place_chain(ctx, place->city, nullptr, nullptr, &place->region_label, &place->country_label, language))
    return rc;
  // A city given as a point has label -1 and a point id; its label is taken from the point object.
  // A lookup result of 3 leaves the label at -1 instead of failing the call.
  if (place->city_label == -1 && place->city_ref != -1) {
    // The city is a point: its label is the point's.
    MDB_obj_type_rec point{};
    point.id = static_cast<MDB_obj_id>(place->city_ref);
    point.label = -1;
    const int rc = MDB_get_object_type(ctx, &point);
    if (rc == 0) place->city_label = point.label;
    else if (rc != 3) return rc;
  }
  return 0;
}

// Gives indices only, with no language step; a city whose parent is a country leaves region 0.
int MDB_city_parents(MDB_map_ctx* ctx, uint32_t city, uint32_t* region, uint32_t* country) {
  if (ctx == nullptr || region == nullptr || country == nullptr) return 1;
  *region = *country = 0;
  MDB_place c{};
  c.index = city;
  c.kind = MDB_PLACE_CITY;
  if (const int rc = MDB_read_place_record(ctx, &c)) return rc;
  const uint32_t parent = c.flags & MDB_CITY_PARENT_MASK;
  if (parent == 0) return 0;
  if (c.flags & MDB_CITY_PARENT_COUNTRY) {
    *country = parent;
    return 0;
  }
  *region = parent;
  MDB_place r{};
  r.index = parent;
  r.kind = MDB_PLACE_REGION;
  if (const int rc = MDB_read_place_record(ctx, &r)) return rc;
  *country = static_cast<uint32_t>(r.parent);
  return 0;
}

// The low 14 bits of ref are a place index, and MDB_CITY_PARENT_COUNTRY says it names a country
// directly. Otherwise first gets the region's label and second its country's label. Unlike the
// chain, the outputs start at 0, and a ref whose index is 0 gives 3.
int MDB_place_ref_resolve(MDB_map_ctx* ctx, uint16_t ref, int32_t* first, int32_t* second) {
  if (ctx == nullptr || first == nullptr || second == nullptr) return 1;
  *first = *second = 0;
  const uint32_t index = ref & kPlaceIndexMask;
  if (index == 0) return 3;
  uint32_t country = index;
  if (!(ref & MDB_CITY_PARENT_COUNTRY)) {
    MDB_place r{};
    r.index = index;
    r.kind = MDB_PLACE_REGION;
    if (const int rc = MDB_read_place_record(ctx, &r)) return rc;
    country = static_cast<uint32_t>(r.parent);
    if (const int rc = MDB_place_pick_language(ctx, &r, 0)) return rc;
    *first = r.label;
  }
  if (country == 0) return 0;
  MDB_place k{};
  if (const int rc = label_in(ctx, country, MDB_PLACE_COUNTRY, 0, &k)) return rc;
  *second = k.label;
  return 0;
}
