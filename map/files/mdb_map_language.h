// The selected map-text language: the language byte of the labels and
// place records that readers prefer when a map stores a text in several
// languages (0: any language).
//
// Who may call: any thread; the value is one atomic byte.
#pragma once
#include <cstdint>

// The selected language byte; 0 until one is set.
uint8_t MDB_get_map_language();
// Stores the selected language byte.
void MDB_set_map_language(uint8_t language);
