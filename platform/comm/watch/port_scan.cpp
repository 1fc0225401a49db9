/*
 * Lists the names under the sysfs tty class that stand for real serial hardware. ScanSerialDevices
 * walks the folder and puts each name through IsSerialDevice, which wants a device link, a path
 * outside the virtual tree and, for ttyS names, a known UART type. Doubtful entries are left out,
 * while a folder that cannot be read throws.
 */
#include "comm/port_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace comm {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsVirtual(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return true;  // cannot tell: leave it out
  return std::string_view(resolved).find("/virtual/") != std::string_view::npos;
}

// The UART type number of an 8250-family port; 0 (unknown) means no
// hardware answered at that address.
bool HasKnownUartType(const std::string& entry) {
  const int fd = ::open((entry + "/type").c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char buf[32] = {};
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return false;
  char* end = nullptr;
  const long type = std::strtol(buf, &end, 10);
  // "4\n" parses to 4 and passes; "0\n" and text without digits do not.
  return end != buf && type != 0;
}

bool IsSerialDevice(const std::string& folder, const std::string& name) {
  const std::string entry = folder + "/" + name;
  // lstat accepts a dangling device link, but realpath then fails in IsVirtual and the entry is
  // still left out.
  if (!Exists(entry + "/device") || IsVirtual(entry) || IsVirtual(entry + "/device")) return false;
  if (name.rfind("ttyS", 0) == 0) return HasKnownUartType(entry);
  return true;
}

}  // namespace

std::vector<std::string> ScanSerialDevices(const std::string& sysfsRoot) {
  const std::string folder = sysfsRoot + "/class/tty";
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) throw std::system_error(errno, std::generic_category(), "cannot read " + folder);
  std::vector<std::string> names;
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (IsSerialDevice(folder, name)) names.push_back(name);
  }
  const int err = errno;
  ::closedir(dir);
  if (err != 0) throw std::system_error(err, std::generic_category(), "cannot read " + folder);
  return names;
}

}  // namespace comm
