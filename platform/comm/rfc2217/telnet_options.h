// Telnet option negotiation from a table, after RFC 1143's "Q method" for
// a side that never changes its mind: each option on each side is off, on,
// or asked for by us. We answer only what changes a state, or a request we
// refuse, so two such sides never loop. Answers owed are kept as one flag per
// option and side, not as bytes: a peer flooding requests (and not reading)
// is owed at most one answer per option and side, never an endless queue.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace comm::detail {

enum class OptionPolicy : std::uint8_t {
  kRefuse,   // say no when asked
  kAccept,   // say yes when asked, never ask
  kRequest,  // ask at the start; a refusal is fine
  kRequire,  // ask at the start; negotiation fails without it
};

// Options not in a table are refused on both sides.
struct OptionRule {
  std::uint8_t option = 0;
  OptionPolicy local = OptionPolicy::kRefuse;   // we perform it (we WILL, they DO)
  OptionPolicy remote = OptionPolicy::kRefuse;  // they perform it (they WILL, we DO)
};

enum class NegotiationStatus : std::uint8_t {
  kPending,  // not started, or a required option is not agreed yet
  kDone,     // every required option is on
  kRefused,  // the peer refused a required option
};

class TelnetNegotiator {
 public:
  explicit TelnetNegotiator(std::span<const OptionRule> rules);

  // Asks for every kRequest and kRequire option (owed until TakeAnswers).
  void Start();
  // A WILL, WONT, DO or DONT the peer sent; anything else is ignored.
  void Receive(std::uint8_t command, std::uint8_t option);

  bool HasAnswers() const { return owedCount_ > 0; }
  // Appends IAC WILL/WONT/DO/DONT for everything owed, in the order it fell
  // due, each saying the option's state at the time of the call.
  void TakeAnswers(std::vector<std::uint8_t>& out);

  NegotiationStatus Status() const;
  bool LocalEnabled(std::uint8_t option) const { return local_[option] == State::kYes; }
  bool RemoteEnabled(std::uint8_t option) const { return remote_[option] == State::kYes; }

 private:
  enum class State : std::uint8_t { kNo, kYes, kWantYes };
  enum Side : std::uint8_t { kLocal = 0, kRemote = 1 };

  void Owe(Side side, std::uint8_t option);
  void Handle(Side side, std::uint8_t option, bool yes);

  std::array<OptionPolicy, 256> localPolicy_{};
  std::array<OptionPolicy, 256> remotePolicy_{};
  std::array<State, 256> local_{};
  std::array<State, 256> remote_{};
  // Answers owed: a flag per option and side, and the order they fell due.
  std::bitset<512> owed_;
  std::array<std::uint16_t, 512> owedOrder_{};
  std::size_t owedCount_ = 0;
  bool started_ = false;
};

}  // namespace comm::detail
