// Network ports through ser2net, started on loopback in front of the tests'
// pseudo-terminals: the settings asked through RFC 2217 are the device's,
// every byte value passes both ways, purges reach the device, and a server
// that dies is a lost device. rfc2217:// and socket:// alike where both apply.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "idle_activity.h"
#include "net_port.h"
#include "net_servers.h"
#include "tty_speed.h"

namespace comm {
namespace {

using testing::Bytes;
using testing::EveryByteValue;
using testing::LineBlock;
using testing::NetPort;
using testing::PtyPair;
using testing::Ser2net;
using testing::WaitUntil;
using testing_support::Op;

constexpr DWORD kLostEvents = EV_RXCHAR | EV_ERR;

// One ser2net with both kinds of connection, each to a pseudo-terminal of its own.
class NetSer2net : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ptys_[0].ok() && ptys_[1].ok());
    // Raw from the start: a socket:// open ends before ser2net has opened and
    // set up its device, and the line discipline would change what comes
    // meanwhile.
    for (PtyPair& pty : ptys_) ASSERT_TRUE(testing::MakeRaw(pty.master()));
    server_ = std::make_unique<Ser2net>(
        std::vector<Ser2net::Connection>{{"rfc2217", ptys_[0].slavePath()}, {"tcp", ptys_[1].slavePath()}});
    ASSERT_TRUE(server_->ok()) << server_->Log();
  }

  // The pseudo-terminal behind a scheme's connection.
  std::size_t Connection(const std::string& scheme) const { return scheme == "rfc2217" ? 0 : 1; }
  PtyPair& Device(const std::string& scheme) { return ptys_[Connection(scheme)]; }
  std::string Url(const std::string& scheme) const { return server_->Url(scheme, Connection(scheme)); }

  PtyPair ptys_[2];
  std::unique_ptr<Ser2net> server_;
};

class NetSer2netSchemes : public NetSer2net, public ::testing::WithParamInterface<std::string> {};

TEST_F(NetSer2net, LineSettingsAreTheDevicesAndReadBack) {
  NetPort port(Url("rfc2217"));
  ASSERT_TRUE(port.ok()) << port.error();
  const int device = Device("rfc2217").master();
  struct Case {
    DCB dcb;
    bool twoStops, rtsCts, ixon;
  };
  // A pseudo-terminal keeps rate, stop bits and flow control (it forces 8
  // data bits and no parity whatever is asked, so those are read back only).
  const Case cases[] = {
      {LineBlock(115200, 8, NOPARITY, ONESTOPBIT), false, false, false},
      {LineBlock(57600, 7, EVENPARITY, TWOSTOPBITS, DCB_fOutxCtsFlow), true, true, false},
      {LineBlock(12345, 8, ODDPARITY, ONESTOPBIT, DCB_fOutX | DCB_fInX), false, false, true},
      {LineBlock(65535, 6, MARKPARITY, TWOSTOPBITS), true, false, false},  // 0xFF in the rate
      {LineBlock(300, 5, SPACEPARITY, ONESTOPBIT), false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dcb.BaudRate);
    ASSERT_TRUE(SetCommState(port.handle(), &c.dcb)) << GetLastError();
    termios t{};
    ASSERT_EQ(tcgetattr(device, &t), 0);
    EXPECT_EQ(testing::TtySpeed(device), c.dcb.BaudRate);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStops);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.rtsCts);
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.ixon);
    DCB back;
    ASSERT_TRUE(GetCommState(port.handle(), &back));
    EXPECT_EQ(back.BaudRate, c.dcb.BaudRate);
    EXPECT_EQ(back.ByteSize, c.dcb.ByteSize);
    EXPECT_EQ(back.Parity, c.dcb.Parity);
    EXPECT_EQ(back.StopBits, c.dcb.StopBits);
    EXPECT_EQ(back.Flags & (DCB_fOutxCtsFlow | DCB_fOutX), c.dcb.Flags & (DCB_fOutxCtsFlow | DCB_fOutX));
  }
}

