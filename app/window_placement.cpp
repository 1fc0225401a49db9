/*
 * Shifts a window's wanted position into the available area, one axis at a time.
 */
#include "app/window_placement.h"

#include <algorithm>

namespace app {
namespace {

int PlaceAlong(int wanted, int size, int areaStart, int areaSize) {
  // The area's start wins when the window is too large: 661 with size 370 in 0 to 320 gives max(0,
  // -50) = 0.
  return std::max(areaStart, std::min(wanted, areaStart + areaSize - size));
}

}  // namespace

ScreenPoint PlaceWindow(ScreenPoint wanted, int width, int height, ScreenArea available) {
  return {PlaceAlong(wanted.x, width, available.left, available.width),
          PlaceAlong(wanted.y, height, available.top, available.height)};
}

}  // namespace app
