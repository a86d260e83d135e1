#include "Printing/app/ChooseXY.h"

#include "platform/Dialogs.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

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
  layout->addWidget(buttons, 2, 0, 1, 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool ChooseXY(int& X, int& Y, const QString& XLabel, const QString& YLabel, const QString& Caption, int Max) {
  TdlgChooseXY dialog;
  dialog.setWindowTitle(Caption);
  dialog.lblX->setText(XLabel);
  dialog.lblY->setText(YLabel);
  dialog.sedtX->setMaximum(std::max(Max, 1));
  dialog.sedtY->setMaximum(std::max(Max, 1));
  dialog.sedtX->setValue(X);
  dialog.sedtY->setValue(Y);
  if (Dialogs::ShowModal(dialog, QStringLiteral("%1 %2, %3 %4").arg(XLabel).arg(X).arg(YLabel).arg(Y)) !=
      QDialog::Accepted)
    return false;
  X = dialog.sedtX->value();
  Y = dialog.sedtY->value();
  return true;
}
