// Opening and closing step by step, their failures, the Port change, loading
// and destruction, on the stand-alone recording device (no event thread).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "recording_device.h"
#include "serial/com_port.h"
#include "toolkit/tests/captured_exceptions.h"

namespace serial {
namespace {

using Calls = std::vector<std::string>;
using testing::RecordingDevice;

// The leading space lets the result be glued to a notice name: "link CTS" and true give "link CTS
// on".
std::string OnOff(bool on) { return on ? " on" : " off"; }

// Handlers and a link that write into the device's log, so one list shows
// how handler calls and device calls interleave.
void Narrate(TComPort& port, RecordingDevice& log, TComLink& link) {
  // The handlers refer to the device and do not copy it, so it must outlive the port: deleting an
  // open port still runs the closing handlers.
  port.OnBeforeOpen = [&](toolkit::TComponent*) { log.Note("OnBeforeOpen"); };
  port.OnAfterOpen = [&](toolkit::TComponent*) { log.Note("OnAfterOpen"); };
  port.OnBeforeClose = [&](toolkit::TComponent*) { log.Note("OnBeforeClose"); };
  port.OnAfterClose = [&](toolkit::TComponent*) { log.Note("OnAfterClose"); };
  port.OnCTSChange = [&](toolkit::TComponent*, bool on) { log.Note("OnCTSChange" + OnOff(on)); };
  port.OnDSRChange = [&](toolkit::TComponent*, bool on) { log.Note("OnDSRChange" + OnOff(on)); };
  port.OnRLSDChange = [&](toolkit::TComponent*, bool on) { log.Note("OnRLSDChange" + OnOff(on)); };
  link.ConnNotify = [&](toolkit::TComponent*, bool on) { log.Note("link Conn" + OnOff(on)); };
  link.CTSNotify = [&](toolkit::TComponent*, bool on) { log.Note("link CTS" + OnOff(on)); };
  link.DSRNotify = [&](toolkit::TComponent*, bool on) { log.Note("link DSR" + OnOff(on)); };
  link.RLSDNotify = [&](toolkit::TComponent*, bool on) { log.Note("link RLSD" + OnOff(on)); };
  port.AttachLink(&link);
}

class LifecycleTest : public ::testing::Test {
 protected:
  LifecycleTest() {
    port->SetDevice(device);
    port->SetEvents({});
    Narrate(*port, device, link);
  }
  // Tests that delete the port themselves set the pointer to null, which makes this delete do
  // nothing. Since the body runs before the members are destroyed, the link and the device are
  // still there while the port closes.
  ~LifecycleTest() override { delete port; }

