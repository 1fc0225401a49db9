// Opening by name, exclusivity, handles, settings checks, and what an idle port polls.
#include <gtest/gtest.h>

#include "comm/core/device.h"
#include "comm/core/handle_table.h"
#include "virtual_pair.h"

namespace comm {
namespace {

using testing_support::Op;
using testing_support::VirtualPairTest;

// One row of the failing opens. `what` becomes the end of the test's name through the lambda given
// to the instantiation, so it must be unique among the rows and hold only characters GoogleTest
// accepts in a name.
struct NameCase {
  const char* what;
  std::string path;
  DWORD error;
};

class OpenByNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(OpenByNameTest, FailsCleanlyWithTheOriginalErrorNumber) {
  // Cleared first, so that the number checked below was set by this open and is not a leftover.
  SetLastError(0);
  EXPECT_EQ(CreateFile(GetParam().path), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), GetParam().error);
}

// In the source each backslash is doubled: the first path is \\.\COM1 at run time. PrefixAlone
// leaves nothing after the prefix, and PrefixedDotDot leaves a name that would climb a folder if
// it were joined to a path. Both must be reported as not found, just like a plain missing name.
INSTANTIATE_TEST_SUITE_P(Names, OpenByNameTest,
                         ::testing::Values(NameCase{"PrefixedCom1", "\\\\.\\COM1", ERROR_FILE_NOT_FOUND},
                                           NameCase{"Com1", "COM1", ERROR_FILE_NOT_FOUND},
                                           NameCase{"PrefixAlone", "\\\\.\\", ERROR_FILE_NOT_FOUND},
                                           NameCase{"PrefixedDotDot", "\\\\.\\..", ERROR_FILE_NOT_FOUND},
                                           NameCase{"MissingPath", "/no/such/tty", ERROR_FILE_NOT_FOUND}),
                         [](const auto& row) { return std::string(row.param.what); });

TEST(VirtualNames, FirstPairsExistAndNamesCannotPassForPaths) {
  // The exact list holds only while no further pair exists in this process, because ports live as
  // long as the program. A pair made earlier in the same run would lengthen it.
  EXPECT_EQ(virt::PortNames(), (std::vector<std::string>{"VCOM1", "VCOM2", "VCOM3", "VCOM4"}));
  EXPECT_FALSE(virt::CreatePair("VCOM1", "Other9")) << "taken";
  // The slash alone is the reason for this refusal.
  EXPECT_FALSE(virt::CreatePair("x/y", "Other9"));
  EXPECT_FALSE(virt::CreatePair("Same", "Same"));
  EXPECT_FALSE(virt::PulseRing("NoSuchPort"));
}

TEST_F(VirtualPairTest, SecondOpenIsRefusedUntilTheEndIsClosed) {
  EXPECT_EQ(CreateFile(nameA), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(CloseHandle(a));
  a = CreateFile(nameA);
  EXPECT_NE(a, INVALID_HANDLE_VALUE) << "closing released the end";
}

TEST_F(VirtualPairTest, ClosedDeviceHandleIsInvalidForEveryCall) {
  // The value is copied because `a` is overwritten below, and the loop needs the stale handle.
  const HANDLE closed = a;
  ASSERT_TRUE(CloseHandle(a));
  a = INVALID_HANDLE_VALUE;
  DWORD n = 0;
  char byte = 0;
  DCB dcb;
  // The two ways to be invalid: a handle that was once open, and one that never was.
  for (HANDLE h : {closed, INVALID_HANDLE_VALUE}) {
    // Without this, the second pass would start with the error number left by the first.
    SetLastError(0);
    EXPECT_FALSE(EscapeCommFunction(h, SETDTR));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(WriteFile(h, &byte, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetCommState(h, &dcb));
    EXPECT_FALSE(ClearCommError(h, nullptr, nullptr));
    EXPECT_FALSE(CloseHandle(h));
  }
}

struct SettingCase {
  const char* name;
  DWORD baud;
  BYTE byteSize;
  BYTE stopBits;
  BYTE parity;
  bool accepted;
};

class DcbCheckTest : public VirtualPairTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(DcbCheckTest, RefusesWhatNoDeviceCanDoAndKeepsTheOldState) {
  const SettingCase& c = GetParam();
  DCB dcb;
  // Starting from the port's current settings changes only the four fields of the row, so a
  // refusal can come only from them.
  ASSERT_TRUE(GetCommState(a, &dcb));
  const DCB before = dcb;
  dcb.BaudRate = c.baud;
  dcb.ByteSize = c.byteSize;
  dcb.StopBits = c.stopBits;
  dcb.Parity = c.parity;
  EXPECT_EQ(SetCommState(a, &dcb), c.accepted);
  DCB after;
  ASSERT_TRUE(GetCommState(a, &after));
  if (c.accepted) {
    EXPECT_EQ(after.BaudRate, c.baud);
  } else {
    // This still reads the error of SetCommState, so the successful GetCommState in between must
    // leave the last error alone.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(after.BaudRate, before.BaudRate);
  }
}

// Stop bits are judged together with the data bits: 1.5 passes with 5 bits and fails with 8, while
// 2 passes with 7 and fails with 5. BadParity uses 5, one past SPACEPARITY.
INSTANTIATE_TEST_SUITE_P(Settings, DcbCheckTest,
                         ::testing::Values(SettingCase{"Plain", 115200, 8, ONESTOPBIT, NOPARITY, true},
                                           SettingCase{"OddRate", 12345, 7, TWOSTOPBITS, MARKPARITY, true},
                                           SettingCase{"OneAndHalfWithFive", 300, 5, ONE5STOPBITS, EVENPARITY, true},
                                           SettingCase{"OneAndHalfWithEight", 9600, 8, ONE5STOPBITS, NOPARITY, false},
                                           SettingCase{"TwoWithFive", 9600, 5, TWOSTOPBITS, NOPARITY, false},
                                           SettingCase{"NineBits", 9600, 9, ONESTOPBIT, NOPARITY, false},
                                           SettingCase{"ZeroBaud", 0, 8, ONESTOPBIT, NOPARITY, false},
                                           SettingCase{"BadParity", 9600, 8, ONESTOPBIT, 5, false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(VirtualPairTest, QueueSizesAndArgumentsAreChecked) {
  EXPECT_TRUE(SetupComm(a, 1024, 1024));
  // Nothing, three short of 2^32 (where adding 3 wraps a DWORD to 0), and 1 GiB. The other size
  // stays at the accepted 1024, so the first one causes the refusal.
  for (DWORD bad : {0u, 0xFFFFFFFDu, 1u << 30}) {
    EXPECT_FALSE(SetupComm(a, bad, 1024)) << bad;
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_FALSE(PurgeComm(a, 0x10));
  EXPECT_FALSE(EscapeCommFunction(a, 7));
  EXPECT_FALSE(GetCommModemStatus(a, nullptr));
  DWORD mask = 0;
  Op op;
  // Both pointers are valid here, so the missing mask is what fails; SetCommMask has to come
  // before a wait.
  EXPECT_FALSE(WaitCommEvent(a, &mask, &op.ov)) << "no event mask set";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(VirtualPairTest, IdlePortGivesWaitersNothingToPollAndNoDeadline) {
  ASSERT_TRUE(SetCommMask(a, testing_support::kAllEvents));
  DWORD mask = 0;
  Op wait;
  // False here means the request stayed pending, as no event has happened yet; the checks below
  // need it outstanding.
  ASSERT_FALSE(WaitCommEvent(a, &mask, &wait.ov));
  // Goes behind the public calls to the device itself, to run by hand the two polling steps
  // between which a waiter would sleep.
  auto device = detail::Handles().Find<detail::Device>(a);
  std::vector<pollfd> fds;
  // The latest possible time stands for no deadline, so any time-out the device asked for would
  // show as an earlier value.
  auto deadline = detail::Clock::time_point::max();
  device->PreparePoll(-1, fds, deadline);
  device->FinishPoll(-1, fds);
  EXPECT_TRUE(fds.empty());
  EXPECT_EQ(deadline, detail::Clock::time_point::max()) << "an idle port must let its waiter sleep without time-out";
  EXPECT_FALSE(wait.Done());
  ASSERT_TRUE(CloseHandle(a)) << "before the pending request's OVERLAPPED goes away";
  a = INVALID_HANDLE_VALUE;
}

}  // namespace
}  // namespace comm
