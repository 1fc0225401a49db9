// The setup dialog behind TCustomComPort::ShowSettingsDialog. The dialog is
// a GUI module above this one, so it installs itself here at start-up.
#pragma once

#include <functional>

namespace serial {

class TCustomComPort;

using TSettingsDialog = std::function<void(TCustomComPort& Port)>;

// Installs the dialog that ShowSettingsDialog runs and returns the one it
// replaced; an empty one uninstalls it.
TSettingsDialog SetSettingsDialog(TSettingsDialog Dialog);

}  // namespace serial
