// The test pattern: a byte stream fixed by a 64-bit seed, every byte value
// about equally often. Any offset's byte is computed on its own, so a checker
// can look ahead after a lost byte without replaying the stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace porttest {

// splitmix64's mixer: cheap, and every output bit depends on every input bit.
constexpr std::uint64_t Mix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

constexpr std::uint8_t PatternByte(std::uint64_t seed, std::uint64_t offset) {
  const std::uint64_t word = Mix64(seed + (offset >> 3) * 0x9E3779B97F4A7C15ULL);
  return static_cast<std::uint8_t>(word >> (8 * (offset & 7)));
}

// Bits above a line's data bits never cross it: `mask` keeps those that do.
inline void FillPattern(std::uint64_t seed, std::uint64_t offset, std::uint8_t* out, std::size_t count,
                        std::uint8_t mask = 0xFF) {
  for (std::size_t i = 0; i < count; ++i) out[i] = PatternByte(seed, offset + i) & mask;
}

// A seed for a run nobody asked to repeat.
std::uint64_t FreshSeed();

}  // namespace porttest
