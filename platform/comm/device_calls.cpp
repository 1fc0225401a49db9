// Device functions of the public API (filled in with the device core).
#include "comm.h"

namespace comm {
namespace {
BOOL NoDevice() { return SetLastError(ERROR_INVALID_HANDLE), false; }
}  // namespace

HANDLE CreateFile(const std::string&) { return SetLastError(ERROR_FILE_NOT_FOUND), INVALID_HANDLE_VALUE; }
BOOL SetupComm(HANDLE, DWORD, DWORD) { return NoDevice(); }
BOOL SetCommState(HANDLE, const DCB*) { return NoDevice(); }
BOOL GetCommState(HANDLE, DCB*) { return NoDevice(); }
BOOL SetCommTimeouts(HANDLE, const COMMTIMEOUTS*) { return NoDevice(); }
BOOL GetCommTimeouts(HANDLE, COMMTIMEOUTS*) { return NoDevice(); }
BOOL SetCommMask(HANDLE, DWORD) { return NoDevice(); }
BOOL GetCommMask(HANDLE, DWORD*) { return NoDevice(); }
BOOL WaitCommEvent(HANDLE, DWORD*, OVERLAPPED*) { return NoDevice(); }
BOOL ReadFile(HANDLE, void*, DWORD, DWORD*, OVERLAPPED*) { return NoDevice(); }
BOOL WriteFile(HANDLE, const void*, DWORD, DWORD*, OVERLAPPED*) { return NoDevice(); }
BOOL GetOverlappedResult(HANDLE, OVERLAPPED*, DWORD*, BOOL) { return NoDevice(); }
BOOL ClearCommError(HANDLE, DWORD*, COMSTAT*) { return NoDevice(); }
BOOL GetCommModemStatus(HANDLE, DWORD*) { return NoDevice(); }
BOOL EscapeCommFunction(HANDLE, DWORD) { return NoDevice(); }
BOOL PurgeComm(HANDLE, DWORD) { return NoDevice(); }

}  // namespace comm
