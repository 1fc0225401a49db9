// What no real server here does, made for the tests: a listener on
// 127.0.0.1 that accepts nobody (a full backlog), and an RFC 2217 server
// that opens the way a test says, answers every setting with what was asked,
// and sends whatever a test gives it: a suspension of our
// output, line errors, floods. Its decoding is the client's own Telnet
// reader: the tests check the client, not this.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <string>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "comm/rfc2217/telnet_decoder.h"
#include "comm/rfc2217/telnet_wire.h"
#include "pty_pair.h"

namespace comm::testing {

namespace telnet = detail::telnet;

// A TCP socket listening on 127.0.0.1 on a port of its own.
class LoopbackListener {
 public:
  explicit LoopbackListener(int backlog = 1) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, backlog) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
      return;
    port_ = ntohs(a.sin_port);
  }
  ~LoopbackListener() { close(fd_); }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int fd() const { return fd_; }
  std::uint16_t port() const { return port_; }
  std::string Url(const std::string& scheme) const { return scheme + "://127.0.0.1:" + std::to_string(port_); }

  // A connection made to it and never accepted: with a backlog of 0 the
  // next one waits for a SYN-ACK that does not come.
  void FillBacklog() {
    filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(filler_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }

 private:
  int fd_;
  int filler_ = -1;
  std::uint16_t port_ = 0;
};

class MadeRfc2217Server {
 public:
  // The opening goes out as the connection is accepted: IAC DO
  // COM-PORT-OPTION lets a client's negotiation end; nothing, or a refusal,
  // does not.
  struct Behaviour {
    std::vector<std::uint8_t> opening{telnet::kIac, telnet::kDo, telnet::kComPort};
    // One data byte (0, 1, 2, ...) goes out ahead of each answer to
    // SET-BAUDRATE, -DATASIZE, -PARITY and -STOPSIZE.
    bool dataAheadOfAnswers = false;
  };
  MadeRfc2217Server() : MadeRfc2217Server(Behaviour{}) {}
  explicit MadeRfc2217Server(Behaviour behaviour) : behaviour_(std::move(behaviour)), thread_([this] { Serve(); }) {}
  ~MadeRfc2217Server() {
    stop_ = true;
    thread_.join();
    if (connection_ >= 0) close(connection_);
  }
  MadeRfc2217Server(const MadeRfc2217Server&) = delete;
  MadeRfc2217Server& operator=(const MadeRfc2217Server&) = delete;

  std::string Url() const { return listener_.Url("rfc2217"); }

  // Sends `bytes` as they are (commands and data alike), once connected.
  bool Send(const std::vector<std::uint8_t>& bytes) {
    if (!WaitUntil([this] { return connected_.load(); })) return false;
    std::lock_guard lock(sendMutex_);
    for (std::size_t at = 0; at < bytes.size() && !stop_;) {
      const ssize_t n = send(connection_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (n > 0) at += static_cast<std::size_t>(n);
      pollfd p{connection_, POLLOUT, 0};
      if (n < 0) poll(&p, 1, 10);
    }
    return !stop_;
  }
  // The data the client sent so far, Telnet undone.
  std::vector<std::uint8_t> Data() {
    std::lock_guard lock(dataMutex_);
    return data_;
  }
  std::size_t DataSize() {
    std::lock_guard lock(dataMutex_);
    return data_.size();
  }
  // Takes at most `bytes` per read from now on: a slow reader.
  void ReadSlowly(std::size_t bytes) { readSize_ = bytes; }

 private:
  void Serve() {
    pollfd p{listener_.fd(), POLLIN, 0};
    while (!stop_ && poll(&p, 1, 10) <= 0) {
    }
    if (stop_) return;
    connection_ = accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    connected_ = true;
    Send(behaviour_.opening);
    std::uint8_t ahead = 0;
    detail::TelnetDecoder decoder;
    std::vector<std::uint8_t> buffer(64 * 1024);
    while (!stop_) {
      pollfd c{connection_, POLLIN, 0};
      if (poll(&c, 1, 10) <= 0) continue;
      const ssize_t n = recv(connection_, buffer.data(), std::min(buffer.size(), readSize_.load()), 0);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
      if (n < 0) continue;
      std::span<const std::uint8_t> in(buffer.data(), static_cast<std::size_t>(n));
      for (auto e = decoder.Next(in); e.kind != detail::TelnetEvent::Kind::kNone; e = decoder.Next(in)) {
        if (e.kind == detail::TelnetEvent::Kind::kData) {
          std::lock_guard lock(dataMutex_);
          data_.insert(data_.end(), e.bytes.begin(), e.bytes.end());
        } else if (e.kind == detail::TelnetEvent::Kind::kSubnegotiation && e.option == telnet::kComPort && !e.bytes.empty() &&
                   e.bytes[0] >= 1 && e.bytes[0] <= 5) {
          // SET-BAUDRATE .. SET-CONTROL acknowledged as asked; DTR, RTS and
          // BREAK not at all, as ser2net on a pseudo-terminal does.
          if (e.bytes[0] == 5 && e.bytes.size() > 1 && e.bytes[1] >= 4 && e.bytes[1] <= 12) continue;
          std::vector<std::uint8_t> answer(e.bytes.begin(), e.bytes.end()), out;
          if (behaviour_.dataAheadOfAnswers && e.bytes[0] <= 4) {
            telnet::AppendEscaped(out, std::span(&ahead, 1));
            ++ahead;
          }
          answer[0] = static_cast<std::uint8_t>(answer[0] + 100);
          telnet::AppendSubnegotiation(out, telnet::kComPort, answer);
          Send(out);
        }
      }
    }
  }

  LoopbackListener listener_;
  Behaviour behaviour_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};
  std::atomic<std::size_t> readSize_{64 * 1024};
  int connection_ = -1;
  std::mutex sendMutex_, dataMutex_;
  std::vector<std::uint8_t> data_;
  std::thread thread_;
};

}  // namespace comm::testing
