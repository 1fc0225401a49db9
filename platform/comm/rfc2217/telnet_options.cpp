/*
 * Tracks, for each option, whether it is on at our end and at the peer's. Start and Receive move
 * those states and mark what has to be sent; TakeAnswers later turns the marks into bytes. A mark
 * says only that something is owed: the verb is chosen from the state when the bytes are taken.
 * Status weighs the states against the policies.
 */
#include "comm/rfc2217/telnet_options.h"

#include "comm/rfc2217/telnet_wire.h"

namespace comm::detail {

TelnetNegotiator::TelnetNegotiator(std::span<const OptionRule> rules) {
  for (const OptionRule& rule : rules) {
    localPolicy_[rule.option] = rule.local;
    remotePolicy_[rule.option] = rule.remote;
  }
}

void TelnetNegotiator::Start() {
  started_ = true;
  for (std::size_t option = 0; option < 256; ++option) {
    const auto o = static_cast<std::uint8_t>(option);
    // An option the peer got switched on before this call is already kYes and is not asked for
    // again.
    if (localPolicy_[o] >= OptionPolicy::kRequest && local_[o] == State::kNo) {
      local_[o] = State::kWantYes;
      Owe(kLocal, o);
    }
    if (remotePolicy_[o] >= OptionPolicy::kRequest && remote_[o] == State::kNo) {
      remote_[o] = State::kWantYes;
      Owe(kRemote, o);
    }
  }
}

void TelnetNegotiator::Receive(std::uint8_t command, std::uint8_t option) {
  switch (command) {
    case telnet::kDo:
      Handle(kLocal, option, true);
      break;
    case telnet::kDont:
      Handle(kLocal, option, false);
      break;
    case telnet::kWill:
      Handle(kRemote, option, true);
      break;
    case telnet::kWont:
      Handle(kRemote, option, false);
      break;
    default:
      break;
  }
}

void TelnetNegotiator::Handle(Side side, std::uint8_t option, bool yes) {
  State& state = side == kLocal ? local_[option] : remote_[option];
  const bool agree = (side == kLocal ? localPolicy_[option] : remotePolicy_[option]) != OptionPolicy::kRefuse;
  switch (state) {
    case State::kNo:
      // A request: agree or refuse. A "no" to an option already off is
      // never answered (that is what would loop).
      if (!yes) break;
      // On a refusal the state stays kNo, which makes the owed answer a WONT or DONT.
      if (agree) state = State::kYes;
      Owe(side, option);
      break;
    case State::kYes:
      // A "yes" to what is on needs nothing (some servers repeat DO SGA);
      // a "no" turns it off and is acknowledged.
      if (yes) break;
      state = State::kNo;
      Owe(side, option);
      break;
    case State::kWantYes:
      // The answer to our request.
      state = yes ? State::kYes : State::kNo;
      break;
  }
}

void TelnetNegotiator::Owe(Side side, std::uint8_t option) {
  // Remote option 3 becomes 256 + 3 = 259; TakeAnswers gets 3 back from the low byte and the side
  // from 259 >= 256.
  const std::size_t key = side * 256u + option;
  // A key is queued at most once between takes, so 512 slots suffice.
  if (owed_.test(key)) return;
  owed_.set(key);
  owedOrder_[owedCount_++] = static_cast<std::uint16_t>(key);
}

void TelnetNegotiator::TakeAnswers(std::vector<std::uint8_t>& out) {
  for (std::size_t i = 0; i < owedCount_; ++i) {
    const std::uint16_t key = owedOrder_[i];
    const auto option = static_cast<std::uint8_t>(key & 0xFF);
    const bool local = key < 256;
    // kWantYes counts as on, so a request goes out as WILL or DO. A DO and then a DONT before this
    // call leave a single WONT.
    const bool on = (local ? local_[option] : remote_[option]) != State::kNo;
    const std::uint8_t verb = local ? (on ? telnet::kWill : telnet::kWont) : (on ? telnet::kDo : telnet::kDont);
    out.insert(out.end(), {telnet::kIac, verb, option});
    owed_.reset(key);
  }
  owedCount_ = 0;
}

NegotiationStatus TelnetNegotiator::Status() const {
  if (!started_) return NegotiationStatus::kPending;
  bool pending = false;
  for (std::size_t option = 0; option < 256; ++option) {
    const std::pair<OptionPolicy, State> sides[] = {{localPolicy_[option], local_[option]},
                                                    {remotePolicy_[option], remote_[option]}};
    for (const auto& [policy, state] : sides) {
      if (policy != OptionPolicy::kRequire) continue;
      // After Start this state means a refusal or a later switch-off, so kDone can still turn into
      // kRefused.
      if (state == State::kNo) return NegotiationStatus::kRefused;
      if (state == State::kWantYes) pending = true;
    }
  }
  return pending ? NegotiationStatus::kPending : NegotiationStatus::kDone;
}

}  // namespace comm::detail
