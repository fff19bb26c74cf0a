// The platform test fixture: every test runs in a fresh temporary device
// root with an empty registry, real clock, no planned faults, and the debug
// output and message boxes captured instead of printed.
#pragma once
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/plat_types.h"

namespace vektest {

class PlatformSandbox : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Host path of the temporary device root.
  const std::string& root() const { return root_; }
  // Writes / reads a whole file by device path ("\Kelvor\X.TXT").
  void write_file(std::u16string_view device_path, const std::string& bytes);
  std::string read_file(std::u16string_view device_path) const;
  bool file_exists(std::u16string_view device_path) const;
  // Adds a storage card folder (created under the root) to the device.
  void add_card(std::u16string_view name);

  // Debug output seen so far, one entry per call, as UTF-8.
  std::vector<std::string> trace() const;
  // True when some trace entry contains the text.
  bool trace_contains(std::string_view text) const;
  void clear_trace();
  // Message boxes shown so far: caption and text (UTF-8).
  struct Box { std::string caption, text; uint32_t flags; };
  std::vector<Box> boxes() const;

 private:
  std::string root_;
  mutable std::mutex mutex_;
  std::vector<std::string> trace_;
  std::vector<Box> boxes_;
};

// UTF-8 for assertions in tests.
std::string u8(std::u16string_view s);

}  // namespace vektest
