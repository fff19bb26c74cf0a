// UI texts by text id. Every text the program shows has an id 0..8804, a
// fixed tag ("TXT_..._STR...") and a built-in English text. The text table
// points each id at its text in the selected language: the language manager
// fills it by tag (through the tag index below) and the built-in English
// text fills every id it leaves empty.
//
// States: not installed (TXT_get_text waits, sleeping 5 ms at a time) ->
// installed (TXT_install_builtin on the first language selection). Entries
// change only while the language manager loads a language; readers on any
// thread use TXT_get_text without a lock.
#pragma once
#include <cstdint>

constexpr int TXT_ID_COUNT = 8805;
constexpr uint16_t TXT_ID_NONE = 0xFFFF;

// The text of id in the current language; the empty text for ids above 8804
// and for 0xFFFF. Waits until the built-in texts are installed.
const char16_t* TXT_get_text(uint32_t id);
// True once the texts are installed and the language files have been scanned.
bool TXT_is_ready();

// ---- the built-in data ---------------------------------------------------------
// Tag of id (null for an id outside 0..8804) and the table of all 8805 tags.
const char16_t* TXT_get_tag(uint32_t id);
const char16_t* const* TXT_get_tag_table();
// Built-in English text of id (empty text outside 0..8804).
const char16_t* TXT_get_builtin_text(uint32_t id);

// ---- filling the text table (language manager) -------------------------------
// Points every entry at its built-in English text and marks the texts
// installed; used on the first language selection.
void TXT_install_builtin();
// Clears every entry before a language is loaded.
void TXT_clear_texts();
// Points one entry at a text that stays valid until the next load; ids
// outside 0..8804 are ignored.
void TXT_set_text(uint32_t id, const char16_t* text);
// Points every entry still empty at its built-in English text.
void TXT_fill_empty_with_builtin();
// Records whether the language files have been scanned (for TXT_is_ready).
void TXT_set_files_scanned(bool scanned);
// Back to the power-up state: nothing installed, the table empty.
void TXT_reset();

// ---- tag index -------------------------------------------------------------------
// An open-addressing index from tag to id, 21699 slots of id + 1, built while
// a language file is read; one is current at a time.
struct TXT_hash_index;
// Builds the index over tags[0..count-1] and makes it current; null when
// memory runs out.
TXT_hash_index* TXT_hash_build(const char16_t* const* tags, int count);
// Inserts one tag into the current index.
void TXT_hash_add(const char16_t* tag, uint16_t id);
// Id of the exactly equal tag in the current index, or 0xFFFF.
uint16_t TXT_hash_find(const char16_t* tag);
// Largest number of steps any insertion into the index took from its home
// slot; every lookup looks at this many slots past the home slot at most.
uint16_t TXT_hash_longest_probe(const TXT_hash_index* index);
// Frees the index and clears the current one.
void TXT_hash_free(TXT_hash_index* index);

// ELF hash of the bytes of a wide text (low byte first, terminator excluded)
// from the seed, masked to 31 bits; a null text gives the seed.
uint32_t UTL_hash_text(uint32_t seed, const char16_t* text);
