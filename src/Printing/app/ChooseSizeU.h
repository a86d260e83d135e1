#pragma once

// The drop-down grid: cells across and down from which the user picks a
// number of columns and rows with one click. The block from the first cell
// to the one under the mouse is painted blue.

#include <QPoint>
#include <QWidget>

#include <functional>

class QPushButton;

class TfrmChooseSize : public QWidget {
  Q_OBJECT

public:
  using TOnChooseSize = std::function<void(QObject* Sender, int Across, int Down)>;

  TfrmChooseSize(int Columns, int Pitch, int CellWidth, int CellHeight, int Rows, TOnChooseSize OnChooseSize);

  // The cell (column, row) under a point of the grid panel, or (-1, -1).
  QPoint CellAt(const QPoint& Pos) const;
  // The block painted: columns and rows up to the hovered cell, (-1, -1)
  // when none.
  QPoint Hovered() const { return FHovered; }
  QWidget* Cells() const { return FShow; }
  // The rectangle of cell (column, row) in the grid panel.
  QRect CellRect(int Column, int Row) const;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  bool event(QEvent* Event) override;

private:
  QWidget* FShow;
  QPushButton* FCancel;
  int FColumns, FRows, FPitch, FCellWidth, FCellHeight;
  QPoint FOrigin;
  QPoint FHovered{-1, -1};
  TOnChooseSize FOnChooseSize;
  bool FChosen = false;
};

// Opens the grid below Anchor (at the mouse pointer without one), kept on
// the screen. Columns and rows 1 to 20 ("Max count should be in the range
// 1 -20"); the callback is required ("AOnChooseSize is required"). The
// pop-up closes (and is freed) after a choice, on Cancel or when it loses
// the focus. Answers the pop-up.
TfrmChooseSize* ShowChooseGrid(QWidget* Anchor, int Columns, int Pitch, int CellWidth, int CellHeight, int Rows,
                               TfrmChooseSize::TOnChooseSize OnChooseSize);
