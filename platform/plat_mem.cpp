// Heap blocks from the C library, with the fault plan's Alloc kind in front
// so tests can make any allocation fail; and the free physical memory that
// the error log reports.
#include "platform/plat_mem.h"

#include <sys/sysinfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/plat_fault.h"

namespace plat {

namespace {
// A planned failure or an exhausted heap: nullptr and kErrNoMemory.
void* no_memory() {
  set_last_error(kErrNoMemory);
  return nullptr;
}
}  // namespace

// A size of 0 still gives a distinct block, so callers can free it.
void* mem_alloc(size_t size) {
  if (fault_hit(Fault::Alloc)) return no_memory();
  void* p = std::malloc(size ? size : 1);
  return p ? p : no_memory();
}

void* mem_alloc_zero(size_t size) {
  if (fault_hit(Fault::Alloc)) return no_memory();
  void* p = std::calloc(size ? size : 1, 1);
  return p ? p : no_memory();
}

// On failure the old block stays valid and untouched.
void* mem_realloc(void* block, size_t size) {
  if (!block) return mem_alloc(size);
  if (fault_hit(Fault::Alloc)) return no_memory();
  void* p = std::realloc(block, size ? size : 1);
  return p ? p : no_memory();
}

void mem_free(void* block) { std::free(block); }

// "MemAvailable" of /proc/meminfo (what a new allocation can get), else the
// kernel's free-RAM count.
uint64_t mem_free_bytes() {
  if (FILE* f = std::fopen("/proc/meminfo", "re")) {
    char line[256];
    unsigned long long kb = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        found = true;
        break;
      }
    }
    std::fclose(f);
    if (found) return static_cast<uint64_t>(kb) * 1024;
  }
  struct sysinfo si;
  if (sysinfo(&si) == 0) return static_cast<uint64_t>(si.freeram) * si.mem_unit;
  return 0;
}

}  // namespace plat
