#pragma once

// Two whole numbers, across and down, asked for in a small dialog.

#include <QDialog>
#include <QString>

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
