// The RFC 2217 client against exchanges recorded with real servers
// (scripts/record-rfc2217.sh): what it sends is byte for byte what was sent
// then, and what the servers answered becomes the same data, read-back,
// modem and line state however the answer is split. Cases marked "made"
// are not recorded: no server here can make a line error, suspend our
// output or ask for our signature.
#include "comm/rfc2217/client.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "comm/rfc2217/telnet_wire.h"
#include "rfc2217_test_support.h"

namespace comm::detail {
namespace {

using rfc2217::Control;
using rfc2217::ControlGroup;
using testing::Bytes;
using testing::FromHex;
using testing::Hex;
using testing::LineDcb;

// What a server sent on connect, before and after our Open().
struct Opening {
  // Hex fed to the client before Open() is called, so the client has to take in negotiation that
  // the server starts by itself.
  const char* before;
  // Hex fed after Open(). It is empty for ser2net, whose first burst already holds all of its
  // side, so negotiation must then finish from `before` alone.
  const char* after;
  // Modem lines expected once the opening is over. The last notice decides: in pyserial's 6b b0
  // the high four bits are the levels, 0x80 RLSD, 0x20 DSR and 0x10 CTS, and the low four bits,
  // which flag changes, are zero.
  DWORD modem;
};
// pyserial 3.5-1.1's port manager over loop://: the modem state before we ask.
const Opening kPyserial{"fffb01fffb03fffd00fffb2cfffa2c6bbbfff0", "fffb00fffd03fffd2cfffa2c6bb0fff0",
                        MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON};
// ser2net 4.3.11 on a pseudo-terminal: everything asked before we do.
const Opening kSer2net{"fffb03fffd03fffb01fffe01fffd00fffb00fffd2cfffd03fffa2c6b00fff0", "", 0};

// Everything the client shows after an exchange.
struct Outcome {
  // Hex of the data bytes left after Telnet decoding, joined over all slices, so it does not show
  // where the cuts were.
  std::string data;
  DWORD events = 0;
  DWORD errors = 0;
  DWORD modem = 0;
  bool lineAnswered = false;
  bool lineAsAsked = false;
  DCB readBack;
  // Raw option values as the server acknowledged them. Empty means that no answer told the state,
  // which differs from an acknowledged zero.
  std::optional<std::uint8_t> flowOut, breakState, dtr;
  std::string answers;
  std::string signature;
  bool suspended = false;
  // Sum of the notices the client ignored and the sub-negotiations its decoder dropped. A
  // malformed piece may fall under either count, and the tests look only at the total.
  std::uint64_t ignored = 0;
  std::uint64_t unasked = 0;

