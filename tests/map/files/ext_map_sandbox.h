// The fixture of the extended-object tests: a map written from a readable
// description (a subdivision tree with extended areas, lines and points, or
// bare extended sections) is mounted as the base map and opened into the
// context; helpers give object records with room for points and read bytes
// of the opened RGN.
#pragma once
#include <vector>

#include "fixtures/map_writer.h"
#include "fixtures/rgn_ext_writer.h"
#include "fixtures/tre_writer.h"
#include "map/files/mdb_ext_object.h"
#include "map/files/mdb_obj_state.h"
#include "map/files/mdb_subdiv.h"
#include "map_ctx_sandbox.h"

namespace vektest {

// An object record with its own room for points.
struct ExtRoom {
  std::vector<GEO_pos_semi> room;
  MDB_line_rec line{};
  explicit ExtRoom(uint16_t capacity = 64) : room(capacity ? capacity : 1) {
    line.obj.points = room.data();
    line.obj.capacity = capacity;
  }
  ExtRoom(const ExtRoom&) = delete;
  ExtRoom& operator=(const ExtRoom&) = delete;
  MDB_object_rec& obj() { return line.obj; }
  std::vector<GEO_pos_semi> points() const {
    return std::vector<GEO_pos_semi>(room.begin(), room.begin() + line.obj.point_count);
  }
};

class ExtMapSandbox : public MapCtxSandbox {
 protected:
  static constexpr int32_t kMapIndex = 1;

  void TearDown() override {
    MDB_set_point_group_services(nullptr);
    MDB_set_route_geom_services(nullptr);
    MDB_set_attr_kind_services(nullptr);
    MapCtxSandbox::TearDown();
  }

  // Mounts the map as separate sub-files and opens it: the open's result.
  int open_map(const mapw::Map& m) {
    MDB_close_map(&ctx_);
    records().clear();
    records().add_separate(kMapIndex);
    mount(mapw::separate_files(m));
    return MDB_open_map(&ctx_, "0:????????", nullptr, kMapIndex);
  }

  // Writes the tree with its extended objects into map_ and opens it.
  trew::Placed open_tree(const trew::Tree& t, const rgnx::Ext& ext) {
    map_ = mapw::Map{};
    const trew::Placed placed = rgnx::build(t, ext, &map_);
    EXPECT_EQ(open_map(map_), 0);
    return placed;
  }

  // Bytes of the opened RGN sub-file.
  Bytes rgn_bytes(uint32_t at, uint32_t n) {
    Bytes b(n);
    EXPECT_EQ(MDB_subfile_read(ctx_.rgn.ptr, ctx_.rgn.mode, static_cast<int32_t>(at), b.data(), n), 0);
    return b;
  }

  mapw::Map map_;
};

// A one-level tree of one subdivision (level 0, 24 bits) at the given
// centre, the room to put extended objects in.
inline trew::Tree one_subdiv(int32_t lat = 0x10000000, int32_t lon = 0x02000000, uint32_t ext_flags = 0) {
  trew::Tree t;
  trew::Level l{0, 24, false, {}};
  trew::Subdiv s;
  s.lat = lat;
  s.lon = lon;
  s.half_width = s.half_height = 0x400;
  l.subdivs = {s};
  t.levels = {l};
  t.ext_flags = ext_flags;
  return t;
}

}  // namespace vektest
