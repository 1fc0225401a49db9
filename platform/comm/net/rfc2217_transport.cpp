#include "comm/net/rfc2217_transport.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include "comm/net/connect.h"
#include "comm/net/net_transport.h"
#include "comm/rfc2217/client.h"
#include "comm/rfc2217/telnet_wire.h"

namespace comm::detail {
namespace {

// Data that comes while an answer is awaited is kept for the core up to
// this; beyond it the socket is left unread and TCP holds the server.
constexpr std::size_t kHeldLimit = 1 << 20;
// Commands queued for a socket that has no room, before one waits.
constexpr std::size_t kOwedLimit = 4096;
// Data escaped and handed to one send().
constexpr std::size_t kSendChunk = 64 * 1024;
constexpr DWORD kLineEvents = EV_CTS | EV_DSR | EV_RING | EV_RLSD;

// How many of `raw`'s `count` bytes went out when `sent` bytes of their
// escaped form did. A 0xFF of which only the first half went out counts as
// sent, and `split` says that its second half is owed.
std::size_t RawBytesSent(const std::uint8_t* raw, std::size_t count, std::size_t sent, bool& split) {
  split = false;
  std::size_t i = 0, wire = 0;
  while (wire < sent) {
    const void* iac = std::memchr(raw + i, telnet::kIac, count - i);
    const std::size_t run =
        iac ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(iac) - (raw + i)) : count - i;
    if (wire + run >= sent) return i + (sent - wire);
    wire += run;
    i += run;
    split = wire + 1 == sent;
    wire += 2;
    ++i;
  }
  return i;
}

class Rfc2217Transport final : public NetTransport {
 public:
  Rfc2217Transport(int fd, std::chrono::milliseconds answerBound) : NetTransport(fd), answerBound_(answerBound) {}

  int Negotiate(Clock::time_point deadline) {
    client_.Open(owed_);
    const bool ended = Await([this] { return client_.Negotiation() != NegotiationStatus::kPending; }, deadline);
    if (lost_) return ECONNRESET;
    if (!ended) return ETIMEDOUT;
    if (client_.Negotiation() == NegotiationStatus::kRefused) return EPROTONOSUPPORT;
    Rfc2217Port::RequestNotifications(owed_);
    return Flush() == IoStatus::kHangUp ? ECONNRESET : 0;
  }

  void Start(TransportListener* listener) override {
    NetTransport::Start(listener);
    if (HeldCount() > 0) listener->InputReady();  // data that came with the negotiation
  }

  DWORD Configure(const DCB& dcb) override {
    const std::optional<LineRequest> line = LineRequestOf(dcb);
    if (!line) return ERROR_INVALID_PARAMETER;
    // The component sets the whole block for any property: what the server
    // acknowledged already costs no round trip.
    if (line == applied_) return ERROR_SUCCESS;
    applied_.reset();
    const Clock::time_point deadline = Clock::now() + answerBound_;
    std::vector<std::uint8_t> request;
    client_.Port().RequestLine(*line, request);
    if (DWORD e = SendCommands(request, deadline)) return e;
    Await([this] { return client_.Port().LineAnswered(); }, deadline);
    if (lost_) return ERROR_DEVICE_NOT_CONNECTED;
    // ser2net 4.3 never answers a stop size its device cannot take;
    // pyserial's server answers a data size it refuses with its own.
    if (!client_.Port().LineAsAsked()) return ERROR_INVALID_PARAMETER;
    applied_ = line;
    return ERROR_SUCCESS;
  }

  void ReadBack(DCB& dcb) const override { client_.Port().ReadBack(dcb); }

