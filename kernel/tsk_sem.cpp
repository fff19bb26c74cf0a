// Lock blocks, semaphores and their registry, and the critical-section
// wrappers. A lock block is taken by compare-and-exchange of its lock word
// and polled with waits of 1, 2, 3 ... ms; there is no waiter queue. Every
// semaphore is entered in the registry (a PLM_UniquePtrList guarded by its
// own lock block) so that a task whose thread ends gives back what it held.
#include "kernel/tsk_sem.h"

#include <atomic>
#include <new>

#include "kernel/dbg_trace.h"
#include "kernel/nvm_errlog.h"
#include "kernel/plm_list.h"
#include "kernel/tsk_ctrl.h"
#include "kernel/utl_assert.h"
#include "platform/plat_clock.h"
#include "platform/plat_mem.h"

namespace {

constexpr char kFile[] = "TSK_sem";

// Fields other threads read without ordering (see tsk_sem.h).
template <typename T>
T get(const T& field) {
  return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}
template <typename T>
void put(T& field, T value) {
  std::atomic_ref<T>(field).store(value, std::memory_order_relaxed);
}

TSK_lock* sem_lock(const TSK_sem* sem) {
  return std::atomic_ref<TSK_lock* const>(sem->lock).load(std::memory_order_acquire);
}
void set_sem_lock(TSK_sem* sem, TSK_lock* lock) {
  std::atomic_ref<TSK_lock*>(sem->lock).store(lock, std::memory_order_release);
}

// Marks the lock free; the lock word goes last so that the next owner sees
// the other fields cleared.
void clear_lock(TSK_lock* lock) {
  put(lock->count, 0u);
  put(lock->owner_thread, 0u);
  put<TSK_task*>(lock->owner_task, nullptr);
  plat::store32(&lock->word, 0);
}

// Gives one level without the owner test (the owner itself, or the task
// layer acting for a task whose thread ends).
void give_level(TSK_lock* lock) {
  uint32_t count = get(lock->count);
  if (count > 0) {
    put(lock->count, --count);
    if (count > 0) return;
  }
  clear_lock(lock);
}

// Written only by TSK_sem_init / TSK_sem_shutdown while no task runs.
std::atomic<PLM_UniquePtrList*> g_list{nullptr};
std::atomic<TSK_lock*> g_reg_lock{nullptr};

// Holds the registry lock for its life; no exit test, so bookkeeping of the
// registry is never cut off half-way.
class RegistryHold {
 public:
  RegistryHold() : lock_(g_reg_lock.load()) {
    if (lock_ != nullptr) TSK_lock_take(lock_, false, true);
  }
  ~RegistryHold() {
    if (lock_ != nullptr) TSK_lock_give(lock_);
  }
  RegistryHold(const RegistryHold&) = delete;
  RegistryHold& operator=(const RegistryHold&) = delete;
  PLM_UniquePtrList* list() const { return lock_ != nullptr ? g_list.load() : nullptr; }
 private:
  TSK_lock* lock_;
};

bool registered(PLM_UniquePtrList* list, TSK_sem* sem) {
  return list != nullptr && list->Find(sem) != 0xFFFF;
}

void free_lock_block(TSK_sem* sem) {
  TSK_lock* lock = sem_lock(sem);
  if (lock == nullptr) return;
  plat::store32(&lock->word, 0);
  set_sem_lock(sem, nullptr);
  plat::mem_free(lock);
}

}  // namespace

// ---- lock blocks ---------------------------------------------------------------

int TSK_lock_take(TSK_lock* lock, bool check_exit, bool wait) {
  TSK_task* task = TSK_get_current();
  auto exit_test = [&] {
    if (check_exit && task != nullptr && task->exit_requested.load() != 0) throw TSK_task_exit{};
  };
  exit_test();
  const uint32_t me = plat::current_thread_id();
  if (wait) {
    // Only the owner itself can find its own id here.
    if (get(lock->owner_thread) != me) {
      for (uint32_t n = 1;; ++n) {
        if (plat::cas32(&lock->word, 1, 0) == 0) break;
        // A task waits on its lock-wait event so TSK_delete can cut the
        // wait short; once that event is set the wait is a plain sleep.
        if (task == nullptr || task->lock_wait.wait(n)) plat::sleep_ms(n);
        exit_test();
      }
    }
  } else if (plat::cas32(&lock->word, 1, 0) != 0) {
    return TSK_LOCK_BUSY;
  }
  put(lock->count, get(lock->count) + 1);
  put(lock->owner_thread, me);
  put(lock->owner_task, task);
  return TSK_LOCK_TAKEN;
}

void TSK_lock_give(TSK_lock* lock) {
  if (lock == nullptr) return;
  const uint32_t owner = get(lock->owner_thread);
  if (owner != plat::current_thread_id()) {
    if (owner != 0) {
      DBG_trace("VekNav: lock give by thread 0x%08X refused, owner 0x%08X",
                plat::current_thread_id(), owner);
    }
    return;
  }
  give_level(lock);
}

