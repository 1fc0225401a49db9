// The cable between the two ends of a virtual pair: bytes in flight each way
// (held there while the receiver's queue is full, like a driver's buffer) and
// the line levels. A receiver's transport drains its incoming side.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "transport.h"

namespace comm::detail {

class VirtualWire {
 public:
  // Bytes each direction holds before the sender's output waits.
  static constexpr std::size_t kInFlight = 4096;

  // ERROR_SUCCESS, or ERROR_ACCESS_DENIED when the end is open already.
  DWORD Open(int side);
  void Close(int side);
  void SetListener(int side, TransportListener* listener);

  IoStatus Read(int side, std::vector<InputItem>& out, std::size_t max, DWORD& lineErrors);
  IoStatus Write(int side, const std::uint8_t* data, std::size_t count, std::size_t& accepted);
  std::size_t IncomingCount(int side);
  DWORD ModemStatus(int side);
  DWORD Escape(int side, DWORD function);
  void DiscardIncoming(int side);
  void SetCtsFlow(int side, bool on);

  // Test controls, as the hardware of end `side` would do them.
  void PulseRing(int side);
  void SendToFar(int side, InputItem item);
  void InjectLineErrors(int side, DWORD errors);
  void SetCarrier(int side, bool on);
  void HoldTransmitter(int side, bool hold);

 private:
  struct End {
    bool open = false;
    TransportListener* listener = nullptr;
    bool dtr = false;
    bool rts = false;
    std::optional<bool> carrier;  // forced DCD level
    bool holdTransmitter = false;
    bool ctsFlow = false;
    bool writerWaiting = false;  // this end's output found the far side full
    std::deque<InputItem> incoming;
    DWORD lineErrors = 0;
  };
  static int Far(int side) { return 1 - side; }
  bool Dcd(int side) const;
  void Deliver(int toSide, InputItem item);
  void SetLine(int side, bool& line, bool on, DWORD farEvents);

  std::mutex mutex_;
  End ends_[2];
};

class VirtualTransport : public Transport {
 public:
  VirtualTransport(std::shared_ptr<VirtualWire> wire, int side) : wire_(std::move(wire)), side_(side) {}
  ~VirtualTransport() override { wire_->Close(side_); }

  int Fd() const override { return -1; }
  void Start(TransportListener* listener) override { wire_->SetListener(side_, listener); }
  void Stop() override { wire_->SetListener(side_, nullptr); }
  DWORD Configure(const DCB& dcb) override;
  IoStatus Read(std::vector<InputItem>& out, std::size_t max, DWORD& lineErrors, DWORD& error) override;
  IoStatus Write(const std::uint8_t* data, std::size_t count, std::size_t& accepted, DWORD& error) override;
  std::size_t DriverInputCount() override { return wire_->IncomingCount(side_); }
  std::size_t DriverOutputCount() override { return 0; }
  bool TxEmptyNeedsPolling() const override { return false; }
  DWORD ModemStatus(DWORD& status) override;
  DWORD Escape(DWORD function) override { return wire_->Escape(side_, function); }
  void DiscardDriverBuffers(bool output, bool input) override;

 private:
  std::shared_ptr<VirtualWire> wire_;
  int side_;
};

}  // namespace comm::detail
