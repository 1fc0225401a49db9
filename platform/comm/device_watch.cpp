// Placeholder until the kernel and virtual-port sources land: a watch that
// reports nothing.
#include "device_watch.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace comm {

struct DeviceWatch::State {
  int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
};

DeviceIdentity IdentifyDevice(const std::string&) { return {}; }

DeviceWatch::DeviceWatch() : state_(new State) {}

DeviceWatch::~DeviceWatch() {
  if (state_->fd >= 0) close(state_->fd);
  delete state_;
}

int DeviceWatch::Fd() const { return state_->fd; }

std::vector<DeviceNotice> DeviceWatch::TakeNotices() { return {}; }

}  // namespace comm
