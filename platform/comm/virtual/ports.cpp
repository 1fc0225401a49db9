// The registry of virtual pairs, their test controls, and opening an end.
#include "comm/virtual_ports.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "comm/core/transport.h"
#include "comm/virtual/notices.h"
#include "comm/virtual/wire.h"

namespace comm::virt {
namespace {

using detail::VirtualWire;

struct EndRef {
  std::shared_ptr<VirtualWire> wire;
  int side = 0;
  std::string origin;   // the name it was created with: its serial number
  int place = -1;       // among the ends every process has (PortNames); -1 for a test's
};

DeviceIdentity IdentityOf(const EndRef& end) { return {"vcom", "pair", end.origin, "00"}; }

class Registry {
 public:
  Registry() {
    Add("VCOM1", "VCOM2", true);
    Add("VCOM3", "VCOM4", true);
  }

  bool Add(const std::string& a, const std::string& b, bool builtIn = false) {
    std::lock_guard lock(mutex_);
    if (!Valid(a) || !Valid(b) || a == b || Taken(a) || Taken(b)) return false;
    auto wire = std::make_shared<VirtualWire>();
    ends_[a] = EndRef{wire, 0, a, builtIn ? next_++ : -1};
    ends_[b] = EndRef{wire, 1, b, builtIn ? next_++ : -1};
    return true;
  }

  // Runs `f` on a plugged-in end's wire, under the lock: an unplug waits for it.
  template <typename F>
  bool With(const std::string& name, F f) {
    std::lock_guard lock(mutex_);
    auto it = ends_.find(name);
    if (it == ends_.end()) return false;
    f(*it->second.wire, it->second.side);
    return true;
  }

  // Plugged in or unplugged: the name is a virtual port's either way, so
  // that opening an unplugged one fails as a missing device.
  bool Known(const std::string& name) {
    std::lock_guard lock(mutex_);
    return Taken(name);
  }

  std::vector<std::string> BuiltInNames() {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<int, std::string>> found;
    for (const auto& [name, end] : ends_)
      if (end.place >= 0) found.emplace_back(end.place, name);
    std::sort(found.begin(), found.end());
    std::vector<std::string> names;
    for (auto& f : found) names.push_back(std::move(f.second));
    return names;
  }

  // Under the registry's lock, so that an end found by name is the one opened.
  std::unique_ptr<detail::Transport> Open(const std::string& name, DWORD& error) {
    std::lock_guard lock(mutex_);
    auto it = ends_.find(name);
    if (it == ends_.end()) {
      error = ERROR_FILE_NOT_FOUND;
      return nullptr;
    }
    unsigned generation = 0;
    error = it->second.wire->Open(it->second.side, generation);
    if (error != ERROR_SUCCESS) return nullptr;
    return std::make_unique<detail::VirtualTransport>(it->second.wire, it->second.side, generation);
  }

  // Watches are told under the lock, so that they see unplugs and plug-backs
  // in the order they happened.
  bool Unplug(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = ends_.find(name);
    if (it == ends_.end()) return false;
    EndRef end = it->second;
    ends_.erase(it);
    unplugged_[name] = end;
    end.wire->Unplug(end.side);
    detail::PublishVirtualNotice({DeviceNotice::Action::kRemoved, name, IdentityOf(end)});
    return true;
  }

  bool PlugBack(const std::string& name, const std::string& asName) {
    std::lock_guard lock(mutex_);
    auto it = unplugged_.find(name);
    if (it == unplugged_.end()) return false;
    const std::string newName = asName.empty() ? name : asName;
    if (newName != name && (!Valid(newName) || Taken(newName))) return false;
    EndRef end = it->second;
    unplugged_.erase(it);
    ends_[newName] = end;
    end.wire->PlugBack(end.side);
    detail::PublishVirtualNotice({DeviceNotice::Action::kAdded, newName, IdentityOf(end)});
    return true;
  }

  DeviceIdentity Identity(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = ends_.find(name);
    return it == ends_.end() ? DeviceIdentity{} : IdentityOf(it->second);
  }

 private:
  // Names never contain a path separator, so they cannot be taken for /dev names.
  static bool Valid(const std::string& name) {
    return !name.empty() && name.size() <= 16 && name.find_first_of("/\\") == std::string::npos &&
           name != "." && name != "..";
  }
  // An unplugged end keeps its name for its plug-back.
  bool Taken(const std::string& name) const { return ends_.count(name) || unplugged_.count(name); }

  std::mutex mutex_;
  std::map<std::string, EndRef> ends_;       // plugged in, by present name
  std::map<std::string, EndRef> unplugged_;  // by the name they had
  int next_ = 0;
};

Registry& Pairs() {
  // Never destroyed: a device may release its end during process exit.
  static auto* registry = new Registry;
  return *registry;
}

template <typename F>
bool WithEnd(const std::string& port, F f) {
  return Pairs().With(port, f);
}

}  // namespace

std::vector<std::string> PortNames() { return Pairs().BuiltInNames(); }

bool CreatePair(const std::string& a, const std::string& b) { return Pairs().Add(a, b); }

bool PulseRing(const std::string& port) {
  return WithEnd(port, [](VirtualWire& w, int side) { w.PulseRing(side); });
}

bool SendBreak(const std::string& port) {
  return WithEnd(port, [](VirtualWire& w, int side) { w.SendToFar(side, {0, detail::InputItem::kBreak}); });
}

bool InjectLineErrors(const std::string& port, DWORD ceErrors) {
  return WithEnd(port, [ceErrors](VirtualWire& w, int side) { w.InjectLineErrors(side, ceErrors); });
}

bool SendCorrupted(const std::string& port, BYTE byte, DWORD ceError) {
  const std::uint8_t mark = ceError == CE_FRAME ? detail::InputItem::kFramingError : detail::InputItem::kParityError;
  return WithEnd(port, [byte, mark](VirtualWire& w, int side) { w.SendToFar(side, {byte, mark}); });
}

bool SetCarrier(const std::string& port, bool on) {
  return WithEnd(port, [on](VirtualWire& w, int side) { w.SetCarrier(side, on); });
}

bool HoldTransmitter(const std::string& port, bool hold) {
  return WithEnd(port, [hold](VirtualWire& w, int side) { w.HoldTransmitter(side, hold); });
}

bool Unplug(const std::string& port) { return Pairs().Unplug(port); }

bool PlugBack(const std::string& port, const std::string& asName) { return Pairs().PlugBack(port, asName); }

}  // namespace comm::virt

namespace comm::detail {

bool IsVirtualPortName(const std::string& name) { return virt::Pairs().Known(name); }

std::unique_ptr<Transport> OpenVirtualTransport(const std::string& name, DWORD& error) {
  return virt::Pairs().Open(name, error);
}

DeviceIdentity VirtualPortIdentity(const std::string& port) { return virt::Pairs().Identity(port); }

}  // namespace comm::detail
