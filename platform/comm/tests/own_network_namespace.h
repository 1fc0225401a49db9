// A thread in a network namespace of the test's own, whose loopback the test
// brings up and takes down: with loopback down, every packet on a connection
// made there is dropped and nothing closes it, and nothing outside sees any
// of it. Needs CAP_SYS_ADMIN (the CI runs as root).
#pragma once

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

namespace comm::testing {

// Loopback up or down in the calling thread's network namespace: 0 or the errno.
inline int SetLoopbackUp(bool up) {
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return errno;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  int err = 0;
  if (ioctl(s, SIOCGIFFLAGS, &request) != 0) {
    err = errno;
  } else {
    request.ifr_flags = static_cast<short>(up ? request.ifr_flags | IFF_UP : request.ifr_flags & ~IFF_UP);
    if (ioctl(s, SIOCSIFFLAGS, &request) != 0) err = errno;
  }
  close(s);
  return err;
}

// Runs `body` on a thread of its own that entered a new network namespace
// and brought its loopback up (namespaces are per thread: the test's other
// threads and later tests stay where they were). Returns the errno of a
// refused namespace, `body` then not run; 0 otherwise.
inline int RunInOwnNetworkNamespace(const std::function<void()>& body) {
  int refused = 0;
  std::thread([&] {
    if (unshare(CLONE_NEWNET) != 0) {
      refused = errno;
      return;
    }
    if (const int err = SetLoopbackUp(true)) {
      ADD_FAILURE() << "loopback up: " << std::strerror(err);
      return;
    }
    body();
  }).join();
  return refused;
}

}  // namespace comm::testing
