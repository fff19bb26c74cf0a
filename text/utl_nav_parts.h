// Navigation sentence parts. A spoken or written guidance sentence ("bear
// right" "onto" <road>, "take" "second" "exit" "to" <road>) is built as an
// ordered list of typed parts: each part a text in a movable memory block,
// with an optional second text (a one-unit code, then the text) for the
// speech builder. Phrases come from the caller's phrase-slot table for its
// language; names come from the map and the route. This module holds the
// list, the phrase slots and the operations that make single parts (compass
// directions, road names along a route, connectors, ordinals, nouns); the
// whole sentences are assembled by text/utl_nav_sentence.h.
//
// A list belongs to one thread; its texts are blocks of the calling task.
#pragma once
#include <cstdint>

#include "kernel/tsk_mem.h"

struct MDB_obj_ref;

// ---- the part list ----------------------------------------------------------------

constexpr int UTL_NAV_MAX_PARTS = 10;
constexpr uint8_t UTL_NAV_NO_CODE = 33;   // a part without second text
constexpr int UTL_NAV_JOINED_MAX = 300;   // UTL_nav_joined_length cuts here

// Part kinds: where a part's text came from.
enum : int32_t {
  UTL_NAV_VERB = 0,            // a verb phrase ("turn right", "take", "arrive")
  UTL_NAV_TURN_VERB = 1,       // a turn verb with the maneuver's side ("bear right")
  UTL_NAV_SIDE = 2,            // "left", "right"
  UTL_NAV_CONNECTOR = 3,       // "onto", "to", "on", "at", "off of"
  UTL_NAV_SIDE_CONNECTOR = 4,  // "on right", "on left"
  UTL_NAV_ROUTE_ROAD = 5,      // the current or next road from the route (with second text)
  UTL_NAV_ROAD = 6,            // the road after the maneuver (with second text)
  UTL_NAV_COMBINED_ROAD = 7,   // that road when combined from two names
  UTL_NAV_ORDINAL = 10,        // "second" (followed by " ")
  UTL_NAV_COMPASS = 11,        // "northeast"
  UTL_NAV_POINT = 12,          // a point's name, its address as second text
  UTL_NAV_ROAD_NUMBER = 13,    // a road number from an exit sign
  UTL_NAV_NOUN = 14,           // "ferry", "roundabout", "exit"
  UTL_NAV_SIGN_DEST = 15,      // the destination text of an exit sign
  UTL_NAV_DEST_NAME = 16,      // the destination's name, its address as second text
  UTL_NAV_DEST_LABEL = 17,     // a further label of the destination
  UTL_NAV_COMMA = 18,          // German sentences
  UTL_NAV_RAMP_RIGHT = 19,     // marker: ramp to the right
  UTL_NAV_RAMP_LEFT = 20,      // marker: ramp to the left
  UTL_NAV_STOP_MARKER = 21,    // marker: navigation's stop test held
  UTL_NAV_FREE = 24,           // an unused part
};

// Sentence types.
enum : uint8_t {
  UTL_NAV_MANEUVER = 0,
  UTL_NAV_SIGN = 1,
  UTL_NAV_ARRIVAL = 2,
  UTL_NAV_HEADING_TO_POINT = 3,
  UTL_NAV_CURRENT_ROAD = 4,
  UTL_NAV_DIRECTION = 5,
  UTL_NAV_APPROACH = 6,
  UTL_NAV_KEEP_TEXTS = 7,  // reset without freeing the texts
};

struct UTL_nav_part {
  int32_t kind = UTL_NAV_FREE;
  TSK_mem_handle text = nullptr;
  TSK_mem_handle second = nullptr;
  uint8_t second_code = UTL_NAV_NO_CODE;
};

struct UTL_nav_list {
  uint8_t verb_flag = 0;      // a template added a verb (kind 0 or 1)
  uint8_t combined_flag = 0;  // a road name was combined from two names
  uint8_t reserved = 0;
  uint8_t ramp_flag = 0;      // the road after the maneuver is a ramp or exit
  uint8_t complete_flag = 0;  // set by UTL_nav_list_reset
  int32_t count = 0;          // parts in use
  uint8_t type = UTL_NAV_MANEUVER;
  UTL_nav_part parts[UTL_NAV_MAX_PARTS];
};

// Clears the flags and the parts (freeing their texts unless type is
// UTL_NAV_KEEP_TEXTS), sets the complete flag and stores the type.
void UTL_nav_list_reset(UTL_nav_list* list, uint8_t type);
// Adds a part at the end when text is not null and not empty: the text is
// copied with its trailing spaces removed. second, when given, is a code
// unit followed by a text, kept when that text is not empty. A list that
// already holds UTL_NAV_MAX_PARTS parts drops the part. True when added.
bool UTL_nav_add_part(UTL_nav_list* list, int32_t kind, const char16_t* text,
                      const char16_t* second = nullptr);
