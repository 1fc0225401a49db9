// Saving and loading a port's settings: the tester's files byte for byte,
// the key order and load rules, both stores, and every failure mapped to
// its one code.
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "recording_device.h"
#include "serial/com_port.h"
#include "toolkit/tests/folder_events.h"
#include "toolkit/tests/temp_folder.h"

namespace serial {
namespace {

using toolkit::testing::FolderEvents;
using toolkit::testing::ReadFile;
using toolkit::testing::WriteFile;
namespace fs = std::filesystem;

// Every stored property in key order, for comparing whole port states.
std::string Describe(const TCustomComPort& p) {
  const TComFlowControl& f = p.FlowControl();
  const TComTimeouts& t = p.Timeouts();
  std::string s = p.Port() + "|" + std::to_string(p.BaudRate()) + "|" + std::to_string(p.CustomBaudRate());
  // The port's name and saved groups are left out, so ports that differ in those can still compare
  // equal.
  for (int v : {int(p.StopBits()), int(p.DataBits()), int(p.Parity().Bits()), int(p.EventChar()),
                int(p.DiscardNull()), int(p.Parity().Check()), int(p.Parity().Replace()),
                int(p.Parity().ReplaceChar()), p.Buffer().OutputSize(), p.Buffer().InputSize(), t.ReadInterval(),
                t.ReadTotalConstant(), t.ReadTotalMultiplier(), t.WriteTotalConstant(), t.WriteTotalMultiplier(),
                int(f.ControlRTS()), int(f.ControlDTR()), int(f.DSRSensitivity()), int(f.OutCTSFlow()),
                int(f.OutDSRFlow()), int(f.TxContinueOnXoff()), int(f.XonXoffIn()), int(f.XonXoffOut()),
                int(f.XoffChar()), int(f.XonChar())})
    s += "|" + std::to_string(v);
  return s;
}

// A value other than the default for every stored property.
void SetEverything(TCustomComPort& p) {
  p.SetPort("ttyUSB3");
  p.SetBaudRate(brCustom);
  p.SetCustomBaudRate(31250);
  p.SetStopBits(sbTwoStopBits);
  p.SetDataBits(dbSeven);
  p.Parity().SetBits(prMark);
  // A line feed cannot stand as itself in a line-based INI file, so this value exercises the
  // escaped form, #10.
  p.SetEventChar('\n');
  p.SetDiscardNull(true);
  p.Parity().SetCheck(true);
  p.Parity().SetReplace(true);
  p.Parity().SetReplaceChar('?');
  p.Buffer().SetOutputSize(2048);
  p.Buffer().SetInputSize(4096);
  p.Timeouts().SetReadInterval(5);
  p.Timeouts().SetReadTotalConstant(6);
  p.Timeouts().SetReadTotalMultiplier(7);
  // Negative, so that the sign has to survive both stores.
  p.Timeouts().SetWriteTotalConstant(-8);
  p.Timeouts().SetWriteTotalMultiplier(9);
  TComFlowControl& f = p.FlowControl();
  f.SetControlRTS(rtsToggle);
  f.SetControlDTR(dtrHandshake);
  f.SetDSRSensitivity(true);
  f.SetOutCTSFlow(true);
  f.SetOutDSRFlow(true);
  f.SetTxContinueOnXoff(true);
  f.SetXonXoffIn(true);
  f.SetXonXoffOut(true);
  // A byte above 127 must be stored by its unsigned value: 0x93 becomes #147, not a negative
  // number.
  f.SetXoffChar('\x93');
  f.SetXonChar(' ');
}

// Passes only if the action throws an EComPort with the given code and a system error of -1. An
// exception of another type is not caught here and fails the calling test.
void ExpectPortError(const std::function<void()>& action, int code, const std::string& what) {
  try {
    action();
    ADD_FAILURE() << what << ": no error";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), code) << what;
    EXPECT_EQ(e.SystemError(), -1) << what;
  }
}

class PortStorage : public ::testing::Test {
 protected:
  PortStorage() { Name(port, "ComPort1"); }
  // The port's name becomes the INI section or the last part of the registry key. The registry
  // folder is moved into the temporary folder, so the tests leave the user's own settings alone.
  void Name(TCustomComPort& p, const std::string& name) {
    p.SetName(name);
    p.SetRegistryFolder(dir / "registry");
  }

