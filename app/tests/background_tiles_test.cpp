/*
 * Checks that background tiles start at 0, 0 and step by the tile size until the window is
 * covered, listed row by row.
 */
#include "app/background_tiles.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(BackgroundTilesTest, TwelveTilesAtTheInitialSizeInRows) {
  const std::vector<TilePoint> expected = {{0, 0},   {130, 0},   {260, 0},   {0, 129}, {130, 129}, {260, 129},
                                           {0, 258}, {130, 258}, {260, 258}, {0, 387}, {130, 387}, {260, 387}};
  EXPECT_EQ(BackgroundTiles(370, 400, 130, 129), expected);
}

TEST(BackgroundTilesTest, FewerWhenSmaller) {
  struct Case {
    int w, h;
    std::size_t count;
  };
  // A tile that would start exactly on the edge is left out: 260x258 needs 2x2 tiles, one more
  // pixel each way needs 3x3.
  for (const Case& c : {Case{260, 258, 4}, Case{261, 259, 9}, Case{130, 129, 1}, Case{1, 1, 1}, Case{0, 400, 0}})
    EXPECT_EQ(BackgroundTiles(c.w, c.h, 130, 129).size(), c.count) << c.w << "x" << c.h;
}

TEST(BackgroundTilesTest, AnEmptyTileDrawsNothingInsteadOfLoopingForEver) {
  EXPECT_TRUE(BackgroundTiles(370, 400, 0, 129).empty());
  EXPECT_TRUE(BackgroundTiles(370, 400, 130, 0).empty());
}

}  // namespace
}  // namespace app
