/*
 * Makes a fresh seed by mixing two draws from the random device with the steady clock's count.
 */
#include "pattern.h"

#include <chrono>
#include <random>

namespace porttest {

std::uint64_t FreshSeed() {
  std::random_device device;
  const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return Mix64((static_cast<std::uint64_t>(device()) << 32) ^ device() ^ now);
}

}  // namespace porttest
