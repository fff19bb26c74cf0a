// The error log "\Kelvor\ERRLOG.TXT". Each entry is appended as
//   "\r\n[month/day/yy hh:mm:ss <version> <free>KB]\r\n<message>\r\n"
// after cutting a log above 512,000 bytes down to its last 307,200 bytes.
// One critical section, ready from program load, serialises all writers;
// a log that cannot be opened loses the entry silently. The call-stack dump
// and the device summary of the first start write through the same path.
#include "kernel/nvm_errlog.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "kernel/dbg_trace.h"
#include "kernel/dbg_wfmt.h"
#include "gps/hwm_intf.h"
#include "kernel/kvr_version.h"
#include "platform/plat_clock.h"
#include "platform/plat_debug.h"
#include "platform/plat_file.h"
#include "platform/plat_mem.h"
#include "platform/plat_thread.h"

namespace {

constexpr int64_t kRotateAbove = 512000;   // a larger log is cut ...
constexpr int64_t kKeepBytes = 307200;     // ... to its last 307,200 bytes
constexpr uint32_t kCopyBlock = 1024;
constexpr size_t kMaxEntry = 5120;         // message with its "\r\n"
constexpr int kStackFrames = 25;
constexpr char16_t kLogFolder[] = u"\\Kelvor";

plat::CriticalSection& log_lock() {
  static plat::CriticalSection cs;
  return cs;
}

// Opens the log for reading and writing, creating it (and its folder on a
// fresh device root) when missing.
plat::File* open_log(plat::Disposition disp) {
  plat::File* f = plat::file_open(NVM_ERRLOG_PATH, plat::kRead | plat::kWrite, disp);
  if (!f && !plat::path_exists(kLogFolder)) {
    plat::dir_create(kLogFolder);
    f = plat::file_open(NVM_ERRLOG_PATH, plat::kRead | plat::kWrite, disp);
  }
  return f;
}

bool write_all(plat::File* f, const void* data, size_t n) {
  uint32_t done = 0;
  return plat::file_write(f, data, static_cast<uint32_t>(n), &done) && done == n;
}

// Keeps the log's last 307,200 bytes at its front, block by block.
void rotate(plat::File* f, int64_t size) {
  char block[kCopyBlock];
  int64_t from = size - kKeepBytes;
  for (int64_t to = 0; to < kKeepBytes; to += kCopyBlock) {
    uint32_t done = 0;
    if (!plat::file_read_at(f, static_cast<uint64_t>(from + to), block, kCopyBlock, &done) || done == 0) break;
    if (plat::file_seek(f, to, plat::Whence::Begin) < 0 || !write_all(f, block, done)) break;
  }
  if (plat::file_seek(f, kKeepBytes, plat::Whence::Begin) >= 0) plat::file_set_end(f);
}

// Version of the operating system as the device summary prints it; the
// Linux platform reports none, which prints as "0.0 0".
struct OsVersion {
  int major, minor, build;
};
OsVersion os_version() { return OsVersion{0, 0, 0}; }

std::string entry_head() {
  plat::LocalTime t = plat::local_time();
  char head[160];
  std::snprintf(head, sizeof head, "\r\n[%d/%d/%02d %2d:%02d:%02d %s %dKB]\r\n", t.month, t.day,
                t.year % 100, t.hour, t.minute, t.second, DBG_narrow_1252(KVR_version_text()).c_str(),
                static_cast<int>(plat::mem_free_bytes() / 1024));
  return head;
}

}  // namespace

void NVM_errlog_write(std::string_view message) {
  if (message.size() > kMaxEntry - 2) message = message.substr(0, kMaxEntry - 2);
  plat::CsGuard guard(log_lock());
  // The platform's last error belongs to the caller (assertions print it).
  uint32_t saved_error = plat::last_error();
  if (plat::File* f = open_log(plat::Disposition::OpenAlways)) {
    int64_t size = plat::file_size(f);
    if (size > kRotateAbove) rotate(f, size);
    if (plat::file_seek(f, 0, plat::Whence::End) >= 0) {
      std::string entry = entry_head();
      entry.append(message);
      entry.append("\r\n");
      write_all(f, entry.data(), entry.size());
    }
    plat::file_close(f);
  }
  std::u16string wide = DBG_widen_1252(message);
  wide.append(u"\r\n");
  plat::debug_output(wide);
  plat::set_last_error(saved_error);
}

void NVM_errlog_printf(const char* fmt, ...) {
  char buf[kMaxEntry - 1];  // the message and its NUL; "\r\n" is added
  int n = 0;
  if (fmt != nullptr) {
    va_list ap;
    va_start(ap, fmt);
    n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
  }
  if (n <= 0) buf[0] = 0;
  NVM_errlog_write(buf);
}

void NVM_errlog_wide(std::u16string_view message) { NVM_errlog_write(DBG_narrow_1252(message)); }

void TSK_dump_call_stack(const TSK_exception_info* exc) {
  try {
    uintptr_t frames[kStackFrames] = {};
    plat::capture_stack(frames, kStackFrames);
    int start = 2;
    if (exc && exc->address) {
      for (int i = 2; i < kStackFrames; ++i) {
        if (frames[i] == exc->address) {
          start = i + 1;
          break;
        }
      }
    }
    std::string text = "CALL STACK:\r\n";
    for (int i = start; i < kStackFrames; ++i) {
      if (!frames[i]) continue;
      // At least 8 digits; 64-bit addresses print whole.
      char line[40];
      std::snprintf(line, sizeof line, "0x%08" PRIXPTR "\r\n", frames[i]);
      text += line;
    }
    if (frames[0] != 0x2F30) NVM_errlog_write(text);
  } catch (...) {
    // The dump runs inside failing code: a fault of its own is swallowed.
  }
}

void NVM_log_powerup() {
  plat::CsGuard guard(log_lock());
  if (plat::path_exists(NVM_ERRLOG_PATH)) return;
  plat::File* f = open_log(plat::Disposition::CreateNew);
  if (!f) return;
  // Device text: OEM text, screen size; then the OS version line.
  std::string device;
  if (const char16_t* oem = KVR_device_oem_text(); oem && *oem) {
    device = DBG_narrow_1252(oem);
    device += "\r\n";
  }
  plat::ScreenSize screen = plat::screen_size();
  char line[256];
  std::snprintf(line, sizeof line, "%d x %d\r\n", screen.width, screen.height);
  device += line;
  OsVersion os = os_version();
  std::snprintf(line, sizeof line, "%d.%d %d\r\n", os.major, os.minor, os.build);
  std::string text = device + line;
  // The identity bytes: this device has no cellular radio, so they are
  // always written.
  uint8_t id[256];
  uint32_t id_len = 0;
  if (HWM_device_identity(id, sizeof id, &id_len)) {
    for (uint32_t i = 0; i < id_len; ++i) {
      std::snprintf(line, sizeof line, "%02x", id[i]);
      text += line;
    }
    text += "\r\n";
  }
  text += "\r\n";
  write_all(f, text.data(), text.size());
  plat::file_close(f);
  DBG_trace("%s", text.c_str());
}
