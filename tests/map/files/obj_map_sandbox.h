// The fixture of the object-reader tests: a map written from a readable
// description (subdivision tree, objects, roads) is mounted as the base map
// and opened into the context; helpers give records with room for points
// and the semicircle positions the writers' level units stand for.
#pragma once
#include <utility>
#include <vector>

#include "fixtures/map_writer.h"
#include "fixtures/net_writer.h"
#include "fixtures/rgn_writer.h"
#include "fixtures/tre_writer.h"
#include "map/files/mdb_object.h"
#include "map_ctx_sandbox.h"

namespace vektest {

// Points as (latitude, longitude) pairs, for comparisons in expectations.
using LatLon = std::vector<std::pair<int32_t, int32_t>>;
inline LatLon latlon(const std::vector<GEO_pos_semi>& pts) {
  LatLon out;
  for (const GEO_pos_semi& p : pts) out.emplace_back(p.latitude, p.longitude);
  return out;
}

// A line or area record with its own room for points.
struct PolyRoom {
  std::vector<GEO_pos_semi> room;
  MDB_line_rec line{};
  explicit PolyRoom(uint16_t capacity = 256) : room(capacity ? capacity : 1) {
    line.obj.points = room.data();
    line.obj.capacity = capacity;
  }
  PolyRoom(const PolyRoom&) = delete;
  PolyRoom& operator=(const PolyRoom&) = delete;
  MDB_object_rec& obj() { return line.obj; }
  std::vector<GEO_pos_semi> points() const {
    return std::vector<GEO_pos_semi>(room.begin(), room.begin() + line.obj.point_count);
  }
  LatLon pairs() const { return latlon(points()); }
};

class ObjMapSandbox : public MapCtxSandbox {
 protected:
  static constexpr int32_t kMapIndex = 1;

  // Mounts the map as separate sub-files and opens it: the open's result.
  int open_map(const mapw::Map& m) {
    records().add_separate(kMapIndex);
    mount(mapw::separate_files(m));
    return MDB_open_map(&ctx_, "0:????????", nullptr, kMapIndex);
  }

  // The semicircle points of a written shape.
  static std::vector<GEO_pos_semi> semi(const trew::Subdiv& s, uint8_t bits, const std::vector<rgnw::Pt>& pts) {
    std::vector<GEO_pos_semi> out;
    for (const rgnw::Pt& p : pts) out.push_back(trew::to_semi(s, bits, p));
    return out;
  }
};

}  // namespace vektest
