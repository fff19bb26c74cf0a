// Assertions: the one report for a broken invariant anywhere in the program.
// The report names the source file and line, writes the error log, judges
// itself through the task layer's exception report (display_error_message)
// and then either returns (a warning) or throws TSK_assertion, which unwinds
// to the thread entry (a fatal assertion never returns).
//
// Call sites pass __FILE__ and __LINE__ (only the file's last path component
// is printed); sites whose line number readers of the error log rely on pass
// the module name and that number instead, e.g. UTL_assert_fatal("TSK_mem", 548).
#pragma once

enum UTL_assert_kind : int {
  UTL_ASSERT_WARN = 0,       // "WARNING": logged, the caller continues
  UTL_ASSERT_FATAL = 1,      // "ERROR": the thread's work ends, the program closes
  UTL_ASSERT_NO_MEMORY = 2,  // "ERROR" shown to the user as the low-memory text
};

// Formats, logs and raises the assertion. Returns only for a warning that
// the exception report lets continue; otherwise throws TSK_assertion.
void UTL_assert_report(const char* file, int line, int kind);

[[noreturn]] void UTL_assert_fatal(const char* file, int line);
void UTL_assert_warn(const char* file, int line);
[[noreturn]] void UTL_assert_no_memory(const char* file, int line);

// The printed file name: the part after the last '\' or '/' (a separator at
// the very end does not count). Exposed for the tests.
const char* UTL_assert_file_name(const char* path);

// The low-memory text the user sees for an out-of-memory assertion.
const char16_t* UTL_assert_low_memory_text();