// ser2net 4.3 never answers a stop size its device cannot take (1.5 on a
// pseudo-terminal): refused once the answer's bound passed, and the port
// goes on working.
TEST_F(NetSer2net, AStopSizeTheServerNeverAnswersIsRefusedWithinTheBound) {
  NetPort port(Url("rfc2217"));
  ASSERT_TRUE(port.ok()) << port.error();
  const DCB dcb = LineBlock(1200, 5, NOPARITY, ONE5STOPBITS);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SetCommState(port.handle(), &dcb));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  DCB back;
  ASSERT_TRUE(GetCommState(port.handle(), &back));
  EXPECT_EQ(back.StopBits, ONESTOPBIT);  // what the server last acknowledged

  const Bytes out = {'o', 'k', 0xFF};
  Op w;
  ASSERT_TRUE(port.StartWrite(out, w));
  DWORD n = 0;
  EXPECT_TRUE(w.Finish(port.handle(), n));
  EXPECT_EQ(Device("rfc2217").ReadMaster(out.size()), out);
}

TEST_P(NetSer2netSchemes, AMebibyteEachWayArrivesByteExact) {
  NetPort port(Url(GetParam()));
  ASSERT_TRUE(port.ok()) << port.error();
  PtyPair& device = Device(GetParam());
  const Bytes toDevice = EveryByteValue(1 << 20, 1), fromDevice = EveryByteValue(1 << 20, 2);

  Bytes atDevice;
  std::thread deviceReader([&] { atDevice = device.ReadMaster(toDevice.size(), std::chrono::seconds(30)); });
  std::thread deviceWriter([&] {
    for (std::size_t at = 0; at < fromDevice.size();) {
      const ssize_t n = write(device.master(), fromDevice.data() + at, std::min<std::size_t>(4096, fromDevice.size() - at));
      if (n > 0) at += static_cast<std::size_t>(n);
      else WaitUntil([&] { pollfd p{device.master(), POLLOUT, 0}; return poll(&p, 1, 0) > 0; });
    }
  });
  Bytes atPort(fromDevice.size());
  Op r, w;
  ASSERT_TRUE(port.StartRead(atPort.data(), atPort.size(), r));
  ASSERT_TRUE(port.StartWrite(toDevice, w));
  DWORD read = 0, written = 0;
  EXPECT_TRUE(w.Finish(port.handle(), written));
  EXPECT_TRUE(r.Finish(port.handle(), read));
  deviceWriter.join();
  deviceReader.join();
  EXPECT_EQ(written, toDevice.size());
  EXPECT_EQ(read, fromDevice.size());
  EXPECT_TRUE(atPort == fromDevice) << "the port did not get what the device sent";
  EXPECT_TRUE(atDevice == toDevice) << "the device did not get what the port sent";
}

// What came before the loss stays readable; the loss is raised once; reads
// past it and writes fail as for a device that went away.
TEST_P(NetSer2netSchemes, AServerKilledMidStreamIsALostDevice) {
  NetPort port(Url(GetParam()));
  ASSERT_TRUE(port.ok()) << port.error();
  PtyPair& device = Device(GetParam());
  const Bytes stream = EveryByteValue(1 << 20, 3);
  std::atomic<std::size_t> sent{0};
  std::atomic<bool> stop{false};
  std::thread deviceWriter([&] {
    while (!stop && sent < stream.size()) {
      const ssize_t n = write(device.master(), stream.data() + sent, std::min<std::size_t>(1024, stream.size() - sent));
      if (n > 0) sent += static_cast<std::size_t>(n);
      else WaitUntil([&] { return stop.load(); }, std::chrono::milliseconds(5));
    }
  });
  // Some arrived: the server dies while the stream flows.
  COMSTAT stat;
  DWORD errors = 0;
  ASSERT_TRUE(WaitUntil([&] { return ClearCommError(port.handle(), &errors, &stat) && stat.cbInQue >= 4096; }));
  DWORD mask = 0;
  Op wait;
  ASSERT_TRUE(port.StartWait(EV_ERR, mask, wait));
  server_->Kill();
  DWORD n = 0;
  EXPECT_TRUE(wait.Finish(port.handle(), n));
  EXPECT_EQ(mask, EV_ERR);
  stop = true;
  deviceWriter.join();

  // Everything queued is the stream's beginning; then reads fail.
  Bytes got;
  for (;;) {
    std::uint8_t buf[8192];
    Op r;
    if (!port.StartRead(buf, sizeof buf, r)) break;
    DWORD count = 0;
    if (!r.Finish(port.handle(), count)) break;
    got.insert(got.end(), buf, buf + count);
  }
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  ASSERT_GE(got.size(), 4096u);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), stream.begin())) << "what arrived before the loss changed";
  Op w;
  EXPECT_FALSE(port.StartWrite({'x'}, w));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  ASSERT_TRUE(ClearCommError(port.handle(), &errors, &stat));
  EXPECT_EQ(errors & CE_IOE, CE_IOE);

  // Raised once: a new wait stays pending.
  Op again;
  ASSERT_TRUE(port.StartWait(kLostEvents, mask, again));
  EXPECT_EQ(WaitForSingleObject(again.ov.hEvent, 200), WAIT_TIMEOUT);
}

