// Heap allocation with fault injection. Blocks are raw bytes aligned for any
// type; nullptr answers an exhausted (or planned-to-fail) allocation.
#pragma once
#include "platform/plat_types.h"

namespace plat {

void* mem_alloc(size_t size);
void* mem_alloc_zero(size_t size);
void* mem_realloc(void* block, size_t size);
void mem_free(void* block);
// Free physical memory in bytes (what the error-log head prints in KB).
uint64_t mem_free_bytes();

}  // namespace plat
