/*
 * Creates the pair, puts both ends in raw mode so bytes pass without echo or translation, and
 * closes them on destruction.
 */
#include "pty_pair.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bench {
namespace {

bool MakeRaw(int fd) {
  termios settings{};
  if (tcgetattr(fd, &settings) != 0) return false;
  cfmakeraw(&settings);
  return tcsetattr(fd, TCSANOW, &settings) == 0;
}

}  // namespace

PtyPair::~PtyPair() {
  if (slave_ >= 0) close(slave_);
  if (master_ >= 0) close(master_);
}

bool PtyPair::Open(std::string& error) {
  char name[128] = {};
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
    error = std::string("openpty: ") + std::strerror(errno);
    return false;
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // On failure the descriptors stay in the members, so the destructor still closes them.
  if (!MakeRaw(master_) || !MakeRaw(slave_)) {
    error = std::string("raw mode: ") + std::strerror(errno);
    return false;
  }
  slavePath_ = name;
  return true;
}

}  // namespace bench
