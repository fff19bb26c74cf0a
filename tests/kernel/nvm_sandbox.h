// Fixture of the settings-store tests: the kernel sandbox with helpers to
// start, restart and stop the store, to walk a tag's records, and to wait
// for the flush task in virtual time.
#pragma once
#include <string>
#include <vector>

#include "fixtures/nvm_image.h"
#include "kernel/nvm_intf.h"
#include "kernel/nvm_local.h"
#include "platform/plat_clock.h"
#include "platform/plat_fault.h"
#include "support/kernel_sandbox.h"

namespace vektest {

class NvmSandbox : public KernelSandbox {
 protected:
  void TearDown() override {
    plat::clock_use_real();
    plat::fault_clear_all();
    NVM_shutdown();
    KernelSandbox::TearDown();
  }

  // A restart of the program: power-down (which flushes), then power-up.
  static void restart() {
    NVM_shutdown();
    NVM_start();
  }

  // The live records of a tag, in order.
  static std::vector<std::string> records(NVM_tag tag) {
    std::vector<std::string> out;
    NVM_cursor cursor = nullptr;
    for (int n; (n = NVM_get_tag(tag, &cursor)) >= 0;) {
      out.emplace_back(static_cast<const char*>(cursor), static_cast<size_t>(n));
    }
    return out;
  }

  // Appends a record given as text; answers its cursor.
  static NVM_cursor put(NVM_tag tag, const std::string& bytes) {
    NVM_cursor cursor = nullptr;
    NVM_set_tag(tag, bytes.data(), static_cast<uint32_t>(bytes.size()), &cursor);
    return cursor;
  }

  // The store's state, for counters the tests wait on.
  static NVM_state& state() { return NVM_st(); }

  // Waits (real time) until the flush task sits in its 3-second gathering
  // wait, virtual time. The task is the only thread that waits in virtual
  // time, and it has left its wait for events before it gathers: a waiter
  // counted now is the gathering wait, which has taken its start time, so
  // the clock may be moved.
  static bool await_gathering() {
    return eventually([] { return state().gathering.load() && plat::clock_waiters() >= 1; });
  }
  // Waits (real time) until the flush task has armed its hold-off watch n
  // times and sits in its wait for the watch timer (as above).
  static bool await_watching(uint32_t n) {
    return eventually([n] {
      return state().hold_watches.load() >= n && !state().gathering.load() && plat::clock_waiters() >= 1;
    });
  }
  // Waits (real time) until at least n flushes have finished.
  static bool await_flushes(uint32_t n) {
    return eventually([n] { return state().flushes_done.load() >= n; });
  }

  // Number of error-log entries that contain the text.
  int log_count(const std::string& text) const {
    const std::string log = error_log();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
};

}  // namespace vektest
