// The ends of the network rows' line: the far end of the device an access
// server serves (a pseudo-terminal, opened by its path), and a bare TCP
// connection to the server for the floor.
#pragma once

#include <string>

namespace bench {

// Opened non-blocking; -1 with `error` on failure.
int OpenFarDevice(const std::string& path, std::string& error);

// Connects to "HOST:PORT" (an IPv4 address) with TCP_NODELAY, as every side
// does; -1 with `error` on failure.
int ConnectTcp(const std::string& hostPort, std::string& error);

}  // namespace bench
