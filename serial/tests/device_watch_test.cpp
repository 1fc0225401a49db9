// The component's device watch: notices reach the handler on the UI thread,
// in order, while the UI queue is served; a handler's error is shown and
// costs the notices after it nothing.
#include "serial/device_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "comm/virtual_ports.h"
#include "serial/tests/ui_thread.h"
#include "toolkit/exception_display.h"

namespace serial {
namespace {

using testing::ServeUntil;

TEST(TDeviceWatch, UnplugAndPlugBackArriveInOrderOnTheUiThreadAndAnErrorStopsNoLaterNotice) {
  ASSERT_TRUE(comm::virt::CreatePair("WATCHED1", "WATCHED1b"));
  std::vector<std::string> shown;
  const toolkit::ExceptionDisplay previous = toolkit::SetExceptionDisplay(
      [&](std::exception_ptr error) { shown.push_back(toolkit::ExceptionMessage(error)); });
  std::vector<std::string> seen;
  bool offThread = false;
  const std::thread::id ui = std::this_thread::get_id();
  {
    TDeviceWatch watch([&](const TDeviceNotice& notice) {
      if (notice.port != "WATCHED1") return;
      offThread |= std::this_thread::get_id() != ui;
      const bool added = notice.action == TDeviceNotice::Action::kAdded;
      seen.push_back((added ? "added " : "removed ") + notice.port);
      if (!added) throw std::runtime_error("handler failed");
      EXPECT_EQ(notice.identity, IdentifyDevice("WATCHED1"));
    });
    ASSERT_TRUE(comm::virt::Unplug("WATCHED1"));
    ASSERT_TRUE(comm::virt::PlugBack("WATCHED1"));
    EXPECT_TRUE(ServeUntil([&] { return seen.size() == 2; }));
  }
  toolkit::SetExceptionDisplay(previous);
  EXPECT_EQ(seen, (std::vector<std::string>{"removed WATCHED1", "added WATCHED1"}));
  EXPECT_FALSE(offThread);
  EXPECT_EQ(shown, std::vector<std::string>{"handler failed"});
}

}  // namespace
}  // namespace serial
