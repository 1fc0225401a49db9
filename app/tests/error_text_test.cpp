/*
 * Pins the two lines of text made from an error: ErrorTextOf takes an exception_ptr and gives a
 * message, ending in a full stop, and a detail with the system's wording plus advice where there
 * is some. Some tests build the exception by hand; others let a real TComPort fail to open, so
 * that the error codes come from the port itself. WithFullStop and SystemErrorDetail are also
 * called directly.
 */
#include "app/error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "app/device_lost_error.h"
#include "comm/tests/net_servers.h"
#include "comm/tests/pty_pair.h"
#include "serial/com_port.h"

namespace app {
namespace {

// Hands on whatever f throws as an exception_ptr, the form ErrorTextOf takes. Null means that f
// threw nothing, as when an open succeeds against expectation.
std::exception_ptr Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST(ErrorTextTest, AFullStopIsAppendedOnlyWhenMissing) {
  EXPECT_EQ(WithFullStop("Link (un)registration failed"), "Link (un)registration failed.");
  EXPECT_EQ(WithFullStop("Done."), "Done.");
  EXPECT_EQ(WithFullStop("Unable to open com port (win error code: 2)"),
            "Unable to open com port (win error code: 2).");
  EXPECT_EQ(WithFullStop(""), ".");
}

TEST(ErrorTextTest, AnErrorWithoutSystemCodeHasNoSecondLine) {
  const ErrorText text = ErrorTextOf(std::make_exception_ptr(serial::EComPort(serial::ecLedState)));
  EXPECT_EQ(text.message, "Cannot change led state if ComPort is selected.");
  EXPECT_EQ(text.detail, "");
  EXPECT_EQ(ErrorTextOf(std::make_exception_ptr(std::runtime_error("plain"))).detail, "");
}

// The default port of a first run, a path that is not there (an adapter not
// plugged in), a virtual port name that is not one, no name at all.
TEST(ErrorTextTest, ANameThatNamesNoDeviceSaysWhatToDo) {
  // However differently these names fail, both lines must come out the same for each; the trace
  // names the one that did not.
  for (const char* name : {"COM1", "/no/such/tty", "VCOM9", ""}) {
    SCOPED_TRACE(name);
    serial::TComPort port(nullptr);
    port.SetPort(name);
    const ErrorText text = ErrorTextOf(Raised([&] { port.OpenPort(); }));
    EXPECT_EQ(text.message, "Unable to open com port (win error code: 2).");
    EXPECT_EQ(text.detail,
              "No such file or directory. Pick a port under Settings > Port1..Port3; VCOM1 to VCOM4 are built-in "
              "virtual ports to try without hardware.");
  }
}

TEST(ErrorTextTest, SomethingThereThatIsNoPortGetsTheSystemsWordingAlone) {
  serial::TComPort port(nullptr);
  // The null device exists but is no terminal, so the error is code 87 rather than 2, and the
  // advice to pick another port is left out.
  port.SetPort("/dev/null");
  const ErrorText text = ErrorTextOf(Raised([&] { port.OpenPort(); }));
  EXPECT_EQ(text.message, "Unable to open com port (win error code: 87).");
  EXPECT_EQ(text.detail, "Inappropriate ioctl for device.");
}

TEST(ErrorTextTest, AVanishedDeviceSaysWhatTheSystemSaidOrThatItIsNotThere) {
  const ErrorText text = ErrorTextOf(std::make_exception_ptr(serial::EComPort(serial::ecReadFile, 1167)));
  EXPECT_EQ(text.message, "ReadFile function failed (win error code: 1167).");
  EXPECT_EQ(text.detail, "No such device.");
  // A known errno supplies the wording, here EIO; with 0 there is none, and the text falls back to
  // "No such device."
  EXPECT_EQ(ErrorTextOf(std::make_exception_ptr(EDeviceLost(EDeviceLost::Reopen::kNever, EIO))).detail, "Input/output error.");
  EXPECT_EQ(ErrorTextOf(std::make_exception_ptr(EDeviceLost(EDeviceLost::Reopen::kNever, 0))).detail, "No such device.");
}

TEST(ErrorTextTest, ALossTheChannelWaitsOutSaysHowThePortOpensAgain) {
  // The errno still gives the first sentence, and the Reopen value picks what follows it: nothing
  // for kNever, the wait for the device for kOnReturn, the retry intervals for kByReconnecting.
  const ErrorText waiting = ErrorTextOf(std::make_exception_ptr(EDeviceLost(EDeviceLost::Reopen::kOnReturn, ENODEV)));
  EXPECT_EQ(waiting.message, "ReadFile function failed (win error code: 1167).");
  EXPECT_EQ(waiting.detail, "No such device. The port opens again by itself when the device returns.");
  const ErrorText reconnecting =
      ErrorTextOf(std::make_exception_ptr(EDeviceLost(EDeviceLost::Reopen::kByReconnecting, ECONNRESET)));
  EXPECT_EQ(reconnecting.detail,
            "Connection reset by peer. The port connects again by itself once the server answers, trying after 1 s "
            "and then at doubling intervals up to every 30 s.");
}

// A network port's open: the socket's or the resolver's own wording,
// though a host name that does not resolve sets no errno.
TEST(ErrorTextTest, ANetworkPortThatCannotOpenGivesTheSystemsWording) {
  // The first name points at a free loopback port, where a connection is refused: 10061. The
  // second has an empty label between its two dots, which no valid host name has, so it fails in
  // the resolver: 11001.
  const struct {
    std::string name;
    const char* message;
    const char* detail;
  } cases[] = {
      {"rfc2217://127.0.0.1:" + std::to_string(comm::testing::FreeLoopbackPort()),
       "Unable to open com port (win error code: 10061).", "Connection refused."},
      {"socket://no..such.host:7000", "Unable to open com port (win error code: 11001).",
       "Name or service not known."},
  };
  for (const auto& c : cases) {
    serial::TComPort port(nullptr);
    port.SetPort(c.name);
    const ErrorText text = ErrorTextOf(Raised([&] { port.OpenPort(); }));
    EXPECT_EQ(text.message, c.message) << c.name;
    EXPECT_EQ(text.detail, c.detail) << c.name;
  }
}

TEST(ErrorTextTest, APortHeldElsewhereSaysSo) {
  // Declared before the ports, so it is destroyed after them and the terminal outlives both.
  comm::testing::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  serial::TComPort first(nullptr), second(nullptr);
  first.SetPort(pty.slavePath());
  second.SetPort(pty.slavePath());
  // Has to come before the second open, which fails with code 5 only because this port already
  // holds the terminal.
  first.OpenPort();
  const ErrorText text = ErrorTextOf(Raised([&] { second.OpenPort(); }));
  EXPECT_EQ(text.message, "Unable to open com port (win error code: 5).");
  // Only the common part is compared, since the system's wording in front of it depends on whether
  // the exclusive flag or the lock turned the second open away.
  EXPECT_NE(text.detail.find("held by another program"), std::string::npos) << text.detail;
  first.ClosePort();
}

// In words that work on a fresh Debian, which has no sudo.
TEST(ErrorTextTest, NoPermissionSaysHowToJoinTheDialoutGroup) {
  EXPECT_EQ(SystemErrorDetail(EACCES),
            "Permission denied: you are not in the 'dialout' group (su -c \"adduser $USER dialout\", then log in "
            "again).");
  EXPECT_NE(SystemErrorDetail(EBUSY).find("held by another program"), std::string::npos);
  // Zero stands for no system error and gives an empty text, not the system's wording for success.
  EXPECT_EQ(SystemErrorDetail(0), "");
}

}  // namespace
}  // namespace app
