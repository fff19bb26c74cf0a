// The kernel test fixture (see kernel_sandbox.h).
#include "support/kernel_sandbox.h"

#include <chrono>
#include <thread>

#include "kernel/nvm_errlog.h"
#include "platform/plat_clock.h"

namespace vektest {

namespace {

// Entry of every task started by start_task: runs the body kept in the
// task's user data.
void run_test_task() {
  // The user data is the TestTask that make_task_record pointed desc.user_data at. That record
  // stays in tasks_ until TearDown.
  auto* data = static_cast<TestTask*>(TSK_get_user_data(TSK_get_current()));
  data->body();
}

}  // namespace

void RecordingMainFrame::PostMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  std::lock_guard<std::mutex> lk(mutex_);
  posts_.push_back(Post{message, wparam, lparam});
}

std::vector<RecordingMainFrame::Post> RecordingMainFrame::posts() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return posts_;
}

// Counts matching messages under the lock. The answer is 0 when none were posted.
int RecordingMainFrame::count(uint32_t message) const {
  std::lock_guard<std::mutex> lk(mutex_);
  int n = 0;
  for (const Post& p : posts_) n += p.message == message ? 1 : 0;
  return n;
}

void RecordingMainFrame::clear() {
  std::lock_guard<std::mutex> lk(mutex_);
  posts_.clear();
}

// Returns early on a fatal failure in PlatformSandbox::SetUp, such as mkdtemp failing, so the task
// layer is never started without a root.
void KernelSandbox::SetUp() {
  PlatformSandbox::SetUp();
  if (HasFatalFailure()) return;
  APP_set_main_frame(&frame_);
  TSK_clear_error_text();
  start_layer();
}

void KernelSandbox::start_layer() {
  TSK_init();
  // Adopts the calling thread with self_data_ named "Test", so start_layer must run on the test
  // thread.
  self_ = TSK_Setup(&self_data_);
}

void KernelSandbox::stop_layer() {
  // Deletes the test task only if it is still a task, and nulls self_ before the shutdown. This
  // makes a stop_layer then start_layer pair safe mid-test.
  if (TSK_is_task(self_)) TSK_delete(self_);
  self_ = nullptr;
  TSK_shutdown();
}

void KernelSandbox::TearDown() {
  // A task that does not end when asked costs real seconds, not a hang.
  plat::clock_use_real();
  // The layer is shut down before tasks_ is cleared, so every TestTask's descriptor, queue and
  // name outlive the layer that uses them.
  stop_layer();
  TSK_clear_error_text();
  APP_set_main_frame(nullptr);
  tasks_.clear();
  PlatformSandbox::TearDown();
}

TestTask& KernelSandbox::make_task_record(std::u16string_view name) {
  // A deque of unique_ptr keeps each record at a fixed address, so name and user_data, which point
  // into it, stay valid as more tasks are added.
  tasks_.push_back(std::make_unique<TestTask>());
  TestTask& t = *tasks_.back();
  t.name_text = name;
  t.name = t.name_text.c_str();
  t.desc.user_data = &t;
  return t;
}

TSK_task* KernelSandbox::start_task(std::u16string_view name, std::function<void()> body,
                                    uint8_t msg_size, uint8_t capacity, uint8_t priority) {
  TestTask& t = make_task_record(name);
  t.body = std::move(body);
  // If either size is 0 the queue is empty and desc.queue is null. For example, msg_size 8 and
  // capacity 4 give a zeroed 32-byte buffer.
  t.queue.assign(size_t{msg_size} * capacity, 0);
  t.desc.entry = &run_test_task;
  t.desc.queue = t.queue.empty() ? nullptr : t.queue.data();
  t.desc.msg_size = msg_size;
  t.desc.queue_capacity = capacity;
  t.desc.priority = priority;
  return TSK_create(&t.desc);
}

std::string KernelSandbox::error_log() const { return read_file(NVM_ERRLOG_PATH); }

// pred is checked before the deadline, so a predicate that already holds returns true even with
// timeout_ms 0.
bool KernelSandbox::eventually(const std::function<bool()>& pred, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool KernelSandbox::await_clock_waiters(int n) {
  return eventually([n] { return plat::clock_waiters() >= n; });
}

}  // namespace vektest