  // Declared before the port, so it is destroyed after it and the folder outlives its user.
  toolkit::testing::TempFolder dir;
  TComPort port{nullptr};
};

TEST_F(PortStorage, TheTestersFilesByteForByte) {
  // The default is the line group alone, which is why the expected files below hold no timeouts,
  // buffer sizes or single flow control flags.
  EXPECT_EQ(port.SavedGroups(), TSettingsGroups{sgLine});
  const std::string first = dir / "comport1.ini";
  port.SaveSettings(ssIniFile, first);
  // CustomBaudRate is absent because the rate is a listed one; it is written only with brCustom.
  const std::string expected =
      "[ComPort1]\nPort=COM1\nBaudRate=9600\nStopBits=1\nDataBits=8\nParity=None\nFlowControl=None\n";
  EXPECT_EQ(ReadFile(first), expected);
  port.SaveSettings(ssIniFile, first);
  EXPECT_EQ(ReadFile(first), expected) << "saving twice leaves one section, one line per key";

  TComPort second(nullptr);
  Name(second, "ComPort2");
  second.SetPort("COM3");
  second.SetBaudRate(br115200);
  second.Parity().SetBits(prEven);
  second.FlowControl().SetFlowControl(fcHardware);
  second.SaveSettings(ssIniFile, dir / "comport2.ini");
  EXPECT_EQ(ReadFile(dir / "comport2.ini"),
            "[ComPort2]\nPort=COM3\nBaudRate=115200\nStopBits=1\nDataBits=8\nParity=Even\nFlowControl=Hardware\n");
}

TEST_F(PortStorage, ACustomRateFollowsBaudRateAndStaysWhenNoLongerWritten) {
  const std::string file = dir / "c.ini";
  port.SetBaudRate(brCustom);
  port.SetCustomBaudRate(31250);
  port.SaveSettings(ssIniFile, file);
  EXPECT_EQ(ReadFile(file),
            "[ComPort1]\nPort=COM1\nBaudRate=Custom\nCustomBaudRate=31250\nStopBits=1\nDataBits=8\nParity=None\n"
            "FlowControl=None\n");
  // With a listed rate the save no longer writes CustomBaudRate, but it does not delete the line
  // either, so 31250 from the first save stays in its place.
  port.SetBaudRate(br57600);
  port.SaveSettings(ssIniFile, file);
  EXPECT_EQ(ReadFile(file),
            "[ComPort1]\nPort=COM1\nBaudRate=57600\nCustomBaudRate=31250\nStopBits=1\nDataBits=8\nParity=None\n"
            "FlowControl=None\n");
}

TEST_F(PortStorage, SavingKeepsTheRestOfAnExistingFile) {
  const std::string file = dir / "shared.ini";
  // The section name differs from the port's in letter case, the lines end in CRLF, and some keys
  // are missing.
  WriteFile(file,
            "; channel settings\r\n[Other]\r\nPort=COM9\r\n\r\n[comport1]\r\nBaudRate=300\r\nComment=kept\r\n"
            "Parity=Odd\r\n\r\n[Tail]\r\nx=1\r\n");
  port.SaveSettings(ssIniFile, file);
  // Keys already present are changed where they stand. The missing ones (Port, StopBits, DataBits,
  // FlowControl) are added in key order after the section's last key and before its blank line,
  // with the file's own line ending.
  EXPECT_EQ(ReadFile(file),
            "; channel settings\r\n[Other]\r\nPort=COM9\r\n\r\n[comport1]\r\nBaudRate=9600\r\nComment=kept\r\n"
            "Parity=None\r\nPort=COM1\r\nStopBits=1\r\nDataBits=8\r\nFlowControl=None\r\n\r\n[Tail]\r\nx=1\r\n");
}