  RecordingDevice device;
  TComLink link;
  TComPort* port = new TComPort(nullptr);
};

// The settings are applied before anyone hears of the connection, so OnAfterOpen already meets a
// configured port. The lines come last, each with its own status query, and for each the link is
// told before the handler. CTS and RLSD are set and DSR is not, which gives on, off, on.
TEST_F(LifecycleTest, OpenPortNotifiesOpensConfiguresThenAnnouncesTheLines) {
  device.modemStatus = comm::MS_CTS_ON | comm::MS_RLSD_ON;
  port->OpenPort();
  EXPECT_TRUE(port->Connected());
  EXPECT_EQ(port->Handle(), RecordingDevice::kFakeHandle);
  EXPECT_EQ(device.lastPath, "\\\\.\\COM1");
  // Four characters of device prefix plus four of "COM1"; the size guards against a slip in the
  // escaped backslashes.
  EXPECT_EQ(device.lastPath.size(), 8u);
  EXPECT_EQ(device.Calls(), (Calls{"OnBeforeOpen", "CreateFile", "SetupComm", "SetCommState",
                                   "SetCommTimeouts", "link Conn on", "OnAfterOpen",
                                   "GetCommModemStatus", "link CTS on", "OnCTSChange on",
                                   "GetCommModemStatus", "link DSR off", "OnDSRChange off",
                                   "GetCommModemStatus", "link RLSD on", "OnRLSDChange on"}));
}

// Unlike opening, closing tells the links about all three lines before the first handler runs, and
// it announces "off" without querying the modem status. PurgeComm ends pending transfers while the
// handle is still valid, so it has to precede CloseHandle.
TEST_F(LifecycleTest, ClosePortAnnouncesLinesOffToLinksFirstThenAbortsClosesAndNotifies) {
  port->OpenPort();
  device.ClearCalls();
  port->ClosePort();
  EXPECT_FALSE(port->Connected());
  EXPECT_EQ(port->Handle(), comm::INVALID_HANDLE_VALUE);
  EXPECT_EQ(device.Calls(),
            (Calls{"link CTS off", "link DSR off", "link RLSD off", "OnCTSChange off", "OnDSRChange off",
                   "OnRLSDChange off", "OnBeforeClose", "PurgeComm", "CloseHandle", "link Conn off",
                   "OnAfterClose"}));
}

TEST_F(LifecycleTest, OpeningAnOpenPortOrClosingAClosedOneDoesNothing) {
  port->ClosePort();
  EXPECT_TRUE(device.Calls().empty());
  port->OpenPort();
  device.ClearCalls();
  port->OpenPort();
  // SetConnected takes the same shortcut as OpenPort when the state already matches.
  port->SetConnected(true);
  EXPECT_TRUE(device.Calls().empty());
  port->ClosePort();
  device.ClearCalls();
  port->ClosePort();
  port->SetConnected(false);
  // Destroying a closed port makes no device call and runs no handler.
  delete port;
  port = nullptr;
  EXPECT_TRUE(device.Calls().empty());
}

TEST_F(LifecycleTest, AnUnopenableDeviceLeavesThePortClosedAfterOnlyTheBeforeOpenHandler) {
  device.Refuse("CreateFile", comm::ERROR_FILE_NOT_FOUND);
  try {
    port->SetConnected(true);
    FAIL() << "no exception";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), ecOpen);
    EXPECT_EQ(e.SystemError(), 2);
    EXPECT_STREQ(e.what(), "Unable to open com port (win error code: 2)");
  }
  EXPECT_FALSE(port->Connected());
  EXPECT_EQ(port->Handle(), comm::INVALID_HANDLE_VALUE);
  // No handle was obtained, so there is no CloseHandle, and neither the links nor the closing
  // handlers hear of the attempt.
  EXPECT_EQ(device.Calls(), (Calls{"OnBeforeOpen", "CreateFile"}));
}

// Each row has its own device, port and link, so one refusal cannot affect the next. The handle is
// closed right after the refused call: later settings are not tried, and no connect or close
// notice goes out because the port never counted as open.
TEST_F(LifecycleTest, ARefusedSettingWhileOpeningClosesTheDeviceAgain) {
  struct Case {
    const char* call;
    int code;
    Calls calls;
  } cases[] = {
      {"SetupComm", ecSetupComm, {"OnBeforeOpen", "CreateFile", "SetupComm", "CloseHandle"}},
      {"SetCommState", ecSetCommState,
       {"OnBeforeOpen", "CreateFile", "SetupComm", "SetCommState", "CloseHandle"}},
      {"SetCommTimeouts", ecSetCommTimeouts,
       {"OnBeforeOpen", "CreateFile", "SetupComm", "SetCommState", "SetCommTimeouts", "CloseHandle"}},
  };
  for (const Case& c : cases) {
    RecordingDevice refusing;
    refusing.Refuse(c.call, comm::ERROR_INVALID_PARAMETER);
    TComPort p(nullptr);
    p.SetDevice(refusing);
    TComLink l;
    Narrate(p, refusing, l);
    try {
      p.OpenPort();
      ADD_FAILURE() << c.call << " did not raise";
    } catch (const EComPort& e) {
      EXPECT_EQ(e.ErrorCode(), c.code);
      EXPECT_EQ(e.SystemError(), 87);
    }
    EXPECT_FALSE(p.Connected()) << c.call;
    EXPECT_EQ(p.Handle(), comm::INVALID_HANDLE_VALUE);
    EXPECT_EQ(refusing.Calls(), c.calls);
  }
}

