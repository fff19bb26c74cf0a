// Developer trace: printf-style lines to the debugger output and, when a
// trace file is open, to that file as UTF-16 (writes serialised by the trace
// lock). The trace file is named by the registry string "DebugFile" under
// HKEY_LOCAL_MACHINE "SOFTWARE\Kelvor\Vek".
#pragma once

// Wide format: "%s" takes a wide text (const char16_t*), "%S" an 8-bit text
// (const char*); numbers as printf. At most 1,023 characters, then "\r\n".
void DBG_trace_w(const char16_t* fmt, ...);
// Narrow printf format, at most 1,023 bytes, widened, then "\r\n".
void DBG_trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Opens an existing file as the trace file, emptying it; a missing file
// opens nothing (no file is created). Answers whether a file is open.
bool DBG_trace_open(const char16_t* path);
// Reads "DebugFile" from the registry and opens it when it is a string
// (the application shell calls this at instance initialisation).
bool DBG_trace_open_configured();
// Closes the trace file (power-down, tests).
void DBG_trace_close();
bool DBG_trace_file_is_open();
