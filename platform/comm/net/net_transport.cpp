/*
 * Does the socket input and output that the network transports build on: one recv() or send() a
 * call, repeated when a signal interrupts it, its outcome turned into an IoStatus. Read copies
 * what ReadPlain yields into the core's items. Failures other than an empty or full socket pass
 * through HungUp, which keeps the errno for LossErrno.
 */
#include "comm/net/net_transport.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace comm::detail {

NetTransport::~NetTransport() { close(fd_); }

IoStatus NetTransport::Read(std::vector<InputItem>& out, std::size_t max, DWORD& lineErrors, DWORD& error) {
  const std::uint8_t* bytes = nullptr;
  std::size_t got = 0;
  const IoStatus status = ReadPlain(max, bytes, got, lineErrors, error);
  for (std::size_t i = 0; i < got; ++i) out.push_back(InputItem{bytes[i], InputItem::kData});
  return status;
}

IoStatus NetTransport::Receive(std::size_t max, std::size_t& got) {
  got = 0;
  const std::size_t want = std::min(max, kReceiveChunk);
  // recv() with a length of 0 returns 0, which would pass for the peer's end of the stream below.
  if (want == 0) return IoStatus::kOk;
  // Grows only, so bytes past `got` are leftovers of earlier reads.
  if (in_.size() < want) in_.resize(want);
  ssize_t n;
  do n = recv(fd_, in_.data(), want, 0);
  while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    emptied_ = true;
    return IoStatus::kWouldBlock;
  }
  // 0 is the peer's end of the stream; any error a connection that is gone.
  if (n <= 0) return HungUp(n < 0 ? errno : ECONNRESET);
  got = static_cast<std::size_t>(n);
  // 100 bytes for a `want` of 4096 mean the socket ran dry; a full 4096 may have more behind them.
  emptied_ = got < want;
  return IoStatus::kOk;
}

IoStatus NetTransport::Send(const std::uint8_t* data, std::size_t count, std::size_t& sent) {
  sent = 0;
  if (count == 0) return IoStatus::kOk;
  ssize_t n;
  // MSG_NOSIGNAL: a peer that went away is a lost device, not a SIGPIPE.
  do n = send(fd_, data, count, MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
  if (n >= 0) {
    sent = static_cast<std::size_t>(n);
    return IoStatus::kOk;
  }
  // A full socket is no error: `sent` stays 0 and the caller still has its bytes to offer again.
  return errno == EAGAIN || errno == EWOULDBLOCK ? IoStatus::kOk : HungUp(errno);
}

IoStatus NetTransport::HungUp(int err) {
  lossErrno_ = err;
  return IoStatus::kHangUp;
}

std::size_t NetTransport::Unread() const {
  int unread = 0;
  return ioctl(fd_, FIONREAD, &unread) == 0 && unread > 0 ? static_cast<std::size_t>(unread) : 0;
}

}  // namespace comm::detail
