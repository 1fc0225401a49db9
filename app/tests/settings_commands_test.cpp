// The settings files at start-up, Save INI and the Settings commands, on
// real ports, real files and real folders; the controls are plain fakes.
#include "app/settings_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/fake_controls.h"
#include "app/tests/unwritable_folder.h"
#include "serial/com_error.h"
#include "serial/settings_dialog.h"
#include "toolkit/tests/temp_folder.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using toolkit::testing::ReadFile;
using toolkit::testing::TempFolder;
using toolkit::testing::WriteFile;

// The fake controls of one channel. The open panel starts as "Open COM", with no port name, so a
// test can tell that start-up has not set the caption yet.
struct FakeControls {
  testing::FakePanel open{"Open COM"}, dtr, rts, dsr, cts, dcd, ring, interval;
  testing::FakeEditBox send, receive, txCount, rxCount;
  testing::FakeTimer timer, reconnect;
  ChannelControls Bind() {
    return {open, dtr, rts, dsr, cts, dcd, ring, send, receive, txCount, rxCount, interval, timer, reconnect};
  }
};

// A port whose settings file reads and then fails, as a disk that goes away
// in the middle would; everything read before the failure stays set.
class FailingLoadPort : public serial::TComPort {
 public:
  using serial::TComPort::TComPort;

 protected:
  // The base class reads first, so the port already holds the file's values when the error is
  // thrown. The caller of FormCreate sees this runtime_error as an EComPort with ecLoadSettings.
  void ReadIniSettings(toolkit::TIniFile& IniFile) override {
    serial::TComPort::ReadIniSettings(IniFile);
    throw std::runtime_error("read error");
  }
};

// The three channels as the window makes them: ports ComPort1..ComPort3, all
// "COM1", each channel's reactions bound to its port's open and close.
class Window {
 public:
  // Channels count from 1 here, so the default 0 matches none of them and gives three ordinary
  // ports.
  explicit Window(int failingChannel = 0) {
    for (int i = 0; i < 3; ++i) {
      const int n = i + 1;
      ports[i] = n == failingChannel ? std::make_unique<FailingLoadPort>(nullptr)
                                     : std::make_unique<serial::TComPort>(nullptr);
      // The port's name is also its section in the settings file: ComPort1 is stored under
      // [ComPort1].
      ports[i]->SetName("ComPort" + std::to_string(n));
      // The file name brings its own leading slash, because it is appended to the folder as it
      // stands.
      channels[i] = std::make_unique<TPortChannel>(n, *ports[i], controls[i].Bind(),
                                                   "/comport" + std::to_string(n) + ".ini");
      all[i] = channels[i].get();
      TPortChannel& channel = *channels[i];
      // The handlers keep `this` and a reference to the channel. Both stay valid because the
      // channel lives on the heap and a Window can be neither copied nor moved.
      ports[i]->OnAfterOpen = [this, &channel](toolkit::TComponent*) {
        // Noted before the channel reacts, with the name the port has at that moment; a rename
        // therefore shows the old name at the close and the new one at the open.
        reactions.push_back("open " + channel.Port().Port());
        channel.AfterOpen();
      };
      ports[i]->OnAfterClose = [this, &channel](toolkit::TComponent*) {
        reactions.push_back("close " + channel.Port().Port());
        channel.AfterClose();
      };
    }
    // A second loop, because `all` has to hold all three channels before it is handed to the first
    // of them.
    for (auto& channel : channels) channel->JoinWindow(all);
  }
  // Closing a port can run its OnAfterClose handler, which uses the channel and `reactions`. In
  // the destructor body both still exist; once the members are being destroyed, `reactions` goes
  // first.
  ~Window() {
    for (auto& port : ports) port->ClosePort();
  }

  std::vector<std::string> Captions() const {
    return {controls[0].open.Caption(), controls[1].open.Caption(), controls[2].open.Caption()};
  }
  std::vector<std::string> PortNames() const { return {ports[0]->Port(), ports[1]->Port(), ports[2]->Port()}; }

