/*
 * Names and prints wiring maps without touching a port. MatchWirings reduces each side of a map to
 * its handshake inputs and looks for an equal entry in a fixed table; FormatSideMap prints the
 * side unreduced, so RING and BREAK show up in the text though they do not affect the match.
 */
#include "wiring.h"

namespace porttest {
namespace {

// The side must be in the form Compared returns, with DSR, CTS and DCD bits only and nothing for
// BREAK. The comparison is exact, so an entry with any other bit could never match.
struct KnownWiring {
  const char* name;
  bool pair;
  SideMap side;  // as seen from either end
};

constexpr std::uint8_t kDsrDcd = inDsr | inDcd;

// Indexed by Output: DTR, RTS, BREAK.
const KnownWiring kKnownWirings[] = {
    {"loopback plug with full handshake", false, {{kDsrDcd, inCts, 0}, {}}},
    {"loopback plug, three wires only", false, {{0, 0, 0}, {}}},
    {"null-modem cable with full handshake", true, {{0, 0, 0}, {kDsrDcd, inCts, 0}}},
    {"null-modem cable with partial handshake", true, {{inDsr, inCts, 0}, {0, inDcd, 0}}},
    {"null-modem cable with loopback handshake", true, {{kDsrDcd, inCts, 0}, {0, 0, 0}}},
    {"three wires only", true, {{0, 0, 0}, {0, 0, 0}}},
};

// Works on a copy, so the caller's map keeps its bits for printing. DSR, DCD and RING together are
// 1 + 4 + 8 = 13, which the mask of 7 cuts to 5, DSR and DCD.
SideMap Compared(SideMap side) {
  constexpr auto kKept = static_cast<std::uint8_t>(inDsr | inCts | inDcd);
  for (auto* lines : {&side.own, &side.peer})
    for (auto& inputs : *lines) inputs &= kKept;
  // BREAK's row says only where the data wire goes.
  side.own[outBreak] = side.peer[outBreak] = 0;
  return side;
}

}  // namespace

const char* OutputName(Output output) {
  switch (output) {
    case outDtr: return "DTR";
    case outRts: return "RTS";
    case outBreak: return "BREAK";
  }
  return "?";
}

// Takes a single bit; a combination of inputs gives "?".
const char* InputName(Input input) {
  switch (input) {
    case inDsr: return "DSR";
    case inCts: return "CTS";
    case inDcd: return "DCD";
    case inRing: return "RING";
    case inBreak: return "break";
  }
  return "?";
}

std::string FormatSideMap(const SideMap& side, bool pair) {
  std::string text;
  for (Output output : kOutputs) {
    std::string inputs;
    auto add = [&](std::uint8_t bits, const char* prefix) {
      for (Input input : kInputs)
        if (bits & input) inputs += (inputs.empty() ? "" : ", ") + std::string(prefix) + InputName(input);
    };
    // For a single port the peer's inputs are not looked at.
    add(pair ? side.peer[output] : side.own[output], "");
    if (pair) add(side.own[output], "own ");
    if (inputs.empty()) continue;
    text += (text.empty() ? "" : "; ") + std::string(OutputName(output)) + " -> " + inputs;
  }
  return text.empty() ? "none" : text;
}

std::vector<std::string> MatchWirings(const WiringMap& map) {
  std::vector<std::string> names;
  for (const auto& known : kKnownWirings) {
    if (known.pair != map.pair) continue;
    if (Compared(map.first) != known.side) continue;
    // Both ends must equal the same entry. The entries for pairs all differ, as do those for
    // plugs, so the list holds one name at most.
    if (map.pair && Compared(map.second) != known.side) continue;
    names.push_back(known.name);
  }
  return names;
}

}  // namespace porttest
