// Line settings have one owner: the core checks a block once, before any
// transport sees it, and sets DTR and RTS once per configuration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/core/device.h"
#include "comm/core/handle_table.h"

namespace comm {
namespace {

// A transport without a descriptor that records the blocks and escapes it gets.
class RecordingTransport : public detail::Transport {
 public:
  int Fd() const override { return -1; }
  void Start(detail::TransportListener*) override {}
  void Stop() override {}
  DWORD Configure(const DCB&) override {
    ++configured;
    return ERROR_SUCCESS;
  }
  detail::IoStatus Read(std::vector<detail::InputItem>&, std::size_t, DWORD&, DWORD&) override {
    return detail::IoStatus::kWouldBlock;
  }
  detail::IoStatus Write(const std::uint8_t*, std::size_t count, std::size_t& accepted, DWORD&) override {
    accepted = count;
    return detail::IoStatus::kOk;
  }
  std::size_t DriverInputCount() override { return 0; }
  std::size_t DriverOutputCount() override { return 0; }
  bool TxEmptyNeedsPolling() const override { return false; }
  DWORD ModemStatus(DWORD& status) override { return status = 0, ERROR_SUCCESS; }
  DWORD Escape(DWORD function) override {
    escapes.push_back(function);
    return ERROR_SUCCESS;
  }
  void DiscardDriverBuffers(bool, bool) override {}

  int configured = 0;
  std::vector<DWORD> escapes;
};

struct LineModeCase {
  std::string name;
  DWORD dtrMode, rtsMode;
  std::vector<DWORD> escapes;  // what one configuration sets, in order
};

class LineModes : public ::testing::TestWithParam<LineModeCase> {};

TEST_P(LineModes, EachLineIsSetOncePerConfiguration) {
  auto owned = std::make_unique<RecordingTransport>();
  RecordingTransport* transport = owned.get();
  auto device = std::make_shared<detail::Device>(std::move(owned));
  device->Start();
  const HANDLE h = detail::Handles().Add(device);
  DCB dcb;
  ASSERT_TRUE(GetCommState(h, &dcb));
  dcb.Flags = DCB_fBinary | (GetParam().dtrMode << DCB_fDtrControlShift) | (GetParam().rtsMode << DCB_fRtsControlShift);
  ASSERT_TRUE(SetCommState(h, &dcb));
  EXPECT_EQ(transport->configured, 1);
  EXPECT_EQ(transport->escapes, GetParam().escapes);

  // An invalid block is refused before the transport sees it.
  dcb.ByteSize = 9;
  transport->escapes.clear();
  EXPECT_FALSE(SetCommState(h, &dcb));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(transport->configured, 1);
  EXPECT_TRUE(transport->escapes.empty());
  CloseHandle(h);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LineModes,
    ::testing::Values(LineModeCase{"BothEnabled", DTR_CONTROL_ENABLE, RTS_CONTROL_ENABLE, {SETDTR, SETRTS}},
                      LineModeCase{"BothDisabled", DTR_CONTROL_DISABLE, RTS_CONTROL_DISABLE, {CLRDTR, CLRRTS}},
                      // Handshakes start high (the queue is empty); toggle starts low (nothing to send).
                      LineModeCase{"Handshakes", DTR_CONTROL_HANDSHAKE, RTS_CONTROL_HANDSHAKE, {SETDTR, SETRTS}},
                      LineModeCase{"RtsToggle", DTR_CONTROL_ENABLE, RTS_CONTROL_TOGGLE, {SETDTR, CLRRTS}}),
    [](const auto& mode) { return mode.param.name; });

}  // namespace
}  // namespace comm
