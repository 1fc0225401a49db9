// The port setup dialog as the port's ShowSettingsDialog runs it.
#pragma once

#include "serial/com_port.h"

namespace setup {

// Shows the setup dialog for `Port` modally and, on OK, writes all six
// choices in one settings update, so an open port is configured once (a new
// name reopens it first). The dialog is gone and the update ended on every
// path; a failure while applying reaches the caller.
void EditPortSettings(serial::TCustomComPort& Port);

// Makes EditPortSettings what every port's ShowSettingsDialog shows.
void UseSetupDialog();

}  // namespace setup
