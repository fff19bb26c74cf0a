// The error log "\Kelvor\ERRLOG.TXT": every entry gets a head with the local
// time, the version text and the free memory, the file is kept below about
// 500 KB by keeping its last 300 KB, and entries from all threads are
// serialised by one lock. Also the call-stack dump and the device summary
// written at the first start.
#pragma once
#include <string_view>

#include "kernel/tsk_except.h"

// Device path of the error log.
inline constexpr char16_t NVM_ERRLOG_PATH[] = u"\\Kelvor\\ERRLOG.TXT";

// Appends one entry (printf format, at most 5,120 bytes with its "\r\n") and
// sends the message to the debugger output. A log that cannot be opened
// loses the entry silently.
void NVM_errlog_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same for a message already formatted.
void NVM_errlog_write(std::string_view message);
// The same for a wide message (written as 8-bit text, code page 1252).
void NVM_errlog_wide(std::u16string_view message);

// Appends "CALL STACK:" and the calling thread's return addresses to the log.
// With an exception, the addresses start after the exception's own address.
// Never throws.
void TSK_dump_call_stack(const TSK_exception_info* exc);

// Writes the device summary when the error log does not exist yet (the
// settings store's phase-2 start hook calls it).
void NVM_log_powerup();
