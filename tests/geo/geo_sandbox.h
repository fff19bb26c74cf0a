// Fixture of the geodesy tests: the kernel sandbox with a fresh settings
// store, the built-in UI texts (the hemisphere letters) and the position
// settings read from the store, so every test starts on datum "WGS 84" with
// degree format 0 selected. Helpers format and parse positions as UTF-8.
#pragma once
#include <cmath>
#include <numbers>
#include <string>

#include "geo/geo_intf.h"
#include "geo/geo_utl.h"
#include "kernel/nvm_intf.h"
#include "support/kernel_sandbox.h"
#include "text/txt_text.h"

namespace vektest {

class GeoSandbox : public KernelSandbox {
 protected:
  void SetUp() override {
    KernelSandbox::SetUp();
    if (HasFatalFailure()) return;
    NVM_start();
    TXT_install_builtin();
    GEO_init_settings();
    GEO_set_datum_changed_hook(nullptr);
    GEO_select_format(GEO_FMT_DEG);
  }
  void TearDown() override {
    GEO_set_datum_changed_hook(nullptr);
    NVM_shutdown();
    KernelSandbox::TearDown();
  }

  // Selects a format the way the system settings do: its fixed datum first.
  static void use_format(uint32_t id) {
    GEO_apply_format_datum(id);
    GEO_select_format(id);
  }
  static std::string text_of(const GEO_pos_semi& p, uint32_t id) {
    char16_t t[GEO_TEXT_SIZE];
    GEO_pos_to_text(&p, t, id);
    return u8(t);
  }
  // 0 when the text does not parse; the position through out.
  static int parse(const std::string& text, uint32_t id, GEO_pos_semi* out) {
    return GEO_text_to_pos(wide(text).c_str(), out, id);
  }
  // UTF-8 (one- and two-byte sequences, as the format texts use) to UTF-16.
  static std::u16string wide(const std::string& text) {
    std::u16string w;
    for (size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (c >= 0xC0 && i + 1 < text.size()) {
        w += static_cast<char16_t>(((c & 0x1F) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
      } else {
        w += static_cast<char16_t>(c);
      }
    }
    return w;
  }
};

constexpr double kPi = std::numbers::pi;
constexpr double kEarthRadius = 6371000.0;

inline double deg_of(int32_t semi) { return semi * 180.0 / 2147483648.0; }
inline int32_t semi_of(double deg) {
  const double v = std::trunc(deg * 2147483648.0 / 180.0);
  return v >= 2147483648.0 ? INT32_MIN : static_cast<int32_t>(v);
}
inline GEO_pos_semi pos_deg(double lat, double lon) { return {semi_of(lat), semi_of(lon)}; }
inline GEO_pos_rad rad_deg(double lat, double lon) { return {lat * kPi / 180.0, lon * kPi / 180.0}; }

// Ground distance between two positions in metres (sphere; fine for metres apart).
inline double metres_between(const GEO_pos_semi& a, const GEO_pos_semi& b) {
  const double lat = deg_of(a.latitude) * kPi / 180.0;
  const double dlat = (deg_of(a.latitude) - deg_of(b.latitude)) * kPi / 180.0;
  double dlon = (deg_of(a.longitude) - deg_of(b.longitude));
  if (dlon > 180.0) dlon -= 360.0;
  if (dlon < -180.0) dlon += 360.0;
  dlon *= kPi / 180.0;
  return kEarthRadius * std::hypot(dlat, dlon * std::cos(lat));
}
inline double metres_between(const GEO_pos_rad& a, const GEO_pos_rad& b) {
  double dlon = a.longitude - b.longitude;
  if (dlon > kPi) dlon -= 2 * kPi;
  if (dlon < -kPi) dlon += 2 * kPi;
  return kEarthRadius * std::hypot(a.latitude - b.latitude, dlon * std::cos(a.latitude));
}

}  // namespace vektest
