/*
 * A dialog for a custom item width and height, typed in a chosen measurement unit and turned into
 * whole document units through the unit frame's conversion factor. Edit loads the current size,
 * runs the dialog modally until both values pass the range check, then optionally asks for a name
 * and saves the size through modShared. Keep Aspect Ratio links the two edits only for the user's
 * own typing, and a unit change rescales both values. EditCustomSize makes one dialog and keeps it
 * until the application's post routines run.
 */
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

// The shared dialog made by EditCustomSize.
TdlgCustomSize* GDialog = nullptr;

// The edits show hundredths of the unit; a size is taken from them exactly
// (the decimals typed times the unit's factor, the fraction of a document
// unit cut off), with no rounding error of a binary fraction.
qint64 MinHundredths(int Factor) { return (100LL * TdlgCustomSize::MinSize + Factor - 1) / Factor; }
// The minimum rounds up and the maximum rounds down, so any hundredths value between them
// converts, after truncation, to a size within MinSize and MaxSize.
qint64 MaxHundredths(int Factor) { return 100LL * TdlgCustomSize::MaxSize / Factor; }

QString HundredthsText(qint64 Hundredths) {
  // Example: 1234 gives "12.34" and 5 gives "0.05".
  return QStringLiteral("%1.%2").arg(Hundredths / 100).arg(Hundredths % 100, 2, 10, QLatin1Char('0'));
}

// The hundredths of an edit's text; false when it is no number, below 0 or
// beyond any size.
bool HundredthsOf(const QLineEdit* Edit, qint64& Result) {
  bool ok = false;
  // C locale, matching the validator and SetValue: the decimal separator is always a point.
  const double v = QLocale::c().toDouble(Edit->text().trimmed(), &ok);
  // The 1e12 cap keeps v times 100 well inside qint64 for llround.
  if (!ok || !std::isfinite(v) || v < 0 || v > 1e12) return false;
  // Rounding removes the binary error: "12.34" reads as about 1233.9999999 hundredths and becomes
  // 1234.
  Result = std::llround(v * 100);
  return true;
}

}  // namespace

TdlgCustomSize::TdlgCustomSize(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("dlgCustomSize"));
  setWindowTitle(QStringLiteral("Custom Size"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto edit = [this](const QString& Name) {
    // The validator allows only 0 to 1e6 with two decimals, in the C locale; the real range check
    // happens on OK in CheckedSize.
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
  FRange = new QLabel(this);
  FRange->setObjectName(QStringLiteral("lblRange"));
  form->addRow(QString(), FRange);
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
    // textEdited fires only for the user's typing, not for setText, so SetValue cannot start a
    // loop. FAspectRatio is width over height. Example: ratio 1.5 and width 30 give height 20.00.
    if (FAspect->isChecked() && FAspectRatio != 0) SetValue(FHeight, Value(FWidth) / FAspectRatio);
  });
  connect(FHeight, &QLineEdit::textEdited, this, [this] {
    if (FAspect->isChecked() && FAspectRatio != 0) SetValue(FWidth, Value(FHeight) * FAspectRatio);
  });
  // clicked also fires only for the user; checking the box sets the height from the width.
  connect(FAspect, &QCheckBox::clicked, this, [this](bool Checked) {
    if (Checked && FAspectRatio != 0) SetValue(FHeight, Value(FWidth) / FAspectRatio);
  });
  FUnits->Init([this](QObject*, int OldFactor, int NewFactor) { UnitChanged(OldFactor, NewFactor); });
  ShowRange();
}

// Unreadable text counts as 0.
double TdlgCustomSize::Value(const QLineEdit* Edit) {
  bool ok = false;
  const double v = QLocale::c().toDouble(Edit->text().trimmed(), &ok);
  return ok ? v : 0.0;
}

void TdlgCustomSize::SetValue(QLineEdit* Edit, double Value) {
  Edit->setText(QString::asprintf("%.2f", Value));
}

void TdlgCustomSize::UnitChanged(int OldFactor, int NewFactor) {
  ShowRange();
  // A factor below 1 (a unit the data file gives no number) converts nothing.
  if (OldFactor < 1 || NewFactor < 1 || OldFactor == NewFactor) return;
  // Values scale by the old factor over the new one. Example: from factor 100 to factor 254, 25.40
  // becomes 25.40 * 100 / 254 = 10.00.
  const double f = static_cast<double>(OldFactor) / NewFactor;
  SetValue(FWidth, Value(FWidth) * f);
  SetValue(FHeight, Value(FHeight) * f);
}

void TdlgCustomSize::ShowRange() {
  // With no usable factor the range label is left empty.
  const int f = FUnits->ConversionFactor();
  if (f < 1) {
    FRange->clear();
    return;
  }
  FRange->setText(QStringLiteral("From %1 to %2 %3")
                      .arg(HundredthsText(MinHundredths(f)), HundredthsText(MaxHundredths(f)), FUnits->ShortUnitName()));
}

