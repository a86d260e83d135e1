/*
 * Implements the sizing frame and its nine handle widgets. The handles sit beside the frame in its
 * parent and pass their presses on to the frame. A press on a handle, or on the frame when
 * roAlwaysDrag and roCanMove are both set, calls BeginSizing. Each move then calls TrackSizing,
 * and the release calls EndSizing; a right press or a double click goes through CancelSizing
 * instead. During a drag the frame paints nothing, and the rectangle shows either as an inverting
 * band in the nearest window or print preview ancestor, or on the control itself when it is sized
 * live. The Orig and Cur edge fields carry the drag from the press to the release.
 */
#include "Printing/document/ResizerU.h"

#include "Printing/document/PrintPreviewU.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

// The rectangle a pen of that width outlines inside a box of w x h pixels:
// inset by half the pen, so that a wide pen stays inside the box.
QRectF OutlineRect(int PenWidth, int W, int H) {
  // Example: a 3-pixel pen in a 65 x 65 box gives inset 1 and w 63, so the rectangle is (1.5, 1.5,
  // 62, 62), and its lines cover pixels 0..2 and 62..64.
  const int inset = PenWidth / 2;
  // Pens of width 0 and 1 both give (0.5, 0.5, W - 1, H - 1): a line through the pixel centres of
  // the outermost rows and columns.
  const int w = W - PenWidth + (PenWidth != 0 ? 1 : 0);
  const int h = H - PenWidth + (PenWidth != 0 ? 1 : 0);
  // The pixels inset .. inset + w - 1 carry the line of a one-pixel pen.
  return QRectF(inset + 0.5, inset + 0.5, w - 1, h - 1);
}

// The pen with square corners: a line a device pixel or more wide (on a
// dense screen) would otherwise have its outer corner pixels cut off.
QPen SquareCornered(QPen Pen) {
  Pen.setJoinStyle(Qt::MiterJoin);
  return Pen;
}

qint64 SteadyMilliseconds() {
  using namespace std::chrono;
  // Steady time, not wall time, so a change of the system clock cannot stretch or cut short the
  // one-second guard after a cancel.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Qt::CursorShape HandleCursor(THandlePosition Position) {
  static const Qt::CursorShape shapes[9] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                            Qt::SizeHorCursor,   Qt::SizeAllCursor, Qt::SizeHorCursor,
                                            Qt::SizeBDiagCursor, Qt::SizeVerCursor, Qt::SizeFDiagCursor};
  // Position must be 0..8; the table follows the row-by-row handle grid.
  return shapes[Position];
}

}  // namespace

// The outline shown during a drag: drawn over whatever lies below it with
// an inverting pen, so it shows on any picture. It takes no mouse input.
class TResizerBand : public QWidget {
public:
  explicit TResizerBand(QWidget* AParent) : QWidget(AParent) {
    // The band is raised above everything in its target, so it must let mouse events through to
    // the widgets below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("ResizerBand"));
  }
  QPen Pen;
  QBrush Brush;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter canvas(this);
    // NOT (source XOR destination): with the default black pen each pixel under the line is
    // inverted, so the outline stands out on any background.
    canvas.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
    canvas.setPen(Pen);
    canvas.setBrush(Brush);
    canvas.drawRect(OutlineRect(Pen.width(), width(), height()));
  }
};

// --- TResizerHandle ------------------------------------------------------------
//
// The mouse handlers of the handles and the frame keep errors to themselves
// (shown in a message box): Qt's event delivery must never be unwound.

TResizerHandle::TResizerHandle(TResizer* AResizer, THandlePosition APosition)
    : QWidget(AResizer->parentWidget()), FResizer(AResizer), FPosition(APosition), FPen(AResizer->Pen()) {
  setObjectName(QStringLiteral("ResizerHandle%1").arg(APosition));
  setAttribute(Qt::WA_NoSystemBackground);
  // Sizing handles get their cursors from the frame's UpdateCursors; the centre handle always
  // shows the move cursor.
  if (APosition == hpMove) setCursor(Qt::SizeAllCursor);
  // Starts hidden; the frame's UpdateHandles decides when it shows.
  hide();
}

bool TResizerHandle::HandleEnabled() const {
  return FResizer->Options().testFlag(FPosition == hpMove ? roCanMove : roCanResize);
}

