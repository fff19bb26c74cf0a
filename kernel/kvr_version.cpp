// The version text "5.52.20wp", the power-up banner and the device-
// information record it fills, and the credit texts. Each credit has a
// buffer made at power-up (three characters longer than its template, room
// for a four-digit year in place of "%d" and the terminator); asking for a
// credit without its buffer is a fatal assertion of KVR_copyright.
#include "kernel/kvr_version.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "kernel/dbg_trace.h"
#include "kernel/dbg_wfmt.h"
#include "kernel/utl_assert.h"
#include "platform/plat_clock.h"
#include "platform/plat_mem.h"
#include "platform/plat_thread.h"

namespace {

constexpr char16_t kVersion[] = u"5.52.20wp";
constexpr size_t kDeviceNameChars = 64;  // the 128-byte device-name buffer
constexpr int kYearUnknown = 2006;

// One credit: its template and the line of its assertion.
struct Credit {
  const char16_t* tmpl;
  int assert_line;
};

enum CreditId {
  kTrafficUs, kWeather, kMapCanada, kTrafficFinland, kFlight, kLocalSearch, kTraffic, kMapBritain,
  kTrafficFrance, kCreditCount
};

constexpr Credit kCredits[kCreditCount] = {
    {u"Traffic data \u00A9 2007 Northway Traffic Networks, Inc.\n", 197},
    {u"Weather data \u00A9 %d Clearsky Forecast Services\n", 227},
    {u"Map and address data of Canada \u00A9 %d Maplecrest Geodata Ltd.\n", 256},
    {u"Traffic data of Finland \u00A9 2008 Revontuli Liikennetieto Oy\n", 285},
    {u"Flight and airport data provided by Runway Data Services\n", 315},
    {u"Local search and photos provided by the Cityview search and Streetshot photo services\n", 344},
    {u"Traffic data \u00A9 2008 Meridian Traffic Systems\n", 373},
    {u"Mapping data of Great Britain \u00A9 %d Albion National Mapping Office\n", 402},
    {u"Traffic information of France provided by Info Route Trafic\n", 431},
};

struct KvrState {
  char16_t device_name[kDeviceNameChars] = {};
  KVR_device_info info{nullptr, 1, 1, 2018, 0};
  char16_t* buffers[kCreditCount] = {};
  KVR_year_source year_source = nullptr;
};
KvrState g;

bool clock_year(int* year) {
  *year = plat::local_time().year;
  return true;
}

// The current year, or 2006 when no current time is known.
int current_year() {
  int year = 0;
  KVR_year_source source = g.year_source ? g.year_source : clock_year;
  return source(&year) ? year : kYearUnknown;
}

size_t template_chars(const char16_t* t) { return std::char_traits<char16_t>::length(t); }

// Formats the credit into its buffer and answers it.
const char16_t* credit(CreditId id) {
  const Credit& c = kCredits[id];
  char16_t* buf = g.buffers[id];
  if (!buf) UTL_assert_fatal("KVR_copyright", c.assert_line);
  size_t room = template_chars(c.tmpl) + 2;  // characters before the terminator
  std::u16string text = std::u16string_view(c.tmpl).find(u"%d") != std::u16string_view::npos
                            ? DBG_format_w(room, c.tmpl, current_year())
                            : std::u16string(c.tmpl);
  std::memcpy(buf, text.data(), text.size() * sizeof(char16_t));
  buf[text.size()] = 0;
  return buf;
}

// Copies the device's OEM text into the device-name buffer.
void read_device_name(char16_t* out, size_t chars) {
  const char16_t* name = KVR_device_oem_text();
  size_t n = std::min(chars - 1, template_chars(name));
  std::memcpy(out, name, n * sizeof(char16_t));
  out[n] = 0;
}

}  // namespace

// The Linux platform has no OEM information service; the device names
// itself by the program's product text.
const char16_t* KVR_device_oem_text() { return u"Vek Linux device"; }

const char16_t* KVR_version_text() { return kVersion; }
const char16_t* KVR_version_label() { return u"Version"; }

const KVR_device_info* KVR_device_info_get() { return &g.info; }

void KVR_powerup_banner() {
  read_device_name(g.device_name, kDeviceNameChars);
  g.info = KVR_device_info{g.device_name, 1, 1, 2018, 0};
  DBG_trace_w(u"\r\nVek Powerup: %s\r\n%s\r\np:%08x\tt:%08x\r\n", kVersion, g.device_name, 0u,
              plat::current_thread_id());
  for (int i = 0; i < kCreditCount; ++i) {
    if (g.buffers[i]) continue;
    size_t chars = template_chars(kCredits[i].tmpl) + 3;
    g.buffers[i] = static_cast<char16_t*>(plat::mem_alloc(chars * sizeof(char16_t)));
    if (g.buffers[i]) g.buffers[i][0] = 0;
  }
}

void KVR_credit_free_all() {
  for (char16_t*& b : g.buffers) {
    plat::mem_free(b);
    b = nullptr;
  }
}

const char16_t* KVR_credit_text_traffic_us() { return credit(kTrafficUs); }
const char16_t* KVR_credit_text_weather() { return credit(kWeather); }
const char16_t* KVR_credit_text_map_canada() { return credit(kMapCanada); }
const char16_t* KVR_credit_text_traffic_finland() { return credit(kTrafficFinland); }
const char16_t* KVR_credit_text_flight() { return credit(kFlight); }
const char16_t* KVR_credit_text_local_search() { return credit(kLocalSearch); }
const char16_t* KVR_credit_text_traffic() { return credit(kTraffic); }
const char16_t* KVR_credit_text_map_britain() { return credit(kMapBritain); }
const char16_t* KVR_credit_text_traffic_france() { return credit(kTrafficFrance); }

const char16_t* KVR_notice_font_engine() {
  return u"Portions of this software are copyright \u00A9 2006 The FreeType Project (www.freetype.org). "
         u"All rights reserved.";
}

const char16_t* KVR_notice_xml_parser() {
  return u"Copyright (c) 1998, 1999, 2000 Thai Open Source Software Center Ltd and Clark Cooper\n"
         u"Copyright (c) 2001, 2002, 2003, 2004, 2005, 2006 Expat maintainers.\n"
         u"\n"
         u"Permission is hereby granted, free of charge, to any person obtaining a copy of this software and "
         u"associated documentation files (the \"Software\"), to deal in the Software without restriction, "
         u"including without limitation the rights to use, copy, modify, merge, publish, distribute, "
         u"sublicense, and/or sell copies of the Software, and to permit persons to whom the Software is "
         u"furnished to do so, subject to the following conditions:\n"
         u"\n"
         u"The above copyright notice and this permission notice shall be included in all copies or "
         u"substantial portions of the Software.\n"
         u"\n"
         u"THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT "
         u"NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND "
         u"NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, "
         u"DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM, OUT "
         u"OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.";
}

void KVR_set_year_source(KVR_year_source source) { g.year_source = source; }
