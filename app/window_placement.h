// Where the window goes on the screen: at the place it was designed for
// wherever it fits there, else moved just far enough into the screen's
// available area (the desktop without its panels) to lie inside it.
#pragma once

namespace app {

struct ScreenPoint {
  int x;
  int y;
  friend bool operator==(ScreenPoint, ScreenPoint) = default;
};

struct ScreenArea {
  int left;
  int top;
  int width;
  int height;
};

// The top-left corner of a window whose outer size, frame included, is
// `width` x `height`. A window larger than the area keeps its top-left
// corner (its title bar) inside it.
ScreenPoint PlaceWindow(ScreenPoint wanted, int width, int height, ScreenArea available);

}  // namespace app
