// Phone identity and network state over a fake telephony service: finding
// the cellular line, the digits of the IMEI and IMSI, the phone number's
// fit, the radio queries, the clean-up on every path, and a system without
// telephony.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "text/syc_phone.h"

namespace vektest {
namespace {

// The defaults describe a working phone. Device 0 is a modem and device 1 is the line named
// "Cellular Line", with radio state 2 and presence 1. Each test spoils one field.
class FakeTelephony : public SYC_telephony {
 public:
  struct Device {
    std::u16string name;
    bool speaks_2_0 = true;
    std::u16string address;
  };
  std::vector<Device> devices{{u"Modem", true, u"0"}, {u"Cellular Line", true, u"+4930123456"}};
  bool starts = true, opens = true, extension = true, info = true;
  int radio_state = 2;
  int presence = 1;
  std::u16string serial = u"35-209900-176148-1";
  std::u16string subscriber = u"262011234567890";
  // clean() pairs started with shut and opened with closed. opened_device stays -1 until a line
  // opens.
  int started = 0, shut = 0, opened = 0, closed = 0, opened_device = -1;

  int initialize() override {
    // Returns -1 without counting, so a failed start needs no shutdown for clean() to hold.
    if (!starts) return -1;
    ++started;
    return static_cast<int>(devices.size());
  }
  void shutdown() override { ++shut; }
  bool negotiate_version(int d) override { return devices[d].speaks_2_0; }
  bool line_name(int d, std::u16string* name) override {
    *name = devices[d].name;
    return true;
  }
  bool address(int d, std::u16string* out) override {
    *out = devices[d].address;
    return true;
  }
  bool open_line(int d) override {
    if (!opens) return false;
    ++opened;
    opened_device = d;
    return true;
  }
  void close_line() override { ++closed; }
  bool negotiate_extension() override { return extension; }
  bool equipment_state(int* state) override {
    *state = radio_state;
    return true;
  }
  bool radio_presence(int* p) override {
    *p = presence;
    return true;
  }
  // Both strings are filled even when info is false, so the "no information" case fails only
  // through the return value.
  bool general_info(std::u16string* s, std::u16string* i) override {
    *s = serial;
    *i = subscriber;
    return info;
  }
  // Every session ended what it began.
  bool clean() const { return started == shut && opened == closed; }
};

class PhoneIdentity : public ::testing::Test {
 protected:
  // TearDown sets the telephony back to null, so no fake from these tests is left installed.
  void SetUp() override { SYC_set_telephony(&fake_); }
  void TearDown() override { SYC_set_telephony(nullptr); }
  FakeTelephony fake_;
};

// Takes all SYC_PHONE_ID_UNITS units, terminator and padding included, so a comparison also checks
// what follows the digits.
std::u16string units(const char16_t* out) { return std::u16string(out, SYC_PHONE_ID_UNITS); }
std::u16string padded(std::u16string digits) {
  // Pads with null units to the full width, e.g. 15 IMEI digits followed by zeros.
  digits.resize(SYC_PHONE_ID_UNITS, u'\0');
  return digits;
}

TEST_F(PhoneIdentity, IdentitiesKeepTheirFirst15Digits) {
  // The default serial gives its 15 digits with the dashes dropped. The 20-digit subscriber is cut
  // to its first 15.
  fake_.subscriber = u"12345678901234567890";
  char16_t imei[SYC_PHONE_ID_UNITS], imsi[SYC_PHONE_ID_UNITS];
  ASSERT_EQ(SYC_get_phone_ids(imei, imsi), 1);
  EXPECT_EQ(units(imei), padded(u"352099001761481"));
  EXPECT_EQ(units(imsi), padded(u"123456789012345"));
  EXPECT_EQ(fake_.opened_device, 1);  // the cellular line, not the modem
  EXPECT_TRUE(fake_.clean());
}

TEST_F(PhoneIdentity, OnlyTheRequestedValuesMustHaveDigits) {
  // The serial holds no digit at all. The subscriber keeps only its digits, so "IMSI 2620 1" gives
  // 26201.
  fake_.serial = u"unknown";
  fake_.subscriber = u"IMSI 2620 1";
  char16_t imsi[SYC_PHONE_ID_UNITS];
  // With imei null, the serial's lack of digits does not matter.
  ASSERT_EQ(SYC_get_phone_ids(nullptr, imsi), 1);
  EXPECT_EQ(units(imsi), padded(u"26201"));

  char16_t imei[SYC_PHONE_ID_UNITS];
  std::fill(std::begin(imei), std::end(imei), u'x');
  std::fill(std::begin(imsi), std::end(imsi), u'x');
  // Once the IMEI is requested the call answers 0 and neither buffer is written, not even the IMSI
  // that has digits.
  EXPECT_EQ(SYC_get_phone_ids(imei, imsi), 0);
  EXPECT_EQ(units(imei), std::u16string(SYC_PHONE_ID_UNITS, u'x'));  // untouched
  EXPECT_EQ(units(imsi), std::u16string(SYC_PHONE_ID_UNITS, u'x'));
  // Requesting nothing also answers 0.
  EXPECT_EQ(SYC_get_phone_ids(nullptr, nullptr), 0);
  EXPECT_TRUE(fake_.clean());
}

TEST_F(PhoneIdentity, EveryFailureAnswers0AndCleansUp) {
  struct Case { const char* what; void (*spoil)(FakeTelephony&); };
  // Each case spoils one step of an otherwise working session. The lowercase name shows the line
  // name is matched case-sensitively.
  const Case cases[] = {
      {"radio off", [](FakeTelephony& f) { f.radio_state = 1; }},
      {"no such line", [](FakeTelephony& f) { f.devices[1].name = u"cellular line"; }},
      {"line refuses 2.0", [](FakeTelephony& f) { f.devices[1].speaks_2_0 = false; }},
      {"service down", [](FakeTelephony& f) { f.starts = false; }},
      {"line does not open", [](FakeTelephony& f) { f.opens = false; }},
      {"no extension", [](FakeTelephony& f) { f.extension = false; }},
      {"no information", [](FakeTelephony& f) { f.info = false; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh fake per case keeps the counters of one case out of the next. clean() must hold
    // whichever step failed.
    FakeTelephony fake;
    c.spoil(fake);
    SYC_set_telephony(&fake);
    char16_t imei[SYC_PHONE_ID_UNITS];
    EXPECT_EQ(SYC_get_phone_ids(imei, nullptr), 0);
    EXPECT_TRUE(fake.clean());
  }
}

TEST_F(PhoneIdentity, ThePhoneNumberMustFitWithItsTerminator) {
  char16_t buf[32];
  ASSERT_EQ(SYC_get_phone_number(buf, 32), 1);
  EXPECT_EQ(std::u16string(buf), u"+4930123456");
  // opened stays 0: the number comes from the line's address without opening the line.
  EXPECT_EQ(fake_.opened, 0);  // the address needs no open line

  // 20 characters plus the terminator need 21 units, so size 20 fails and 21 succeeds.
  fake_.devices[1].address = u"+4930123456789012345";  // 20 characters
  EXPECT_EQ(SYC_get_phone_number(buf, 20), 0);
  EXPECT_EQ(SYC_get_phone_number(buf, 21), 1);
  EXPECT_EQ(std::u16string(buf), fake_.devices[1].address);
  // An empty address, a null buffer and a zero size each answer 0.
  fake_.devices[1].address.clear();
  EXPECT_EQ(SYC_get_phone_number(buf, 32), 0);
  EXPECT_EQ(SYC_get_phone_number(nullptr, 32), 0);
  EXPECT_EQ(SYC_get_phone_number(buf, 0), 0);
  EXPECT_TRUE(fake_.clean());
}

TEST_F(PhoneIdentity, RadioQueries) {
  EXPECT_TRUE(SYC_phone_radio_on());
  EXPECT_TRUE(SYC_phone_radio_present());
  // Radio state 0 reads as off and presence 0 as absent, while the defaults 2 and 1 read as on and
  // present.
  fake_.radio_state = 0;
  fake_.presence = 0;
  EXPECT_FALSE(SYC_phone_radio_on());
  EXPECT_FALSE(SYC_phone_radio_present());
  EXPECT_TRUE(fake_.clean());
}

// A plain test with no fixture, so nothing is installed. Every call answers 0 or false.
TEST(PhoneIdentityWithoutTelephony, EverythingAnswers0) {
  char16_t imei[SYC_PHONE_ID_UNITS], buf[32];
  EXPECT_EQ(SYC_get_phone_ids(imei, nullptr), 0);
  EXPECT_EQ(SYC_get_phone_number(buf, 32), 0);
  EXPECT_FALSE(SYC_phone_radio_on());
  EXPECT_FALSE(SYC_phone_radio_present());
}

}  // namespace
}  // namespace vektest
