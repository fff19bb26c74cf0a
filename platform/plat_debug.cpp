// Diagnostics services: debugger output (stderr and a capture hook), message
// boxes (a hook, else stderr), call stacks through backtrace(), the screen
// size, and the crash handler that turns fatal signals into the device's
// exception codes before the program ends.
#include "platform/plat_debug.h"

#include <execinfo.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace plat {

namespace {

struct DebugState {
  std::mutex mu;
  std::shared_ptr<const DebugCapture> capture;
  std::shared_ptr<const MessageBoxHook> box_hook;
};

DebugState& debug_state() {
  static DebugState* s = new DebugState;  // outlives every static destructor
  return *s;
}

std::atomic<bool> g_quiet{false};
std::atomic<int> g_screen_w{480};
std::atomic<int> g_screen_h{640};

std::shared_ptr<const DebugCapture> current_capture() {
  DebugState& s = debug_state();
  std::lock_guard<std::mutex> lk(s.mu);
  return s.capture;
}

void write_stderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

// The text goes out as it is (no line end added), like the device's
// debugger output.
void debug_output(u16view text) {
  if (!g_quiet.load(std::memory_order_relaxed)) write_stderr(to_utf8(text));
  if (auto cb = current_capture()) (*cb)(text);
}

void debug_output8(std::string_view text) {
  if (!g_quiet.load(std::memory_order_relaxed)) write_stderr(text);
  if (auto cb = current_capture()) (*cb)(from_utf8(text));
}

void debug_set_quiet(bool quiet) { g_quiet.store(quiet); }

// The hook is called outside the lock, so it may itself write traces; a
// hook replaced meanwhile finishes the call it is in.
void debug_set_capture(DebugCapture cb) {
  auto p = cb ? std::make_shared<const DebugCapture>(std::move(cb)) : nullptr;
  DebugState& s = debug_state();
  std::lock_guard<std::mutex> lk(s.mu);
  s.capture = std::move(p);
}

void message_box_set_hook(MessageBoxHook hook) {
  auto p = hook ? std::make_shared<const MessageBoxHook>(std::move(hook)) : nullptr;
  DebugState& s = debug_state();
  std::lock_guard<std::mutex> lk(s.mu);
  s.box_hook = std::move(p);
}

int message_box(u16view caption, u16view text, uint32_t flags) {
  std::shared_ptr<const MessageBoxHook> hook;
  {
    DebugState& s = debug_state();
    std::lock_guard<std::mutex> lk(s.mu);
    hook = s.box_hook;
  }
  if (hook) return (*hook)(caption, text, flags);
  write_stderr("[" + to_utf8(caption) + "] " + to_utf8(text) + "\n");
  return 1;
}

// Frame 0 of backtrace() is this function; it is left out.
int capture_stack(uintptr_t* frames, int max_frames) {
  if (!frames || max_frames <= 0) return 0;
  constexpr int kMax = 128;
  void* raw[kMax + 1];
  int want = max_frames < kMax ? max_frames + 1 : kMax + 1;
  int n = ::backtrace(raw, want);
  int count = 0;
  for (int i = 1; i < n && count < max_frames; ++i) {
    frames[count++] = reinterpret_cast<uintptr_t>(raw[i]);
  }
  return count;
}

ScreenSize screen_size() { return ScreenSize{g_screen_w.load(), g_screen_h.load()}; }

// Sizes below one pixel are refused.
void screen_size_set(int width, int height) {
  if (width <= 0 || height <= 0) return;
  g_screen_w.store(width);
  g_screen_h.store(height);
}

// ---- crash handler ---------------------------------------------------------------

namespace {

constexpr uint32_t kCodeAccessViolation = 0xC0000005;
constexpr uint32_t kCodeIntDivideByZero = 0xC0000094;
constexpr uint32_t kCodeIntOverflow = 0xC0000095;
constexpr uint32_t kCodeFltDivideByZero = 0xC000008E;
constexpr uint32_t kCodeFltInexact = 0xC000008F;
constexpr uint32_t kCodeFltInvalid = 0xC0000090;
constexpr uint32_t kCodeFltOverflow = 0xC0000091;
constexpr uint32_t kCodeFltUnderflow = 0xC0000093;
constexpr uint32_t kCodeIllegalInstruction = 0xC000001D;
constexpr uint32_t kCodePrivInstruction = 0xC0000096;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

std::atomic<CrashHandler> g_crash_handler{nullptr};
std::atomic<bool> g_crashing{false};

uint32_t code_of(int sig, int si_code) {
  switch (sig) {
    case SIGFPE:
      switch (si_code) {
        case FPE_INTOVF: return kCodeIntOverflow;
        case FPE_FLTDIV: return kCodeFltDivideByZero;
        case FPE_FLTOVF: return kCodeFltOverflow;
        case FPE_FLTUND: return kCodeFltUnderflow;
        case FPE_FLTRES: return kCodeFltInexact;
        case FPE_FLTINV: return kCodeFltInvalid;
        default: return kCodeIntDivideByZero;
      }
    case SIGILL: return si_code == ILL_PRVOPC ? kCodePrivInstruction : kCodeIllegalInstruction;
    default: return kCodeAccessViolation;
  }
}

// Program counter and, for page faults, whether the access was a write
// (x86-64 page-fault error code bit 1; unknown elsewhere, reported false).
void context_of(void* uc_raw, uintptr_t* pc, bool* write) {
  *pc = 0;
  *write = false;
  if (!uc_raw) return;
  auto* uc = static_cast<ucontext_t*>(uc_raw);
#if defined(__x86_64__)
  *pc = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
  *write = (uc->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#elif defined(__aarch64__)
  *pc = static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
  (void)uc;
#endif
}

void crash_signal(int sig, siginfo_t* info, void* uc) {
  // One crash at a time: a second faulting thread waits for the first to
  // end the program.
  if (g_crashing.exchange(true)) {
    for (;;) ::pause();
  }
  CrashHandler handler = g_crash_handler.load();
  uint32_t code = code_of(sig, info ? info->si_code : 0);
  uintptr_t pc = 0;
  bool write = false;
  context_of(uc, &pc, &write);
  uintptr_t data = 0;
  // si_addr is an address only for faults the kernel raised (si_code > 0),
  // not for signals sent by kill or raise.
  bool from_kernel = info && info->si_code > 0;
  if (code == kCodeAccessViolation && from_kernel) {
    data = reinterpret_cast<uintptr_t>(info->si_addr);
  } else {
    write = false;
  }
  if (pc == 0 && from_kernel && sig != SIGSEGV && sig != SIGBUS) {
    pc = reinterpret_cast<uintptr_t>(info->si_addr);
  }
  if (handler) handler(code, data, pc, write);
  // Back to the default action; the re-raised signal ends the program once
  // this handler returns (or at once for the faulting instruction).
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

}  // namespace

namespace {
// The calling thread's signal stack; switched off and freed at thread end.
struct AltStack {
  void* mem = nullptr;
  ~AltStack() {
    if (!mem) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    std::free(mem);
  }
};
thread_local AltStack t_alt_stack;
constexpr size_t kAltStackSize = 64 * 1024;
}  // namespace

void crash_thread_prepare() {
  if (t_alt_stack.mem) return;
  void* mem = std::malloc(kAltStackSize);
  if (!mem) return;
  stack_t st{};
  st.ss_sp = mem;
  st.ss_size = kAltStackSize;
  if (::sigaltstack(&st, nullptr) != 0) {
    std::free(mem);
    return;
  }
  t_alt_stack.mem = mem;
}

// Later calls replace the handler. backtrace() is warmed up here because its
// first call loads code, which a signal handler must not do.
void crash_handler_install(CrashHandler handler) {
  void* warm[2];
  ::backtrace(warm, 2);
  g_crash_handler.store(handler);
  crash_thread_prepare();
  struct sigaction sa{};
  sa.sa_sigaction = crash_signal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (int sig : kSignals) ::sigaction(sig, &sa, nullptr);
}

}  // namespace plat