TEST_F(PortStorage, EveryGroupRoundTripsThroughBothStoresInKeyOrder) {
  port.SetSavedGroups(kAllSettingsGroups);
  SetEverything(port);
  port.SaveSettings(ssIniFile, dir / "all.ini");
  port.SaveSettings(ssRegistry, "HKEY_CURRENT_USER\\Software\\Tester");

  std::vector<std::string> keys;
  const std::string text = ReadFile(dir / "all.ini");
  // Starts after the section header and takes each line up to its '='. The loop needs the text to
  // end in a newline: the last step then lands exactly on text.size().
  for (size_t pos = text.find('\n') + 1; pos < text.size(); pos = text.find('\n', pos) + 1)
    keys.push_back(text.substr(pos, text.find('=', pos) - pos));
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "Port", "BaudRate", "CustomBaudRate", "StopBits", "DataBits", "Parity", "FlowControl",
                      "EventChar", "DiscardNull", "Parity.Check", "Parity.Replace", "Parity.ReplaceChar",
                      "Buffer.OutputSize", "Buffer.InputSize", "Timeouts.ReadInterval",
                      "Timeouts.ReadTotalConstant", "Timeouts.ReadTotalMultiplier", "Timeouts.WriteTotalConstant",
                      "Timeouts.WriteTotalMultiplier", "FlowControl.ControlRTS", "FlowControl.ControlDTR",
                      "FlowControl.DSRSensitivity", "FlowControl.OutCTSFlow", "FlowControl.OutDSRFlow",
                      "FlowControl.TxContinueOnXoff", "FlowControl.XonXoffIn", "FlowControl.XonXoffOut",
                      "FlowControl.XoffChar", "FlowControl.XonChar"}));
  EXPECT_NE(text.find("EventChar=#10\n"), std::string::npos);
  EXPECT_NE(text.find("FlowControl.XoffChar=#147\n"), std::string::npos);

  for (TSettingsStore store : {ssIniFile, ssRegistry}) {
    TComPort loaded(nullptr);
    Name(loaded, "ComPort1");
    loaded.SetSavedGroups(kAllSettingsGroups);
    // The registry target is spelled differently from the one saved to, with a lower-case root and
    // a trailing backslash, and must still reach the same key.
    loaded.RestoreSettings(store, store == ssIniFile ? dir / "all.ini" : "hkey_current_user\\Software\\Tester\\");
    EXPECT_EQ(Describe(loaded), Describe(port)) << int(store);
  }
}

