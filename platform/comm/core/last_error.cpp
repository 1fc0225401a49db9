/*
 * Keeps two values for each thread, the last error and the system code it came from, and
 * translates system codes into last errors. Failures enter through SetLastErrorFromErrno or
 * SetLastErrorFromResolver, which map the code with a switch and store both values. LastErrorText
 * later describes the kept code, which tells more than the mapped error where several codes share
 * one. Both values are thread-local, so they must be read on the thread that set them.
 */
#include "comm/core/last_error.h"

#include <netdb.h>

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
  // Clears the kept code too, or LastErrorText would go on describing an earlier failure.
  tLastErrno = 0;
}

int GetLastErrno() { return tLastErrno; }

std::string LastErrorText() { return SystemErrorText(tLastErrno); }

std::string SystemErrorText(int code) {
  if (code == 0) return {};
  // errno values are positive and the resolver's EAI_* codes negative.
  if (code < 0) return gai_strerror(code);
  char buf[256];
  // The GNU strerror_r returns the text, which may be a static string outside `buf`, so its result
  // is used and not `buf`; the returned string is a copy.
  return strerror_r(code, buf, sizeof buf);
}

namespace detail {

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
    // On Linux EAGAIN has this same value, so a case of its own would not compile.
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
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return ERROR_GEN_FAILURE;
  }
}

DWORD ErrorFromResolver(int eai) {
  switch (eai) {
    case 0: return ERROR_SUCCESS;
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_ADDRFAMILY: return WSAHOST_NOT_FOUND;
    case EAI_AGAIN: return WSATRY_AGAIN;
    case EAI_FAIL: return WSANO_RECOVERY;
    case EAI_SERVICE: return WSATYPE_NOT_FOUND;
    case EAI_FAMILY: return WSAEAFNOSUPPORT;
    case EAI_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    // EAI_SYSTEM ends here too: its cause is in errno, not in this code.
    default: return ERROR_GEN_FAILURE;
  }
}

void SetLastErrorFromResolver(int eai) { SetLastErrorWithErrno(ErrorFromResolver(eai), eai); }

void SetLastErrorFromErrno(int err) { SetLastErrorWithErrno(ErrorFromErrno(err), err); }

void SetLastErrorWithErrno(DWORD error, int err) {
  tLastError = error;
  tLastErrno = err;
}

}  // namespace detail
}  // namespace comm