  IoStatus ReadPlain(std::size_t max, const std::uint8_t*& bytes, std::size_t& got, DWORD& lineErrors,
                     DWORD&) override {
    got = 0;
    if (HeldCount() > 0) {
      got = std::min(max, HeldCount());
      bytes = held_.data() + heldAt_;
      heldAt_ += got;
      emptied_ = false;
    } else {
      held_.clear();
      heldAt_ = 0;
      if (lost_) return IoStatus::kHangUp;
      std::size_t raw = 0;
      // The answers owed go out with every read.
      if (Flush() == IoStatus::kHangUp || Receive(max, raw) == IoStatus::kHangUp) return Lose();
      got = Decode(raw);
      bytes = in_.data();
      if (Flush() == IoStatus::kHangUp) return Lose();
    }
    lineErrors |= std::exchange(lineErrors_, 0);
    // Notices only: the poll finds the rest, if more came.
    return got > 0 ? IoStatus::kOk : IoStatus::kWouldBlock;
  }

  IoStatus Write(const std::uint8_t* data, std::size_t count, std::size_t& accepted, DWORD&) override {
    accepted = 0;
    if (lost_ || Flush() == IoStatus::kHangUp) return Lose();
    // Commands and answers go first; output waits while the server holds it.
    if (!owed_.empty() || client_.Port().OutputSuspended()) return IoStatus::kOk;
    while (accepted < count) {
      const std::uint8_t* raw = data + accepted;
      const std::size_t chunk = std::min(count - accepted, kSendChunk);
      const bool plain = std::memchr(raw, telnet::kIac, chunk) == nullptr;
      if (!plain) {
        escaped_.clear();
        telnet::AppendEscaped(escaped_, std::span(raw, chunk));
      }
      const std::uint8_t* wire = plain ? raw : escaped_.data();
      const std::size_t size = plain ? chunk : escaped_.size();
      std::size_t sent = 0;
      if (Send(wire, size, sent) == IoStatus::kHangUp) return Lose();
      bool split = false;
      accepted += plain ? sent : RawBytesSent(raw, chunk, sent, split);
      // Nothing may come between the two halves of a doubled 0xFF.
      if (split) owed_.push_back(telnet::kIac);
      if (sent < size) break;
    }
    return IoStatus::kOk;
  }

  bool OutputHeld() const override { return client_.Port().OutputSuspended(); }

  std::size_t DriverInputCount() override { return HeldCount() + Unread(); }

  // What is owed (half a 0xFF, a command) is sent from here when the core
  // looks, since nothing else may be written to send it.
  std::size_t DriverOutputCount() override {
    if (!lost_ && Flush() == IoStatus::kHangUp) Lose();
    return owed_.size();
  }
  bool TxEmptyNeedsPolling() const override { return !owed_.empty(); }

  DWORD ModemStatus(DWORD& status) override {
    status = client_.Port().ModemStatus();
    return ERROR_SUCCESS;
  }

  DWORD Escape(DWORD function) override {
    const std::optional<rfc2217::Control> control = ControlOf(function);
    if (!control) return ERROR_INVALID_PARAMETER;
    std::vector<std::uint8_t> command;
    client_.Port().RequestControl(*control, command);
    return SendCommands(command, Clock::now() + answerBound_);
  }

  void DiscardDriverBuffers(bool output, bool input) override {
    std::vector<std::uint8_t> command;
    Rfc2217Port::RequestPurge(output, input, command);
    if (SendCommands(command, Clock::now() + answerBound_) != ERROR_SUCCESS || !input) return;
    held_.clear();
    heldAt_ = 0;
    // What the socket holds now is the server's purged input; its notices
    // still count.
    std::size_t left = Unread(), got = 0;
    while (left > 0) {
      if (Receive(left, got) != IoStatus::kOk) break;
      Decode(got);
      left -= std::min(got, left);
    }
  }

 private:
  std::size_t HeldCount() const { return held_.size() - heldAt_; }

  // A loss met here is told to the core once, wherever it was met.
  IoStatus Lose() {
    if (!lost_ && listener_) listener_->DeviceLost();
    lost_ = true;
    return IoStatus::kHangUp;
  }

  // Reads `size` bytes of in_ in place: the data's length. Notices go to the
  // listener (line changes) and to lineErrors_.
  std::size_t Decode(std::size_t size) {
    if (size == 0) return 0;
    PortChanges changes;
    const std::size_t data = client_.Receive(std::span(in_.data(), size), changes);
    lineErrors_ |= changes.lineErrors;
    if (const DWORD lines = changes.events & kLineEvents; lines && listener_) listener_->LinesChanged(lines);
    return data;
  }

