// Movable memory handles of the task layer.
//   A handle record sits in exactly one list: its owner's view list (a
//   handle allocated by the owning task, touched only by that task's thread,
//   no lock) or the global list (ownerless handles, handles given to another
//   task, handles of threads that are no tasks; under the memory lock).
//   A task's view {owner entry, first handle} is made on its thread's first
//   use and kept in the view's thread-local slot. TSK_mem_task_end frees a
//   task's handles when its thread ends; TSK_mem_shutdown frees the rest.
// Lock order: the memory lock is taken last; free callbacks of global
// handles may run with it held (it is recursive).
#include "kernel/tsk_mem.h"

#include <atomic>
#include <cinttypes>
#include <new>

#include "kernel/nvm_errlog.h"
#include "kernel/tsk_ctrl.h"
#include "kernel/tsk_sem.h"
#include "kernel/utl_assert.h"
#include "platform/plat_mem.h"
#include "platform/plat_thread.h"

struct TSK_mem_rec {
  void* data;                        // the heap block, NULL after a failure allowed to fail
  TSK_mem_free_callback callback;    // called with data just before the block is freed
  uint32_t size;
  TSK_task* owner;                   // NULL: no owner
  uint8_t global;                    // on the global list
  uint32_t history;                  // kHist* bits, for diagnosis only
  TSK_mem_rec* prev;
  TSK_mem_rec* next;
};

namespace {

// History bits of a handle record.
enum : uint32_t {
  kHistFreed = 0x1,
  kHistGlobalFront = 0x2,   // a handle was linked in front of it on the global list
  kHistOwnerFront = 0x4,    // ... on an owner's list
  kHistPrevGone = 0x8,      // the handle before it was unlinked
  kHistNextGone = 0x10,     // the handle after it was unlinked
  kHistNeighbourGiven = 0x20,
  kHistGiven = 0x40,
  kHistGivenFront = 0x80,   // a given handle was linked in front of it
};

struct View;

// One per registered task.
struct OwnerEntry {
  TSK_task* task;
  View* view;          // NULL until the task's thread first uses memory
  uint8_t adopted;
  uint8_t received;    // handles were given to the task
  OwnerEntry* next;
  OwnerEntry* prev;
};

struct View {
  OwnerEntry* entry;
  TSK_mem_rec* first;
};

// Zero from program load: the lock is free and the lists are empty.
struct MemState {
  TSK_lock lock;
  OwnerEntry* owners;
  TSK_mem_rec* global_first;
  std::atomic<uint32_t> slot{plat::kTlsNone};
};
MemState g;

void lock() { TSK_lock_take(&g.lock, false, true); }
void unlock() { TSK_lock_give(&g.lock); }

// Removes rec from the list whose head is *head (NULL: the list's head is
// not known to the caller); its neighbours note the unlink.
void unlink(TSK_mem_rec* rec, TSK_mem_rec** head, uint32_t neighbour_bits = 0) {
  if (rec->prev) {
    rec->prev->next = rec->next;
    rec->prev->history |= kHistNextGone | neighbour_bits;
  }
  if (rec->next) {
    rec->next->prev = rec->prev;
    rec->next->history |= kHistPrevGone | neighbour_bits;
  }
  if (head && *head == rec) *head = rec->next;
  rec->prev = rec->next = nullptr;
}

void link_front(TSK_mem_rec* rec, TSK_mem_rec** head, uint32_t old_first_bits) {
  rec->prev = nullptr;
  rec->next = *head;
  if (*head) {
    (*head)->prev = rec;
    (*head)->history |= old_first_bits;
  }
  *head = rec;
}

OwnerEntry* find_entry(const TSK_task* task) {
  for (OwnerEntry* e = g.owners; e; e = e->next)
    if (e->task == task) return e;
  return nullptr;
}

// The calling thread's view, made on first use; NULL for a thread that is
// no registered task (or when no thread-local slot could be had).
View* caller_view() {
  uint32_t slot = g.slot.load(std::memory_order_acquire);
  if (slot == plat::kTlsNone) return nullptr;
  if (View* v = static_cast<View*>(plat::tls_get(slot))) return v;
  TSK_task* task = TSK_get_current();
  if (!task) return nullptr;
  View* v = nullptr;
  lock();
  if (OwnerEntry* e = find_entry(task)) {
    v = new (std::nothrow) View{e, nullptr};
    if (v) {
      e->view = v;
      plat::tls_set(slot, v);
    }
  }
  unlock();
  return v;
}

// Runs the callback and frees block and record; rec is already unlinked.
void release(TSK_mem_rec* rec) {
  rec->history |= kHistFreed;
  if (rec->callback) rec->callback(rec->data);
  plat::mem_free(rec->data);
  delete rec;
}

// Moves rec (on the list *head) to the front of the global list, owned by
// task; the memory lock is held.
void give_locked(TSK_mem_rec* rec, TSK_mem_rec** head, TSK_task* task) {
  unlink(rec, head, kHistNeighbourGiven);
  rec->history |= kHistGiven;
  rec->owner = task;
  rec->global = 1;
  link_front(rec, &g.global_first, kHistGivenFront);
  if (task)
    if (OwnerEntry* e = find_entry(task)) e->received = 1;
}

// Takes back the handles given to an ending owner (its entry already
// unlinked), under the memory lock held once by the caller: an adopted task
// leaves them ownerless, a task with a view takes them into its own list,
// others free them (the lock is let go around each free).
void end_received(OwnerEntry* e) {
  if (!e->received || !e->task) return;
  for (TSK_mem_rec* rec = g.global_first; rec;) {
    TSK_mem_rec* next = rec->next;
    if (rec->owner == e->task) {
      if (e->adopted) {
        rec->owner = nullptr;
      } else if (e->view) {
        unlink(rec, &g.global_first);
        rec->global = 0;
        link_front(rec, &e->view->first, kHistOwnerFront);
      } else {
        unlink(rec, &g.global_first);
        unlock();
        release(rec);
        lock();
        next = g.global_first;  // the list may have changed meanwhile
      }
    }
    rec = next;
  }
}

// Ends the view of an ending owner and frees the entry: an adopted task's
// handles are given to no task, any other task's are freed.
void end_view(OwnerEntry* e) {
  if (View* v = e->view) {
    while (TSK_mem_rec* rec = v->first) {
      if (e->adopted) {
        lock();
        give_locked(rec, &v->first, nullptr);
        unlock();
      } else {
        unlink(rec, &v->first);
        release(rec);
      }
    }
    uint32_t slot = g.slot.load(std::memory_order_acquire);
    if (slot != plat::kTlsNone && plat::tls_get(slot) == v) plat::tls_set(slot, nullptr);
    delete v;
  }
  delete e;
}

void unlink_entry(OwnerEntry* e) {
  if (e->prev) e->prev->next = e->next;
  else g.owners = e->next;
  if (e->next) e->next->prev = e->prev;
  e->next = e->prev = nullptr;
}

// Rounds a size up to a multiple of 4; false when that leaves 32 bits.
bool round_size(uint32_t size, uint32_t* rounded) {
  uint64_t r = (static_cast<uint64_t>(size) + 3) & ~uint64_t{3};
  if (r > 0xFFFFFFFFu) return false;
  *rounded = static_cast<uint32_t>(r);
  return true;
}

}  // namespace

