/*
 * Answers the help and version options from fixed text, writing to the stream it is given. The
 * arguments are scanned in order and the first match ends the scan, so "--version --help" prints
 * only the version.
 */
#include "app/command_line.h"

#include <string_view>

namespace app {
namespace {

constexpr const char* kHelp =
    "Usage: veltor1 [--help] [--version] [Qt options]\n"
    "\n"
    "Serial port tester: three port channels in one window. Open a port, raise\n"
    "and drop DTR and RTS, watch DSR, CTS, DCD and RING, send typed text once or\n"
    "every 300 ms and see what comes back, with byte counters.\n"
    "\n"
    "The settings of channels 1 to 3 are kept in comport1.ini to comport3.ini in\n"
    "the current directory (the desktop menu starts the tester in your home folder).\n"
    "Ports: a device under /dev by name (ttyUSB0) or by path (/dev/pts/3), or the\n"
    "built-in virtual ports VCOM1..VCOM4, wired in pairs VCOM1-VCOM2 and VCOM3-VCOM4\n"
    "like a null-modem cable. Opening a real port needs membership of the group\n"
    "that owns it, usually dialout.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "Qt's own options (-platform, -style, ...) are accepted too.\n";

}  // namespace

// The literals join at compile time, so SERIALTESTER_VERSION must expand to a string literal. The
// line carries no newline; the caller adds it.
const char* VersionLine() { return "veltor1 (serialtester) " SERIALTESTER_VERSION; }

bool AnswerCommandLine(int argc, const char* const* argv, std::ostream& out) {
  // Starts at 1 because argv[0] is the program's name; with no arguments the result is true.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      out << kHelp;
      return false;
    }
    if (arg == "--version") {
      out << VersionLine() << '\n';
      return false;
    }
  }
  return true;
}

}  // namespace app