  // The order of the members matters: channels are built on the ports and controls above them, and
  // destruction runs in reverse, so a channel goes before its port and its controls.
  std::array<FakeControls, 3> controls;
  std::array<std::unique_ptr<serial::TComPort>, 3> ports;
  std::array<std::unique_ptr<TPortChannel>, 3> channels;
  Channels all{};
  // Initialised before the constructor body runs, while `all` still holds null pointers, so the
  // commands are usable once the constructor has finished. Keep `all` declared above it.
  SettingsCommands commands{all};
  std::vector<std::string> reactions;
};

// The text of a settings file with one section: Section(3, "Port=ttyUSB0\n") gives
// "[ComPort3]\nPort=ttyUSB0\n". The caller ends each line itself.
std::string Section(int channel, const std::string& lines) {
  return "[ComPort" + std::to_string(channel) + "]\n" + lines;
}

// Each test runs in a folder of its own as the current directory, and gets
// the program's current directory back afterwards.
class SettingsCommandsTest : public ::testing::Test {
 protected:
  // previous_ is set in the initialiser list, before the body changes the directory. The
  // destructor body changes back while `dir` still exists, so the process has left that folder
  // before `dir` is destroyed.
  SettingsCommandsTest() : previous_(fs::current_path()) { fs::current_path(dir.path()); }
  ~SettingsCommandsTest() override { fs::current_path(previous_); }

  TempFolder dir;

 private:
  fs::path previous_;
};

// One row of the start-up test: how the folder is laid out, and the port names and captions
// expected of channels 1 to 3, in that order.
struct StartUpCase {
  const char* name;
  std::function<std::string(const TempFolder&)> prepare;  // returns the folder to start in
  std::vector<std::string> ports;                          // each channel's name after start-up
  std::vector<std::string> captions;
};

// Each row runs on a fixture object of its own, so files of one row cannot reach the next.
class StartUp : public SettingsCommandsTest, public ::testing::WithParamInterface<StartUpCase> {};

TEST_P(StartUp, ReadsTheFilesThatExistInTheCurrentDirectory) {
  const std::string folder = GetParam().prepare(dir);
  fs::current_path(folder);
  Window window;
  window.commands.FormCreate();
  // Compared as whole strings, so a shortened path or an added slash at the end would fail.
  EXPECT_EQ(window.commands.SettingsDir(), folder);
  EXPECT_EQ(window.PortNames(), GetParam().ports);
  EXPECT_EQ(window.Captions(), GetParam().captions);
  for (auto& channel : window.channels) {
    EXPECT_EQ(channel->RxCount, 0);
    EXPECT_EQ(channel->TxCount, 0);
    EXPECT_FALSE(channel->IntervalOn);
  }
}

// What the ports are called when no file says otherwise.
const std::vector<std::string> kCom1 = {"COM1", "COM1", "COM1"};
const std::vector<std::string> kOpenCom1 = {"Open COM1", "Open COM1", "Open COM1"};

