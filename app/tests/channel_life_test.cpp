// A channel's connection from a table: every (state, event) pair with a row
// moves to its state with its effects; every other pair changes nothing.
#include "app/channel_life.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace app {
namespace {

using enum Life;
using enum LifeEvent;

struct Row {
  Life state;
  LifeEvent event;
  Life next;
  LifeEffects effects;
};

constexpr Life kAllStates[] = {kClosed,           kOpen,           kLossClosePosted,   kClosing,
                               kClosingAfterLoss, kAwaitingDevice, kAwaitingReconnect, kReopening};
constexpr LifeEvent kAllEvents[] = {kOpened,       kUserCloses,           kCloseEnded,
                                    kTakenOver,    kLost,                 kLossCloseDue,
                                    kLossClosedForNetwork, kLossClosedAwaitable, kLossClosedUnawaitable,
                                    kDeviceBack,   kReconnectDue,         kReopenDue,
                                    kReopenFailedGone, kReopenFailed,     kReopenFailedForNetwork};

// The way the state machine gets to `state` from a fresh channel.
std::vector<LifeEvent> PathTo(Life state) {
  switch (state) {
    case kClosed: return {};
    case kOpen: return {kOpened};
    case kLossClosePosted: return {kOpened, kLost};
    case kClosing: return {kUserCloses};
    case kClosingAfterLoss: return {kOpened, kLost, kLossCloseDue};
    case kAwaitingDevice: return {kOpened, kLost, kLossCloseDue, kLossClosedAwaitable};
    case kAwaitingReconnect: return {kOpened, kLost, kLossCloseDue, kLossClosedForNetwork};
    case kReopening: return {kOpened, kLost, kLossCloseDue, kLossClosedAwaitable, kDeviceBack};
  }
  return {};
}

ChannelLife In(Life state) {
  ChannelLife life;
  for (LifeEvent event : PathTo(state)) life.On(event);
  EXPECT_EQ(life.State(), state) << ChannelLife::Name(state);
  return life;
}

// Every row. A state that is not open and no close runs in: the user's click
// or another port ends any waiting.
const std::vector<Row>& Table() {
  static const std::vector<Row> rows = [] {
    std::vector<Row> r;
    for (Life s : kAllStates) {
      // The port opened, by the user or by the reopen.
      r.push_back({s, kOpened, kOpen, kStopReconnect});
      const bool closing = s == kClosing || s == kClosingAfterLoss;
      if (!closing) r.push_back({s, kUserCloses, kClosing, kStopReconnect | kClosePort});
      if (closing) r.push_back({s, kCloseEnded, kClosed, kNoEffect});
      if (!closing && s != kOpen) r.push_back({s, kTakenOver, kClosed, kStopReconnect});
      // A reconnect timer outside its state only stops.
      if (s != kAwaitingReconnect) r.push_back({s, kReconnectDue, s, kStopReconnect});
    }
    const std::vector<Row> loss = {
        {kOpen, kLost, kLossClosePosted, kPostLossClose},
        {kLossClosePosted, kLossCloseDue, kClosingAfterLoss, kClosePort},
        {kClosingAfterLoss, kLossClosedForNetwork, kAwaitingReconnect, kShowLoss | kStartReconnect},
        {kClosingAfterLoss, kLossClosedAwaitable, kAwaitingDevice, kShowLoss},
        {kClosingAfterLoss, kLossClosedUnawaitable, kClosed, kShowLoss},
        // Both ways back meet in the one reopen.
        {kAwaitingDevice, kDeviceBack, kReopening, kPostReopen},
        {kAwaitingReconnect, kReconnectDue, kReopening, kStopReconnect | kReopen},
        {kReopening, kReopenDue, kReopening, kReopen},
        {kReopening, kReopenFailedGone, kAwaitingDevice, kNoEffect},
        {kReopening, kReopenFailed, kAwaitingDevice, kShowReopenFailure},
        {kReopening, kReopenFailedForNetwork, kAwaitingReconnect, kRetryReconnect},
    };
    r.insert(r.end(), loss.begin(), loss.end());
    return r;
  }();
  return rows;
}

TEST(ChannelLife, EveryStateAndEventAsTheTableSays) {
  for (Life state : kAllStates) {
    for (LifeEvent event : kAllEvents) {
      SCOPED_TRACE(std::string(ChannelLife::Name(state)) + " + " + ChannelLife::Name(event));
      Row expected{state, event, state, kNoEffect};
      for (const Row& row : Table())
        if (row.state == state && row.event == event) expected = row;
      ChannelLife life = In(state);
      EXPECT_EQ(life.On(event), expected.effects);
      EXPECT_EQ(life.State(), expected.next) << ChannelLife::Name(life.State());
    }
  }
}

TEST(ChannelLife, AReopenThatKeepsFailingIsShownOnceUntilTheNextLoss) {
  ChannelLife life = In(kAwaitingDevice);
  std::vector<bool> shown;
  for (int i = 0; i < 3; ++i) {
    life.On(kDeviceBack);
    life.On(kReopenDue);
    shown.push_back((life.On(kReopenFailed) & kShowReopenFailure) != 0);
  }
  EXPECT_EQ(shown, (std::vector<bool>{true, false, false}));
  // Back, and lost again: the next failure is news.
  life.On(kDeviceBack);
  life.On(kOpened);
  life.On(kLost);
  life.On(kLossCloseDue);
  life.On(kLossClosedAwaitable);
  life.On(kDeviceBack);
  EXPECT_TRUE(life.On(kReopenFailed) & kShowReopenFailure);
}

}  // namespace
}  // namespace app
