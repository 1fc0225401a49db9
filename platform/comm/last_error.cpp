/*
 * Keeps an error code and the errno behind it for each thread, and translates errno values into
 * codes. SetLastError clears the errno, while the detail setters store both, so LastErrorText is
 * empty after a failure that had no errno.
 */
#include "detail/last_error.h"

#include <cerrno>
#include <cstring>

namespace comm {
namespace {
thread_local DWORD tLastError = ERROR_SUCCESS;
thread_local int tLastErrno = 0;
}  // namespace

DWORD GetLastError() { return tLastError; }

void SetLastError(DWORD error) {
  tLastError = error;
  tLastErrno = 0;
}

int GetLastErrno() { return tLastErrno; }

std::string LastErrorText() {
  if (tLastErrno == 0) return {};
  char buf[256];
  // This is the GNU strerror_r, which returns the text and may leave `buf` unused; the return
  // value is copied into the string before `buf` goes away.
  return strerror_r(tLastErrno, buf, sizeof buf);
}

namespace detail {

// Several errnos share a code: EBUSY and EACCES both give ERROR_ACCESS_DENIED, and only the stored
// errno tells them apart.
DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT:
    case ENXIO:
    case ENODEV: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return 4;  // ERROR_TOO_MANY_OPEN_FILES
    case EINVAL:
    case ENOTTY: return ERROR_INVALID_PARAMETER;
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case ENAMETOOLONG: return 206;  // ERROR_FILENAME_EXCED_RANGE
    case ENOSPC: return 112;        // ERROR_DISK_FULL
    case ECANCELED:
    case EINTR: return ERROR_OPERATION_ABORTED;
    case EIO: return ERROR_IO_DEVICE;
    case ESHUTDOWN:
    case EPIPE: return ERROR_DEVICE_NOT_CONNECTED;
    default: return ERROR_GEN_FAILURE;
  }
}

void SetLastErrorFromErrno(int err) { SetLastErrorWithErrno(ErrorFromErrno(err), err); }

void SetLastErrorWithErrno(DWORD error, int err) {
  tLastError = error;
  tLastErrno = err;
}

}  // namespace detail
}  // namespace comm
