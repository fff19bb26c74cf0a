// Lock blocks and semaphores. A lock block (TSK_lock) is a recursive lock
// taken by compare-and-exchange of its lock word; a waiter polls with
// growing waits of 1, 2, 3 ... ms and, when it is a task, waits on its
// lock-wait event so that TSK_delete can cut the wait short. A semaphore
// (TSK_sem) wraps one lock block and is entered in a registry so that the
// locks of a task whose thread ends are given back.
// Only the thread that owns a lock block may give it; a give from any other
// thread does nothing (a debug trace says so).
// Lock order: the registry lock before a semaphore's own lock block.
#pragma once
#include <cstdint>

#include "platform/plat_thread.h"

struct TSK_task;

// A recursive lock block, free when all zero (so a static one is ready from
// program load). The lock word is changed only by plat::cas32 (0 -> 1) and
// plat::store32 (-> 0); the other fields are written by the owner and read
// by other threads through relaxed atomic access.
struct TSK_lock {
  uint32_t count = 0;              // recursion depth of the owner
  TSK_task* owner_task = nullptr;  // NULL for a thread that is no task
  uint32_t word = 0;               // 0 free, 1 taken
  uint32_t owner_thread = 0;       // owner's thread id, 0 when free
};

// Answers of TSK_lock_take / TSK_sem_take_opt.
constexpr int TSK_LOCK_TAKEN = 0;
constexpr int TSK_LOCK_BUSY = 2;

// The owner word of a semaphore that nobody holds.
constexpr uintptr_t TSK_SEM_NO_OWNER = ~uintptr_t(0);

// A semaphore in the caller's storage. Create it with TSK_sem_create before
// use; a semaphore that was never created has no lock block.
struct TSK_sem {
  uint32_t reserved0 = 0;
  uint32_t reserved1 = 0;
  uintptr_t owner = TSK_SEM_NO_OWNER;  // owning TSK_task (as a value), or TSK_SEM_NO_OWNER
  uint32_t reserved3 = 0;
  uint32_t user = 0;                   // left to the semaphore's module
  TSK_lock* lock = nullptr;            // the lock block, allocated by TSK_sem_create
};

// Takes the lock for the calling thread. check_exit: first raise the
// task-exit exception (TSK_task_exit) when the calling task is marked for
// deletion, and again after every poll. wait: poll until taken (recursive
// for the owning thread); without wait one attempt is made and 2 answered
// when the word is taken, also when the caller already owns it.
// Answers TSK_LOCK_TAKEN (0) or TSK_LOCK_BUSY (2). May block for ever.
int TSK_lock_take(TSK_lock* lock, bool check_exit, bool wait);
// Gives one level of the lock; the last level frees it. Only the owning
// thread may give; a give from another thread changes nothing.
void TSK_lock_give(TSK_lock* lock);

// (Re)initialises the semaphore and enters it in the registry; a semaphore
// already registered is first deleted. Allocation failure is fatal.
void TSK_sem_create(TSK_sem* sem);
// Frees the semaphore's lock block and removes it from the registry.
void TSK_sem_delete(TSK_sem* sem);
// Takes the semaphore, waiting as long as needed (recursive for the owning
// thread), and records the current task as owner. A task marked for exit
// leaves through TSK_task_exit. Answers 0 (2 for a semaphore never created).
int TSK_sem_take(TSK_sem* sem);
// As TSK_sem_take, waiting only when wait is set: 0 taken, 2 busy.
int TSK_sem_take_opt(TSK_sem* sem, bool wait);
// One attempt without waiting: true when taken (owner recorded), false when
// busy, also when the calling thread already holds it.
bool TSK_sem_try_take(TSK_sem* sem);
// Gives one level (owner thread only) and sets the owner word to
// TSK_SEM_NO_OWNER. Nothing for a semaphore never created.
void TSK_sem_give(TSK_sem* sem);
// Gives back every semaphore the task holds. Not forced (on the task's own
// thread as it ends): every level is given. Forced (from another thread):
// the lock blocks are cleared and the error log says so.
void TSK_sem_release_task(TSK_task* task, bool forced);

// Start and end of the registry (TSK_init / TSK_shutdown call them).
void TSK_sem_init();
void TSK_sem_shutdown();

// Thin wrappers of the platform's recursive critical section, for locks that
// need no task awareness (no exit test, no registry).
using TSK_crit = plat::CriticalSection;
void TSK_crit_init(TSK_crit** cs);
void TSK_crit_delete(TSK_crit** cs);
void TSK_crit_enter(TSK_crit* cs);
void TSK_crit_leave(TSK_crit* cs);
