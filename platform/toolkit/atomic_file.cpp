#include "atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

namespace toolkit {
namespace {

[[noreturn]] void ThrowErrno(int err, const std::string& what) {
  throw std::system_error(err, std::generic_category(), what);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a write lands in: a symbolic link's target, resolved all the way.
std::string WriteTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  // A dangling link: create the file it names.
  std::string target(PATH_MAX, '\0');
  const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  if (n <= 0) return path;
  target.resize(static_cast<size_t>(n));
  return target.front() == '/' ? target : FolderOf(path) + "/" + target;
}

// Temporary files are named "<file>.save-" and 16 hex digits; the next
// replace of the same file removes those that no live writer holds (a writer
// holds its temporary file locked from the moment it has a name), so a
// process killed at the wrong moment leaves at most one behind, for a while.
constexpr std::string_view kTempMark = ".save-";
constexpr size_t kTempDigits = 16;

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string TempName(const std::string& target) {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t random = 0;
  if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random)
    random = (static_cast<std::uint64_t>(::getpid()) << 32) ^ static_cast<std::uint64_t>(::time(nullptr));
  random ^= counter++ * 0x9E3779B97F4A7C15ull;
  char digits[kTempDigits + 1];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random));
  return target + std::string(kTempMark) + digits;
}

bool IsTempNameOf(std::string_view name, std::string_view base) {
  if (name.size() != base.size() + kTempMark.size() + kTempDigits || !name.starts_with(base)) return false;
  name.remove_prefix(base.size());
  if (!name.starts_with(kTempMark)) return false;
  name.remove_prefix(kTempMark.size());
  return name.find_first_not_of("0123456789abcdef") == name.npos;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `path` still names the file open as `fd`.
bool StillNamed(const std::string& path, int fd) {
  struct stat named {}, open {};
  return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &open) == 0 && SameFile(named, open);
}

// Removes the temporary files of `target` that were left by writers that died
// before their rename. One still being written is locked and stays.
void RemoveLeftovers(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string base = BaseName(target);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTempNameOf(entry->d_name, base)) continue;
    const std::string path = folder + "/" + entry->d_name;
    Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && StillNamed(path, fd.get())) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

// A new file beside `target`, locked, with no name yet where the file system
// allows (then a crash leaves nothing behind), else under a temporary name.
// `temp` is empty while the file has no name.
int CreateTemp(const std::string& target, std::string& temp) {
  temp.clear();
  const int unnamed = ::open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (unnamed >= 0) {
    ::flock(unnamed, LOCK_EX);
    return unnamed;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TempName(target);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      ThrowErrno(errno, "cannot create a file beside " + target);
    }
    // Another writer's clean-up may take the name before the lock is held.
    if (::flock(fd, LOCK_EX) == 0 && StillNamed(temp, fd)) return fd;
    ::close(fd);
  }
  ThrowErrno(EEXIST, "cannot create a file beside " + target);
}

// Gives the unnamed file `fd` a temporary name beside `target`.
int LinkTemp(int fd, const std::string& target, std::string& temp) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TempName(target);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    // Without /proc, the direct form (which needs more privilege).
    if (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != EEXIST) {
      const int err = errno;
      temp.clear();
      return err;
    }
  }
  temp.clear();
  return EEXIST;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& content, size_t maxSize) {
  // Non-blocking so that a FIFO in the file's place cannot stall the open.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT) return false;
    ThrowErrno(errno, "cannot open " + path);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) ThrowErrno(errno, "cannot stat " + path);
  if (!S_ISREG(st.st_mode)) ThrowErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path + " is not a regular file");
  content.clear();
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(errno, "cannot read " + path);
    }
    if (n == 0) return true;
    if (content.size() + static_cast<size_t>(n) > maxSize) ThrowErrno(EFBIG, path + " is too large");
    content.append(buf, static_cast<size_t>(n));
  }
}

void ReplaceFileContent(const std::string& path, std::string_view content) {
  if (path.empty()) ThrowErrno(ENOENT, "no file name");
  const std::string target = WriteTarget(path);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) ThrowErrno(errno, "cannot reach " + target);
  if (exists) {
    if (!S_ISREG(old.st_mode)) ThrowErrno(S_ISDIR(old.st_mode) ? EISDIR : EINVAL, target + " is not a regular file");
    // Root passes every access check, so the mode bits decide for it.
    if ((old.st_mode & 0222) == 0) ThrowErrno(EACCES, target + " is read-only");
    if (::access(target.c_str(), W_OK) != 0) ThrowErrno(errno, "cannot write " + target);
  }

  RemoveLeftovers(target);
  std::string temp;
  Fd fd(CreateTemp(target, temp));

  int err = 0;
  if (exists) {
    if (::fchmod(fd.get(), old.st_mode & 07777) != 0) err = errno;
    // Keeping another user's ownership works only for root; not fatal elsewhere.
    struct stat now {};
    if (err == 0 && ::fstat(fd.get(), &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid))
      (void)!::fchown(fd.get(), old.st_uid, old.st_gid);
  }
  if (err == 0) err = WriteAll(fd.get(), content);
  if (err == 0 && ::fsync(fd.get()) != 0) err = errno;
  if (err == 0 && temp.empty()) err = LinkTemp(fd.get(), target, temp);
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    if (!temp.empty()) ::unlink(temp.c_str());
    ThrowErrno(err, "cannot write " + target);
  }
  // The lock goes with the descriptor, at the end, once the temporary name is
  // gone; fsync has reported any write error a close could. This makes the
  // rename itself durable; the content is already safe either way.
  Fd folder(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
}

}  // namespace toolkit