// The refusal comes late in closing: the line notices and OnBeforeClose have already gone out when
// PurgeComm fails. The exception leaves the handle open and Connected() true, so closing can be
// tried again.
TEST_F(LifecycleTest, AFailedAbortKeepsThePortOpenAndDestructionStillClosesIt) {
  port->OpenPort();
  device.Refuse("PurgeComm", comm::ERROR_GEN_FAILURE);
  device.ClearCalls();
  try {
    port->ClosePort();
    FAIL() << "no exception";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), ecPurge);
    EXPECT_EQ(e.SystemError(), 31);
  }
  EXPECT_TRUE(port->Connected());
  EXPECT_EQ(device.Calls().back(), "PurgeComm");
  // Index 6 follows the three link notices and the three handler calls for the lines.
  EXPECT_EQ(device.Calls()[6], "OnBeforeClose");

  device.ClearCalls();
  // An exception leaving a destructor would normally end the program, so a failure while closing
  // must stay inside it.
  EXPECT_NO_THROW(delete port);
  port = nullptr;
  const Calls calls = device.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "CloseHandle"), calls.end());
  EXPECT_EQ(calls.back(), "OnAfterClose");
}

// The device is opened at once, but its three settings are held back. Ending the update then sends
// each of them once, in the same order as a normal open.
TEST_F(LifecycleTest, OpeningInsideAnUpdateConfiguresNothingUntilItEnds) {
  port->BeginSettingsUpdate();
  port->OpenPort();
  Calls calls = device.Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetupComm") +
                std::count(calls.begin(), calls.end(), "SetCommState") +
                std::count(calls.begin(), calls.end(), "SetCommTimeouts"),
            0);
  device.ClearCalls();
  port->EndSettingsUpdate();
  EXPECT_EQ(device.Calls(), (Calls{"SetupComm", "SetCommState", "SetCommTimeouts"}));
}

TEST_F(LifecycleTest, ANewNameOnAnOpenPortClosesAndReopensUnderIt) {
  port->OpenPort();
  device.ClearCalls();
  port->SetPort("ttyUSB7");
  Calls handlers;
  // Keeps the handler lines that start with "On" and drops the line changes, leaving the four open
  // and close handlers in the order they ran.
  for (const std::string& c : device.Calls())
    if (c.rfind("On", 0) == 0 && c.find("Change") == std::string::npos) handlers.push_back(c);
  EXPECT_EQ(handlers, (Calls{"OnBeforeClose", "OnAfterClose", "OnBeforeOpen", "OnAfterOpen"}));
  EXPECT_EQ(device.lastPath, "\\\\.\\ttyUSB7");
  EXPECT_TRUE(port->Connected());

  // The same name again is no change at all.
  device.ClearCalls();
  port->SetPort("ttyUSB7");
  EXPECT_TRUE(device.Calls().empty());

  // A reopening that fails leaves the port closed under the new name.
  device.Refuse("CreateFile", comm::ERROR_FILE_NOT_FOUND);
  // The name is stored before the reopening is tried, so it stays "ttyUSB8" after the failure, and
  // the old port is not opened again.
  EXPECT_THROW(port->SetPort("ttyUSB8"), EComPort);
  EXPECT_FALSE(port->Connected());
  EXPECT_EQ(port->Port(), "ttyUSB8");
}

// Connected is set before the name and the baud rate, as can happen when stored properties are
// read in. Opening at once would use COM1 and the old rate. Until EndLoading, Connected()
// therefore returns the stored wish although no device is open.
TEST_F(LifecycleTest, WhileLoadingConnectedIsOnlyStoredAndTheEndOfLoadingOpens) {
  port->BeginLoading();
  port->SetConnected(true);
  port->SetPort("ttyACM0");
  port->SetBaudRate(br115200);
  EXPECT_TRUE(port->Connected());
  EXPECT_TRUE(device.Calls().empty());
  port->EndLoading();
  EXPECT_TRUE(port->Connected());
  EXPECT_EQ(device.lastPath, "\\\\.\\ttyACM0");
  EXPECT_EQ(device.lastDcb.BaudRate, 115200u);
}

// EndLoading has no caller that could handle a failed open, so the error is displayed instead of
// thrown, and Connected() falls back from the stored true to false.
TEST_F(LifecycleTest, AFailedOpenAtTheEndOfLoadingGoesToTheExceptionDisplay) {
  toolkit::testing::CapturedExceptions<> shown;
  device.Refuse("CreateFile", comm::ERROR_ACCESS_DENIED);
  port->BeginLoading();
  port->SetConnected(true);
  EXPECT_NO_THROW(port->EndLoading());
  EXPECT_FALSE(port->Connected());
  EXPECT_EQ(shown.texts, std::vector<std::string>{"Unable to open com port (win error code: 5)"});
}

