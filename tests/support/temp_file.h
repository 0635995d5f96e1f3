#pragma once
// Paths for files a test writes: in the test temp folder, unique to the process, since
// several builds' suites may run at once on one machine.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace test_support {

inline std::filesystem::path tempFile(const std::string& name) {
  return std::filesystem::path(::testing::TempDir()) /
         ("ringbeat-" + std::to_string(::getpid()) + "-" + name);
}

}  // namespace test_support