bool TResizerHandle::Drawn() const {
  // With roAlwaysDrag the frame itself moves, so the centre handle is never drawn, even with
  // roAlwaysShowHandles.
  if (FPosition == hpMove && FResizer->Options().testFlag(roAlwaysDrag)) return false;
  return HandleEnabled() || FResizer->Options().testFlag(roAlwaysShowHandles);
}

void TResizerHandle::paintEvent(QPaintEvent*) {
  // While the frame hides for a drag, the handle widgets stay shown but paint nothing.
  if (FResizer->isHidden() || FResizer->HiddenForSizing() || !Drawn()) return;
  QPainter canvas(this);
  QBrush fill = FResizer->HandleBrush();
  // The brush keeps its style and only takes the colour of the handle's state.
  fill.setColor(HandleEnabled() ? FResizer->HandleEnabledColor() : FResizer->HandleDisabledColor());
  canvas.setPen(SquareCornered(FPen));
  canvas.setBrush(fill);
  canvas.drawRect(OutlineRect(1, width(), height()));
}

void TResizerHandle::mousePressEvent(QMouseEvent* Event) {
  // Each press clears the flag, so only the context menu that follows a cancelling right press is
  // swallowed.
  FResizer->FSkipContextMenu = false;
  if (Event->button() == Qt::RightButton) {
    if (FResizer->Sizing()) CallGuarded([&] { FResizer->CancelByRightPress(); });
    return;
  }
  if (Event->button() != Qt::LeftButton) return;
  // A disabled handle, though drawn, neither moves nor sizes.
  if (!HandleEnabled()) return;
  FStartedDrag = false;
  const QPoint at = Event->position().toPoint();
  CallGuarded([&] { FResizer->BeginSizing(FPosition, at.x(), at.y()); });
  // Set only if the drag really began. The cancel guard, OnBeginSizing or a failing DrawBand can
  // refuse it, and then this handle ignores its moves.
  FStartedDrag = FResizer->Sizing();
}

void TResizerHandle::mouseMoveEvent(QMouseEvent* Event) {
  // Only the handle whose press started the drag tracks it; Qt keeps sending it the moves because
  // the press grabbed the mouse.
  if (!FStartedDrag || !FResizer->Sizing()) return;
  const QPoint at = Event->position().toPoint();
  CallGuarded([&] { FResizer->TrackSizing(FPosition, at.x(), at.y()); });
}

void TResizerHandle::mouseReleaseEvent(QMouseEvent*) {
  FStartedDrag = false;
  // EndSizing returns at once when no drag runs, so a release after a refused press does nothing.
  CallGuarded([&] { FResizer->EndSizing(); });
}

void TResizerHandle::contextMenuEvent(QContextMenuEvent* Event) {
  if (FResizer->FSkipContextMenu) {
    FResizer->FSkipContextMenu = false;
    return;
  }
  // An ignored event goes on to the parent. This happens when no menu is set or a drag runs.
  if (!FResizer->ShowPopupMenu(Event->globalPos())) Event->ignore();
}

// --- TResizer ------------------------------------------------------------------

TResizer::TResizer(QObject* AOwner, QWidget* AParent)
    : QWidget(AParent), TComponent(this, AOwner), FPen(Qt::black, 1), FBrush(Qt::NoBrush),
      FHandleBrush(FPen.color()) {
  TickSource = SteadyMilliseconds;
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(0, 0, 65, 65);
  // The handles must exist before the three calls below, which skip null entries.
  for (THandlePosition i = 0; i < 9; ++i) FHandles[i] = new TResizerHandle(this, i);
  UpdateCursors();
  PlaceHandles();
  UpdateHandles();
}

TResizer::~TResizer() {
  BeforeDestruction();
  // The handles and the band are children of other widgets, not of the frame, so the frame deletes
  // them itself. A cleared QPointer gives nullptr, which delete ignores.
  for (auto& handle : FHandles) delete handle.data();
  delete FBand.data();
}

void TResizer::SetPen(const QPen& Value) {
  FPen = Value;
  for (auto& handle : FHandles)
    if (handle) {
      // Each handle keeps its own copy of the pen, so a new pen is pushed to every handle.
      handle->SetPen(FPen);
      handle->update();
    }
  update();
}

void TResizer::SetBrush(const QBrush& Value) {
  FBrush = Value;
  update();
}

void TResizer::SetHandleBrush(const QBrush& Value) {
  FHandleBrush = Value;
  UpdateHandles();
}

