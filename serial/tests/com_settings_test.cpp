// The settings model: defaults, the preset, buffer rounding, copying, and
// which device calls each write makes on an open port.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "recording_device.h"
#include "serial/com_port.h"

namespace serial {
namespace {

using Calls = std::vector<std::string>;
using testing::RecordingDevice;

// A port opened on the stand-alone recording device, without event thread.
class OpenPortFixture : public ::testing::Test {
 protected:
  // The port gets its device and an empty event set before opening, since opening uses both.
  // Opening applies the settings to the device, so the recorded calls are cleared last and each
  // test starts from an empty list.
  void SetUp() override {
    port.SetDevice(device);
    port.SetEvents({});
    port.OpenPort();
    device.ClearCalls();
  }
  // Declared before the port, so it is destroyed after it: the port refers to this device until
  // its own destruction.
  RecordingDevice device;
  TComPort port{nullptr};
};

// Changing a default here also changes what an unconfigured port sends on opening, which the block
// tests further down check. For example, the read interval of -1 goes out as 0xFFFFFFFF, and the
// input size of 1024 gives XON and XOFF limits of 256.
TEST(SettingsDefaultsTest, APortStartsWithTheDocumentedSettings) {
  TComPort port(nullptr);
  EXPECT_FALSE(port.Connected());
  EXPECT_EQ(port.BaudRate(), br9600);
  EXPECT_EQ(port.CustomBaudRate(), 9600);
  EXPECT_EQ(port.Port(), "COM1");
  EXPECT_EQ(port.StopBits(), sbOneStopBit);
  EXPECT_EQ(port.DataBits(), dbEight);
  EXPECT_FALSE(port.DiscardNull());
  EXPECT_EQ(port.EventChar(), 0);
  EXPECT_EQ(port.Events(), kAllComEvents);
  // 0x03FF is the ten lowest bits, so the full event set has ten members.
  EXPECT_EQ(port.Events().ToBits(), 0x03FF);
  EXPECT_EQ(port.SyncMethod(), smThreadSync);
  EXPECT_EQ(port.Handle(), comm::INVALID_HANDLE_VALUE);
  EXPECT_EQ(port.Parity().Bits(), prNone);
  EXPECT_FALSE(port.Parity().Check());
  EXPECT_FALSE(port.Parity().Replace());
  EXPECT_EQ(port.Parity().ReplaceChar(), 0);
  EXPECT_EQ(port.FlowControl().XonChar(), 17);
  EXPECT_EQ(port.FlowControl().XoffChar(), 19);
  EXPECT_EQ(port.FlowControl().ControlDTR(), dtrDisable);
  EXPECT_EQ(port.FlowControl().FlowControl(), fcNone);
  EXPECT_EQ(port.Timeouts().ReadInterval(), -1);
  EXPECT_EQ(port.Timeouts().ReadTotalMultiplier(), 0);
  EXPECT_EQ(port.Timeouts().ReadTotalConstant(), 0);
  EXPECT_EQ(port.Timeouts().WriteTotalMultiplier(), 100);
  EXPECT_EQ(port.Timeouts().WriteTotalConstant(), 1000);
  EXPECT_EQ(port.Buffer().InputSize(), 1024);
  EXPECT_EQ(port.Buffer().OutputSize(), 1024);
  // The four settings objects are visited through their common base. Each has to point back to
  // this port, because a write to one of their fields must reach the port that applies it.
  for (const TComSettingsObject* o : std::initializer_list<const TComSettingsObject*>{
           &port.Parity(), &port.FlowControl(), &port.Timeouts(), &port.Buffer()})
    EXPECT_EQ(o->OwnerPort(), &port);
}

// The preset read back depends on four fields: RTS control, CTS flow, and XON/XOFF in and out. It
// names a preset when all four match it and fcCustom otherwise.
TEST(FlowControlPresetTest, ReadingFollowsTheFourFieldsThatCount) {
  TComFlowControl flow;
  flow.SetFlowControl(fcHardware);
  EXPECT_EQ(flow.ControlRTS(), rtsHandshake);
  EXPECT_TRUE(flow.OutCTSFlow());
  EXPECT_EQ(flow.FlowControl(), fcHardware);
  flow.SetControlDTR(dtrHandshake);  // not one of the four
  EXPECT_EQ(flow.FlowControl(), fcHardware);
  // CTS flow is still on, so rtsEnable gives a combination that belongs to no preset.
  flow.SetControlRTS(rtsEnable);
  EXPECT_EQ(flow.FlowControl(), fcCustom);

  // Coming from the hardware preset, the software one must also undo RTS handshake and CTS flow,
  // not just turn XON/XOFF on.
  flow.SetFlowControl(fcSoftware);
  EXPECT_EQ(flow.ControlRTS(), rtsDisable);
  EXPECT_FALSE(flow.OutCTSFlow());
  EXPECT_TRUE(flow.XonXoffIn());
  EXPECT_TRUE(flow.XonXoffOut());
  EXPECT_EQ(flow.FlowControl(), fcSoftware);
  EXPECT_EQ(flow.ControlDTR(), dtrHandshake);  // left alone by the preset

  // Only the outgoing half of the software preset is left, which matches no preset.
  flow.SetXonXoffIn(false);
  EXPECT_EQ(flow.FlowControl(), fcCustom);
  // Writing fcCustom changes no field: XON/XOFF stays off for input and on for output, as the
  // previous step left it.
  flow.SetFlowControl(fcCustom);
  EXPECT_FALSE(flow.XonXoffIn());
  EXPECT_TRUE(flow.XonXoffOut());
  flow.SetFlowControl(fcNone);
  EXPECT_EQ(flow.FlowControl(), fcNone);
}

// Rounding applies to positive values only: 1025 becomes 1024 and 1 becomes 0, while -3 is kept as
// it is although it is odd.
TEST(BufferSizeTest, APositiveOddSizeIsLoweredByOne) {
  struct Case {
    std::int32_t written, held;
  } cases[] = {{1025, 1024}, {1, 0}, {2048, 2048}, {0, 0}, {-3, -3}, {-4, -4}};
  for (const Case& c : cases) {
    // A new buffer for each case, so a held value cannot be left over from the case before.
    TComBuffer buffer;
    buffer.SetInputSize(c.written);
    buffer.SetOutputSize(c.written);
    EXPECT_EQ(buffer.InputSize(), c.held) << c.written;
    EXPECT_EQ(buffer.OutputSize(), c.held) << c.written;
  }
}

// Assign copies between objects of the same settings class. The owner is left out because the
// target still belongs to its own port: with the source's owner, later field writes would no
// longer reach that port.
TEST(SettingsCopyTest, CopyingTakesEveryFieldButTheOwnerAndRefusesOtherClasses) {
  TComFlowControl source;
  source.SetFlowControl(fcHardware);
  source.SetOutDSRFlow(true);
  source.SetXonChar('a');
  TComPort port(nullptr);
  port.FlowControl().Assign(source);
  EXPECT_EQ(port.FlowControl().OwnerPort(), &port);
  EXPECT_EQ(port.FlowControl().FlowControl(), fcHardware);
  EXPECT_TRUE(port.FlowControl().OutDSRFlow());
  EXPECT_EQ(port.FlowControl().XonChar(), 'a');

  TComTimeouts timeouts;
  timeouts.SetReadInterval(5);
  timeouts.SetWriteTotalConstant(7);
  // The whole-object setter copies the values into the port's own object, so the local one is not
  // tied to the port afterwards.
  port.SetTimeouts(timeouts);
  EXPECT_EQ(port.Timeouts().ReadInterval(), 5);
  EXPECT_EQ(port.Timeouts().WriteTotalConstant(), 7);

  // Time-outs have no parity fields to give, so the copy is refused with an exception instead of
  // being ignored.
  EXPECT_THROW(port.Parity().Assign(timeouts), toolkit::EConvertError);
}

// Single values are compared first, and an equal one makes no device call. Whole objects and the
// preset are applied even when nothing changes. Buffer sizes are applied as well when only the
// rounded result is equal: 1025 is lowered to the held 1024 and still calls SetupComm. A new
// custom rate calls SetCommState although br19200, not brCustom, is selected at that point.
TEST_F(OpenPortFixture, EachWriteAppliesItsGroupOnlyWhenTheValueChanges) {
  struct Case {
    const char* what;
    std::function<void(TComPort&)> write;
    Calls calls;
  } cases[] = {
      {"BaudRate unchanged", [](TComPort& p) { p.SetBaudRate(br9600); }, {}},
      {"BaudRate", [](TComPort& p) { p.SetBaudRate(br19200); }, {"SetCommState"}},
      {"CustomBaudRate", [](TComPort& p) { p.SetCustomBaudRate(31250); }, {"SetCommState"}},
      {"StopBits", [](TComPort& p) { p.SetStopBits(sbTwoStopBits); }, {"SetCommState"}},
      {"DataBits", [](TComPort& p) { p.SetDataBits(dbSeven); }, {"SetCommState"}},
      {"DiscardNull", [](TComPort& p) { p.SetDiscardNull(true); }, {"SetCommState"}},
      {"EventChar", [](TComPort& p) { p.SetEventChar('\n'); }, {"SetCommState"}},
      {"Parity.Check", [](TComPort& p) { p.Parity().SetCheck(true); }, {"SetCommState"}},
      {"Parity.Bits unchanged", [](TComPort& p) { p.Parity().SetBits(prNone); }, {}},
      {"whole Parity, equal", [](TComPort& p) { p.SetParity(TComParity()); }, {"SetCommState"}},
      {"FlowControl.XoffChar", [](TComPort& p) { p.FlowControl().SetXoffChar(1); }, {"SetCommState"}},
      {"preset fcCustom", [](TComPort& p) { p.FlowControl().SetFlowControl(fcCustom); }, {"SetCommState"}},
      {"preset in force", [](TComPort& p) { p.FlowControl().SetFlowControl(fcNone); }, {"SetCommState"}},
      {"whole FlowControl", [](TComPort& p) { p.SetFlowControl(TComFlowControl()); }, {"SetCommState"}},
      {"Timeouts field", [](TComPort& p) { p.Timeouts().SetReadTotalConstant(9); }, {"SetCommTimeouts"}},
      {"whole Timeouts", [](TComPort& p) { p.SetTimeouts(TComTimeouts()); }, {"SetCommTimeouts"}},
      {"InputSize", [](TComPort& p) { p.Buffer().SetInputSize(4096); }, {"SetupComm"}},
      {"OutputSize odd to the held value", [](TComPort& p) { p.Buffer().SetOutputSize(1025); }, {"SetupComm"}},
      {"whole Buffer", [](TComPort& p) { p.SetBuffer(TComBuffer()); }, {"SetupComm"}},
      {"Events", [](TComPort& p) { p.SetEvents({evRxChar}); }, {}},
      {"SyncMethod unchanged", [](TComPort& p) { p.SetSyncMethod(smThreadSync); }, {}},
      {"handler", [](TComPort& p) { p.OnRxChar = [](toolkit::TComponent*, std::int32_t) {}; }, {}},
  };
  // All rows run on one port, in order, so each starts from the values the earlier rows left.
  // Moving or adding a row can turn a change into an unchanged write, or the other way round.
  for (const Case& c : cases) {
    device.ClearCalls();
    c.write(port);
    EXPECT_EQ(device.Calls(), c.calls) << c.what;
  }
  // The preset write of fcCustom changed no field.
  EXPECT_EQ(port.FlowControl().FlowControl(), fcNone);
  // The new event set is held at once although the port is open and no device call was made.
  EXPECT_EQ(port.Events(), TComEvents{evRxChar});
}

// Closing a port that was never opened makes no device call either. The sync method, refused on an
// open port, can be changed here.
TEST(ClosedPortTest, AClosedPortHoldsEveryChangeWithoutADeviceCall) {
  RecordingDevice device;
  TComPort port(nullptr);
  port.SetDevice(device);
  port.SetBaudRate(br115200);
  port.Parity().SetBits(prEven);
  port.Timeouts().SetReadInterval(0);
  port.Buffer().SetInputSize(64);
  port.SetSyncMethod(smNone);
  port.ClosePort();
  EXPECT_TRUE(device.Calls().empty());
  EXPECT_EQ(port.SyncMethod(), smNone);
}

TEST_F(OpenPortFixture, SyncMethodIsRefusedWhileOpenAndKept) {
  // Caught by hand instead of with EXPECT_THROW, so that the code and the text of the exception
  // can both be checked.
  try {
    port.SetSyncMethod(smWindowSync);
    FAIL() << "no exception";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), ecPropertyWhileConnected);
    EXPECT_STREQ(e.what(), "Cannot set property while connected");
  }
  // The check comes before the assignment, unlike a setting refused by the device, where the new
  // value stays.
  EXPECT_EQ(port.SyncMethod(), smThreadSync);
}

