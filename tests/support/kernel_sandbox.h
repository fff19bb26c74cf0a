// The kernel test fixture: a platform sandbox with the task layer started
// and the test thread adopted as the task "Test". It records what is posted
// to the main frame window, starts tasks whose bodies are lambdas, and on
// tear-down deletes what is left and shuts the task layer down, so every
// test starts from a clean layer.
#pragma once
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_frame_intf.h"
#include "kernel/tsk_ctrl.h"
#include "support/sandbox.h"

namespace vektest {

// A main frame window that records the messages posted to it.
class RecordingMainFrame : public MainFrameBackground {
 public:
  struct Post { uint32_t message; uintptr_t wparam; intptr_t lparam; };
  void PostMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;
  std::vector<Post> posts() const;
  int count(uint32_t message) const;
  void clear();
 private:
  mutable std::mutex mutex_;
  std::vector<Post> posts_;
};

// What a task started by KernelSandbox::start_task runs.
struct TestTask : TSK_user_data {
  std::u16string name_text;
  std::function<void()> body;
  std::vector<uint8_t> queue;
  TSK_task_desc desc;
};

class KernelSandbox : public PlatformSandbox {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The test thread's own (adopted) task.
  TSK_task* self_task() const { return self_; }
  RecordingMainFrame& main_frame() { return frame_; }
  // Creates a task running body; with msg_size and capacity it gets a queue.
  TSK_task* start_task(std::u16string_view name, std::function<void()> body,
                       uint8_t msg_size = 0, uint8_t capacity = 0, uint8_t priority = 3);
  // A descriptor with user data named name and no entry (for table cases).
  TestTask& make_task_record(std::u16string_view name);
  // Ends the task layer as the program does at power-down (the test task is
  // deleted first), and starts it again with the test thread adopted.
  void stop_layer();
  void start_layer();
  // The error log's text.
  std::string error_log() const;

  // Polls pred in real time (1 ms steps) until it holds or timeout_ms pass.
  static bool eventually(const std::function<bool()>& pred, int timeout_ms = 5000);
  // Waits until at least n threads are blocked in virtual-time waits.
  static bool await_clock_waiters(int n);

 private:
  TSK_user_data self_data_{u"Test"};
  TSK_task* self_ = nullptr;
  RecordingMainFrame frame_;
  std::deque<std::unique_ptr<TestTask>> tasks_;
};

}  // namespace vektest
