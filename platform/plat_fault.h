// Fault plan: lets a test make the Nth platform call of a kind fail, once or
// from then on, or make the disk full. Recovery tests loop N = 1, 2, 3 ...
// until a run injects no fault. All counters are process-wide.
#pragma once
#include "platform/plat_types.h"

namespace plat {

enum class Fault { Alloc, Open, Read, Write, Sync, Rename, kCount };

// Fail the nth call (1-based, counted from now) of the kind; persistent
// makes every later call fail too. n = 0 clears the plan for that kind.
void fault_plan(Fault kind, uint32_t nth, bool persistent = false);
void fault_clear_all();
// true when the plan says this call must fail (called by the platform itself).
bool fault_hit(Fault kind);
// Number of faults injected so far for the kind (tests check a run injected none).
uint32_t fault_count(Fault kind);
// A write that would grow the total bytes written past the limit fails with
// kErrDiskFull; ~0 (the default) means no limit.
void fault_disk_limit(uint64_t bytes_from_now);
bool fault_disk_take(uint64_t bytes);

}  // namespace plat
