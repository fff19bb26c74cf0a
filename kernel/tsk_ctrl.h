// The task layer: every long-lived activity runs as a task, an OS thread
// with a task record (TSK_task) that carries 32 pending event bits, timer
// slots, an optional fixed-size message queue, an exit request and a delete
// lock. This module creates tasks, adopts existing threads (TSK_Setup),
// runs each created thread under the exception report, deletes tasks and
// starts and ends the whole layer.
//   stopped  - before TSK_init and after TSK_shutdown: no task exists;
//   running  - TSK_init made the current-task slot and the task lock;
//              tasks are created, adopted and deleted;
//   TSK_shutdown shows the first error (see "ErrMsgBox"), deletes every
//   task left and goes back to stopped. Both may run many times a process.
// Lock order: a task's delete lock, then the task lock, then the task-table
// lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "kernel/tsk_except.h"
#include "kernel/tsk_sem.h"
#include "platform/plat_thread.h"

struct TSK_timer;

// A task's user data: modules derive their per-task record from it; the
// first member is the task's name.
struct TSK_user_data {
  const char16_t* name = nullptr;
};

// Static descriptor of a created task, kept by the module that owns the
// task (the task keeps pointers into it).
struct TSK_task_desc {
  void (*entry)() = nullptr;      // the task's main function
  void* queue = nullptr;          // capacity x msg_size bytes, or NULL: no queue
  uint32_t reserved = 0;
  uint8_t msg_size = 0;           // bytes per message
  uint8_t queue_capacity = 0;     // messages the queue holds
  uint8_t priority = 3;           // 0 (time critical) .. 7 (idle)
  uint8_t reserved2 = 0;
  TSK_user_data* user_data = nullptr;
};

// The task record. Pending bits, queue count, priorities and the task set
// are guarded by the task lock; the timer slots are touched only by the
// task's own thread; exit_requested is read without the lock.
struct TSK_task {
  plat::Thread* thread = nullptr;     // NULL for an adopted thread
  uint32_t thread_id = 0;             // key of the thread-id map
  uint32_t pending = 0;               // event bits posted and not taken
  plat::Event wake;                   // set whenever bits are posted
  uint8_t base_priority = 0;
  uint8_t cur_priority = 0;
  TSK_timer* periodic = nullptr;      // the periodic timer slot
  TSK_timer* oneshot[4] = {};         // the one-shot timer slots
  TSK_user_data* user_data = nullptr;
  plat::Event lock_wait;              // set by TSK_delete to cut a lock wait short
  std::atomic<uint8_t> exit_requested{0};
  uint8_t adopted = 0;
  TSK_lock delete_lock;               // taken by TSK_delete and TSK_protect_begin
  uint8_t deleting = 0;               // a TSK_delete is under way (task lock)
  uint8_t msg_size = 0;
  uint8_t queue_capacity = 0;
  uint8_t queued = 0;                 // messages now queued
  uint8_t* queue = nullptr;           // the descriptor's queue storage
  // Holders of the record: the task's thread until its entry has ended and
  // the task set until TSK_delete; the last one frees the record, so a
  // thread that outlives a forced deletion never touches freed memory.
  std::atomic<int> refs{1};
};

// Start of the task layer: the current-task slot and the task lock, then
// the semaphore registry and the memory owners. Fatal when no thread-local
// slot is left (line 1101) or the lock cannot be made (1108).
void TSK_init();
// End of the task layer: shows the first error (unless "ErrMsgBox" is a
// DWORD other than 1), deletes every task left, ends semaphores and memory.
void TSK_shutdown();

// Creates and starts a task for the descriptor (fatal: no entry function
// 255, no thread 286, no record 293). The descriptor must outlive the task.
TSK_task* TSK_create(const TSK_task_desc* desc);
// Adopts the calling thread as a task with the given user data (fatal when
// NULL, 349; no record 353). Adopted tasks have no queue.
TSK_task* TSK_Setup(TSK_user_data* user_data);
// Ends and frees a task. A created task is asked to end (its wait answers 0,
// its lock waits leave through TSK_task_exit) and waited for up to 20 s,
// after which it is forcibly removed: its locks are cleared and the thread
// is left to end at its next wait or exit check. Blocks the caller.
void TSK_delete(TSK_task* task);

// The calling thread's task, or NULL for a thread that is no task.
TSK_task* TSK_get_current();
// Whether the pointer is a live task (in the task set).
bool TSK_is_task(const TSK_task* task);
// The task registered in the thread-id map for a thread id, or NULL.
TSK_task* TSK_find_thread(uint32_t thread_id);
// Waits up to timeout_ms (clock time) for a created task's thread to end.
bool TSK_wait_task_end(TSK_task* task, uint32_t timeout_ms);
// The task's user data (no liveness check); NULL for NULL.
TSK_user_data* TSK_get_user_data(const TSK_task* task);
// The name of a live task ("" when it has none); "UI Thread" for NULL or a
// task that is not live.
const char16_t* TSK_get_name(const TSK_task* task);
// Priority 0..7: a live task's current priority; the calling thread's for
// NULL on a thread that is no task; 5 otherwise.
int TSK_get_priority(const TSK_task* task);
void TSK_set_priority(TSK_task* task, int priority);
// Raises TSK_task_exit when the calling task is marked for deletion.
void TSK_check_exit();
// Brackets work that a forced deletion must not cut off: takes (and gives)
// the calling task's delete lock. Answers 1 when taken, 0 for no task.
int TSK_protect_begin();
void TSK_protect_end();

// The exception report used at every thread entry and exception block.
// Answers 1 (run the handler), 0 (search on) or -1 (continue execution).
// desc names the thread (NULL: "NULL"); where names the place for threads
// that are no tasks. Safe to call from several threads at once.
int display_error_message(const TSK_exception_info& exc, const TSK_task_desc* desc,
                          const char16_t* where, int quiet, int notify, int handle);
// The first fatal message of the run (empty when none); cleared by
// TSK_clear_error_text.
std::u16string TSK_get_error_text();
void TSK_clear_error_text();

// ---- for the task layer's own modules (events, timers, semaphores) ----------
// Holds the task lock for the life of the object (nothing before TSK_init).
class TSK_task_lock_guard {
 public:
  TSK_task_lock_guard();
  ~TSK_task_lock_guard();
  TSK_task_lock_guard(const TSK_task_lock_guard&) = delete;
  TSK_task_lock_guard& operator=(const TSK_task_lock_guard&) = delete;
 private:
  plat::CriticalSection* cs_;
};
// End of a task's thread: gives back its memory (not forced) and its
// semaphores and takes it out of the thread-id map; the record stays in the
// task set until TSK_delete. Forced: called by TSK_delete from another
// thread after the 20 s wait.
void TSK_remove(uint32_t thread_id, bool forced);

// Fatal-signal report, in the form plat::crash_handler_install takes: reports
// the fault through display_error_message for the current thread. The
// program's main installs it; tests do not.
void TSK_report_crash(uint32_t code, uintptr_t data_addr, uintptr_t pc, bool write);
