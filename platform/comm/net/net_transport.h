// What the two network transports share: a connected TCP socket that the
// device core polls like a tty, read as plain bytes (no marks: line errors
// come as notices, if at all).
//
//  operation             socket://                        rfc2217://
//  Read                  recv()                           recv(), Telnet undone in place
//  Write                 send()                           send(), 0xFF doubled
//  Configure             kept by the core only            SET-* and the answers awaited
//  ModemStatus, Escape   absent, as on a pty              NOTIFY-MODEMSTATE, SET-CONTROL
//  DiscardDriverBuffers  what the socket holds dropped    PURGE-DATA, and as socket://
//  lost                  the peer closed or reset it, or  as socket://
//                        went silent (silent_peer.h)
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <vector>

#include "comm/core/transport.h"

namespace comm::detail {

class NetTransport : public Transport {
 public:
  explicit NetTransport(int fd) : fd_(fd) {}
  ~NetTransport() override;
  NetTransport(const NetTransport&) = delete;
  NetTransport& operator=(const NetTransport&) = delete;

  int Fd() const override { return fd_; }
  // No helper thread: the core's pumper reads everything, notices included.
  void Start(TransportListener* listener) override { listener_ = listener; }
  void Stop() override {}
  bool PlainInput() const override { return true; }
  IoStatus Read(std::vector<InputItem>& out, std::size_t max, DWORD& lineErrors, DWORD& error) override;
  bool LastReadEmptiedDriver() const override { return emptied_; }
  // Bytes the socket has taken are gone, as a pty's are.
  bool TxEmptyNeedsPolling() const override { return false; }
  // A server that closed the connection ends it as a reset one does.
  int LossErrno() const override { return lossErrno_; }

 protected:
  using Clock = std::chrono::steady_clock;

  // One recv() of up to `max` bytes into in_: kOk with `got` > 0, kWouldBlock,
  // or kHangUp once the peer closed or reset the connection.
  IoStatus Receive(std::size_t max, std::size_t& got);
  // One send(): kOk with `sent` (0 when the socket is full) or kHangUp.
  IoStatus Send(const std::uint8_t* data, std::size_t count, std::size_t& sent);
  // Bytes received and not read yet.
  std::size_t Unread() const;

  // The most one Receive takes; the core asks again while more is there.
  static constexpr std::size_t kReceiveChunk = 256 * 1024;

  TransportListener* listener_ = nullptr;
  std::vector<std::uint8_t> in_;  // what the last Receive got
  bool emptied_ = true;           // ... and it left the socket empty

 private:
  IoStatus HungUp(int err);

  int fd_;
  int lossErrno_ = ECONNRESET;
};

}  // namespace comm::detail
