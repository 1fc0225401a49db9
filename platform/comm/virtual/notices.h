// Virtual ports unplugged and plugged back, told to every device watch of the
// process, and the identity of a virtual end.
#pragma once

#include <string>

#include "comm/device_watch.h"

namespace comm::detail {

class NoticeSink {
 public:
  virtual ~NoticeSink() = default;
  // Called on the thread that unplugged or plugged back, under the hub's
  // lock: it only queues and wakes.
  virtual void Notify(const DeviceNotice& notice) = 0;
};

void SubscribeVirtualNotices(NoticeSink* sink);
// Once it returns, `sink` is called no more and may be destroyed.
void UnsubscribeVirtualNotices(NoticeSink* sink);
void PublishVirtualNotice(const DeviceNotice& notice);

// The identity of the virtual end plugged in as `port` (see virtual_ports.h);
// empty when no such end is plugged in.
DeviceIdentity VirtualPortIdentity(const std::string& port);

}  // namespace comm::detail