TEST_F(PortStorage, LoadingFollowsTheKeyRules) {
  // Each row prepares the loaded port with `before`, then states the result as changes to a fresh
  // port. A property that `expect` does not touch must therefore end at its default: in the row
  // with unknown texts, 19201 gives 9600, "1,5" gives one stop bit and 9 gives eight data bits,
  // while "even" is accepted in lower case.
  const struct {
    const char* what;
    const char* section;  // the lines under [ComPort1]
    std::function<void(TCustomComPort&)> before;
    std::function<void(TCustomComPort&)> expect;  // applied to a second port for comparison
  } cases[] = {
      {"custom in lower case without a rate takes 9600", "BaudRate=custom\n",
       [](auto& p) { p.SetCustomBaudRate(31250); },
       [](auto& p) { p.SetBaudRate(brCustom); }},
      {"a listed rate ignores a stored custom rate", "BaudRate=57600\nCustomBaudRate=1234\n",
       [](auto& p) { p.SetCustomBaudRate(31250); },
       [](auto& p) { p.SetBaudRate(br57600), p.SetCustomBaudRate(31250); }},
      {"a hexadecimal custom rate", "BaudRate=Custom\nCustomBaudRate=0x7A12\n", [](auto&) {},
       [](auto& p) { p.SetBaudRate(brCustom), p.SetCustomBaudRate(31250); }},
      {"an unconvertible custom rate takes 9600", "BaudRate=Custom\nCustomBaudRate=fast\n",
       [](auto& p) { p.SetCustomBaudRate(300); }, [](auto& p) { p.SetBaudRate(brCustom); }},
      {"unknown texts fall back", "BaudRate=19201\nStopBits=1,5\nDataBits=9\nParity=even\n",
       [](auto& p) { p.SetBaudRate(br115200), p.SetStopBits(sbTwoStopBits), p.SetDataBits(dbSeven); },
       [](auto& p) { p.Parity().SetBits(prEven); }},
      {"an unknown preset leaves the flags", "FlowControl=xon\n",
       [](auto& p) { p.FlowControl().SetControlRTS(rtsEnable), p.FlowControl().SetXonXoffIn(true); },
       [](auto& p) { p.FlowControl().SetControlRTS(rtsEnable), p.FlowControl().SetXonXoffIn(true); }},
      {"a preset replaces the flags", "FlowControl=HARDWARE\n",
       [](auto& p) { p.FlowControl().SetXonXoffIn(true); },
       [](auto& p) { p.FlowControl().SetFlowControl(fcHardware); }},
      {"an empty port name is taken", "Port=\n", [](auto&) {}, [](auto& p) { p.SetPort(""); }},
      {"missing keys keep every value", "Other=1\n", [](auto& p) { SetEverything(p); },
       [](auto& p) { SetEverything(p), p.SetCustomBaudRate(9600); }},
  };
  for (const auto& c : cases) {
    const std::string file = dir / "load.ini";
    // The section ahead of the port's own holds a decoy: COM9 turning up in the result would mean
    // that keys are read from the wrong section.
    WriteFile(file, std::string("[Other]\nPort=COM9\n[ComPort1]\n") + c.section);
    TComPort loaded(nullptr), expected(nullptr);
    Name(loaded, "ComPort1");
    c.before(loaded);
    c.expect(expected);
    loaded.RestoreSettings(ssIniFile, file);
    EXPECT_EQ(Describe(loaded), Describe(expected)) << c.what;
    EXPECT_EQ(ReadFile(file), std::string("[Other]\nPort=COM9\n[ComPort1]\n") + c.section) << "a load never writes";
  }
  // A missing file changes nothing but a custom rate, which takes 9600.
  TComPort loaded(nullptr), expected(nullptr);
  SetEverything(loaded);
  SetEverything(expected);
  // The missing BaudRate key leaves the rate at brCustom, so the load still looks for a custom
  // rate, and the absent one becomes 9600 instead of keeping 31250.
  expected.SetCustomBaudRate(9600);
  loaded.RestoreSettings(ssIniFile, dir / "missing.ini");
  EXPECT_EQ(Describe(loaded), Describe(expected));
  EXPECT_FALSE(fs::exists(dir / "missing.ini"));
}

TEST_F(PortStorage, RegistryTargetsChooseTheKey) {
  // The port's name is added as the last part of the key. A root name is accepted in either letter
  // case; a first part that is no root name is dropped and the current user's root is used, so
  // Software\Example ends at HKEY_CURRENT_USER/Example/ComPort1.
  const struct {
    const char* target;
    const char* folder;  // under the registry root
  } cases[] = {
      {"HKEY_LOCAL_MACHINE\\Software\\Example", "HKEY_LOCAL_MACHINE/Software/Example/ComPort1"},
      {"hkey_current_user\\Software\\Example\\", "HKEY_CURRENT_USER/Software/Example/ComPort1"},
      {"Software\\Example", "HKEY_CURRENT_USER/Example/ComPort1"},
  };
  for (const auto& c : cases) {
    port.SaveSettings(ssRegistry, c.target);
    const std::string folder = dir / "registry/" + std::string(c.folder);
    EXPECT_TRUE(fs::is_directory(folder)) << c.target;
    // Cleared after each row, so a folder made for one target cannot satisfy the check of the
    // next.
    fs::remove_all(dir / "registry");
  }
}

