// Only the kernel, or udev running as root, may tell a watch about devices:
// a message any other process sends to the socket is dropped.
#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "comm/watch/uevent_socket.h"
#include "readable.h"

namespace comm::detail {
namespace {

using namespace std::string_literals;

const std::string kTtyAdd =
    "add@/devices/virtual/tty/ttyFAKE\0ACTION=add\0DEVPATH=/devices/virtual/tty/ttyFAKE\0SUBSYSTEM=tty\0"
    "DEVNAME=ttyFAKE\0SEQNUM=1\0"s;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

std::uint32_t PortIdOf(int fd) {
  sockaddr_nl address{};
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return address.nl_pid;
}

// Sends `message` from a socket of this process straight to `to`, claiming
// the credentials of `uid` (only root may claim another's than its own).
bool SendFrom(std::uint32_t to, const std::string& message, uid_t uid) {
  Fd sender(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT));
  if (sender.get() < 0) return false;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_pid = to;
  iovec io{const_cast<char*>(message.data()), message.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))] = {};
  msghdr msg{};
  msg.msg_name = &address;
  msg.msg_namelen = sizeof address;
  msg.msg_iov = &io;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_CREDENTIALS;
  c->cmsg_len = CMSG_LEN(sizeof(ucred));
  const ucred credentials{getpid(), uid, getgid()};
  std::memcpy(CMSG_DATA(c), &credentials, sizeof credentials);
  return sendmsg(sender.get(), &msg, 0) == static_cast<ssize_t>(message.size());
}

Received ReceiveWithin(int fd, UeventSource source) {
  if (!testing::Readable(fd, 5000)) return Received::kNone;
  std::vector<char> buffer;
  std::size_t size = 0;
  timespec at{};
  return ReceiveUevent(fd, source, buffer, size, at);
}

class SenderCheck : public ::testing::TestWithParam<UeventSource> {
 protected:
  void SetUp() override {
    fd_ = OpenUeventSocket(GetParam());
    if (fd_ < 0) GTEST_SKIP() << "no uevent socket here: " << std::strerror(errno);
    // Only what the test sends: the machine's own events stay out.
    const int group = static_cast<int>(GetParam());
    ASSERT_EQ(setsockopt(fd_, SOL_NETLINK, NETLINK_DROP_MEMBERSHIP, &group, sizeof group), 0);
  }
  void TearDown() override {
    if (fd_ >= 0) close(fd_);
  }
  int fd_ = -1;
};

// Another user's process, whichever group the watch listens on.
TEST_P(SenderCheck, DropsAnotherUsersMessage) {
  const uid_t other = getuid() == 0 ? 65534 : getuid();
  if (!SendFrom(PortIdOf(fd_), kTtyAdd, other)) GTEST_SKIP() << "netlink send refused: " << std::strerror(errno);
  EXPECT_EQ(ReceiveWithin(fd_, GetParam()), Received::kDropped);
  std::vector<char> buffer;
  std::size_t size = 0;
  timespec at{};
  EXPECT_EQ(ReceiveUevent(fd_, GetParam(), buffer, size, at), Received::kNone);
}

// A root process is udev's kind of sender, never the kernel.
TEST_P(SenderCheck, TakesRootOnlyOnUdevsGroup) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to send as root";
  if (!SendFrom(PortIdOf(fd_), kTtyAdd, 0)) GTEST_SKIP() << "netlink send refused: " << std::strerror(errno);
  EXPECT_EQ(ReceiveWithin(fd_, GetParam()),
            GetParam() == UeventSource::kUdev ? Received::kMessage : Received::kDropped);
}

INSTANTIATE_TEST_SUITE_P(Groups, SenderCheck, ::testing::Values(UeventSource::kKernel, UeventSource::kUdev),
                         [](const ::testing::TestParamInfo<UeventSource>& param) {
                           return std::string(param.param == UeventSource::kKernel ? "Kernel" : "Udev");
                         });

TEST(PreferredUeventSource, UdevWhereItsControlSocketIs) {
  EXPECT_EQ(PreferredUeventSource("/nonexistent/udev/control"), UeventSource::kKernel);
  EXPECT_EQ(PreferredUeventSource("/"), UeventSource::kUdev);
}

}  // namespace
}  // namespace comm::detail