// Updates nest by a count. While it is above zero, writes only change the held values; the end
// that brings it to zero applies the groups.
TEST_F(OpenPortFixture, AnUpdateBracketAppliesAllThreeGroupsOnceWhenTheOutermostEnds) {
  port.BeginSettingsUpdate();
  port.BeginSettingsUpdate();
  port.SetBaudRate(br57600);
  port.SetDataBits(dbSeven);
  port.Parity().SetBits(prOdd);
  port.Timeouts().SetReadInterval(10);
  port.Buffer().SetInputSize(2000);
  // This lowers the count from 2 to 1, so the device still hears nothing.
  port.EndSettingsUpdate();
  EXPECT_TRUE(device.Calls().empty());
  port.EndSettingsUpdate();
  // Baud rate, data bits and parity share one group, so three writes end in a single SetCommState.
  // The queue sizes go first, then the line settings, then the time-outs.
  EXPECT_EQ(device.Calls(), (Calls{"SetupComm", "SetCommState", "SetCommTimeouts"}));
  EXPECT_EQ(device.lastDcb.BaudRate, 57600u);
  // The limit is a quarter of the input size: 2000 / 4 = 500.
  EXPECT_EQ(device.lastDcb.XonLim, 500);
  EXPECT_EQ(device.lastInQueue, 2000u);

  device.ClearCalls();
  port.EndSettingsUpdate();  // unbalanced: nothing
  port.SetBaudRate(br1200);  // the count did not go below zero
  EXPECT_EQ(device.Calls(), Calls{"SetCommState"});
}

