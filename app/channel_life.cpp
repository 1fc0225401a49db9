/*
 * Turns a connection's events into its next state and the effects the caller must carry out. A
 * table lookup that keeps no state picks the row for the current state and event; the transition
 * then stores the next state and hands back the row's effects. One flag beside the state mutes
 * repeated reopen failures. No port or timer is touched here, so the caller must report each
 * outcome as a further event.
 */
#include "app/channel_life.h"

#include <optional>
#include <utility>

namespace app {
namespace {

struct Step {
  Life next;
  LifeEffects effects;
};

// The rows of the table; no row: nothing changes.
std::optional<Step> Row(Life state, LifeEvent event) {
  using enum Life;
  using enum LifeEvent;
  switch (event) {
    case kOpened:
      return Step{kOpen, kStopReconnect};
    case kUserCloses:
      // A close already under way is not started again inside itself.
      if (state == kClosing || state == kClosingAfterLoss) return std::nullopt;
      // Asked for from the closed state too, so the caller gets kClosePort whether or not the port
      // is open.
      return Step{kClosing, kStopReconnect | kClosePort};
    case kCloseEnded:
      if (state == kClosing || state == kClosingAfterLoss) return Step{kClosed, kNoEffect};
      return std::nullopt;
    case kTakenOver:
      // The close under way decides what follows it.
      if (state == kClosing || state == kClosingAfterLoss || state == kOpen) return std::nullopt;
      // Leaving kLossClosePosted this way disarms the posted close: its kLossCloseDue then finds
      // no row.
      return Step{kClosed, kStopReconnect};
    case kLost:
      if (state == kOpen) return Step{kLossClosePosted, kPostLossClose};
      return std::nullopt;
    case kLossCloseDue:
      if (state == kLossClosePosted) return Step{kClosingAfterLoss, kClosePort};
      return std::nullopt;
    case kLossClosedForNetwork:
      if (state == kClosingAfterLoss) return Step{kAwaitingReconnect, kShowLoss | kStartReconnect};
      return std::nullopt;
    case kLossClosedAwaitable:
      if (state == kClosingAfterLoss) return Step{kAwaitingDevice, kShowLoss};
      return std::nullopt;
    case kLossClosedUnawaitable:
      if (state == kClosingAfterLoss) return Step{kClosed, kShowLoss};
      return std::nullopt;
    case kDeviceBack:
      // One reopen at a time: a later return before it ran only renames it.
      if (state == kAwaitingDevice) return Step{kReopening, kPostReopen};
      return std::nullopt;
    case kReconnectDue:
      // The timer runs only while the server is awaited.
      if (state == kAwaitingReconnect) return Step{kReopening, kStopReconnect | kReopen};
      // A tick in another state, say kOpen, keeps that state and only stops the timer.
      return Step{state, kStopReconnect};
    case kReopenDue:
      // The state stays kReopening until the attempt's result arrives, so a kDeviceBack meanwhile
      // posts no second reopen.
      if (state == kReopening) return Step{kReopening, kReopen};
      return std::nullopt;
    case kReopenFailedGone:
      if (state == kReopening) return Step{kAwaitingDevice, kNoEffect};
      return std::nullopt;
    case kReopenFailed:
      if (state == kReopening) return Step{kAwaitingDevice, kShowReopenFailure};
      return std::nullopt;
    case kReopenFailedForNetwork:
      if (state == kReopening) return Step{kAwaitingReconnect, kRetryReconnect};
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

LifeEffects ChannelLife::On(LifeEvent event) {
  const std::optional<Step> step = Row(state_, event);
  if (!step) return kNoEffect;
  // Reset only by an accepted loss, since a refused event has already returned; a second kLost
  // before the close runs has no row.
  if (event == LifeEvent::kLost) reopenFailureShown_ = false;
  state_ = step->next;
  LifeEffects effects = step->effects;
  // After one loss, the first kReopenFailed returns kShowReopenFailure (256) and sets the flag;
  // the next returns 0, though the state still moves to kAwaitingDevice.
  if ((effects & kShowReopenFailure) && std::exchange(reopenFailureShown_, true)) effects &= ~kShowReopenFailure;
  return effects;
}

const char* ChannelLife::Name(Life state) {
  // Indexed by the enumerator's value, so the order must follow Life: kAwaitingDevice is 5, the
  // sixth name.
  constexpr const char* kNames[] = {"closed",        "open",           "loss close posted",    "closing",
                                    "closing after loss", "awaiting device", "awaiting reconnect", "reopening"};
  return kNames[static_cast<int>(state)];
}

const char* ChannelLife::Name(LifeEvent event) {
  constexpr const char* kNames[] = {"opened",          "user closes",          "close ended",
                                    "taken over",      "lost",                 "loss close due",
                                    "loss closed (network)", "loss closed (awaitable)", "loss closed (unawaitable)",
                                    "device back",     "reconnect due",        "reopen due",
                                    "reopen failed (gone)", "reopen failed", "reopen failed (network)"};
  return kNames[static_cast<int>(event)];
}

}  // namespace app
