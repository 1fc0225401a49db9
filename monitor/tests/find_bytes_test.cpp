/*
 * Checks how a typed query turns into the bytes to look for, and how the search then walks a store
 * from a given index. A query that yields no bytes, such as half a hex pair or an empty text, must
 * give nullopt rather than an empty needle.
 */
#include "monitor/find_bytes.h"

#include <gtest/gtest.h>

namespace monitor {
namespace {

TEST(FindBytes, QueriesGiveTheirBytes) {
  struct {
    const char* query;
    FindMode mode;
    std::optional<std::string> bytes;
  } cases[] = {
      {"41 42", FindMode::Hex, "AB"},
      {"4142", FindMode::Hex, "AB"},
      {"0x41, 0x0d", FindMode::Hex, "A\r"},
      {"ff", FindMode::Hex, "\xff"},
      {"4", FindMode::Hex, std::nullopt},
      {"4 1", FindMode::Hex, std::nullopt},
      {"zz", FindMode::Hex, std::nullopt},
      {"", FindMode::Text, std::nullopt},
      {"OK", FindMode::Text, "OK"},
      {"A\u266A\u25D9", FindMode::Text, "A\r\n"},   // glyphs stand for their bytes
      {"\u00E9", FindMode::Text, "\x82"},           // é is 0x82 in the glyph table
      {"\u20AC", FindMode::Text, "\xE2\x82\xAC"},   // € is not: its UTF-8 bytes
  };
  for (const auto& c : cases) EXPECT_EQ(NeedleOf(c.query, c.mode), c.bytes) << c.query;
}

TEST(FindBytes, FindsTheNextRecordHoldingTheBytesAndWraps) {
  RecordStore store;
  for (const char* bytes : {"hello", "", "say OK", "xOKx"}) {
    Record r;
    r.bytes = bytes;
    store.Append(r);
  }
  Record event;
  event.direction = Direction::Event;
  store.Append(event);
  EXPECT_EQ(FindRecord(store, "OK", 0), 2u);
  EXPECT_EQ(FindRecord(store, "OK", 3), 3u);
  // Index 4 is the event, which holds no match, so the search passes the end and comes round to
  // record 2. From 3 it finds 3 itself: the starting record counts.
  EXPECT_EQ(FindRecord(store, "OK", 4), 2u);
  EXPECT_EQ(FindRecord(store, "nope", 0), std::nullopt);
  EXPECT_EQ(FindRecord(RecordStore(), "OK", 0), std::nullopt);
}

}  // namespace
}  // namespace monitor
