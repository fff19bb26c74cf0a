// UI toolkit services the map container relies on: the map list reload that
// follows a storage-card or map-selection change. The UI toolkit installs
// its own reload (which rebuilds its map list around the container's
// FIL_load_all); until it does, the reload is FIL_load_all alone.
#pragma once

#include "map/files/fil_init_dyn_maps.h"

// The UI toolkit's reload, or null.
inline void (*CDP_map_list_reload_hook)() = nullptr;

// Reloads the map set: scans volume 0 for new map images and opens every
// image slot.
inline void CDP_map_list_reload_maps() {
  if (CDP_map_list_reload_hook)
    CDP_map_list_reload_hook();
  else
    FIL_load_all();
}
