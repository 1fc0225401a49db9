// Records what an RFC 2217 server on this machine answers to our client:
// drives it through Rfc2217Client (the opening, notification masks, line
// settings, DTR/RTS/BREAK, purge, signature, flow suspend and resume, data
// with 0xFF both ways) and prints every step's bytes as hex, for the tables
// of rfc2217_client_test.cpp. Not a test: scripts/record-rfc2217.sh runs it
// against the servers it starts on loopback.
//   rfc2217_recorder PORT [DEVICE_PEER]
// DEVICE_PEER is the far end of the server's serial device (a pseudo-terminal),
// through which the recorder sends data to the client and reads what came.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "comm/rfc2217/client.h"
#include "comm/rfc2217/telnet_wire.h"
#include "rfc2217_test_support.h"

namespace {

using namespace comm::detail;
using comm::testing::Bytes;
using Clock = std::chrono::steady_clock;

using comm::testing::Hex;

// Run() goes through a fixed list of steps, and Step() does the sending, waiting and printing for
// each. One client lives through them all, so a step starts from the port state that earlier ones
// left.
class Recorder {
 public:
  // Borrows both descriptors and closes neither. A negative `peer` means there is no device end,
  // and the steps that need one are skipped.
  Recorder(int socket, int peer) : socket_(socket), peer_(peer) {}

