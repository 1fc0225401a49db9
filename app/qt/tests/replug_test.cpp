// The window as a user meets a pulled adapter: channel 1 open on VCOM1 and
// channel 2 on its partner VCOM2, VCOM1 unplugged and plugged back. The
// error box comes once, the channel opens again by itself, and typing
// crosses over as before. The box is the real one, closed as the user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "app/qt/error_box.h"
#include "app/qt/form_veltor.h"
#include "app/qt/tests/box_closer.h"
#include "comm/virtual_ports.h"
#include "qt_test_printers.h"
#include "serial/qt/serve_from_qt_loop.h"
#include "toolkit/serve_ui_queue.h"

namespace app::qt {
namespace {

using testing::BoxCloser;

// While it lives no descriptor can be made: the soft limit is the lowest
// free descriptor number.
class DescriptorsRunOut {
 public:
  DescriptorsRunOut() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    const int lowestFree = eventfd(0, EFD_CLOEXEC);
    ::close(lowestFree);
    rlimit none = saved_;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    setrlimit(RLIMIT_NOFILE, &none);
  }
  ~DescriptorsRunOut() { setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorsRunOut(const DescriptorsRunOut&) = delete;
  DescriptorsRunOut& operator=(const DescriptorsRunOut&) = delete;

 private:
  rlimit saved_{};
};

TEST(ReplugTest, UnpluggedAndPluggedBackTheChannelOpensAgainByItself) {
  ErrorBoxAsExceptionDisplay errorBox;
  const toolkit::EventLoopServing serving = serial::ServeUiQueueFromQtLoop();
  BoxCloser boxes;
  TForm_veltor form;
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto* open1 = form.findChild<QtPanel*>(QStringLiteral("Panel_com1open"));
  auto* open2 = form.findChild<QtPanel*>(QStringLiteral("Panel_com2open"));
  auto* send1 = form.findChild<QLineEdit*>(QStringLiteral("Edit_COM1_Send"));
  auto* receive2 = form.findChild<QLineEdit*>(QStringLiteral("Edit_COM2_Receive"));
  ASSERT_TRUE(open1 && open2 && send1 && receive2);
  form.ComPort(1).SetPort("VCOM1");
  form.ComPort(2).SetPort("VCOM2");
  QTest::mouseClick(open1, Qt::LeftButton);
  QTest::mouseClick(open2, Qt::LeftButton);
  ASSERT_TRUE(form.ComPort(1).Connected() && form.ComPort(2).Connected());

  ASSERT_TRUE(comm::virt::Unplug("VCOM1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.texts.size() == 1; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return open1->text() == QStringLiteral("Open VCOM1"); }));
  EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("The port opens again by itself when the device returns.")));
  ASSERT_TRUE(comm::virt::PlugBack("VCOM1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return open1->text() == QStringLiteral("Close VCOM1"); }));
  EXPECT_TRUE(form.ComPort(1).Connected());
  EXPECT_EQ(open1->Color(), clLime);
  EXPECT_TRUE(send1->isEnabled());

  send1->setFocus();
  QTest::keyClicks(send1, QStringLiteral("h"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return receive2->text() == QStringLiteral("h"); }));
  EXPECT_EQ(boxes.texts.size(), 1);
}

// Out of descriptors as the window is made: it comes up without its device
// watch and works, and a lost port's box does not say it opens again.
TEST(ReplugTest, WithoutADeviceWatchTheWindowComesUpAndPromisesNoReopen) {
  ErrorBoxAsExceptionDisplay errorBox;
  const toolkit::EventLoopServing serving = serial::ServeUiQueueFromQtLoop();
  BoxCloser boxes;
  {
    // What any window needs once (fonts) is loaded before the descriptors run out.
    TForm_veltor first;
  }
  // So is the undefined-behaviour sanitizer's record of the error the watch
  // raises: it checks a type it has not met through a pipe, out of reach then.
  try {
    throw std::system_error(EMFILE, std::generic_category(), "no descriptors");
  } catch (const std::system_error& e) {
    EXPECT_TRUE(e.what());
  }
  std::unique_ptr<TForm_veltor> form;
  {
    DescriptorsRunOut noneLeft;
    form = std::make_unique<TForm_veltor>();
  }
  form->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  auto* open1 = form->findChild<QtPanel*>(QStringLiteral("Panel_com1open"));
  ASSERT_TRUE(open1);
  form->ComPort(1).SetPort("VCOM3");
  QTest::mouseClick(open1, Qt::LeftButton);
  ASSERT_TRUE(form->ComPort(1).Connected());

  ASSERT_TRUE(comm::virt::Unplug("VCOM3"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.texts.size() == 1; }));
  ASSERT_TRUE(QTest::qWaitFor([&] { return open1->text() == QStringLiteral("Open VCOM3"); }));
  EXPECT_EQ(boxes.texts[0],
           QStringLiteral("ReadFile function failed (win error code: 1167).\n<small>No such device.</small>"));
  EXPECT_TRUE(comm::virt::PlugBack("VCOM3"));
}

}  // namespace
}  // namespace app::qt
