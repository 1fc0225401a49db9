// The command line of veltor-porttest, parsed into what the tests take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data_test.h"

namespace porttest::cli {

struct LineOptions {
  std::int32_t baud = 115200;
  int dataBits = 8;
  char parity = 'n';     // n o e m s
  int stopBits = 10;     // tenths: 10, 15, 20
  std::string flow = "none";
};

struct Options {
  enum class Test { Data, Wiring } test = Test::Data;
  std::string port;
  std::string peer;
  LineOptions line;
  DataTestOptions data;
  bool seedGiven = false;
  bool json = false;
  bool help = false;
  bool version = false;
};

// The largest size the data test takes, per direction.
inline constexpr std::uint64_t kMaxSize = std::uint64_t{1} << 30;

// Throws std::invalid_argument with a message for the user.
Options ParseOptions(const std::vector<std::string>& args);

extern const char* const kUsage;

}  // namespace porttest::cli
