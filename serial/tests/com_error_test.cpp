/*
 * Pins down the text and the two numbers an EComPort carries. The first test walks the codes from
 * 1 to kPortErrorCount against a literal list, so a text moved or reworded in the table fails
 * here. The other two cover the optional second constructor argument, which adds a suffix to the
 * text, and codes with no entry in the table.
 */
#include "serial/com_error.h"

#include <gtest/gtest.h>

#include <string>

namespace serial {
namespace {

TEST(EComPortTest, EveryCodeHasItsText) {
  const char* const expected[] = {
      "Unable to open com port",
      "WriteFile function failed",
      "ReadFile function failed",
      "Invalid Async parameter",
      "PurgeComm function failed",
      "Unable to get async status",
      "SetCommState function failed",
      "SetCommTimeouts failed",
      "SetupComm function failed",
      "ClearCommError function failed",
      "GetCommModemStatus function failed",
      "EscapeCommFunction function failed",
      "TransmitCommChar function failed",
      "Cannot set property while connected",
      "EnumPorts function failed",
      "Failed to store settings",
      "Failed to load settings",
      "Link (un)registration failed",
      "Cannot change led state if ComPort is selected",
      "Cannot wait for event if event thread is created",
      "WaitForEvent method failed",
      "A component is linked to OnRxBuf event",
      "Registry error",
      "Unable to set low latency",
  };
  // A code added without a text here stops the build instead of letting the loop read past the
  // array.
  static_assert(std::size(expected) == kPortErrorCount);
  for (int code = 1; code <= kPortErrorCount; ++code) {
    EComPort error(code);
    EXPECT_EQ(error.what(), std::string(expected[code - 1])) << "code " << code;
    EXPECT_EQ(error.ErrorCode(), code);
    // Without a second argument the system error reads -1 and the text has no suffix.
    EXPECT_EQ(error.SystemError(), -1);
  }
}

TEST(EComPortTest, ASystemErrorIsAppendedWhateverItsValue) {
  struct Case {
    int code, systemError;
    const char* message;
  } cases[] = {
      {ecOpen, 2, "Unable to open com port (win error code: 2)"},
      {ecSetCommState, 87, "SetCommState function failed (win error code: 87)"},
      {ecPurge, 0, "PurgeComm function failed (win error code: 0)"},
      {ecRegistry, -5, "Registry error (win error code: -5)"},
  };
  for (const Case& c : cases) {
    EComPort error(c.code, c.systemError);
    EXPECT_STREQ(error.what(), c.message);
    EXPECT_EQ(error.ErrorCode(), c.code);
    EXPECT_EQ(error.SystemError(), c.systemError);
  }
}

// With no text to precede it, the suffix stands alone, hence its leading space.
TEST(EComPortTest, ACodeOutsideTheTableGivesAnEmptyTextInsteadOfAFault) {
  EXPECT_STREQ(EComPort(0).what(), "");
  EXPECT_STREQ(EComPort(99, 1).what(), " (win error code: 1)");
}

}  // namespace
}  // namespace serial
