/*
 * Shows a pop-up grid of at most 20 x 20 cells from which the user picks a size with the mouse.
 * Hovering lights every cell from the top-left to the one under the pointer. A left release on a
 * cell closes the pop-up and passes the callback the 1-based column and row counts. The inner
 * panel's painting and mouse events are handled through the event filter, and cell geometry comes
 * from one origin plus the pitch. ShowChooseGrid checks the arguments, keeps the pop-up on screen
 * near its anchor and shows it. The pop-up deletes itself once closed, whether through a choice,
 * Cancel or clicking away.
 */
#include "Printing/app/ChooseSizeU.h"

#include "platform/Exceptions.h"
#include "platform/WindowSystem.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int kMargin = 4;  // around the cells

}  // namespace

TfrmChooseSize::TfrmChooseSize(int Columns, int Pitch, int CellWidth, int CellHeight, int Rows,
                               TOnChooseSize OnChooseSize)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint),
      FColumns(Columns),
      FRows(Rows),
      FPitch(Pitch),
      FCellWidth(CellWidth),
      FCellHeight(CellHeight),
      FOnChooseSize(std::move(OnChooseSize)) {
  setObjectName(QStringLiteral("frmChooseSize"));
  // After any close the widget is deleted, so the pointer returned by ShowChooseGrid must not be
  // used afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(2);
  FShow = new QWidget(this);
  FShow->setObjectName(QStringLiteral("pnlShow"));
  FShow->setMouseTracking(true);
  FShow->installEventFilter(this);
  // The cells take columns x pitch (and rows x pitch) and one pixel; a cell
  // narrower than the pitch is centred in it.
  FShow->setFixedSize(2 * kMargin + Columns * Pitch + 1, 2 * kMargin + Rows * Pitch + 1);
  // A 14-pixel cell at a pitch of 20 is offset by (20 - 14) / 2 = 3, putting the first cell at x =
  // 4 + 3 = 7.
  FOrigin = QPoint(kMargin + (CellWidth < Pitch ? (Pitch - CellWidth) / 2 : 0),
                   kMargin + (CellHeight < Pitch ? (Pitch - CellHeight) / 2 : 0));
  FCancel = new QPushButton(QStringLiteral("Cancel"), this);
  FCancel->setObjectName(QStringLiteral("pnlCancel"));
  FCancel->setFlat(true);
  layout->addWidget(FShow);
  layout->addWidget(FCancel);
  connect(FCancel, &QPushButton::clicked, this, &QWidget::close);
}

QRect TfrmChooseSize::CellRect(int Column, int Row) const {
  // With origin (7, 7) and pitch 20, cell (2, 1) starts at (47, 27).
  return QRect(FOrigin.x() + Column * FPitch, FOrigin.y() + Row * FPitch, FCellWidth, FCellHeight);
}

// Points in the margins or in the gaps between cells match nothing and give (-1, -1); where cells
// are wider than the pitch they overlap, and the first match in column order wins.
QPoint TfrmChooseSize::CellAt(const QPoint& Pos) const {
  for (int i = 0; i < FColumns; ++i)
    for (int j = 0; j < FRows; ++j)
      if (CellRect(i, j).contains(Pos)) return QPoint(i, j);
  return QPoint(-1, -1);
}

bool TfrmChooseSize::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != FShow) return QWidget::eventFilter(Watched, Event);
  switch (Event->type()) {
    case QEvent::Paint: {
      QPainter p(FShow);
      p.fillRect(FShow->rect(), palette().window());
      p.setPen(Qt::black);
      for (int i = 0; i < FColumns; ++i)
        for (int j = 0; j < FRows; ++j) {
          // A cell is lit when it lies in the rectangle spanned from (0, 0) to the hovered cell.
          const bool lit = i <= FHovered.x() && j <= FHovered.y();
          p.setBrush(lit ? QColor(Qt::blue) : QColor(Qt::white));
          // Shrunk by one pixel so that the outline stays within CellWidth x CellHeight.
          p.drawRect(CellRect(i, j).adjusted(0, 0, -1, -1));
        }
      return true;
    }
    case QEvent::MouseMove: {
      const QPoint cell = CellAt(static_cast<QMouseEvent*>(Event)->position().toPoint());
      // Moving over a gap keeps the last hovered cell, so the highlight does not drop out between
      // cells.
      if (cell.x() >= 0 && cell != FHovered) {
        FHovered = cell;
        FShow->update();
      }
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(Event);
      const QPoint cell = CellAt(e->position().toPoint());
      // FChosen stops a second release from reporting again while the pop-up is closing.
      if (e->button() == Qt::LeftButton && cell.x() >= 0 && !FChosen) {
        FChosen = true;
        const auto callback = FOnChooseSize;
        close();
        // The callback runs after the pop-up is hidden; releasing on cell (2, 0) reports 3 columns
        // and 1 row.
        callback(this, cell.x() + 1, cell.y() + 1);
      }
      return true;
    }
    default: break;
  }
  return QWidget::eventFilter(Watched, Event);
}

bool TfrmChooseSize::event(QEvent* Event) {
  // Clicked away: closed without a choice.
  if (Event->type() == QEvent::WindowDeactivate && isVisible()) close();
  return QWidget::event(Event);
}

TfrmChooseSize* ShowChooseGrid(QWidget* Anchor, int Columns, int Pitch, int CellWidth, int CellHeight, int Rows,
                               TfrmChooseSize::TOnChooseSize OnChooseSize) {
  if (!OnChooseSize) throw EAssertionFailed(QStringLiteral("AOnChooseSize is required"));
  if (Columns < 1 || Columns > 20 || Rows < 1 || Rows > 20)
    throw EAssertionFailed(QStringLiteral("Max count should be in the range 1 -20"));
  auto* popup = new TfrmChooseSize(Columns, Pitch, CellWidth, CellHeight, Rows, std::move(OnChooseSize));
  popup->adjustSize();
  // By default the pop-up opens below the anchor's bottom-left corner; without an anchor it opens
  // at the mouse pointer.
  QPoint at = Anchor ? Anchor->mapToGlobal(QPoint(0, Anchor->height())) : QCursor::pos();
  QScreen* screen = QGuiApplication::screenAt(at);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) {
    // Up and left as far as needed to lie on the screen.
    const QRect area = screen->availableGeometry();
    // With the screen's right edge at 1919 and a 200-pixel pop-up, x = 1800 becomes 1720; the max
    // keeps the left edge on screen when the pop-up is wider than the screen.
    at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - popup->width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - popup->height())));
  }
  popup->move(at);
  if (Anchor && !WindowSystem::CanPlaceWindows()) {
    // The compositor opens a pop-up only beside a window of the program:
    // under the anchor, as far as it agrees.
    popup->winId();
    if (QWindow* own = popup->windowHandle()) own->setTransientParent(Anchor->window()->windowHandle());
  }
  popup->show();
  return popup;
}
