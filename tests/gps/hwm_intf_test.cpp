// Tests of what the kernel asks of the device link: the identity bytes
// (least source and an installed one) and the display size class.
#include <gtest/gtest.h>

#include <vector>

#include "gps/hwm_intf.h"
#include "kernel/tsk_except.h"
#include "support/sandbox.h"

namespace vektest {
namespace {

using DeviceLink = PlatformSandbox;

TEST_F(DeviceLink, LeastIdentityIsAReceiverWithoutData) {
  // The buffer is filled with 0xEE and the length preset to 99, so the checks below show exactly
  // which bytes and which length the call overwrote.
  std::vector<uint8_t> buf(32, 0xEE);
  uint32_t len = 99;
  ASSERT_TRUE(HWM_device_identity(buf.data(), 32, &len));
  ASSERT_EQ(len, 7u);
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 7),
            (std::vector<uint8_t>{'#', 3, 1, 0, 0, 0, HWM_ID_RECEIVER}));
  // Byte 7 held 0xEE before the call, so 0 here shows the buffer past the 7 identity bytes is
  // cleared too.
  EXPECT_EQ(buf[7], 0);   // the rest was cleared
  // Too small: cleared, length 0.
  std::vector<uint8_t> small(6, 0xEE);
  len = 99;
  // The least identity needs 7 bytes, so a 6-byte buffer is refused.
  EXPECT_FALSE(HWM_device_identity(small.data(), 6, &len));
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(small, std::vector<uint8_t>(6, 0));
}

// This identity source writes one byte and sets length 1, then fails; the test checks that the
// caller still clears both.
bool radio_off(uint8_t* buf, uint32_t, uint32_t* len) {
  buf[0] = '#';   // partly written, then refused
  *len = 1;
  return false;
}

// This identity source copies its 9 bytes, a receiver-style header with the phone kind and two
// extra bytes, only when they fit.
bool phone(uint8_t* buf, uint32_t size, uint32_t* len) {
  static const uint8_t kBytes[] = {'#', 3, 1, 0, 0, 0, HWM_ID_PHONE, '4', '2'};
  if (size < sizeof kBytes) return false;
  for (size_t i = 0; i < sizeof kBytes; ++i) buf[i] = kBytes[i];
  *len = sizeof kBytes;
  return true;
}

TEST_F(DeviceLink, InstalledIdentitySource) {
  uint8_t buf[16];
  uint32_t len = 0;
  HWM_set_device_identity(&phone);
  ASSERT_TRUE(HWM_device_identity(buf, sizeof buf, &len));
  EXPECT_EQ(len, 9u);
  EXPECT_EQ(buf[6], HWM_ID_PHONE);
  HWM_set_device_identity(&radio_off);
  EXPECT_FALSE(HWM_device_identity(buf, sizeof buf, &len));
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(buf[0], 0);
  // Null puts back the built-in 7-byte receiver identity.
  HWM_set_device_identity(nullptr);
  ASSERT_TRUE(HWM_device_identity(buf, sizeof buf, &len));
  EXPECT_EQ(len, 7u);
}

TEST_F(DeviceLink, DisplaySizeClass) {
  struct Case { int w, h, cls; } cases[] = {
      {176, 220, 0}, {220, 176, 0}, {177, 220, 1}, {240, 320, 1}, {319, 400, 1},
      {320, 320, 2}, {479, 800, 2}, {480, 640, 3}, {800, 480, 3}, {0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HWM_dspl_size_class(c.w, c.h), c.cls) << c.w << " x " << c.h;
  }
  // Setting -1 drops the cached class, so the next screen-size query reads the platform screen
  // again.
  g_hwm_dspl_class = -1;
  plat::screen_size_set(240, 320);
  EXPECT_EQ(HWM_dspl_screen_size(0), 240);
  EXPECT_EQ(HWM_dspl_screen_size(1), 320);
  plat::screen_size_set(480, 640);
  // This is still 320 after the screen changed, because the class from the first query is reused.
  EXPECT_EQ(HWM_dspl_screen_size(1), 320);   // computed once
  g_hwm_dspl_class = -1;
  EXPECT_EQ(HWM_dspl_screen_size(1), 640);
  // Only indexes 0 (width) and 1 (height) are accepted.
  EXPECT_THROW(HWM_dspl_screen_size(2), TSK_assertion);
  // Reset so later tests do not start with a cached class.
  g_hwm_dspl_class = -1;
}

}  // namespace
}  // namespace vektest
