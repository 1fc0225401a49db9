// A network port against pyserial's RFC 2217 server over its loop:// port,
// which wires RTS to CTS and DTR to DSR: DTR and RTS set through the port
// come back as DSR and CTS events and modem status, from the server's
// notifications (it looks at its lines once a second).
#include <gtest/gtest.h>

#include "net_port.h"
#include "net_servers.h"

namespace comm {
namespace {

using testing::Bytes;
using testing::EveryByteValue;
using testing::LineBlock;
using testing::NetPort;
using testing::PyserialLoopServer;
using testing_support::Op;

class NetPyserial : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.ok()) << "pyserial's server did not start (python3-serial missing?)"; }
  PyserialLoopServer server_{RFC2217_LOOP_SERVER};
};

TEST_F(NetPyserial, DtrAndRtsComeBackAsDsrAndCtsEventsAndStatus) {
  NetPort port(server_.Url());
  ASSERT_TRUE(port.ok()) << port.error();
  // The open raised DTR and RTS.
  ASSERT_TRUE(testing::WaitUntil([&] { return (port.Modem() & (MS_CTS_ON | MS_DSR_ON)) == (MS_CTS_ON | MS_DSR_ON); }));
  const struct {
    DWORD function;
    DWORD event;
    DWORD modem;
  } steps[] = {
      {CLRDTR, EV_DSR, MS_CTS_ON},
      {CLRRTS, EV_CTS, 0},
      {SETDTR, EV_DSR, MS_DSR_ON},
      {SETRTS, EV_CTS, MS_CTS_ON | MS_DSR_ON},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.function);
    DWORD mask = 0;
    Op wait;
    ASSERT_TRUE(port.StartWait(EV_CTS | EV_DSR, mask, wait));
    ASSERT_TRUE(EscapeCommFunction(port.handle(), step.function));
    DWORD n = 0;
    ASSERT_TRUE(wait.Finish(port.handle(), n));
    EXPECT_EQ(mask, step.event);
    EXPECT_EQ(port.Modem() & (MS_CTS_ON | MS_DSR_ON), step.modem);
  }
}

// Its acknowledged settings are the read-back; 0xFF is doubled in a rate
// and in the data, both ways, and undone.
TEST_F(NetPyserial, SettingsReadBackAndEveryByteValueLoopsBack) {
  NetPort port(server_.Url());
  ASSERT_TRUE(port.ok()) << port.error();
  const DCB dcb = LineBlock(65535, 7, EVENPARITY, TWOSTOPBITS, DCB_fOutxCtsFlow);
  ASSERT_TRUE(SetCommState(port.handle(), &dcb)) << GetLastError();
  DCB back;
  ASSERT_TRUE(GetCommState(port.handle(), &back));
  EXPECT_EQ(back.BaudRate, 65535u);
  EXPECT_EQ(back.ByteSize, 7);
  EXPECT_EQ(back.Parity, EVENPARITY);
  EXPECT_EQ(back.StopBits, TWOSTOPBITS);
  EXPECT_EQ(back.Flags & DCB_fOutxCtsFlow, DCB_fOutxCtsFlow);

  const Bytes out = EveryByteValue(16 * 1024);
  Bytes in(out.size());
  Op r, w;
  ASSERT_TRUE(port.StartRead(in.data(), in.size(), r));
  ASSERT_TRUE(port.StartWrite(out, w));
  DWORD n = 0;
  EXPECT_TRUE(w.Finish(port.handle(), n));
  EXPECT_TRUE(r.Finish(port.handle(), n));
  EXPECT_EQ(n, out.size());
  EXPECT_TRUE(in == out);
}

}  // namespace
}  // namespace comm