void TResizer::SetHandleEnabledColor(const QColor& Value) {
  FHandleEnabledColor = Value;
  UpdateHandles();
}

void TResizer::SetHandleDisabledColor(const QColor& Value) {
  FHandleDisabledColor = Value;
  UpdateHandles();
}

void TResizer::SetHandleSize(int Value) {
  if (Value <= 0 || Value == FHandleSize) return;
  FHandleSize = Value;
  PlaceHandles();
}

void TResizer::SetKeepAspectRatio(bool Value) {
  FKeepAspectRatio = Value;
  // Example: a 120 x 60 frame gives ratio 2. A ratio already set is kept, and a frame of zero
  // height gets none.
  if (Value && FAspectRatio == 0 && height() != 0) FAspectRatio = static_cast<float>(width()) / height();
}

void TResizer::SetResizeControl(QWidget* Value) {
  // Stops removal notices from the old component, unless the same one is set again.
  if (FResizeComponent && FResizeComponent->Self() != Value) RemoveFreeNotification(FResizeComponent);
  FResizeControl = Value;
  // A control that is not a TComponent gets no removal notice, but the QPointer still goes null
  // when the control is destroyed.
  FResizeComponent = dynamic_cast<TComponent*>(Value);
  if (Value) {
    show();
    if (FResizeComponent) FreeNotification(FResizeComponent);
    FitToControl();
    // Raising after FitToControl keeps the control below the frame and its handles.
    BringAllToFront();
  } else {
    hide();
  }
}

void TResizer::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent && AComponent == FResizeComponent) {
    FResizeComponent = nullptr;
    FResizeControl = nullptr;
    if (!IsDestroying()) hide();
  }
}

void TResizer::FitToControl() {
  QWidget* control = FResizeControl;
  if (!control) return;
  const QRect r = control->geometry();
  SetBounds(r.x(), r.y(), r.width(), r.height());
  // A control of zero height gets ratio 1 instead of a division by zero; 200 x 50 gives 4.
  FAspectRatio = r.height() != 0 ? static_cast<float>(r.width()) / r.height() : 1.0f;
  setVisible(!control->isHidden());
}

void TResizer::BringAllToFront() {
  if (FResizeControl) FResizeControl->raise();
  raise();
  for (auto& handle : FHandles)
    if (handle) handle->raise();
}

void TResizer::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Negative sizes become 0.
  setGeometry(ALeft, ATop, std::max(AWidth, 0), std::max(AHeight, 0));
  PlaceHandles();
}

void TResizer::setVisible(bool Visible) {
  QWidget::setVisible(Visible);
  // The handles are siblings, not children, so Qt does not show or hide them with the frame; this
  // keeps them in step.
  UpdateHandles();
}

void TResizer::SetOptions(TResizerOptions Value) {
  if (Value == FOptions) return;
  FOptions = Value;
  UpdateCursors();
  UpdateHandles();
}

void TResizer::UpdateCursors() {
  // The frame shows the four-way arrow while a press on it moves.
  const bool drags = FOptions.testFlag(roAlwaysDrag) && FOptions.testFlag(roCanMove);
  // Only the default arrow, or the move cursor set here, is changed; any other cursor set on the
  // frame stays.
  const Qt::CursorShape shape = testAttribute(Qt::WA_SetCursor) ? cursor().shape() : Qt::ArrowCursor;
  if (drags && shape == Qt::ArrowCursor)
    setCursor(Qt::SizeAllCursor);
  else if (!drags && shape == Qt::SizeAllCursor)
    unsetCursor();
  for (THandlePosition i = 0; i < 9; ++i) {
    if (i == hpMove || !FHandles[i]) continue;
    if (FOptions.testFlag(roCanResize))
      FHandles[i]->setCursor(HandleCursor(i));
    else
      FHandles[i]->unsetCursor();
  }
}

void TResizer::PlaceHandles() {
  const int h = FHandleSize / 2;
  // Example: size 5 (h 2) and a frame at x 10, width 65 give columns 8, 40 and 72. The right
  // handles then centre on pixel 74, the frame's last column.
  const int xs[3] = {x() - h, x() + width() / 2 - h, x() + width() - h - 1};
  const int ys[3] = {y() - h, y() + height() / 2 - h, y() + height() - h - 1};
  for (THandlePosition i = 0; i < 9; ++i)
    if (FHandles[i]) FHandles[i]->setGeometry(xs[i % 3], ys[i / 3], FHandleSize, FHandleSize);
}