// The value is stored before the device is asked, so a refusal raises an exception but does not
// roll the setting back. The error code tells which of the three device calls failed.
TEST_F(OpenPortFixture, ARefusedSettingKeepsTheNewValueAndReportsItsCode) {
  struct Case {
    const char* call;
    std::function<void(TComPort&)> write;
    int code;
  } cases[] = {
      {"SetCommState", [](TComPort& p) { p.SetBaudRate(br110); }, ecSetCommState},
      {"SetCommTimeouts", [](TComPort& p) { p.Timeouts().SetReadInterval(3); }, ecSetCommTimeouts},
      {"SetupComm", [](TComPort& p) { p.Buffer().SetInputSize(10); }, ecSetupComm},
  };
  for (const Case& c : cases) {
    device.Refuse(c.call, comm::ERROR_INVALID_PARAMETER);
    try {
      c.write(port);
      ADD_FAILURE() << c.call << " did not raise";
    } catch (const EComPort& e) {
      EXPECT_EQ(e.ErrorCode(), c.code);
      // 87 is the numeric value of ERROR_INVALID_PARAMETER, the system error the device was told
      // to refuse with.
      EXPECT_EQ(e.SystemError(), 87);
    }
  }
  // The port now holds values the device did not accept, and it stays open.
  EXPECT_EQ(port.BaudRate(), br110);
  EXPECT_EQ(port.Timeouts().ReadInterval(), 3);
  EXPECT_EQ(port.Buffer().InputSize(), 10);
  EXPECT_TRUE(port.Connected());
}