// ---- semaphores ------------------------------------------------------------------

void TSK_sem_create(TSK_sem* sem) {
  RegistryHold hold;
  PLM_UniquePtrList* list = hold.list();
  if (sem_lock(sem) != nullptr && registered(list, sem)) {
    free_lock_block(sem);
    list->Remove(sem);
  }
  put(sem->owner, TSK_SEM_NO_OWNER);
  sem->reserved0 = sem->reserved1 = sem->reserved3 = 0;
  void* mem = plat::mem_alloc_zero(sizeof(TSK_lock));
  if (mem == nullptr) {
    set_sem_lock(sem, nullptr);
    UTL_assert_fatal(kFile, 285);
  }
  set_sem_lock(sem, new (mem) TSK_lock);
  // Before TSK_init there is no registry: the semaphore works unregistered.
  if (list != nullptr) list->Add(sem);
}

void TSK_sem_delete(TSK_sem* sem) {
  RegistryHold hold;
  if (sem_lock(sem) == nullptr) return;
  free_lock_block(sem);
  if (PLM_UniquePtrList* list = hold.list()) list->Remove(sem);
}

int TSK_sem_take_opt(TSK_sem* sem, bool wait) {
  TSK_lock* lock = sem_lock(sem);
  if (lock == nullptr) return TSK_LOCK_BUSY;
  const int r = TSK_lock_take(lock, true, wait);
  if (r == TSK_LOCK_TAKEN) put(sem->owner, reinterpret_cast<uintptr_t>(TSK_get_current()));
  return r;
}

int TSK_sem_take(TSK_sem* sem) {
  return TSK_sem_take_opt(sem, true) == TSK_LOCK_TAKEN ? 0 : TSK_LOCK_BUSY;
}

bool TSK_sem_try_take(TSK_sem* sem) { return TSK_sem_take_opt(sem, false) == TSK_LOCK_TAKEN; }

void TSK_sem_give(TSK_sem* sem) {
  TSK_lock* lock = sem_lock(sem);
  if (lock == nullptr) return;
  if (get(lock->owner_thread) != plat::current_thread_id()) {
    TSK_lock_give(lock);   // refused there, with its trace
    return;
  }
  put(sem->owner, TSK_SEM_NO_OWNER);
  give_level(lock);
}

void TSK_sem_release_task(TSK_task* task, bool forced) {
  RegistryHold hold;
  PLM_UniquePtrList* list = hold.list();
  if (list == nullptr || task == nullptr) return;
  for (uint16_t i = 0; i < list->GetCount(); ++i) {
    auto* sem = static_cast<TSK_sem*>(list->GetAt(i));
    TSK_lock* lock = sem_lock(sem);
    if (lock == nullptr || get(lock->owner_task) != task) continue;
    if (!forced) {
      for (uint32_t n = get(lock->count); n > 0 && get(lock->owner_task) == task; --n) {
        put(sem->owner, TSK_SEM_NO_OWNER);
        give_level(lock);
      }
    } else {
      put(sem->owner, TSK_SEM_NO_OWNER);
      clear_lock(lock);
      NVM_errlog_printf(
          "Unable to free semaphores on thread termination since we're terminating from another "
          "thread. This may cause problems, but I think the mutexes are freed by the system in "
          "this case.");
    }
  }
}

void TSK_sem_init() {
  if (g_list.load() != nullptr) return;
  auto* list = new (std::nothrow) PLM_UniquePtrList(false);
  if (list == nullptr) UTL_assert_fatal(kFile, 549);
  void* mem = plat::mem_alloc_zero(sizeof(TSK_lock));
  if (mem == nullptr) {
    delete list;
    UTL_assert_fatal(kFile, 550);
  }
  g_list.store(list);
  g_reg_lock.store(new (mem) TSK_lock);
}

void TSK_sem_shutdown() {
  PLM_UniquePtrList* list = nullptr;
  TSK_lock* reg_lock = g_reg_lock.load();
  {
    RegistryHold hold;
    list = hold.list();
    if (list == nullptr) return;
    for (uint16_t i = 0; i < list->GetCount(); ++i) free_lock_block(static_cast<TSK_sem*>(list->GetAt(i)));
    list->RemoveAll();
    g_list.store(nullptr);
    g_reg_lock.store(nullptr);
  }
  delete list;
  plat::mem_free(reg_lock);
}

// ---- critical sections -----------------------------------------------------------

void TSK_crit_init(TSK_crit** cs) { *cs = new TSK_crit; }

void TSK_crit_delete(TSK_crit** cs) {
  delete *cs;
  *cs = nullptr;
}

void TSK_crit_enter(TSK_crit* cs) { cs->enter(); }
void TSK_crit_leave(TSK_crit* cs) { cs->leave(); }
