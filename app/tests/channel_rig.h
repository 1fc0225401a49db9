// Three channels on fake controls and real ports, bound as the window binds
// them, each with its four hidden LEDs on a ring timer the test runs. The
// tests and the flood benchmark drive the channels through it.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/port_channel.h"
#include "app/tests/fake_controls.h"
#include "controls/com_led.h"
#include "controls/tests/manual_timer.h"
#include "toolkit/tests/serve_until.h"

namespace app::testing {

using toolkit::testing::ServeUntil;

// The channel's four hidden LEDs, following DSR, CTS, RLSD and RING of its
// port, each bound to the channel's signal-change reaction as the window does.
class HiddenLeds {
 public:
  HiddenLeds(serial::TComPort& port, TPortChannel& channel) {
    const std::pair<controls::TComLedSignal, SignalPanel> signals[] = {{controls::lsDSR, SignalPanel::kDsr},
                                                                       {controls::lsCTS, SignalPanel::kCts},
                                                                       {controls::lsRLSD, SignalPanel::kDcd},
                                                                       {controls::lsRing, SignalPanel::kRing}};
    for (std::size_t i = 0; i < leds_.size(); ++i) {
      auto timer = std::make_unique<controls::testing::ManualTimer>();
      if (signals[i].first == controls::lsRing) ringTimer = timer.get();
      leds_[i] = std::make_unique<controls::TComLed>(nullptr, std::move(timer));
      controls::TComLed& led = *leds_[i];
      const SignalPanel panel = signals[i].second;
      led.SetLedSignal(signals[i].first);
      // The reaction reads the LED's own state.
      led.OnChange = [this, &channel, &led, panel](toolkit::TComponent*, controls::TLedState) {
        if (panel == SignalPanel::kRing && led.State() == controls::lsOn) ++rings;
        channel.SignalChange(panel, led.State() == controls::lsOn);
      };
      led.SetComPort(&port);
    }
  }

  // RingDuration: elapses when the test says so.
  controls::testing::ManualTimer* ringTimer = nullptr;
  int rings = 0;  // reports of a lit RING lamp

 private:
  std::array<std::unique_ptr<controls::TComLed>, 4> leds_;
};

struct ChannelRig {
  ChannelRig(int number, const std::string& portName)
      : channel(number, port,
                ChannelControls{open, dtr, rts, dsr, cts, dcd, ring, send, receive, txCount, rxCount, interval,
                                timer, reconnect},
                "/comport" + std::to_string(number) + ".ini"),
        leds(port, channel) {
    port.SetPort(portName);
    open.SetCaption("Open " + portName);
    send.SetEnabled(false);
    receive.SetReadOnly(true);
    open.OnClick = [this] { channel.OpenCloseClick(); };
    dtr.OnClick = [this] { channel.DtrClick(); };
    rts.OnClick = [this] { channel.RtsClick(); };
    interval.OnClick = [this] { channel.IntervalClick(); };
    send.OnChange = [this] { channel.SendChange(); };
    timer.OnTimer = [this] { channel.IntervalTimer(); };
    reconnect.OnTimer = [this] { channel.ReconnectTimer(); };
    using toolkit::TComponent;
    port.OnAfterOpen = [this](TComponent*) { channel.AfterOpen(); };
    port.OnAfterClose = [this](TComponent*) { channel.AfterClose(); };
    port.OnRxChar = [this](TComponent*, std::int32_t count) { channel.RxChar(count); };
    port.OnTxEmpty = [this](TComponent*) { channel.TxEmpty(); };
    port.OnError = [this](TComponent*, serial::TComErrors errors) { channel.PortError(errors); };
  }
  // Every later change of a control is noted in `journal`.
  void JournalTo(Journal& journal) {
    const std::pair<Journaled*, const char*> controls[] = {
        {&open, "open"},       {&dtr, "dtr"},         {&rts, "rts"},         {&dsr, "dsr"},
        {&cts, "cts"},         {&dcd, "dcd"},         {&ring, "ring"},       {&send, "send"},
        {&receive, "receive"}, {&txCount, "txCount"}, {&rxCount, "rxCount"}, {&interval, "interval"},
        {&timer, "timer"}};
    for (auto [control, name] : controls) control->JournalTo(journal, name);
  }
  ~ChannelRig() {
    // Closed while the controls still exist, as the window does.
    try {
      channel.Close();
    } catch (...) {
    }
  }

  // Types `keys` one at a time, each after the previous send has drained
  // (transmit-empty made the box writable again). False when a key was refused.
  bool TypeEach(const std::string& keys) {
    for (char key : keys)
      if (!Drained() || !send.Type(std::string(1, key))) return false;
    return true;
  }
  bool Drained() {
    return ServeUntil([&] { return !send.ReadOnly(); });
  }

  FakePanel open{"Open COM"}, dtr{"DTR"}, rts{"RTS"}, dsr{"DSR"}, cts{"CTS"}, dcd{"DCD"}, ring{"RING"};
  FakeEditBox send, receive, txCount{"0"}, rxCount{"0"};
  FakePanel interval{"Send-Intervall"};
  FakeTimer timer{300};  // the window's send interval
  FakeTimer reconnect;
  serial::TComPort port{nullptr};
  TPortChannel channel;
  HiddenLeds leds;
};

// The window's three channels.
class Window {
 public:
  explicit Window(const std::array<std::string, 3>& ports) {
    for (int i = 0; i < 3; ++i) rigs_[i] = std::make_unique<ChannelRig>(i + 1, ports[i]);
    all_ = {&rigs_[0]->channel, &rigs_[1]->channel, &rigs_[2]->channel};
    for (auto& rig : rigs_) rig->channel.JoinWindow(all_);
  }
  ChannelRig& operator[](int number) { return *rigs_[number - 1]; }
  // The Reset panel.
  void Reset() {
    for (TPortChannel* channel : all_) channel->ResetCounters();
  }

 private:
  std::array<std::unique_ptr<ChannelRig>, 3> rigs_;
  Channels all_{};
};

}  // namespace app::testing
