// The main frame window as the kernel sees it: the program's main frame
// window object, present while that window exists. The application shell
// installs its window here when the window is created and removes it when
// the window is destroyed; the task layer's exception report posts it
// "close" (message 16) when a fatal error occurs. Tests install a recorder.
#pragma once
#include <atomic>
#include <cstdint>

// Window message asking a window to close.
constexpr uint32_t APP_WM_CLOSE = 16;

class MainFrameBackground {
 public:
  virtual ~MainFrameBackground() = default;
  // Posts a window message to the main frame window (does not wait for it).
  virtual void PostMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) = 0;
};

// The main frame window object, NULL before its creation and after its
// destruction. Read by any thread.
inline std::atomic<MainFrameBackground*> g_main_frame_background{nullptr};

inline MainFrameBackground* APP_main_frame() {
  return g_main_frame_background.load(std::memory_order_acquire);
}
// Installs (or with NULL removes) the main frame window object.
inline void APP_set_main_frame(MainFrameBackground* frame) {
  g_main_frame_background.store(frame, std::memory_order_release);
}
// Posts a message to the main frame window when it exists; answers whether
// it was posted.
inline bool APP_post_main_frame(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  MainFrameBackground* frame = APP_main_frame();
  if (frame == nullptr) return false;
  frame->PostMessage(message, wparam, lparam);
  return true;
}