INSTANTIATE_TEST_SUITE_P(
    Folders, StartUp,
    ::testing::Values(
        StartUpCase{"NoFiles", [](const TempFolder& d) { return d.path(); }, kCom1, kOpenCom1},
        StartUpCase{"OnlyChannel2",
                    [](const TempFolder& d) {
                      // Channels 1 and 3 have no file and must keep their defaults, whatever
                      // channel 2 reads.
                      WriteFile(d / "comport2.ini", Section(2, "Port=VCOM3\nBaudRate=115200\n"));
                      return d.path();
                    },
                    {"COM1", "VCOM3", "COM1"},
                    {"Open COM1", "Open VCOM3", "Open COM1"}},
        StartUpCase{"AFolderNamedLikeAFile",
                    [](const TempFolder& d) {
                      // A folder with a settings file's name counts as no file: channel 1 keeps
                      // COM1 and no error is raised.
                      fs::create_directory(d / "comport1.ini");
                      // Shows that start-up goes on to channel 3 after passing over the folder.
                      WriteFile(d / "comport3.ini", Section(3, "Port=ttyUSB0\n"));
                      return d.path();
                    },
                    {"COM1", "COM1", "ttyUSB0"},
                    {"Open COM1", "Open COM1", "Open ttyUSB0"}},
        StartUpCase{"ALinkToAFile",
                    [](const TempFolder& d) {
                      WriteFile(d / "elsewhere.ini", Section(1, "Port=VCOM2\n"));
                      // The target is relative, and a symbolic link's target is looked up from the
                      // folder that holds the link, so it finds the file written just above.
                      fs::create_symlink("elsewhere.ini", d / "comport1.ini");
                      return d.path();
                    },
                    {"VCOM2", "COM1", "COM1"},
                    {"Open VCOM2", "Open COM1", "Open COM1"}},
        StartUpCase{"ACurrentDirectoryLongerThan259Characters",
                    [](const TempFolder& d) {
                      // Each turn of the loop adds about 30 characters until the path exceeds 300.
                      // Many short parts are needed because Linux limits a single file name to 255
                      // bytes.
                      std::string folder = d.path();
                      while (folder.size() <= 300) folder += "/a-folder-with-a-long-name-" + std::to_string(folder.size());
                      // Creates the whole chain of parents; create_directory would fail on the
                      // first missing one.
                      fs::create_directories(folder);
                      // The same file names one level up, where a cut path would land.
                      const std::string parent = fs::path(folder).parent_path().string();
                      WriteFile(parent + "/comport1.ini", Section(1, "Port=WRONG\n"));
                      WriteFile(folder + "/comport1.ini", Section(1, "Port=/dev/pts/7\n"));
                      return folder;
                    },
                    {"/dev/pts/7", "COM1", "COM1"},
                    {"Open /dev/pts/7", "Open COM1", "Open COM1"}}),
    [](const auto& row) { return std::string(row.param.name); });

// Channel 1 loads fully, channel 2 takes its name and rate and then throws, and channel 3's file
// is not applied, which is why its name stays COM1.
TEST_F(SettingsCommandsTest, AFileThatFailsToLoadEndsStartUpThere) {
  WriteFile(dir / "comport1.ini", Section(1, "Port=VCOM1\n"));
  WriteFile(dir / "comport2.ini", Section(2, "Port=VCOM2\nBaudRate=300\n"));
  WriteFile(dir / "comport3.ini", Section(3, "Port=VCOM3\n"));
  Window window(2);
  // A marker: had start-up run to its end, the count would be 0 again.
  window.channels[2]->RxCount = 5;
  try {
    window.commands.FormCreate();
    ADD_FAILURE() << "no error";
  } catch (const serial::EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), serial::ecLoadSettings);
  }
  EXPECT_EQ(window.PortNames(), (std::vector<std::string>{"VCOM1", "VCOM2", "COM1"}));
  EXPECT_EQ(window.ports[1]->BaudRate(), serial::br300) << "what was read before the failure stays";
  // Even channel 1, whose file loaded, keeps the initial caption, so captions are set after the
  // loading and not file by file.
  EXPECT_EQ(window.Captions(), (std::vector<std::string>{"Open COM", "Open COM", "Open COM"}));
  EXPECT_EQ(window.channels[2]->RxCount, 5) << "the rest of start-up is skipped";
}

