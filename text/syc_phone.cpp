// Phone identity and network state over the telephony service. Every query
// is one session: start the service, find the first line device named
// "Cellular Line" that speaks API version 2.0, ask, and on every path close
// the line and shut the service down again. Failures answer 0 and are not
// logged.
#include "text/syc_phone.h"

#include <atomic>

namespace {

// The service of a system without telephony: it never starts.
class NoTelephony : public SYC_telephony {
 public:
  int initialize() override { return -1; }
  void shutdown() override {}
  bool negotiate_version(int) override { return false; }
  bool line_name(int, std::u16string*) override { return false; }
  bool address(int, std::u16string*) override { return false; }
  bool open_line(int) override { return false; }
  void close_line() override {}
  bool negotiate_extension() override { return false; }
  bool equipment_state(int*) override { return false; }
  bool radio_presence(int*) override { return false; }
  bool general_info(std::u16string*, std::u16string*) override { return false; }
};

NoTelephony g_no_telephony;
std::atomic<SYC_telephony*> g_telephony{&g_no_telephony};

constexpr int kRadioOn = 2;
constexpr int kMaxDigits = 15;

// One query's use of the service; the destructor cleans up.
class Session {
 public:
  Session() : t_(*g_telephony.load()) {}
  ~Session() {
    if (open_) t_.close_line();
    if (started_) t_.shutdown();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  SYC_telephony& service() { return t_; }

  // Starts the service and finds the cellular line: its device, or -1.
  int find_line() {
    const int devices = t_.initialize();
    if (devices < 0) return -1;
    started_ = true;
    for (int d = 0; d < devices; ++d) {
      if (!t_.negotiate_version(d)) continue;
      std::u16string name;
      if (!t_.line_name(d, &name)) return -1;
      if (name == SYC_CELLULAR_LINE) return d;
    }
    return -1;
  }

  // find_line, then the line opened with the cellular extension.
  bool open_cellular_line() {
    const int device = find_line();
    if (device < 0 || !t_.open_line(device)) return false;
    open_ = true;
    return t_.negotiate_extension();
  }

 private:
  SYC_telephony& t_;
  bool started_ = false;
  bool open_ = false;
};

// The decimal digits of a value in order, at most 15, zero-filled to 16
// units; answers the number of digits.
int take_digits(const std::u16string& value, char16_t out[SYC_PHONE_ID_UNITS]) {
  int n = 0;
  for (char16_t c : value) {
    if (n == kMaxDigits || c == 0) break;
    if (c >= u'0' && c <= u'9') out[n++] = c;
  }
  for (int i = n; i < SYC_PHONE_ID_UNITS; ++i) out[i] = 0;
  return n;
}

}  // namespace

void SYC_set_telephony(SYC_telephony* telephony) {
  g_telephony.store(telephony != nullptr ? telephony : &g_no_telephony);
}

int SYC_get_phone_ids(char16_t* imei, char16_t* imsi) {
  if (imei == nullptr && imsi == nullptr) return 0;
  Session s;
  int radio = 0;
  if (!s.open_cellular_line() || !s.service().equipment_state(&radio) || radio != kRadioOn) return 0;
  std::u16string serial, subscriber;
  if (!s.service().general_info(&serial, &subscriber)) return 0;
  char16_t imei_digits[SYC_PHONE_ID_UNITS];
  char16_t imsi_digits[SYC_PHONE_ID_UNITS];
  if (imei != nullptr && take_digits(serial, imei_digits) == 0) return 0;
  if (imsi != nullptr && take_digits(subscriber, imsi_digits) == 0) return 0;
  for (int i = 0; i < SYC_PHONE_ID_UNITS; ++i) {
    if (imei != nullptr) imei[i] = imei_digits[i];
    if (imsi != nullptr) imsi[i] = imsi_digits[i];
  }
  return 1;
}

int SYC_get_phone_number(char16_t* buffer, uint32_t capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  Session s;
  const int device = s.find_line();
  std::u16string number;
  if (device < 0 || !s.service().address(device, &number)) return 0;
  if (number.empty() || number.size() + 1 > capacity) return 0;
  number.copy(buffer, number.size());
  buffer[number.size()] = 0;
  return 1;
}

bool SYC_phone_radio_on() {
  Session s;
  int radio = 0;
  return s.open_cellular_line() && s.service().equipment_state(&radio) && radio == kRadioOn;
}

bool SYC_phone_radio_present() {
  Session s;
  int present = 0;
  return s.open_cellular_line() && s.service().radio_presence(&present) && present == 1;
}
