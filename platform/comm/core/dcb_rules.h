// Device-control settings every device refuses alike.
#pragma once

#include "comm/comm.h"

namespace comm::detail {

// ERROR_SUCCESS or ERROR_INVALID_PARAMETER: the one check of a block, made
// before any transport sees it.
DWORD CheckDcb(const DCB& dcb);

DWORD DtrControl(const DCB& dcb);
DWORD RtsControl(const DCB& dcb);

}  // namespace comm::detail