INSTANTIATE_TEST_SUITE_P(Schemes, NetSer2netSchemes, ::testing::Values("rfc2217", "socket"));

// PURGE-DATA makes ser2net flush its device, which the pseudo-terminal's
// packet mode shows; what came for us before the purge is gone.
TEST_F(NetSer2net, PurgeReachesTheDevice) {
  NetPort port(Url("rfc2217"));
  ASSERT_TRUE(port.ok()) << port.error();
  PtyPair& device = Device("rfc2217");
  ASSERT_TRUE(device.WriteMaster(Bytes(100, 'p')));
  COMSTAT stat;
  DWORD errors = 0;
  ASSERT_TRUE(WaitUntil([&] { return ClearCommError(port.handle(), &errors, &stat) && stat.cbInQue == 100; }));
  int on = 1;
  ASSERT_EQ(ioctl(device.master(), TIOCPKT, &on), 0);
  ASSERT_TRUE(PurgeComm(port.handle(), PURGE_RXCLEAR | PURGE_TXCLEAR));
  ASSERT_TRUE(ClearCommError(port.handle(), &errors, &stat));
  EXPECT_EQ(stat.cbInQue, 0u);
  int flushed = 0;
  ASSERT_TRUE(WaitUntil([&] {
    std::uint8_t packet[64];
    const ssize_t n = read(device.master(), packet, sizeof packet);
    if (n > 0 && packet[0] != TIOCPKT_DATA) flushed |= packet[0];
    return (flushed & (TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE)) == (TIOCPKT_FLUSHREAD | TIOCPKT_FLUSHWRITE);
  })) << "flushed " << flushed;
}

// socket:// has nobody to send settings to: they are kept and read back;
// modem lines are absent as on a pseudo-terminal.
TEST_F(NetSer2net, ASocketPortKeepsItsSettingsAndHasNoModemLines) {
  NetPort port(Url("socket"));
  ASSERT_TRUE(port.ok()) << port.error();
  // ser2net sets its device up as its configuration says (9600), after our open.
  const int device = Device("socket").master();
  ASSERT_TRUE(WaitUntil([&] { return testing::TtySpeed(device) == 9600; }));
  const DCB dcb = LineBlock(57600, 7, EVENPARITY, TWOSTOPBITS, DCB_fOutX);
  ASSERT_TRUE(SetCommState(port.handle(), &dcb));
  DCB back;
  ASSERT_TRUE(GetCommState(port.handle(), &back));
  EXPECT_EQ(back.BaudRate, 57600u);
  EXPECT_EQ(back.ByteSize, 7);
  EXPECT_EQ(back.Parity, EVENPARITY);
  EXPECT_EQ(testing::TtySpeed(device), 9600u) << "the device is ser2net's to set";
  for (DWORD f : {SETDTR, CLRDTR, SETRTS, CLRRTS, SETBREAK, CLRBREAK}) EXPECT_TRUE(EscapeCommFunction(port.handle(), f));
  EXPECT_EQ(port.Modem(), 0u);
}

TEST_F(NetSer2net, AnIdlePortWithAPendingWaitWakesNobody) {
  NetPort port(Url("rfc2217"));
  ASSERT_TRUE(port.ok()) << port.error();
  DWORD mask = 0;
  Op wait;
  ASSERT_TRUE(port.StartWait(testing_support::kAllEvents, mask, wait));
  std::thread waiter([&] { WaitForSingleObject(wait.ov.hEvent, INFINITE); });
  const testing::Activity idle = testing::MeasureIdle(waiter, 300);
  EXPECT_LE(idle.switches, 5);
  EXPECT_LT(idle.cpu, testing::kBlockedCpuSeconds);
  ASSERT_TRUE(Device("rfc2217").WriteMaster({'!'}));
  waiter.join();
  EXPECT_EQ(mask & EV_RXCHAR, EV_RXCHAR);
}

}  // namespace
}  // namespace comm
