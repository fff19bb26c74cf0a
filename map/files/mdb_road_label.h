// The label a road shows: its first label that is a name, else its first
// route number (a label starting with a shield code 1-6); with the follow
// flag the choice goes on, after each four label slots, to the road's
// linked road (named in its address data), whose id is then reported.
// Linked roads that lead back to a road already seen end the choice.
//
// Who may call: the holder of the map context. Results: 0 (label -1 when
// the road has none); the road reader's errors.
#pragma once
#include <cstdint>

#include "map/files/mdb_road.h"

// Modes: a route number in the first slot is taken at once.
inline constexpr uint32_t MDB_ROAD_LABEL_PREFER_ROUTE = 0x1;

// Picks the label of the road *road: *label and *slot, and *road becomes
// the id of the road it came from.
int MDB_road_label_lookup(MDB_map_ctx* ctx, MDB_road_id* road, int32_t* label, uint8_t* slot, bool follow,
                          uint32_t mode);
