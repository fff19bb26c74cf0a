// Debug trace, the trace file named by "DebugFile", the power-up banner, the
// version text and the credit texts.
#include <gtest/gtest.h>

#include <climits>
#include <regex>
#include <string>

#include "kernel/dbg_trace.h"
#include "kernel/kvr_version.h"
#include "kernel/tsk_except.h"
#include "platform/plat_registry.h"
#include "platform/plat_thread.h"
#include "support/kernel_sandbox.h"

namespace {

using vektest::u8;

constexpr char16_t kKey[] = u"SOFTWARE\\Kelvor\\Vek";

// UTF-16LE bytes of an ASCII text, as the trace file holds it.
std::string utf16le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

class DbgTrace : public vektest::KernelSandbox {
 protected:
  void TearDown() override {
    DBG_trace_close();
    KVR_credit_free_all();
    KVR_set_year_source(nullptr);
    vektest::KernelSandbox::TearDown();
  }
  std::string last_trace() const {
    auto t = trace();
    return t.empty() ? std::string() : t.back();
  }
};

TEST_F(DbgTrace, FormatsLinesToTheDebugger) {
  DBG_trace_w(u"VekNav: TSK_Setup 0x%08X %s", 42u, u"ZidoroZoz");
  EXPECT_EQ(last_trace(), "VekNav: TSK_Setup 0x0000002A ZidoroZoz\r\n");
  DBG_trace_w(u"%S|%5d|%-4s|%c|%%|%x", "narrow", 7, u"ab", u'Z', 255u);
  EXPECT_EQ(last_trace(), "narrow|    7|ab  |Z|%|ff\r\n");
  DBG_trace("Warning, task's queue is full! Thread id:%08x", 0x1234u);
  EXPECT_EQ(last_trace(), "Warning, task's queue is full! Thread id:00001234\r\n");
  // A precision bounds what is read: the texts need not be terminated.
  const char16_t wide3[3] = {u'x', u'y', u'z'};
  const char narrow2[2] = {'a', 'b'};
  DBG_trace_w(u"%.3s|%.2S|", wide3, narrow2);
  EXPECT_EQ(last_trace(), "xyz|ab|\r\n");
  // A wide number is written whole; widths from the arguments, even the
  // most negative one, are held to the line.
  DBG_trace_w(u"%200d|", 5);
  EXPECT_EQ(last_trace(), std::string(199, ' ') + "5|\r\n");
  DBG_trace_w(u"%*d|", INT_MIN, 5);
  EXPECT_EQ(last_trace(), "5" + std::string(1022, ' ') + "\r\n");
  // 8-bit text is code page 1252.
  DBG_trace("caf\xE9 \x80");
  EXPECT_EQ(last_trace(), "caf\xC3\xA9 \xE2\x82\xAC\r\n");
  // At most 1,023 characters before the line end.
  DBG_trace("%s", std::string(2000, 'n').c_str());
  EXPECT_EQ(last_trace(), std::string(1023, 'n') + "\r\n");
  DBG_trace_w(u"%s", std::u16string(2000, u'w').c_str());
  EXPECT_EQ(last_trace(), std::string(1023, 'w') + "\r\n");
}

TEST_F(DbgTrace, TraceFileFollowsTheRegistry) {
  // No value: the debugger only.
  EXPECT_FALSE(DBG_trace_open_configured());
  EXPECT_FALSE(DBG_trace_file_is_open());
  // A value that is not a string opens nothing.
  plat::reg_set_dword(plat::Hive::LocalMachine, kKey, u"DebugFile", 1);
  EXPECT_FALSE(DBG_trace_open_configured());
  // A file that does not exist is not created.
  plat::reg_set_string(plat::Hive::LocalMachine, kKey, u"DebugFile", u"\\Temp\\trace.txt");
  EXPECT_FALSE(DBG_trace_open_configured());
  EXPECT_FALSE(file_exists(u"\\Temp\\trace.txt"));
  // An existing file receives the lines as UTF-16; reopening empties it.
  write_file(u"\\Temp\\trace.txt", std::string(300, 'x'));
  ASSERT_TRUE(DBG_trace_open_configured());
  DBG_trace("one %d", 1);
  DBG_trace_w(u"two");
  EXPECT_EQ(read_file(u"\\Temp\\trace.txt"), utf16le("one 1\r\ntwo\r\n"));
  ASSERT_TRUE(DBG_trace_open(u"\\Temp\\trace.txt"));
  DBG_trace("3");
  EXPECT_EQ(read_file(u"\\Temp\\trace.txt"), utf16le("3\r\n"));
  DBG_trace_close();
  DBG_trace("after close");
  EXPECT_EQ(read_file(u"\\Temp\\trace.txt"), utf16le("3\r\n"));
}

TEST_F(DbgTrace, PowerupBannerAndDeviceInfo) {
  EXPECT_EQ(std::u16string(KVR_version_text()), u"5.52.20wp");
  EXPECT_EQ(std::u16string(KVR_version_label()), u"Version");
  KVR_powerup_banner();
  char tid[16];
  std::snprintf(tid, sizeof tid, "%08x", plat::current_thread_id());
  EXPECT_TRUE(std::regex_match(last_trace(), std::regex(std::string("\r\nVek Powerup: 5\\.52\\.20wp\r\n"
                                                                    "Vek Linux device\r\np:[0-9a-f]{8}\tt:") +
                                                        tid + "\r\n\r\n")))
      << last_trace();
  const KVR_device_info* info = KVR_device_info_get();
  EXPECT_EQ(std::u16string(info->device_name), u"Vek Linux device");
  EXPECT_EQ(info->default_day, 1);
  EXPECT_EQ(info->default_month, 1);
  EXPECT_EQ(info->default_year, 2018);
  EXPECT_EQ(info->value, 0);
}

bool no_time(int*) { return false; }
bool year_2031(int* year) {
  *year = 2031;
  return true;
}

TEST_F(DbgTrace, CreditTexts) {
  KVR_powerup_banner();
  using Fn = const char16_t* (*)();
  struct Case {
    Fn fn;
    bool has_year;
  } cases[] = {
      {KVR_credit_text_traffic_us, false},  {KVR_credit_text_weather, true},
      {KVR_credit_text_map_canada, true},   {KVR_credit_text_traffic_finland, false},
      {KVR_credit_text_flight, false},      {KVR_credit_text_local_search, false},
      {KVR_credit_text_traffic, false},     {KVR_credit_text_map_britain, true},
      {KVR_credit_text_traffic_france, false},
  };
  KVR_set_year_source(&year_2031);
  for (const Case& c : cases) {
    std::string text = u8(c.fn());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << text;
    EXPECT_EQ(text.find("%d"), std::string::npos) << text;
    EXPECT_EQ(text.find("2031") != std::string::npos, c.has_year) << text;
  }
  EXPECT_EQ(u8(KVR_credit_text_flight()).rfind("Flight and airport data provided by ", 0), 0u);
  // No current time: the year is 2006.
  KVR_set_year_source(&no_time);
  EXPECT_NE(u8(KVR_credit_text_weather()).find("2006"), std::string::npos);
}

TEST_F(DbgTrace, CreditWithoutItsBufferIsFatal) {
  EXPECT_THROW(KVR_credit_text_weather(), TSK_assertion);
  KVR_powerup_banner();
  KVR_credit_free_all();
  EXPECT_THROW(KVR_credit_text_map_britain(), TSK_assertion);
  std::string log = error_log();
  EXPECT_NE(log.find("ERROR: Assert failed at KVR_copyright : 227"), std::string::npos);
  EXPECT_NE(log.find("ERROR: Assert failed at KVR_copyright : 402"), std::string::npos);
}

}  // namespace