// Length of all main texts joined without separators, at most 300.
int UTL_nav_joined_length(const UTL_nav_list* list);
// Index of the first part of kind, or the count when none.
int UTL_nav_find_kind(int32_t kind, const UTL_nav_list* list);
// The first part of kind at or after start: its text, second-text code
// (UTL_NAV_NO_CODE without one) and second text (null without one); answers
// the index after it, or the count with null texts when there is none.
int UTL_nav_next_of_kind(int start, int32_t kind, const UTL_nav_list* list, const char16_t** text,
                         uint8_t* code, const char16_t** second);
// The same for the part at index; answers index, or the count (touching no
// output) when index is out of range.
int UTL_nav_part_at(int index, const UTL_nav_list* list, const char16_t** text, uint8_t* code,
                    const char16_t** second);

// ---- phrase slots --------------------------------------------------------------------

// Slots of the phrase-slot table, with the English phrase.
enum : int {
  UTL_SLOT_GO = 0,              // "go"
  UTL_SLOT_ARRIVE = 1,          // "arrive"
  UTL_SLOT_CONTINUE = 2,        // "continue"
  UTL_SLOT_TAKE = 4,            // "take"
  UTL_SLOT_EXIT_VERB = 6,       // "exit"
  UTL_SLOT_EXIT_RIGHT = 7,      // "exit right"
  UTL_SLOT_EXIT_LEFT = 8,       // "exit left"
  UTL_SLOT_KEEP_RIGHT = 9,
  UTL_SLOT_KEEP_LEFT = 10,
  UTL_SLOT_BEAR_RIGHT = 11,
  UTL_SLOT_BEAR_LEFT = 12,
  UTL_SLOT_TURN = 13,
  UTL_SLOT_TURN_RIGHT = 14,
  UTL_SLOT_TURN_LEFT = 15,
  UTL_SLOT_SHARP_RIGHT = 16,
  UTL_SLOT_SHARP_LEFT = 17,
  UTL_SLOT_U_TURN_POSSIBLE = 18,  // "when possible, make a u-turn."
  UTL_SLOT_U_TURN = 19,
  UTL_SLOT_BOARD = 20,
  UTL_SLOT_LEAVE_FERRY = 21,
  UTL_SLOT_ARRIVING = 22,
  UTL_SLOT_APPROACHING = 23,
  UTL_SLOT_VIA_POINT = 24,
  UTL_SLOT_FERRY = 25,
  UTL_SLOT_ROUNDABOUT = 26,
  UTL_SLOT_RAMP = 27,
  UTL_SLOT_EXIT = 28,           // the noun
  UTL_SLOT_LEFT = 29,
  UTL_SLOT_RIGHT = 30,
  UTL_SLOT_AT = 31,
  UTL_SLOT_OFF_OF = 32,
  UTL_SLOT_ON = 34,
  UTL_SLOT_ON_RIGHT = 35,
  UTL_SLOT_ON_LEFT = 36,
  UTL_SLOT_ONTO = 37,
  UTL_SLOT_TO = 38,
  UTL_SLOT_TOWARDS = 39,
  UTL_SLOT_FIRST = 40,          // 40..47 "first" .. "eighth"
  UTL_SLOT_NO_SIDE = 48,        // the side word when no side was found
  UTL_NAV_SLOTS = 49,
};

// Sides of a maneuver.
enum : int {
  UTL_SIDE_NONE = 0,
  UTL_SIDE_RIGHT = 1,
  UTL_SIDE_LEFT = 2,
};

// The caller's phrases: the slot table of its language (UTL_NAV_SLOTS phrase
// numbers) and the getter of phrase texts. The getter receives three more
// arguments that most getters ignore (turn verbs pass the verb code minus
// 51, the route id and the side); it answers null or a text.
using UTL_nav_getter = const char16_t* (*)(void* user, uint16_t phrase, int32_t arg0, int32_t arg1,
                                           int32_t arg2);
struct UTL_nav_phrases {
  const uint16_t* slots = nullptr;
  int slot_count = 0;
  UTL_nav_getter get = nullptr;
  void* user = nullptr;
};

// The phrase of a slot (the empty text for a slot the table lacks or a
// phrase the getter does not know).
const char16_t* UTL_nav_slot_text(const UTL_nav_phrases& phrases, int slot, int32_t arg0 = 0,
                                  int32_t arg1 = 0, int32_t arg2 = 0);

// ---- single parts --------------------------------------------------------------------

// Headings at or above this (radians) are missing.
constexpr float UTL_NAV_INVALID_ANGLE = 9.9e24f;