  // Sends `out`, then prints what the server sends until `done` holds (or
  // for `quiet` after it, to catch what follows) or `limit` passes.
  void Step(const char* name, const Bytes& out, const std::function<bool()>& done, int limitMs = 1500,
            int quietMs = 300) {
    // An empty `out` only listens. MSG_NOSIGNAL turns a connection closed by the server into an
    // error return instead of a SIGPIPE.
    if (!out.empty() && ::send(socket_, out.data(), out.size(), MSG_NOSIGNAL) < 0) std::exit(2);
    Bytes got;
    const auto limit = Clock::now() + std::chrono::milliseconds(limitMs);
    // The largest time point stands for "not done yet", so until `done` holds the limit alone ends
    // the loop.
    auto quietUntil = Clock::time_point::max();
    while (Clock::now() < std::min(limit, quietUntil)) {
      // The quiet time starts once and later bytes do not extend it. With the defaults, a step
      // done at 200 ms ends at about 500 ms, but one done at 1400 ms still ends at 1500 ms.
      if (quietUntil == Clock::time_point::max() && done())
        quietUntil = Clock::now() + std::chrono::milliseconds(quietMs);
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::min(limit, quietUntil) - Clock::now());
      pollfd p{socket_, POLLIN, 0};
      // The wait is never negative, since poll() would take that as "for ever". A timeout goes
      // back to the loop condition, which decides whether to stop.
      if (::poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 0))) <= 0) continue;
      std::uint8_t buf[4096];
      const ssize_t n = ::recv(socket_, buf, sizeof buf, 0);
      // A closed connection or an error ends the step, and what came before it is still printed.
      if (n <= 0) break;
      // Must come before Receive(), which overwrites the front of `buf` with the decoded data.
      got.insert(got.end(), buf, buf + n);
      PortChanges changes;
      const std::size_t data = client_.Receive(std::span(buf, static_cast<std::size_t>(n)), changes);
      received_.insert(received_.end(), buf, buf + data);
      // Replies go out at once, since the server may wait for them before it goes on. They get a
      // line of their own and are not part of the "sent" bytes.
      if (client_.HasAnswers()) {
        Bytes answers;
        client_.TakeAnswers(answers);
        ::send(socket_, answers.data(), answers.size(), MSG_NOSIGNAL);
        std::printf("%-22s answered %s\n", name, Hex(answers).c_str());
      }
    }
    std::printf("%-22s sent     %s\n%-22s got      %s\n", name, Hex(out).c_str(), name, Hex(got).c_str());
    std::fflush(stdout);
  }

  // The order matters: negotiation precedes the port commands, and the data steps come last, after
  // flow has been resumed.
  void Run() {
    // A condition that never holds makes the step listen for its full limit, which catches what
    // the server sends unprompted.
    Step(
        "opening", {}, [] { return false; }, 600);
    Bytes out;
    client_.Open(out);
    // A refusal ends the wait as well as success; the printed bytes show which it was.
    Step("negotiation", out, [&] { return client_.Negotiation() != NegotiationStatus::kPending; });
    // Requests append to the buffer, so it is emptied before each one.
    out.clear();
    Rfc2217Port::RequestNotifications(out);
    Step(
        "notification masks", out, [] { return false; }, 500);

    Line("line 9600 8N1", 9600, 8, comm::NOPARITY, comm::ONESTOPBIT, 0);
    // 0xFF in the rate: doubled on the wire, undone in the answer.
    Line("line 65535 7E2 cts", 65535, 7, comm::EVENPARITY, comm::TWOSTOPBITS, comm::DCB_fOutxCtsFlow);
    Line("line 115200 8O1 xon", 115200, 8, comm::ODDPARITY, comm::ONESTOPBIT, comm::DCB_fOutX | comm::DCB_fInX);
    Line("line 1200 5M1.5", 1200, 5, comm::MARKPARITY, comm::ONE5STOPBITS, 0);
    // Brings the line back to eight data bits before the data steps.
    Line("line 9600 8N1 again", 9600, 8, comm::NOPARITY, comm::ONESTOPBIT, 0);

    // DTR and RTS end up on and BREAK off, so the questions that follow and the later steps meet a
    // port in its normal state.
    for (auto [name, control] : {std::pair{"dtr off", rfc2217::Control::kDtrOff},
                                 {"rts off", rfc2217::Control::kRtsOff},
                                 {"dtr on", rfc2217::Control::kDtrOn},
                                 {"rts on", rfc2217::Control::kRtsOn},
                                 {"break on", rfc2217::Control::kBreakOn},
                                 {"break off", rfc2217::Control::kBreakOff},
                                 {"ask dtr", rfc2217::Control::kAskDtr},
                                 {"ask flow", rfc2217::Control::kAskFlow},
                                 {"ask flow in", rfc2217::Control::kAskFlowIn}}) {
      out.clear();
      client_.Port().RequestControl(control, out);
      // pyserial's server notices modem lines once a second.
      Step(
          name, out, [] { return false; }, 1200);
    }
    out.clear();
    Rfc2217Port::RequestPurge(true, true, out);
    Step(
        "purge both", out, [] { return false; }, 500);
    out.clear();
    Rfc2217Client::RequestSignature(out);
    Step(
        "signature", out, [&] { return !client_.ServerSignature().empty(); }, 500);
    out.clear();
    rfc2217::AppendCommand(out, rfc2217::Command::kNotifyModemState);
    Step(
        "ask modem state", out, [] { return false; }, 500);
    out.clear();
    Rfc2217Port::RequestFlow(true, out);
    Step(
        "suspend", out, [] { return false; }, 500);
    out.clear();
    // Without this the server could go on holding back the device's data in the last step.
    Rfc2217Port::RequestFlow(false, out);
    Step(
        "resume", out, [] { return false; }, 500);

    // Has a single 0xFF, a pair of them, and a CR followed by NUL. Escaping turns these 7 bytes
    // into 10.
    const Bytes data = {'A', 0xFF, 'B', 0x0D, 0x00, 0xFF, 0xFF};
    out.clear();
    telnet::AppendEscaped(out, data);
    // The condition below counts bytes, so older data must not be included. A server that echoes
    // meets it; otherwise the step runs to its limit.
    received_.clear();
    Step(
        "data to device", out, [&] { return received_.size() >= data.size(); }, 800);
    if (peer_ >= 0) {
      std::uint8_t buf[256];
      // The device end is non-blocking, so if nothing arrived the read fails at once and an empty
      // value is printed.
      const ssize_t n = ::read(peer_, buf, sizeof buf);
      std::printf("%-22s device   %s\n", "data to device",
                  n > 0 ? Hex(std::span(buf, static_cast<std::size_t>(n))).c_str() : "");
      // Drops any echo, which could otherwise meet the next condition before the device's data
      // came.
      received_.clear();
      if (::write(peer_, data.data(), data.size()) < 0) std::exit(2);
      Step(
          "data from device", {}, [&] { return received_.size() >= data.size(); }, 800);
    }
    std::printf("%-22s client   %s\n", "data received", Hex(received_).c_str());
  }

 private:
  // Sends one set of line settings and waits for the answers. The quiet time after LineAnswered()
  // also catches extra ones, such as ser2net's input flow control. The settings must be ones
  // LineRequestOf() accepts.
  void Line(const char* name, comm::DWORD baud, comm::BYTE size, comm::BYTE parity, comm::BYTE stop,
            comm::DWORD flags) {
    Bytes out;
    client_.Port().RequestLine(*LineRequestOf(comm::testing::LineDcb(baud, size, parity, stop, flags)), out);
    Step(name, out, [&] { return client_.Port().LineAnswered(); });
    comm::DCB back;
    client_.Port().ReadBack(back);
    std::printf("%-22s answered all: %d as asked: %d (read back %u %u %u %u flags %x)\n", name,
                client_.Port().LineAnswered(), client_.Port().LineAsAsked(), back.BaudRate, back.ByteSize, back.Parity,
                back.StopBits, back.Flags);
  }

  int socket_;
  int peer_;
  Rfc2217Client client_;
  // Data bytes with the Telnet layer removed, gathered since the last clear().
  Bytes received_;
};

}  // namespace

// Exits with 1 if it cannot connect, and with 2 on wrong usage or when a write in a step fails.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PORT [DEVICE_PEER]\n", argv[0]);
    return 2;
  }
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(std::atoi(argv[1])));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::perror("connect");
    return 1;
  }
  // Small requests leave at once instead of waiting to be joined with later ones.
  const int one = 1;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal. If the open fails,
  // the result is -1, just as with no argument, and the device steps are left out.
  const int peer = argc > 2 ? ::open(argv[2], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  Recorder(s, peer).Run();
  ::close(s);
  return 0;
}
