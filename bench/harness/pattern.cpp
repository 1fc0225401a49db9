/*
 * Builds one period of pseudo-random bytes, stores it twice, and serves any stream offset from
 * that table, so sender and checker agree without sharing state.
 */
#include "pattern.h"

#include <algorithm>
#include <cstring>

namespace bench {

Pattern::Pattern() {
  std::uint32_t state = 0x2545F491u;
  for (std::size_t i = 0; i < kPeriod; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    table_[i] = static_cast<std::uint8_t>(state >> 24);
  }
  std::memcpy(table_ + kPeriod, table_, kPeriod);
}

void Pattern::Fill(std::uint8_t* out, std::size_t count, std::uint64_t offset) const {
  while (count > 0) {
    // `start` is below kPeriod and `run` at most kPeriod, so the copy stays inside the doubled
    // table: start 65520 with run 65521 ends at 131041 of 131042.
    const std::size_t start = offset % kPeriod;
    const std::size_t run = std::min(count, kPeriod);
    std::memcpy(out, table_ + start, run);
    out += run;
    offset += run;
    count -= run;
  }
}

bool Pattern::Matches(const std::uint8_t* data, std::size_t count, std::uint64_t offset) const {
  while (count > 0) {
    const std::size_t start = offset % kPeriod;
    const std::size_t run = std::min(count, kPeriod);
    if (std::memcmp(data, table_ + start, run) != 0) return false;
    data += run;
    offset += run;
    count -= run;
  }
  return true;
}

}  // namespace bench
