// What the object and road readers need of route calculation's reader of
// routing data: maps whose NOD sub-file names a road-part section keep the
// parts of their roads, and some lines, as routing-data lines in a fifth
// stream of each subdivision, which only that reader decodes. Route
// calculation installs its reader with MDB_set_route_data_services; until
// then routing-data lines are absent (3) and such maps have no road parts.
#pragma once
#include <atomic>
#include <cstdint>

#include "map/files/mdb_object.h"

class MDB_route_data_services {
 public:
  virtual ~MDB_route_data_services() = default;
  // Decodes routing-data line `index` (1-based) of the current subdivision
  // (its streams set up) into the line record, reading at the subdivision's
  // level. 0, 3 when the index lies beyond the stream, or an error.
  virtual int decode_line(MDB_map_ctx* ctx, uint16_t index, MDB_line_rec* line, uint16_t request) = 0;
  // The routing link of a road, found from its position in the road-id
  // index, and (parts not null) the road's number of parts. 0 or an error.
  virtual int find_link(MDB_map_ctx* ctx, MDB_road_id road, uint32_t index_pos, uint16_t* link,
                        uint16_t* parts) = 0;
  // Decodes part `part` of the road whose road-id index position and link
  // are given into the line record, at the lowest level. 0, 3 past the last
  // part, or an error.
  virtual int decode_road_part(MDB_map_ctx* ctx, uint32_t index_pos, uint16_t link, uint16_t part,
                               MDB_line_rec* line, uint16_t request) = 0;
  // The part number of the road that routing-data line `id` is. 0, 1 when
  // the line is no part, or an error.
  virtual int part_of_line(MDB_map_ctx* ctx, MDB_obj_id id, uint16_t* part) = 0;
};

class MDB_route_data_least_services : public MDB_route_data_services {
 public:
  int decode_line(MDB_map_ctx*, uint16_t, MDB_line_rec*, uint16_t) override { return 3; }
  int find_link(MDB_map_ctx*, MDB_road_id, uint32_t, uint16_t*, uint16_t*) override { return 3; }
  int decode_road_part(MDB_map_ctx*, uint32_t, uint16_t, uint16_t, MDB_line_rec*, uint16_t) override { return 3; }
  int part_of_line(MDB_map_ctx*, MDB_obj_id, uint16_t*) override { return 1; }
};

inline MDB_route_data_least_services g_mdb_route_data_least;
inline std::atomic<MDB_route_data_services*> g_mdb_route_data_services{&g_mdb_route_data_least};

// Installs route calculation's reader; NULL restores the least one.
inline void MDB_set_route_data_services(MDB_route_data_services* s) {
  g_mdb_route_data_services.store(s != nullptr ? s : &g_mdb_route_data_least);
}
inline MDB_route_data_services* MDB_route_data() { return g_mdb_route_data_services.load(); }
