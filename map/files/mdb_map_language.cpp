// The selected map-text language, kept in one atomic byte.
#include "map/files/mdb_map_language.h"

#include <atomic>

namespace {

std::atomic<uint8_t> g_language{0};

}  // namespace

uint8_t MDB_get_map_language() { return g_language.load(std::memory_order_relaxed); }

void MDB_set_map_language(uint8_t language) { g_language.store(language, std::memory_order_relaxed); }
