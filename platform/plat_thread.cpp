// Threads, events, critical sections, thread-local slots and atomics on top of
// std::thread and pthreads. Every blocking wait goes through the clock's wait
// loop so that tests in virtual time control it.
#include "platform/plat_thread.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/plat_clock.h"
#include "platform/plat_clock_wait.h"
#include "platform/plat_debug.h"

namespace plat {

// ---- events ------------------------------------------------------------------

struct Event::Impl {
  // Wait hands this mutex and condition variable to the clock's wait loop through ClockWaiter, so
  // `signalled` is only read or written with `m` held.
  std::mutex m;
  std::condition_variable cv;
  bool signalled = false;
};

Event::Event(bool signalled) : impl_(new Impl) { impl_->signalled = signalled; }
Event::~Event() { delete impl_; }

void Event::set() {
  std::lock_guard<std::mutex> lk(impl_->m);
  // The flag stays true until reset, so notify_all wakes every waiter and each of them may pass.
  impl_->signalled = true;
  impl_->cv.notify_all();
}

void Event::reset() {
  std::lock_guard<std::mutex> lk(impl_->m);
  impl_->signalled = false;
}

bool Event::is_set() const {
  std::lock_guard<std::mutex> lk(impl_->m);
  return impl_->signalled;
}

bool Event::wait(uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lk(impl_->m);
  ClockWaiter w{&impl_->m, &impl_->cv};
  Impl* impl = impl_;
  // clock_wait_until answers false on time-out; as the thread entry's loop shows, a switch of
  // clock mode can also end a kInfinite wait with false.
  return clock_wait_until(w, lk, timeout_ms, [impl] { return impl->signalled; });
}

bool Event::wait_from(uint32_t start_tick, uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lk(impl_->m);
  ClockWaiter w{&impl_->m, &impl_->cv};
  Impl* impl = impl_;
  // start_tick lets time already spent count against timeout_ms: with start_tick 1000, timeout 50
  // and the clock at 1030, about 20 ms remain.
  return clock_wait_until(w, lk, timeout_ms, [impl] { return impl->signalled; }, start_tick);
}

// ---- threads -----------------------------------------------------------------

namespace {

// A single counter serves both created threads and current_thread_id, so ids never repeat and,
// starting at 0x1000, are never 0.
std::atomic<uint32_t> g_next_id{0x1000};

// Shared by the handle and the running lambda, so a detached thread keeps its state alive after
// thread_close deletes the handle.
struct ThreadState {
  uint32_t id = 0;
  std::atomic<int> priority{3};
  Event resumed;
  Event ended;
  std::atomic<bool> cancelled{false};
  std::atomic<uint32_t> exit_code{0};
};

// t_id 0 means no id yet; t_state is set only while a created thread runs its entry; t_priority
// serves threads not made here.
thread_local uint32_t t_id = 0;
thread_local int t_priority = 3;
thread_local ThreadState* t_state = nullptr;

}  // namespace

struct Thread {
  std::shared_ptr<ThreadState> state;
  std::thread thread;
};

uint32_t current_thread_id() {
  if (t_id == 0) t_id = g_next_id.fetch_add(1);
  return t_id;
}

Thread* thread_create_suspended(ThreadEntry entry, void* arg) {
  auto* t = new (std::nothrow) Thread;
  if (!t) {
    set_last_error(kErrNoMemory);
    return nullptr;
  }
  t->state = std::make_shared<ThreadState>();
  t->state->id = g_next_id.fetch_add(1);
  std::shared_ptr<ThreadState> st = t->state;
  // std::thread throws when it cannot start a thread; the handle is freed and the failure reported
  // as kErrNoMemory.
  try {
    t->thread = std::thread([st, entry, arg] {
      // A switch of the clock mode ends even an infinite wait: wait again.
      while (!st->resumed.wait(kInfinite)) {
      }
      crash_thread_prepare();
      // The preassigned id is installed before the entry runs, so current_thread_id inside it
      // equals thread_id(handle).
      t_id = st->id;
      t_state = st.get();
      // When thread_close cancelled the thread before resuming it, the entry is skipped and
      // exit_code stays 0.
      if (!st->cancelled.load()) st->exit_code.store(entry(arg));
      t_state = nullptr;
      // `ended` is set last, after exit_code is stored, so a successful thread_wait can read the
      // exit code.
      st->ended.set();
    });
  } catch (...) {
    delete t;
    set_last_error(kErrNoMemory);
    return nullptr;
  }
  return t;
}

void thread_resume(Thread* t) {
  if (t) t->state->resumed.set();
}

uint32_t thread_id(const Thread* t) { return t ? t->state->id : 0; }

bool thread_set_priority(Thread* t, int priority) {
  if (!t || priority < 0 || priority > 7) return false;
  t->state->priority.store(priority);
  return true;
}

int thread_get_priority(const Thread* t) { return t ? t->state->priority.load() : 3; }

// Inside a created thread the priority is read from the shared state, so a thread_set_priority
// from another thread is seen here.
int current_thread_priority() { return t_state ? t_state->priority.load() : t_priority; }

void set_current_thread_priority(int priority) {
  if (priority < 0 || priority > 7) return;
  if (t_state) {
    t_state->priority.store(priority);
  } else {
    t_priority = priority;
  }
}

bool thread_wait(Thread* t, uint32_t timeout_ms) {
  // A null handle counts as already ended.
  if (!t) return true;
  return t->state->ended.wait(timeout_ms);
}

bool thread_has_ended(const Thread* t) { return !t || t->state->ended.is_set(); }

uint32_t thread_exit_code(const Thread* t) { return t ? t->state->exit_code.load() : 0; }

void thread_close(Thread* t) {
  if (!t) return;
  if (!t->state->resumed.is_set()) {
    // Never started: let it end without running its entry.
    t->state->cancelled.store(true);
    t->state->resumed.set();
  }
  if (t->thread.joinable()) {
    // A thread cannot join itself (std::thread throws), so closing from inside detaches.
    if (t->thread.get_id() == std::this_thread::get_id()) {
      t->thread.detach();
    } else if (t->state->ended.is_set()) {
      t->thread.join();
    } else {
      t->thread.detach();
    }
  }
  delete t;
}

// ---- critical sections -------------------------------------------------------

struct CriticalSection::Impl {
  // Recursive, so the owning thread may enter again; each enter needs a matching leave.
  std::recursive_mutex m;
};

CriticalSection::CriticalSection() : impl_(new Impl) {}
CriticalSection::~CriticalSection() { delete impl_; }
void CriticalSection::enter() { impl_->m.lock(); }
bool CriticalSection::try_enter() { return impl_->m.try_lock(); }
void CriticalSection::leave() { impl_->m.unlock(); }

// ---- thread-local slots ------------------------------------------------------
// Each slot carries a generation; a thread's stored value counts only while
// its generation matches, so a freed and re-allocated slot reads NULL in
// every thread, as a fresh slot must.

namespace {

std::mutex g_tls_mutex;
std::array<bool, kTlsSlots> g_tls_used{};
// Bumped on both alloc and free; atomic because tls_get and tls_set read it without the lock.
std::array<std::atomic<uint32_t>, kTlsSlots> g_tls_gen{};
uint32_t g_tls_limit = kTlsSlots;

struct TlsValue {
  uint32_t gen = 0;
  void* value = nullptr;
};
thread_local std::array<TlsValue, kTlsSlots> t_tls{};

}  // namespace

uint32_t tls_alloc() {
  std::lock_guard<std::mutex> lk(g_tls_mutex);
  uint32_t in_use = 0;
  for (bool u : g_tls_used) in_use += u ? 1 : 0;
  // The count is checked against the test limit: with a limit of 2 and two slots in use, the
  // answer is kTlsNone even though 62 are free.
  if (in_use >= g_tls_limit) return kTlsNone;
  for (uint32_t i = 0; i < kTlsSlots; ++i) {
    if (!g_tls_used[i]) {
      g_tls_used[i] = true;
      // This bump also voids any values stored into the slot while it was free.
      g_tls_gen[i].fetch_add(1);
      return i;
    }
  }
  return kTlsNone;
}

bool tls_free(uint32_t slot) {
  std::lock_guard<std::mutex> lk(g_tls_mutex);
  if (slot >= kTlsSlots || !g_tls_used[slot]) return false;
  g_tls_used[slot] = false;
  g_tls_gen[slot].fetch_add(1);
  return true;
}

void* tls_get(uint32_t slot) {
  if (slot >= kTlsSlots) return nullptr;
  const TlsValue& v = t_tls[slot];
  // A value set at generation 1 whose slot was then freed (2) and re-allocated (3) reads nullptr,
  // since 1 != 3.
  return v.gen == g_tls_gen[slot].load() ? v.value : nullptr;
}

bool tls_set(uint32_t slot, void* value) {
  if (slot >= kTlsSlots) return false;
  t_tls[slot] = TlsValue{g_tls_gen[slot].load(), value};
  return true;
}

void tls_set_limit(uint32_t limit) {
  std::lock_guard<std::mutex> lk(g_tls_mutex);
  // Limits above kTlsSlots are clamped to it.
  g_tls_limit = limit > kTlsSlots ? kTlsSlots : limit;
}

// ---- atomics -----------------------------------------------------------------

uint32_t cas32(volatile uint32_t* word, uint32_t exchange, uint32_t comparand) {
  // atomic_ref needs a non-volatile type, hence the cast; the word must meet atomic_ref's required
  // alignment.
  std::atomic_ref<uint32_t> a(*const_cast<uint32_t*>(word));
  uint32_t expected = comparand;
  a.compare_exchange_strong(expected, exchange);
  // On failure compare_exchange_strong writes the current value into expected; on success expected
  // still equals comparand, the old value, so the result is the prior value either way.
  return expected;
}

uint32_t load32(const volatile uint32_t* word) {
  std::atomic_ref<uint32_t> a(*const_cast<uint32_t*>(word));
  return a.load();
}

void store32(volatile uint32_t* word, uint32_t value) {
  std::atomic_ref<uint32_t> a(*const_cast<uint32_t*>(word));
  a.store(value);
}

}  // namespace plat
