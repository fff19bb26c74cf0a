// The records UDB_route_get (userdata/udb_intf.h) reads route points into,
// with typed helpers for the navigation sentences.
#pragma once
#include <cstdint>

#include "userdata/udb_intf.h"

// Operation UDB_ROUTE_POINT: in the point index, out its 16-bit handle.
struct UDB_route_point_rec {
  uint32_t index = 0;
  uint16_t handle = 0xFFFF;
};

// Operation UDB_ROUTE_POINT_COUNT: out the number of route points.
struct UDB_route_count_rec {
  uint32_t count = 0;
};

// The handle of a route point; false when the route cannot give it.
inline bool UDB_route_point_handle(uint8_t route_id, uint32_t index, uint16_t* handle) {
  UDB_route_point_rec rec;
  rec.index = index;
  if (UDB_route_get(UDB_ROUTE_POINT, route_id, &rec) != UDB_ROUTE_OK) return false;
  *handle = rec.handle;
  return true;
}

// The number of route points; false when the route cannot give it.
inline bool UDB_route_point_count(uint8_t route_id, uint32_t* count) {
  UDB_route_count_rec rec;
  if (UDB_route_get(UDB_ROUTE_POINT_COUNT, route_id, &rec) != UDB_ROUTE_OK) return false;
  *count = rec.count;
  return true;
}
