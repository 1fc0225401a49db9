// The open panel's caption on the real window: a short one painted exactly
// as the plain label it was, a network port's URL cut so that what a click
// does, the host's end and the port stay readable, with the whole caption
// in the panel's tooltip, and a hint the window gave a panel left alone.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QTest>
#include <memory>
#include <string>

#include "app/qt/form_veltor.h"
#include "app/qt/qt_panel.h"
#include "qt_test_printers.h"

namespace app::qt {
namespace {

class PanelCaption : public ::testing::Test {
 protected:
  void SetUp() override {
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_TRUE(open);
  }

  // A plain label made as the panel is, in its place: the panel as it was.
  QImage AsLabel(const QString& text) {
    QLabel label(text, open->parentWidget());
    label.setFrameStyle(QFrame::Panel | QFrame::Raised);
    label.setLineWidth(1);
    label.setAlignment(Qt::AlignCenter);
    label.setAutoFillBackground(true);
    label.setPalette(open->palette());
    label.setGeometry(open->geometry());
    return label.grab().toImage();
  }
  void SetCaption(const std::string& caption) { static_cast<Panel*>(open)->SetCaption(caption); }

  TForm_veltor form;
  QtPanel* open = form.findChild<QtPanel*>(QStringLiteral("Panel_com1open"));
};

TEST_F(PanelCaption, AShortCaptionLooksAsBeforeAndHasNoTooltip) {
  for (const char* caption : {"Open COM1", "Close COM1", "Open VCOM3", "Close ttyUSB0"}) {
    SCOPED_TRACE(caption);
    SetCaption(caption);
    EXPECT_EQ(open->text(), QString::fromLatin1(caption));
    EXPECT_EQ(open->ShownCaption(), open->text());
    EXPECT_EQ(open->grab().toImage(), AsLabel(open->text()));
    EXPECT_TRUE(open->toolTip().isEmpty());
  }
}

TEST_F(PanelCaption, ALongNameKeepsWhatAClickDoesTheHostsEndAndThePort) {
  // 87 pixels hold the verb, an ellipsis and 6 or 7 characters: the port
  // and the host's last one.
  const struct {
    const char* caption;
    const char* verb;
    const char* end;  // at least this much of the name's end shows
  } cases[] = {
      {"Open rfc2217://192.168.100.200:4001", "Open ", "0:4001"},
      {"Close rfc2217://192.168.100.200:4001", "Close ", "0:4001"},
      {"Open socket://[fd00::17]:7000", "Open ", "]:7000"},
      {"Open /dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0", "Open ", "port0"},
  };
  const QString ellipsis = QStringLiteral("\u2026");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    SetCaption(c.caption);
    const QString caption = QString::fromUtf8(c.caption), verb = QString::fromUtf8(c.verb);
    const QString shown = open->ShownCaption();
    EXPECT_EQ(open->text(), caption);
    EXPECT_EQ(open->toolTip(), caption);
    ASSERT_TRUE(shown.startsWith(verb + ellipsis)) << shown.toStdString();
    const QString kept = shown.mid(verb.size() + 1);
    EXPECT_TRUE(caption.endsWith(kept) && kept.endsWith(QString::fromUtf8(c.end))) << shown.toStdString();
    const int room = open->contentsRect().width();
    EXPECT_LE(open->fontMetrics().horizontalAdvance(shown), room);
    // Not a character more would fit.
    const QString more = verb + ellipsis + caption.right(kept.size() + 1);
    EXPECT_GT(open->fontMetrics().horizontalAdvance(more), room) << more.toStdString();
    // Painted as a label would paint the shorter caption, centred in the bevel.
    EXPECT_EQ(open->grab().toImage(), AsLabel(shown));
  }
  SetCaption("Open COM1");
  EXPECT_TRUE(open->toolTip().isEmpty());
}

TEST_F(PanelCaption, AHintTheWindowGaveAPanelStays) {
  auto* interval = form.findChild<QtPanel*>(QStringLiteral("Panel_COM1_Send_intervall"));
  ASSERT_TRUE(interval);
  const QString hint = interval->toolTip();
  ASSERT_FALSE(hint.isEmpty());
  static_cast<Panel*>(interval)->SetCaption("Send-Intervall with a caption far too long for it");
  EXPECT_EQ(interval->toolTip(), hint);
  static_cast<Panel*>(interval)->SetCaption("Send-Intervall");
  EXPECT_EQ(interval->toolTip(), hint);
}

}  // namespace
}  // namespace app::qt