void TResizer::UpdateHandles() {
  // A frame not yet shown in a parent that is not shown yet counts as shown:
  // its handles come up with it.
  const bool explicitlyHidden = isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide);
  for (auto& handle : FHandles) {
    if (!handle) continue;
    // A handle without a parent would show as a top-level window, so it stays hidden.
    const bool shown = !explicitlyHidden && handle->parentWidget() && handle->Drawn();
    // Visibility is set only when it changes. A repaint is requested every time, since colours or
    // options may have changed.
    if (shown != !handle->isHidden()) handle->setVisible(shown);
    handle->update();
  }
}

void TResizer::moveEvent(QMoveEvent* Event) {
  QWidget::moveEvent(Event);
  // The handles sit in the parent, so every move of the frame must move them too.
  PlaceHandles();
}

void TResizer::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  PlaceHandles();
}

void TResizer::changeEvent(QEvent* Event) {
  QWidget::changeEvent(Event);
  if (Event->type() != QEvent::ParentChange) return;
  // The handles live in the frame's parent.
  for (auto& handle : FHandles)
    if (handle && handle->parentWidget() != parentWidget()) handle->setParent(parentWidget());
  PlaceHandles();
  UpdateHandles();
  // Siblings in the new parent may cover the frame, so the stacking is done again.
  BringAllToFront();
}

void TResizer::paintEvent(QPaintEvent*) {
  if (FHiddenForSizing) return;
  QPainter canvas(this);
  canvas.setPen(SquareCornered(FPen));
  canvas.setBrush(FBrush);
  canvas.drawRect(OutlineRect(FPen.width(), width(), height()));
}

void TResizer::mousePressEvent(QMouseEvent* Event) {
  FSkipContextMenu = false;
  if (Event->button() == Qt::RightButton) {
    if (FSizing) CallGuarded([&] { CancelByRightPress(); });
    else Event->ignore();
    return;
  }
  if (Event->button() == Qt::LeftButton && FOptions.testFlag(roAlwaysDrag) && FOptions.testFlag(roCanMove)) {
    const QPoint at = Event->position().toPoint();
    FFrameStartedDrag = false;
    CallGuarded([&] { BeginSizing(hpMove, at.x(), at.y()); });
    FFrameStartedDrag = FSizing;
    return;
  }
  // Any other press goes on to the parent widget.
  Event->ignore();
}

void TResizer::mouseMoveEvent(QMouseEvent* Event) {
  if (!FFrameStartedDrag || !FSizing) return;
  const QPoint at = Event->position().toPoint();
  CallGuarded([&] { TrackSizing(hpMove, at.x(), at.y()); });
}

void TResizer::mouseReleaseEvent(QMouseEvent*) {
  FFrameStartedDrag = false;
  CallGuarded([&] { EndSizing(); });
}

void TResizer::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) {
    // A non-left double click acts as a single press, so a right double click can still cancel a
    // drag.
    mousePressEvent(Event);
    return;
  }
  // The first click of the double click may have started a drag.
  FFrameStartedDrag = false;
  if (OnDblClick) CallGuarded([&] { OnDblClick(this); });
  // The cancel also starts the one-second guard, so a press right after a double click starts no
  // drag.
  CallGuarded([&] { CancelSizing(); });
}

void TResizer::contextMenuEvent(QContextMenuEvent* Event) {
  if (FSkipContextMenu) {
    FSkipContextMenu = false;
    return;
  }
  if (!ShowPopupMenu(Event->globalPos())) Event->ignore();
}

bool TResizer::ShowPopupMenu(const QPoint& GlobalPos) {
  if (!FPopupMenu || FSizing) return false;
  FPopupMenu->popup(GlobalPos);
  return true;
}

void TResizer::CancelByRightPress() {
  // Set before cancelling, so that the context menu event Qt sends after this right press is
  // swallowed.
  FSkipContextMenu = true;
  CancelSizing();
}

// Live sizing needs a control; without one the outline shows even when the option is on.
bool TResizer::SizingLive() const { return FOptions.testFlag(roRedrawControlWhileSizing) && FResizeControl; }

