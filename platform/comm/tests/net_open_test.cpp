// Opening a network port: names read as pyserial users write them, and opens
// that cannot succeed failing within their bounds, with the failed step's
// error and the system's wording, however the server misbehaves.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "comm/comm.h"
#include "comm/net/address.h"
#include "comm/net/open.h"
#include "comm/rfc2217/telnet_wire.h"
#include "made_rfc2217_server.h"
#include "net_port.h"
#include "net_servers.h"

namespace comm {
namespace {

using detail::NetAddress;
using Bytes = std::vector<std::uint8_t>;
using testing::LoopbackListener;
using testing::MadeRfc2217Server;
using Clock = std::chrono::steady_clock;
namespace telnet = detail::telnet;

TEST(NetAddress, ReadsNamesAsPyserialWritesThem) {
  using Scheme = NetAddress::Scheme;
  // Failing rows give only a name and an error. The defaults fill the rest, and those are never
  // compared because the loop moves on once no address came back.
  const struct {
    const char* name;
    int err;
    Scheme scheme = Scheme::kRfc2217;
    const char* host = "";
    std::uint16_t port = 0;
  } cases[] = {
      {"rfc2217://127.0.0.1:2217", 0, Scheme::kRfc2217, "127.0.0.1", 2217},
      {"socket://localhost:7000", 0, Scheme::kSocket, "localhost", 7000},
      {"rfc2217://[::1]:65535", 0, Scheme::kRfc2217, "::1", 65535},
      {"rfc2217://server.example:1?ign_set_control&poll_modem&timeout=5&logging=debug", 0, Scheme::kRfc2217,
       "server.example", 1},
      {"socket://h:9?logging=info", 0, Scheme::kSocket, "h", 9},
      {"loop://", EPROTONOSUPPORT},
      {"RFC2217://h:1", EPROTONOSUPPORT},  // pyserial's schemes are lower case
      {"rfc2217://h", EINVAL},
      {"rfc2217://:2217", EINVAL},
      {"rfc2217://h:0", EINVAL},
      {"rfc2217://h:65536", EINVAL},
      {"rfc2217://h:22x", EINVAL},
      {"rfc2217://h:", EINVAL},
      {"rfc2217://::1:2217", EINVAL},  // IPv6 goes in brackets
      {"rfc2217://[::1:2217", EINVAL},
      {"rfc2217://h/x:2217", EINVAL},
      {"socket://h:9?ign_set_control", EINVAL},  // an option of rfc2217:// only
      {"rfc2217://h:9?bogus", EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(detail::IsNetworkPortName(c.name));
    // Starts at a value no row expects, so a parser that left it unset on success would fail the
    // comparison with 0.
    int err = -1;
    const auto address = detail::ParseNetAddress(c.name, err);
    EXPECT_EQ(err, c.err);
    ASSERT_EQ(address.has_value(), c.err == 0);
    if (!address) continue;
    EXPECT_EQ(address->scheme, c.scheme);
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
  }
  // Without a "://" a name is no network name, and neither is one whose part before it is empty,
  // starts with a digit or holds a space.
  for (const char* notUrl : {"ttyUSB0", "/dev/pts/3", "VCOM1", "COM1", "1x://h:1", "://h:1", "a b://h:1"})
    EXPECT_FALSE(detail::IsNetworkPortName(notUrl)) << notUrl;
}

TEST(NetOpen, FailsAtOnceWithTheStepsErrorAndTheSystemsWording) {
  // The refused rows rely on nothing listening on this port while the test runs.
  const std::string nobody = "127.0.0.1:" + std::to_string(testing::FreeLoopbackPort());
  const struct {
    std::string name;
    DWORD error;
    const char* wording;
  } cases[] = {
      {"rfc2217://" + nobody, WSAECONNREFUSED, "Connection refused"},
      {"socket://" + nobody, WSAECONNREFUSED, "Connection refused"},
      // A name with an empty label never reaches a name server.
      {"rfc2217://no..such.host:2217", WSAHOST_NOT_FOUND, "Name or service not known"},
      {"rfc2217://127.0.0.1", ERROR_INVALID_NAME, "Invalid argument"},
      {"loop://", WSAEPROTONOSUPPORT, "Protocol not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = Clock::now();
    EXPECT_EQ(CreateFile(kDevicePrefix + c.name), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(LastErrorText(), c.wording);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
  }
}

// Every option offered and asked for, sub-negotiations too long to keep, of
// other options, and notices; never COM-PORT-OPTION's DO, so never done.
Bytes NegotiationFlood(std::size_t size) {
  // One round is 255 options of 11 bytes each, then 311 bytes of sub-negotiations: 3116 in all.
  // Whole rounds are appended until the size is reached, so asking for 1 MiB (1048576) gives 337
  // rounds, 1050092 bytes, and repeating the flood never cuts a command in two.
  Bytes round;
  for (int option = 0; option < 256; ++option) {
    if (option == telnet::kComPort) continue;
    const auto o = static_cast<std::uint8_t>(option);
    round.insert(round.end(), {telnet::kIac, telnet::kWill, o, telnet::kIac, telnet::kDo, o, telnet::kIac,
                               telnet::kDont, o, telnet::kIac, telnet::kNop});
  }
  round.insert(round.end(), {telnet::kIac, telnet::kSb, telnet::kComPort});
  round.insert(round.end(), 300, 0x42);
  round.insert(round.end(), {telnet::kIac, telnet::kSe, telnet::kIac, telnet::kSb, 24, 1, telnet::kIac, telnet::kSe});
  Bytes flood;
  while (flood.size() < size) flood.insert(flood.end(), round.begin(), round.end());
  return flood;
}

// A server that floods negotiations until the client goes.
class FloodingServer {
 public:
  FloodingServer()
      : thread_([this] {
          const Bytes flood = NegotiationFlood(1 << 20);
          pollfd p{listener_.fd(), POLLIN, 0};
          // Gives up after ten seconds without a client, so the join in the destructor ends even
          // if no open ever reaches this server.
          if (poll(&p, 1, 10000) <= 0) return;
          // The accepted socket blocks, so a client that stops reading holds the loop in send.
          // Once the client has closed, send fails, and MSG_NOSIGNAL makes that an error return
          // instead of a SIGPIPE that would end the test process.
          const int c = accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
          while (send(c, flood.data(), flood.size(), MSG_NOSIGNAL) > 0) sent_ += flood.size();
          close(c);
        }) {}
  ~FloodingServer() { thread_.join(); }
  std::string Url() const { return listener_.Url("rfc2217"); }
  std::size_t Sent() const { return sent_; }

 private:
  LoopbackListener listener_;
  std::atomic<std::size_t> sent_{0};
  // Declared last: the thread uses listener_ and sent_ as soon as it starts, so both must be
  // constructed before it.
  std::thread thread_;
};

// Each step that hangs is cut off by its own bound, and a flood of
// negotiations grows no memory meanwhile.
TEST(NetOpen, AStepThatNeverEndsFailsWithinItsBound) {
  constexpr auto kBound = std::chrono::milliseconds(400);
  detail::NetworkBounds bounds;
  // One value for all the steps lets the loop below check every case against the same limits,
  // whichever step hangs.
  bounds.resolve = bounds.connect = bounds.negotiate = bounds.answer = kBound;

  // A look-up that answers only once released, after the open gave up; its
  // gate is shared, as the helper may still hold it when the test ends.
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false, answered = false;
  };
  const auto gate = std::make_shared<Gate>();
  // Captures the gate by value, so the shared pointer keeps the mutex and condition alive for as
  // long as a copy of this function exists.
  const detail::HostLookup stuck = [gate](const std::string&, std::uint16_t, std::vector<detail::Endpoint>&) {
    std::unique_lock lock(gate->mutex);
    gate->changed.wait(lock, [&] { return gate->released; });
    gate->answered = true;
    gate->changed.notify_all();
    return 0;
  };
  LoopbackListener full(0);
  full.FillBacklog();
  // Accepts the connection but sends nothing, so connecting succeeds and it is the negotiation
  // that runs out of time.
  MadeRfc2217Server silent({.opening = {}});
  // Its ten seconds of waiting for a client start here, while its case runs last. The three cases
  // before it may take up to 2.4 s each, 7.2 s together, which still fits.
  FloodingServer flooding;

  const struct {
    const char* step;
    std::string name;
    detail::HostLookup lookup;
    DWORD error;
    const char* wording;
  } cases[] = {
      {"resolve", "rfc2217://resolver.test:2217", stuck, WSATRY_AGAIN, "Temporary failure in name resolution"},
      {"connect", full.Url("socket"), detail::LookUpHost, WSAETIMEDOUT, "Connection timed out"},
      {"negotiate", silent.Url(), detail::LookUpHost, WSAETIMEDOUT, "Connection timed out"},
      {"negotiate while flooded", flooding.Url(), detail::LookUpHost, WSAETIMEDOUT, "Connection timed out"},
  };
  const long memoryBefore = testing::PeakResidentKiB();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    const auto start = Clock::now();
    DWORD error = 0;
    // Called below CreateFile because only here can a test pass its own bounds and look-up.
    EXPECT_EQ(detail::OpenNetworkTransportWithin(c.name, bounds, c.lookup, error), nullptr);
    const auto took = Clock::now() - start;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(LastErrorText(), c.wording);
    // The lower limit shows that the step was really waited out: an open that failed early for
    // another reason would return before 400 ms.
    EXPECT_GE(took, kBound);
    EXPECT_LT(took, kBound + std::chrono::seconds(2));
  }
  // Without this the memory check could pass with no flood sent at all.
  EXPECT_GT(flooding.Sent(), 0u);
  EXPECT_LT(testing::PeakResidentKiB() - memoryBefore, 16 * 1024) << flooding.Sent() << " bytes of flood";

  // The helper that outlived its open finishes into nothing.
  std::unique_lock lock(gate->mutex);
  // Set with the lock held; wait_for gives the lock up while it waits, which lets the look-up
  // wake, set its answer and notify back.
  gate->released = true;
  gate->changed.notify_all();
  EXPECT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(5), [&] { return gate->answered; }));
}

// The documented bound, through the public call.
TEST(NetOpen, AServerThatNeverNegotiatesFailsTheOpenWithinThreeSeconds) {
  MadeRfc2217Server silent({.opening = {}});
  const auto start = Clock::now();
  EXPECT_EQ(CreateFile(silent.Url()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), WSAETIMEDOUT);
  // One second of slack over the bound in the test's name.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
}

TEST(NetOpen, AServerThatRefusesTheOptionOrHangsUpFailsAtOnce) {
  MadeRfc2217Server refusing({.opening = {telnet::kIac, telnet::kDont, telnet::kComPort}});
  // Both opens below share this start, so the two seconds at the end cover them together.
  const auto start = Clock::now();
  EXPECT_EQ(CreateFile(refusing.Url()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), WSAEPROTONOSUPPORT);
  EXPECT_EQ(LastErrorText(), "Protocol not supported");

  LoopbackListener listener;
  std::thread hangingUp([&] {
    pollfd p{listener.fd(), POLLIN, 0};
    // Accepts and closes at once, without a byte sent. The poll limit lets the thread end even if
    // the open never connects.
    if (poll(&p, 1, 5000) > 0) close(accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
  });
  // EXPECT rather than ASSERT until the join: an early return would destroy a joinable thread,
  // which terminates the process.
  EXPECT_EQ(CreateFile(listener.Url("rfc2217")), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), WSAECONNRESET);
  hangingUp.join();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
}

}  // namespace
}  // namespace comm