// Long name of the compass point nearest to heading (radians); a heading
// of 1e25 or more warns and gives the empty text.
const char16_t* UTL_nav_compass_text(float heading);
// True when the current text language is named "Deutsch", "DEUTSCH",
// "German" or "GERMAN".
bool UTL_nav_is_german();

// Sizes (units with the terminator) of the texts below.
constexpr int UTL_NAV_NAME_SIZE = 201;
constexpr int UTL_NAV_SECOND_SIZE = 303;
constexpr int UTL_NAV_ROAD_SIZE = 101;

// An object's road name into name (UTL_NAV_NAME_SIZE units) and its
// label's second text into second (UTL_NAV_SECOND_SIZE units, a code unit
// first). The shield flag tells that the label starts with a road-shield
// code (1..6). Unless whole_label, the name is cut after the label's
// separator (0x1E: behind it, 0x1B: at it). Leading spaces are removed.
// Non-zero, with an empty name, when the name cannot be read.
int UTL_nav_road_name(const MDB_obj_ref* object, bool short_form, bool whole_label, bool* shield,
                      char16_t* name, char16_t* second);
// Adds the connector of code: '1' slot 38 with the ramp bit, else slot 34
// (kind 3); '2' slot 35 or 36 by side (kind 4; no side warns); a code below
// '0' that slot (kind 3).
void UTL_nav_connector(const UTL_nav_phrases& phrases, int code, bool ramp_bit, int side,
                       UTL_nav_list* list);
// Appends the roundabout or exit ordinal of a maneuver class and flags byte
// to text (size units): classes 15 and 16 "first" to "fourth", 18 and 19
// "fifth" to "eighth", each followed by " ".
void UTL_nav_ordinal_text(const UTL_nav_phrases& phrases, int maneuver_class, uint32_t flags,
                          char16_t* text, int size);
// Adds the ramp part of ramp kind 1, 2 (UI texts 1058, 1056) or 3 (slot 27)
// as kind 5; and the ramp marker (kind 19 for 1, 20 for 2).
void UTL_nav_ramp_part(const UTL_nav_phrases& phrases, int ramp_kind, UTL_nav_list* list);
void UTL_nav_ramp_marker(int ramp_kind, UTL_nav_list* list);
// True when byte 1, 2, 4, 6 or 7 of an 8-code maneuver template equals code.
bool UTL_nav_template_has(uint8_t code, const uint8_t* templ);

// ---- roads along a route ---------------------------------------------------------

// Name types of UTL_nav_road_chain_name.
enum : int {
  UTL_NAV_NAME_COMBINE = 6,  // may combine "exit to <road>"
  UTL_NAV_NAME_SINGLE = 7,
  UTL_NAV_NAME_LAST = 8,     // the name the walk ended on
};

// What the walk along the route produced.
struct UTL_nav_chain {
  char16_t text[UTL_NAV_ROAD_SIZE] = {};      // the road name to say
  char16_t second[UTL_NAV_SECOND_SIZE] = {};  // its label's second text
  bool combined = false;                      // text joins two names
  bool exit = false;                          // the road after the maneuver is a ramp or exit
};

// The name of the road after a maneuver, walking the route from first_point
// while the roads are ramps, exits or unnamed. object is the first point's
// map object (replaced by the last one read when copy_back); ramp in and out.
// Inconsistent route data warns and ends the walk.
void UTL_nav_road_chain_name(const UTL_nav_phrases& phrases, uint8_t route_id, uint32_t first_point,
                             uint32_t point_count, MDB_obj_ref* object, int maneuver_class, int name_type,
                             bool* ramp, UTL_nav_chain* out, bool copy_back);
// The name of the road at the route point before point (short form, whole
// label) and its second text; exit is set when that road is a ramp or exit.
void UTL_nav_next_road_names(uint8_t route_id, uint32_t point, uint32_t point_count, char16_t* name,
                             char16_t* second, bool* exit);

// Road names a sentence has found, for UTL_nav_noun_part.
struct UTL_nav_roads {
  const char16_t* before = nullptr;         // the road before the maneuver
  const char16_t* before_second = nullptr;
  const UTL_nav_chain* after = nullptr;     // the road after the maneuver
};
// Adds the noun part of code: 5 the road before the maneuver (kind 5); 6, 7
// and 8 the road after it (kind 7 when combined, else 6); 9 "ferry", 10
// "roundabout", 11 "exit" (kind 14; 11 lower-cases its first letter unless
// the language is German). Other codes warn.
void UTL_nav_noun_part(const UTL_nav_phrases& phrases, int code, const UTL_nav_roads& roads,
                       UTL_nav_list* list);
