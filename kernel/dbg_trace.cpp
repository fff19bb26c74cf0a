// Debug trace: every line goes to the debugger output and, while a trace
// file is open, to that file as UTF-16 without terminator. The trace lock
// serialises the file writes; lines to the debugger may interleave.
#include "kernel/dbg_trace.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "kernel/dbg_wfmt.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"
#include "platform/plat_registry.h"

namespace {

constexpr size_t kMaxLine = 1023;       // characters (or bytes) before "\r\n"
constexpr size_t kMaxPathBytes = 520;   // the registry value's limit

struct TraceState {
  std::mutex lock;                      // guards file
  plat::File* file = nullptr;           // nullptr: no trace file
};

TraceState& state() {
  static TraceState s;
  return s;
}

// Sends one finished line to the debugger and the trace file.
void emit(std::u16string line) {
  line += u"\r\n";
  plat::debug_output(line);
  TraceState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.file) {
    uint32_t done = 0;
    plat::file_write(s.file, line.data(), static_cast<uint32_t>(line.size() * sizeof(char16_t)), &done);
  }
}

}  // namespace

void DBG_trace_w(const char16_t* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::u16string line = DBG_vformat_w(fmt, ap, kMaxLine);
  va_end(ap);
  emit(std::move(line));
}

void DBG_trace(const char* fmt, ...) {
  char buf[kMaxLine + 1];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt ? fmt : "", ap);
  va_end(ap);
  if (n < 0) buf[0] = 0;
  emit(DBG_widen_1252(buf));
}

// Opens only a file that exists, and empties it: a reopened trace starts
// afresh instead of overwriting the head of an older, longer trace.
bool DBG_trace_open(const char16_t* path) {
  if (!path) return false;
  plat::File* f = plat::file_open(path, plat::kWrite, plat::Disposition::TruncateExisting);
  TraceState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.file) plat::file_close(s.file);
  s.file = f;
  return f != nullptr;
}

bool DBG_trace_open_configured() {
  plat::RegValue v;
  if (!plat::reg_get(plat::Hive::LocalMachine, u"SOFTWARE\\Kelvor\\Vek", u"DebugFile", &v) ||
      v.type != plat::RegType::String)
    return false;
  std::u16string path = v.text.substr(0, kMaxPathBytes / sizeof(char16_t) - 1);
  return DBG_trace_open(path.c_str());
}

void DBG_trace_close() {
  TraceState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.file) plat::file_close(s.file);
  s.file = nullptr;
}

bool DBG_trace_file_is_open() {
  TraceState& s = state();
  std::lock_guard<std::mutex> guard(s.lock);
  return s.file != nullptr;
}
