/*
 * Opens the two kinds of descriptor the network tests use, a terminal device by path and a TCP
 * connection, each handed to the caller to close.
 */
#include "net_ends.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace bench {

int OpenFarDevice(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) error = "open " + path + ": " + std::strerror(errno);
  return fd;
}

int ConnectTcp(const std::string& hostPort, std::string& error) {
  const auto colon = hostPort.rfind(':');
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Without a colon, npos + 1 wraps to 0 and atoi reads from the start of the string; the check
  // below then rejects the address before this port is used.
  address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(hostPort.c_str() + colon + 1)));
  if (colon == std::string::npos || inet_pton(AF_INET, hostPort.substr(0, colon).c_str(), &address.sin_addr) != 1) {
    error = "not HOST:PORT: " + hostPort;
    return -1;
  }
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // The message is built before close(), which could change errno.
    error = "connect " + hostPort + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
    return -1;
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace bench
