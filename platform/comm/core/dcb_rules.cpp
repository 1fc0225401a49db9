#include "comm/core/dcb_rules.h"

namespace comm::detail {

DWORD CheckDcb(const DCB& dcb) {
  const bool valid = dcb.BaudRate != 0 &&  // B0 would hang the line up
                     DtrControl(dcb) != 3 && dcb.ByteSize >= 5 && dcb.ByteSize <= 8 && dcb.Parity <= SPACEPARITY &&
                     dcb.StopBits <= TWOSTOPBITS &&
                     // 1.5 stop bits only with 5 data bits, 2 stop bits never with 5.
                     (dcb.StopBits != ONE5STOPBITS || dcb.ByteSize == 5) &&
                     (dcb.StopBits != TWOSTOPBITS || dcb.ByteSize != 5) &&
                     (!(dcb.Flags & (DCB_fOutX | DCB_fInX)) || dcb.XonChar != dcb.XoffChar);
  return valid ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

DWORD DtrControl(const DCB& dcb) { return (dcb.Flags & DCB_fDtrControlMask) >> DCB_fDtrControlShift; }
DWORD RtsControl(const DCB& dcb) { return (dcb.Flags & DCB_fRtsControlMask) >> DCB_fRtsControlShift; }

}  // namespace comm::detail
