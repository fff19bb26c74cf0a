// The stored region choice of the product region, as the report dispatcher
// reads it (report 388). The product-region module installs its source with
// SYC_set_region_choice_source when it is built; until then no region has
// been chosen (0).
#pragma once
#include <atomic>
#include <cstdint>

using SYC_region_choice_source = uint8_t (*)();

inline uint8_t SYC_least_region_choice() { return 0; }
inline std::atomic<SYC_region_choice_source> g_syc_region_choice_source{&SYC_least_region_choice};

// Installs the product-region module's source; NULL restores the least one.
inline void SYC_set_region_choice_source(SYC_region_choice_source source) {
  g_syc_region_choice_source.store(source != nullptr ? source : &SYC_least_region_choice);
}

inline uint8_t SYC_get_region_choice() { return g_syc_region_choice_source.load()(); }
