// The shape of a routing link: the pieces of the road between the link's two
// ends, part by part, trimmed to the link's point range and closed with the
// link's end positions (see mdb_road.h).
//
// Walk states: not started -> (first call) road read, next part = the
// range's first -> one piece per call, moving towards the range's last part
// (downwards when the link runs against the road) -> done (3).
#include <algorithm>
#include <cstring>

#include "map/files/mdb_rect.h"
#include "map/files/mdb_road.h"
#include "map/files/mdb_road_local.h"

namespace {

void set_bounds(MDB_object_rec* obj) {
  if (obj->point_count == 0) return;
  int32_t n = obj->points[0].latitude, s = n, e = obj->points[0].longitude, w = e;
  for (uint16_t i = 1; i < obj->point_count; ++i) {
    n = std::max(n, obj->points[i].latitude);
    s = std::min(s, obj->points[i].latitude);
    e = std::max(e, obj->points[i].longitude);
    w = std::min(w, obj->points[i].longitude);
  }
  obj->north = n;
  obj->south = s;
  obj->east = e;
  obj->west = w;
}

// The straight segment from the link's start to its end as the line's shape.
int segment(MDB_line_rec* line, const MDB_link* link) {
  if (line->obj.points == nullptr || line->obj.capacity < 2) return 2;
  line->obj.points[0] = link->start;
  line->obj.points[1] = link->end;
  line->obj.point_count = 2;
  const MDB_rect r = MDB_segment_rect(link->start, link->end, 0);
  line->obj.north = r.north;
  line->obj.east = r.east;
  line->obj.south = r.south;
  line->obj.west = r.west;
  return 0;
}

bool in_view(const MDB_map_ctx* ctx, const MDB_object_rec& obj) {
  return MDB_rects_overlap(MDB_rect{obj.north, obj.east, obj.south, obj.west}, ctx->view);
}

}  // namespace

int MDB_link_shape_first(MDB_map_ctx* ctx, MDB_line_rec* line, uint16_t request, const MDB_link* link,
                         MDB_link_walk* walk) {
  const bool skip = walk->skip_outside_view;
  *walk = MDB_link_walk{};
  walk->skip_outside_view = skip;
  return MDB_link_shape_step(ctx, line, request, link, walk);
}

int MDB_link_shape_next(MDB_map_ctx* ctx, MDB_line_rec* line, uint16_t request, const MDB_link* link,
                        MDB_link_walk* walk) {
  return MDB_link_shape_step(ctx, line, request, link, walk);
}

int MDB_link_shape_step(MDB_map_ctx* ctx, MDB_line_rec* line, uint16_t request, const MDB_link* link,
                        MDB_link_walk* walk) {
  if (link->kind != 1 || walk->done) return 3;
  if (link->road == MDB_NO_ROAD) {
    if (walk->started) return 3;
    walk->started = walk->done = true;
    line->direction = 0;
    line->road_id = MDB_NO_ROAD;
    line->obj.id = 0xFFFFFFFFu;
    if (const int rc = segment(line, link)) return rc;
    if (walk->skip_outside_view && !in_view(ctx, line->obj)) return 3;
    return 0;
  }
  if (!walk->started) {
    walk->started = true;
    walk->reversed = link->last_part < link->first_part ||
                     (link->last_part == link->first_part && link->last_point < link->first_point);
    walk->road.id = link->road;
    if (link->first_part == 0xFFFF) walk->reversed = false;
    if (const int rc = MDB_read_object(ctx, &walk->road, walk->reversed, nullptr, 0)) {
      walk->done = true;
      return rc;
    }
    if (MDB_road_parts_in_nod(ctx)) {
      if (const int rc = mdb_road::find_routing_link(ctx, &walk->road)) {
        walk->done = true;
        return rc;
      }
    }
    walk->part = link->first_part;
    if (link->first_part == 0xFFFF) {
      // No point range: the current part's type and labels with the
      // straight segment as its shape, and the walk ends.
      walk->done = true;
      const uint16_t cur = walk->road.current_part;
      if (const int rc = mdb_road::decode_part(ctx, &walk->road, cur, line, 0)) return rc;
      line->obj.id = 0xFFFFFFFFu;
      return segment(line, link);
    }
  }

  while (!walk->done) {
    const uint16_t p = walk->part;
    const bool first = p == link->first_part;
    const bool last = p == link->last_part;
    const uint16_t room = line->obj.points ? line->obj.capacity : 0;
    const uint16_t want = static_cast<uint16_t>(std::min<uint32_t>(request & 0x7FFF, room));
    const int rc = mdb_road::decode_part(ctx, &walk->road, p, line, want);
    if (rc != 0) {
      if (rc == 3) walk->done = true;
      return rc;
    }
    line->obj.id = 0xFFFFFFFFu;
    const int32_t n = line->obj.point_count;
    int32_t lo = 0, hi = n - 1;
    if (!walk->reversed) {
      if (first) lo = link->first_point;
      if (last) hi = std::min<int32_t>(hi, link->last_point);
    } else {
      if (first) hi = std::min<int32_t>(hi, link->first_point);
      if (last) lo = link->last_point;
    }
    const int32_t kept = std::max<int32_t>(0, hi - lo + 1);
    const int32_t total = kept + (first ? 1 : 0) + (last ? 1 : 0);
    if (total > room) return 2;
    GEO_pos_semi* pts = line->obj.points;
    const int32_t at = first ? 1 : 0;
    if (kept > 0) std::memmove(pts + at, pts + lo, sizeof(GEO_pos_semi) * size_t(kept));
    if (walk->reversed) std::reverse(pts + at, pts + at + kept);
    if (first) pts[0] = link->start;
    if (last) pts[at + kept] = link->end;
    line->obj.point_count = static_cast<uint16_t>(total);
    set_bounds(&line->obj);

    if (last) walk->done = true;
    walk->part = static_cast<uint16_t>(walk->reversed ? p - 1 : p + 1);
    if (walk->reversed && p == 0 && !last) walk->done = true;
    if (walk->skip_outside_view && !in_view(ctx, line->obj)) continue;
    return 0;
  }
  return 3;
}
