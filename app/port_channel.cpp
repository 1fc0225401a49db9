#include "app/port_channel.h"

#include <algorithm>
#include <utility>

#include "app/device_lost_error.h"
#include "serial/port_list.h"
#include "toolkit/ui_queue.h"

namespace app {
namespace {

constexpr std::size_t kBoxLength = 10;

// What the loss's box says of the way back.
EDeviceLost::Reopen HowReopened(LifeEvent lossOutcome) {
  switch (lossOutcome) {
    case LifeEvent::kLossClosedForNetwork: return EDeviceLost::Reopen::kByReconnecting;
    case LifeEvent::kLossClosedAwaitable: return EDeviceLost::Reopen::kOnReturn;
    default: return EDeviceLost::Reopen::kNever;
  }
}

}  // namespace

std::int32_t WrappingAdd(std::int32_t counter, std::int64_t bytes) {
  // Unsigned sums wrap by definition; the conversion back is modular (C++20).
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + static_cast<std::uint32_t>(bytes));
}

TPortChannel::TPortChannel(int number, serial::TComPort& port, ChannelControls controls,
                           std::string settingsFile)
    : number_(number), port_(port), controls_(controls), settingsFile_(std::move(settingsFile)) {}

// --- Connection and line signals ---

void TPortChannel::Close() {
  // Closed by the user: a device that vanished is no longer awaited, a
  // dropped server no longer tried; a close under way is not begun again.
  if (!(Handle(LifeEvent::kUserCloses) & kClosePort)) return;
  ClosePortNow();
  Handle(LifeEvent::kCloseEnded);
}

void TPortChannel::OpenCloseClick() {
  Handle(LifeEvent::kTakenOver);
  if (port_.Connected())
    Close();
  else
    port_.OpenPort();
}

void TPortChannel::AfterOpen() {
  returning_.Opened(port_.Port());
  Handle(LifeEvent::kOpened);
  controls_.open.SetCaption("Close " + port_.Port());
  controls_.open.SetColor(clLime);
  controls_.send.SetEnabled(true);
  controls_.send.SetReadOnly(false);
}

void TPortChannel::AfterClose() {
  controls_.open.SetCaption("Open " + port_.Port());
  controls_.open.SetColor(clBtnFace);
  controls_.send.SetEnabled(false);
  // Its change reaction runs nested and finds the port closed.
  controls_.send.SetText("");
  controls_.receive.SetText("");
  controls_.interval.SetColor(clBtnFace);
  IntervalOn = false;
  controls_.timer.SetEnabled(false);
  ResetCounters();
}

void TPortChannel::DtrClick() { ToggleLine(controls_.dtr, &serial::TComPort::SetDtrLine); }

void TPortChannel::RtsClick() { ToggleLine(controls_.rts, &serial::TComPort::SetRtsLine); }

void TPortChannel::ToggleLine(Panel& panel, void (serial::TComPort::*setLine)(bool)) {
  if (!port_.Connected()) return;
  // The panel's colour is the only record of the line; it changes first.
  const bool raise = panel.Color() == clBtnFace;
  panel.SetColor(raise ? clLime : clBtnFace);
  (port_.*setLine)(raise);
}

void TPortChannel::SignalChange(SignalPanel signal, bool ledOn) {
  Panel* panels[] = {&controls_.dsr, &controls_.cts, &controls_.dcd, &controls_.ring};
  panels[static_cast<int>(signal)]->SetColor(ledOn ? clRed : clBtnFace);
}

// --- Data ---

