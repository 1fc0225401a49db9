// main of the Qt widget tests: one QApplication for the whole program.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#if defined(__SANITIZE_THREAD__)
// Qt is not built with the thread sanitizer: the image work QtGui hands to
// its thread pool when a widget is painted shows as races inside Qt itself.
extern "C" const char* __tsan_default_suppressions() { return "race:libQt6Gui.so.6\nrace:libQt6Core.so.6\n"; }
#endif

int main(int argc, char** argv) {
  // ctest sets the platform; a run by hand or the test listing gets the same.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
