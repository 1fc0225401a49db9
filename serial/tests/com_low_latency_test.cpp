// The LowLatency property where the driver has no such setting: a
// pseudo-terminal and a virtual port refuse it with a clear error, and the
// port stays as it was and usable.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "comm/tests/new_virtual_pair.h"
#include "comm/tests/pty_pair.h"
#include "comm/virtual_ports.h"
#include "serial/com_port.h"

namespace serial {
namespace {

// The far end of the port under test: its name, and a way to send it bytes.
class FarEnd {
 public:
  virtual ~FarEnd() = default;
  virtual std::string PortName() const = 0;
  virtual void Send(const std::string& bytes) = 0;
};

class PtyFarEnd final : public FarEnd {
 public:
  std::string PortName() const override { return pty_.slavePath(); }
  void Send(const std::string& bytes) override {
    ASSERT_TRUE(pty_.WriteMaster(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
  }

 private:
  comm::testing::PtyPair pty_;
};

class VirtualFarEnd final : public FarEnd {
 public:
  VirtualFarEnd() {
    std::string far;
    std::tie(near_, far) = comm::testing::NewVirtualPair("VLOWLAT_");
    port_.SetPort(far);
    port_.SetEvents({});
    port_.OpenPort();
  }
  std::string PortName() const override { return near_; }
  void Send(const std::string& bytes) override { ASSERT_EQ(port_.WriteText(bytes), static_cast<int>(bytes.size())); }

 private:
  std::string near_;
  TComPort port_{nullptr};
};

struct Case {
  const char* name;
  std::function<std::unique_ptr<FarEnd>()> make;
};

class LowLatencyRefusedTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    far = GetParam().make();
    port.SetPort(far->PortName());
  }
  void TearDown() override { port.ClosePort(); }

  // Bytes from the far end still reach a read of the port.
  void ExpectUsable() {
    ASSERT_TRUE(port.Connected());
    far->Send("ok");
    std::string text;
    EXPECT_EQ(port.ReadText(text, 2), 2);
    EXPECT_EQ(text, "ok");
  }

  std::unique_ptr<FarEnd> far;
  TComPort port{nullptr};
};

TEST_P(LowLatencyRefusedTest, IsOffByDefaultAndAnOpenWithItOffAsksNothing) {
  EXPECT_FALSE(port.LowLatency());
  port.OpenPort();
  ExpectUsable();
}

TEST_P(LowLatencyRefusedTest, TurningItOnWhileOpenIsRefusedAndThePortStaysUsable) {
  port.OpenPort();
  try {
    port.SetLowLatency(true);
    FAIL() << "low latency accepted";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), ecLowLatency);
    EXPECT_EQ(e.SystemError(), static_cast<int>(comm::ERROR_NOT_SUPPORTED));
    EXPECT_NE(std::string(e.what()).find("low latency"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(port.LowLatency());
  ExpectUsable();
  // Off again asks the device nothing it could refuse.
  EXPECT_NO_THROW(port.SetLowLatency(false));
}

TEST_P(LowLatencyRefusedTest, AnOpenAskingForItFailsCleanlyAndOpensOnceItIsOff) {
  port.SetLowLatency(true);
  EXPECT_TRUE(port.LowLatency());
  try {
    port.OpenPort();
    FAIL() << "opened with low latency";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), ecLowLatency);
  }
  EXPECT_FALSE(port.Connected());
  port.SetLowLatency(false);
  port.OpenPort();
  ExpectUsable();
}

INSTANTIATE_TEST_SUITE_P(
    DriversWithoutTheSetting, LowLatencyRefusedTest,
    ::testing::Values(Case{"Pty", [] { return std::unique_ptr<FarEnd>(new PtyFarEnd); }},
                      Case{"VirtualPort", [] { return std::unique_ptr<FarEnd>(new VirtualFarEnd); }}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace serial
