// Maps named from a table: each common wiring by its lines, and maps that
// match none.
#include <gtest/gtest.h>

#include "wiring.h"

namespace porttest {
namespace {

// A map with what both functions under test must make of it: the names in want and the printed
// text.
struct Case {
  const char* name;
  WiringMap map;
  std::vector<std::string> want;
  std::string text;  // the first side's map as printed
};

constexpr std::uint8_t DsrDcd = inDsr | inDcd;

// Own fills the inputs of the same port and Cross those of the other one, each with one set of
// bits for DTR, RTS and BREAK in that order.
SideMap Own(std::uint8_t dtr, std::uint8_t rts, std::uint8_t brk) { return {{dtr, rts, brk}, {}}; }
SideMap Cross(std::uint8_t dtr, std::uint8_t rts, std::uint8_t brk) { return {{}, {dtr, rts, brk}}; }
// Pair gives both ends the same map; Loop leaves the second side empty, as there is no second
// port.
WiringMap Pair(SideMap both) { return {true, both, both}; }
WiringMap Loop(SideMap side) { return {false, side, {}}; }

class WiringMatch : public ::testing::TestWithParam<Case> {};

TEST_P(WiringMatch, NamesTheWiring) {
  const Case& c = GetParam();
  // The whole list is compared, so a second name that also matched would fail the row.
  EXPECT_EQ(MatchWirings(c.map), c.want);
  EXPECT_EQ(FormatSideMap(c.map.first, c.map.pair), c.text);
}

// RING and BREAK are printed but play no part in the match, so a loop where nothing follows still
// counts as a plug with three wires. In uneven_ends the first end alone would be a full null-modem
// and the second alone three wires; as no wiring fits both, the list stays empty. Rows that mix
// own and crossed inputs spell out the SideMap, own first.
INSTANTIATE_TEST_SUITE_P(
    Table, WiringMatch,
    ::testing::Values(
        Case{"loopback_full", Loop(Own(DsrDcd, inCts, inBreak)), {"loopback plug with full handshake"},
             "DTR -> DSR, DCD; RTS -> CTS; BREAK -> break"},
        Case{"loopback_full_with_ring", Loop(Own(DsrDcd | inRing, inCts, inBreak)),
             {"loopback plug with full handshake"}, "DTR -> DSR, DCD, RING; RTS -> CTS; BREAK -> break"},
        Case{"loopback_three_wires", Loop(Own(0, 0, inBreak)), {"loopback plug, three wires only"}, "BREAK -> break"},
        Case{"null_modem_full", Pair(Cross(DsrDcd, inCts, inBreak)), {"null-modem cable with full handshake"},
             "DTR -> DSR, DCD; RTS -> CTS; BREAK -> break"},
        Case{"null_modem_partial", Pair({{inDsr, inCts, 0}, {0, inDcd, inBreak}}),
             {"null-modem cable with partial handshake"}, "DTR -> own DSR; RTS -> DCD, own CTS; BREAK -> break"},
        Case{"null_modem_loopback", Pair(Own(DsrDcd, inCts, 0)), {"null-modem cable with loopback handshake"},
             "DTR -> own DSR, own DCD; RTS -> own CTS"},
        Case{"three_wires", Pair(Cross(0, 0, inBreak)), {"three wires only"}, "BREAK -> break"},
        Case{"nothing_on_a_loop", Loop(Own(0, 0, 0)), {"loopback plug, three wires only"}, "none"},
        // RTS to DSR: no common wiring does that.
        Case{"crossed_wrongly", Pair(Cross(inCts, DsrDcd, inBreak)), {}, "DTR -> CTS; RTS -> DSR, DCD; BREAK -> break"},
        // One end of the pair wired differently from the other.
        Case{"uneven_ends", {true, Cross(DsrDcd, inCts, 0), Cross(0, 0, 0)}, {}, "DTR -> DSR, DCD; RTS -> CTS"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace porttest