// --- The device-control and time-out blocks ---

comm::DCB BlockFor(const std::function<void(TComPort&)>& configure) {
  // The settings are made while the port is closed, so the block returned is the one that opening
  // builds from all of them together. The result is a copy, since the device ends with this
  // function.
  RecordingDevice device;
  TComPort port(nullptr);
  port.SetDevice(device);
  port.SetEvents({});
  configure(port);
  port.OpenPort();
  return device.lastDcb;
}

TEST(DeviceControlBlockTest, TheDefaultsGiveTheDocumentedBlock) {
  const comm::DCB dcb = BlockFor([](TComPort&) {});
  // The block carries its own size in bytes.
  EXPECT_EQ(dcb.DCBlength, 28u);
  EXPECT_EQ(dcb.BaudRate, 9600u);
  EXPECT_EQ(dcb.Flags, 0x0001u);
  EXPECT_EQ(dcb.wReserved, 0);
  // Both limits are a quarter of the default input size: 1024 / 4 = 256.
  EXPECT_EQ(dcb.XonLim, 256);
  EXPECT_EQ(dcb.XoffLim, 256);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, 0);
  EXPECT_EQ(dcb.StopBits, 0);
  EXPECT_EQ(dcb.XonChar, 17);
  EXPECT_EQ(dcb.XoffChar, 19);
  EXPECT_EQ(dcb.ErrorChar, 0);
  EXPECT_EQ(dcb.EofChar, 0);
  EXPECT_EQ(dcb.EvtChar, 0);
  EXPECT_EQ(dcb.wReserved1, 0);
}

