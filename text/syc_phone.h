// Phone identity and network state: the handset's IMEI and the subscriber's
// IMSI (sent with connected-services requests), the phone's own number and
// whether a cellular radio is present and on. All of it comes from the
// telephony service through the line device named "Cellular Line"; each
// query starts the service, finds that line, asks, and closes everything
// again. Nothing is cached.
//
// The telephony service is the platform's; this system has none, so the
// service installed by default fails to start and every query answers 0.
// Tests install a fake with SYC_set_telephony.
#pragma once
#include <cstdint>
#include <string>

// The telephony service as the queries use it. One line is open at a time.
class SYC_telephony {
 public:
  virtual ~SYC_telephony() = default;
  // Starts the service (event notification, API version 2.0) and answers
  // the number of line devices; -1 when it does not start.
  virtual int initialize() = 0;
  virtual void shutdown() = 0;
  // Negotiates API version 2.0 exactly; false: the device is skipped.
  virtual bool negotiate_version(int device) = 0;
  // The line name from the device's capabilities; false when they cannot
  // be read.
  virtual bool line_name(int device, std::u16string* name) = 0;
  // The line's own address (its phone number) from the capabilities of
  // address 0; false when they cannot be read.
  virtual bool address(int device, std::u16string* address) = 0;
  // Opens the line without call privileges for the data-modem media mode.
  virtual bool open_line(int device) = 0;
  virtual void close_line() = 0;
  // Negotiates the cellular extension version 1.0 exactly on the open line.
  virtual bool negotiate_extension() = 0;
  // The equipment state query: the radio state (2: on).
  virtual bool equipment_state(int* radio_state) = 0;
  // The radio-presence query: 1 when a radio is present.
  virtual bool radio_presence(int* present) = 0;
  // The general-information query: serial number (IMEI) and subscriber
  // number (IMSI).
  virtual bool general_info(std::u16string* serial, std::u16string* subscriber) = 0;
};

// Installs a telephony service (tests); null restores "no service".
void SYC_set_telephony(SYC_telephony* telephony);

// The line device's name the queries look for.
inline constexpr char16_t SYC_CELLULAR_LINE[] = u"Cellular Line";
// Units of each identity output: up to 15 digits, zero-filled.
constexpr int SYC_PHONE_ID_UNITS = 16;

// IMEI and IMSI digits into the non-null outputs (16 units each). 1 when
// every requested value has a digit; 0 (outputs untouched) otherwise, when
// both outputs are null, when the radio is not on, or on any failure.
int SYC_get_phone_ids(char16_t* imei, char16_t* imsi);
// The phone's own number with its terminator into buffer; 1, or 0 for a
// null buffer, a capacity of 0, an empty number, a number that does not fit
// and any failure.
int SYC_get_phone_number(char16_t* buffer, uint32_t capacity);
// True when the radio state is 2 (on).
bool SYC_phone_radio_on();
// True when the radio-presence query answers 1.
bool SYC_phone_radio_present();
