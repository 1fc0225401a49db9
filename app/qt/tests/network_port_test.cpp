// The window on ports typed in, as a user at the bench meets them: channel 1
// on a pseudo-terminal's path, its events watched by Qt's own loop; and on a
// server's URL. pyserial's RFC 2217 server over its loop:// port
// wires DTR to DSR and RTS to CTS, so the window's own line panels light its
// input panels through the server's modem-state notices; ser2net in front of
// a pseudo-terminal, killed and started again, is connected to again by itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/qt/error_box.h"
#include "app/qt/form_veltor.h"
#include "app/qt/tests/box_closer.h"
#include "comm/tests/net_servers.h"
#include "comm/tests/pty_pair.h"
#include "qt_test_printers.h"
#include "serial/qt/serve_from_qt_loop.h"
#include "toolkit/serve_ui_queue.h"

namespace app::qt {
namespace {

using testing::BoxCloser;

// Channel 1 of a shown window, and its controls.
class TypedPortWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    for (const char* name : {"Panel_com1open", "Panel_com1_DTR", "Panel_com1_RTS", "Panel_com1_DSR", "Panel_com1_CTS"})
      ASSERT_TRUE(Panel(name)) << name;
    ASSERT_TRUE(send && receive);
  }

  QtPanel* Panel(const char* name) { return form.findChild<QtPanel*>(QString::fromLatin1(name)); }
  void Open(const std::string& url) {
    form.ComPort(1).SetPort(url);
    QTest::mouseClick(Panel("Panel_com1open"), Qt::LeftButton);
  }

  ErrorBoxAsExceptionDisplay errorBox;
  const toolkit::EventLoopServing serving = serial::ServeUiQueueFromQtLoop();
  BoxCloser boxes;
  TForm_veltor form;
  QLineEdit* send = form.findChild<QLineEdit*>(QStringLiteral("Edit_COM1_Send"));
  QLineEdit* receive = form.findChild<QLineEdit*>(QStringLiteral("Edit_COM1_receive"));
};

// Input and each key's transmit-empty (the next key waits for it) reach the
// channel through Qt's loop, which watches the device itself.
TEST_F(TypedPortWindowTest, APseudoTerminalShowsWhatComesAndTakesKeyAfterKey) {
  comm::testing::PtyPair device;
  ASSERT_TRUE(device.ok() && comm::testing::MakeRaw(device.master()));
  Open(device.slavePath());
  ASSERT_TRUE(form.ComPort(1).Connected()) << boxes.texts.join(QLatin1Char('\n')).toStdString();
  for (const char* sent : {"a", "bc", "def"}) {
    ASSERT_TRUE(device.WriteMaster(std::vector<std::uint8_t>(sent, sent + std::strlen(sent))));
    const QString shown = receive->text() + QString::fromLatin1(sent);
    EXPECT_TRUE(QTest::qWaitFor([&] { return receive->text() == shown; })) << receive->text().toStdString();
  }
  // Each change sends the whole box.
  send->setFocus();
  std::string typed;
  for (char key : std::string("xyz")) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !send->isReadOnly(); })) << "no transmit-empty before " << key;
    QTest::keyClicks(send, QString(QLatin1Char(key)));
    typed += key;
    const std::vector<std::uint8_t> got = device.ReadMaster(typed.size(), std::chrono::seconds(5));
    EXPECT_EQ(std::string(got.begin(), got.end()), typed);
  }
  EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(TypedPortWindowTest, DtrAndRtsLightTheInputPanelsTheServerWiresThemTo) {
  comm::testing::PyserialLoopServer server(RFC2217_LOOP_SERVER);
  ASSERT_TRUE(server.ok());
  Open(server.Url());
  ASSERT_TRUE(form.ComPort(1).Connected()) << boxes.texts.join(QLatin1Char('\n')).toStdString();
  const struct {
    const char* line;
    const char* input;
  } wires[] = {{"Panel_com1_DTR", "Panel_com1_DSR"}, {"Panel_com1_RTS", "Panel_com1_CTS"}};
  for (const auto& wire : wires) {
    SCOPED_TRACE(wire.line);
    // Raised, then dropped again.
    for (TColor lit : {clLime, clBtnFace}) {
      QTest::mouseClick(Panel(wire.line), Qt::LeftButton);
      ASSERT_EQ(Panel(wire.line)->Color(), lit);
      const TColor shown = lit == clLime ? clRed : clBtnFace;
      EXPECT_TRUE(QTest::qWaitFor([&] { return Panel(wire.input)->Color() == shown; }));
    }
  }
  // What is typed comes back through the server's loop.
  send->setFocus();
  QTest::keyClicks(send, QStringLiteral("h"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return receive->text() == QStringLiteral("h"); }));
  EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(TypedPortWindowTest, AServerKilledAndStartedAgainIsConnectedToByItself) {
  comm::testing::PtyPair device;
  ASSERT_TRUE(device.ok() && comm::testing::MakeRaw(device.master()));
  comm::testing::Ser2net server({{"rfc2217", device.slavePath()}});
  ASSERT_TRUE(server.ok()) << server.Log();
  const std::string url = server.Url("rfc2217");
  Open(url);
  ASSERT_TRUE(form.ComPort(1).Connected()) << boxes.texts.join(QLatin1Char('\n')).toStdString();

  server.Kill();
  ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.texts.size() == 1; }));
  EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("The port connects again by itself")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Panel("Panel_com1open")->text() == QString::fromStdString("Open " + url); }));
  ASSERT_TRUE(server.Restart()) << server.Log();
  // The first try comes a second after the loss.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Panel("Panel_com1open")->text() == QString::fromStdString("Close " + url); },
                              5000));
  ASSERT_TRUE(device.WriteMaster({'x'}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return receive->text() == QStringLiteral("x"); }));
  EXPECT_EQ(boxes.texts.size(), 1);
}

}  // namespace
}  // namespace app::qt