TEST_F(PortStorage, EveryFailureIsOneCode) {
  fs::create_directory(dir / "folder.ini");
  WriteFile(dir / "readonly.ini", "[ComPort1]\nPort=COM7\n");
  fs::permissions(dir / "readonly.ini", fs::perms::owner_read | fs::perms::group_read);
  // Three ways for the target to be unwritable: a folder in its place, a file without write
  // permission, and a parent folder that does not exist. The read-only file must be refused even
  // though a save replaces files by renaming, which by itself needs only write permission on the
  // folder.
  for (const std::string& target : {dir / "folder.ini", dir / "readonly.ini", dir / "missing/comport1.ini"})
    ExpectPortError([&] { port.SaveSettings(ssIniFile, target); }, ecStoreSettings, target);
  EXPECT_EQ(ReadFile(dir / "readonly.ini"), "[ComPort1]\nPort=COM7\n");

  // "Software" has no key left once its first part is dropped, and the second target is a root
  // alone. Keys are kept as folders, so ".." would climb out of the root and "a/b" would turn one
  // key part into two folders.
  for (const char* target : {"Software", "HKEY_CURRENT_USER\\", "HKEY_CURRENT_USER\\..\\x", "HKEY_CURRENT_USER\\a/b"})
    ExpectPortError([&] { port.SaveSettings(ssRegistry, target); }, ecStoreSettings, target);
  ExpectPortError([&] { port.RestoreSettings(ssRegistry, "HKEY_CURRENT_USER\\"); }, ecLoadSettings, "no key");

  // The registry has no defaults: a missing integer fails the load after
  // the keys before it took effect; a missing text reads empty.
  toolkit::TRegistry registry(dir / "registry");
  // Without a root name the key opens under HKEY_CURRENT_USER, which is where a port named
  // ComPort1 looks when its target is HKEY_CURRENT_USER\Software.
  ASSERT_TRUE(registry.OpenKey("Software\\ComPort1", true));
  // Custom makes the load ask for the CustomBaudRate integer, which is not there yet.
  registry.WriteString("BaudRate", "Custom");
  registry.WriteString("Port", "ttyUSB1");
  ExpectPortError([&] { port.RestoreSettings(ssRegistry, "HKEY_CURRENT_USER\\Software"); }, ecLoadSettings,
                  "missing integer");
  // Port and BaudRate come before the missing integer in key order, so their new values stay
  // although the load failed.
  EXPECT_EQ(port.Port(), "ttyUSB1");
  EXPECT_EQ(port.BaudRate(), brCustom);

  // With the rate supplied, the load gets past the earlier failure. StopBits and DataBits are
  // still missing, but as texts they read empty and do no harm, so it is Parity's wrong type that
  // fails this time.
  registry.WriteInteger("CustomBaudRate", 1000);
  registry.WriteInteger("Parity", 2);
  ExpectPortError([&] { port.RestoreSettings(ssRegistry, "HKEY_CURRENT_USER\\Software"); }, ecLoadSettings,
                  "a text stored as an integer");

  TComPort bare(nullptr);
  Name(bare, "ComPort1");
  // Set before the load to show that an empty preset text counts as unknown and leaves the flags
  // alone, while the empty Parity text falls back to none.
  bare.FlowControl().SetFlowControl(fcSoftware);
  registry.WriteString("Parity", "");
  bare.RestoreSettings(ssRegistry, "HKEY_CURRENT_USER\\Software");
  TComPort expected(nullptr);
  expected.SetPort("ttyUSB1");
  expected.SetBaudRate(brCustom);
  expected.SetCustomBaudRate(1000);
  expected.FlowControl().SetFlowControl(fcSoftware);
  EXPECT_EQ(Describe(bare), Describe(expected)) << "missing texts give each parser's fall-back";
}

TEST_F(PortStorage, LoadingIntoAnOpenPortConfiguresItOnceAtTheEnd) {
  testing::RecordingDevice device;  // outlives the port that uses it
  TComPort openPort(nullptr);
  Name(openPort, "ComPort1");
  openPort.SetDevice(device);
  openPort.SetEvents({});
  openPort.OpenPort();
  const std::string file = dir / "openPort.ini";
  WriteFile(file, "[ComPort1]\nBaudRate=115200\nStopBits=2\nParity=Odd\nFlowControl=Software\n");
  // Drops the calls made by opening the port, so the log below holds those of the load alone.
  device.ClearCalls();
  openPort.RestoreSettings(ssIniFile, file);
  // Four keys change, yet each device call appears once: changes are held back during the load and
  // applied together at its end.
  EXPECT_EQ(device.Calls(), (std::vector<std::string>{"SetupComm", "SetCommState", "SetCommTimeouts"}));
  EXPECT_EQ(device.lastDcb.BaudRate, 115200u);

  // A setting the device refuses at the end fails the load; the values stay.
  WriteFile(file, "[ComPort1]\nBaudRate=300\n");
  // The refusal stays in force for later calls, so the single change further down is refused as
  // well.
  device.Refuse("SetCommState", comm::ERROR_INVALID_PARAMETER);
  ExpectPortError([&] { openPort.RestoreSettings(ssIniFile, file); }, ecLoadSettings, "refused setting");
  EXPECT_EQ(openPort.BaudRate(), br300);
  // The bracket was closed all the same: a single change applies at once.
  device.ClearCalls();
  // The throw and the logged call together show that the change went straight to the device: a
  // change still being held back would do neither. The device logs a call before refusing it, so
  // the refused one is in the list.
  EXPECT_THROW(openPort.SetDataBits(dbSeven), EComPort);
  EXPECT_EQ(device.Calls(), std::vector<std::string>{"SetCommState"});
}

