/*
 * Checks where the settings file lives, that saved settings read back equal, and that unusable
 * values fall back one by one to the defaults. The path test changes the process environment and
 * puts it back at its end; the others work in a temporary folder.
 */
#include "monitor/monitor_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "toolkit/tests/temp_folder.h"

namespace monitor {
namespace {

using toolkit::testing::ReadFile;
using toolkit::testing::TempFolder;
using toolkit::testing::WriteFile;

TEST(MonitorSettings, LiveInThePackagesConfigFolder) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  // Copied before setenv, which may invalidate the pointer getenv returned; afterwards `saved`
  // only tells whether the variable was set.
  const std::string before = saved != nullptr ? saved : "";
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/";
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(MonitorSettingsPath(), "/cfg/serialtester/monitor.ini");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(MonitorSettingsPath(), "/home/u/.config/serialtester/monitor.ini");
  setenv("HOME", home.c_str(), 1);
  if (saved != nullptr) setenv("XDG_CONFIG_HOME", before.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
}

TEST(MonitorSettings, SaveMakesTheFolderAndLoadReadsItBack) {
  TempFolder dir;
  const std::string path = dir / "serialtester/monitor.ini";
  // A file that does not exist yet loads as the defaults.
  EXPECT_EQ(LoadMonitorSettings(path), MonitorSettings{});
  // The file uses coarser units: 25000 microseconds become GapMs=25, and 8 << 20 bytes become
  // BoundMiB=8.
  const MonitorSettings settings{25000, TimeFormat::SinceOpen, 8u << 20};
  SaveMonitorSettings(path, settings);
  EXPECT_EQ(ReadFile(path), "[Monitor]\nGapMs=25\nTime=since-open\nBoundMiB=8\n");
  EXPECT_EQ(LoadMonitorSettings(path), settings);
}

TEST(MonitorSettings, ValuesOutOfRangeGiveTheDefaults) {
  TempFolder dir;
  const std::string path = dir / "monitor.ini";
  WriteFile(path, "[Monitor]\nGapMs=-5\nTime=sometimes\nBoundMiB=0\n");
  EXPECT_EQ(LoadMonitorSettings(path), MonitorSettings{});
  WriteFile(path, "[Monitor]\nGapMs=0\nBoundMiB=99999\n");
  const MonitorSettings loaded = LoadMonitorSettings(path);
  // A gap of 0 is a valid setting, while a bound too large gives the default and is not clamped to
  // a limit.
  EXPECT_EQ(loaded.gapMicros, 0);
  EXPECT_EQ(loaded.boundBytes, kDefaultBoundBytes);
}

}  // namespace
}  // namespace monitor
