// An open that follows a close of the same pseudo-terminal at once, from
// another thread or process or the same one, is never refused as busy,
// while the closed device's pumper may still be polling the old descriptor
// and a second program polls the terminal. The port's exclusivity (flock,
// TIOCEXCL) belongs to the open that holds it and must end with its close,
// not when the last poll lets go of the file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net_servers.h"
#include "pty_open_cycles.h"
#include "pty_pair.h"
#include "toolkit/tests/temp_folder.h"

namespace comm {
namespace {

using testing::ChildProcess;
using testing::CycleCounts;

constexpr auto kRun = std::chrono::seconds(2);
constexpr int kThreads = 3;
constexpr int kProcesses = 2;

TEST(TtyBusyReopen, AnOpenRightAfterAnotherOnesCloseIsNeverRefused) {
  testing::PtyPair pty;
  ASSERT_TRUE(pty.ok());
  toolkit::testing::TempFolder folder;
  const std::string token = folder.path() + "/turn";
  std::ofstream(token).put('\n');
  const std::string runMs = std::to_string(std::chrono::milliseconds(kRun).count());

  ChildProcess poller({PTY_OPEN_CYCLES, "poll", pty.slavePath(), runMs}, "");
  std::vector<std::unique_ptr<ChildProcess>> processes;
  for (int i = 0; i < kProcesses; ++i)
    processes.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{PTY_OPEN_CYCLES, "cycle", pty.slavePath(), token, runMs, std::to_string(100 + i)},
        ""));
  const auto until = std::chrono::steady_clock::now() + kRun;
  std::vector<CycleCounts> inProcess(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] { inProcess[i] = testing::CycleOpens(pty.slavePath(), token, until, i + 1); });
  for (auto& t : threads) t.join();

  CycleCounts total;
  for (const CycleCounts& c : inProcess) {
    EXPECT_GT(c.cycles, 0);
    total.cycles += c.cycles;
    total.denied += c.denied;
    total.failed += c.failed;
  }
  for (auto& process : processes) {
    CycleCounts c;
    const std::string line = process->ReadLine();
    ASSERT_EQ(std::sscanf(line.c_str(), "cycles %ld denied %ld failed %ld", &c.cycles, &c.denied, &c.failed), 3)
        << "a cycling process said: " << line;
    EXPECT_GT(c.cycles, 0);
    total.cycles += c.cycles;
    total.denied += c.denied;
    total.failed += c.failed;
  }
  long polls = 0;
  const std::string polled = poller.ReadLine();
  EXPECT_EQ(std::sscanf(polled.c_str(), "polls %ld", &polls), 1) << "the poller said: " << polled;
  EXPECT_GT(polls, 0);
  RecordProperty("cycles", std::to_string(total.cycles));
  RecordProperty("polls", std::to_string(polls));
  EXPECT_EQ(total.denied, 0) << "of " << total.cycles << " opens";
  EXPECT_EQ(total.failed, 0) << "of " << total.cycles << " opens";
}

}  // namespace
}  // namespace comm
