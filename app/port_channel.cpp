#include "app/port_channel.h"

#include <algorithm>
#include <utility>

#include "app/device_lost_error.h"
#include "serial/port_list.h"
#include "toolkit/ui_queue.h"

namespace app {
namespace {

constexpr std::size_t kBoxLength = 10;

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
  // dropped server no longer tried.
  returning_.Forget();
  StopReconnecting();
  if (step_ == Step::kClosing) return;
  step_ = Step::kClosing;
  try {
    port_.ClosePort();
  } catch (...) {
    step_ = Step::kIdle;
    throw;
  }
  step_ = Step::kIdle;
}

void TPortChannel::OpenCloseClick() {
  returning_.Forget();
  StopReconnecting();
  if (port_.Connected())
    Close();
  else
    port_.OpenPort();
}

void TPortChannel::AfterOpen() {
  returning_.Opened(port_.Port());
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

// --- A vanished device ---

void TPortChannel::PortError(serial::TComErrors errors) {
  // A close under way (or already asked for) deals with the loss.
  if (!errors.Contains(serial::leDeviceIo) || !port_.Connected() || step_ == Step::kLossClosePosted ||
      step_ == Step::kClosing)
    return;
  step_ = Step::kLossClosePosted;
  // Posted even on the UI thread, so it runs once this delivery has returned.
  toolkit::MainUiQueue().Post([self = std::weak_ptr<TPortChannel*>(self_)] {
    if (auto channel = self.lock()) (*channel)->CloseAfterLoss();
  });
}

void TPortChannel::CloseAfterLoss() {
  if (step_ == Step::kLossClosePosted) step_ = Step::kIdle;
  // Closed, or being closed (this runs inside that close's wait), by the user.
  if (!port_.Connected() || step_ == Step::kClosing) return;
  const int lossErrno = port_.LossErrno();
  Close();
  // A server is not announced when it is back: it is asked.
  if (serial::NamesNetworkPort(port_.Port())) {
    controls_.reconnect.SetInterval(kFirstReconnectMs);
    controls_.reconnect.SetEnabled(true);
    throw EDeviceLost(EDeviceLost::Reopen::kByReconnecting, lossErrno);
  }
  // Without a device watch, nothing would tell of its return.
  const bool awaited = devicesWatched_ && returning_.Lost();
  // It may have come back while its loss was still being reported; its
  // arrival then found the port still open and changed nothing.
  if (std::string there = returning_.PresentAs(); awaited && !there.empty()) PostReopen(std::move(there));
  // Shown by whoever serves the queue, after the channel already shows closed.
  throw EDeviceLost(awaited ? EDeviceLost::Reopen::kOnReturn : EDeviceLost::Reopen::kNever, lossErrno);
}

// --- A network port that dropped ---

void TPortChannel::ReconnectTimer() {
  StopReconnecting();
  if (port_.Connected() || step_ != Step::kIdle || RenamedSinceLoss()) return;
  try {
    port_.OpenPort();  // within the layer's bounds for resolving and connecting
  } catch (const serial::EComPort&) {
    if (port_.Connected()) throw;
    // The server is down or not there yet (refused, timed out, no such
    // host): that was said at the loss, so the tries go on quietly.
    controls_.reconnect.SetInterval(std::min(2 * controls_.reconnect.Interval(), kLongestReconnectMs));
    controls_.reconnect.SetEnabled(true);
  }
}

// --- A device that returns ---

void TPortChannel::DeviceChange(const serial::TDeviceNotice& notice) {
  if (port_.Connected() || !returning_.Awaited()) return;
  if (RenamedSinceLoss()) {
    returning_.Forget();
    return;
  }
  if (std::string name = returning_.ReturnedAs(notice); !name.empty()) PostReopen(std::move(name));
}

void TPortChannel::PostReopen(std::string name) {
  // A later arrival before the open ran (the device came and went again)
  // changes only the name it opens under: there is one open at a time.
  reopenAs_ = std::move(name);
  if (step_ == Step::kReopenPosted) return;
  step_ = Step::kReopenPosted;
  toolkit::MainUiQueue().Post([self = std::weak_ptr<TPortChannel*>(self_)] {
    if (auto channel = self.lock()) (*channel)->Reopen();
  });
}

void TPortChannel::Reopen() {
  if (step_ == Step::kReopenPosted) step_ = Step::kIdle;
  if (port_.Connected() || step_ == Step::kClosing || !returning_.Awaited() || RenamedSinceLoss()) return;
  const std::string lostName = port_.Port();
  try {
    port_.SetPort(reopenAs_);
    port_.OpenPort();  // the open reaction runs, and notes the device anew
  } catch (const serial::EComPort& e) {
    if (port_.Connected()) throw;
    // The device stays awaited, under its old name.
    port_.SetPort(lostName);
    // Gone again before the open ran: quietly, its next arrival opens it.
    // What fails at every arrival (no permission, held by another program)
    // is told once, not at each.
    if (e.SystemError() != serial::seFileNotFound && returning_.FirstFailedReopen())
      throw;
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
