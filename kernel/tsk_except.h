// The program's own exceptions. On the device these were structured
// exceptions with a code and parameters; here they are C++ exceptions that
// unwind to the thread entry, where display_error_message judges them.
//   0x10000  task exit: the task was asked to end (TSK_delete) and leaves
//            from a lock wait, a memory lock or TSK_check_exit;
//   0x10001  assertion: parameter 0 is the fatal flag, parameter 1 the text.
// Platform faults (access violation ...) are reported with the same record
// by the crash handler, which does not throw.
#pragma once
#include <cstdint>
#include <string>

constexpr uint32_t TSK_EXC_TASK_EXIT = 0x10000;
constexpr uint32_t TSK_EXC_ASSERT = 0x10001;

// What a filter sees of an exception: its code, where it happened, and the
// parameters of the code (for 0xC0000005: read/write flag, data address).
struct TSK_exception_info {
  uint32_t code = 0;
  uintptr_t address = 0;       // program address of the fault, 0 when unknown
  uint32_t param0 = 0;         // assertion: fatal flag; access violation: 0 read, else write
  uintptr_t param1 = 0;        // access violation: data address
  std::u16string message;      // assertion: the message text
};

// Thrown to end the current task (code 0x10000).
struct TSK_task_exit {
  TSK_exception_info info() const { return TSK_exception_info{TSK_EXC_TASK_EXIT, 0, 0, 0, {}}; }
};

// Thrown by an assertion report (code 0x10001) when the filter says the
// handler runs; a warning that the filter lets continue is not thrown.
// UTL_assert_report judges the assertion through display_error_message
// before it throws (as the device's filter did) and then sets reported, so
// the thread entry that catches it does not report it a second time.
struct TSK_assertion {
  bool fatal = true;
  std::u16string message;
  bool reported = false;
  TSK_exception_info info() const {
    return TSK_exception_info{TSK_EXC_ASSERT, 0, fatal ? 1u : 0u, 0, message};
  }
};
