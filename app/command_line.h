// The program's own command-line options, answered before the GUI toolkit
// starts, so that they need neither a window nor a display.
#pragma once

#include <ostream>

namespace app {

// Prints the help for -h/--help or the version for --version on `out` and
// returns false: the program then ends with status 0. Otherwise returns true
// and main goes on; any other argument is left to the GUI toolkit, which
// takes its own (-platform, -style, ...).
bool AnswerCommandLine(int argc, const char* const* argv, std::ostream& out);

// "veltor1 (serialtester) 0.1"
const char* VersionLine();

}  // namespace app
