// Task events and message queues. Each task has 32 pending event bits: bit
// 0x1 is the periodic timer, bit 0x2 "a message is queued", the others
// belong to the task's module. A task's main loop waits with
// TSK_wait_events, acts on each bit, and ends when the wait answers 0 (the
// task is being deleted). Posting, sending and timer expiry run under the
// task lock; waiting does not hold it.
#pragma once
#include <cstdint>

#include "kernel/tsk_mem.h"
#include "platform/plat_thread.h"

struct TSK_task;

constexpr uint32_t TSK_EVT_PERIODIC = 0x1;
constexpr uint32_t TSK_EVT_MESSAGE = 0x2;

// ORs bits into a live task's pending set and wakes it; nothing for a task
// that is not live. Any thread; does not block.
void TSK_post_event(TSK_task* task, uint32_t bits);
// Answers and clears the calling task's pending bits without waiting; 0 on
// a thread that is no task.
uint32_t TSK_take_events();
// Waits until bits are pending or one of the calling task's timers fires,
// then answers and clears all pending bits. Answers 0 on a thread that is no
// task and once the task is being deleted. No time-out of its own.
uint32_t TSK_wait_events();
// Plain wait on an event: true when signalled within timeout_ms.
bool TSK_wait_event(plat::Event* event, uint32_t timeout_ms);

// Copies one message (the task's message size) to the tail of its queue and
// posts 0x2 when the queue was empty. While the queue is full the sender
// polls every 100 ms; it gives up (dropping the message) when the task is
// deleted meanwhile. A task without a queue ignores the message.
void TSK_send_message(TSK_task* task, const void* message);
// Gives each handle to the receiving task first, then sends the message.
void TSK_send_message_with_handles(TSK_task* task, const void* message, int count,
                                   const TSK_mem_handle* handles);
// Takes the oldest message of the calling task's queue into buffer (NULL
// drops it); true when one was taken. Does not block.
bool TSK_receive_message(void* buffer);
