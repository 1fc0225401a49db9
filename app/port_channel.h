// One channel of the tester window: its port, its controls and its state,
// with every reaction written once for all three channels. Its connection's
// way from a loss back to open is one state (ChannelLife): app/README.md.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/channel_life.h"
#include "app/control_ops.h"
#include "app/returning_device.h"
#include "controls/interval_timer.h"
#include "serial/com_port.h"
#include "serial/device_watch.h"

namespace app {

// The visible controls of one channel, owned by the window.
struct ChannelControls {
  Panel& open;
  Panel& dtr;
  Panel& rts;
  Panel& dsr;
  Panel& cts;
  Panel& dcd;
  Panel& ring;
  EditBox& send;
  EditBox& receive;
  EditBox& txCount;
  EditBox& rxCount;
  Panel& interval;
  controls::IntervalTimer& timer;      // the send interval
  controls::IntervalTimer& reconnect;  // the next try at a dropped network port
};

// The input signals shown on the four signal panels, each following one
// hidden LED of the channel.
enum class SignalPanel { kDsr, kCts, kDcd, kRing };

class TPortChannel;
// The three channels, left to right; a send change of any of them empties
// every receive box, and Reset zeroes them all.
using Channels = std::array<TPortChannel*, 3>;

class TPortChannel {
 public:
  // `settingsFile` is the name appended to the settings folder
  // ("/comport1.ini" for channel 1).
  TPortChannel(int number, serial::TComPort& port, ChannelControls controls,
               std::string settingsFile);
  TPortChannel(const TPortChannel&) = delete;
  TPortChannel& operator=(const TPortChannel&) = delete;

  int Number() const { return number_; }
  serial::TComPort& Port() { return port_; }
  ChannelControls& Controls() { return controls_; }
  const std::string& SettingsFile() const { return settingsFile_; }
  // The window's three channels, this one among them; set once all exist.
  void JoinWindow(const Channels& all) { all_ = &all; }

  // Closes the port (File > Exit, shutdown and the open/close click go this
  // way): a close after a loss that is still waiting then finds it closing
  // and stays quiet, instead of closing it a second time inside this close
  // (which serves the UI queue while it waits for the event thread).
  void Close();

  // --- Reactions; each may raise, and whoever raised the event shows it ---
  void OpenCloseClick();
  void AfterOpen();
  void AfterClose();
  void DtrClick();
  void RtsClick();
  // The LED that follows `signal` reported its state (on = lsOn).
  void SignalChange(SignalPanel signal, bool ledOn);
  void SendChange();
  void RxChar(std::int32_t count);
  void TxEmpty();
  void IntervalClick();
  void IntervalTimer();
  // Zeroes this channel's counters and their boxes (received, then send).
  void ResetCounters();
  // The port's line errors (its OnError). A device that vanished while open
  // (a USB adapter pulled, the far end of a pseudo-terminal closed) closes
  // the channel and shows the loss once. The close waits until the delivery
  // that reported the loss has returned: closing inside it would wait for the
  // event thread, which waits for this very delivery to end.
  void PortError(serial::TComErrors errors);
  // A device came or went (the window's device watch). The device this
  // channel lost, come back, is opened again with the channel's settings,
  // under the name it came back with, unless the user has closed or opened
  // the channel or renamed its port since. The open is posted, as the close
  // after a loss is; notices while the port is open change nothing.
  void DeviceChange(const serial::TDeviceNotice& notice);
  // Where the channel asks about devices (tests give their own).
  void UseDevices(const DeviceLookup& devices) { returning_.UseLookup(devices); }
  // The reconnect timer's period ended: connects again to the network port
  // whose connection dropped. A try that fails is quiet and waits twice as
  // long for the next, up to kLongestReconnectMs; the user's click, another
  // port or a close ends the tries.
  void ReconnectTimer();
  static constexpr int kFirstReconnectMs = 1000;
  static constexpr int kLongestReconnectMs = 30000;
  // Whether device arrivals reach DeviceChange (the window has a device
  // watch); without them a vanished device is not awaited. On unless told.
  void SetDevicesWatched(bool watched) { devicesWatched_ = watched; }

  std::int32_t RxCount = 0;
  std::int32_t TxCount = 0;
  bool IntervalOn = false;

 private:
  int number_;
  serial::TComPort& port_;
  ChannelControls controls_;
  std::string settingsFile_;
  const Channels* all_ = nullptr;
  // The connection's one state; a call posted for one state finds another
  // when the user took over meanwhile, and does nothing.
  ChannelLife life_;
  // The device opened last, recognised when it returns.
  ReturningDevice returning_;
  bool devicesWatched_ = true;
  // The name the reopen opens.
  std::string reopenAs_;
  // Lets a posted call find out that the channel has gone meanwhile.
  std::shared_ptr<TPortChannel*> self_ = std::make_shared<TPortChannel*>(this);

  // Moves the connection on by `event` and carries out what that asks for,
  // but for the close and the reopen, which the caller carries out.
  LifeEffects Handle(LifeEvent event);
  void Post(void (TPortChannel::*call)());
  // The port closes, as kClosePort asks; a failed close leaves it closed.
  void ClosePortNow();
  void CloseAfterLoss();
  // How the loss's close ended: a network port, a device awaited, or neither.
  LifeEvent LossOutcome() const;
  // The one way back to open, for a returned device and for the reconnect
  // timer alike.
  void Reopen();
  void ReopenWhenDue();
  // The user picked another port since the loss: nothing is awaited any more.
  bool TakenOverByRename();
  // Switches an output line by its panel's colour.
  void ToggleLine(Panel& panel, void (serial::TComPort::*setLine)(bool));
  void CountSent(std::size_t bytes);
  void EmptyReceiveBoxes();
};

// Adds `bytes` to a counter that wraps from 2147483647 to -2147483648, as a
// 32-bit register would.
std::int32_t WrappingAdd(std::int32_t counter, std::int64_t bytes);

}  // namespace app
