// Debugger output, message boxes, call stacks, the screen and the crash
// handler: the diagnostics services of the device.
#pragma once
#include <functional>

#include "platform/plat_types.h"

namespace plat {

// Writes a trace text to the debugger (stderr, UTF-8) unless quiet, and to
// the capture hook when one is set (tests read the trace through it).
void debug_output(u16view text);
void debug_output8(std::string_view text);
void debug_set_quiet(bool quiet);
using DebugCapture = std::function<void(u16view)>;
void debug_set_capture(DebugCapture cb);

// Message box: the hook answers the pressed button (1 = OK). Without a hook
// the box is written to stderr and answers 1.
enum : uint32_t { kMbOk = 0, kMbOkCancel = 1, kMbYesNo = 4 };
using MessageBoxHook = std::function<int(u16view caption, u16view text, uint32_t flags)>;
void message_box_set_hook(MessageBoxHook hook);
int message_box(u16view caption, u16view text, uint32_t flags);

// Return addresses of the calling thread, innermost first; answers the count.
int capture_stack(uintptr_t* frames, int max_frames);

// Screen size in pixels (portrait 480 x 640 unless configured).
struct ScreenSize { int width, height; };
ScreenSize screen_size();
void screen_size_set(int width, int height);

// Fatal signals (segment fault, bad arithmetic ...): the handler gets a code
// in the device's numbering (0xC0000005 access violation, 0xC0000094 divide
// by zero, 0xC000001D illegal instruction ...), the fault address and the
// program address; after it returns the program ends.
using CrashHandler = void (*)(uint32_t code, uintptr_t data_addr, uintptr_t pc, bool write);
void crash_handler_install(CrashHandler handler);
// Gives the calling thread a stack of its own for the crash handler, so that
// a stack overflow still reaches it. crash_handler_install does it for its
// own thread; the thread layer calls it at the start of each thread. Freed
// when the thread ends.
void crash_thread_prepare();

}  // namespace plat