// However many keys, a save replaces the store's file once and a load reads
// it once.
TEST_F(PortStorage, ASaveReplacesTheStoresFileOnceAndALoadReadsItOnce) {
  port.SetSavedGroups(kAllSettingsGroups);
  SetEverything(port);
  // The values of a registry key lie together in a file named .values in that key's folder, so
  // both stores can be watched in the same way.
  const struct {
    TSettingsStore store;
    std::string target, folder, file;
  } cases[] = {
      {ssIniFile, dir / "all.ini", dir.path(), "all.ini"},
      {ssRegistry, "HKEY_CURRENT_USER\\Software\\Tester", dir / "registry/HKEY_CURRENT_USER/Software/Tester/ComPort1",
       ".values"},
  };
  for (const auto& c : cases) {
    port.SaveSettings(c.store, c.target);  // the first save makes the folder to watch
    // Watching starts after the first save, so the counts below belong to the second save only.
    FolderEvents events(c.folder);
    port.SaveSettings(c.store, c.target);
    // The new content arrives by renaming a finished file over the old one, which the folder
    // reports as one IN_MOVED_TO. A save that rewrote the file for each key would show many.
    EXPECT_EQ(events.Count(c.file, IN_MOVED_TO), 1) << c.target;
    EXPECT_EQ(events.Count(c.file, IN_OPEN), 1) << c.target << ": read once, to keep the rest of it";

    // Forgets the save's events, so that the open counted below is the load's.
    events.Clear();
    TComPort loaded(nullptr);
    Name(loaded, "ComPort1");
    loaded.SetSavedGroups(kAllSettingsGroups);
    loaded.RestoreSettings(c.store, c.target);
    EXPECT_EQ(Describe(loaded), Describe(port)) << c.target;
    EXPECT_EQ(events.Count(c.file, IN_OPEN), 1) << c.target;
    EXPECT_EQ(events.Count(c.file, IN_MOVED_TO), 0) << c.target;
  }
}

// A port whose own extra setting cannot be stored, after the standard keys.
class PortFailingAfterItsKeys : public TComPort {
 public:
  using TComPort::TComPort;

 protected:
  // The standard keys go in first, so the failure comes when they have already been accepted. The
  // line break is what makes the value impossible to store in an INI file.
  void WriteIniSettings(toolkit::TIniFile& IniFile) override {
    TComPort::WriteIniSettings(IniFile);
    IniFile.WriteString(Name(), "Note", "two\nlines");
  }
  // Throws something other than EComPort on purpose: SaveSettings must still report it as
  // ecStoreSettings.
  void WriteRegistrySettings(toolkit::TRegistry& Registry) override {
    TComPort::WriteRegistrySettings(Registry);
    throw std::runtime_error("the note cannot be stored");
  }
};

