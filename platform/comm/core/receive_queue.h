// The device's receive queue and the rules applied to each item as it enters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "comm/comm.h"
#include "comm/core/transport.h"

namespace comm::detail {

// What the items given to Accept() asked of the device.
struct ReceiveOutcome {
  DWORD events = 0;  // EV_* raised
  DWORD errors = 0;  // CE_* raised
  // XON/XOFF received under output XON/XOFF: +1 go, -1 stop, 0 nothing (last one wins).
  int outputFlow = 0;
};

class ReceiveQueue {
 public:
  static constexpr std::size_t kDefaultSize = 4096;

  void Resize(std::size_t capacity) { capacity_ = capacity; }
  std::size_t Capacity() const { return capacity_; }
  std::size_t Size() const { return end_ - begin_; }
  std::size_t Room() const { return Size() < capacity_ ? capacity_ - Size() : 0; }

  // Applies the receive rules of `dcb` to one item. With `discard` the byte is
  // dropped (DSR sensitivity) but errors still count.
  void Accept(const InputItem& item, const DCB& dcb, bool discard, ReceiveOutcome& outcome);
  // The same for `count` items in order, runs of plain bytes in one go. The
  // first `directRoom` accepted bytes go to `direct` (a waiting read's
  // buffer; only while the queue is empty, so order is kept), the rest into
  // the queue. Returns how many went to `direct`.
  std::size_t Accept(const InputItem* items, std::size_t count, const DCB& dcb, bool discard,
                     ReceiveOutcome& outcome, std::uint8_t* direct = nullptr, std::size_t directRoom = 0);
  // The same for plain bytes (no marks).
  std::size_t Accept(const std::uint8_t* bytes, std::size_t count, const DCB& dcb, bool discard,
                     ReceiveOutcome& outcome, std::uint8_t* direct = nullptr, std::size_t directRoom = 0);
  std::size_t Take(std::uint8_t* destination, std::size_t max);
  void Clear() { begin_ = end_ = 0; }

 private:
  // Stores accepted bytes: into `direct` while it has room, then the queue.
  struct Sink {
    std::uint8_t* direct = nullptr;
    std::size_t room = 0;
    std::size_t used = 0;
  };
  void AcceptOne(const InputItem& item, const DCB& dcb, bool discard, ReceiveOutcome& outcome, Sink& sink);
  void Store(const std::uint8_t* bytes, std::size_t n, ReceiveOutcome& outcome, Sink& sink);

  // Queued bytes are bytes_[begin_, end_): one block, so that entering and
  // taking are single copies; the front moves up as bytes are taken and the
  // rest moves down only when the end has no room left.
  std::vector<std::uint8_t> bytes_;
  std::size_t begin_ = 0, end_ = 0;
  std::size_t capacity_ = kDefaultSize;
};

}  // namespace comm::detail
