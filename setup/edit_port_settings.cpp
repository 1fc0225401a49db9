/*
 * Runs one dialog per call, from binding and preselecting the combos to writing them back on OK.
 */
#include "edit_port_settings.h"

#include <memory>

#include "serial/settings_dialog.h"
#include "setup/com_setup_frm.h"

namespace setup {

void EditPortSettings(serial::TCustomComPort& Port) {
  const auto dialog = std::make_unique<TComSetupFrm>();
  const auto combos = dialog->Combos();
  for (controls::TComComboBox* combo : combos) combo->SetComPort(&Port);
  for (controls::TComComboBox* combo : combos) combo->SelectCurrent();
  // Cancel and the close button return here, before an update has begun.
  if (dialog->exec() != QDialog::Accepted) return;

  Port.BeginSettingsUpdate();
  try {
    for (controls::TComComboBox* combo : combos) combo->ApplySelection();
  } catch (...) {
    // The update still ends; the setter's error is the one reported.
    try {
      Port.EndSettingsUpdate();
    } catch (...) {
    }
    // The inner handler has finished, so this rethrows the setter's error.
    throw;
  }
  Port.EndSettingsUpdate();
}

void UseSetupDialog() { serial::SetSettingsDialog(EditPortSettings); }

}  // namespace setup
