// A channel's connection as one state: open, closed, and the way back after
// a loss (a USB adapter pulled, a network port's server gone). Plain C++: the
// channel feeds it events and carries out the effects it returns, so every
// rule of the way back is in one table (app/README.md draws it).
#pragma once

#include <cstdint>

namespace app {

enum class Life : std::uint8_t {
  kClosed,             // nothing awaited: never opened, closed by the user, or a loss without a way back
  kOpen,               //
  kLossClosePosted,    // the loss is seen; its close waits for the UI thread (not inside the delivery)
  kClosing,            // the user's close runs (it serves the UI queue while it waits)
  kClosingAfterLoss,   // the loss's close runs
  kAwaitingDevice,     // closed after a loss; the device's return is awaited (device watch)
  kAwaitingReconnect,  // closed after a network port's loss; the reconnect timer runs
  kReopening,          // a return or the timer asked for the one reopen; it is posted or runs
};

enum class LifeEvent : std::uint8_t {
  kOpened,                  // the port opened (the user's open or the reopen)
  kUserCloses,              // the user's close starts (click, Exit, shutdown)
  kCloseEnded,              // a close ended, or failed: the port is closed
  kTakenOver,               // the user clicked, or picked another port: nothing is awaited any more
  kLost,                    // the open port's device vanished
  kLossCloseDue,            // the posted close after the loss runs
  kLossClosedForNetwork,    // the loss's close ended; a network port: its server is asked again
  kLossClosedAwaitable,     // the loss's close ended; the device can be recognised when it returns
  kLossClosedUnawaitable,   // the loss's close ended; nothing would tell of the device's return
  kDeviceBack,              // the awaited device is there again
  kReconnectDue,            // the reconnect timer's period ended
  kReopenDue,               // the posted reopen runs
  kReopenFailedGone,        // the reopen found no device (gone again): quietly awaited again
  kReopenFailed,            // the reopen failed otherwise (held by another program, no permission)
  kReopenFailedForNetwork,  // the server did not answer: asked again later, quietly
};

// What the channel does on a transition, in this order.
enum LifeEffect : std::uint16_t {
  kNoEffect = 0,
  kStopReconnect = 1 << 0,   // the reconnect timer stops
  kPostLossClose = 1 << 1,   // the close after the loss is posted to the UI thread
  kClosePort = 1 << 2,       // the port closes now
  kShowLoss = 1 << 3,        // the loss is shown, saying whether and how the port opens again
  kStartReconnect = 1 << 4,  // the reconnect timer starts at its first interval (1 s)
  kRetryReconnect = 1 << 5,  // the reconnect timer starts again at twice its interval, up to 30 s
  kPostReopen = 1 << 6,      // the reopen is posted to the UI thread
  kReopen = 1 << 7,          // the port opens again now
  // The reopen's failure is shown: the first since the loss only, so that
  // what fails at every return is told once.
  kShowReopenFailure = 1 << 8,
};
using LifeEffects = std::uint16_t;

class ChannelLife {
 public:
  Life State() const { return state_; }
  // Moves on by `event`; an event a state has no row for changes nothing.
  LifeEffects On(LifeEvent event);

  static const char* Name(Life state);
  static const char* Name(LifeEvent event);

 private:
  Life state_ = Life::kClosed;
  bool reopenFailureShown_ = false;
};

}  // namespace app
