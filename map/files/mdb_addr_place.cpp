// Places of roads: whether a place reference lies in a wanted place, and
// whether a road touches a wanted place or postal code at all (see
// mdb_addr_search.h).
#include "map/files/mdb_addr_local.h"
#include "map/files/mdb_place.h"

namespace {

// The kind of a place reference sits in its top two bits (ref >> 30). Kinds 0 and 1 are both read
// as cities, and every kind other than 0, 1 and 2 is read as a country.
enum : uint32_t { kRefCity0 = 0, kRefCity = 1, kRefRegion = 2, kRefCountry = 3 };

// A city reference of a run list's side value.
uint32_t city_ref(int32_t value) {
  // A negative side value means the side has no city and gives MDB_PLACE_REF_NONE. Any other value
  // gets kind 1 in the top bits and its index, masked by MDB_PLACE_REF_INDEX, in the rest.
  return value < 0 ? MDB_PLACE_REF_NONE : (kRefCity << 30) | (static_cast<uint32_t>(value) & MDB_PLACE_REF_INDEX);
}

// Tests a side reference and, when side 1's differs, side 1's.
int either(MDB_map_ctx* ctx, uint32_t ref0, uint32_t ref1, const MDB_addr_place* wanted, bool* match) {
  if (const int rc = MDB_place_matches(ctx, ref0, wanted, match)) return rc;
  // Side 1 is tested only when side 0 did not match and its reference differs, so *match holds the
  // result of the last test made.
  if (*match || ref1 == ref0) return 0;
  return MDB_place_matches(ctx, ref1, wanted, match);
}

}  // namespace

int MDB_place_matches(MDB_map_ctx* ctx, uint32_t ref, const MDB_addr_place* wanted, bool* match) {
  *match = false;
  // *match is cleared first, so every early return reports no match. A wanted value of zero or
  // below never matches.
  if (ref == MDB_PLACE_REF_NONE || wanted == nullptr || wanted->value <= 0) return 0;
  const uint32_t kind = ref >> 30;
  const uint32_t index = ref & MDB_PLACE_REF_INDEX;
  const auto value = static_cast<uint32_t>(wanted->value);
  if (kind == kRefCity0 || kind == kRefCity) {
    if (wanted->kind == MDB_PLACE_CITY) {
      *match = index == value;
      return 0;
    }
    // A city reference can also match a wanted region or country through the city's parents. Any
    // other wanted kind never matches it.
    if (wanted->kind != MDB_PLACE_REGION && wanted->kind != MDB_PLACE_COUNTRY) return 0;
    uint32_t region = 0, country = 0;
    const int rc = MDB_city_parents(ctx, index, &region, &country);
    // Result 3 from the parents lookup counts as no match rather than an error. Other errors are
    // passed up.
    if (rc == 3) return 0;
    if (rc != 0) return rc;
    *match = (wanted->kind == MDB_PLACE_REGION ? region : country) == value;
    return 0;
  }
  if (kind == kRefRegion) {
    if (wanted->kind == MDB_PLACE_REGION) {
      *match = index == value;
    } else if (wanted->kind == MDB_PLACE_COUNTRY) {
      // A region reference matches a wanted country through the region record's parent, and only
      // when that parent is positive. A wanted city never matches a region reference.
      MDB_place p{};
      p.kind = MDB_PLACE_REGION;
      p.index = index;
      const int rc = MDB_read_place_record(ctx, &p);
      if (rc == 3) return 0;
      if (rc != 0) return rc;
      *match = p.parent > 0 && static_cast<uint32_t>(p.parent) == value;
    }
    return 0;
  }
  *match = wanted->kind == MDB_PLACE_COUNTRY && index == value;
  return 0;
}

int MDB_road_serves_place(MDB_map_ctx* ctx, const MDB_road_rec* road, const MDB_addr_place* wanted,
                          int32_t postal_code, bool* serves, const MDB_road_index_entry* entry) {
  *serves = wanted == nullptr && postal_code == -1;
  if (*serves) return 0;
  MDB_road_addr addr;
  if (const int rc = MDB_read_road_addr(ctx, road, &addr, entry)) return rc;
  MDB_addr_readers rd;
  if (const int rc = mdb_addr::open_readers(ctx, &addr, &rd)) return rc;
  // Each pass steps the lists one node, so addr holds that node's city, postal and extra values.
  // The place and the postal code must both match at the same node. A road that meets them at
  // different nodes does not serve.
  for (int node = 0; node < MDB_ADDR_MAX_NODES; ++node) {
    if (const int rc = mdb_addr::step_lists(&addr, &rd)) return rc;
    bool place = wanted == nullptr;
    if (!place) {
      if (const int rc = either(ctx, city_ref(addr.city.value[0]), city_ref(addr.city.value[1]), wanted, &place))
        return rc;
      for (int i = 0; i < addr.extra_count && !place; ++i) {
        const uint32_t r0 = MDB_addr_place_ref(&addr.extra[i], 0), r1 = MDB_addr_place_ref(&addr.extra[i], 1);
        if (const int rc = either(ctx, r0, r1, wanted, &place)) return rc;
      }
    }
    if (place && (postal_code == -1 || addr.postal.value[0] == postal_code || addr.postal.value[1] == postal_code)) {
      *serves = true;
      return 0;
    }
    // The walk stops once no list has runs left. *serves then stays false.
    if (mdb_addr::lists_done(&addr)) break;
  }
  return 0;
}
