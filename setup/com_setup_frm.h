// The "Setup" dialog: six lists (the port's also takes a typed name) bound to one port's line settings,
// OK and Cancel. It holds no logic; EditPortSettings binds, shows and applies.
#pragma once

#include <QDialog>
#include <array>

#include "controls/qt/com_combo_box.h"

class QGroupBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QShowEvent;

namespace setup {

class TComSetupFrm : public QDialog {
 public:
  // Fills every list, the port list included: a port list that cannot be read
  // raises its EComPort and no dialog exists.
  TComSetupFrm();

  QPushButton* Button1;  // OK, the default button
  QPushButton* Button2;  // Cancel; Escape does not press it
  QGroupBox* GroupBox1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  controls::TComComboBox* Combo2;
  controls::TComComboBox* Combo3;
  controls::TComComboBox* Combo4;
  controls::TComComboBox* Combo5;
  controls::TComComboBox* Combo6;
  controls::TComComboBox* Combo1;

  // Combo1 to Combo6: port, baud rate, data bits, stop bits, parity, flow
  // control, the order in which they are bound and applied.
  std::array<controls::TComComboBox*, 6> Combos() const { return {Combo1, Combo2, Combo3, Combo4, Combo5, Combo6}; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
};

}  // namespace setup
