// What the kernel needs of the device link: the device's identity bytes and
// the display size class. The device link installs its own identity source
// (a phone's identity text or the GPS receiver's identity data) through
// HWM_set_device_identity; until then the least source answers a receiver
// identity without data, as a device with no phone radio and no receiver
// identity known yet.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "kernel/utl_assert.h"
#include "platform/plat_debug.h"

// Identity kinds after the 6-byte head.
constexpr uint8_t HWM_ID_RECEIVER = 2;
constexpr uint8_t HWM_ID_PHONE = 3;

// An identity source: fills buf (size bytes, already cleared) with the head
// and the identity and stores the count in *len; false (nothing stored) when
// a cellular radio is present and is not on, or when the bytes do not fit.
using HWM_device_identity_fn = bool (*)(uint8_t* buf, uint32_t size, uint32_t* len);

// The least source: head ('#', 3, 1, 0, 0, 0) and kind 2 with no data.
inline bool HWM_device_identity_least(uint8_t* buf, uint32_t size, uint32_t* len) {
  static constexpr uint8_t kBytes[] = {'#', 3, 1, 0, 0, 0, HWM_ID_RECEIVER};
  if (size < sizeof kBytes) return false;
  std::memcpy(buf, kBytes, sizeof kBytes);
  *len = sizeof kBytes;
  return true;
}

inline std::atomic<HWM_device_identity_fn> g_hwm_device_identity{&HWM_device_identity_least};

// Installs the device link's identity source; NULL restores the least one.
inline void HWM_set_device_identity(HWM_device_identity_fn fn) {
  g_hwm_device_identity.store(fn != nullptr ? fn : &HWM_device_identity_least);
}

// Clears the buffer and the length, then asks the identity source; on
// false the buffer is left cleared with length 0.
inline bool HWM_device_identity(uint8_t* buf, uint32_t size, uint32_t* len) {
  if (buf != nullptr && size > 0) std::memset(buf, 0, size);
  if (len != nullptr) *len = 0;
  if (buf == nullptr || len == nullptr) return false;
  if (g_hwm_device_identity.load()(buf, size, len)) return true;
  std::memset(buf, 0, size);
  *len = 0;
  return false;
}

// Display size class of a screen from the smaller of its sides: up to 176
// class 0, below 320 class 1, below 480 class 2, else class 3.
inline int HWM_dspl_size_class(int width, int height) {
  const int side = std::min(width, height);
  if (side <= 176) return 0;
  if (side < 320) return 1;
  if (side < 480) return 2;
  return 3;
}

// The class of the device's screen, computed once (-1 until then).
inline std::atomic<int> g_hwm_dspl_class{-1};

// The nominal short (index 0) or long (index 1) screen side of the device's
// display size class; a larger index is a fatal assertion.
inline int HWM_dspl_screen_size(unsigned index) {
  static constexpr int kSides[4][2] = {{176, 200}, {240, 320}, {320, 320}, {480, 640}};
  if (index > 1) UTL_assert_fatal(__FILE__, __LINE__);
  int cls = g_hwm_dspl_class.load();
  if (cls < 0) {
    const plat::ScreenSize s = plat::screen_size();
    cls = HWM_dspl_size_class(s.width, s.height);
    g_hwm_dspl_class.store(cls);
  }
  return kSides[cls][index];
}