void TPortChannel::SendChange() {
  if (!port_.Connected()) return;
  EditBox& send = controls_.send;
  std::string text = send.Text();
  EmptyReceiveBoxes();
  if (text.empty()) return;
  const int caret = send.CaretPosition();
  if (text.size() > kBoxLength) {
    // Setting the text runs this reaction nested: that run sends the cut
    // text and makes the box read-only, so this one sends nothing.
    if (caret == static_cast<int>(text.size())) {
      // Typed at the end: the window moves on by one character.
      text = text.substr(1, kBoxLength);
      send.SetText(text);
      send.SetCaretPosition(caret - 1);
    } else {
      text.resize(kBoxLength);
      send.SetText(text);
      send.SetCaretPosition(caret);
    }
  }
  if (send.ReadOnly()) return;
  port_.WriteText(text);
  CountSent(text.size());
  // Until the port reports transmit-empty, every key is refused.
  send.SetReadOnly(true);
}

void TPortChannel::RxChar(std::int32_t count) {
  std::string received;
  port_.ReadText(received, count);
  EditBox& box = controls_.receive;
  // The box keeps the first ten characters: only what still fits is added,
  // so a flood never passes kilobytes through the box to cut them off again.
  // Every byte, a zero byte too, is a character of the box (shown with its
  // code page 437 glyph), so nothing after it is lost from view.
  std::string shown = box.Text();
  if (shown.size() < kBoxLength) {
    shown.append(received, 0, kBoxLength - shown.size());
    box.SetText(shown);
  }
  RxCount = WrappingAdd(RxCount, count);
  controls_.rxCount.SetText(std::to_string(RxCount));
}

void TPortChannel::TxEmpty() {
  controls_.send.SetReadOnly(false);
  if (IntervalOn) controls_.timer.SetEnabled(true);
}

void TPortChannel::IntervalClick() {
  if (!port_.Connected()) return;
  IntervalOn = !IntervalOn;
  controls_.interval.SetColor(IntervalOn ? clLime : clBtnFace);
  // Also when switched off: the next tick sends once more and stops.
  controls_.timer.SetEnabled(true);
}

void TPortChannel::IntervalTimer() {
  if (!port_.Connected()) return;
  const std::string text = controls_.send.Text();
  if (text.empty()) return;
  controls_.timer.SetEnabled(false);
  port_.WriteText(text);
  CountSent(text.size());
}

void TPortChannel::ResetCounters() {
  RxCount = 0;
  TxCount = 0;
  controls_.rxCount.SetText("0");
  controls_.txCount.SetText("0");
}

// --- A vanished device, and the way back ---

LifeEffects TPortChannel::Handle(LifeEvent event) {
  const LifeEffects effects = life_.On(event);
  if (effects & kStopReconnect) controls_.reconnect.SetEnabled(false);
  if (effects & kPostLossClose) Post(&TPortChannel::CloseAfterLoss);
  if (effects & kStartReconnect) controls_.reconnect.SetInterval(kFirstReconnectMs);
  if (effects & kRetryReconnect)
    controls_.reconnect.SetInterval(std::min(2 * controls_.reconnect.Interval(), kLongestReconnectMs));
  if (effects & (kStartReconnect | kRetryReconnect)) controls_.reconnect.SetEnabled(true);
  if (effects & kPostReopen) Post(&TPortChannel::ReopenWhenDue);
  return effects;
}

void TPortChannel::Post(void (TPortChannel::*call)()) {
  // Posted even on the UI thread, so it runs once the present delivery has
  // returned (closing inside it would wait for the event thread, which waits
  // for the delivery).
  toolkit::MainUiQueue().Post([self = std::weak_ptr<TPortChannel*>(self_), call] {
    if (auto channel = self.lock()) ((*channel)->*call)();
  });
}

void TPortChannel::ClosePortNow() {
  try {
    port_.ClosePort();
  } catch (...) {
    // Closed all the same, with nothing awaited.
    Handle(LifeEvent::kCloseEnded);
    throw;
  }
}

void TPortChannel::PortError(serial::TComErrors errors) {
  if (errors.Contains(serial::leDeviceIo) && port_.Connected()) Handle(LifeEvent::kLost);
}