// Writes to files fail past `bytes` (EFBIG), as on a full disk or quota.
class FileSizeLimit {
 public:
  // By default SIGXFSZ ends the process when a write goes over the limit. With the signal ignored,
  // the write fails with EFBIG instead and the code under test gets to handle it.
  explicit FileSizeLimit(rlim_t bytes) : oldHandler_(::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit limit = old_;
    // Only the soft limit is lowered. The hard limit stays, because an unprivileged process could
    // not raise it again in the destructor.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  // Lifts the limit before putting the signal handler back, so no write can meet the limit while
  // the signal is deadly again.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  sighandler_t oldHandler_;
};

// A save that fails on the way writes no key at all, where keys written
// before the failure used to stay: the file keeps every byte, and nothing
// is left beside it.
TEST_F(PortStorage, AFailingSaveWritesNoKey) {
  // The rows cross both stores with two kinds of failure: one while the bytes go to disk, and one
  // raised by the port's own override after the standard keys.
  const struct {
    const char* what;
    TSettingsStore store;
    bool overridingPort;
    bool sizeLimit;  // the disk takes a few more bytes than the file holds, not the whole save
  } cases[] = {
      {"INI file, the disk full half-way", ssIniFile, false, true},
      {"INI file, a key refused after the others", ssIniFile, true, false},
      {"registry, the disk full half-way", ssRegistry, false, true},
      {"registry, a failure after the keys", ssRegistry, true, false},
  };
  const std::string key = "HKEY_CURRENT_USER\\Software\\Tester";
  for (const auto& c : cases) {
    toolkit::testing::TempFolder folder;
    const std::string file = c.store == ssIniFile ? folder / "comport1.ini" : folder / "HKEY_CURRENT_USER/Software/Tester/ComPort1/.values";
    if (c.store == ssIniFile) {
      WriteFile(file, "; the tester's\n[ComPort1]\nPort=COM7\n[Other]\nx=1\n");
    } else {
      toolkit::TRegistry registry(folder.path());
      ASSERT_TRUE(registry.OpenKey("Software\\Tester\\ComPort1", true));
      registry.WriteString("Port", "COM7");
    }
    const std::string before = ReadFile(file);
    PortFailingAfterItsKeys failing(nullptr);
    TComPort plain(nullptr);
    // A reference to the base class: the storage operations are virtual, so the failing port's
    // overrides still run through it.
    TComPort& saving = c.overridingPort ? failing : plain;
    saving.SetName("ComPort1");
    saving.SetRegistryFolder(folder.path());
    saving.SetSavedGroups(kAllSettingsGroups);
    SetEverything(saving);
    {
      // The limit holds for the whole process, so it lives only in this block and is gone before
      // the results are read back.
      std::optional<FileSizeLimit> limit;
      // The INI file starts at 48 bytes, which makes the limit 148. The five timeout lines alone
      // need more than the extra 100, so the save runs out of room part-way.
      if (c.sizeLimit) limit.emplace(before.size() + 100);
      ExpectPortError([&] { saving.SaveSettings(c.store, c.store == ssIniFile ? file : key); }, ecStoreSettings, c.what);
    }
    EXPECT_EQ(ReadFile(file), before) << c.what;
    // The folder may hold the settings file and nothing else; a second entry would be a temporary
    // file the failed save did not remove.
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(file).parent_path()), {}), 1) << c.what << ": left beside it";
  }

  // Where the folder cannot be written (its place taken by a file), nothing appears.
  WriteFile(dir / "notafolder", "x");
  ExpectPortError([&] { port.SaveSettings(ssIniFile, dir / "notafolder/comport1.ini"); }, ecStoreSettings, "not a folder");
  EXPECT_EQ(ReadFile(dir / "notafolder"), "x");
}

