// The platform test fixture (see sandbox.h).
#include "support/sandbox.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/plat_clock.h"
#include "platform/plat_debug.h"
#include "platform/plat_fault.h"
#include "platform/plat_file.h"
#include "platform/plat_registry.h"
#include "platform/plat_thread.h"

namespace vektest {

namespace fs = std::filesystem;

std::string u8(std::u16string_view s) { return plat::to_utf8(s); }

void PlatformSandbox::SetUp() {
  // mkdtemp rewrites the trailing XXXXXX in place, so the template is copied into a writable,
  // null-terminated buffer. On failure ASSERT_NE returns from SetUp and leaves root_ empty.
  std::string tmpl = (fs::temp_directory_path() / "vek-test-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  ASSERT_NE(mkdtemp(buf.data()), nullptr);
  root_ = buf.data();
  // Resets the shared platform state a previous test may have changed: the clock, wall clock,
  // planned faults and thread-local slot limit, then the root and registry.
  plat::clock_use_real();
  plat::wallclock_fix(-1, 0);
  plat::fault_clear_all();
  plat::tls_set_limit(plat::kTlsSlots);
  plat::root_set(root_);
  // reg_reload follows root_set, so the reload sees the new root.
  plat::reg_reload();
  // Printing is quiet unless VEK_TEST_TRACE is set. The capture below is installed either way.
  plat::debug_set_quiet(std::getenv("VEK_TEST_TRACE") == nullptr);
  plat::debug_set_capture([this](std::u16string_view text) {
    std::lock_guard<std::mutex> lk(mutex_);
    trace_.push_back(plat::to_utf8(text));
  });
  // Each message box is recorded under mutex_ and answered with 1.
  plat::message_box_set_hook([this](std::u16string_view caption, std::u16string_view text,
                                    uint32_t flags) {
    std::lock_guard<std::mutex> lk(mutex_);
    boxes_.push_back(Box{plat::to_utf8(caption), plat::to_utf8(text), flags});
    return 1;
  });
}

void PlatformSandbox::TearDown() {
  // Both hooks capture this, so they are removed first, before anything else in tear-down.
  plat::debug_set_capture(nullptr);
  plat::message_box_set_hook(nullptr);
  plat::fault_clear_all();
  plat::clock_use_real();
  plat::wallclock_fix(-1, 0);
  std::error_code ec;
  // Setting VEK_TEST_KEEP_ROOT keeps the directory for inspection. The error_code overload keeps a
  // failed removal from throwing out of TearDown.
  if (std::getenv("VEK_TEST_KEEP_ROOT") == nullptr) fs::remove_all(root_, ec);
}

void PlatformSandbox::write_file(std::u16string_view device_path, const std::string& bytes) {
  std::string host = plat::host_path(device_path);
  // ASSERT_FALSE returns on an empty host path before any directory or file is created.
  ASSERT_FALSE(host.empty());
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string PlatformSandbox::read_file(std::u16string_view device_path) const {
  // A missing file reads as an empty string, because nothing can be copied from the unopened
  // stream.
  std::ifstream in(plat::host_path(device_path), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool PlatformSandbox::file_exists(std::u16string_view device_path) const {
  std::string host = plat::host_path(device_path);
  return !host.empty() && fs::exists(host);
}

void PlatformSandbox::add_card(std::u16string_view name) {
  // Creates the folder under the root, then appends the name to the current card list rather than
  // replacing it.
  fs::create_directories(fs::path(root_) / plat::to_utf8(name));
  auto cards = plat::storage_cards();
  cards.emplace_back(name);
  plat::storage_cards_set(cards);
}

std::vector<std::string> PlatformSandbox::trace() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return trace_;
}

// Substring match on each entry. An empty text matches as soon as any entry exists.
bool PlatformSandbox::trace_contains(std::string_view text) const {
  std::lock_guard<std::mutex> lk(mutex_);
  for (const auto& t : trace_) {
    if (t.find(text) != std::string::npos) return true;
  }
  return false;
}

void PlatformSandbox::clear_trace() {
  std::lock_guard<std::mutex> lk(mutex_);
  trace_.clear();
}

std::vector<PlatformSandbox::Box> PlatformSandbox::boxes() const {
  std::lock_guard<std::mutex> lk(mutex_);
  return boxes_;
}

}  // namespace vektest
