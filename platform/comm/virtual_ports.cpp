// The registry of virtual pairs, their test controls, and opening an end.
#include "virtual_ports.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "detail/transport.h"
#include "detail/virtual_wire.h"

namespace comm::virt {
namespace {

using detail::VirtualWire;

// Both ends of a pair hold the same wire and differ only in `side`, 0 or 1; the shared pointer
// keeps the wire alive for whoever holds a copy.
struct EndRef {
  std::shared_ptr<VirtualWire> wire;
  int side = 0;
};

class Registry {
 public:
  Registry() {
    Add("VCOM1", "VCOM2");
    Add("VCOM3", "VCOM4");
  }

  // All checks come before the first insertion and under the same lock, so a bad, repeated or
  // taken name leaves the map untouched. Names are compared exactly: "vcom1" does not clash with
  // "VCOM1".
  bool Add(const std::string& a, const std::string& b) {
    std::lock_guard lock(mutex_);
    if (!Valid(a) || !Valid(b) || a == b || ends_.count(a) || ends_.count(b)) return false;
    auto wire = std::make_shared<VirtualWire>();
    ends_[a] = EndRef{wire, 0};
    ends_[b] = EndRef{wire, 1};
    return true;
  }

  // Hands out a copy, so callers use the wire after this lock is released and rely on the wire's
  // own mutex from there.
  std::optional<EndRef> Find(const std::string& name) {
    std::lock_guard lock(mutex_);
    auto it = ends_.find(name);
    if (it == ends_.end()) return std::nullopt;
    return it->second;
  }

 private:
  // Names never contain a path separator, so they cannot be taken for /dev names.
  static bool Valid(const std::string& name) {
    return !name.empty() && name.size() <= 16 && name.find_first_of("/\\") == std::string::npos &&
           name != "." && name != "..";
  }

  std::mutex mutex_;
  std::map<std::string, EndRef> ends_;
};

// The first call builds the registry with its two pairs; the language makes concurrent first
// callers wait for that.
Registry& Pairs() {
  // Never destroyed: a device may release its end during process exit.
  static auto* registry = new Registry;
  return *registry;
}

// True means only that the name is known, not that the control had an effect: line errors injected
// at a closed end are dropped and still give true.
template <typename F>
bool WithEnd(const std::string& port, F f) {
  auto end = Pairs().Find(port);
  if (!end) return false;
  f(*end->wire, end->side);
  return true;
}

}  // namespace

std::vector<std::string> PortNames() { return {"VCOM1", "VCOM2", "VCOM3", "VCOM4"}; }

bool CreatePair(const std::string& a, const std::string& b) { return Pairs().Add(a, b); }

bool PulseRing(const std::string& port) {
  return WithEnd(port, [](VirtualWire& w, int side) { w.PulseRing(side); });
}

// The break travels across: sent on "VCOM1" (side 0), it is queued at "VCOM2" (side 1), or dropped
// if that end is not open.
bool SendBreak(const std::string& port) {
  return WithEnd(port, [](VirtualWire& w, int side) { w.SendToFar(side, {0, detail::InputItem::kBreak}); });
}

bool InjectLineErrors(const std::string& port, DWORD ceErrors) {
  return WithEnd(port, [ceErrors](VirtualWire& w, int side) { w.InjectLineErrors(side, ceErrors); });
}

bool SendCorrupted(const std::string& port, BYTE byte, DWORD ceError) {
  // Only exactly CE_FRAME gives a framing mark; any other value, even CE_FRAME combined with
  // another bit, gives a parity mark.
  const std::uint8_t mark = ceError == CE_FRAME ? detail::InputItem::kFramingError : detail::InputItem::kParityError;
  return WithEnd(port, [byte, mark](VirtualWire& w, int side) { w.SendToFar(side, {byte, mark}); });
}

// Once forced, the level no longer follows the far end's DTR.
bool SetCarrier(const std::string& port, bool on) {
  return WithEnd(port, [on](VirtualWire& w, int side) { w.SetCarrier(side, on); });
}

// While held, writes accept no bytes; releasing wakes this end's listener to try its output again.
bool HoldTransmitter(const std::string& port, bool hold) {
  return WithEnd(port, [hold](VirtualWire& w, int side) { w.HoldTransmitter(side, hold); });
}

// Placeholders until unplugging lands.
bool Unplug(const std::string&) { return false; }
bool PlugBack(const std::string&, const std::string&) { return false; }

}  // namespace comm::virt

namespace comm::detail {

bool IsVirtualPortName(const std::string& name) { return virt::Pairs().Find(name).has_value(); }

std::unique_ptr<Transport> OpenVirtualTransport(const std::string& name, DWORD& error) {
  auto end = virt::Pairs().Find(name);
  if (!end) {
    error = ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  error = end->wire->Open(end->side);
  if (error != ERROR_SUCCESS) return nullptr;
  return std::make_unique<VirtualTransport>(end->wire, end->side);
}

}  // namespace comm::detail