TSK_mem_handle TSK_mem_alloc(uint32_t size, uint32_t flags, TSK_mem_handle* out) {
  TSK_check_exit();
  uint32_t n = 0;
  void* data = nullptr;
  uint32_t got = 0;
  if (round_size(size, &n)) {
    data = plat::mem_alloc(n);
    got = n;
    if (!data && (flags & TSK_MEM_MAY_FAIL)) {
      // Retry smaller by a sixteenth each time, down to a quarter.
      uint32_t step = n / 16, floor = n / 4;
      for (uint32_t s = n; step != 0 && s >= floor && !data;) {
        s -= step;
        data = plat::mem_alloc(s);
        got = s;
      }
    }
  }
  if (!data) {
    got = 0;
    if ((flags & (TSK_MEM_MAY_FAIL | TSK_MEM_FATAL)) != TSK_MEM_MAY_FAIL) UTL_assert_no_memory("TSK_mem", 548);
  }
  View* v = (flags & TSK_MEM_GLOBAL) ? nullptr : caller_view();
  TSK_mem_rec* rec = new (std::nothrow) TSK_mem_rec{data, nullptr, got, v ? v->entry->task : nullptr, 0, 0, nullptr, nullptr};
  if (!rec) {
    plat::mem_free(data);
    if ((flags & (TSK_MEM_MAY_FAIL | TSK_MEM_FATAL)) != TSK_MEM_MAY_FAIL) UTL_assert_no_memory("TSK_mem", 548);
    if (out) *out = nullptr;
    return nullptr;
  }
  if (v) {
    link_front(rec, &v->first, kHistOwnerFront);
  } else {
    rec->global = 1;
    lock();
    link_front(rec, &g.global_first, kHistGlobalFront);
    unlock();
  }
  if (out) *out = rec;
  return rec;
}

void TSK_mem_free(TSK_mem_handle* handle) {
  if (!handle || !*handle) return;
  TSK_check_exit();
  TSK_mem_rec* rec = *handle;
  *handle = nullptr;
  if (rec->global) {
    lock();
    unlink(rec, &g.global_first);
    unlock();
  } else {
    View* v = caller_view();
    unlink(rec, v ? &v->first : nullptr);
  }
  release(rec);
}

void* TSK_mem_lock(TSK_mem_handle handle) {
  TSK_check_exit();
  return handle ? handle->data : nullptr;
}

