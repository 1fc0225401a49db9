// Real servers for the network port tests (and the benchmarks), on
// 127.0.0.1 only, each started as a child process and ended by its process
// id: ser2net (its own generated configuration, never the system's) in front
// of pseudo-terminals, and pyserial's RFC 2217 server over its loop:// port.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "pty_pair.h"
#include "toolkit/tests/temp_folder.h"

namespace comm::testing {

// A TCP port on 127.0.0.1 that nothing listens on at the moment of asking.
inline std::uint16_t FreeLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
  close(s);
  return ntohs(a.sin_port);
}

// A pseudo-terminal in raw mode (either end sets both) before a server opens
// it: what comes meanwhile is not changed by the line discipline.
inline bool MakeRaw(int fd) {
  termios raw{};
  if (tcgetattr(fd, &raw) != 0) return false;
  cfmakeraw(&raw);
  return tcsetattr(fd, TCSANOW, &raw) == 0;
}

// Whether something listens on 127.0.0.1:`port` (the kernel's table: a
// probing connect would make ser2net open its device).
inline bool ListensOnLoopback(std::uint16_t port) {
  std::ifstream table("/proc/net/tcp");
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (local == wanted && state == "0A") return true;
  }
  return false;
}

// A program run for a test; ended by its process id when the test is done.
class ChildProcess {
 public:
  // Its standard output goes to a pipe this reads (ReadLine), its errors to
  // `log` (or where this process's go, for an empty name).
  ChildProcess(const std::vector<std::string>& argv, const std::string& log) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int errors = log.empty() ? -1 : open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // It ends with this process too, should this one end without ending it.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(1);
      dup2(out[1], STDOUT_FILENO);
      if (errors >= 0) dup2(errors, STDERR_FILENO);
      execv(args[0], args.data());
      _exit(127);
    }
    if (errors >= 0) close(errors);
    close(out[1]);
    output_ = out[0];
  }
  ~ChildProcess() {
    Kill(SIGTERM);
    if (output_ >= 0) close(output_);
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // Ends it (at once with SIGKILL) and waits for it.
  void Kill(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  int Output() const { return output_; }
  // A line of its output, or what came of it within 10 s.
  std::string ReadLine() {
    std::string line;
    char c = 0;
    pollfd p{output_, POLLIN, 0};
    while (poll(&p, 1, 10000) > 0 && read(output_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

inline constexpr const char* kSer2net = "/usr/sbin/ser2net";

// ser2net with one connection per device: "rfc2217" (Telnet with RFC 2217)
// or "tcp" (raw), each on a free loopback port.
class Ser2net {
 public:
  struct Connection {
    std::string kind;    // "rfc2217" or "tcp"
    std::string device;  // a pseudo-terminal's slave path
    // ser2net's buffer each way, and no waiting for more from the device
    // (its character delay) before sending on; 0 keeps its defaults
    // (64 bytes, and a wait of a few characters' time at the line's rate).
    std::size_t bufferSize = 0;
  };

  explicit Ser2net(const std::vector<Connection>& connections) {
    std::ofstream config(folder_ / "ser2net.yaml");
    config << "%YAML 1.1\n---\n";
    for (std::size_t i = 0; i < connections.size(); ++i) {
      ports_.push_back(FreeLoopbackPort());
      const std::string accepter = connections[i].kind == "rfc2217" ? "telnet(rfc2217),tcp" : "tcp";
      config << "connection: &c" << i << "\n"
             << "    accepter: " << accepter << ",127.0.0.1," << ports_.back() << "\n"
             << "    enable: on\n"
             << "    connector: serialdev," << connections[i].device << ",9600n81,local\n";
      if (connections[i].bufferSize > 0)
        config << "    options:\n"
               << "      dev-to-net-bufsize: " << connections[i].bufferSize << "\n"
               << "      net-to-dev-bufsize: " << connections[i].bufferSize << "\n"
               << "      chardelay: false\n";
    }
    config.close();
    Start();
  }

  // False when it did not start or does not listen: see Log().
  bool ok() const { return process_->Started() && !ports_.empty(); }
  std::uint16_t Port(std::size_t connection = 0) const { return ports_.at(connection); }
  std::string Url(const std::string& scheme, std::size_t connection = 0) const {
    return scheme + "://127.0.0.1:" + std::to_string(Port(connection));
  }
  void Kill() { process_->Kill(SIGKILL); }
  // Starts it again after Kill(), on the same ports (a server back after a
  // crash); false when it does not listen again.
  bool Restart() {
    process_.reset();
    Start();
    return ok();
  }
  pid_t Pid() const { return process_->Pid(); }
  std::string Log() const { return toolkit::testing::ReadFile(folder_ / "ser2net.log"); }

 private:
  void Start() {
    // -n: in the foreground, -u: no UUCP lock files, -c: this configuration only.
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{kSer2net, "-n", "-u", "-c", folder_ / "ser2net.yaml", "-P",
                                 folder_ / "ser2net.pid"},
        folder_ / "ser2net.log");
    for (std::uint16_t port : ports_)
      if (!WaitUntil([port] { return ListensOnLoopback(port); }, std::chrono::seconds(10))) ports_.clear();
  }

  toolkit::testing::TempFolder folder_;
  std::vector<std::uint16_t> ports_;
  std::unique_ptr<ChildProcess> process_;
};

// pyserial's RFC 2217 port manager over loop:// (RTS drives CTS, DTR drives
// DSR), run by Debian's python3, where python3-serial is.
class PyserialLoopServer {
 public:
  // `script`: rfc2217_loop_server.py.
  explicit PyserialLoopServer(const std::string& script)
      : process_({"/usr/bin/python3", script}, folder_ / "pyserial.log"),
        port_(std::atoi(process_.ReadLine().c_str())) {}

  bool ok() const { return process_.Started() && port_ > 0; }
  std::string Url() const { return "rfc2217://127.0.0.1:" + std::to_string(port_); }

 private:
  toolkit::testing::TempFolder folder_;
  ChildProcess process_;
  int port_;
};

}  // namespace comm::testing