void TResizer::BeginSizing(THandlePosition Position, int X, int Y) {
  // A cancel keeps new drags away for a second: the button that cancelled
  // may come down again at once.
  if (FCancelled) {
    const qint64 since = TickSource() - FLastCancelTick;
    // Example: a cancel at tick 5000 refuses presses up to tick 5999 and allows one at 6000. A
    // negative difference, from a clock that went back, does not block.
    if (since >= 0 && since <= 999) return;
  }
  if (OnBeginSizing) {
    bool cancel = false;
    OnBeginSizing(this, FResizeControl, Position, X, Y, cancel);
    if (cancel) {
      // A refused drag beeps and leaves the drag state untouched.
      QApplication::beep();
      return;
    }
  }
  FHiddenForSizing = true;
  FSizing = true;
  // Each move is measured from this press point and these edges, not from the previous move.
  FStartX = X;
  FStartY = Y;
  FOrigLeft = FCurLeft = x();
  FOrigTop = FCurTop = y();
  FOrigRight = FCurRight = x() + width();
  FOrigBottom = FCurBottom = y() + height();
  if (!SizingLive()) {
    try {
      DrawBand();
    } catch (...) {
      // No outline can be shown: the drag does not start.
      FHiddenForSizing = false;
      FSizing = false;
      // The exception goes on to the caller; for mouse events that is the guard that shows it.
      throw;
    }
  }
  FFirstMove = true;
  FControlSized = false;
  // With FHiddenForSizing set, the frame and its handles repaint as empty.
  update();
  UpdateHandles();
}

void TResizer::TrackSizing(THandlePosition Position, int X, int Y) {
  if (!FSizing) return;
  if (OnReSizing) OnReSizing(this, FResizeControl, Position, X, Y);
  // The offsets are added to the original edges on every move, so no error builds up over many
  // moves.
  const int dx = X - FStartX;
  const int dy = Y - FStartY;
  int L = FOrigLeft, T = FOrigTop, R = FOrigRight, B = FOrigBottom;
  // col 0 moves the left edge and col 2 the right one; row 0 moves the top and row 2 the bottom.
  const int col = Position % 3;
  const int row = Position / 3;
  if (Position == hpMove) {
    L += dx;
    R += dx;
    T += dy;
    B += dy;
  } else {
    if (col == 0) L += dx;
    if (col == 2) R += dx;
    if (row == 0) T += dy;
    if (row == 2) B += dy;
  }
  // A move shifts all four edges alike; constraints and the ratio apply only to sizing.
  if (Position == hpMove) {
    FCurLeft = L;
    FCurTop = T;
    FCurRight = R;
    FCurBottom = B;
  } else {
    int h = B - T;
    int w = R - L;
    // Clamped on both sides because a drag past the opposite edge gives a negative size: MaxWidth
    // 100 with w -150 gives -100.
    if (FConstraints.MaxHeight > 0) h = std::clamp(h, -FConstraints.MaxHeight, FConstraints.MaxHeight);
    if (FConstraints.MaxWidth > 0) w = std::clamp(w, -FConstraints.MaxWidth, FConstraints.MaxWidth);
    int w2 = w, h2 = h;
    // w2 is the width the height implies, and h2 the height the width implies; without the ratio
    // they equal w and h.
    if (FKeepAspectRatio && FAspectRatio != 0) {
      w2 = Trunc(std::fabs(static_cast<double>(FAspectRatio) * h));
      h2 = Trunc(std::fabs(w / static_cast<double>(FAspectRatio)));
    }
    // The edges the handle does not own stay; a corner takes the larger of
    // the rectangle driven by the horizontal drag and the one driven by the
    // vertical drag.
    const bool vertical = w < w2;
    L = FOrigLeft;
    T = FOrigTop;
    R = FOrigRight;
    B = FOrigBottom;
    switch (Position) {
      case 0:
        T = B - (vertical ? h : h2);
        L = R - (vertical ? w2 : w);
        break;
      case 1:
        // The top edge: the height is dragged, and the width follows from the fixed left edge.
        T = B - h;
        R = L + w2;
        break;
      case 2:
        T = B - (vertical ? h : h2);
        R = L + (vertical ? w2 : w);
        break;
      case 3:
        B = T + h2;
        L = R - w;
        break;
      case 5:
        B = T + h2;
        R = L + w;
        break;
      case 6:
        B = T + (vertical ? h : h2);
        L = R - (vertical ? w2 : w);
        break;
      case 7:
        B = T + h;
        R = L + w2;
        break;
      case 8:
        B = T + (vertical ? h : h2);
        R = L + (vertical ? w2 : w);
        break;
      default:
        // A position outside 0..8 leaves the current rectangle unchanged.
        return;
    }
    FCurLeft = L;
    FCurTop = T;
    FCurRight = R;
    FCurBottom = B;
  }
  if (SizingLive()) {
    ApplyRect(FResizeControl);
    // Records that the control no longer matches the start, so EndSizing applies the rectangle
    // even if the edges came back.
    FControlSized = true;
  } else {
    // The outline follows; the first move finds it where the press put it.
    DrawBand();
  }
  FFirstMove = false;
}

