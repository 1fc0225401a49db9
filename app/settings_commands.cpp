#include "app/settings_commands.h"

#include <filesystem>
#include <system_error>

#include "serial/com_error.h"

namespace app {

std::string SettingsCommands::SettingsPath(const TPortChannel& channel) const {
  return SettingsDir() + channel.SettingsFile();
}

void SettingsCommands::FormCreate() {
  // The whole path however long; a folder that no longer exists raises.
  settingsDir_ = std::filesystem::current_path().string();
  for (TPortChannel* channel : channels_) {
    const std::string path = SettingsPath(*channel);
    std::error_code ignored;
    // A folder (or anything else) named like the file is not taken for it.
    if (std::filesystem::is_regular_file(path, ignored))
      channel->Port().RestoreSettings(serial::ssIniFile, path);
  }
  for (TPortChannel* channel : channels_) {
    serial::TComPort& port = channel->Port();
    channel->Controls().open.SetCaption((port.Connected() ? "Close " : "Open ") + port.Port());
  }
  for (TPortChannel* channel : channels_) {
    channel->RxCount = 0;
    channel->TxCount = 0;
    channel->IntervalOn = false;
  }
}

void SettingsCommands::SaveIni() {
  // Without a captured folder the files would land at the root instead.
  if (!settingsDir_) throw serial::EComPort(serial::ecStoreSettings);
  for (TPortChannel* channel : channels_) channel->Port().SaveSettings(serial::ssIniFile, SettingsPath(*channel));
}

void SettingsCommands::EditPort(TPortChannel& channel) { channel.Port().ShowSettingsDialog(); }

}  // namespace app
