// Where the background tile goes: rows from the top, each from the left, over
// the window's outer size, so the last row and column reach past the client
// area and are clipped there. The tile is never stretched.
#pragma once

#include <vector>

namespace app {

struct TilePoint {
  int x;
  int y;
  friend bool operator==(TilePoint, TilePoint) = default;
};

// The top-left corners in drawing order; none for an empty tile.
std::vector<TilePoint> BackgroundTiles(int windowWidth, int windowHeight, int tileWidth, int tileHeight);

}  // namespace app
