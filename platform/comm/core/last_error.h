// The thread's last error, and errno turned into it in one table.
#pragma once

#include "comm/comm.h"

namespace comm::detail {

// The original platform's error number for an errno value.
DWORD ErrorFromErrno(int err);
// Sets the last error from errno `err` (kept beside it for LastErrorText).
void SetLastErrorFromErrno(int err);
// The same for a resolver's EAI_* code (getaddrinfo's result; EAI_SYSTEM is
// the errno's to tell).
DWORD ErrorFromResolver(int eai);
// Sets the last error from an EAI_* code, kept in the errno's place (it is
// negative, so never taken for an errno) for LastErrorText.
void SetLastErrorFromResolver(int eai);
// Sets the last error and remembers the errno it came from (0 for none).
void SetLastErrorWithErrno(DWORD error, int err);

}  // namespace comm::detail
