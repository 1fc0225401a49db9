/*
 * Turns the command line into an Options in one pass from left to right, followed by the checks
 * that need all the arguments. Bad text raises std::invalid_argument with a message that names the
 * option, wherever it is found, so the caller has one exception to catch. Values are stored as
 * they are met, so a repeated option keeps its last value. The time is held back until the end,
 * because its meaning depends on whether a size was given too, before or after it.
 */
#include "options.h"

#include <charconv>
#include <stdexcept>

namespace porttest::cli {
namespace {

// Accepts only text that is a number from end to end: "12x", "-5", " 7" and an empty string are
// refused, as is a value that does not fit in 64 bits.
std::uint64_t Number(const std::string& option, const std::string& text, int base = 10) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value, base);
  if (text.empty() || error != std::errc() || at != end)
    throw std::invalid_argument(option + ": not a number: '" + text + "'");
  return value;
}

// 4096, 64K, 2M: binary multiples.
std::uint64_t Size(const std::string& text) {
  // "64K" becomes "64" with a unit of 1024, so 65536 bytes. A lone "K" leaves no digits, which
  // Number refuses.
  std::string digits = text;
  std::uint64_t unit = 1;
  if (!digits.empty() && (digits.back() == 'K' || digits.back() == 'k')) unit = 1024;
  if (!digits.empty() && (digits.back() == 'M' || digits.back() == 'm')) unit = 1024 * 1024;
  if (unit != 1) digits.pop_back();
  const std::uint64_t value = Number("--size", digits);
  if (value == 0) throw std::invalid_argument("--size: must be at least 1 byte");
  // Divides the limit instead of multiplying the value, as the product of a huge number and its
  // unit could overflow and pass for a small size.
  if (value > kMaxSize / unit) throw std::invalid_argument("--size: at most 1G bytes (1024M)");
  return value * unit;
}

std::uint64_t Seed(const std::string& text) {
  // The prefix is cut off because from_chars does not take it: "0x1F" is read as "1F", 31. A bare
  // "0x" is too short for this branch and fails as a decimal number.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return Number("--seed", text.substr(2), 16);
  return Number("--seed", text);
}

}  // namespace

const char* const kUsage =
    "Usage: veltor-porttest [data|wiring] [OPTION]... PORT\n"
    "Tests a serial port looped back on itself, or two ports (--peer) joined by a cable.\n"
    "  data    send a seeded pattern both ways and check it byte by byte (the default)\n"
    "  wiring  raise each output in turn and map the inputs that follow it\n"
    "Exit status: 0 pass, 1 fault found, 2 bad option or port not opened, 130 interrupted.\n"
    "\n"
    "Options:\n"
    "  --peer PORT        the second port of a pair\n"
    "  --baud N           line rate (default 115200)\n"
    "  --data-bits N      5, 6, 7 or 8 (default 8)\n"
    "  --parity P         none, odd, even, mark or space (default none)\n"
    "  --stop-bits N      1, 1.5 or 2 (default 1)\n"
    "  --flow F           none, hardware or software (default none)\n"
    "  --size N           bytes each way, K or M for binary multiples (default 64K, at most 1024M)\n"
    "  --time SECONDS     send for this long; with --size, the test's time limit\n"
    "  --seed N           the pattern's seed, decimal or 0x hex (default: a fresh one)\n"
    "  --json             print the result as one JSON object\n"
    "  -h, --help         show this help and exit\n"
    "  --version          show the version and exit\n";

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  // Kept apart from the size itself, which cannot tell a default from the same value given by the
  // user.
  bool sizeGiven = false;
  std::optional<std::uint64_t> seconds;
  // While this is empty, "data" and "wiring" choose the test; after a port they count as one more
  // port, which the check after the loop refuses.
  std::vector<std::string> ports;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Moves `i` on to the value, so that the loop does not read it again as an argument; `arg`
    // still refers to the option.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(arg + ": needs a value");
      return args[++i];
    };
    if (arg == "--help" || arg == "-h") o.help = true;
    else if (arg == "--version") o.version = true;
    else if (arg == "--json") o.json = true;
    else if (arg == "--peer") o.peer = value();
    else if (arg == "--baud") {
      const std::uint64_t baud = Number(arg, value());
      // The upper bound also makes the cast to 32 bits below lossless.
      if (baud < 50 || baud > 20'000'000) throw std::invalid_argument("--baud: from 50 to 20000000");
      o.line.baud = static_cast<std::int32_t>(baud);
    } else if (arg == "--data-bits") {
      const std::uint64_t bits = Number(arg, value());
      if (bits < 5 || bits > 8) throw std::invalid_argument("--data-bits: 5, 6, 7 or 8");
      o.line.dataBits = static_cast<int>(bits);
    } else if (arg == "--parity") {
      const std::string& p = value();
      if (p != "none" && p != "odd" && p != "even" && p != "mark" && p != "space")
        throw std::invalid_argument("--parity: none, odd, even, mark or space");
      // The five words start with different letters, so the first one is enough to tell them
      // apart.
      o.line.parity = p[0];
    } else if (arg == "--stop-bits") {
      const std::string& s = value();
      if (s == "1") o.line.stopBits = 10;
      else if (s == "1.5") o.line.stopBits = 15;
      else if (s == "2") o.line.stopBits = 20;
      else throw std::invalid_argument("--stop-bits: 1, 1.5 or 2");
    } else if (arg == "--flow") {
      o.line.flow = value();
      if (o.line.flow != "none" && o.line.flow != "hardware" && o.line.flow != "software")
        throw std::invalid_argument("--flow: none, hardware or software");
    } else if (arg == "--size") {
      o.data.size = Size(value());
      sizeGiven = true;
    } else if (arg == "--time") {
      seconds = Number(arg, value());
      if (*seconds == 0 || *seconds > 86400) throw std::invalid_argument("--time: from 1 to 86400 seconds");
    } else if (arg == "--seed") {
      o.data.seed = Seed(value());
      o.seedGiven = true;
    } else if (arg == "data" && ports.empty()) o.test = Options::Test::Data;
    else if (arg == "wiring" && ports.empty()) o.test = Options::Test::Wiring;
    else if (arg.size() > 1 && arg[0] == '-') throw std::invalid_argument("unknown option '" + arg + "'");
    else ports.push_back(arg);
  }
  // Returns before a port is required, so that --help works alone; a bad option anywhere on the
  // line has already been refused by the loop.
  if (o.help || o.version) return o;
  if (ports.size() != 1) throw std::invalid_argument(ports.empty() ? "no port given" : "one port only; the second goes with --peer");
  o.port = ports[0];
  if (o.peer == o.port) throw std::invalid_argument("--peer: the same port twice");
  // "--time 10" alone sets the size to 0 and the duration to 10 seconds. With "--size 2M" the size
  // stays 2097152 bytes and the 10 seconds become the time limit.
  if (seconds) {
    const std::chrono::seconds time(*seconds);
    if (sizeGiven) o.data.timeLimit = time;
    else {
      o.data.size = 0;
      o.data.duration = time;
    }
  }
  return o;
}

}  // namespace porttest::cli
