// The lines a side that opens a port by name runs a test on: a fresh
// pseudo-terminal pair, or the network rows' RFC 2217 connection. `run` is
// called as run(portName, farFd, options), the far end driven by the test.
#pragma once

#include <unistd.h>

#include <string>

#include "net_ends.h"
#include "program.h"
#include "pty_pair.h"

namespace bench {

template <typename Run>
int OnPty(const Options& options, Run run) {
  PtyPair pty;
  std::string error;
  if (!pty.Open(error)) return Fail(error);
  return run(pty.slavePath(), pty.master(), options);
}

template <typename Run>
int OverRfc2217(const Options& options, Run run) {
  std::string error;
  const int far = OpenFarDevice(options.rfc2217Far, error);
  if (far < 0) return Fail(error);
  const int result = run("rfc2217://" + options.rfc2217, far, options);
  close(far);
  return result;
}

}  // namespace bench
