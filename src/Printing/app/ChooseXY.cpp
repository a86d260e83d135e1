/*
 * Builds the dialogs that ask for a count across and down, and, for poster pages, an overlap strip
 * and cut marks. ChooseXY and ChooseSheets each make their dialog on the stack and load it from
 * the caller's values. Each shows it modally through Dialogs::ShowModal with a one-line summary of
 * those values, and writes results back only when it is accepted. TdlgChooseSheets adds rows 2 and
 * 3 to the base grid and enables its extra controls only while the page has more than one sheet.
 * The overlap is kept in tenths of a millimetre and shown in millimetres.
 */
#include "Printing/app/ChooseXY.h"

#include "platform/Dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

TdlgChooseXY::TdlgChooseXY(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("dlgChooseXY"));
  auto* layout = new QGridLayout(this);
  lblX = new QLabel(this);
  lblX->setObjectName(QStringLiteral("lblX"));
  lblY = new QLabel(this);
  lblY->setObjectName(QStringLiteral("lblY"));
  sedtX = new QSpinBox(this);
  sedtX->setObjectName(QStringLiteral("sedtX"));
  sedtY = new QSpinBox(this);
  sedtY->setObjectName(QStringLiteral("sedtY"));
  // A minimum of 1 keeps a zero or negative count from being entered.
  sedtX->setMinimum(1);
  sedtY->setMinimum(1);
  lblX->setBuddy(sedtX);
  lblY->setBuddy(sedtY);
  layout->addWidget(lblX, 0, 0);
  layout->addWidget(sedtX, 0, 1);
  layout->addWidget(lblY, 1, 0);
  layout->addWidget(sedtY, 1, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
  // Row 9 keeps the buttons below rows 2 and 3, which TdlgChooseSheets fills.
  layout->addWidget(buttons, 9, 0, 1, 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool ChooseXY(int& X, int& Y, const QString& XLabel, const QString& YLabel, const QString& Caption, int Max) {
  TdlgChooseXY dialog;
  dialog.setWindowTitle(Caption);
  dialog.lblX->setText(XLabel);
  dialog.lblY->setText(YLabel);
  // Max below 1 is raised to 1 so the maximum never falls under the minimum. The maximum is set
  // before the value because setValue clamps to the range: with QSpinBox's default maximum of 99,
  // X = 150 would become 99.
  dialog.sedtX->setMaximum(std::max(Max, 1));
  dialog.sedtY->setMaximum(std::max(Max, 1));
  dialog.sedtX->setValue(X);
  dialog.sedtY->setValue(Y);
  // The summary reads, for example, "Across 3, Down 2" with the values passed in, not the edited
  // ones.
  if (Dialogs::ShowModal(dialog, QStringLiteral("%1 %2, %3 %4").arg(XLabel).arg(X).arg(YLabel).arg(Y)) !=
      QDialog::Accepted)
    return false;
  X = dialog.sedtX->value();
  Y = dialog.sedtY->value();
  return true;
}

QDoubleSpinBox* NewOverlapEdit(QWidget* Parent, int MaxOverlap) {
  auto* edit = new QDoubleSpinBox(Parent);
  edit->setObjectName(QStringLiteral("sedtOverlap"));
  // A tenth of a millimetre is the document's unit.
  edit->setDecimals(1);
  edit->setSingleStep(1);
  // Units become millimetres: MaxOverlap 25 gives 0 to 2.5 mm, and a negative MaxOverlap gives 0
  // to 0.
  edit->setRange(0, std::max(MaxOverlap, 0) / 10.0);
  edit->setSuffix(QStringLiteral(" mm"));
  edit->setToolTip(QStringLiteral("A strip printed on both neighbouring sheets, to glue them together"));
  return edit;
}

QCheckBox* NewCutMarksBox(QWidget* Parent) {
  auto* box = new QCheckBox(QStringLiteral("Print cut marks"), Parent);
  box->setObjectName(QStringLiteral("cbxCutMarks"));
  box->setChecked(true);
  box->setToolTip(QStringLiteral("Marks where each sheet is cut and where its neighbour is laid on"));
  return box;
}

TdlgChooseSheets::TdlgChooseSheets(QWidget* Parent) : TdlgChooseXY(Parent) {
  setObjectName(QStringLiteral("dlgChooseSheets"));
  auto* layout = static_cast<QGridLayout*>(this->layout());
  lblOverlap = new QLabel(QStringLiteral("Overlap"), this);
  lblOverlap->setObjectName(QStringLiteral("lblOverlap"));
  // Range 0 to 0 for now; ChooseSheets sets the real range before loading a value.
  sedtOverlap = NewOverlapEdit(this, 0);
  lblOverlap->setBuddy(sedtOverlap);
  cbxCutMarks = NewCutMarksBox(this);
  layout->addWidget(lblOverlap, 2, 0);
  layout->addWidget(sedtOverlap, 2, 1);
  layout->addWidget(cbxCutMarks, 3, 0, 1, 2);
  connect(sedtX, &QSpinBox::valueChanged, this, [this] { UpdatePosterControls(); });
  connect(sedtY, &QSpinBox::valueChanged, this, [this] { UpdatePosterControls(); });
  // valueChanged fires only on a change, so the enabled state for the starting values is set here
  // once.
  UpdatePosterControls();
}

void TdlgChooseSheets::UpdatePosterControls() {
  // A single sheet has no neighbours.
  const bool poster = sedtX->value() * sedtY->value() > 1;
  lblOverlap->setEnabled(poster);
  sedtOverlap->setEnabled(poster);
  cbxCutMarks->setEnabled(poster);
}

bool ChooseSheets(TSheetsChoice& Choice, const QString& Caption, int Max, int MaxOverlap) {
  TdlgChooseSheets dialog;
  dialog.setWindowTitle(Caption);
  dialog.lblX->setText(QStringLiteral("Across"));
  dialog.lblY->setText(QStringLiteral("Down"));
  dialog.sedtX->setMaximum(std::max(Max, 1));
  dialog.sedtY->setMaximum(std::max(Max, 1));
  dialog.sedtX->setValue(Choice.Across);
  dialog.sedtY->setValue(Choice.Down);
  // Set before the value, or the value would be clamped to the 0 to 0 range from the constructor.
  dialog.sedtOverlap->setRange(0, std::max(MaxOverlap, 0) / 10.0);
  dialog.sedtOverlap->setValue(Choice.Overlap / 10.0);
  dialog.cbxCutMarks->setChecked(Choice.CutMarks);
  const QString summary = QStringLiteral("Across %1, Down %2, Overlap %3 mm, Cut marks %4")
                              .arg(Choice.Across)
                              .arg(Choice.Down)
                              .arg(Choice.Overlap / 10.0)
                              .arg(Choice.CutMarks ? QStringLiteral("on") : QStringLiteral("off"));
  if (Dialogs::ShowModal(dialog, summary) != QDialog::Accepted) return false;
  Choice.Across = dialog.sedtX->value();
  Choice.Down = dialog.sedtY->value();
  // Rounding rather than truncating: 2.3 mm times 10 may come out just under 23 as a double, and
  // lround still gives 23 units.
  Choice.Overlap = static_cast<int>(std::lround(dialog.sedtOverlap->value() * 10));
  Choice.CutMarks = dialog.cbxCutMarks->isChecked();
  return true;
}
