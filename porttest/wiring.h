// Wiring maps: which inputs follow each output, and the common wirings a map
// matches. Pure: the wiring test fills a map from a port, these name it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace porttest {

enum Output : std::uint8_t { outDtr, outRts, outBreak };
inline constexpr std::array<Output, 3> kOutputs{outDtr, outRts, outBreak};

// Inputs as bits.
enum Input : std::uint8_t { inDsr = 1, inCts = 2, inDcd = 4, inRing = 8, inBreak = 16 };
inline constexpr std::array<Input, 5> kInputs{inDsr, inCts, inDcd, inRing, inBreak};

const char* OutputName(Output output);
const char* InputName(Input input);

// What one port's outputs drive: inputs of the same port, and of the other
// port of a pair.
struct SideMap {
  std::array<std::uint8_t, 3> own{};
  std::array<std::uint8_t, 3> peer{};
  friend bool operator==(const SideMap&, const SideMap&) = default;
};

struct WiringMap {
  bool pair = false;
  SideMap first;   // the port's outputs
  SideMap second;  // the peer's outputs (a pair only)
};

// "DTR -> DSR, DCD; RTS -> CTS": for a pair, what crosses to the other port,
// with "own " before an input of the same port; "none" when nothing follows.
std::string FormatSideMap(const SideMap& side, bool pair);

// The names of the common wirings `map` matches (both ends of a pair alike),
// empty when none does. RING and a received break are left out of the
// comparison: plugs differ on RING, and any wire that carries data carries a
// break.
std::vector<std::string> MatchWirings(const WiringMap& map);

}  // namespace porttest