// A control that follows a port through a link and lets go of it when told
// the port goes away.
class Follower : public toolkit::TComponent {
 public:
  Follower(TComPort* port, std::vector<std::string>* log) : TComponent(nullptr), port_(port), log_(log) {
    link_.ConnNotify = [this](toolkit::TComponent*, bool on) { log_->push_back("conn" + OnOff(on)); };
    port_->AttachLink(&link_);
    // Asks the port to call Notification with opRemove when it is destroyed; without this the
    // follower would keep a dangling pointer.
    port_->FreeNotification(this);
  }

 protected:
  void Notification(toolkit::TComponent* c, toolkit::TOperation op) override {
    TComponent::Notification(c, op);
    if (c == port_ && op == toolkit::TOperation::opRemove) {
      // Detaching here relies on the port sending its notification while its list of links still
      // exists.
      port_->DetachLink(&link_);
      log_->push_back("detached");
      port_ = nullptr;
    }
  }

 private:
  TComPort* port_;
  TComLink link_;
  std::vector<std::string>* log_;
};

// The follower is attached before the port opens, so it sees the whole run. "conn off" ahead of
// "detached" proves that the destructor closes first: were the followers told first, they would
// have let go of the link and missed the disconnection.
TEST_F(LifecycleTest, DestroyingAnOpenPortClosesItThenLetsFollowersDetach) {
  std::vector<std::string> log;
  Follower follower(port, &log);
  port->OpenPort();
  device.ClearCalls();
  delete port;
  port = nullptr;
  EXPECT_EQ(device.Calls().back(), "OnAfterClose");
  EXPECT_EQ(log, (std::vector<std::string>{"conn on", "conn off", "detached"}));
}

TEST(LinkRegistrationTest, AttachingTwiceOrDetachingAStrangerIsRefused) {
  TComPort port(nullptr);
  TComLink a, b;
  port.AttachLink(&a);
  for (auto attempt : std::initializer_list<std::function<void()>>{
           [&] { port.AttachLink(&a); }, [&] { port.DetachLink(&b); }}) {
    try {
      attempt();
      ADD_FAILURE() << "no exception";
    } catch (const EComPort& e) {
      EXPECT_EQ(e.ErrorCode(), ecLinkRegistration);
      EXPECT_EQ(e.SystemError(), -1);
      EXPECT_STREQ(e.what(), "Link (un)registration failed");
    }
  }
  port.DetachLink(&a);
  // Once detached, the link counts as a stranger again, so a second detach is refused like that of
  // b.
  EXPECT_THROW(port.DetachLink(&a), EComPort);
}

// The first callback empties the list while the port is still walking it. The walk has to notice
// the shorter list and stop, so the second link is not called and the count stays at 1.
TEST(LinkRegistrationTest, ACallbackThatDetachesLinksEndsTheWalkInsteadOfReadingPastTheList) {
  RecordingDevice device;
  TComPort port(nullptr);
  port.SetDevice(device);
  port.SetEvents({});
  TComLink first, second;
  int calls = 0;
  first.ConnNotify = [&](toolkit::TComponent*, bool) {
    ++calls;
    port.DetachLink(&first);
    port.DetachLink(&second);
  };
  second.ConnNotify = [&](toolkit::TComponent*, bool) { ++calls; };
  port.AttachLink(&first);
  port.AttachLink(&second);
  port.OpenPort();
  EXPECT_EQ(calls, 1);
  // The refusal confirms that the callback really removed the second link.
  EXPECT_THROW(port.DetachLink(&second), EComPort);
}

// No device is set, so the call goes through the default one under the default name. The test
// needs a machine on which COM1 cannot be found, which gives system error 2.
TEST(SystemDeviceTest, TheDefaultNameDoesNotExistHereAndFailsCleanly) {
  TComPort port(nullptr);
  try {
    port.OpenPort();
    FAIL() << "COM1 opened";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), ecOpen);
    EXPECT_EQ(e.SystemError(), 2);
  }
  EXPECT_FALSE(port.Connected());
}

}  // namespace
}  // namespace serial
