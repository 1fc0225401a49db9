/*
 * Runs one ser2net child in front of two socat children and gives the bench sides the addresses
 * and device paths they need. Start makes both terminal pairs first, because ser2net is configured
 * with the path of each pair's first end. Place, AwaitIdle and Args read what Start leaves in
 * parts_, so they need a Start that returned true.
 */
#include "driver/net_rig.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <filesystem>

#include "comm/tests/net_servers.h"

namespace bench {
namespace {

using comm::testing::ChildProcess;
using comm::testing::Ser2net;

// Buffers of ser2net (64 bytes by default) and socat (8 KiB) large enough
// that neither holds the line back below what the sides can take.
constexpr std::size_t kBuffer = 64 * 1024;

// Two pseudo-terminals socat joins, both ends held open here: socat ends
// when a pty has nobody left on it, and sides come and go.
class SocatPair {
 public:
  explicit SocatPair(const std::string& log)
      : process_({"/usr/bin/socat", "-d", "-d", "-b", std::to_string(kBuffer), "pty,raw,echo=0", "pty,raw,echo=0"},
                 log) {
    // socat names its pseudo-terminals as it makes them.
    comm::testing::WaitUntil(
        [&] {
          // The predicate can run many times and reads the whole log each time; without the reset
          // one end would be counted twice and pass for two.
          ends_.clear();
          const std::string text = toolkit::testing::ReadFile(log);
          for (std::size_t at = text.find("PTY is "); at != std::string::npos; at = text.find("PTY is ", at + 1))
            ends_.push_back(text.substr(at + 7, text.find('\n', at) - at - 7));
          return ends_.size() >= 2;
        },
        std::chrono::seconds(10));
    // A failed open is kept as -1, so held_ stays as long as ends_; ok() reports it and the
    // destructor skips it.
    for (const std::string& end : ends_) held_.push_back(open(end.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  }
  ~SocatPair() {
    for (int fd : held_)
      if (fd >= 0) close(fd);
  }
  // The size test has to come first: held_[0] and held_[1] exist only once two names were found.
  bool ok() const { return ends_.size() == 2 && held_[0] >= 0 && held_[1] >= 0; }
  pid_t Pid() const { return process_.Pid(); }
  const std::string& End(int i) const { return ends_[static_cast<std::size_t>(i)]; }

 private:
  ChildProcess process_;
  std::vector<std::string> ends_;
  std::vector<int> held_;
};

// Every thread of process `pid` on the CPUs of `set`.
void PlaceProcess(pid_t pid, const cpu_set_t& set) {
  // Linux lists the threads here by id, and sched_setaffinity moves one thread id at a time.
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks))
    sched_setaffinity(std::stoi(task.path().filename().string()), sizeof set, &set);
}

}  // namespace

// Members are destroyed last to first, so the server goes before the socat pairs whose terminals
// it uses.
struct NetRig::Parts {
  toolkit::testing::TempFolder folder;
  std::unique_ptr<SocatPair> rfc2217Line, tcpLine;
  std::unique_ptr<Ser2net> server;
};

NetRig::NetRig() = default;
NetRig::~NetRig() = default;

bool NetRig::Start(std::string& error) {
  parts_ = std::make_unique<Parts>();
  parts_->rfc2217Line = std::make_unique<SocatPair>(parts_->folder / "socat-rfc2217.log");
  parts_->tcpLine = std::make_unique<SocatPair>(parts_->folder / "socat-tcp.log");
  if (!parts_->rfc2217Line->ok() || !parts_->tcpLine->ok()) {
    error = "socat did not make its pseudo-terminals";
    return false;
  }
  // The order fixes the index Args passes to Port: 0 for RFC 2217, 1 for raw TCP.
  parts_->server = std::make_unique<Ser2net>(std::vector<Ser2net::Connection>{
      {"rfc2217", parts_->rfc2217Line->End(0), kBuffer}, {"tcp", parts_->tcpLine->End(0), kBuffer}});
  if (!parts_->server->ok()) {
    error = "ser2net did not start: " + parts_->server->Log();
    return false;
  }
  return true;
}

void NetRig::Place(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  // For a negative cpu the mask is the calling thread's own, so "any" means the CPUs this thread
  // may use.
  if (cpu >= 0)
    CPU_SET(cpu, &set);
  else
    sched_getaffinity(0, sizeof set, &set);
  for (pid_t pid : {parts_->server->Pid(), parts_->rfc2217Line->Pid(), parts_->tcpLine->Pid()}) PlaceProcess(pid, set);
}

void NetRig::AwaitIdle() const {
  const std::string fds = "/proc/" + std::to_string(parts_->server->Pid()) + "/fd";
  const std::string devices[] = {parts_->rfc2217Line->End(0), parts_->tcpLine->End(0)};
  comm::testing::WaitUntil([&] {
    std::error_code ignored;
    for (const auto& fd : std::filesystem::directory_iterator(fds, ignored)) {
      // A descriptor closed since the listing yields an empty target, which matches neither
      // device.
      const auto target = std::filesystem::read_symlink(fd.path(), ignored).string();
      if (target == devices[0] || target == devices[1]) return false;
    }
    return true;
  });
}

std::vector<std::string> NetRig::Args() const {
  const auto address = [this](std::size_t connection) {
    return "127.0.0.1:" + std::to_string(parts_->server->Port(connection));
  };
  return {"rfc2217=" + address(0), "rfc2217_far=" + parts_->rfc2217Line->End(1), "tcp=" + address(1),
          "tcp_far=" + parts_->tcpLine->End(1)};
}

}  // namespace bench
