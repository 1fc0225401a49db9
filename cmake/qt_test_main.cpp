// main of the Qt widget tests: one QApplication for the whole program, on the
// offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#if defined(__SANITIZE_THREAD__)
// Qt is not built with the thread sanitizer (tsan-qt.supp says what that
// shows). A default, so that TSAN_OPTIONS without suppressions keeps it.
extern "C" const char* __tsan_default_options() { return "suppressions=" QT_TSAN_SUPPRESSIONS; }
#endif

namespace {

QtMessageHandler qtHandler = nullptr;

// The offscreen platform warns each time a window's size hints change,
// which says nothing about the code under test.
void WithoutSizeHintNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message == QLatin1String("This plugin does not support propagateSizeHints()")) return;
  qtHandler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  // Set here too, so that a run by hand and the test listing get it.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qtHandler = qInstallMessageHandler(WithoutSizeHintNoise);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
