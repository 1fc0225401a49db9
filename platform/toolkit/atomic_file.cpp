#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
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
  // Closes now and reports the error a delayed write may only show here.
  int Close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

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

std::string TempName(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  return target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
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

  std::string temp;
  int fdNumber = -1;
  for (int attempt = 0; attempt < 100 && fdNumber < 0; ++attempt) {
    temp = TempName(target);
    fdNumber = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fdNumber < 0 && errno != EEXIST) ThrowErrno(errno, "cannot create a file beside " + target);
  }
  if (fdNumber < 0) ThrowErrno(EEXIST, "cannot create a file beside " + target);
  Fd fd(fdNumber);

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
  if (const int closeErr = fd.Close(); err == 0) err = closeErr;
  if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    ThrowErrno(err, "cannot write " + target);
  }
  // Makes the rename itself durable; the content is already safe either way.
  Fd folder(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
}

}  // namespace toolkit
