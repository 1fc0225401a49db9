// The network rows' server, started once for a run: ser2net on 127.0.0.1
// with a configuration of its own, in front of two socat pseudo-terminal
// pairs; one connection speaks RFC 2217 (ours, pyserial's client), the other
// raw TCP (the floor). A side's far end opens the other end of its pair.
// Everything is ended by its process id when the rig goes.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace bench {

class NetRig {
 public:
  NetRig();
  ~NetRig();
  NetRig(const NetRig&) = delete;
  NetRig& operator=(const NetRig&) = delete;

  // False with `error` when a server did not start.
  bool Start(std::string& error);
  // The sides' options: rfc2217=, rfc2217_far=, tcp=, tcp_far=.
  std::vector<std::string> Args() const;
  // Puts every thread of the servers on `cpu` alone (where the side runs,
  // so that no hop between them crosses CPUs), or on any CPU for -1.
  void Place(int cpu);
  // Waits until ser2net has closed the devices of the last connections: it
  // turns a new one away ("Port already in use") until then.
  void AwaitIdle() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace bench
