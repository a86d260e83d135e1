#pragma once

// The custom size dialog: a width and height shown in the user's unit, with
// the proportions kept on request and the pair saved as a named size.

#include "platform/IniFile.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class TfmeUnits;

class TdlgCustomSize : public QDialog {
  Q_OBJECT

public:
  // The sizes the dialog gives, in document units: from one unit (a tenth of
  // a millimetre) to ten metres. Far beyond any paper, and small enough that
  // no page, printer or screen geometry computed from it overflows.
  static constexpr int MinSize = 1;
  static constexpr int MaxSize = 100000;

  explicit TdlgCustomSize(QWidget* Parent = nullptr);

  // Width and height in document units (tenths of a millimetre). True when
  // confirmed with OK; the pair is then in Width and Height, saved as a
  // named size when "Save" was ticked. A size that was confirmed is given
  // back even when it could not be saved.
  bool Edit(int& Width, int& Height, bool KeepAspect);

  // OK takes the values only when both lie in the range of the unit shown;
  // otherwise a message tells the range and the dialog stays open.
  void accept() override;

  TfmeUnits* Units() const { return FUnits; }
  QLineEdit* WidthEdit() const { return FWidth; }
  QLineEdit* HeightEdit() const { return FHeight; }

private:
  void UnitChanged(int OldFactor, int NewFactor);
  void ShowRange();
  // The edit's value in document units; false (and the message shown, the
  // edit given the focus) when it is no number of the range.
  bool CheckedSize(QLineEdit* Edit, const QString& What, int& Size);
  bool CheckSizes(int& Width, int& Height);
  void SaveSize(int Width, int Height);
  static double Value(const QLineEdit* Edit);
  static void SetValue(QLineEdit* Edit, double Value);

  QLineEdit* FWidth;
  QLineEdit* FHeight;
  QLabel* FRange;
  TfmeUnits* FUnits;
  QCheckBox* FAspect;
  QCheckBox* FSave;
  double FAspectRatio = 0;
};

// The program's custom size dialog (made once and used again): see
// TdlgCustomSize::Edit. "Show dialogs sizes must be greater than 0" for a
// width or height below 1.
bool EditCustomSize(int& Width, int& Height, bool KeepAspect);

// The names of the user's sizes follow the settings file's rule for names
// (IsSettingName, platform/IniFile.h).
