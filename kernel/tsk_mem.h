// Movable memory handles. A handle owns one heap block and is owned by the
// task that allocated it: the task's own handles hang on a list only its
// thread touches; global handles (no owner, given to another task, or made
// by a thread that is no task) hang on the global list under the memory
// lock. A task's handles are freed when its thread ends, unless freed or
// given away before. Blocks never move: locking answers the data pointer.
//
// Who may call: any thread. Only the owning task's thread frees, resizes or
// gives away a handle of its own list; global handles may be handled by any
// thread. Allocating, freeing, resizing, giving and locking first raise the
// task-exit exception (TSK_task_exit) when the calling task is marked for exit.
#pragma once
#include <cstdint>

struct TSK_task;
struct TSK_mem_rec;
using TSK_mem_handle = TSK_mem_rec*;

// Called with the data pointer just before the block is freed.
using TSK_mem_free_callback = void (*)(void* data);

enum : uint32_t {
  TSK_MEM_GLOBAL = 0x1,     // no owner
  TSK_MEM_FATAL = 0x2,      // with TSK_MEM_MAY_FAIL: still fatal when nothing fits
  TSK_MEM_MAY_FAIL = 0x4,   // retry smaller; a handle with NULL data when nothing fits
};

// Allocates size bytes rounded up to a multiple of 4; the handle is also
// stored through out when given. Running out of memory is the fatal
// out-of-memory assertion unless the flags allow failure.
TSK_mem_handle TSK_mem_alloc(uint32_t size, uint32_t flags, TSK_mem_handle* out = nullptr);
// Frees *handle (callback first) and sets *handle to NULL; NULL does nothing.
void TSK_mem_free(TSK_mem_handle* handle);
// The data pointer (NULL for NULL).
void* TSK_mem_lock(TSK_mem_handle handle);
void TSK_mem_unlock(TSK_mem_handle handle);
// Size in bytes (a multiple of 4); 0 for NULL.
uint32_t TSK_mem_size(TSK_mem_handle handle);
// 1 success, 0 failure. A failed growth is the fatal out-of-memory assertion;
// a failed shrink keeps the block. NULL is a fatal assertion.
int TSK_mem_resize(TSK_mem_handle handle, uint32_t new_size);
void TSK_mem_set_free_callback(TSK_mem_handle handle, TSK_mem_free_callback callback);
// Hands the handle to the task (NULL: to no task); it moves to the global list.
void TSK_mem_give(TSK_mem_handle handle, TSK_task* task);
// Gives every handle of the calling task, and every handle given to it, to task.
void TSK_mem_give_all(TSK_task* task);

// Owner registration (the task layer calls these).
void TSK_mem_add_task(TSK_task* task, bool adopted);
// On the ending task's own thread: frees its handles (an adopted task's
// handles become ownerless instead).
void TSK_mem_task_end(TSK_task* task);
void TSK_mem_init();
void TSK_mem_shutdown();

// Diagnosis: the owner task of a handle (NULL: none), whether it is on the
// global list, and whether it is linked in the caller's own list or the
// global list at all.
TSK_task* TSK_mem_owner(TSK_mem_handle handle);
bool TSK_mem_is_global(TSK_mem_handle handle);
bool TSK_mem_is_listed(TSK_mem_handle handle);
