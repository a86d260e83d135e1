#pragma once

// The measurement unit chooser: one radio button per unit of the units
// table, the current unit selected, and the factor of the selected unit
// (document units, tenths of a millimetre, per displayed unit).

#include <QString>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QGroupBox;

class TfmeUnits : public QWidget {
  Q_OBJECT

public:
  using TOnChangeConversionFactor = std::function<void(QObject* Sender, int OldFactor, int NewFactor)>;

  explicit TfmeUnits(QWidget* Parent = nullptr);

  // Lists the units and selects the current one; the handler (may be empty)
  // hears of every change of factor made by choosing another unit.
  void Init(TOnChangeConversionFactor Handler);
  // The selected unit ("No units selected" when there is none) and its
  // abbreviation.
  QString UnitName() const;
  QString ShortUnitName() const;
  int ConversionFactor() const { return FFactor; }

  TOnChangeConversionFactor OnChangeConversionFactor;

private:
  void Chosen(int Index);

  QGroupBox* FGroup;
  QButtonGroup* FButtons;
  QStringList FUnits;
  int FFactor = 0;
};
