#include "Platform/sysinfo.h"

#include <gtest/gtest.h>

#include <chrono>

#include <ctime>

namespace {

// The file time is the Unix time moved to 1601 in 100 ns units.
TEST(SysinfoTest, FileTimeIsUnixTimeFrom1601) {
  // The precise clock on both sides: time() reads a coarse one, which may
  // still show the second before when the file time already shows the next.
  const auto seconds_now = [] {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  const auto before = seconds_now();
  const uint64_t now = platform::file_time_now();
  const auto after = seconds_now();
  const uint64_t seconds = (now - platform::kUnixEpochFileTime) / 10000000;
  EXPECT_GE(seconds, static_cast<uint64_t>(before));
  EXPECT_LE(seconds, static_cast<uint64_t>(after));
}

}  // namespace
