#include "app/port_channel.h"

#include <utility>

namespace app {

TPortChannel::TPortChannel(int number, serial::TComPort& port, ChannelControls controls,
                           std::string settingsFile)
    : number_(number), port_(port), controls_(controls), settingsFile_(std::move(settingsFile)) {}

// The reactions are filled in with the channel logic.
void TPortChannel::OpenCloseClick() {}
void TPortChannel::AfterOpen() {}
void TPortChannel::AfterClose() {}
void TPortChannel::DtrClick() {}
void TPortChannel::RtsClick() {}
void TPortChannel::SignalChange(SignalPanel, bool) {}
void TPortChannel::SendChange() {}
void TPortChannel::RxChar(std::int32_t) {}
void TPortChannel::TxEmpty() {}
void TPortChannel::IntervalClick() {}
void TPortChannel::IntervalTimer() {}
void TPortChannel::ResetCounters() {}

}  // namespace app