// Bit 0x0001 is set in every block, so each expected mask contains it. DTR and RTS control take
// two bits each: DTR enable is 0x0010 and handshake 0x0020, RTS handshake is 0x2000 and toggle
// 0x3000. The limits use integer division, so an input size of 6 gives 6 / 4 = 1.
TEST(DeviceControlBlockTest, EachSettingReachesItsField) {
  struct Case {
    const char* what;
    std::function<void(TComPort&)> configure;
    std::function<bool(const comm::DCB&)> holds;
  } cases[] = {
      {"parity check and replacement",
       [](TComPort& p) {
         // Checking adds 0x0002 and replacement 0x0400, which with 0x0001 makes 0x0403.
         p.Parity().SetCheck(true);
         p.Parity().SetReplace(true);
         p.Parity().SetReplaceChar(63);
       },
       [](const comm::DCB& d) { return d.Flags == 0x0403 && d.ErrorChar == 63; }},
      {"replacement without check",
       [](TComPort& p) {
         // Replacement counts only together with checking. Without it neither the flag nor the
         // character 63 reaches the block, though the port holds both.
         p.Parity().SetReplace(true);
         p.Parity().SetReplaceChar(63);
       },
       [](const comm::DCB& d) { return d.Flags == 0x0001 && d.ErrorChar == 0; }},
      {"rtsToggle", [](TComPort& p) { p.FlowControl().SetControlRTS(rtsToggle); },
       [](const comm::DCB& d) { return d.Flags == 0x3001; }},
      {"hardware preset", [](TComPort& p) { p.FlowControl().SetFlowControl(fcHardware); },
       [](const comm::DCB& d) { return d.Flags == (0x0001 | 0x0004 | 0x2000); }},
      {"software preset", [](TComPort& p) { p.FlowControl().SetFlowControl(fcSoftware); },
       [](const comm::DCB& d) { return d.Flags == (0x0001 | 0x0100 | 0x0200); }},
      {"DTR handshake, DSR flow and sensitivity, continue on XOFF, discard null",
       [](TComPort& p) {
         // Five independent settings at once: each must set its own bit without disturbing the
         // others, for a sum of 0x08E9.
         p.FlowControl().SetControlDTR(dtrHandshake);
         p.FlowControl().SetOutDSRFlow(true);
         p.FlowControl().SetDSRSensitivity(true);
         p.FlowControl().SetTxContinueOnXoff(true);
         p.SetDiscardNull(true);
       },
       [](const comm::DCB& d) { return d.Flags == (0x0001 | 0x0020 | 0x0008 | 0x0040 | 0x0080 | 0x0800); }},
      {"DTR enable", [](TComPort& p) { p.FlowControl().SetControlDTR(dtrEnable); },
       [](const comm::DCB& d) { return d.Flags == 0x0011; }},
      {"custom baud rate",
       [](TComPort& p) {
         // The custom rate goes out only when brCustom is selected; otherwise the block gets the
         // rate of the selected constant, as the next row shows with 256000.
         p.SetBaudRate(brCustom);
         p.SetCustomBaudRate(31250);
       },
       [](const comm::DCB& d) { return d.BaudRate == 31250; }},
      {"highest rate", [](TComPort& p) { p.SetBaudRate(br256000); },
       [](const comm::DCB& d) { return d.BaudRate == 256000; }},
      {"line format",
       [](TComPort& p) {
         // The data bits go out as their number, 5, while stop bits and parity go out as codes: 1
         // for one and a half stop bits, 4 for space parity.
         p.SetDataBits(dbFive);
         p.SetStopBits(sbOne5StopBits);
         p.Parity().SetBits(prSpace);
       },
       [](const comm::DCB& d) { return d.ByteSize == 5 && d.StopBits == 1 && d.Parity == 4; }},
      {"characters",
       [](TComPort& p) {
         p.SetEventChar('\r');
         p.FlowControl().SetXonChar('q');
         p.FlowControl().SetXoffChar('s');
       },
       [](const comm::DCB& d) { return d.EvtChar == '\r' && d.XonChar == 'q' && d.XoffChar == 's'; }},
      {"limits from 1000", [](TComPort& p) { p.Buffer().SetInputSize(1000); },
       [](const comm::DCB& d) { return d.XonLim == 250 && d.XoffLim == 250; }},
      {"limits from 6", [](TComPort& p) { p.Buffer().SetInputSize(6); },
       [](const comm::DCB& d) { return d.XonLim == 1 && d.XoffLim == 1; }},
  };
  for (const Case& c : cases) {
    const comm::DCB dcb = BlockFor(c.configure);
    // The flags are printed in hexadecimal, to be compared with the masks in the table.
    EXPECT_TRUE(c.holds(dcb)) << c.what << ": flags 0x" << std::hex << dcb.Flags;
  }
}