bool TdlgCustomSize::CheckedSize(QLineEdit* Edit, const QString& What, int& Size) {
  const int f = FUnits->ConversionFactor();
  QString message;
  qint64 h = 0;
  if (f < 1) {
    // No unit chosen, or one the data file gives no factor.
    message = QStringLiteral("Choose a measurement unit for the size.");
  } else if (!HundredthsOf(Edit, h) || h < MinHundredths(f) || h > MaxHundredths(f)) {
    message = QStringLiteral("%1 must be a number from %2 to %3 %4.")
                  .arg(What, HundredthsText(MinHundredths(f)), HundredthsText(MaxHundredths(f)), FUnits->ShortUnitName());
  } else {
    // Integer arithmetic, with the fraction of a document unit cut off. Example: factor 254 and
    // "10.00" give 1000 * 254 / 100 = 2540.
    Size = static_cast<int>(h * f / 100);
    return true;
  }
  // The failing edit gets focus with its text selected. Because CheckSizes tests the width first,
  // a bad width stops the height from being checked.
  Dialogs::MessageDlg(message, mtError, mbOK);
  Edit->setFocus();
  Edit->selectAll();
  return false;
}

bool TdlgCustomSize::CheckSizes(int& Width, int& Height) {
  return CheckedSize(FWidth, QStringLiteral("Width"), Width) && CheckedSize(FHeight, QStringLiteral("Height"), Height);
}

void TdlgCustomSize::accept() {
  int w = 0, h = 0;
  // The dialog closes only when both sizes pass; otherwise it stays open after the message.
  if (CheckSizes(w, h)) QDialog::accept();
}

bool TdlgCustomSize::Edit(int& Width, int& Height, bool KeepAspect) {
  // Sizes below 1 throw before anything changes; this also keeps the height from being a zero
  // divisor.
  if (Width < 1 || Height < 1) throw EAssertionFailed(QStringLiteral("Show dialogs sizes must be greater than 0"));
  // The ratio comes from the incoming size and stays fixed while the dialog is open.
  FAspectRatio = static_cast<double>(Width) / Height;
  FAspect->setChecked(KeepAspect);
  FSave->setChecked(false);
  const int f = FUnits->ConversionFactor();
  // Without a usable factor the edits keep their previous text.
  if (f > 0) {
    SetValue(FWidth, static_cast<double>(Width) / f);
    SetValue(FHeight, static_cast<double>(Height) / f);
  }
  ShowRange();
  // OK checks the sizes (accept); one answered otherwise is checked here and
  // the dialog shown again.
  int w = 0, h = 0;
  // The title shows the values on entry. Any result other than Accepted returns false and leaves
  // Width and Height as they were; an accepted dialog whose sizes fail the check is shown again.
  do {
    if (Dialogs::ShowModal(*this, QStringLiteral("%1 x %2").arg(FWidth->text(), FHeight->text())) != QDialog::Accepted)
      return false;
  } while (!CheckSizes(w, h));
  Width = w;
  Height = h;
  // The document-unit sizes are saved, while the offered name is built from the values shown.
  SaveSize(Width, Height);
  return true;
}

void TdlgCustomSize::SaveSize(int Width, int Height) {
  // Nothing happens when Save is unchecked or modShared is null.
  if (!FSave->isChecked() || !modShared) return;
  const QString unit = FUnits->ShortUnitName();
  // Example: 10.00 by 15.00 in a unit whose short name is mm gives "10.00mm x 15.00mm".
  QString name = QString::asprintf("%.2f", Value(FWidth)) + unit + QStringLiteral(" x ") +
                 QString::asprintf("%.2f", Value(FHeight)) + unit;
  // A name the settings cannot keep is refused and asked again; declining
  // leaves the size unsaved (but taken).
  while (Dialogs::InputQuery(QStringLiteral("Save Custom Size"), QStringLiteral("Save Custom Size as ..."), name)) {
    // The user's text stays in name, so the prompt returns with it for correction.
    if (!IsSettingName(name)) {
      Dialogs::MessageDlg(SettingNameRule(name.trimmed()), mtError, mbOK);
      continue;
    }
    // A failed save is reported, but Edit still returns true with the size taken.
    try {
      modShared->SaveUserSize(name.trimmed(), Width, Height);
    } catch (const Exception& e) {
      Dialogs::MessageDlg(QStringLiteral("The size was not saved: %1").arg(e.Message()), mtError, mbOK);
    }
    return;
  }
}

bool EditCustomSize(int& Width, int& Height, bool KeepAspect) {
  // Made on first use; qAddPostRoutine deletes it when the application object is destroyed and
  // clears the pointer.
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
