// What the rest of the program needs of the API server: its report hook,
// which sees every system report first, the page-drawn note, and the
// broadcast of a change stamp to the API's clients. The API server installs
// its services with VekAPI_set_services; until then the least services
// answer a program without API clients: nothing is stamped or broadcast.
#pragma once
#include <atomic>
#include <cstdint>

class VekAPI_services {
 public:
  virtual ~VekAPI_services() = default;
  // Report hook: reports 132-134 stamp change type 9; 174, 182, 185, 186
  // and 194 change type 8; 180 sets the guidance-status flag; 191, 193, 233
  // and 235 copy the four data words into the guidance-status record.
  virtual void on_report(int32_t id, const void* data) = 0;
  // Sets the page-drawn flag when the byte is the page the API waits for.
  virtual void note_page_drawn(uint8_t page) = 0;
  // Stamps the tick count into change slot type (0-13) and broadcasts the
  // stamp block.
  virtual void broadcast_change(int type) = 0;
};

class VekAPI_least_services : public VekAPI_services {
 public:
  void on_report(int32_t, const void*) override {}
  void note_page_drawn(uint8_t) override {}
  void broadcast_change(int) override {}
};

inline VekAPI_least_services g_vekapi_least;
inline std::atomic<VekAPI_services*> g_vekapi_services{&g_vekapi_least};

// Installs the API server's services; NULL restores the least ones. The
// object must outlive its installation.
inline void VekAPI_set_services(VekAPI_services* s) {
  g_vekapi_services.store(s != nullptr ? s : &g_vekapi_least);
}

inline void VekAPI_on_report(int32_t id, const void* data) { g_vekapi_services.load()->on_report(id, data); }
inline void VekAPI_note_page_drawn(uint8_t page) { g_vekapi_services.load()->note_page_drawn(page); }
inline void VekAPI_broadcast_change(int type) { g_vekapi_services.load()->broadcast_change(type); }