void TSK_mem_unlock(TSK_mem_handle) {}

uint32_t TSK_mem_size(TSK_mem_handle handle) { return handle ? handle->size : 0; }

// Growing may move the block (callers lock again after a resize); shrinking
// keeps the block where it is and only records the smaller size, so a data
// pointer held across a shrink stays valid.
int TSK_mem_resize(TSK_mem_handle handle, uint32_t new_size) {
  if (!handle) {
    NVM_errlog_printf("HeapReAlloc Invalid Handle");
    UTL_assert_fatal("TSK_mem", 910);
  }
  TSK_check_exit();
  uint32_t n = 0;
  bool fits = round_size(new_size, &n);
  if (fits && n == handle->size) return 1;
  if (fits && n < handle->size) {
    handle->size = n;
    return handle->data ? 1 : 0;
  }
  void* p = fits ? plat::mem_realloc(handle->data, n) : nullptr;
  if (!p) {
    NVM_errlog_printf("HeapReAlloc( %d, %08x, ?, %d(from %d)) failed %d",
                      static_cast<int>(reinterpret_cast<uintptr_t>(handle)), 0u, static_cast<int>(n),
                      static_cast<int>(handle->size), static_cast<int>(plat::last_error()));
    UTL_assert_no_memory("TSK_mem", 902);
  }
  handle->data = p;
  handle->size = n;
  return 1;
}

void TSK_mem_set_free_callback(TSK_mem_handle handle, TSK_mem_free_callback callback) {
  if (handle) handle->callback = callback;
}

void TSK_mem_give(TSK_mem_handle handle, TSK_task* task) {
  if (!handle) {
    UTL_assert_warn("TSK_mem", 1021);
    return;
  }
  TSK_check_exit();
  View* v = handle->global ? nullptr : caller_view();
  lock();
  give_locked(handle, handle->global ? &g.global_first : (v ? &v->first : nullptr), task);
  unlock();
}

void TSK_mem_give_all(TSK_task* task) {
  TSK_check_exit();
  View* v = caller_view();
  TSK_task* self = TSK_get_current();
  lock();
  if (v)
    while (v->first) give_locked(v->first, &v->first, task);
  if (self) {
    bool any = false;
    for (TSK_mem_rec* rec = g.global_first; rec; rec = rec->next) {
      if (rec->owner == self && rec->owner != task) {
        rec->owner = task;
        rec->history |= kHistGiven;
        any = true;
      }
    }
    if (any && task)
      if (OwnerEntry* e = find_entry(task)) e->received = 1;
  }
  unlock();
}

// A task record is registered once in its life, so an entry already held
// for the same address belongs to an earlier record (an adopted task whose
// handles outlive it): that entry is detached from the address and left to
// the shutdown, and the new record gets an entry of its own.
void TSK_mem_add_task(TSK_task* task, bool adopted) {
  if (!task) return;
  lock();
  if (OwnerEntry* old = find_entry(task)) {
    old->task = nullptr;
    old->received = 0;
  }
  if (OwnerEntry* e = new (std::nothrow) OwnerEntry{task, nullptr, static_cast<uint8_t>(adopted ? 1 : 0), 0,
                                                    g.owners, nullptr}) {
    if (g.owners) g.owners->prev = e;
    g.owners = e;
  }
  unlock();
}

void TSK_mem_task_end(TSK_task* task) {
  if (!task) return;
  lock();
  OwnerEntry* e = find_entry(task);
  if (!e) {
    unlock();
    return;
  }
  unlink_entry(e);
  end_received(e);
  unlock();
  end_view(e);
}

void TSK_mem_init() {
  uint32_t slot = plat::tls_alloc();
  g.slot.store(slot, std::memory_order_release);
  if (slot == plat::kTlsNone) UTL_assert_warn("TSK_mem", 1434);
}

void TSK_mem_shutdown() {
  lock();
  while (OwnerEntry* e = g.owners) {
    unlink_entry(e);
    end_received(e);
    end_view(e);
  }
  while (TSK_mem_rec* rec = g.global_first) {
    unlink(rec, &g.global_first);
    release(rec);
  }
  uint32_t slot = g.slot.exchange(plat::kTlsNone);
  if (slot != plat::kTlsNone) plat::tls_free(slot);
  unlock();
}

TSK_task* TSK_mem_owner(TSK_mem_handle handle) { return handle ? handle->owner : nullptr; }

bool TSK_mem_is_global(TSK_mem_handle handle) { return handle && handle->global; }

bool TSK_mem_is_listed(TSK_mem_handle handle) {
  if (!handle) return false;
  bool found = false;
  if (View* v = caller_view())
    for (TSK_mem_rec* r = v->first; r && !found; r = r->next) found = r == handle;
  lock();
  for (TSK_mem_rec* r = g.global_first; r && !found; r = r->next) found = r == handle;
  unlock();
  return found;
}
