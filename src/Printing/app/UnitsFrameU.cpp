/*
 * A group box of radio buttons, one per unit name of modShared's units table, in which each
 * button's id is the name's index in FUnits. Init rebuilds the buttons, checks the current unit
 * and takes its factor. Each click looks up the chosen unit's factor and reports a change to the
 * handler. UnitName reads the checked id back as a name.
 */
#include "Printing/app/UnitsFrameU.h"

#include "Printing/app/modSharedU.h"
#include "platform/Exceptions.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

TfmeUnits::TfmeUnits(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("fmeUnits"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FGroup = new QGroupBox(QStringLiteral("Measurement Units"), this);
  FGroup->setObjectName(QStringLiteral("rgUnits"));
  FGroup->setToolTip(QStringLiteral("Select prefered units"));
  // The layout belongs to FGroup and is reached later through FGroup->layout() when Init adds the
  // buttons.
  new QVBoxLayout(FGroup);
  layout->addWidget(FGroup);
  FButtons = new QButtonGroup(this);
  connect(FButtons, &QButtonGroup::idClicked, this, &TfmeUnits::Chosen);
}

void TfmeUnits::Init(TOnChangeConversionFactor Handler) {
  OnChangeConversionFactor = std::move(Handler);
  // Buttons from an earlier Init are removed and deleted, so a second call does not add a second
  // set.
  for (QAbstractButton* b : FButtons->buttons()) {
    FButtons->removeButton(b);
    delete b;
  }
  FUnits.clear();
  if (!modShared) return;
  modShared->ListUnits(FUnits);
  const QString current = modShared->GetCurrentUnits();
  for (int i = 0; i < FUnits.size(); ++i) {
    auto* b = new QRadioButton(FUnits[i], FGroup);
    b->setObjectName(QStringLiteral("rbUnit%1").arg(i));
    FGroup->layout()->addWidget(b);
    FButtons->addButton(b, i);
    // The name is matched without regard to case; when no name matches, no button is checked and
    // FFactor keeps its earlier value.
    if (FUnits[i].compare(current, Qt::CaseInsensitive) == 0) {
      b->setChecked(true);
      FFactor = modShared->GetUnitFactor(FUnits[i]);
    }
  }
}

void TfmeUnits::Chosen(int Index) {
  if (Index < 0 || Index >= FUnits.size() || !modShared) return;
  const int old = FFactor;
  // The factor is compared with the old one, so choosing a unit of the same factor raises no
  // event.
  FFactor = modShared->GetUnitFactor(FUnits[Index]);
  if (FFactor != old && OnChangeConversionFactor) OnChangeConversionFactor(this, old, FFactor);
}

QString TfmeUnits::UnitName() const {
  const int i = FButtons->checkedId();
  // checkedId() answers -1 while no button is checked, as after an Init that matched no unit.
  if (i < 0 || i >= FUnits.size()) throw EAssertionFailed(QStringLiteral("No units selected"));
  return FUnits[i];
}

QString TfmeUnits::ShortUnitName() const { return modShared ? modShared->GetShortUnits(UnitName()) : UnitName(); }
