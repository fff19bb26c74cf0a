// The label a road shows, following linked roads (see mdb_road_label.h).
#include "map/files/mdb_road_label.h"

#include "map/files/mdb_lbl.h"
#include "map/files/mdb_road_addr.h"

namespace {

// Linked roads visited at most; a chain that returns to a road seen ends
// sooner.
constexpr int kMaxRoads = 16;

// Whether a label's text is a route number (a shield code first).
bool is_route(MDB_map_ctx* ctx, int32_t label) {
  char text[12];
  if (MDB_read_label(ctx, label, text, sizeof text, MDB_LF_RAW, nullptr) != 0) return false;
  return text[0] >= 1 && text[0] <= 6;
}

}  // namespace

int MDB_road_label_lookup(MDB_map_ctx* ctx, MDB_road_id* road, int32_t* label, uint8_t* slot, bool follow,
                          uint32_t mode) {
  *label = -1;
  *slot = 0;
  MDB_road_rec r{};
  r.id = *road;
  if (const int rc = MDB_read_object(ctx, &r, false, nullptr, 0)) return rc;
  MDB_road_id seen[kMaxRoads] = {r.id};
  int roads = 1;
  MDB_road_id taken_road = r.id;
  for (int i = 0;; ++i) {
    const int s = i % MDB_ROAD_LABELS;
    if (i > 0 && s == 0) {
      if (!follow || roads == kMaxRoads) break;
      MDB_road_addr addr;
      if (MDB_read_road_addr(ctx, &r, &addr, nullptr) != 0 || addr.linked_road < 0) break;
      bool loop = false;
      for (int k = 0; k < roads; ++k) loop = loop || seen[k] == addr.linked_road;
      if (loop) break;
      MDB_road_rec next{};
      next.id = addr.linked_road;
      if (MDB_read_object(ctx, &next, false, nullptr, 0) != 0) break;
      r = next;
      seen[roads++] = r.id;
    }
    const int32_t offset = r.labels[s].offset;
    if (offset == -1 || offset == 0) break;
    const bool route = is_route(ctx, offset);
    if (i == 0 && route && (mode & MDB_ROAD_LABEL_PREFER_ROUTE)) {
      *label = offset;
      *slot = static_cast<uint8_t>(s);
      taken_road = r.id;
      break;
    }
    if (!route || *label == -1) {
      *label = offset;
      *slot = static_cast<uint8_t>(s);
      taken_road = r.id;
      if (!route) break;
    }
  }
  *road = taken_road;
  return 0;
}
