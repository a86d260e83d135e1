#pragma once

// The custom size dialog: a width and height shown in the user's unit, with
// the proportions kept on request and the pair saved as a named size.

#include <QDialog>

class QCheckBox;
class QLineEdit;
class TfmeUnits;

class TdlgCustomSize : public QDialog {
  Q_OBJECT

public:
  explicit TdlgCustomSize(QWidget* Parent = nullptr);

  // Width and height in document units (tenths of a millimetre). True when
  // confirmed with OK; the pair is then in Width and Height, saved as a
  // named size when "Save" was ticked.
  bool Edit(int& Width, int& Height, bool KeepAspect);

  TfmeUnits* Units() const { return FUnits; }
  QLineEdit* WidthEdit() const { return FWidth; }
  QLineEdit* HeightEdit() const { return FHeight; }

private:
  void UnitChanged(int OldFactor, int NewFactor);
  static double Value(const QLineEdit* Edit);
  static void SetValue(QLineEdit* Edit, double Value);

  QLineEdit* FWidth;
  QLineEdit* FHeight;
  TfmeUnits* FUnits;
  QCheckBox* FAspect;
  QCheckBox* FSave;
  double FAspectRatio = 0;
};

// The program's custom size dialog (made once and used again): see
// TdlgCustomSize::Edit. "Show dialogs sizes must be greater than 0" for a
// width or height below 1.
bool EditCustomSize(int& Width, int& Height, bool KeepAspect);
