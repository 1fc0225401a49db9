// A network port against a server made to do what real ones here never do:
// hold our output, report line errors, send data ahead of its answers, read
// slowly, flood us with negotiations after the open.
#include <gtest/gtest.h>
#include <time.h>

#include <thread>

#include "comm/rfc2217/codec.h"
#include "made_rfc2217_server.h"
#include "net_port.h"

namespace comm {
namespace {

using testing::Bytes;
using testing::LineBlock;
using testing::MadeRfc2217Server;
using testing::NetPort;
using testing::WaitUntil;
using testing_support::Op;
namespace telnet = detail::telnet;
namespace rfc2217 = detail::rfc2217;

Bytes Notice(rfc2217::Command command, std::vector<std::uint8_t> value = {}) {
  value.insert(value.begin(), static_cast<std::uint8_t>(static_cast<std::uint8_t>(command) + rfc2217::kServerOffset));
  Bytes out;
  telnet::AppendSubnegotiation(out, telnet::kComPort, value);
  return out;
}

Bytes Read(NetPort& port, std::size_t count) {
  Bytes in(count);
  Op r;
  DWORD n = 0;
  EXPECT_TRUE(port.StartRead(in.data(), in.size(), r));
  EXPECT_TRUE(r.Finish(port.handle(), n));
  in.resize(n);
  return in;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

class NetMadeServer : public ::testing::Test {
 protected:
  void Open(MadeRfc2217Server::Behaviour behaviour = {}) {
    server_ = std::make_unique<MadeRfc2217Server>(std::move(behaviour));
    port_ = std::make_unique<NetPort>(server_->Url());
    ASSERT_TRUE(port_->ok()) << port_->error();
  }
  std::unique_ptr<MadeRfc2217Server> server_;
  std::unique_ptr<NetPort> port_;
};

// FLOWCONTROL-SUSPEND holds a write, without anything spinning on the
// writable socket meanwhile; RESUME lets it go, with no read pending to
// take the notice in.
TEST_F(NetMadeServer, OutputWaitsWhileTheServerSuspendsIt) {
  Open();
  Bytes suspend = Notice(rfc2217::Command::kFlowControlSuspend);
  suspend.push_back('S');  // read once the suspension was
  ASSERT_TRUE(server_->Send(suspend));
  ASSERT_EQ(Read(*port_, 1), Bytes{'S'});

  Op w;
  ASSERT_TRUE(port_->StartWrite({'a', 0xFF, 'b'}, w));
  const double cpu = ProcessCpuSeconds();
  EXPECT_EQ(WaitForSingleObject(w.ov.hEvent, 300), WAIT_TIMEOUT);
  EXPECT_LT(ProcessCpuSeconds() - cpu, 0.1) << "something spins while output is held";
  EXPECT_TRUE(server_->Data().empty());

  ASSERT_TRUE(server_->Send(Notice(rfc2217::Command::kFlowControlResume)));
  DWORD n = 0;
  EXPECT_TRUE(w.Finish(port_->handle(), n));
  EXPECT_EQ(n, 3u);
  EXPECT_TRUE(WaitUntil([&] { return server_->Data() == Bytes{'a', 0xFF, 'b'}; }));
}

TEST_F(NetMadeServer, LineStateNoticesAreLineErrorsAndBreaks) {
  Open();
  const DCB dcb = LineBlock(9600, 8, EVENPARITY, ONESTOPBIT, DCB_fParity);
  ASSERT_TRUE(SetCommState(port_->handle(), &dcb));
  DWORD mask = 0;
  Op wait;
  ASSERT_TRUE(port_->StartWait(EV_ERR | EV_BREAK, mask, wait));
  ASSERT_TRUE(server_->Send(Notice(rfc2217::Command::kNotifyLineState,
                                   {rfc2217::kLineOverrunError | rfc2217::kLineParityError |
                                    rfc2217::kLineFramingError | rfc2217::kLineBreak})));
  DWORD n = 0;
  ASSERT_TRUE(wait.Finish(port_->handle(), n));
  EXPECT_EQ(mask, EV_ERR | EV_BREAK);
  DWORD errors = 0;
  COMSTAT stat;
  ASSERT_TRUE(ClearCommError(port_->handle(), &errors, &stat));
  EXPECT_EQ(errors, CE_OVERRUN | CE_RXPARITY | CE_FRAME | CE_BREAK);
}

// Data read off the socket while the open or a settings change waited for
// answers is the port's, in order, and raises its arrival for a wait that
// was pending all along.
TEST_F(NetMadeServer, DataThatCameAheadOfTheAnswersIsReadInOrder) {
  Open({.opening = {'h', 'i', telnet::kIac, telnet::kDo, telnet::kComPort}, .dataAheadOfAnswers = true});
  EXPECT_EQ(Read(*port_, 2), (Bytes{'h', 'i'}));
  // The open's rate, data size, parity and stop size: a byte ahead of each answer.
  const auto queued = [&](DWORD count) {
    return WaitUntil([&] {
      COMSTAT stat;
      DWORD errors = 0;
      return ClearCommError(port_->handle(), &errors, &stat) && stat.cbInQue == count;
    });
  };
  ASSERT_TRUE(queued(4));
  EXPECT_EQ(Read(*port_, 4), (Bytes{0, 1, 2, 3}));

  // Nothing comes after the answers: only what was held tells the wait.
  DWORD mask = 0;
  Op wait;
  ASSERT_TRUE(port_->StartWait(EV_RXCHAR, mask, wait));
  const DCB dcb = LineBlock(115200, 8, NOPARITY, ONESTOPBIT);
  ASSERT_TRUE(SetCommState(port_->handle(), &dcb));
  DWORD n = 0;
  ASSERT_TRUE(wait.Finish(port_->handle(), n));
  EXPECT_EQ(mask, EV_RXCHAR);
  ASSERT_TRUE(queued(4));
  EXPECT_EQ(Read(*port_, 4), (Bytes{4, 5, 6, 7}));
}

// Socket writes cut anywhere, between the two halves of a doubled 0xFF too:
// the server still reads every byte as sent. (Loopback buffers take
// megabytes before a send comes back short.)
TEST_F(NetMadeServer, ASlowReaderGetsEveryByteWhole) {
  Open();
  server_->ReadSlowly(4096);
  Bytes out(12 << 20);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i % 3 == 0 ? static_cast<std::uint8_t>(i / 3) : 0xFF;
  Op w;
  ASSERT_TRUE(port_->StartWrite(out, w));
  // Under a sanitizer the server's reading takes seconds.
  ASSERT_EQ(WaitForSingleObject(w.ov.hEvent, 30000), WAIT_OBJECT_0);
  DWORD n = 0;
  EXPECT_TRUE(GetOverlappedResult(port_->handle(), &w.ov, &n, false));
  EXPECT_EQ(n, out.size());
  EXPECT_TRUE(WaitUntil([&] { return server_->DataSize() >= out.size(); }, std::chrono::seconds(30)));
  EXPECT_TRUE(server_->Data() == out);
}

// Negotiations and sub-negotiations without end after the open: read and
// dropped, no memory kept for them, and the data after them arrives.
TEST_F(NetMadeServer, AFloodOfNegotiationsGrowsNoMemory) {
  Open();
  Bytes round;
  for (int option = 0; option < 256; ++option) {
    const auto o = static_cast<std::uint8_t>(option);
    round.insert(round.end(), {telnet::kIac, telnet::kWill, o, telnet::kIac, telnet::kWont, o});
  }
  round.insert(round.end(), {telnet::kIac, telnet::kSb, telnet::kComPort});
  round.insert(round.end(), 500, 0x42);
  round.insert(round.end(), {telnet::kIac, telnet::kSe});
  const Bytes modem = Notice(rfc2217::Command::kNotifyModemState, {0x11});
  round.insert(round.end(), modem.begin(), modem.end());
  Bytes flood;
  while (flood.size() < (1 << 20)) flood.insert(flood.end(), round.begin(), round.end());

  const long before = testing::PeakResidentKiB();
  Bytes in(3);
  Op r;
  ASSERT_TRUE(port_->StartRead(in.data(), in.size(), r));
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(server_->Send(flood));
  ASSERT_TRUE(server_->Send({'e', 'n', 'd'}));
  DWORD n = 0;
  ASSERT_TRUE(r.Finish(port_->handle(), n));
  EXPECT_EQ(in, (Bytes{'e', 'n', 'd'}));
  EXPECT_LT(testing::PeakResidentKiB() - before, 16 * 1024);
}

}  // namespace
}  // namespace comm
