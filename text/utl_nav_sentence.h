// Navigation sentence assembly: turns a point of a route into a sentence
// part list (text/utl_nav_parts.h) — the maneuver there ("bear right"
// "onto" <road>), the exit sign of a highway exit, the arrival at the
// destination, the approach to a via point — or, when no route is
// followed, the direction to the target point or the current road and
// heading. The speech builder of voice guidance calls it with its phrases
// for the voice language and reads the parts back by kind.
//
// All route and map facts come from navigation and map matching, the user
// data's route store and the map database. Routes change underneath (a
// recalculation replaces the route): a point, count or direction that can no
// longer be read warns and leaves the sentence empty.
#pragma once
#include <cstdint>

#include "text/utl_nav_parts.h"

// The route id of the active route.
constexpr uint8_t UTL_NAV_ACTIVE_ROUTE = '2';
// A missing route point index.
constexpr uint32_t UTL_NAV_NO_INDEX = 1501;

// Sentences for the stops of the active route: the next stop, the stop after
// it (the next one when that is the last), and the previous stop (the next
// one when that is the first). Each resets the list.
void UTL_nav_next_stop(const UTL_nav_phrases& phrases, UTL_nav_list* list);
void UTL_nav_after_next_stop(const UTL_nav_phrases& phrases, UTL_nav_list* list);
void UTL_nav_previous_stop(const UTL_nav_phrases& phrases, UTL_nav_list* list);
// The sentence for the current target (UTL_nav_stop_target).
void UTL_nav_current_target(const UTL_nav_phrases& phrases, UTL_nav_list* list);
// The route and route point of the current target: the navigated route and
// the next stop's point while following (states 3, 4); the navigated route
// and no point while heading for a target point (states 1, 2); else route
// 255 and no point.
void UTL_nav_stop_target(uint8_t* route_id, uint32_t* point);

// The sentence for route point index of route_id (UTL_NAV_NO_INDEX: none).
void UTL_nav_sentence(const UTL_nav_phrases& phrases, uint8_t route_id, uint32_t index, UTL_nav_list* list);

// Slots of the second phrase table of the position sentence.
enum : int {
  UTL_NAV_SECOND_VERB = 0,       // e.g. "heading"
  UTL_NAV_SECOND_CONNECTOR = 1,  // e.g. "on"
};
// The sentence of the current position: the current road when map matching
// has the position on a road and a heading is known; otherwise, when
// with_heading, the current heading. bearing gets the bearing from the
// matched position to the road (UTL_NAV_INVALID_ANGLE when there is none).
void UTL_nav_position_sentence(const UTL_nav_phrases& phrases, const UTL_nav_phrases& second,
                               bool with_heading, float* bearing, UTL_nav_list* list);
