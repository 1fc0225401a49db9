#include "settings_dialog.h"

#include <stdexcept>
#include <utility>

#include "com_port.h"

namespace serial {
namespace {

// Installed and run on the user-interface thread only.
TSettingsDialog& InstalledDialog() {
  static TSettingsDialog dialog;
  return dialog;
}

}  // namespace

TSettingsDialog SetSettingsDialog(TSettingsDialog Dialog) { return std::exchange(InstalledDialog(), std::move(Dialog)); }

void TCustomComPort::ShowSettingsDialog() {
  // A copy, so a dialog that installs another one while it runs stays alive.
  const TSettingsDialog dialog = InstalledDialog();
  if (!dialog) throw std::logic_error("no settings dialog is installed");
  dialog(*this);
}

}  // namespace serial
