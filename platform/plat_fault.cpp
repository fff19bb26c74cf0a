// The fault plan: per kind of platform call, which call (counted from the
// plan) fails, whether every later one fails too, and how many faults were
// injected; plus the disk-space limit that writes draw from. Lock-free on
// the path every call takes (no plan set), a mutex only for planning.
#include "platform/plat_fault.h"

#include <atomic>
#include <mutex>

namespace plat {

namespace {
struct KindPlan {
  std::atomic<uint32_t> nth{0};  // 0: no plan
  std::atomic<bool> persistent{false};
  std::atomic<uint32_t> calls{0};
  std::atomic<uint32_t> injected{0};
};

constexpr uint64_t kNoLimit = ~uint64_t{0};
constexpr size_t kKinds = static_cast<size_t>(Fault::kCount);

KindPlan g_plans[kKinds];
std::atomic<uint64_t> g_disk_left{kNoLimit};
std::mutex g_plan_mutex;

KindPlan* plan_of(Fault kind) {
  size_t i = static_cast<size_t>(kind);
  return i < kKinds ? &g_plans[i] : nullptr;
}
}  // namespace

// Arms (or with nth = 0 clears) the plan of one kind; the call count and the
// injected count start again from zero.
void fault_plan(Fault kind, uint32_t nth, bool persistent) {
  KindPlan* p = plan_of(kind);
  if (!p) return;
  std::lock_guard<std::mutex> lk(g_plan_mutex);
  p->nth.store(0);
  p->calls.store(0);
  p->injected.store(0);
  p->persistent.store(persistent);
  p->nth.store(nth);
}

void fault_clear_all() {
  for (size_t i = 0; i < kKinds; ++i) fault_plan(static_cast<Fault>(i), 0, false);
  g_disk_left.store(kNoLimit);
}

// Counts the call and answers whether the plan makes it fail.
bool fault_hit(Fault kind) {
  KindPlan* p = plan_of(kind);
  if (!p) return false;
  uint32_t nth = p->nth.load();
  if (nth == 0) return false;
  uint32_t call = p->calls.fetch_add(1) + 1;
  bool hit = call == nth || (call > nth && p->persistent.load());
  if (hit) p->injected.fetch_add(1);
  return hit;
}

uint32_t fault_count(Fault kind) {
  KindPlan* p = plan_of(kind);
  return p ? p->injected.load() : 0;
}

void fault_disk_limit(uint64_t bytes_from_now) { g_disk_left.store(bytes_from_now); }

// Takes the bytes from the remaining space; false (nothing taken) when they
// do not fit.
bool fault_disk_take(uint64_t bytes) {
  uint64_t left = g_disk_left.load();
  for (;;) {
    if (left == kNoLimit) return true;
    if (bytes > left) return false;
    if (g_disk_left.compare_exchange_weak(left, left - bytes)) return true;
  }
}

}  // namespace plat
