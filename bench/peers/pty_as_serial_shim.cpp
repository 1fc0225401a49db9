// Lets the C serial library open a pseudo-terminal, which it otherwise refuses:
// it looks the port up in sysfs, where a pty has no entry, and fails on the
// modem-line ioctls, which a pty answers with ENOTTY. The lookups are pointed
// at the pty multiplexer's entry and a pty answers "no lines raised", as a
// device without modem lines would. The real system call is still made, so
// the measured cost is the library's own. Linked into that peer only.
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

constexpr char kPtsPrefix[] = "/sys/class/tty/pts/";
constexpr char kPtyEntry[] = "/sys/class/tty/ptmx";

const char* SysfsAlias(const char* path) {
  return std::strncmp(path, kPtsPrefix, sizeof kPtsPrefix - 1) == 0 ? kPtyEntry : path;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The library was built against the old stat entry point, which current
// headers no longer declare.
extern "C" int __lxstat(int version, const char* path, struct stat* info);
extern "C" int __lxstat(int, const char* path, struct stat* info) { return lstat(SysfsAlias(path), info); }

extern "C" ssize_t readlink(const char* path, char* buffer, size_t size) noexcept {
  static const auto real = Next<ssize_t (*)(const char*, char*, size_t)>("readlink");
  return real(SysfsAlias(path), buffer, size);
}

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  static const auto real = Next<int (*)(int, unsigned long, ...)>("ioctl");
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);
  const int result = real(fd, request, argument);
  const bool modemRequest = request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
  if (result != 0 && errno == ENOTTY && modemRequest) {
    if (request == TIOCMGET) *static_cast<int*>(argument) = 0;
    return 0;
  }
  return result;
}
