// The assertion report. It formats "<kind>: Assert failed at <file> : <line>
// in <task> with error <n>", writes it to the error log, and hands the
// assertion exception (0x10001) to the task layer's exception report as the
// thread's filter would: a warning continues, anything else is thrown as
// TSK_assertion and unwinds to the thread entry.
// The text is built in a buffer of the calling thread, so threads that
// assert at the same time cannot mix their texts.
#include "kernel/utl_assert.h"

#include <cstring>
#include <string>

#include "kernel/dbg_wfmt.h"
#include "kernel/nvm_errlog.h"
#include "kernel/tsk_ctrl.h"
#include "kernel/tsk_except.h"
#include "platform/plat_types.h"
#include "text/txt_text.h"

namespace {

constexpr size_t kTextChars = 512;

// The text shown for an out-of-memory assertion: UI text 8673 in the user's
// language once the texts are up, else its built-in English form.
constexpr uint32_t kTextLowMemory = 8673;
constexpr char16_t kLowMemoryText[] =
    u"The system is low on memory. Free some memory and restart the application.";

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

const char* UTL_assert_file_name(const char* path) {
  if (!path) return "";
  size_t n = std::strlen(path);
  // A separator at the very end does not count.
  for (size_t i = n >= 1 ? n - 1 : 0; i > 0; --i)
    if (is_separator(path[i - 1])) return path + i;
  return path;
}

const char16_t* UTL_assert_low_memory_text() {
  const char16_t* text = TXT_is_ready() ? TXT_get_text(kTextLowMemory) : nullptr;
  if (!text || !*text) text = TXT_get_builtin_text(kTextLowMemory);
  return text && *text ? text : kLowMemoryText;
}

void UTL_assert_report(const char* file, int line, int kind) {
  uint32_t error = plat::last_error();
  const char* name = UTL_assert_file_name(file);
  const char16_t* task = TSK_get_name(TSK_get_current());
  const char16_t* word = kind == UTL_ASSERT_WARN ? u"WARNING" : u"ERROR";

  std::u16string text =
      task && *task
          ? DBG_format_w(kTextChars, u"%s: Assert failed at %S : %d in %s with error %d", word, name,
                         line, task, static_cast<int>(error))
          : DBG_format_w(kTextChars, u"%s: Assert failed at %S : %d with error %d", word, name, line,
                         static_cast<int>(error));
  NVM_errlog_wide(text);

  TSK_exception_info info;
  info.code = TSK_EXC_ASSERT;
  if (kind == UTL_ASSERT_WARN) {
    info.param0 = 0;  // a warning carries an empty message
  } else {
    info.param0 = 1;
    info.message = kind == UTL_ASSERT_NO_MEMORY ? std::u16string(UTL_assert_low_memory_text()) : text;
  }
  int verdict = display_error_message(info, nullptr, nullptr, 0, 1, 1);
  if (verdict == -1 && kind == UTL_ASSERT_WARN) return;
  // Already judged here: the thread entry that catches it reports nothing more.
  throw TSK_assertion{info.param0 != 0, info.message, true};
}

void UTL_assert_fatal(const char* file, int line) {
  UTL_assert_report(file, line, UTL_ASSERT_FATAL);
  throw TSK_assertion{true, u"", true};  // not reached: the report throws
}

void UTL_assert_warn(const char* file, int line) { UTL_assert_report(file, line, UTL_ASSERT_WARN); }

void UTL_assert_no_memory(const char* file, int line) {
  UTL_assert_report(file, line, UTL_ASSERT_NO_MEMORY);
  throw TSK_assertion{true, u"", true};  // not reached: the report throws
}