void TPortChannel::CloseAfterLoss() {
  // Closed meanwhile by other means than the channel's.
  if (life_.State() == Life::kLossClosePosted && !port_.Connected()) Handle(LifeEvent::kTakenOver);
  if (!(Handle(LifeEvent::kLossCloseDue) & kClosePort)) return;
  const int lossErrno = port_.LossErrno();
  ClosePortNow();
  const LifeEvent outcome = LossOutcome();
  const LifeEffects effects = Handle(outcome);
  // It may have come back while its loss was still being reported; its
  // arrival then found the port still open and changed nothing.
  if (outcome == LifeEvent::kLossClosedAwaitable) {
    if (std::string there = returning_.PresentAs(); !there.empty()) {
      reopenAs_ = std::move(there);
      Handle(LifeEvent::kDeviceBack);
    }
  }
  // Shown by whoever serves the queue, after the channel already shows closed.
  if (effects & kShowLoss) throw EDeviceLost(HowReopened(outcome), lossErrno);
}

LifeEvent TPortChannel::LossOutcome() const {
  // A server is not announced when it is back: it is asked. Without a device
  // watch, nothing would tell of a device's return.
  if (serial::NamesNetworkPort(port_.Port())) return LifeEvent::kLossClosedForNetwork;
  return devicesWatched_ && returning_.Recognisable() ? LifeEvent::kLossClosedAwaitable
                                                      : LifeEvent::kLossClosedUnawaitable;
}

void TPortChannel::DeviceChange(const serial::TDeviceNotice& notice) {
  if (life_.State() != Life::kAwaitingDevice && life_.State() != Life::kReopening) return;
  if (TakenOverByRename()) return;
  std::string name = returning_.ReturnedAs(notice);
  if (name.empty()) return;
  // A later arrival before the reopen ran (the device came and went again)
  // changes only the name it opens under: there is one reopen at a time.
  reopenAs_ = std::move(name);
  Handle(LifeEvent::kDeviceBack);
}

void TPortChannel::ReconnectTimer() {
  if (life_.State() == Life::kAwaitingReconnect && TakenOverByRename()) return;
  reopenAs_ = port_.Port();
  if (Handle(LifeEvent::kReconnectDue) & kReopen) Reopen();
}

void TPortChannel::ReopenWhenDue() {
  if (life_.State() == Life::kReopening && TakenOverByRename()) return;
  if (Handle(LifeEvent::kReopenDue) & kReopen) Reopen();
}

bool TPortChannel::TakenOverByRename() {
  if (port_.Port() == returning_.Port()) return false;
  Handle(LifeEvent::kTakenOver);
  return true;
}

void TPortChannel::Reopen() {
  const std::string lostName = port_.Port();
  try {
    if (reopenAs_ != lostName) port_.SetPort(reopenAs_);
    // Within the layer's bounds for a network port; the open reaction runs
    // and notes the device anew.
    port_.OpenPort();
  } catch (const serial::EComPort& e) {
    if (port_.Connected()) throw;
    // Awaited still, under its old name.
    if (port_.Port() != lostName) port_.SetPort(lostName);
    if (serial::NamesNetworkPort(lostName)) {
      // The server is down or not there yet (refused, timed out, no such
      // host): that was said at the loss, so the tries go on quietly.
      Handle(LifeEvent::kReopenFailedForNetwork);
    } else if (e.SystemError() == serial::seFileNotFound) {
      // Gone again before the open ran: quietly, its next arrival opens it.
      Handle(LifeEvent::kReopenFailedGone);
    } else if (Handle(LifeEvent::kReopenFailed) & kShowReopenFailure) {
      // No permission, held by another program: told once, not at each arrival.
      throw;
    }
  }
}

// --- Helpers ---

void TPortChannel::CountSent(std::size_t bytes) {
  TxCount = WrappingAdd(TxCount, static_cast<std::int64_t>(bytes));
  controls_.txCount.SetText(std::to_string(TxCount));
}

void TPortChannel::EmptyReceiveBoxes() {
  if (!all_) {
    controls_.receive.SetText("");
    return;
  }
  for (TPortChannel* channel : *all_)
    if (channel) channel->controls_.receive.SetText("");
}

}  // namespace app