void TResizer::EndSizing() {
  if (!FSizing) return;
  // The flags are cleared before the repaint, so the frame and handles draw again.
  FHiddenForSizing = false;
  FSizing = false;
  EraseBand();
  update();
  UpdateHandles();
  // A click (or a drag back to where it started) leaves the control as it
  // is, and the frame takes the control's place again: the control may
  // have moved under a frame that had not yet followed it.
  const bool unchanged = FCurLeft == FOrigLeft && FCurTop == FOrigTop && FCurRight == FOrigRight &&
                         FCurBottom == FOrigBottom && !FControlSized;
  if (unchanged && FResizeControl) {
    FitToControl();
    return;
  }
  // The frame first, then the control, both from the normalised current edges.
  ApplyRect(this);
  if (FResizeControl) ApplyRect(FResizeControl);
}

void TResizer::CancelSizing() {
  // The tick and flag are set even with no drag, so a cancel between drags also blocks presses for
  // the next second.
  FLastCancelTick = TickSource();
  FCancelled = true;
  if (!FSizing) return;
  EraseBand();
  // With the edges back at the start, EndSizing fits the frame to the control. If live sizing had
  // moved the control, EndSizing applies the original rectangle to it instead.
  FCurLeft = FOrigLeft;
  FCurTop = FOrigTop;
  FCurRight = FOrigRight;
  FCurBottom = FOrigBottom;
  EndSizing();
}

QWidget* TResizer::DrawingParent() const {
  for (QWidget* p = parentWidget(); p; p = p->parentWidget())
    if (p->isWindow() || qobject_cast<TPrintPreview*>(p)) return p;
  // Without a window or print preview ancestor no outline can be shown, and the throw makes
  // BeginSizing abandon the drag.
  throw Exception(QStringLiteral("Can't find valid parent"));
}

void TResizer::DrawBand() {
  QWidget* target = DrawingParent();
  // A band left in another widget after a reparent is deleted and made again in the current
  // target.
  if (!FBand || FBand->parentWidget() != target) {
    delete FBand.data();
    FBand = new TResizerBand(target);
  }
  auto* band = static_cast<TResizerBand*>(FBand.data());
  band->Pen = FPen;
  band->Brush = FBrush;
  // A drag past the opposite edge shows the flipped rectangle.
  const QRect r(std::min(FCurLeft, FCurRight), std::min(FCurTop, FCurBottom), std::abs(FCurRight - FCurLeft),
                std::abs(FCurBottom - FCurTop));
  // The edges are in the frame's parent's pixels, so the corner is mapped into the target's.
  const QPoint origin = parentWidget()->mapTo(target, r.topLeft());
  band->setGeometry(QRect(origin, r.size()));
  band->show();
  band->raise();
  band->update();
}

void TResizer::EraseBand() {
  // Hidden, not deleted: the next drag reuses the band.
  if (FBand) FBand->hide();
}

void TResizer::ApplyRect(QWidget* Control) {
  if (!Control) return;
  // Normalised: left 100 and right 60 after a flip give l 60 and a width of 40.
  const int l = std::min(FCurLeft, FCurRight), r = std::max(FCurLeft, FCurRight);
  const int t = std::min(FCurTop, FCurBottom), b = std::max(FCurTop, FCurBottom);
  // The frame goes through SetBounds so that its handles follow.
  if (Control == this)
    SetBounds(l, t, r - l, b - t);
  else if (auto* item = dynamic_cast<IPreviewable*>(Control))
    item->SetBounds(l, t, r - l, b - t);  // the item carries it into print geometry
  else
    Control->setGeometry(l, t, r - l, b - t);
}
