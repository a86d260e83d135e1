#include "Printing/app/ItemSizeDlgU.h"

#include "Printing/app/UnitsFrameU.h"
#include "Printing/app/modSharedU.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleValidator>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

TdlgCustomSize* GDialog = nullptr;

}  // namespace

TdlgCustomSize::TdlgCustomSize(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("dlgCustomSize"));
  setWindowTitle(QStringLiteral("Custom Size"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto edit = [this](const QString& Name) {
    auto* e = new QLineEdit(QStringLiteral("0.00"), this);
    e->setObjectName(Name);
    auto* v = new QDoubleValidator(0, 1e6, 2, e);
    v->setLocale(QLocale::c());
    v->setNotation(QDoubleValidator::StandardNotation);
    e->setValidator(v);
    return e;
  };
  FWidth = edit(QStringLiteral("aedtWidth"));
  FHeight = edit(QStringLiteral("aedtHeight"));
  form->addRow(QStringLiteral("Width"), FWidth);
  form->addRow(QStringLiteral("Height"), FHeight);
  layout->addLayout(form);
  FUnits = new TfmeUnits(this);
  FUnits->setObjectName(QStringLiteral("fmeUnits1"));
  layout->addWidget(FUnits);
  FAspect = new QCheckBox(QStringLiteral("Keep Aspect Ratio"), this);
  FAspect->setObjectName(QStringLiteral("cbxAspect"));
  FSave = new QCheckBox(QStringLiteral("Save"), this);
  FSave->setObjectName(QStringLiteral("cbsSaved"));
  layout->addWidget(FAspect);
  layout->addWidget(FSave);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  // The user's own changes keep the proportions (not the ones made here).
  connect(FWidth, &QLineEdit::textEdited, this, [this] {
    if (FAspect->isChecked() && FAspectRatio != 0) SetValue(FHeight, Value(FWidth) / FAspectRatio);
  });
  connect(FHeight, &QLineEdit::textEdited, this, [this] {
    if (FAspect->isChecked() && FAspectRatio != 0) SetValue(FWidth, Value(FHeight) * FAspectRatio);
  });
  connect(FAspect, &QCheckBox::clicked, this, [this](bool Checked) {
    if (Checked && FAspectRatio != 0) SetValue(FHeight, Value(FWidth) / FAspectRatio);
  });
  FUnits->Init([this](QObject*, int OldFactor, int NewFactor) { UnitChanged(OldFactor, NewFactor); });
}

double TdlgCustomSize::Value(const QLineEdit* Edit) {
  bool ok = false;
  const double v = QLocale::c().toDouble(Edit->text().trimmed(), &ok);
  return ok ? v : 0.0;
}

void TdlgCustomSize::SetValue(QLineEdit* Edit, double Value) {
  Edit->setText(QString::asprintf("%.2f", Value));
}

void TdlgCustomSize::UnitChanged(int OldFactor, int NewFactor) {
  if (OldFactor == 0 || NewFactor == 0 || OldFactor == NewFactor) return;
  const double f = static_cast<double>(OldFactor) / NewFactor;
  SetValue(FWidth, Value(FWidth) * f);
  SetValue(FHeight, Value(FHeight) * f);
}

bool TdlgCustomSize::Edit(int& Width, int& Height, bool KeepAspect) {
  if (Width < 1 || Height < 1) throw EAssertionFailed(QStringLiteral("Show dialogs sizes must be greater than 0"));
  FAspectRatio = static_cast<double>(Width) / Height;
  FAspect->setChecked(KeepAspect);
  FSave->setChecked(false);
  const int f = FUnits->ConversionFactor();
  if (f != 0) {
    SetValue(FWidth, static_cast<double>(Width) / f);
    SetValue(FHeight, static_cast<double>(Height) / f);
  }
  if (Dialogs::ShowModal(*this, QStringLiteral("%1 x %2").arg(FWidth->text(), FHeight->text())) != QDialog::Accepted)
    return false;
  const int factor = FUnits->ConversionFactor();
  Width = static_cast<int>(std::trunc(Value(FWidth) * factor));
  Height = static_cast<int>(std::trunc(Value(FHeight) * factor));
  if (FSave->isChecked() && modShared) {
    const QString unit = FUnits->ShortUnitName();
    QString name = QString::asprintf("%.2f", Value(FWidth)) + unit + QStringLiteral(" x ") +
                   QString::asprintf("%.2f", Value(FHeight)) + unit;
    if (Dialogs::InputQuery(QStringLiteral("Save Custom Size"), QStringLiteral("Save Custom Size as ..."), name))
      modShared->SaveUserSize(name, Width, Height);
  }
  return true;
}

bool EditCustomSize(int& Width, int& Height, bool KeepAspect) {
  if (!GDialog) {
    GDialog = new TdlgCustomSize;
    // Made once; gone with the application.
    qAddPostRoutine([] {
      delete GDialog;
      GDialog = nullptr;
    });
  }
  return GDialog->Edit(Width, Height, KeepAspect);
}