// A child saves two different settings in turn, in a loop, and is killed at
// a random moment: the file then holds one save or the other, whole, with
// at most the killed save's temporary file beside it, which the next save
// removes.
TEST_F(PortStorage, ASaveKilledAtAnyMomentLeavesOneWholeSave) {
  // A folder of its own, so that the entry count covers just the settings file and what a killed
  // save leaves.
  fs::create_directory(dir / "kill");
  const std::string file = dir / "kill/comport1.ini";
  auto entries = [&] { return std::distance(fs::directory_iterator(dir / "kill"), {}); };
  TComPort first(nullptr), second(nullptr);
  for (TComPort* p : {&first, &second}) {
    Name(*p, "ComPort1");
    p->SetSavedGroups(kAllSettingsGroups);
  }
  SetEverything(second);
  first.SetBaudRate(brCustom);  // the same keys as the second, so each save has one whole form
  first.SaveSettings(ssIniFile, file);
  const std::string firstText = ReadFile(file);
  // The time of one real save on this machine scales the random delay before each kill.
  const auto started = std::chrono::steady_clock::now();
  second.SaveSettings(ssIniFile, file);
  const auto oneSave = std::chrono::steady_clock::now() - started;
  const std::string secondText = ReadFile(file);
  ASSERT_NE(firstText, secondText);

  // A new seed for each run varies the moments of the kills; the trace prints it with a failure so
  // that the same delays can be drawn again.
  const unsigned seed = std::random_device{}();
  std::mt19937 rng(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int rounds = 0;
  // Stops after 150 rounds or 30 seconds, whichever comes first, so a slow disk shortens the test.
  // The check after the loop still asks for at least 10 rounds.
  for (; rounds < 150 && std::chrono::steady_clock::now() < deadline; ++rounds) {
    int saved[2];
    ASSERT_EQ(::pipe(saved), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::close(saved[0]);
      // The child must leave through _exit on every path. Returning or letting an exception out
      // would carry on with the rest of the test run in a second process.
      try {
        for (unsigned i = 0; i < 100000; ++i) {
          (i % 2 == 0 ? first : second).SaveSettings(ssIniFile, file);
          // One byte after each finished save tells the parent that saving is under way. Exit
          // codes 2 and 3 separate a failed write to the pipe from a failed save.
          if (::write(saved[1], "s", 1) != 1) ::_exit(2);
        }
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(0);
    }
    ::close(saved[1]);
    // Once the child is saving, kill it anywhere within the next two saves.
    pollfd ready{saved[0], POLLIN, 0};
    // The parent has closed its own writing end, so a child that dies early also wakes this poll
    // by hanging up. The status check below then reports its exit code.
    ASSERT_EQ(::poll(&ready, 1, 10000), 1) << "the child started saving";
    // Twice the measured time covers a save of each kind: if one takes 400 microseconds, the kill
    // falls between 0 and 800 after the first byte is noticed.
    std::uniform_int_distribution<std::int64_t> delay(
        0, 2 * std::chrono::duration_cast<std::chrono::microseconds>(oneSave).count());
    std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
    ::kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is really gone, so nothing changes the folder while it is examined.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(saved[0]);
    // A child that ended by itself, through an error or after all its saves, was not interrupted
    // and would make the round meaningless.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child saved until it was killed (status " << status << ")";
    const std::string now = ReadFile(file);
    ASSERT_TRUE(now == firstText || now == secondText) << "round " << rounds << ":\n" << now;
    // The bound stays at two however many rounds have run, because the first save of each round
    // clears away the file left by the round before.
    ASSERT_LE(entries(), 2) << "round " << rounds << ": more than the killed save's temporary file";
  }
  EXPECT_GE(rounds, 10);
  first.SaveSettings(ssIniFile, file);
  EXPECT_EQ(ReadFile(file), firstText);
  EXPECT_EQ(entries(), 1) << "the next save removes what a killed one left";
}

// The four storage operations can be overridden; saving and loading go
// through them.
class PortWithExtraKey : public TComPort {
 public:
  using TComPort::TComPort;
  // Filled by a load; stays empty when the section has no Extra key.
  std::string extra;

 protected:
  void WriteIniSettings(toolkit::TIniFile& IniFile) override {
    // The inherited operation runs first, which puts Extra after the standard keys in the file.
    TComPort::WriteIniSettings(IniFile);
    IniFile.WriteString(Name(), "Extra", "1");
  }
  void ReadIniSettings(toolkit::TIniFile& IniFile) override {
    TComPort::ReadIniSettings(IniFile);
    extra = IniFile.ReadString(Name(), "Extra", "");
  }
};

TEST_F(PortStorage, SavingAndLoadingGoThroughTheOverridableOperations) {
  PortWithExtraKey custom(nullptr);
  Name(custom, "ComPort1");
  custom.SaveSettings(ssIniFile, dir / "x.ini");
  // FlowControl is the last key of the default group, so finding Extra on the very next line shows
  // both that the override ran and where its key went.
  EXPECT_NE(ReadFile(dir / "x.ini").find("FlowControl=None\nExtra=1\n"), std::string::npos);
  PortWithExtraKey loaded(nullptr);
  Name(loaded, "ComPort1");
  loaded.RestoreSettings(ssIniFile, dir / "x.ini");
  EXPECT_EQ(loaded.extra, "1");
}

}  // namespace
}  // namespace serial
