#pragma once

// Two whole numbers, across and down, asked for in a small dialog.

#include <QDialog>
#include <QString>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;

class TdlgChooseXY : public QDialog {
  Q_OBJECT

public:
  explicit TdlgChooseXY(QWidget* Parent = nullptr);

  QSpinBox* sedtX;
  QSpinBox* sedtY;
  QLabel* lblX;
  QLabel* lblY;
};

// Across and down start at the values given, each from 1 to Max; true on OK,
// the values are then those chosen.
bool ChooseXY(int& X, int& Y, const QString& XLabel, const QString& YLabel, const QString& Caption, int Max);

// The sheets of a poster page: across and down as in TdlgChooseXY, and for
// a page of more than one sheet the strip neighbouring sheets both print
// (shown in millimetres) and whether the sheets get cut marks.
class TdlgChooseSheets : public TdlgChooseXY {
  Q_OBJECT

public:
  explicit TdlgChooseSheets(QWidget* Parent = nullptr);

  QLabel* lblOverlap;
  QDoubleSpinBox* sedtOverlap;
  QCheckBox* cbxCutMarks;

private:
  void UpdatePosterControls();
};

// The controls of a poster's overlap (millimetres to one decimal, 0 to
// MaxOverlap units) and cut marks, named sedtOverlap and cbxCutMarks.
QDoubleSpinBox* NewOverlapEdit(QWidget* Parent, int MaxOverlap);
QCheckBox* NewCutMarksBox(QWidget* Parent);

struct TSheetsChoice {
  int Across = 1;
  int Down = 1;
  int Overlap = 0;  // units (tenths of a millimetre)
  bool CutMarks = true;
};

// Across and down from 1 to Max, the overlap from 0 to MaxOverlap units;
// true on OK, Choice then holds what was chosen.
bool ChooseSheets(TSheetsChoice& Choice, const QString& Caption, int Max, int MaxOverlap);
