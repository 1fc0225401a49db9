// The window's settings commands: each channel's settings file read at
// start-up, File > Save INI, and Settings > Port1..Port3.
#pragma once

#include <optional>
#include <string>

#include "app/port_channel.h"

namespace app {

class SettingsCommands {
 public:
  // `channels` belongs to the window and outlives the commands.
  explicit SettingsCommands(const Channels& channels) : channels_(channels) {}

  // Start-up (the window's FormCreate): captures the current directory, in
  // full, as the settings folder; loads each channel's settings file that
  // exists as a file; sets the open/close captions; zeroes every channel's
  // counters and interval flag. The first failure ends it there.
  void FormCreate();
  // File > Save INI: writes all three files, channel 1 first; the first
  // failure ends it there.
  void SaveIni();
  // Settings > PortN: the port's setup dialog, open or closed.
  void EditPort(TPortChannel& channel);

  // The folder captured at start-up; empty until then or if that failed.
  std::string SettingsDir() const { return settingsDir_.value_or(std::string()); }
  // The folder followed by the channel's file name; with the folder "/" the
  // path holds two slashes, which is the same file.
  std::string SettingsPath(const TPortChannel& channel) const;

 private:
  const Channels& channels_;
  std::optional<std::string> settingsDir_;
};

}  // namespace app
