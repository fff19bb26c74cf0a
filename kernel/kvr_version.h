// The program's version text, the power-up banner with the device-information
// record it fills, and the credit texts of outside content and data
// providers (and the library notices) shown by the about and online pages.
#pragma once
#include <cstdint>

// "5.52.20wp"; it also stands in every error-log entry head.
const char16_t* KVR_version_text();
// "Version": the label the about page shows before the version text.
const char16_t* KVR_version_label();

// Device information filled by the banner; read by the device link, the
// position core, the GPX writer and the API server.
struct KVR_device_info {
  const char16_t* device_name;  // 128-byte wide buffer
  uint8_t default_day;          // 1: the date used when the clock cannot be read
  uint8_t default_month;        // 1
  uint16_t default_year;        // 2018
  uint16_t value;               // 0
};
const KVR_device_info* KVR_device_info_get();

// The device's OEM information text: the device name of the banner and the
// error log's device summary.
const char16_t* KVR_device_oem_text();

// Power-up: device name, device-information record, banner trace, credit buffers.
void KVR_powerup_banner();
// Power-down: frees the credit buffers.
void KVR_credit_free_all();

// The credit texts, one per provider, each ending with "\n". A credit asked
// for before power-up (no buffer) is a fatal assertion of "KVR_copyright".
const char16_t* KVR_credit_text_traffic_us();
const char16_t* KVR_credit_text_weather();
const char16_t* KVR_credit_text_map_canada();
const char16_t* KVR_credit_text_traffic_finland();
const char16_t* KVR_credit_text_flight();
const char16_t* KVR_credit_text_local_search();
const char16_t* KVR_credit_text_traffic();
const char16_t* KVR_credit_text_map_britain();
const char16_t* KVR_credit_text_traffic_france();

// The fixed notices of the font engine and the XML parser library.
const char16_t* KVR_notice_font_engine();
const char16_t* KVR_notice_xml_parser();

// Source of the current year for the credits with a year: answers false when
// no current time is known (the credits then say 2006). The default reads the
// device clock; the time subsystem installs its own.
using KVR_year_source = bool (*)(int* year);
void KVR_set_year_source(KVR_year_source source);
