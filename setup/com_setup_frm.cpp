/*
 * Builds the fixed-size setup dialog and adjusts how it reacts to Escape and to being shown. The
 * constructor creates the controls as children, so Qt deletes them with the dialog, then connects
 * OK and Cancel to accept and reject and chains the tab order. No port is touched here: each combo
 * learns only which property it stands for, and the caller binds the port before running the
 * dialog.
 */
#include "com_setup_frm.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace setup {
namespace {

QLabel* NewLabel(QWidget* parent, const char* caption, int top) {
  auto* label = new QLabel(QString::fromLatin1(caption), parent);
  label->move(8, top);
  label->adjustSize();  // sized to its caption
  return label;
}

controls::TComComboBox* NewCombo(QWidget* parent, controls::TComProperty property, int top) {
  auto* combo = new controls::TComComboBox(parent);
  combo->setGeometry(80, top, 129, 21);
  combo->SetComProperty(property);
  return combo;
}

}  // namespace

// CustomizeWindowHint turns off the default title bar hints, so only the listed ones apply and
// there are no minimize or maximize buttons.
TComSetupFrm::TComSetupFrm()
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("ComSetupFrm"));
  setWindowTitle(QStringLiteral("Setup"));
  // The font must be set before the children exist: they inherit it, and NewLabel measures each
  // caption once, at creation.
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSize(8);
  setFont(font);
  setFixedSize(231, 216);

  // Labels and combos are placed relative to this box: Combo1 at (80, 16) sits at (88, 24) in the
  // dialog.
  GroupBox1 = new QGroupBox(QStringLiteral(" Settings "), this);
  GroupBox1->setGeometry(8, 8, 217, 169);
  Label1 = NewLabel(GroupBox1, "Port", 24);
  Label2 = NewLabel(GroupBox1, "Baud rate", 48);
  Label3 = NewLabel(GroupBox1, "Data bits", 72);
  Label4 = NewLabel(GroupBox1, "Stop bits", 96);
  Label5 = NewLabel(GroupBox1, "Parity", 120);
  Label6 = NewLabel(GroupBox1, "Flow control", 144);
  Combo1 = NewCombo(GroupBox1, controls::cpPort, 16);
  // A pseudo-terminal, a by-id link or a network port is never listed: it can be typed.
  Combo1->SetTakesTypedText(true);
  Combo2 = NewCombo(GroupBox1, controls::cpBaudRate, 40);
  Combo3 = NewCombo(GroupBox1, controls::cpDataBits, 64);
  Combo4 = NewCombo(GroupBox1, controls::cpStopBits, 88);
  Combo5 = NewCombo(GroupBox1, controls::cpParity, 112);
  Combo6 = NewCombo(GroupBox1, controls::cpFlowControl, 136);

  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setGeometry(70, 184, 75, 25);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  Button2 = new QPushButton(QStringLiteral("Cancel"), this);
  Button2->setGeometry(150, 184, 75, 25);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

  // Each step links one neighbouring pair, so `previous` has to move along for the chain to run
  // from Combo1 to Cancel.
  QWidget* previous = Combo1;
  for (QWidget* next : {static_cast<QWidget*>(Combo2), static_cast<QWidget*>(Combo3),
                        static_cast<QWidget*>(Combo4), static_cast<QWidget*>(Combo5),
                        static_cast<QWidget*>(Combo6), static_cast<QWidget*>(Button1),
                        static_cast<QWidget*>(Button2)}) {
    setTabOrder(previous, next);
    previous = next;
  }
}

void TComSetupFrm::keyPressEvent(QKeyEvent* event) {
  // No button answers Escape, so it leaves the dialog open.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // QDialog's own handler would reject the dialog on a plain Escape.
    event->accept();
    return;
  }
  // Return and Enter go this way, and QDialog presses the default button for them.
  QDialog::keyPressEvent(event);
}

void TComSetupFrm::showEvent(QShowEvent* event) {
  // The selection below needs the line edit, which a combo has only while editable;
  // SetTakesTypedText in the constructor sees to that.
  QDialog::showEvent(event);
  // The port name stands selected, so typing a new one replaces it.
  Combo1->lineEdit()->selectAll();
}

}  // namespace setup
