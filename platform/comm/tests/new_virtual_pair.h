// A fresh wired pair of virtual ports per test, so that tests never share a
// port (the ports live as long as the program).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <utility>

#include "comm/virtual_ports.h"

namespace comm::testing {

// Makes the pair `stem`A<n> and `stem`B<n>, n new for each call in the
// program, and returns the two names.
inline std::pair<std::string, std::string> NewVirtualPair(const std::string& stem) {
  static std::atomic<int> next{0};
  const std::string n = std::to_string(next++);
  std::pair<std::string, std::string> names{stem + "A" + n, stem + "B" + n};
  EXPECT_TRUE(virt::CreatePair(names.first, names.second)) << names.first;
  return names;
}

}  // namespace comm::testing