// Negative values are not rejected or clamped; the signed number is reinterpreted as unsigned. So
// -1 becomes 0xFFFFFFFF and -2 becomes 0xFFFFFFFE.
TEST(TimeoutBlockTest, EachValueGoesAsIts32BitPattern) {
  RecordingDevice device;
  TComPort port(nullptr);
  port.SetDevice(device);
  port.SetEvents({});
  port.OpenPort();
  EXPECT_EQ(device.lastTimeouts.ReadIntervalTimeout, 0xFFFFFFFFu);
  EXPECT_EQ(device.lastTimeouts.ReadTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(device.lastTimeouts.ReadTotalTimeoutConstant, 0u);
  EXPECT_EQ(device.lastTimeouts.WriteTotalTimeoutMultiplier, 100u);
  EXPECT_EQ(device.lastTimeouts.WriteTotalTimeoutConstant, 1000u);
  // The port is open by now, so each of these writes reaches the device at once.
  port.Timeouts().SetReadTotalMultiplier(-2);
  port.Timeouts().SetReadTotalConstant(50);
  EXPECT_EQ(device.lastTimeouts.ReadTotalTimeoutMultiplier, 0xFFFFFFFEu);
  EXPECT_EQ(device.lastTimeouts.ReadTotalTimeoutConstant, 50u);
  // Opening also passes the two buffer sizes to the device as its queue sizes.
  EXPECT_EQ(device.lastInQueue, 1024u);
  EXPECT_EQ(device.lastOutQueue, 1024u);
}

}  // namespace
}  // namespace serial
