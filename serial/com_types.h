// Enumerations, sets, handler types and the link record of the port
// component. Each enumeration is one byte and a member's value is its position.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "comm/comm.h"

namespace toolkit {
class TComponent;
}

namespace serial {

enum TBaudRate : std::uint8_t {
  brCustom, br110, br300, br600, br1200, br2400, br4800, br9600,
  br14400, br19200, br38400, br56000, br57600, br115200, br128000, br256000
};
enum TStopBits : std::uint8_t { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
enum TDataBits : std::uint8_t { dbFive, dbSix, dbSeven, dbEight };
enum TParityBits : std::uint8_t { prNone, prOdd, prEven, prMark, prSpace };
enum TDTRFlowControl : std::uint8_t { dtrDisable, dtrEnable, dtrHandshake };
enum TRTSFlowControl : std::uint8_t { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };
enum TFlowControl : std::uint8_t { fcHardware, fcSoftware, fcNone, fcCustom };
enum TSyncMethod : std::uint8_t { smThreadSync, smWindowSync, smNone };
enum TComEvent : std::uint8_t {
  evRxChar, evTxEmpty, evRxFlag, evRing, evBreak, evCTS, evDSR, evError, evRLSD, evRx80Full
};
enum TModemSignal : std::uint8_t { msCTS, msDSR, msRing, msRLSD };
enum TLineError : std::uint8_t {
  leFrame, leRxParity, leOverrun, leBreak, leDeviceIo, leMode, leRxOver, leTxFull
};
enum TIoKind : std::uint8_t { ikWrite, ikRead };
// Notices passed to links; the first seven follow the LED control's signals.
enum TLinkNotice : std::uint8_t {
  lnConn, lnCTS, lnDSR, lnRLSD, lnRing, lnRx, lnTx, lnTxEmpty, lnRxFlag
};

// The device's baud rate for a member other than brCustom.
std::int32_t BaudRateValue(TBaudRate rate);

// A set of enumeration members held in `Bits`, bit n standing for value n.
template <typename Member, typename Bits>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<Member> members) {
    for (Member m : members) Include(m);
  }
  static constexpr TSet FromBits(Bits bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }
  constexpr Bits ToBits() const { return bits_; }
  constexpr bool Contains(Member m) const { return (bits_ & Bit(m)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr void Include(Member m) { bits_ = static_cast<Bits>(bits_ | Bit(m)); }
  constexpr void Exclude(Member m) { bits_ = static_cast<Bits>(bits_ & ~Bit(m)); }
  friend constexpr bool operator==(TSet a, TSet b) = default;

 private:
  static constexpr Bits Bit(Member m) { return static_cast<Bits>(Bits{1} << static_cast<unsigned>(m)); }
  Bits bits_ = 0;
};

using TComEvents = TSet<TComEvent, std::uint16_t>;
using TModemSignals = TSet<TModemSignal, std::uint8_t>;
using TComErrors = TSet<TLineError, std::uint8_t>;

inline constexpr TComEvents kAllComEvents{evRxChar, evTxEmpty, evRxFlag, evRing, evBreak,
                                          evCTS,    evDSR,     evError,  evRLSD, evRx80Full};

// The device's event mask for a set of events, and back; mask bits that no
// event stands for are dropped.
comm::DWORD EventsToCommMask(TComEvents events);
TComEvents CommMaskToEvents(comm::DWORD mask);

// Handlers. The sender is always the port; an empty function is not set.
using TNotifyEvent = std::function<void(toolkit::TComponent* Sender)>;
using TRxCharEvent = std::function<void(toolkit::TComponent* Sender, std::int32_t Count)>;
using TRxBufEvent =
    std::function<void(toolkit::TComponent* Sender, const char* Buffer, std::int32_t Count)>;
using TComSignalEvent = std::function<void(toolkit::TComponent* Sender, bool OnOff)>;
using TComErrorEvent = std::function<void(toolkit::TComponent* Sender, TComErrors Errors)>;

// Eleven optional callbacks through which a control follows a port without
// taking its published events. Created, filled and destroyed by its user;
// the port only holds a reference while it is attached.
struct TComLink {
  TComSignalEvent ConnNotify;   // port opened / closed
  TRxBufEvent RxBufNotify;      // the port has read received bytes for its links
  TRxBufEvent TxBufNotify;      // a write has completed: the bytes that went out
  TNotifyEvent TxEmptyNotify;
  TNotifyEvent RxFlagNotify;
  TComSignalEvent CTSNotify;
  TComSignalEvent DSRNotify;
  TComSignalEvent RLSDNotify;
  TNotifyEvent RingNotify;
  TComSignalEvent TxNotify;     // transmission begins / ends
  TComSignalEvent RxNotify;     // reception begins / the input queue ran empty
};

}  // namespace serial
