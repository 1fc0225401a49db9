#include "app/background_tiles.h"

namespace app {

std::vector<TilePoint> BackgroundTiles(int windowWidth, int windowHeight, int tileWidth, int tileHeight) {
  std::vector<TilePoint> points;
  // An empty picture would never advance the loops.
  if (tileWidth <= 0 || tileHeight <= 0) return points;
  for (int y = 0; y < windowHeight; y += tileHeight)
    for (int x = 0; x < windowWidth; x += tileWidth) points.push_back({x, y});
  return points;
}

}  // namespace app