  // Sends what is owed, as far as the socket takes it. The negotiation's
  // answers are taken only once the rest is out, so that what a flooding
  // server is owed stays one answer per option and side.
  IoStatus Flush() {
    for (;;) {
      if (owed_.empty() && client_.HasAnswers()) client_.TakeAnswers(owed_);
      if (owed_.empty()) return IoStatus::kOk;
      std::size_t sent = 0;
      if (Send(owed_.data(), owed_.size(), sent) == IoStatus::kHangUp) return IoStatus::kHangUp;
      owed_.erase(owed_.begin(), owed_.begin() + static_cast<std::ptrdiff_t>(sent));
      if (!owed_.empty()) return IoStatus::kOk;  // the socket is full
    }
  }

  // Reads what the socket has into held_ (up to kHeldLimit), for the core.
  bool ReceiveToHold() {
    if (HeldCount() >= kHeldLimit) return true;
    if (heldAt_ > 0) {
      held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(heldAt_));
      heldAt_ = 0;
    }
    std::size_t got = 0;
    if (Receive(kHeldLimit - held_.size(), got) == IoStatus::kHangUp) return false;
    const std::size_t data = Decode(got);
    if (data == 0) return true;
    held_.insert(held_.end(), in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(data));
    if (listener_) listener_->InputReady();
    return true;
  }

  // Reads and sends until `done` holds or the deadline passes (false then,
  // and on a loss).
  bool Await(const std::function<bool()>& done, Clock::time_point deadline) {
    for (;;) {
      if (lost_) return false;
      if (Flush() == IoStatus::kHangUp) {
        Lose();
        return false;
      }
      if (done()) return true;
      const bool room = HeldCount() < kHeldLimit;
      const short events = static_cast<short>((room ? POLLIN : 0) | (owed_.empty() ? 0 : POLLOUT));
      const short ready = PollWithin(Fd(), events, deadline);
      if (ready == 0) return false;
      // A hang-up behind held_ is the core's to meet once it read what came before.
      if (!room && (ready & (POLLHUP | POLLERR))) return false;
      if (!ReceiveToHold()) {
        Lose();
        return false;
      }
    }
  }

  // `commands` queue behind what is owed up to kOwedLimit, costing no wait;
  // beyond it they wait for the server to take what it is owed, so that
  // nothing piles up behind a server that stopped reading.
  DWORD SendCommands(const std::vector<std::uint8_t>& commands, Clock::time_point deadline) {
    if (!Await([&] { return owed_.size() + commands.size() <= kOwedLimit; }, deadline))
      return lost_ ? ERROR_DEVICE_NOT_CONNECTED : WSAETIMEDOUT;
    owed_.insert(owed_.end(), commands.begin(), commands.end());
    if (Flush() == IoStatus::kHangUp) {
      Lose();
      return ERROR_DEVICE_NOT_CONNECTED;
    }
    return ERROR_SUCCESS;
  }

  std::chrono::milliseconds answerBound_;
  Rfc2217Client client_;
  // Data read while awaiting an answer, not taken by the core yet.
  std::vector<std::uint8_t> held_;
  std::size_t heldAt_ = 0;
  // Bytes owed to the server before any more data: the second half of a
  // doubled 0xFF, commands, negotiation answers.
  std::vector<std::uint8_t> owed_;
  std::vector<std::uint8_t> escaped_;
  DWORD lineErrors_ = 0;  // from line-state notices, for the next read
  bool lost_ = false;
  std::optional<LineRequest> applied_;  // the line the server acknowledged as asked
};

}  // namespace

std::unique_ptr<Transport> OpenRfc2217Transport(int fd, std::chrono::steady_clock::time_point deadline,
                                                std::chrono::milliseconds answerBound, int& err) {
  auto transport = std::make_unique<Rfc2217Transport>(fd, answerBound);
  err = transport->Negotiate(deadline);
  if (err != 0) return nullptr;
  return transport;
}

}  // namespace comm::detail
