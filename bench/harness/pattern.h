// The byte stream of the throughput run. Its period is prime, so a lost,
// doubled or reordered block cannot line up with the read sizes and pass; all
// 256 byte values occur, so no byte may be taken as a control character.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

class Pattern {
 public:
  static constexpr std::size_t kPeriod = 65521;
  Pattern();
  // Writes the `count` bytes that start at stream offset `offset`.
  void Fill(std::uint8_t* out, std::size_t count, std::uint64_t offset) const;
  // Whether `data` equals the stream from `offset` on.
  bool Matches(const std::uint8_t* data, std::size_t count, std::uint64_t offset) const;

 private:
  // Two periods back to back, so that any run up to a period is one memcmp.
  std::uint8_t table_[2 * kPeriod];
};

}  // namespace bench