TEST_F(SettingsCommandsTest, TheFolderIsTheCurrentDirectoryAtStartUpNotTheProgramsNorALaterOne) {
  // On Linux this link leads to the running executable, so its parent is the program's own folder.
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
  Window window;
  window.commands.FormCreate();
  // If the two folders were the same, the check below that nothing appears beside the program
  // would contradict the one that the files are saved.
  ASSERT_NE(fs::path(window.commands.SettingsDir()), program);
  fs::create_directory(dir / "later");
  // The directory changes between start-up and the save, so the files show which of the two
  // folders the save uses.
  fs::current_path(dir / "later");
  window.commands.SaveIni();
  for (const char* name : {"comport1.ini", "comport2.ini", "comport3.ini"}) {
    EXPECT_TRUE(fs::is_regular_file(dir / name)) << name;
    EXPECT_FALSE(fs::exists(fs::path(dir / "later") / name)) << name;
    EXPECT_FALSE(fs::exists(program / name)) << name;
  }
}

// The folder "/" and the name "/comport1.ini" are joined without trimming. Linux resolves the
// doubled slash to the same file as a single one.
TEST_F(SettingsCommandsTest, AtTheRootThePathKeepsBothSlashes) {
  fs::current_path("/");
  Window window;
  window.commands.FormCreate();
  EXPECT_EQ(window.commands.SettingsPath(*window.channels[0]), "//comport1.ini");
}

TEST_F(SettingsCommandsTest, ACurrentDirectoryThatIsGoneFailsStartUpAndSaveWritesNowhere) {
  fs::create_directory(dir / "gone");
  // Linux lets a folder be removed while a process is in it; after that, asking for the current
  // directory fails. The folder must therefore be entered before it is removed.
  fs::current_path(dir / "gone");
  fs::remove(dir / "gone");
  Window window;
  EXPECT_THROW(window.commands.FormCreate(), std::exception);
  EXPECT_EQ(window.Captions(), (std::vector<std::string>{"Open COM", "Open COM", "Open COM"}));
  try {
    // Start-up failed before a folder was known, so the save has to report an error instead of
    // choosing a place.
    window.commands.SaveIni();
    ADD_FAILURE() << "no error";
  } catch (const serial::EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), serial::ecStoreSettings);
  }
  // An empty folder joined with "/comport1.ini" would name a file in the root directory, so that
  // is where a stray save would land.
  EXPECT_FALSE(fs::exists("/comport1.ini"));
}

TEST_F(SettingsCommandsTest, SaveIniThenARestartGivesBackEveryChannelsSettings) {
  {
    // This window is destroyed at the end of the block, so the second one can get these values
    // from the files alone.
    Window window;
    window.commands.FormCreate();
    serial::TComPort& one = *window.ports[0];
    one.SetPort("VCOM1");
    one.SetBaudRate(serial::br115200);
    serial::TComPort& two = *window.ports[1];
    two.SetPort("VCOM3");
    // A custom rate takes two settings: brCustom selects it, and the number is held separately.
    // Both must survive the restart.
    two.SetBaudRate(serial::brCustom);
    two.SetCustomBaudRate(31250);
    two.SetDataBits(serial::dbSeven);
    two.SetStopBits(serial::sbTwoStopBits);
    two.Parity().SetBits(serial::prEven);
    two.FlowControl().SetFlowControl(serial::fcHardware);
    serial::TComPort& three = *window.ports[2];
    three.SetPort("/dev/pts/3");
    // Channels 2 and 3 differ from the defaults in data bits, stop bits, parity and flow control,
    // and from each other, so a lost or mixed-up value shows.
    three.SetDataBits(serial::dbFive);
    three.SetStopBits(serial::sbOne5StopBits);
    three.Parity().SetBits(serial::prMark);
    three.FlowControl().SetFlowControl(serial::fcSoftware);
    window.commands.SaveIni();
  }
  // Pins the whole text: the order of the keys, and that settings left at their defaults are
  // written too.
  EXPECT_EQ(ReadFile(dir / "comport1.ini"),
            "[ComPort1]\nPort=VCOM1\nBaudRate=115200\nStopBits=1\nDataBits=8\nParity=None\nFlowControl=None\n");

  Window restarted;
  restarted.commands.FormCreate();
  EXPECT_EQ(restarted.PortNames(), (std::vector<std::string>{"VCOM1", "VCOM3", "/dev/pts/3"}));
  EXPECT_EQ(restarted.Captions(), (std::vector<std::string>{"Open VCOM1", "Open VCOM3", "Open /dev/pts/3"}));
  EXPECT_EQ(restarted.ports[0]->BaudRate(), serial::br115200);
  const serial::TComPort& two = *restarted.ports[1];
  EXPECT_EQ(two.BaudRate(), serial::brCustom);
  EXPECT_EQ(two.CustomBaudRate(), 31250);
  EXPECT_EQ(two.DataBits(), serial::dbSeven);
  EXPECT_EQ(two.StopBits(), serial::sbTwoStopBits);
  EXPECT_EQ(two.Parity().Bits(), serial::prEven);
  EXPECT_EQ(two.FlowControl().FlowControl(), serial::fcHardware);
  const serial::TComPort& three = *restarted.ports[2];
  EXPECT_EQ(three.DataBits(), serial::dbFive);
  EXPECT_EQ(three.StopBits(), serial::sbOne5StopBits);
  EXPECT_EQ(three.Parity().Bits(), serial::prMark);
  EXPECT_EQ(three.FlowControl().FlowControl(), serial::fcSoftware);
}

