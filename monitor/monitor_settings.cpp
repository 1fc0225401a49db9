/*
 * Locates, reads and writes the monitor's INI file. Loading starts from the struct's defaults and
 * replaces a field only when its key holds an acceptable value, so one bad key does not affect the
 * others. Saving converts back to the file's units, milliseconds and MiB.
 */
#include "monitor/monitor_settings.h"

#include <cstdlib>
#include <filesystem>

#include "toolkit/ini_file.h"

namespace monitor {
namespace {

constexpr const char* kSection = "Monitor";
constexpr int32_t kMaxGapMs = 10000;
constexpr int32_t kMaxBoundMiB = 4096;

}  // namespace

std::string MonitorSettingsPath() {
  std::string folder;
  // An empty or relative value is passed over in favour of HOME; without HOME the folder is
  // ./.config.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
    folder = config;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home != nullptr ? home : ".") + "/.config";
  }
  return folder + "/" MONITOR_PACKAGE_NAME "/monitor.ini";
}

MonitorSettings LoadMonitorSettings(const std::string& path) {
  MonitorSettings settings;
  const toolkit::TIniFile ini(path);
  // -1 lies outside the accepted range, so a missing key keeps the default while 0 stays a valid
  // gap.
  const int32_t gapMs = ini.ReadInteger(kSection, "GapMs", -1);
  if (gapMs >= 0 && gapMs <= kMaxGapMs) settings.gapMicros = int64_t{gapMs} * 1000;
  const std::string time = ini.ReadString(kSection, "Time", "");
  if (time == "absolute") settings.timeFormat = TimeFormat::Absolute;
  if (time == "since-open") settings.timeFormat = TimeFormat::SinceOpen;
  const int32_t boundMiB = ini.ReadInteger(kSection, "BoundMiB", -1);
  // The cast comes before the shift because 4096 << 20 is 2^32, one more than 32 bits hold.
  if (boundMiB >= 1 && boundMiB <= kMaxBoundMiB) settings.boundBytes = uint64_t(boundMiB) << 20;
  return settings;
}

void SaveMonitorSettings(const std::string& path, const MonitorSettings& settings) {
  std::error_code ignored;  // a folder that cannot be made fails the write below, with its reason
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  toolkit::TIniFile ini(path);
  ini.BeginUpdate();
  // Whole milliseconds only: 1500 microseconds are saved as 1 and load as 1000.
  ini.WriteInteger(kSection, "GapMs", static_cast<int32_t>(settings.gapMicros / 1000));
  ini.WriteString(kSection, "Time", settings.timeFormat == TimeFormat::Absolute ? "absolute" : "since-open");
  ini.WriteInteger(kSection, "BoundMiB", static_cast<int32_t>(settings.boundBytes >> 20));
  ini.EndUpdate();
}

}  // namespace monitor
