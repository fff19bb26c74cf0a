// Threads, events, critical sections, thread-local slots and the atomic
// compare-and-exchange: the thread services the task layer is built on.
// Every call may be made from any thread unless its comment says otherwise.
#pragma once
#include "platform/plat_types.h"

namespace plat {

// ---- threads ---------------------------------------------------------------
// A thread handle owns the OS thread until thread_close. Priorities use the
// eight-level scale 0 (time critical) .. 7 (idle), 3 normal; Linux threads of
// an ordinary user cannot change real priority, so the value is stored and
// answered, not applied.
struct Thread;
using ThreadEntry = uint32_t (*)(void* arg);

// Creates a thread that does not run until thread_resume. nullptr on failure
// (last_error set). The thread id is known at once.
Thread* thread_create_suspended(ThreadEntry entry, void* arg);
void thread_resume(Thread* t);
uint32_t thread_id(const Thread* t);
// The calling thread's id: small, non-zero, unique for the life of the process.
uint32_t current_thread_id();
bool thread_set_priority(Thread* t, int priority);
int thread_get_priority(const Thread* t);
// The calling thread's stored priority (3 until set).
int current_thread_priority();
void set_current_thread_priority(int priority);
// Waits until the thread's entry has returned; false on time-out.
// timeout_ms = kInfinite waits for ever. Time-outs count in the clock's time.
bool thread_wait(Thread* t, uint32_t timeout_ms);
bool thread_has_ended(const Thread* t);
uint32_t thread_exit_code(const Thread* t);
// Gives the handle back. A running thread is detached and ends on its own.
void thread_close(Thread* t);

constexpr uint32_t kInfinite = 0xFFFFFFFFu;

// ---- events ----------------------------------------------------------------
// Manual-reset event: stays signalled until reset.
class Event {
 public:
  explicit Event(bool signalled = false);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  void set();
  void reset();
  bool is_set() const;
  // true when signalled within timeout_ms (clock time); kInfinite waits for ever.
  bool wait(uint32_t timeout_ms);
  // As wait, with the time-out counted from start_tick, a tick_ms() value
  // the caller read before deciding how long to wait.
  bool wait_from(uint32_t start_tick, uint32_t timeout_ms);
  struct Impl;
 private:
  Impl* impl_;
};

// ---- critical sections -------------------------------------------------------
// Recursive mutual exclusion with no task awareness.
class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  void enter();
  bool try_enter();
  void leave();
 private:
  struct Impl;
  Impl* impl_;
};

class CsGuard {
 public:
  explicit CsGuard(CriticalSection& cs) : cs_(cs) { cs_.enter(); }
  ~CsGuard() { cs_.leave(); }
  CsGuard(const CsGuard&) = delete;
  CsGuard& operator=(const CsGuard&) = delete;
 private:
  CriticalSection& cs_;
};

// ---- thread-local slots ----------------------------------------------------
// A fixed number of slots, as on the device; tls_alloc answers kTlsNone when
// all are taken (tests can lower the limit to make that happen).
constexpr uint32_t kTlsNone = 0xFFFFFFFFu;
constexpr uint32_t kTlsSlots = 64;
uint32_t tls_alloc();
bool tls_free(uint32_t slot);
void* tls_get(uint32_t slot);
bool tls_set(uint32_t slot, void* value);
// Test hook: how many slots tls_alloc may hand out (kTlsSlots by default).
void tls_set_limit(uint32_t limit);

// ---- atomics -----------------------------------------------------------------
// Compare-and-exchange of a 32-bit word: when *word == comparand, store
// exchange. Answers the value *word had before. Sequentially consistent.
uint32_t cas32(volatile uint32_t* word, uint32_t exchange, uint32_t comparand);
// Plain atomic load and store of a word that other threads change with cas32.
uint32_t load32(const volatile uint32_t* word);
void store32(volatile uint32_t* word, uint32_t value);

}  // namespace plat