TEST_F(SettingsCommandsTest, SaveIniIntoAFolderThatCannotBeWrittenRaisesAndLosesNothing) {
  // The comment line and the rate of 300 are there to be lost: a rewrite of the file would change
  // at least the rate, set to 57600 below.
  const std::string one = Section(1, "Port=VCOM1\nBaudRate=300\n; kept\n");
  // No [ComPort3] section, so a save for channel 3 would have to add one and change this text.
  const std::string three = "[Other]\nKey=Value\n";
  WriteFile(dir / "comport1.ini", one);
  WriteFile(dir / "comport3.ini", three);
  Window window;
  window.commands.FormCreate();
  window.ports[0]->SetBaudRate(serial::br57600);
  {
    // The block ends the lock before the folder is listed and before the fixture removes it. A
    // skip leaves the test early, but the destructor still unlocks.
    testing::UnwritableFolder locked(dir.path());
    if (!locked.Refuses()) GTEST_SKIP() << "this file system lets root write anywhere";
    try {
      window.commands.SaveIni();
      ADD_FAILURE() << "no error";
    } catch (const serial::EComPort& e) {
      EXPECT_EQ(e.ErrorCode(), serial::ecStoreSettings);
      EXPECT_STREQ(e.what(), "Failed to store settings");
    }
  }
  // The lock refuses new entries but not writes into files already there, so unchanged text shows
  // that the save did not overwrite comport1.ini in place.
  EXPECT_EQ(ReadFile(dir / "comport1.ini"), one);
  EXPECT_EQ(ReadFile(dir / "comport3.ini"), three);
  std::vector<std::string> entries;
  for (const auto& entry : fs::directory_iterator(dir.path())) entries.push_back(entry.path().filename());
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(entries.begin(), entries.end());
  EXPECT_THAT(entries, ElementsAre("comport1.ini", "comport3.ini")) << "no file made, none left behind";
}

TEST_F(SettingsCommandsTest, SaveIniStopsAtTheFirstFileThatCannotBeWritten) {
  // Start-up passes over a folder with this name, but a save cannot replace it with a file, so the
  // failure comes at the second of three channels.
  fs::create_directory(dir / "comport2.ini");
  Window window;
  window.commands.FormCreate();
  EXPECT_THROW(window.commands.SaveIni(), serial::EComPort);
  EXPECT_TRUE(fs::is_regular_file(dir / "comport1.ini"));
  EXPECT_TRUE(fs::is_directory(dir / "comport2.ini"));
  // Files are saved in channel order: the first stays written, and the third is not attempted
  // after the error.
  EXPECT_FALSE(fs::exists(dir / "comport3.ini"));
}

