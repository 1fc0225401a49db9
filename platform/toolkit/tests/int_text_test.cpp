/*
 * Fixes which texts ParseInt32 turns into a number and which it answers with nullopt.
 */
#include "toolkit/int_text.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>

namespace toolkit {
namespace {

// Decimal numbers must fit int32_t, but hexadecimal ones may fill all 32 bits: 0XFFFFFFFF gives
// -1, and 0x100000000 is refused. Blanks and one sign may lead, the sign before the prefix;
// nothing may follow the digits.
TEST(ParseInt32, ConvertsDecimalAndHexadecimalAndRefusesTheRest) {
  const struct {
    const char* text;
    std::optional<int32_t> expected;
  } cases[] = {
      {"123", 123},          {"  -45", -45},          {"\t+7", 7},
      {"$1F", 31},           {"0x1f", 31},            {"0XFFFFFFFF", -1},
      {"-$10", -16},         {"-0x10", -16},          {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},                     {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},                  {"0x100000000", std::nullopt},
      {"99999999999999999999", std::nullopt},         {"", std::nullopt},
      {" ", std::nullopt},   {"-", std::nullopt},     {"0x", std::nullopt},
      {"$", std::nullopt},   {"12 ", std::nullopt},   {"1a", std::nullopt},
      {"--1", std::nullopt}, {"$-5", std::nullopt},   {"0x 1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseInt32(c.text), c.expected) << '"' << c.text << '"';
}

}  // namespace
}  // namespace toolkit
