// The cable between the two ends of a virtual pair: bytes in flight each way
// (held there while the receiver's queue is full, like a driver's buffer) and
// the line levels. A receiver's transport drains its incoming side.
//
// An end can be unplugged and plugged back, as a USB adapter is pulled and
// plugged in again. Each open of an end is a generation: a transport opened
// before the end was plugged back belongs to the device that went away and
// only ever sees it gone, whatever the new device does.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "comm/core/transport.h"

namespace comm::detail {

class VirtualWire {
 public:
  // Bytes each direction holds before the sender's output waits.
  static constexpr std::size_t kInFlight = 4096;

  // ERROR_SUCCESS with the open's generation, ERROR_ACCESS_DENIED when the
  // end is open already, ERROR_FILE_NOT_FOUND while it is unplugged.
  DWORD Open(int side, unsigned& generation);

  // The calls of the transport of one open (`generation`). Those of a
  // transport whose device was unplugged report the loss (or nothing).
  void Close(int side, unsigned generation);
  void SetListener(int side, unsigned generation, TransportListener* listener);
  IoStatus Read(int side, unsigned generation, std::vector<InputItem>& out, std::size_t max, DWORD& lineErrors);
  IoStatus Write(int side, unsigned generation, const std::uint8_t* data, std::size_t count, std::size_t& accepted);
  std::size_t IncomingCount(int side, unsigned generation);
  DWORD ModemStatus(int side, unsigned generation);
  DWORD Escape(int side, unsigned generation, DWORD function);
  void DiscardIncoming(int side, unsigned generation);
  void SetCtsFlow(int side, unsigned generation, bool on);

  // The end's device goes away: an open end loses it (its listener is told,
  // what it received stays readable), and its DTR and RTS drop at the far
  // end as if the cable went dead. PlugBack: a new device, closed.
  void Unplug(int side);
  void PlugBack(int side);

  // Test controls, as the hardware of end `side` would do them.
  void PulseRing(int side);
  void SendToFar(int side, InputItem item);
  void InjectLineErrors(int side, DWORD errors);
  void SetCarrier(int side, bool on);
  void HoldTransmitter(int side, bool hold);

 private:
  struct End {
    bool present = true;     // plugged in
    unsigned generation = 0; // of the present device's last open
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
  // The end as the transport of `generation` sees it: nullptr once that
  // device was unplugged and plugged back (a new device is there).
  End* Own(int side, unsigned generation);
  // Whether an end takes what the far end sends: open and plugged in.
  bool Receives(int side) const { return ends_[side].open && ends_[side].present; }
  bool Dcd(int side) const;
  void Deliver(int toSide, InputItem item);
  void SetLine(int side, bool& line, bool on, DWORD farEvents);

  std::mutex mutex_;
  End ends_[2];
};

class VirtualTransport : public Transport {
 public:
  VirtualTransport(std::shared_ptr<VirtualWire> wire, int side, unsigned generation)
      : wire_(std::move(wire)), side_(side), generation_(generation) {}
  ~VirtualTransport() override { wire_->Close(side_, generation_); }

  int Fd() const override { return -1; }
  void Start(TransportListener* listener) override { wire_->SetListener(side_, generation_, listener); }
  void Stop() override { wire_->SetListener(side_, generation_, nullptr); }
  DWORD Configure(const DCB& dcb) override;
  IoStatus Read(std::vector<InputItem>& out, std::size_t max, DWORD& lineErrors, DWORD& error) override;
  IoStatus Write(const std::uint8_t* data, std::size_t count, std::size_t& accepted, DWORD& error) override;
  std::size_t DriverInputCount() override { return wire_->IncomingCount(side_, generation_); }
  std::size_t DriverOutputCount() override { return 0; }
  bool TxEmptyNeedsPolling() const override { return false; }
  DWORD ModemStatus(DWORD& status) override;
  DWORD Escape(DWORD function) override { return wire_->Escape(side_, generation_, function); }
  void DiscardDriverBuffers(bool output, bool input) override;

 private:
  std::shared_ptr<VirtualWire> wire_;
  int side_;
  unsigned generation_;
};

}  // namespace comm::detail