// Stands in for the setup dialog: applies a new name and rate as OK does.
class ScriptedDialog {
 public:
  // SetSettingsDialog installs the new dialog and returns the one before it, kept for the
  // destructor. The lambda holds `this`, so the object must stay where it was built while it is
  // installed.
  explicit ScriptedDialog(std::function<void(serial::TCustomComPort&)> ok)
      : previous_(serial::SetSettingsDialog([this, ok](serial::TCustomComPort& port) {
          shown.push_back(port.Name());
          port.BeginSettingsUpdate();
          try {
            ok(port);
          } catch (...) {
            // An update that was begun must also be ended when `ok` throws; the same error then
            // goes on to the caller.
            port.EndSettingsUpdate();
            throw;
          }
          // Outside the try block, so an exception thrown here does not end the update a second
          // time.
          port.EndSettingsUpdate();
        })) {}
  // The dialog is shared by all ports, so the earlier one is put back for the tests that follow.
  ~ScriptedDialog() { serial::SetSettingsDialog(previous_); }
  std::vector<std::string> shown;

 private:
  serial::TSettingsDialog previous_;
};

TEST_F(SettingsCommandsTest, SettingsPortOpensTheDialogOfThatChannelOnAClosedPort) {
  Window window;
  window.commands.FormCreate();
  ScriptedDialog dialog([](serial::TCustomComPort& port) {
    port.SetPort("VCOM4");
    port.SetBaudRate(serial::br115200);
  });
  // Channels are indexed from 0, so this is channel 2, whose port is named ComPort2.
  window.commands.EditPort(*window.channels[1]);
  EXPECT_THAT(dialog.shown, ElementsAre("ComPort2"));
  EXPECT_EQ(window.PortNames(), (std::vector<std::string>{"COM1", "VCOM4", "COM1"}));
  EXPECT_EQ(window.Captions(), kOpenCom1) << "the caption waits for the next open or close";
  EXPECT_TRUE(window.reactions.empty());
  EXPECT_FALSE(fs::exists(dir / "comport2.ini")) << "the dialog writes no file";
}

TEST_F(SettingsCommandsTest, ANewNameOnAnOpenPortClosesAndReopensItWithBothReactions) {
  Window window;
  window.commands.FormCreate();
  window.ports[0]->SetPort("VCOM1");
  window.ports[0]->OpenPort();
  // Drops the "open VCOM1" entry of the test's own OpenPort, leaving just what the dialog causes.
  window.reactions.clear();
  ScriptedDialog dialog([](serial::TCustomComPort& port) { port.SetPort("VCOM3"); });
  window.commands.EditPort(*window.channels[0]);
  EXPECT_THAT(window.reactions, ElementsAre("close VCOM1", "open VCOM3"));
  EXPECT_TRUE(window.ports[0]->Connected());
}

TEST_F(SettingsCommandsTest, AnErrorOfTheDialogReachesTheWindow) {
  Window window;
  window.commands.FormCreate();
  // Keeps VCOM2 open so that the channel's attempt to open it fails. It has no handlers, so it
  // adds nothing to `reactions`.
  serial::TComPort holder(nullptr);
  holder.SetPort("VCOM2");
  holder.OpenPort();
  window.ports[0]->SetPort("VCOM1");
  window.ports[0]->OpenPort();
  ScriptedDialog dialog([](serial::TCustomComPort& port) { port.SetPort("VCOM2"); });
  try {
    window.commands.EditPort(*window.channels[0]);
    ADD_FAILURE() << "no error";
  } catch (const serial::EComPort& e) {
    EXPECT_EQ(e.ErrorCode(), serial::ecOpen);
  }
  // The old port is closed before the new one is tried and is not reopened after the failure.
  EXPECT_FALSE(window.ports[0]->Connected());
  // The first entry is the test's own OpenPort, as the list is not cleared here. No second "open"
  // follows, because the handler runs after a successful open.
  EXPECT_THAT(window.reactions, ElementsAre("open VCOM1", "close VCOM1"));
}

}  // namespace
}  // namespace app
