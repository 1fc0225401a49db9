/*
 * Keeps one process-wide list of sinks and calls them in subscription order on the publishing
 * thread, holding the mutex throughout.
 */
#include "comm/virtual/notices.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace comm::detail {
namespace {

struct Hub {
  std::mutex mutex;
  std::vector<NoticeSink*> sinks;
};

Hub& TheHub() {
  // Never destroyed: a port may be unplugged during process exit.
  static auto* hub = new Hub;
  return *hub;
}

}  // namespace

void SubscribeVirtualNotices(NoticeSink* sink) {
  Hub& hub = TheHub();
  std::lock_guard lock(hub.mutex);
  hub.sinks.push_back(sink);
}

void UnsubscribeVirtualNotices(NoticeSink* sink) {
  Hub& hub = TheHub();
  std::lock_guard lock(hub.mutex);
  hub.sinks.erase(std::remove(hub.sinks.begin(), hub.sinks.end(), sink), hub.sinks.end());
}

void PublishVirtualNotice(const DeviceNotice& notice) {
  Hub& hub = TheHub();
  std::lock_guard lock(hub.mutex);
  // A sink must not subscribe, unsubscribe or publish from Notify: the mutex is already held here
  // and is not recursive.
  for (NoticeSink* sink : hub.sinks) sink->Notify(notice);
}

}  // namespace comm::detail
