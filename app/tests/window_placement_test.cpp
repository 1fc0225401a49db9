#include "app/window_placement.h"

#include <gtest/gtest.h>

namespace app {
namespace {

constexpr ScreenPoint kDesigned{661, 210};

// The tester's window, 370 x 400 with its frame, on screens of many sizes.
TEST(WindowPlacementTest, TheDesignedPlaceWhereTheWindowFitsElseInsideTheAvailableArea) {
  struct Case {
    const char* screen;
    ScreenArea available;
    ScreenPoint expected;
  };
  const Case cases[] = {
      {"1280x1024", {0, 0, 1280, 1024}, {661, 210}},
      {"1920x1080 with a top panel", {0, 32, 1920, 1048}, {661, 210}},
      {"exactly wide and tall enough", {0, 0, 1031, 610}, {661, 210}},
      {"1024x768", {0, 0, 1024, 768}, {654, 210}},
      {"1024x768 with a bottom panel", {0, 0, 1024, 720}, {654, 210}},
      {"1024x768 with a dock on the right", {0, 0, 960, 768}, {590, 210}},
      {"800x600", {0, 0, 800, 600}, {430, 200}},
      {"640x480", {0, 0, 640, 480}, {270, 80}},
      {"a panel taller than the designed top", {0, 250, 1280, 774}, {661, 250}},
      {"a dock wider than the designed left", {700, 0, 1220, 1024}, {700, 210}},
      // Smaller than the window: its title bar stays on the screen.
      {"320x240", {0, 0, 320, 240}, {0, 0}},
      {"320x240 with a top panel", {0, 24, 320, 216}, {0, 24}},
      // The window's screen to the right of another.
      {"a second screen", {1920, 0, 1280, 1024}, {1920, 210}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    const ScreenPoint at = PlaceWindow(kDesigned, 370, 400, c.available);
    EXPECT_EQ(at, c.expected) << at.x << "," << at.y;
  }
}

}  // namespace
}  // namespace app