  // Equality is what the split tests rest on. It takes in the counters and the answers as well as
  // the data, so a cut that makes the client count a notice twice or drop one fails even when the
  // port state comes out the same. A field added to Outcome must be added here too, or the split
  // tests will not see it.
  bool operator==(const Outcome& o) const {
    return data == o.data && events == o.events && errors == o.errors && modem == o.modem &&
           lineAnswered == o.lineAnswered && lineAsAsked == o.lineAsAsked && readBack.BaudRate == o.readBack.BaudRate &&
           readBack.ByteSize == o.readBack.ByteSize && readBack.Parity == o.readBack.Parity &&
           readBack.StopBits == o.readBack.StopBits && readBack.Flags == o.readBack.Flags && flowOut == o.flowOut &&
           breakState == o.breakState && dtr == o.dtr && answers == o.answers && signature == o.signature &&
           suspended == o.suspended && ignored == o.ignored && unasked == o.unasked;
  }
};

using Request = std::function<void(Rfc2217Client&, Bytes&)>;

// The block is captured by value because the request runs later, from the parameter table. The
// result of LineRequestOf() is dereferenced unchecked, so use this only with settings the option
// can carry: CTS together with XON/XOFF output gives nullopt.
Request LineOf(const DCB& dcb) {
  return [dcb](Rfc2217Client& c, Bytes& out) { c.Port().RequestLine(*LineRequestOf(dcb), out); };
}
// Goes through the client's own port object, unlike the static requests such as RequestFlow(),
// which have no client to leave a trace in.
Request ControlRequest(Control control) {
  return [control](Rfc2217Client& c, Bytes& out) { c.Port().RequestControl(control, out); };
}

// What the test looks at; unset fields are not checked.
struct Expect {
  // The plain fields, from here down to `unasked`, are compared in every case, so a default means
  // "nothing of this kind happened". Just the optional ones can be left out.
  std::string data{};
  DWORD events = 0;
  DWORD errors = 0;
  // When unset, the modem state must still be what the opening left, so an exchange that disturbs
  // the lines by accident fails.
  std::optional<DWORD> modem{};
  // True needs the rate, data size, parity, stop size and output flow control. Input flow control
  // is not waited for: pyserial leaves it out and the line still counts as answered. One missing
  // stop size, or a last answer cut off before its end marker, keeps it false.
  std::optional<bool> lineAnswered{};
  // Input flow control does not count here either: ser2net answers 0x10 where 0x0f was asked, and
  // the line is still as asked.
  std::optional<bool> lineAsAsked{};
  // Holds what the server acknowledged, not what was requested. A request for XON/XOFF both ways
  // reads back from ser2net with DCB_fOutX alone.
  std::optional<DCB> readBack{};
  std::optional<std::uint8_t> flowOut{}, breakState{}, dtr{};
  // An empty `dtr` means "not checked", so this flag is needed to demand that the client reports
  // no DTR state. ser2net answers the question 7 with 7, which tells neither on nor off.
  bool dtrUnknown = false;
  std::string answers{};
  std::string signature{};
  bool suspended = false;
  std::uint64_t ignored = 0;
  // Answers that match no request the client remembers. After a hardware flow request, the 1 that
  // ser2net sends for a suspend counts here and leaves the acknowledged value at 3.
  std::uint64_t unasked = 0;
};

// One row of the table. The opening of `server` is played first, so `sent` and `got` hold just the
// bytes that come after negotiation.
struct Exchange {
  const char* name;
  const Opening* server;
  std::vector<Request> requests;  // sent in order, before the answer
  const char* sent;               // hex: what our requests were when recorded
  const char* got;                // hex: what the server answered
  Expect expect;
};

// Runs the opening and the requests, then feeds `got` in slices cut at `cuts`.
Outcome RunExchange(const Exchange& x, const std::vector<std::size_t>& cuts, Bytes* sent = nullptr) {
  // A new client for each run, so that runs with different cuts start from the same state and can
  // be compared.
  Rfc2217Client client;
  PortChanges changes;
  // Passes `stream` to the client in slices whose lengths are listed in `at`, and adds the decoded
  // data to `data` when that is given. Event changes gather in the shared `changes`.
  auto feed = [&](const Bytes& stream, const std::vector<std::size_t>& at, std::string* data) {
    std::size_t from = 0;
    auto slice = [&](std::size_t n) {
      // Receive() rewrites its buffer, moving the data bytes to the front, so each slice is a
      // copy. Being exactly n bytes long, it also lets a memory checker notice a read past the
      // slice.
      Bytes buf(stream.begin() + static_cast<std::ptrdiff_t>(from),
                stream.begin() + static_cast<std::ptrdiff_t>(from + n));
      const std::size_t kept = client.Receive(buf, changes);
      if (data) *data += Hex(std::span(buf).first(kept));
      from += n;
    };
    // A length is cut down to what is left. For 10 bytes and lengths 7 and 5 the slices are 7, 3
    // and then 0 bytes, so the client also has to cope with an empty slice.
    for (std::size_t cut : at) slice(std::min(cut, stream.size() - from));
    // The remainder goes in one piece; with no lengths given, this is the whole stream.
    slice(stream.size() - from);
  };
  Bytes out;
  feed(FromHex(x.server->before), {}, nullptr);
  client.Open(out);
  feed(FromHex(x.server->after), {}, nullptr);
  // Takes away the replies made during the opening. Left in place, they would turn up in the
  // answers of the exchange.
  client.TakeAnswers(out);
  // The cases below assume a finished negotiation, so a broken opening is reported here instead of
  // as a puzzling difference later.
  EXPECT_EQ(client.Negotiation(), NegotiationStatus::kDone);
  EXPECT_EQ(client.Port().ModemStatus(), x.server->modem);
  // The opening itself reports modem changes, such as the low bits of pyserial's bb, and these
  // must not count as events of the exchange.
  changes = {};
  // The counter runs for the life of the client, so its value is noted here and the difference is
  // taken at the end.
  const std::uint64_t unaskedBefore = client.Port().UnaskedAnswers();

  // A buffer apart from `out`, so that `sent` shows the requests without the negotiation bytes.
  Bytes requests;
  for (const Request& r : x.requests) r(client, requests);
  if (sent) *sent = requests;

  Outcome o;
  // Just the answer is cut up; both parts of the opening are fed whole.
  feed(FromHex(x.got), cuts, &o.data);
  // Collected over all slices. A line that goes on and off again in one exchange therefore still
  // shows its event, though the final level is unchanged.
  o.events = changes.events;
  o.errors = changes.lineErrors;
  o.modem = client.Port().ModemStatus();
  o.lineAnswered = client.Port().LineAnswered();
  o.lineAsAsked = client.Port().LineAsAsked();
  client.Port().ReadBack(o.readBack);
  o.flowOut = client.Port().Acknowledged(ControlGroup::kFlowOut);
  o.breakState = client.Port().Acknowledged(ControlGroup::kBreak);
  o.dtr = client.Port().Acknowledged(ControlGroup::kDtr);
  Bytes answers;
  // What the client wants to send by itself in reply, such as its signature when the server asks
  // for it.
  client.TakeAnswers(answers);
  o.answers = Hex(answers);
  o.signature = client.ServerSignature();
  o.suspended = client.Port().OutputSuspended();
  o.ignored = client.IgnoredNotices() + client.DroppedSubnegotiations();
  o.unasked = client.Port().UnaskedAnswers() - unaskedBefore;
  return o;
}

// Named in test output by its name, not its bytes.
void PrintTo(const Exchange& c, std::ostream* os) { *os << c.name; }

class Exchanges : public ::testing::TestWithParam<Exchange> {};

// Feeds the answer in one piece and checks it against the table. This ties the uncut result to the
// expected one; the split test below then only compares runs with each other.
TEST_P(Exchanges, SendAsRecordedAndReadTheAnswer) {
  const Exchange& x = GetParam();
  const Expect& e = x.expect;
  Bytes sent;
  const Outcome o = RunExchange(x, {}, &sent);
  EXPECT_EQ(Hex(sent), x.sent);
  EXPECT_EQ(o.data, e.data);
  EXPECT_EQ(o.events, e.events);
  EXPECT_EQ(o.errors, e.errors);
  // Without an expected state of its own, the case expects the one from the opening.
  EXPECT_EQ(o.modem, e.modem.value_or(x.server->modem));
  if (e.lineAnswered) {
    EXPECT_EQ(o.lineAnswered, *e.lineAnswered);
  }
  if (e.lineAsAsked) {
    EXPECT_EQ(o.lineAsAsked, *e.lineAsAsked);
  }
  if (e.readBack) {
    EXPECT_EQ(o.readBack.BaudRate, e.readBack->BaudRate);
    EXPECT_EQ(o.readBack.ByteSize, e.readBack->ByteSize);
    EXPECT_EQ(o.readBack.Parity, e.readBack->Parity);
    EXPECT_EQ(o.readBack.StopBits, e.readBack->StopBits);
    EXPECT_EQ(o.readBack.Flags, e.readBack->Flags);
  }
  if (e.flowOut) {
    EXPECT_EQ(o.flowOut, e.flowOut);
  }
  if (e.breakState) {
    EXPECT_EQ(o.breakState, e.breakState);
  }
  // Compares the optionals themselves, so with `dtrUnknown` set and `dtr` empty the check passes
  // only if the client has no value.
  if (e.dtr || e.dtrUnknown) {
    EXPECT_EQ(o.dtr, e.dtr);
  }
  EXPECT_EQ(o.answers, e.answers);
  EXPECT_EQ(o.signature, e.signature);
  EXPECT_EQ(o.suspended, e.suspended);
  EXPECT_EQ(o.ignored, e.ignored);
  EXPECT_EQ(o.unasked, e.unasked);
}

// Checks that the result does not depend on where reads end: first one cut at each inner position,
// then single bytes, then random slices. TCP may split a stream anywhere, even between the two
// bytes of a doubled 0xFF.
TEST_P(Exchanges, ReadAlikeHoweverSplit) {
  const Exchange& x = GetParam();
  const Outcome whole = RunExchange(x, {});
  // Counted in bytes, not hex digits, because the cuts apply to the decoded stream.
  const std::size_t size = FromHex(x.got).size();
  for (std::size_t cut = 1; cut < size; ++cut) ASSERT_EQ(RunExchange(x, {cut}), whole) << "cut at " << cut;
  EXPECT_EQ(RunExchange(x, std::vector<std::size_t>(size, 1)), whole) << "byte by byte";
  // A fixed seed gives the same cuts on each run, so a failing round can be repeated.
  std::mt19937 random(11);
  for (int round = 0; round < 20; ++round) {
    std::vector<std::size_t> cuts;
    // Draws slice lengths from 0 to 7 until they cover the stream; the work is done in the loop
    // header. A zero adds an empty slice, and a last length that overshoots is shortened when fed.
    for (std::size_t n = 0; n < size; n += cuts.emplace_back(random() % 8)) {
    }
    ASSERT_EQ(RunExchange(x, cuts), whole) << "round " << round;
  }
}

// Output flow control alone: the request carries 3 for output and 0x0e, none, for input.
constexpr DWORD kCts = DCB_fOutxCtsFlow;
// Both directions, which the option carries as two separate values, 2 for output and 0x0f for
// input.
constexpr DWORD kXon = DCB_fOutX | DCB_fInX;

// Reading the hex: fffa2c opens a sub-negotiation of option 0x2c and fff0 ends it. In 01 00002580
// the command is 1 and the rate is 0x2580, or 9600, high byte first. Servers answer with the
// command plus 0x64, so 01 comes back as 65 and 05 as 69. Command 05 carries output and input flow
// control, BREAK, DTR and RTS, told apart by their values. The names in the rows become test names
// and must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Recorded, Exchanges,
    ::testing::Values(
        Exchange{"PyserialLine9600_8N1",
                 &kPyserial,
                 {LineOf(LineDcb(9600, 8, NOPARITY, ONESTOPBIT, 0))},
                 "fffa2c0100002580fff0fffa2c0208fff0fffa2c0301fff0fffa2c0401fff0fffa2c0501fff0fffa2c050efff0",
                 "fffa2c6500002580fff0fffa2c6608fff0fffa2c6701fff0fffa2c6801fff0fffa2c6901fff0",
                 {.lineAnswered = true, .lineAsAsked = true, .readBack = LineDcb(9600, 8, NOPARITY, ONESTOPBIT, 0)}},
        // ser2net also answers the input flow control, with a value of its own.
        Exchange{"Ser2netLine9600_8N1",
                 &kSer2net,
                 {LineOf(LineDcb(9600, 8, NOPARITY, ONESTOPBIT, 0))},
                 "fffa2c0100002580fff0fffa2c0208fff0fffa2c0301fff0fffa2c0401fff0fffa2c0501fff0fffa2c050efff0",
                 "fffa2c6500002580fff0fffa2c6608fff0fffa2c6701fff0fffa2c6801fff0fffa2c6901fff0fffa2c690efff0",
                 {.lineAnswered = true, .lineAsAsked = true, .readBack = LineDcb(9600, 8, NOPARITY, ONESTOPBIT, 0)}},
        // 65535: 0xFF in the rate, doubled both ways.
        Exchange{"PyserialLine65535_7E2Cts",
                 &kPyserial,
                 {LineOf(LineDcb(65535, 7, EVENPARITY, TWOSTOPBITS, kCts))},
                 "fffa2c010000fffffffffff0fffa2c0207fff0fffa2c0303fff0fffa2c0402fff0fffa2c0503fff0fffa2c050efff0",
                 "fffa2c650000fffffffffff0fffa2c6607fff0fffa2c6703fff0fffa2c6802fff0fffa2c6903fff0",
                 {.lineAnswered = true,
                  .lineAsAsked = true,
                  .readBack = LineDcb(65535, 7, EVENPARITY, TWOSTOPBITS, kCts),
                  .flowOut = 3}},
        // ser2net answers XON/XOFF input flow control with 16 (hardware): not read back.
        Exchange{"Ser2netLine115200_8O1Xon",
                 &kSer2net,
                 {LineOf(LineDcb(115200, 8, ODDPARITY, ONESTOPBIT, kXon))},
                 "fffa2c010001c200fff0fffa2c0208fff0fffa2c0302fff0fffa2c0401fff0fffa2c0502fff0fffa2c050ffff0",
                 "fffa2c650001c200fff0fffa2c6608fff0fffa2c6702fff0fffa2c6801fff0fffa2c6902fff0fffa2c6910fff0",
                 {.lineAnswered = true,
                  .lineAsAsked = true,
                  .readBack = LineDcb(115200, 8, ODDPARITY, ONESTOPBIT, DCB_fOutX),
                  .flowOut = 2}},
        // ser2net never answers a stop size its device cannot take.
        Exchange{"Ser2netLine1200_5M1p5",
                 &kSer2net,
                 {LineOf(LineDcb(1200, 5, MARKPARITY, ONE5STOPBITS, 0))},
                 "fffa2c01000004b0fff0fffa2c0205fff0fffa2c0304fff0fffa2c0403fff0fffa2c0501fff0fffa2c050efff0",
                 "fffa2c65000004b0fff0fffa2c6605fff0fffa2c6704fff0fffa2c6901fff0fffa2c690efff0",
                 {.lineAnswered = false, .lineAsAsked = false}},
        Exchange{"PyserialDtrOff",
                 &kPyserial,
                 {ControlRequest(Control::kDtrOff)},
                 "fffa2c0509fff0",
                 "fffa2c6909fff0fffa2c6b92fff0",
                 {.events = EV_DSR, .modem = MS_CTS_ON | MS_RLSD_ON, .dtr = 9}},
        // ser2net's BREAK answer is 5 (on) whatever was asked.
        Exchange{"Ser2netBreakOff",
                 &kSer2net,
                 {ControlRequest(Control::kBreakOff)},
                 "fffa2c0506fff0",
                 "fffa2c6905fff0",
                 {.breakState = 5}},
        Exchange{"Ser2netAskDtr",
                 &kSer2net,
                 {ControlRequest(Control::kAskDtr)},
                 "fffa2c0507fff0",
                 "fffa2c6907fff0",
                 {.dtrUnknown = true}},
        // ser2net answers FLOWCONTROL-SUSPEND with "no flow control": not a read-back.
        Exchange{"Ser2netSuspendAfterCts",
                 &kSer2net,
                 {ControlRequest(Control::kFlowHardware),
                  [](Rfc2217Client&, Bytes& out) { Rfc2217Port::RequestFlow(true, out); }},
                 "fffa2c0503fff0fffa2c08fff0",
                 "fffa2c6903fff0fffa2c6901fff0",
                 {.flowOut = 3, .unasked = 1}},
        Exchange{"Ser2netSignature",
                 &kSer2net,
                 {[](Rfc2217Client&, Bytes& out) { Rfc2217Client::RequestSignature(out); }},
                 "fffa2c00fff0",
                 "fffa2c64736572326e6574fff0",
                 {.signature = "ser2net"}},
        // ser2net answers the masks with notifications; pyserial not at all.
        Exchange{"Ser2netMasks",
                 &kSer2net,
                 {[](Rfc2217Client&, Bytes& out) { Rfc2217Port::RequestNotifications(out); }},
                 "fffa2c0a1efff0fffa2c0bfffffff0",
                 "fffa2c6a00fff0fffa2c6b00fff0",
                 {}},
        Exchange{"PyserialPurge",
                 &kPyserial,
                 {[](Rfc2217Client&, Bytes& out) { Rfc2217Port::RequestPurge(true, true, out); }},
                 "fffa2c0c03fff0",
                 "fffa2c7003fff0",
                 {}},
        Exchange{"PyserialModemStateAsked",
                 &kPyserial,
                 {[](Rfc2217Client&, Bytes& out) { rfc2217::AppendCommand(out, rfc2217::Command::kNotifyModemState); }},
                 "fffa2c07fff0",
                 "fffa2c6bb0fff0",
                 {}},
        Exchange{"PyserialDataEchoed",
                 &kPyserial,
                 {[](Rfc2217Client&, Bytes& out) { telnet::AppendEscaped(out, FromHex("41ff420d00ffff")); }},
                 "41ffff420d00ffffffff",
                 "41ffff420d00ffffffff",
                 {.data = "41ff420d00ffff"}},
        Exchange{"Ser2netDataFromDevice", &kSer2net, {}, "", "41ffff420d00ffffffff", {.data = "41ff420d00ffff"}},
        // Made: a ser2net-like server that sends levels without change bits.
        Exchange{"MadeModemLevelsWithoutChanges",
                 &kSer2net,
                 {},
                 "",
                 "fffa2c6b10fff0fffa2c6b50fff0fffa2c6b10fff0",
                 {.events = EV_CTS | EV_RING, .modem = MS_CTS_ON}},
        Exchange{"MadeModemChangeBitsOnly",
                 &kPyserial,
                 {},
                 "",
                 "fffa2c6bbcfff0",
                 {.events = EV_RING | EV_RLSD, .modem = MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON}},
        Exchange{
            "MadeLineErrors",
            &kPyserial,
            {},
            "",
            "41fffa2c6a1efff042fffa2c6a61fff0",
            {.data = "4142", .events = EV_ERR | EV_BREAK, .errors = CE_OVERRUN | CE_RXPARITY | CE_FRAME | CE_BREAK}},
        Exchange{"MadeSuspendResume",
                 &kPyserial,
                 {},
                 "",
                 "fffa2c6cfff041fffa2c6dfff0fffa2c6cfff0",
                 {.data = "41", .suspended = true}},
        Exchange{"MadeSignatureAsked",
                 &kSer2net,
                 {},
                 "",
                 "fffa2c64fff0",
                 {.answers = "fffa2c0073657269616c746573746572fff0"}},
        // Made: what is malformed is counted and dropped, data around it kept.
        Exchange{"MadeMalformed",
                 &kPyserial,
                 {},
                 "",
                 "fffa2c650025fff0"      // a rate of two bytes
                 "fffa2c0100002580fff0"  // a client's code
                 "fffa2c71fff0"          // no such command
                 "fffa2c6bfff0"          // a modem state without its byte
                 "fffa1801fff0"          // another option
                 "41fffa2cfff042",       // no command at all
                 {.data = "4142", .ignored = 6}},
        Exchange{"MadeTruncatedAnswer",
                 &kPyserial,
                 {LineOf(LineDcb(9600, 8, NOPARITY, ONESTOPBIT, 0))},
                 "fffa2c0100002580fff0fffa2c0208fff0fffa2c0301fff0fffa2c0401fff0fffa2c0501fff0fffa2c050efff0",
                 "fffa2c6500002580fff0fffa2c6608fff0fffa2c6701fff0fffa2c6801fff0fffa2c6901ff",
                 {.lineAnswered = false}}),
    [](const ::testing::TestParamInfo<Exchange>& p) { return std::string(p.param.name); });

// pyserial's loop:// port: RTS drives CTS, DTR drives DSR; its notices come
// with change bits, each one after the server's next look at the lines.
TEST(Rfc2217Client, FollowsRecordedModemLines) {
  // Each notice is an acknowledgement followed by a modem state. In 92 the high bits 0x80 and 0x10
  // leave RLSD and CTS on, and the low bit 2 says that DSR changed, hence EV_DSR.
  const struct {
    const char* notice;
    DWORD events;
    DWORD modem;
  } steps[] = {
      {"fffa2c6909fff0fffa2c6b92fff0", EV_DSR, MS_CTS_ON | MS_RLSD_ON},              // DTR off
      {"fffa2c690cfff0fffa2c6b81fff0", EV_CTS, MS_RLSD_ON},                          // RTS off
      {"fffa2c6908fff0fffa2c6ba2fff0", EV_DSR, MS_DSR_ON | MS_RLSD_ON},              // DTR on
      {"fffa2c690bfff0fffa2c6bb1fff0", EV_CTS, MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON},  // RTS on
  };
  // One client goes through all the steps, so their order matters: each state follows from the one
  // before.
  Rfc2217Client client;
  Bytes out;
  // Open() comes before anything from the server here, while RunExchange() calls it between the
  // two parts. Both orders must lead to a working client.
  client.Open(out);
  for (const char* opening : {kPyserial.before, kPyserial.after}) {
    Bytes b = FromHex(opening);
    // Changes seen during the opening are thrown away.
    PortChanges ignored;
    client.Receive(b, ignored);
  }
  for (const auto& step : steps) {
    Bytes b = FromHex(step.notice);
    // New for each step, so that an event from an earlier step cannot hide a missing one.
    PortChanges changes;
    // Notices are consumed whole; a count above zero would mean protocol bytes had leaked into the
    // port's data.
    EXPECT_EQ(client.Receive(b, changes), 0u);
    EXPECT_EQ(changes.events, step.events) << step.notice;
    EXPECT_EQ(client.Port().ModemStatus(), step.modem) << step.notice;
  }
}

TEST(Rfc2217Client, MapsBlocksOntoTheOption) {
  const struct {
    DCB dcb;
    // There is one value per direction, so a block that wants both CTS and XON/XOFF on output has
    // no counterpart and the mapping refuses it.
    std::optional<std::pair<Control, Control>> flow;  // out, in; nullopt: cannot be carried
  } cases[] = {
      {LineDcb(9600, 8, NOPARITY, ONESTOPBIT, 0), {{Control::kFlowNone, Control::kFlowInNone}}},
      {LineDcb(9600, 8, NOPARITY, ONESTOPBIT, kCts), {{Control::kFlowHardware, Control::kFlowInNone}}},
      {LineDcb(9600, 8, NOPARITY, ONESTOPBIT, DCB_fOutX), {{Control::kFlowXonXoff, Control::kFlowInNone}}},
      {LineDcb(9600, 8, NOPARITY, ONESTOPBIT, DCB_fInX), {{Control::kFlowNone, Control::kFlowInXonXoff}}},
      // DSR flow control and the handshakes stay with the device core, as on a tty.
      {LineDcb(9600, 8, NOPARITY, ONESTOPBIT, DCB_fOutxDsrFlow | (RTS_CONTROL_HANDSHAKE << DCB_fRtsControlShift)),
       {{Control::kFlowNone, Control::kFlowInNone}}},
      {LineDcb(9600, 8, NOPARITY, ONESTOPBIT, kCts | DCB_fOutX), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto line = LineRequestOf(c.dcb);
    // Must stop the test on a mismatch, because the checks below dereference both sides.
    ASSERT_EQ(line.has_value(), c.flow.has_value()) << c.dcb.Flags;
    if (!line) continue;
    EXPECT_EQ(line->flowOut, c.flow->first) << c.dcb.Flags;
    EXPECT_EQ(line->flowIn, c.flow->second) << c.dcb.Flags;
  }
  // The numbers of the two sides differ, NOPARITY being 0 in a block and 1 on the wire, so each
  // parity is checked by itself.
  const std::pair<BYTE, rfc2217::Parity> parities[] = {{NOPARITY, rfc2217::Parity::kNone},
                                                       {ODDPARITY, rfc2217::Parity::kOdd},
                                                       {EVENPARITY, rfc2217::Parity::kEven},
                                                       {MARKPARITY, rfc2217::Parity::kMark},
                                                       {SPACEPARITY, rfc2217::Parity::kSpace}};
  for (auto [dcbParity, parity] : parities)
    EXPECT_EQ(LineRequestOf(LineDcb(300, 7, dcbParity, ONESTOPBIT, 0))->parity, parity);
  EXPECT_EQ(LineRequestOf(LineDcb(300, 5, NOPARITY, ONE5STOPBITS, 0))->stopSize, rfc2217::StopSize::kOneAndHalf);
  EXPECT_EQ(LineRequestOf(LineDcb(300, 8, NOPARITY, TWOSTOPBITS, 0))->stopSize, rfc2217::StopSize::kTwo);
  for (DWORD function : {SETDTR, CLRDTR, SETRTS, CLRRTS, SETBREAK, CLRBREAK}) EXPECT_TRUE(ControlOf(function));
  // SETXOFF has no control value in the mapping, so the caller gets an empty result and no wrong
  // command.
  EXPECT_FALSE(ControlOf(SETXOFF));
}

// Sending: 0xFF doubled wherever it is, and a run without one copied whole.
TEST(Rfc2217Client, DoublesIacInEverythingSent) {
  // These requests ignore the client and only write to the buffer. The rate 0xFFFFFFFF becomes
  // eight ff bytes between its command and the end marker. For a purge, the first flag alone gives
  // 2, the second alone 1, and neither sends nothing at all.
  const std::pair<Request, const char*> cases[] = {
      {[](Rfc2217Client&, Bytes& out) { rfc2217::AppendBaudRate(out, 0xFFFFFFFF); }, "fffa2c01fffffffffffffffffff0"},
      {[](Rfc2217Client&, Bytes& out) { rfc2217::AppendCommand(out, rfc2217::Command::kSetModemStateMask, 0xFF); },
       "fffa2c0bfffffff0"},
      {[](Rfc2217Client&, Bytes& out) { telnet::AppendEscaped(out, FromHex("ff")); }, "ffff"},
      {[](Rfc2217Client&, Bytes& out) { telnet::AppendEscaped(out, FromHex("00ff01ffff02")); }, "00ffff01ffffffff02"},
      {[](Rfc2217Client&, Bytes& out) { telnet::AppendEscaped(out, FromHex("")); }, ""},
      {[](Rfc2217Client&, Bytes& out) { Rfc2217Port::RequestPurge(false, true, out); }, "fffa2c0c01fff0"},
      {[](Rfc2217Client&, Bytes& out) { Rfc2217Port::RequestPurge(true, false, out); }, "fffa2c0c02fff0"},
      {[](Rfc2217Client&, Bytes& out) { Rfc2217Port::RequestPurge(false, false, out); }, ""},
      {[](Rfc2217Client&, Bytes& out) { Rfc2217Port::RequestFlow(false, out); }, "fffa2c09fff0"},
  };
  for (const auto& [request, hex] : cases) {
    Rfc2217Client client;
    Bytes out;
    request(client, out);
    EXPECT_EQ(Hex(out), hex);
  }
}

}  // namespace
}  // namespace comm::detail
