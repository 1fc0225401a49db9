/*
 * Drives a whole monitor window the way a user would, with clicks and typed keys, and checks the
 * rows, labels, clipboard and files that result. The traffic goes in through the window's sink and
 * reaches the model when TakeTraffic runs, so the checks don't depend on the frame timer. Most row
 * numbers below follow from the one exchange the fixture feeds: row 0 is the open, row 1 the sent
 * bytes, rows 2 and 3 the received ones and row 4 the DSR edge. Settings and captured bytes are
 * read back from a temporary folder.
 */
#include "monitor/qt/monitor_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "monitor/qt/traffic_model.h"
#include "toolkit/tests/temp_folder.h"

namespace monitor {
namespace {

using toolkit::testing::ReadFile;
using toolkit::testing::TempFolder;

// Asks the model for the text, not the view, so a cell can be read without the window being shown.
QString Cell(MonitorWindow& w, int row, int column) {
  return w.Model().data(w.Model().index(row, column), Qt::DisplayRole).toString();
}

class MonitorWindowTest : public ::testing::Test {
 protected:
  // The settings path points into the test's own folder, so a changed setting is written there and
  // can be loaded again.
  MonitorWindowTest() : window(QStringLiteral("Port2"), QStringLiteral("VCOM2"), MonitorSettings{}, QString::fromStdString(dir / "monitor.ini")) {}
  // A write, a reply of 20 bytes and an edge, as the channel would report them.
  void FeedExchange() {
    // Four records but five rows: the 20 received bytes fill one row of 16 and leave "cdef" for a
    // second.
    window.Sink().LineChanged(LineEvent::Open, false);
    window.Sink().Sent("AT\r");
    window.Sink().Received("OK\r\n0123456789abcdef");
    window.Sink().LineChanged(LineEvent::Dsr, true);
    window.TakeTraffic();
  }
  // Must stay declared before the window: members are built in this order, and the window's
  // constructor argument already needs the folder's path. The folder also outlives the window this
  // way.
  TempFolder dir;
  MonitorWindow window;
};

TEST_F(MonitorWindowTest, ShowsTheChannelsTrafficAsRowsInTheirColours) {
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Monitor: Port2 (VCOM2)"));
  FeedExchange();
  ASSERT_EQ(window.Model().rowCount(), 5);  // open, sent, two rows received, DSR
  EXPECT_EQ(Cell(window, 1, TrafficModel::DirectionColumn), QStringLiteral("sent"));
  EXPECT_EQ(Cell(window, 1, TrafficModel::HexColumn), QStringLiteral("41 54 0D"));
  // The carriage return shows as a note glyph, so each byte stays visible in the text column.
  EXPECT_EQ(Cell(window, 1, TrafficModel::TextColumn), QStringLiteral("AT\u266A"));
  EXPECT_EQ(Cell(window, 2, TrafficModel::DirectionColumn), QStringLiteral("received"));
  // A record's later rows leave time and direction blank; only its first row carries them.
  EXPECT_EQ(Cell(window, 3, TrafficModel::DirectionColumn), QString());
  EXPECT_EQ(Cell(window, 3, TrafficModel::HexColumn), QStringLiteral("63 64 65 66"));
  EXPECT_EQ(Cell(window, 4, TrafficModel::TextColumn), QStringLiteral("DSR on"));
  // Column 0 stands for the row, as the model picks the colour by the record's direction and not
  // by the column.
  auto colour = [&](int row) { return window.Model().data(window.Model().index(row, 0), Qt::ForegroundRole); };
  EXPECT_EQ(colour(1).value<QColor>(), window.palette().color(QPalette::Link));
  EXPECT_EQ(colour(2).value<QColor>(), window.palette().color(QPalette::Text));
  EXPECT_EQ(colour(4).value<QColor>(), window.palette().color(QPalette::PlaceholderText));
}

TEST_F(MonitorWindowTest, PauseFreezesTheViewAndCountsWhatWaitsThenClearEmptiesIt) {
  FeedExchange();
  QTest::mouseClick(&window.PauseButton(), Qt::LeftButton);
  FeedExchange();
  EXPECT_EQ(window.Model().rowCount(), 5);
  // Waiting counts records, not rows: the second exchange would add five rows but waits as four
  // records.
  EXPECT_TRUE(window.StatusLabel().text().contains(QStringLiteral("4 waiting"))) << window.StatusLabel().text().toStdString();
  QTest::mouseClick(&window.PauseButton(), Qt::LeftButton);
  EXPECT_EQ(window.Model().rowCount(), 10);
  QTest::mouseClick(&window.ClearButton(), Qt::LeftButton);
  EXPECT_EQ(window.Model().rowCount(), 0);
}

TEST_F(MonitorWindowTest, FollowsTheNewestUntilToldNotTo) {
  window.show();
  // The scroll bar's range comes from the view's laid-out size, so the window has to be on screen
  // before the range is checked.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  for (int i = 0; i < 200; ++i) window.Sink().Sent("x");
  window.TakeTraffic();
  QScrollBar* bar = window.View().verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  QTest::mouseClick(&window.FollowBox(), Qt::LeftButton);
  // Following is off by now, so the scroll to the top must survive the next batch.
  bar->setValue(0);
  for (int i = 0; i < 50; ++i) window.Sink().Sent("y");
  window.TakeTraffic();
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(MonitorWindowTest, FindsTextAndHexBytes) {
  FeedExchange();
  window.Sink().Sent("find me");
  window.TakeTraffic();
  QTest::keyClicks(&window.FindEdit(), QStringLiteral("me"));
  QTest::keyClick(&window.FindEdit(), Qt::Key_Return);
  // "find me" is the fifth record but starts at row 5, because the received record before it takes
  // two rows.
  EXPECT_EQ(window.View().currentIndex().row(), 5);
  window.FindEdit().clear();
  window.FindHexBox().click();
  // The bytes of "OK", typed in lower case. They lie in row 2, above the current row 5, so the
  // search has to wrap to get there.
  QTest::keyClicks(&window.FindEdit(), QStringLiteral("4f 4b"));
  QTest::mouseClick(&window.FindButton(), Qt::LeftButton);
  EXPECT_EQ(window.View().currentIndex().row(), 2);
}

TEST_F(MonitorWindowTest, CopiesSelectedRowsAsTextHexAndACArray) {
  FeedExchange();
  window.View().selectionModel()->select(window.Model().index(1, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // Row 3 is the second row of the received record. Selecting it without row 2 shows that a copy
  // takes just the selected rows' bytes, "cdef", and not the whole record.
  window.View().selectionModel()->select(window.Model().index(3, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
  QTest::mouseClick(&window.CopyTextButton(), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("AT\u266A\ncdef"));
  QTest::mouseClick(&window.CopyHexButton(), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("41 54 0D\n63 64 65 66"));
  QTest::mouseClick(&window.CopyCArrayButton(), Qt::LeftButton);
  // The array runs both pieces together in one pair of braces, where text and hex put each piece
  // on its own line.
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("{0x41, 0x54, 0x0D, 0x63, 0x64, 0x65, 0x66}"));
}

TEST_F(MonitorWindowTest, TheTimeSwitchShowsTimeSinceOpenAndIsSaved) {
  FeedExchange();
  EXPECT_FALSE(Cell(window, 1, TrafficModel::TimeColumn).startsWith('+'));
  window.TimeBox().setCurrentIndex(1);
  // Expects the sent record to come less than a second after the open, which holds as both are fed
  // back to back.
  EXPECT_TRUE(Cell(window, 1, TrafficModel::TimeColumn).startsWith(QStringLiteral("+0.")));
  // Loaded while the window still exists, so the setting must be saved at the switch and not when
  // the window closes.
  EXPECT_EQ(LoadMonitorSettings(dir / "monitor.ini").timeFormat, TimeFormat::SinceOpen);
}

TEST_F(MonitorWindowTest, CapturesTheRawBytesUntilStopped) {
  const std::string path = dir / "raw.bin";
  // Takes the place of the file dialog, which would block the test, and checks that the format
  // picked in the box is the one handed on.
  window.SetCaptureFileChooser([&](CaptureFormat format) {
    EXPECT_EQ(format, CaptureFormat::RawReceived);
    return QString::fromStdString(path);
  });
  window.CaptureFormatBox().setCurrentIndex(1);
  QTest::mouseClick(&window.CaptureButton(), Qt::LeftButton);
  EXPECT_EQ(window.CaptureButton().text(), QStringLiteral("Stop capture"));
  FeedExchange();
  QTest::mouseClick(&window.CaptureButton(), Qt::LeftButton);
  EXPECT_EQ(window.CaptureButton().text(), QStringLiteral("Start capture"));
  // Only the received bytes are in the file; the sent "AT" and the two events are left out. It is
  // read right after the stop, so by then the bytes must have been written.
  EXPECT_EQ(ReadFile(path), "OK\r\n0123456789abcdef");
}

TEST_F(MonitorWindowTest, AFailingCaptureStopsWithTheFileTheReasonAndTheBytesWritten) {
  // On Linux this device opens normally and fails each write with ENOSPC, which gives a full disk
  // without filling one.
  window.SetCaptureFileChooser([](CaptureFormat) { return QStringLiteral("/dev/full"); });
  QTest::mouseClick(&window.CaptureButton(), Qt::LeftButton);
  FeedExchange();
  const QString expected =
      QStringLiteral("Capture to /dev/full stopped: %1; 0 bytes written.").arg(QString::fromLocal8Bit(std::strerror(ENOSPC)));
  // The failure may show up some time after the traffic was fed, so the label is polled for up to
  // ten seconds, with the event loop running between tries. The check after the loop reports the
  // label's actual text if the time runs out.
  QDeadlineTimer deadline(10000);
  while (window.CaptureLabel().text() != expected && !deadline.hasExpired()) {
    QTest::qWait(10);
    window.TakeTraffic();
  }
  EXPECT_EQ(window.CaptureLabel().text(), expected);
  EXPECT_EQ(window.CaptureButton().text(), QStringLiteral("Start capture"));
}

}  // namespace
}  // namespace monitor
