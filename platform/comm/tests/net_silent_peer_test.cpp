// A server host that vanishes without closing (power lost, a cable pulled,
// a firewall dropping packets) is found while the port only listens, and
// while it writes: reported once as the device's loss, with the system's
// ETIMEDOUT, within the silence bound and not before. The peer lives in a
// network namespace of the test's own whose loopback is taken down under
// the open connection, which drops every packet and closes nothing.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include "comm/comm.h"
#include "comm/comm_extensions.h"
#include "comm/core/device.h"
#include "comm/core/handle_table.h"
#include "comm/net/open.h"
#include "made_rfc2217_server.h"
#include "own_network_namespace.h"
#include "virtual_pair.h"

namespace comm {
namespace {

using Clock = std::chrono::steady_clock;
using testing::LoopbackListener;
using testing::MadeRfc2217Server;
using testing_support::Op;

// Short probes, so that the test takes seconds: the first after 1 s of
// silence, the second 1 s later, the end 1 s after that.
detail::NetworkBounds ShortSilence() {
  detail::NetworkBounds bounds;
  bounds.silence = {.idle = std::chrono::seconds(1), .interval = std::chrono::seconds(1), .probes = 2};
  return bounds;
}

// A port opened as CreateFile opens it, with these bounds.
HANDLE OpenWithin(const std::string& url, const detail::NetworkBounds& bounds) {
  DWORD error = 0;
  auto transport = detail::OpenNetworkTransportWithin(url, bounds, detail::LookUpHost, error);
  if (!transport) return INVALID_HANDLE_VALUE;
  auto device = std::make_shared<detail::Device>(std::move(transport));
  device->Start();
  return detail::Handles().Add(std::move(device));
}

// The far end of either scheme: sends its last word, then goes silent.
class Peer {
 public:
  virtual ~Peer() = default;
  virtual std::string Url() const = 0;
  virtual bool SayLastWord() = 0;
};

class RawPeer final : public Peer {
 public:
  ~RawPeer() override {
    if (connection_ >= 0) close(connection_);
  }
  std::string Url() const override { return listener_.Url("socket"); }
  bool SayLastWord() override {
    pollfd p{listener_.fd(), POLLIN, 0};
    if (connection_ < 0 && poll(&p, 1, 5000) > 0) connection_ = accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    return connection_ >= 0 && send(connection_, "x", 1, MSG_NOSIGNAL) == 1;
  }

 private:
  LoopbackListener listener_;
  int connection_ = -1;
};

class Rfc2217Peer final : public Peer {
 public:
  std::string Url() const override { return server_.Url(); }
  bool SayLastWord() override { return server_.Send({'x'}); }

 private:
  MadeRfc2217Server server_;
};

TEST(NetSilentPeer, IsReportedLostOnceWithinTheSilenceBoundAndNotBefore) {
  const detail::NetworkBounds bounds = ShortSilence();
  const auto bound = bounds.silence.Bound();
  // Kernel timers fire a little late, never early; a write's first probe
  // waits for the smallest retransmission time-out.
  constexpr auto kEarly = std::chrono::milliseconds(50);
  constexpr auto kLate = std::chrono::seconds(2);
  const struct {
    const char* what;
    bool rfc2217;
    bool writes;
  } cases[] = {
      {"socket:// listening", false, false},
      {"rfc2217:// listening", true, false},
      {"socket:// writing", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int refused = testing::RunInOwnNetworkNamespace([&] {
      std::unique_ptr<Peer> peer =
          c.rfc2217 ? std::unique_ptr<Peer>(new Rfc2217Peer) : std::unique_ptr<Peer>(new RawPeer);
      const HANDLE port = OpenWithin(peer->Url(), bounds);
      ASSERT_NE(port, INVALID_HANDLE_VALUE) << GetLastError();
      DWORD events = 0;
      Op wait;
      ASSERT_TRUE(SetCommMask(port, EV_RXCHAR | EV_ERR));
      // The peer's last word arrives; from then on loopback drops everything.
      Clock::time_point silentSince = Clock::now();
      ASSERT_TRUE(peer->SayLastWord());
      ASSERT_TRUE(WaitCommEvent(port, &events, &wait.ov) || GetLastError() == ERROR_IO_PENDING);
      DWORD count = 0;
      ASSERT_TRUE(wait.Finish(port, count));
      ASSERT_EQ(events, static_cast<DWORD>(EV_RXCHAR));
      ASSERT_EQ(testing::SetLoopbackUp(false), 0);
      Op written;
      if (c.writes) {
        silentSince = Clock::now();
        const char data[] = "unanswered";
        EXPECT_TRUE(WriteFile(port, data, sizeof data, &count, &written.ov) || GetLastError() == ERROR_IO_PENDING);
      }

      Op lost;
      ASSERT_TRUE(WaitCommEvent(port, &events, &lost.ov) || GetLastError() == ERROR_IO_PENDING);
      const auto deadline = silentSince + bound + kLate;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      const bool ended = WaitForSingleObject(lost.ov.hEvent, static_cast<DWORD>(std::max<long long>(left, 0))) ==
                         WAIT_OBJECT_0;
      const auto took = Clock::now() - silentSince;
      EXPECT_TRUE(ended) << "no loss within " << (bound + kLate).count() << " s";
      EXPECT_GE(took, bound - kEarly) << "reported before the keepalive could end the connection";
      if (ended) {
        EXPECT_TRUE(GetOverlappedResult(port, &lost.ov, &count, false));
        EXPECT_EQ(events, static_cast<DWORD>(EV_ERR));
        int err = 0;
        EXPECT_TRUE(GetCommLossErrno(port, &err));
        EXPECT_EQ(err, ETIMEDOUT) << std::strerror(err);
        DWORD errors = 0;
        EXPECT_TRUE(ClearCommError(port, &errors, nullptr));
        EXPECT_TRUE(errors & CE_IOE);
      }
      CloseHandle(port);
    });
    if (refused != 0) GTEST_SKIP() << "no network namespace of our own (" << std::strerror(refused) << ")";
  }
}

}  // namespace
}  // namespace comm
