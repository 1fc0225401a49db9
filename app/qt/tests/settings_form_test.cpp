// The window's settings commands as a user meets them: Settings > Port1 with
// the real setup dialog, File > Save INI, a restart in the same folder, and
// the error box when the folder cannot be written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/form_veltor.h"
#include "app/qt/serve_from_qt_loop.h"
#include "app/tests/unwritable_folder.h"
#include "controls/qt/tests/user_pick.h"
#include "serial/settings_dialog.h"
#include "setup/edit_port_settings.h"
#include "setup/tests/dialog_driver.h"
#include "toolkit/tests/captured_exceptions.h"
#include "toolkit/tests/temp_folder.h"
#include "toolkit/serve_ui_queue.h"

namespace app::qt {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using toolkit::testing::ReadFile;

// The window takes the current directory as its settings folder when it is created, so each test
// moves into a temporary one first. Start then stands for a program launch, and a second Start for
// a restart.
class SettingsFormTest : public ::testing::Test {
 protected:
  SettingsFormTest() : previous_(fs::current_path()) {
    fs::current_path(folder.path());
    setup::UseSetupDialog();
  }
  // The window goes first, while the folder is still current and shown still collects; left to the
  // members alone, shown would be destroyed before form. The current directory is moved back
  // before folder itself is destroyed.
  ~SettingsFormTest() override {
    form.reset();
    serial::SetSettingsDialog(nullptr);
    fs::current_path(previous_);
  }
  // Starts the program anew: a new window in the present current directory.
  void Start() {
    // Without this the old window would live until the assignment below, and two would exist while
    // the new one reads its files.
    form.reset();
    form = std::make_unique<TForm_veltor>();
  }
  void Menu(const char* item) {
    auto* action = form->findChild<QAction*>(QString::fromLatin1(item));
    ASSERT_NE(action, nullptr) << item;
    action->trigger();
  }
  // Channels count from 1 to 3. A panel that is not found gives "?", which fails the caller's
  // comparison instead of crashing the test.
  std::string Caption(int channel) {
    const char* names[] = {"Panel_com1open", "Panel_com2open", "Panel_COM3open"};
    auto* panel = form->findChild<QLabel*>(QString::fromLatin1(names[channel - 1]));
    return panel == nullptr ? std::string("?") : panel->text().toStdString();
  }

  toolkit::testing::TempFolder folder;
  toolkit::EventLoopServing serving = ServeUiQueueFromQtLoop();
  std::unique_ptr<TForm_veltor> form;
  toolkit::testing::CapturedExceptions<> shown;  // put back after the window is gone

 private:
  fs::path previous_;
};

TEST_F(SettingsFormTest, PickAVirtualPortAndARateSaveAndRestart) {
  Start();
  // Set up before the menu command, since the checks right after Menu expect the dialog to have
  // been answered.
  const auto user = setup::testing::WhenDialogShows([](setup::TComSetupFrm& dialog) {
    EXPECT_TRUE(controls::testing::PickByUser(*dialog.Combo1, "VCOM1"));
    EXPECT_TRUE(controls::testing::PickByUser(*dialog.Combo2, "115200"));
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
  });
  Menu("SER11");
  EXPECT_EQ(form->ComPort(1).Port(), "VCOM1");
  EXPECT_EQ(form->ComPort(1).BaudRate(), serial::br115200);
  form->ComPort(1).OpenPort();
  EXPECT_EQ(form->ComPort(1).WriteText("hello"), 5);
  Menu("SaveINI1");
  EXPECT_THAT(shown.texts, ::testing::IsEmpty());
  EXPECT_EQ(ReadFile(folder / "comport1.ini"),
            "[ComPort1]\nPort=VCOM1\nBaudRate=115200\nStopBits=1\nDataBits=8\nParity=None\nFlowControl=None\n");
  // Channel 2 was never touched, yet SaveIni writes its file too, with the values it started with.
  EXPECT_EQ(ReadFile(folder / "comport2.ini"),
            "[ComPort2]\nPort=COM1\nBaudRate=9600\nStopBits=1\nDataBits=8\nParity=None\nFlowControl=None\n");

  Start();
  EXPECT_EQ(form->ComPort(1).Port(), "VCOM1");
  EXPECT_EQ(form->ComPort(1).BaudRate(), serial::br115200);
  // The channel was open when its settings were saved, but the file has no key for that, so a
  // restart leaves it closed.
  EXPECT_FALSE(form->ComPort(1).Connected());
  EXPECT_EQ(Caption(1), "Open VCOM1");
  EXPECT_EQ(Caption(2), "Open COM1");
}

TEST_F(SettingsFormTest, SaveIniIntoAFolderThatCannotBeWrittenShowsTheStoringError) {
  const std::string kept = "[ComPort1]\nPort=VCOM2\n";
  toolkit::testing::WriteFile(folder / "comport1.ini", kept);
  Start();
  // Locked only once the window is up, so that it is the save that meets the refusal.
  testing::UnwritableFolder locked(folder.path());
  if (!locked.Refuses()) GTEST_SKIP() << "this file system lets root write anywhere";
  Menu("SaveINI1");
  EXPECT_THAT(shown.texts, ElementsAre("Failed to store settings"));
  EXPECT_EQ(ReadFile(folder / "comport1.ini"), kept);
}

TEST_F(SettingsFormTest, AFileThatCannotBeTakenForSettingsLeavesStartUpQuiet) {
  // A folder under the file's name is not a regular file, so FormCreate skips the restore and
  // channel 2 keeps COM1.
  fs::create_directory(folder / "comport2.ini");
  Start();
  EXPECT_THAT(shown.texts, ::testing::IsEmpty());
  EXPECT_EQ(Caption(2), "Open COM1");
}

TEST_F(SettingsFormTest, ANewPortFromTheDialogReopensAnOpenChannel) {
  Start();
  form->ComPort(2).SetPort("VCOM2");
  // Open before the dialog comes, so that the new port means closing VCOM2 and opening VCOM4.
  form->ComPort(2).OpenPort();
  const auto user = setup::testing::WhenDialogShows([](setup::TComSetupFrm& dialog) {
    EXPECT_TRUE(controls::testing::PickByUser(*dialog.Combo1, "VCOM4"));
    QTest::mouseClick(dialog.Button1, Qt::LeftButton);
  });
  Menu("SER21");
  EXPECT_THAT(shown.texts, ::testing::IsEmpty());
  EXPECT_EQ(form->ComPort(2).Port(), "VCOM4");
  EXPECT_TRUE(form->ComPort(2).Connected());
  EXPECT_EQ(Caption(2), "Close VCOM4") << "the channel's close and open reactions ran";
}

}  // namespace
}  // namespace app::qt
