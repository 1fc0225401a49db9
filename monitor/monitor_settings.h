// The monitor's own settings, kept in monitor.ini under the user's config
// folder for the package, never in the ports' comportN.ini files.
#pragma once

#include <cstdint>
#include <string>

#include "monitor/record_format.h"
#include "monitor/record_store.h"

namespace monitor {

struct MonitorSettings {
  int64_t gapMicros = 10000;  // received bytes closer than this join a record
  TimeFormat timeFormat = TimeFormat::Absolute;
  uint64_t boundBytes = kDefaultBoundBytes;  // the view's records at most
  bool operator==(const MonitorSettings&) const = default;
};

// $XDG_CONFIG_HOME, else ~/.config, then "/<package>/monitor.ini".
std::string MonitorSettingsPath();
// The defaults for a missing file or key and for a value out of range.
MonitorSettings LoadMonitorSettings(const std::string& path);
// Creates the folder when missing and replaces the file atomically. Throws
// std::system_error when it cannot be written.
void SaveMonitorSettings(const std::string& path, const MonitorSettings& settings);

}  // namespace monitor
