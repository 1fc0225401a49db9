// Opening and closing a port over and over leaves nothing behind: the heap
// stands where it was after a warm-up, whichever device and whoever pumps it.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "comm/tests/heap_in_use.h"
#include "comm/tests/pty_pair.h"
#include "serial/com_port.h"

namespace serial {
namespace {

struct CycleCase {
  const char* name;
  // "pty" for the test's pseudo-terminal, else a virtual port's name.
  const char* port;
  bool newComponentEachCycle;
  bool withEvents;  // an event thread pumps the device, else the layer's service thread
};

void PrintTo(const CycleCase& test, std::ostream* out) { *out << test.name; }

class OpenCloseCyclesTest : public ::testing::TestWithParam<CycleCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.ok());
    path_ = GetParam().port == std::string("pty") ? pty_.slavePath() : GetParam().port;
  }

  std::unique_ptr<TComPort> NewPort() const {
    auto port = std::make_unique<TComPort>(nullptr);
    port->SetPort(path_);
    port->SetBaudRate(br115200);
    if (!GetParam().withEvents) port->SetEvents({});
    return port;
  }

  comm::testing::PtyPair pty_;
  std::string path_;
};

TEST_P(OpenCloseCyclesTest, LeaveTheHeapWhereItWas) {
  std::unique_ptr<TComPort> kept = NewPort();
  const auto cycle = [&] {
    std::unique_ptr<TComPort> fresh = GetParam().newComponentEachCycle ? NewPort() : nullptr;
    TComPort& port = fresh ? *fresh : *kept;
    port.OpenPort();
    port.ClosePort();
  };
  // The first cycles allocate what lasts: threads, their wake descriptors, tables.
  for (int i = 0; i < 50; ++i) cycle();
  const std::size_t before = comm::testing::HeapInUse();
  constexpr int kCycles = 500;
  for (int i = 0; i < kCycles; ++i) cycle();
  const std::size_t after = comm::testing::HeapInUse();
  // A device kept per cycle would be hundreds of kilobytes by now.
  EXPECT_LT(after, before + 16 * 1024) << "grew by " << (after - before) / kCycles << " bytes a cycle";
}

INSTANTIATE_TEST_SUITE_P(Ports, OpenCloseCyclesTest,
                         ::testing::Values(CycleCase{"Pty", "pty", false, true},
                                           CycleCase{"VirtualPort", "VCOM1", false, true},
                                           CycleCase{"NewComponentEachCycle", "pty", true, true},
                                           CycleCase{"NoEventThread", "pty", false, false}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace serial
