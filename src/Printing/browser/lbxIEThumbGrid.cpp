/*
 * A scrolling widget that draws the items of an attached TThumbItemList as cells in one of four
 * display types, keeps mouse and keyboard selection, and shows a picture per cell. Painting asks
 * PictureFor for each cell's picture, which looks in the delivered map, the memory cache and the
 * disk cache before recording the file as wanted. A queued Dispatch then turns wanted files into
 * worker jobs, first offering each to the owner's OnLoadImage. Arrived takes results back on the
 * GUI thread, stores them in the caches and repaints their cells. DropWork raises a generation
 * counter, so results and loads begun for an earlier list, size or ratio are ignored.
 */
#include "Printing/browser/lbxIEThumbGrid.h"

#include "platform/Paths.h"

#include "Printing/browser/IEFunctions.h"
#include "Printing/browser/ThumbCaches.h"
#include "Printing/browser/ThumbWorkers.h"
#include "platform/Dialogs.h"
#include "platform/PixelRatio.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Capacity given to the memory cache at construction; SetMemoryCacheMaxCacheCount can change it
// later.
constexpr int kMemorySlots = 100;

// Rounds to the nearest integer under the current rounding mode, whose default sends halves to the
// even neighbour: 2.5 gives 2, 3.5 gives 4.
int RoundEven(double X) { return int(std::nearbyint(X)); }

bool IsNavigationKey(int Key) {
  switch (Key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      return true;
    default:
      return false;
  }
}

}  // namespace

TlbxIEThumbGrid::TlbxIEThumbGrid(QWidget* AOwner)
    : QAbstractScrollArea(AOwner),
      FMemoryCache(std::make_unique<TThumbMemoryCache>(kMemorySlots)),
      FDiskCache(std::make_unique<TThumbDiskCache>()) {
  setObjectName(QStringLiteral("lbxIEThumbGrid"));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(true);
  viewport()->setBackgroundRole(QPalette::Base);
  // The pixel ratio is read before the disk size and the cell sizes are set, since
  // UpdateDiskThumbnailSize scales the thumbnail size by it.
  FThumbRatio = WidgetRatio(*this);
  UpdateDiskThumbnailSize();
  UpdateColWidth();
  UpdateRowHeight();
  // The pool is made last, after the caches and sizes; its result and progress callbacks are
  // posted to this widget's thread.
  FPool = std::make_unique<TThumbWorkerPool>(
      this, [this](const TThumbResult& Result) { Arrived(Result); },
      [this](int Percent, bool End) { Progress(Percent, End); });
}

TlbxIEThumbGrid::~TlbxIEThumbGrid() {
  // The pool is destroyed first, so every worker has finished and no result is posted before the
  // disk cache index is saved.
  FPool.reset();
  FDiskCache->SaveCacheIndex();
}

// --- Properties ----------------------------------------------------------------------

void TlbxIEThumbGrid::SetAttachedListbox(TThumbItemList* Value) {
  if (FList == Value) return;
  // Only the old list's connections to this grid are removed; its other receivers are untouched.
  if (FList) disconnect(FList, nullptr, this, nullptr);
  FList = Value;
  // Work asked for under the old list's names is dropped, and results still running come back with
  // an old generation and are ignored.
  DropWork();
  if (FList) {
    connect(FList, &TThumbItemList::ItemsReset, this, [this] { DropWork(); });
    // A destroyed list drops pending work as a reset of its items does.
    connect(FList, &QObject::destroyed, this, [this] { DropWork(); });
  }
}

void TlbxIEThumbGrid::SetAttachedIEFunctions(TIEFunctions* Value) { FIEFunctions = Value; }

void TlbxIEThumbGrid::SetThumbDisplayType(TThumbDisplayType Value) {
  if (Value == FThumbDisplayType) return;
  FThumbDisplayType = Value;
  // Another display type changes the thumbnail box, so work queued for the old fitting is dropped
  // before the cells are resized.
  DropWork();
  UpdateColWidth();
  UpdateRowHeight();
  UpdateGrid(true, true);
}

void TlbxIEThumbGrid::SetThumbnailWidth(int Value) {
  // Values outside 1..9999 and unchanged values are ignored rather than clamped.
  if (Value < 1 || Value > 9999 || Value == FThumbnailWidth) return;
  FThumbnailWidth = Value;
  UpdateDiskThumbnailSize();
  DropWork();
  // UpdateColWidth rebuilds the grid only when the resulting column width differs from the current
  // one.
  UpdateColWidth();
}

void TlbxIEThumbGrid::SetThumbnailHeight(int Value) {
  if (Value < 1 || Value > 9999 || Value == FThumbnailHeight) return;
  FThumbnailHeight = Value;
  UpdateDiskThumbnailSize();
  DropWork();
  UpdateRowHeight();
  UpdateGrid(true, false);
}

void TlbxIEThumbGrid::SetCellPadding(int Value) {
  // Only negative or unchanged values are ignored; the padding has no upper bound.
  if (Value < 0 || Value == FCellPadding) return;
  FCellPadding = Value;
  UpdateColWidth();
  UpdateRowHeight();
  UpdateGrid(true, false);
}

void TlbxIEThumbGrid::SetZoom(int Value) {
  // A zoom of 0 would leave cells without size.
  if (Value < 1 || Value > 255 || Value == FZoom) return;
  FZoom = Value;
  DropWork();
  UpdateColWidth();
  UpdateRowHeight();
  UpdateGrid(true, false);
}

void TlbxIEThumbGrid::SetFilenameColumnWidth(int Value) {
  if (Value < 0) return;
  // Even an unchanged value reaches UpdateColWidth, which decides whether anything is rebuilt.
  FFilenameColumnWidth = Value;
  UpdateColWidth();
}

void TlbxIEThumbGrid::SetIconInfoColumnWidth(int Value) {
  if (Value < 0) return;
  FIconInfoColumnWidth = Value;
  UpdateColWidth();
}

int TlbxIEThumbGrid::MemoryCacheMaxCacheCount() const { return FMemoryCache->MaxCacheCount(); }
void TlbxIEThumbGrid::SetMemoryCacheMaxCacheCount(int Value) {
  // The cache counts and the JPEG quality are clamped to 0..65535 instead of being ignored when
  // out of range.
  FMemoryCache->SetMaxCacheCount(std::clamp(Value, 0, 65535));
}
int TlbxIEThumbGrid::DiskCacheMaxCacheCount() const { return FDiskCache->MaxCacheCount(); }
void TlbxIEThumbGrid::SetDiskCacheMaxCacheCount(int Value) { FDiskCache->SetMaxCacheCount(std::clamp(Value, 0, 65535)); }
QString TlbxIEThumbGrid::DiskCacheDirectory() const { return FDiskCache->Directory(); }
void TlbxIEThumbGrid::SetDiskCacheDirectory(const QString& Value) { FDiskCache->SetDirectory(Value); }
bool TlbxIEThumbGrid::JPEGThumbnails() const { return FDiskCache->JPEGThumbnails(); }
void TlbxIEThumbGrid::SetJPEGThumbnails(bool Value) { FDiskCache->SetJPEGThumbnails(Value); }
int TlbxIEThumbGrid::JPEGQuality() const { return FDiskCache->JPEGQuality(); }
void TlbxIEThumbGrid::SetJPEGQuality(int Value) { FDiskCache->SetJPEGQuality(std::clamp(Value, 0, 65535)); }
bool TlbxIEThumbGrid::NoThumbnailExt() const { return FDiskCache->NoThumbnailExt(); }
void TlbxIEThumbGrid::SetNoThumbnailExt(bool Value) { FDiskCache->SetNoThumbnailExt(Value); }

void TlbxIEThumbGrid::SetHighlightCurrentCell(bool Value) {
  // These flags only change how cells are painted, so a repaint is enough and no thumbnail work is
  // dropped.
  FHighlightCurrentCell = Value;
  viewport()->update();
}

void TlbxIEThumbGrid::SetThumbButtons(bool Value) {
  FThumbButtons = Value;
  viewport()->update();
}

void TlbxIEThumbGrid::SetHideFileExtensions(bool Value) {
  FHideFileExtensions = Value;
  viewport()->update();
}

// --- Columns and rows ----------------------------------------------------------------

int TlbxIEThumbGrid::Padding() const {
  // Only the large-icon type uses the settable padding; small icons use 2 and the other types 1
  // pixel per side.
  switch (FThumbDisplayType) {
    case tdtLargeIcon:
      return FCellPadding;
    case tdtSmallIcon:
      return 2;
    default:
      return 1;
  }
}

void TlbxIEThumbGrid::UpdateColWidth() {
  const int p = 2 * Padding();
  int width = 0;
  switch (FThumbDisplayType) {
    case tdtLargeIcon:
      // Large icons 90 pixels wide with padding 4 give 8 + 90 + 7 = 105 pixels per column before
      // zoom.
      width = p + FThumbnailWidth + 7;
      break;
    case tdtSmallIcon:
      width = p + FThumbnailWidth / 2 + 9;
      break;
    case tdtIconInfo:
      width = FIconInfoColumnWidth;
      break;
    case tdtFilename:
      width = FFilenameColumnWidth;
      break;
  }
  // A column of no width would hold every item.
  width = std::max(1, width * FZoom);
  if (width == FColWidth) return;
  FColWidth = width;
  UpdateGrid(true, true);
}

void TlbxIEThumbGrid::UpdateRowHeight() {
  const int p = 2 * Padding();
  const int t = QFontMetrics(font()).height();
  const int h = FThumbnailHeight;
  int height = 0;
  switch (FThumbDisplayType) {
    case tdtLargeIcon:
      height = t + p + h + 9;
      break;
    case tdtSmallIcon:
      height = h / 2 + p + 9;
      break;
    case tdtIconInfo:
      // Icon-info rows fit either the half-size thumbnail or three text lines, whichever is
      // taller.
      height = std::max(p + h / 2 + 9, 3 * t + p + 12);
      break;
    case tdtFilename:
      height = t + 5;
      break;
  }
  // Unlike UpdateColWidth, this never rebuilds the grid; each caller follows it with UpdateGrid or
  // a column update.
  FRowHeight = std::max(1, height * FZoom);
}

void TlbxIEThumbGrid::UpdateGrid(bool Repaint, bool Reposition) {
  if (!FList) return;
  const int count = FList->Count();
  // The column count comes from the widget width less 20 pixels; a width of 3 or less keeps the
  // previous count. A width of 440 with 105-pixel columns gives (440 - 20) / 105 = 4 columns.
  if (width() > 3) FColCount = std::max(1, (width() - 20) / FColWidth);
  // Rows are the larger of the rows the items fill and the rows the window height holds, so a
  // short list still lays out a window of empty cells.
  int rows = std::max(count / FColCount, (height() - 20) / FRowHeight);
  // A partial last row adds one: 10 items in 4 columns give 10 / 4 = 2 plus 1 = 3 rows; when every
  // item fits in one row, the window rows decide.
  if (count % FColCount != 0 && count > FColCount) ++rows;
  // A grid always has a row, however low the window.
  rows = std::max(1, rows);
  // An empty list arms a scroll to the top, done once at the first update that finds items again.
  if (count == 0) {
    FScrollToTop = true;
  } else if (FScrollToTop) {
    FScrollToTop = false;
    SetTopRow(0);
  }
  if (rows != FRowCount) {
    // FRowCountChanging keeps Reposition and painting away while the top row and the scroll range
    // change.
    FRowCountChanging = true;
    SetTopRow(0);
    FRowCount = rows;
    UpdateScrollBar();
    FRowCountChanging = false;
    // The top row was reset to 0 above, so the current item is scrolled back into view.
    if (FList->ItemIndex() >= 0) ScrollIntoView(FList->ItemIndex());
  }
  UpdateScrollBar();
  // Delivered pictures of files no longer in view are released, since the new layout may have
  // moved the cells.
  PruneDelivered();
  if (Reposition && FList->ItemIndex() >= 0) {
    // Repositioning also makes the current item the anchor and the previous item for later shift
    // selection.
    FAnchor = FList->ItemIndex();
    FPrevious = FList->ItemIndex();
    ScrollIntoView(FList->ItemIndex());
  }
  if (Repaint) viewport()->update();
}

void TlbxIEThumbGrid::UpdateScrollBar() {
  QScrollBar* bar = verticalScrollBar();
  const int visible = VisibleRowCount();
  // The scroll bar counts rows: with 30 rows and 6 visible it runs 0..24 with a page step of 6.
  bar->setRange(0, std::max(0, FRowCount - visible));
  bar->setPageStep(visible);
  bar->setSingleStep(1);
}

int TlbxIEThumbGrid::TopRow() const { return verticalScrollBar()->value(); }

void TlbxIEThumbGrid::SetTopRow(int Value) {
  verticalScrollBar()->setValue(std::max(0, Value));
}

// At least one row counts as visible, even in a viewport lower than a row.
int TlbxIEThumbGrid::VisibleRowCount() const { return std::max(1, viewport()->height() / FRowHeight); }

// Limited to 1..FColCount, so a wide viewport does not count columns past the grid.
int TlbxIEThumbGrid::VisibleColCount() const { return std::clamp(viewport()->width() / FColWidth, 1, FColCount); }

QRect TlbxIEThumbGrid::CellRect(int ACol, int ARow) const {
  // Rows above the top row get a negative y: rectangles are in viewport coordinates.
  return QRect(ACol * FColWidth, (ARow - TopRow()) * FRowHeight, FColWidth, FRowHeight);
}

// Items fill the grid row by row: with 4 columns, item 9 is in column 1 of row 2.
QRect TlbxIEThumbGrid::ItemRect(int Index) const { return CellRect(Index % FColCount, Index / FColCount); }

// BeginUpdate and EndUpdate nest; paints are skipped until the count is back at 0.
void TlbxIEThumbGrid::BeginUpdate() { ++FBlockDrawing; }

void TlbxIEThumbGrid::EndUpdate(bool Repaint, bool OnlyIfPending) {
  FBlockDrawing = std::max(0, FBlockDrawing - 1);
  // With OnlyIfPending, the repaint happens only when a paint was skipped while blocked.
  if (FBlockDrawing == 0 && Repaint && (!OnlyIfPending || FPaintPending)) {
    FPaintPending = false;
    viewport()->update();
  }
}

void TlbxIEThumbGrid::Reposition() {
  if (FBlockDrawing > 0 || FRowCountChanging || !FList || FList->ItemIndex() < 0) return;
  ScrollIntoView(FList->ItemIndex());
}

void TlbxIEThumbGrid::FlashScrollbars() {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  UpdateScrollBar();
}

void TlbxIEThumbGrid::ScrollIntoView(int Index) {
  if (Index < 0) return;
  const int row = Index / FColCount, top = TopRow(), visible = VisibleRowCount();
  // The view moves only when the row is outside the visible rows, and a row below becomes the
  // bottom one: with 5 visible rows from top 10, row 17 sets the top to 17 - 5 + 1 = 13.
  if (row < top)
    SetTopRow(row);
  else if (row > top + visible - 1)
    SetTopRow(row - visible + 1);
}

void TlbxIEThumbGrid::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  UpdateGrid(true, false);
}

void TlbxIEThumbGrid::changeEvent(QEvent* Event) {
  QAbstractScrollArea::changeEvent(Event);
  if (Event->type() == QEvent::FontChange) {
    UpdateRowHeight();
    UpdateGrid(true, false);
  }
}

void TlbxIEThumbGrid::scrollContentsBy(int, int) {
  // Scrolling repaints the whole viewport instead of moving pixels, after releasing pictures of
  // files that left the view.
  PruneDelivered();
  viewport()->update();
}

void TlbxIEThumbGrid::PruneDelivered() {
  if (FDelivered.isEmpty()) return;
  if (!FList) {
    FDelivered.clear();
    return;
  }
  QSet<QString> visible;
  const int first = TopRow() * FColCount;
  // The range includes one extra row for a partly shown bottom row and stops at the last item.
  const int last = std::min(FList->Count() - 1, first + (VisibleRowCount() + 1) * FColCount - 1);
  for (int i = first; i <= last; ++i) visible.insert(FList->FullName(i));
  // Keys are full names, so a picture is kept while any visible cell shows that file.
  for (auto it = FDelivered.begin(); it != FDelivered.end();)
    it = visible.contains(it.key()) ? std::next(it) : FDelivered.erase(it);
}

void TlbxIEThumbGrid::wheelEvent(QWheelEvent* Event) {
  const int delta = Event->angleDelta().y();
  // Each wheel event scrolls one row whatever the size of its delta, and never past the last full
  // page.
  if (delta < 0 && TopRow() < FRowCount - VisibleRowCount())
    SetTopRow(TopRow() + 1);
  else if (delta > 0 && TopRow() > 0)
    SetTopRow(TopRow() - 1);
  Event->accept();
}

// --- Items and selection ---------------------------------------------------------------

int TlbxIEThumbGrid::ItemAtCell(int ACol, int ARow) const {
  // Columns outside the grid and negative rows give -1 before an index is formed.
  if (!FList || ACol < 0 || ACol >= FColCount || ARow < 0) return -1;
  // The index is computed in 64 bits so a very large row cannot overflow before the comparison
  // with the count.
  const qint64 index = ACol + qint64(ARow) * FColCount;
  return index < FList->Count() ? int(index) : -1;
}

int TlbxIEThumbGrid::ItemAtPoint(const QPoint& Pos, bool Inner) const {
  if (Pos.x() < 0 || Pos.y() < 0) return -1;
  // Pos is in viewport coordinates; adding the top row turns the screen row into a grid row.
  const int col = Pos.x() / FColWidth, row = Pos.y() / FRowHeight + TopRow();
  if (col >= FColCount) return -1;
  // Inner hits leave out the padding, so a click between cells hits no item.
  if (Inner) {
    const int pad = Padding();
    const QRect inner = CellRect(col, row).adjusted(pad, pad, -pad, -pad);
    if (!inner.contains(Pos)) return -1;
  }
  return ItemAtCell(col, row);
}

int TlbxIEThumbGrid::GetSelectedFiles(QStringList& List) const {
  List.clear();
  if (!FList) return 0;
  for (int i = 0; i < FList->Count(); ++i)
    if (FList->Selected(i)) List.append(FList->FullName(i));
  return int(List.size());
}

QString TlbxIEThumbGrid::GetCurrentFileName() const {
  return FList && FList->ItemIndex() >= 0 ? FList->FullName(FList->ItemIndex()) : QString();
}

void TlbxIEThumbGrid::ClearSelection() {
  if (!FList) return;
  FList->ClearSelection();
  // With one known selected item only its cell is repainted; otherwise the whole viewport is.
  if (FSingleSelected >= 0)
    viewport()->update(ItemRect(FSingleSelected));
  else
    viewport()->update();
  FSingleSelected = -1;
}

void TlbxIEThumbGrid::SelectItem(int Index) {
  try {
    FList->SetSelected(Index, true);
    // FSingleSelected remembers the item only while it is the only selected one, for the
    // single-cell repaint in ClearSelection.
    FSingleSelected = FList->SelCount() == 1 ? Index : -1;
  } catch (...) {
    // SetSelected throws for an index outside the list; the error is shown in a dialog instead of
    // leaving the event handler.
    Dialogs::MessageDlg(QStringLiteral("Cell Selection Error!"), mtWarning, mbOK);
  }
}

void TlbxIEThumbGrid::Press(int Index, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) {
  const bool shift = Modifiers & Qt::ShiftModifier, ctrl = Modifiers & Qt::ControlModifier;
  FPrevious = FList->ItemIndex();
  FList->SetItemIndex(Index);
  FList->SetCaretIndex(Index);
  FWasSelected = FList->Selected(Index);
  // Shift keeps the old anchor, so the release can select the range from it.
  if (!shift) FAnchor = Index;
  // The selection is kept when right-clicking a selected item, or in multiple-select mode when the
  // item was selected or Shift or Ctrl is held; otherwise the press leaves only this item
  // selected.
  const bool keep = (Button == Qt::RightButton && FWasSelected) || (FMultipleSelect && (FWasSelected || shift || ctrl));
  if (!keep) FList->ClearSelection();
  SelectItem(Index);
  viewport()->update();
}

void TlbxIEThumbGrid::Release(int Index, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers) {
  const bool shift = FMultipleSelect && (Modifiers & Qt::ShiftModifier);
  const bool ctrl = FMultipleSelect && (Modifiers & Qt::ControlModifier);
  // Ctrl on an item that was already selected at press time deselects it on release.
  if (ctrl && FWasSelected) {
    try {
      FList->SetSelected(Index, false);
    } catch (...) {
      Dialogs::MessageDlg(QStringLiteral("Cell Selection Error!"), mtWarning, mbOK);
    }
  }
  if (shift) {
    // After an earlier Shift or Ctrl release, a Shift release without Ctrl clears the selection so
    // the new range replaces the old one.
    if (FSelecting && !ctrl) FList->ClearSelection();
    const int from = std::min(FAnchor, Index), to = std::max(FAnchor, Index);
    // The range includes both ends in either direction: anchor 7 and index 3 select items 3 to 7.
    for (int i = from; i <= to && i < FList->Count(); ++i) SelectItem(i);
    FList->SetItemIndex(Index);
  }
  if (!shift && !ctrl) {
    // A plain release on an item that was already selected narrows the selection to it, except
    // with the right button, which keeps the selection.
    if (FWasSelected) {
      if (Button != Qt::RightButton) FList->ClearSelection();
      SelectItem(Index);
    }
    FSelecting = false;
  } else {
    FSelecting = true;
  }
  ScrollIntoView(Index);
  viewport()->update();
}

void TlbxIEThumbGrid::mousePressEvent(QMouseEvent* Event) {
  setFocus(Qt::MouseFocusReason);
  const QPoint pos = Event->position().toPoint();
  // Cells past the last item hold nothing to select.
  const int index = ItemAtPoint(pos, true);
  // Remembered so the release and the double click know whether the press hit an item.
  FPressedInCell = index >= 0;
  if (!FPressedInCell) {
    if (OnNonCellMouseDown) OnNonCellMouseDown(this, Event->button(), Event->modifiers(), pos.x(), pos.y());
    return;
  }
  Press(index, Event->button(), Event->modifiers());
}

void TlbxIEThumbGrid::mouseReleaseEvent(QMouseEvent* Event) {
  if (!FPressedInCell) {
    // A release after a press outside any item goes on to the base class only for the right
    // button.
    if (Event->button() == Qt::RightButton) QAbstractScrollArea::mouseReleaseEvent(Event);
    return;
  }
  FPressedInCell = false;
  // The release acts on the current item the press set, not on the item under the pointer now.
  if (!FList || FList->ItemIndex() < 0) return;
  Release(FList->ItemIndex(), Event->button(), Event->modifiers());
  Q_EMIT clicked();
}

void TlbxIEThumbGrid::mouseDoubleClickEvent(QMouseEvent* Event) {
  // A double click is handled as another press, and doubleClicked follows only when it hit an
  // item.
  mousePressEvent(Event);
  if (FPressedInCell) Q_EMIT doubleClicked();
}

int TlbxIEThumbGrid::KeyTarget(int Key, Qt::KeyboardModifiers Modifiers) const {
  const int count = FList->Count();
  if (count == 0) return -1;
  // A current index of -1 counts as item 0.
  const int current = std::clamp(FList->ItemIndex(), 0, count - 1);
  const int cols = FColCount, last = count - 1;
  // A page moves one row fewer than the visible rows, in whole rows of visible columns: 5 visible
  // rows and 4 columns move 16 items.
  const int page = std::max(1, VisibleRowCount() - 1) * VisibleColCount();
  // With FDisableComponentKeyEventHandling clear, keys move on the flat item index, so Left and
  // Right cross row ends.
  if (!FDisableComponentKeyEventHandling) {
    switch (Key) {
      case Qt::Key_PageUp:
        return std::max(0, current - page);
      case Qt::Key_PageDown:
        return std::min(last, current + page);
      case Qt::Key_End:
        return last;
      case Qt::Key_Home:
        return 0;
      case Qt::Key_Left:
        return std::max(0, current - 1);
      case Qt::Key_Right:
        return std::min(last, current + 1);
      case Qt::Key_Up:
        // Up and Down stay on the current item when no item lies a whole row above or below.
        return current - cols >= 0 ? current - cols : current;
      case Qt::Key_Down:
        return current + cols <= last ? current + cols : current;
      default:
        return -1;
    }
  }
  // The plain grid's own moves: within the row for Left, Right, Home and
  // End, by whole rows otherwise; Ctrl+Home and Ctrl+End to the ends.
  const int col = current % cols, row = current / cols, rows = VisibleRowCount();
  const bool ctrl = Modifiers & Qt::ControlModifier;
  int target = current;
  switch (Key) {
    case Qt::Key_PageUp:
      // Page moves keep the column: from row 2, column 1 with 5 visible rows and 4 columns, PageUp
      // gives max(0, 2 - 5) * 4 + 1 = 1; PageDown past the end lands on the last item.
      target = std::max(0, row - rows) * cols + col;
      break;
    case Qt::Key_PageDown:
      target = std::min(last, (row + rows) * cols + col);
      break;
    case Qt::Key_End:
      // End without Ctrl goes to the row's last column, or to the last item in a short final row.
      target = ctrl ? last : std::min(last, row * cols + cols - 1);
      break;
    case Qt::Key_Home:
      target = ctrl ? 0 : row * cols;
      break;
    case Qt::Key_Left:
      target = col > 0 ? current - 1 : current;
      break;
    case Qt::Key_Right:
      // Right stops at the row's last column and at the last item.
      target = col < cols - 1 && current < last ? current + 1 : current;
      break;
    case Qt::Key_Up:
      target = row > 0 ? current - cols : current;
      break;
    case Qt::Key_Down:
      target = current + cols <= last ? current + cols : current;
      break;
    default:
      return -1;
  }
  return target;
}

bool TlbxIEThumbGrid::event(QEvent* Event) {
  // Ctrl+A in the grid selects its pictures, as in every list of the
  // desktop, before any command of the window takes the key.
  if (Event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(Event)->matches(QKeySequence::SelectAll)) {
    // Accepting the override makes Ctrl+A arrive as a key press here instead of firing a shortcut.
    Event->accept();
    return true;
  }
  return QAbstractScrollArea::event(Event);
}

void TlbxIEThumbGrid::SelectAll() {
  if (!FList || FList->Count() == 0) return;
  // Every index here is inside the list, so SetSelected cannot throw.
  for (int i = 0; i < FList->Count(); ++i) FList->SetSelected(i, true);
  FSingleSelected = FList->Count() == 1 ? 0 : -1;
  viewport()->update();
  // cellSelected reports the current item, or item 0 when there is none.
  Q_EMIT cellSelected(FList->ItemIndex() >= 0 ? FList->ItemIndex() : 0);
}

void TlbxIEThumbGrid::keyPressEvent(QKeyEvent* Event) {
  if (FList && Event->matches(QKeySequence::SelectAll)) {
    Event->accept();
    SelectAll();
    return;
  }
  if (!FList || !IsNavigationKey(Event->key())) {
    QAbstractScrollArea::keyPressEvent(Event);
    return;
  }
  Event->accept();
  const int target = KeyTarget(Event->key(), Event->modifiers());
  if (target < 0) return;
  // With this flag set, a key press is a complete click at once; otherwise the release waits for
  // the key release, so Shift still held then extends the range from the anchor.
  if (FDisableComponentKeyEventHandling) {
    // The target becomes the one selected item.
    Press(target, Qt::LeftButton, Qt::NoModifier);
    Release(target, Qt::LeftButton, Qt::NoModifier);
    FKeyTarget = -1;
  } else {
    Press(target, Qt::LeftButton, Event->modifiers());
    FKeyTarget = target;
  }
  ScrollIntoView(target);
  Q_EMIT cellSelected(target);
}

void TlbxIEThumbGrid::keyReleaseEvent(QKeyEvent* Event) {
  // Auto-repeat releases are passed on, so only the key's final release runs Release on the last
  // target.
  if (!FList || !IsNavigationKey(Event->key()) || Event->isAutoRepeat()) {
    QAbstractScrollArea::keyReleaseEvent(Event);
    return;
  }
  Event->accept();
  if (FKeyTarget < 0 || FKeyTarget >= FList->Count()) return;
  // Only Shift reaches Release, so Ctrl held at the key release does not deselect the target.
  Release(FKeyTarget, Qt::LeftButton, Event->modifiers() & Qt::ShiftModifier);
  FKeyTarget = -1;
}

// --- Painting -----------------------------------------------------------------------------

QString TlbxIEThumbGrid::DisplayName(const QString& FullName) const {
  return FHideFileExtensions ? nameWithoutExtension(FullName) : QFileInfo(FullName).fileName();
}

QString TlbxIEThumbGrid::CutText(const QString& Text, int Width) const {
  const QFontMetrics metrics(font());
  QString s = Text;
  if (metrics.horizontalAdvance(s) <= Width) return s;
  // Two dots are appended, then the character just before them is removed until the text fits or
  // one character and the dots are left: "Holiday" becomes "Holiday..", then "Holida.." and so on.
  s += QStringLiteral("..");
  while (metrics.horizontalAdvance(s) > Width && s.size() >= 4) s.remove(s.size() - 3, 1);
  return s;
}

QRect TlbxIEThumbGrid::ThumbBox(const QRect& Inner) const {
  // Large icons use the full zoomed thumbnail size at the inner top left; the other types use half
  // of it, centred vertically by the unzoomed half height.
  if (FThumbDisplayType == tdtLargeIcon)
    return QRect(Inner.x() + 2, Inner.y() + 2, FThumbnailWidth * FZoom, FThumbnailHeight * FZoom);
  return QRect(Inner.x() + 3, Inner.y() + (Inner.height() - FThumbnailHeight / 2) / 2, FThumbnailWidth / 2 * FZoom,
               FThumbnailHeight / 2 * FZoom);
}

bool TlbxIEThumbGrid::IsSupported(const QString& FullName) const {
  const QString formats = FSupportedFormats.trimmed();
  // An empty mask list or a catch-all mask accepts every file.
  if (formats.isEmpty() || formats == QLatin1String("*.*") || formats == QLatin1String("*.*;")) return true;
  const QString name = QFileInfo(FullName).fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  if (dot < 0) return false;
  // The test looks for the extension with its dot anywhere in the mask list, ignoring case:
  // "photo.JPG" matches "*.jpg;*.png".
  return formats.toUpper().contains(name.mid(dot).toUpper());
}

void TlbxIEThumbGrid::SetFitting(TThumbJob& Job) const {
  // The box in device pixels: a thumbnail covers as many on a dense screen.
  const QRect box = ThumbBox(QRect(0, 0, FColWidth, FRowHeight));
  // Only the box's size matters, so it is measured on a cell at the origin.
  Job.BoxWidth = DevicePixels(box.width(), FThumbRatio);
  Job.BoxHeight = DevicePixels(box.height(), FThumbRatio);
  Job.Zoom = FZoom;
  // The stored size works out near the thumbnail size in every type: large icons fit thumbnail
  // times zoom and divide by the zoom, the others fit half of that and double back.
  Job.Doubled = FThumbDisplayType != tdtLargeIcon;
  Job.HighQuality = FThumbQualityHigh;
  Job.Colours256 = FColours256;
}

bool TlbxIEThumbGrid::Fit(QImage& Bitmap) const {
  // A null picture has nothing to fit and counts as a success.
  if (Bitmap.isNull()) return true;
  TThumbJob job;
  SetFitting(job);
  return FitThumbnail(Bitmap, job);
}

void TlbxIEThumbGrid::UpdateDiskThumbnailSize() {
  // The cache file names tell thumbnails of another pixel size apart.
  FDiskCache->SetThumbnailSize(DevicePixels(FThumbnailWidth, FThumbRatio),
                               DevicePixels(FThumbnailHeight, FThumbRatio));
}

void TlbxIEThumbGrid::FollowPixelRatio() {
  const qreal ratio = WidgetRatio(*viewport());
  if (ratio == FThumbRatio) return;
  // Moved to a screen of another density: the thumbnails held are of the
  // wrong size, and are made again at the new one.
  FThumbRatio = ratio;
  DropWork();
  // The memory cache is cleared too, since its pictures were made at the old ratio.
  FMemoryCache->Clear();
  UpdateDiskThumbnailSize();
}

TlbxIEThumbGrid::TPicture TlbxIEThumbGrid::PictureFor(int Index, const QString& FullName, QImage& Bitmap) {
  const QString& key = FullName;
  // Every thumbnail held is of one version of the file: it shows only
  // while the file is still that version.
  const TFileStamp stamp = RegularFiles::FileStamp(FullName);
  // Pictures kept for cells in view come first, valid only while the file's stamp is unchanged.
  if (auto it = FDelivered.constFind(key); it != FDelivered.constEnd() && it->Stamp == stamp) {
    Bitmap = it->Bitmap;
    return TPicture::Shown;
  }
  if (FMemoryCache->Find(FullName, stamp, Bitmap)) return TPicture::Shown;
  const bool supported = IsSupported(FullName);
  // The disk cache is read only for supported files that exist; a hit is also put in the memory
  // cache.
  if (supported && stamp.Exists() && FDiskCache->Load(FullName, stamp, Bitmap)) {
    FMemoryCache->Add(FullName, stamp, Bitmap);
    // Kept while in view too: a ring smaller than the window would
    // otherwise read the disk again at every repaint.
    FDelivered.insert(key, {Bitmap, stamp});
    return TPicture::Shown;
  }
  // A missing file fails at once, before the format pictures below are tried.
  if (!stamp.Exists()) return TPicture::Failed;
  if (!supported) {
    // Unsupported files show the video or sound picture when their name matches those masks, else
    // the generic one.
    if (!FVideoFormats.isEmpty() && Paths::MatchesMaskList(FullName, FVideoFormats))
      Bitmap = FThumbVideo;
    else if (!FSoundFormats.isEmpty() && Paths::MatchesMaskList(FullName, FSoundFormats))
      Bitmap = FThumbSound;
    else if (!FThumbOther.isNull())
      Bitmap = FThumbOther;
    else
      return TPicture::Failed;  // "No Thumb Image"
    return TPicture::Shown;
  }
  // A file that failed at this same stamp is not asked for again; a changed stamp retries it.
  if (auto it = FFailed.constFind(key); it != FFailed.constEnd() && it.value() == stamp) return TPicture::Failed;
  // The order is the position within this paint pass, which ranks jobs of one batch; the item is
  // the cell that asks.
  FWanted.append({key, FullName, stamp, Index, int(FWanted.size())});
  return TPicture::Waiting;
}

void TlbxIEThumbGrid::paintEvent(QPaintEvent* Event) {
  // A skipped paint marks itself pending, so EndUpdate with OnlyIfPending can repaint later.
  if (FBlockDrawing > 0 || !FList || FRowCountChanging) {
    FPaintPending = true;
    if (OnProcessingEnd) OnProcessingEnd(this);
    return;
  }
  // Checked at every paint, so pictures are made at the viewport's current pixel ratio.
  FollowPixelRatio();
  QPainter painter(viewport());
  const QRect area = Event->rect();
  const int top = TopRow();
  // Only rows and columns the damaged area touches are visited: with 80-pixel rows and top row 3,
  // an area from y 100 to 250 paints rows 3 + 1 = 4 to 3 + 3 = 6.
  const int firstRow = top + std::max(0, area.top()) / FRowHeight;
  const int lastRow = std::min(FRowCount - 1, top + area.bottom() / FRowHeight);
  const int firstCol = std::max(0, area.left()) / FColWidth;
  const int lastCol = std::min(FColCount - 1, area.right() / FColWidth);
  const qsizetype wantedBefore = FWanted.size();
  // Each paint pass is a new batch, so files this pass asks for outrank those asked for earlier.
  ++FBatch;
  for (int row = firstRow; row <= lastRow; ++row)
    for (int col = firstCol; col <= lastCol; ++col)
      if (CellRect(col, row).intersects(area)) PaintCell(painter, col, row);
  // One queued Dispatch serves any number of paints until it runs and clears the flag.
  if (FWanted.size() != wantedBefore && !FDispatchQueued) {
    // The owner's loader and the workers are asked outside the paint.
    FDispatchQueued = true;
    QMetaObject::invokeMethod(this, [this] { Dispatch(); }, Qt::QueuedConnection);
  }
}

void TlbxIEThumbGrid::PaintCell(QPainter& Painter, int ACol, int ARow) {
  const QRect cell = CellRect(ACol, ARow);
  const QPalette& pal = palette();
  const QColor gridColour = pal.color(QPalette::Base);
  // The whole cell is cleared first, so cells past the last item show only the base colour.
  Painter.fillRect(cell, gridColour);
  const int pad = Padding();
  const QRect inner = cell.adjusted(pad, pad, -pad, -pad);
  const int index = ItemAtCell(ACol, ARow);
  if (index < 0) return;
  const QString fullName = FList->FullName(index);
  const bool current = FList->ItemIndex() == index;
  const bool selected = FList->Selected(index);
  // Icon-info cells always look like buttons; large and small icons do when FThumbButtons is set.
  const bool buttonLook = FThumbDisplayType == tdtIconInfo || (FThumbButtons && FThumbDisplayType != tdtFilename);

  // The current cell's dotted frame.
  if (current && FHighlightCurrentCell) {
    // The frame lies one pixel outside the inner rectangle, in the padding.
    const QRect frame = inner.adjusted(-1, -1, 1, 1);
    Painter.fillRect(frame, Qt::black);
    QPen pen(QColor(255, 255, 0), 1, Qt::DotLine);
    Painter.setPen(pen);
    Painter.drawRect(frame.adjusted(0, 0, -1, -1));
  }
  // The face.
  QColor fontColour;
  if (selected) {
    Painter.fillRect(inner, buttonLook ? pal.color(QPalette::Dark) : pal.color(QPalette::Highlight));
    fontColour = pal.color(QPalette::HighlightedText);
  } else {
    Painter.fillRect(inner, buttonLook ? pal.color(QPalette::Button) : gridColour);
    fontColour = pal.color(QPalette::Text);
  }
  // The button edge.
  if (!current && (selected || buttonLook)) {
    // Selected cells get a dark top and left edge with a light bottom and right one, unselected
    // button cells the reverse; the current cell has no edge.
    const QColor first = selected ? QColor(Qt::black) : QColor(239, 239, 239);
    const QColor second = selected ? QColor(222, 222, 222) : QColor(153, 153, 153);
    const int l = inner.x() - 1, t = inner.y() - 1, r = inner.x() + inner.width(), b = inner.y() + inner.height();
    Painter.fillRect(QRect(l, t, 1, b - t), first);
    Painter.fillRect(QRect(l, t, r - l, 1), first);
    Painter.fillRect(QRect(r, t, 1, b - t + 1), second);
    Painter.fillRect(QRect(l, b, r - l + 1, 1), second);
  }

  // The texts.
  const QFontMetrics metrics(font());
  const int textHeight = metrics.height();
  const int p2 = 2 * pad;
  Painter.setPen(fontColour);
  Painter.setFont(font());
  // drawText takes the text's top and adds the ascent to reach the baseline QPainter draws on.
  auto drawText = [&](int X, int Y, const QString& Text) { Painter.drawText(X, Y + metrics.ascent(), Text); };
  const QString name = DisplayName(fullName);
  switch (FThumbDisplayType) {
    case tdtLargeIcon: {
      const QString text = CutText(name, inner.width() - 6);
      const int w = metrics.horizontalAdvance(text);
      // The name is centred in the cell but never starts left of the 3-pixel margin, so a name
      // wider than the cell stays left-aligned.
      const int x = std::max(inner.x() + 3, inner.x() + RoundEven(inner.width() / 2.0 - w / 2.0));
      drawText(x, inner.y() + inner.height() - textHeight - 3, text);
      break;
    }
    case tdtIconInfo: {
      // The text room is the column width less both paddings, the half-size thumbnail and 12
      // pixels.
      const int available = FIconInfoColumnWidth - (p2 + FThumbnailWidth / 2 + 12);
      QString dimensions;
      if (OnGetDimensions) {
        try {
          // OnGetDimensions may fill the second line; an exception it throws leaves that line
          // empty.
          OnGetDimensions(this, fullName, dimensions);
        } catch (...) {
          dimensions.clear();  // the line stays empty; the paint goes on
        }
      }
      const QString lines[3] = {CutText(name, available), CutText(dimensions, available),
                                CutText(FormatFileSize(QFileInfo(fullName).size()), available)};
      const int right = inner.x() + inner.width() - 3;
      for (int i = 0; i < 3; ++i) {
        // Each line is right-aligned, falling back to the left margin when it is too wide.
        const int x = std::max(inner.x() + 3, right - metrics.horizontalAdvance(lines[i]));
        drawText(x, inner.y() + 3 + i * (textHeight + 3), lines[i]);
      }
      break;
    }
    case tdtFilename:
      drawText(inner.x() + 2, inner.y() + 2, CutText(name, FFilenameColumnWidth - (p2 + 4)));
      break;
    case tdtSmallIcon:
      break;
  }

  // The picture.
  if (FThumbDisplayType != tdtFilename) {
    QImage bitmap;
    // PictureFor may record the file as wanted; paintEvent then queues a Dispatch for it.
    TPicture picture = PictureFor(index, fullName, bitmap);
    if (picture == TPicture::Waiting) {
      // Waiting cells are counted by PlaceholderCells while they stay in view.
      FPlaceholders.insert(index);
      const QRect box = ThumbBox(inner);
      Painter.fillRect(box, QColor(214, 214, 214));
      Painter.fillRect(box.adjusted(1, 1, -1, -1), QColor(232, 232, 232));
    } else {
      FPlaceholders.remove(index);
      if (picture == TPicture::Failed) bitmap = FThumbError;
      // A picture that cannot be fitted is replaced by the error picture, which then gets no
      // shadow.
      if (!bitmap.isNull() && !Fit(bitmap)) {
        picture = TPicture::Failed;
        bitmap = FThumbError;
        Fit(bitmap);
      }
      if (!bitmap.isNull()) {
        const QRect box = ThumbBox(inner);
        QRect fitted;
        TIEFunctions().FitRect(bitmap.width(), bitmap.height(), fitted, true, true, true, true, box.y(), box.x(),
                               box.height(), box.width());
        Painter.setRenderHint(QPainter::SmoothPixmapTransform, FThumbDisplayType != tdtLargeIcon || FZoom != 1);
        Painter.drawImage(fitted, bitmap);
        // Only pictures found or made get the shadow along the right and bottom edges; error
        // pictures do not.
        if (picture == TPicture::Shown) {
          const int fl = fitted.x(), ft = fitted.y(), fr = fitted.x() + fitted.width(),
                    fb = fitted.y() + fitted.height();
          const QColor shadow(128, 128, 128);
          Painter.setPen(QPen(shadow, 2));
          const QPoint points[3] = {QPoint(fl + 2, fb + 1), QPoint(fr + 1, fb + 1), QPoint(fr + 1, ft + 2)};
          Painter.drawPolyline(points, 3);
          Painter.fillRect(QRect(fl + 2, fb, 1, 1), shadow);
        }
      }
    }
  }
  // OnProcessingEnd is called after each painted cell, including empty ones, and after a skipped
  // paint.
  if (OnProcessingEnd) OnProcessingEnd(this);
}

// --- Making thumbnails --------------------------------------------------------------------

int TlbxIEThumbGrid::PendingThumbnails() const { return int(FRequested.size() + FWanted.size()); }

void TlbxIEThumbGrid::SetOnWorkerMade(std::function<void(const QString& FileName)> Hook) {
  if (!Hook) {
    FPool->SetOnMade(nullptr);
    return;
  }
  // The hook is wrapped so callers see only the file name; it runs on a worker thread before the
  // result is posted.
  FPool->SetOnMade([Hook = std::move(Hook)](const TThumbResult& Result) { Hook(Result.FileName); });
}

int TlbxIEThumbGrid::PlaceholderCells() const {
  // The same range as in Dispatch and UpdateCellsOf: the visible rows plus one.
  const int first = TopRow() * FColCount, last = (TopRow() + VisibleRowCount() + 1) * FColCount - 1;
  return int(std::count_if(FPlaceholders.begin(), FPlaceholders.end(),
                           [&](int Index) { return Index >= first && Index <= last; }));
}

void TlbxIEThumbGrid::DropWork() {
  // Raising the generation makes Arrived ignore results still running and Dispatch abandon a
  // loader that returns late.
  ++FGeneration;
  // Running jobs are not stopped; their results come back with the old generation.
  if (FPool) FPool->DropWaiting();
  FWanted.clear();
  FRequested.clear();
  FDelivered.clear();
  FFailed.clear();
  FPlaceholders.clear();
}

void TlbxIEThumbGrid::Dispatch() {
  FDispatchQueued = false;
  // The wanted list is taken whole, so paints during an OnLoadImage call start a fresh list and
  // queue their own Dispatch.
  const QList<TWanted> wanted = std::exchange(FWanted, {});
  if (!FList) return;
  const int first = TopRow() * FColCount;
  // The pool gets the current visible range to rank every job it still holds.
  FPool->SetVisibleRange(first, first + (VisibleRowCount() + 1) * FColCount - 1);
  const quint64 batch = FBatch;
  for (const TWanted& w : wanted) {
    // A file already queued or loading only has its priority renewed to this batch.
    if (FRequested.contains(w.Key)) {
      FPool->Touch(w.Key, w.Item, batch, w.Order);
      continue;
    }
    // Arrived (or failed) since the paint that asked for it.
    QImage held;
    if (auto it = FDelivered.constFind(w.Key); it != FDelivered.constEnd() && it->Stamp == w.Stamp) continue;
    if (auto it = FFailed.constFind(w.Key); it != FFailed.constEnd() && it.value() == w.Stamp) continue;
    // A memory cache hit needs no job; the next paint finds the picture there.
    if (FMemoryCache->Find(w.FileName, w.Stamp, held)) continue;
    TThumbJob job;
    if (OnLoadImage) {
      // The owner's loader may let events through: the file counts as asked
      // for meanwhile, and what it loaded for a folder left is dropped.
      const quint64 generation = FGeneration;
      job.Stamp = RegularFiles::FileStamp(w.FileName);
      FRequested.insert(w.Key);
      bool handled = false;
      bool failed = false;
      try {
        OnLoadImage(this, job.Loaded, w.FileName, handled);
        // A handled call that leaves no picture counts as a failure; an unhandled one goes on to a
        // worker load.
        failed = handled && job.Loaded.isNull();
      } catch (...) {
        failed = true;
      }
      // If DropWork ran while the loader let events through, the remaining wanted files belong to
      // an earlier state and are abandoned.
      if (generation != FGeneration) return;
      FRequested.remove(w.Key);
      if (failed) {
        // The failure is remembered with the stamp taken before the load, so only a changed file
        // is tried again.
        FFailed[w.Key] = job.Stamp;
        UpdateCellsOf(w.Key);
        continue;
      }
      // An unhandled call's picture is discarded, so the worker loads and stamps the file itself.
      if (!handled) job.Loaded = QImage();
    }
    job.Key = w.Key;
    job.FileName = w.FileName;
    job.Item = w.Item;
    job.Generation = FGeneration;
    job.Batch = batch;
    job.Order = w.Order;
    // The load size is in device pixels, the same size UpdateDiskThumbnailSize gives the disk
    // cache.
    job.ThumbnailWidth = DevicePixels(FThumbnailWidth, FThumbRatio);
    job.ThumbnailHeight = DevicePixels(FThumbnailHeight, FThumbRatio);
    if (FIEFunctions) job.FalseExtensionformats = FIEFunctions->FalseExtensionformats();
    job.ShowProgress = FThumbnailProgress;
    SetFitting(job);
    // Cache bytes are encoded on the worker only when the disk cache is active.
    job.Encode = FDiskCache->Active();
    job.EncodeJpeg = FDiskCache->JPEGThumbnails();
    job.JpegQuality = FDiskCache->JPEGQuality();
    FRequested.insert(w.Key);
    FPool->Request(std::move(job));
  }
}

void TlbxIEThumbGrid::Arrived(const TThumbResult& Result) {
  // A result of an older generation, or for a file no longer requested, is ignored; removing the
  // key lets the file be asked for again.
  if (Result.Generation != FGeneration || !FRequested.remove(Result.Key)) return;
  if (RegularFiles::FileStamp(Result.FileName) != Result.Stamp) {
    // The file was changed since it was read (saved again, still being
    // copied in): the thumbnail, or the failure, is of a picture gone. The
    // cell asks again when it is painted.
    UpdateCellsOf(Result.Key);
    return;
  }
  if (Result.Ok) {
    FMemoryCache->Add(Result.FileName, Result.Stamp, Result.Bitmap);
    // The disk cache stores the worker's encoded bytes only when it may keep any thumbnails.
    if (FDiskCache->MaxCacheCount() > 0)
      FDiskCache->Add(Result.FileName, Result.Stamp, Result.Bitmap, Result.Encoded);
    // Kept in the delivered map so the cell shows it even after the memory cache drops it.
    FDelivered.insert(Result.Key, {Result.Bitmap, Result.Stamp});
  } else {
    FFailed[Result.Key] = Result.Stamp;
  }
  UpdateCellsOf(Result.Key);
  Q_EMIT thumbnailArrived(Result.FileName);
}

void TlbxIEThumbGrid::UpdateCellsOf(const QString& Key) {
  if (!FList) return;
  const int first = TopRow() * FColCount;
  const int last = std::min(FList->Count() - 1, first + (VisibleRowCount() + 1) * FColCount - 1);
  bool shown = false;
  for (int i = first; i <= last; ++i)
    if (FList->FullName(i) == Key) {
      viewport()->update(ItemRect(i));
      shown = true;
    }
  // Nobody will paint it now; the caches hold it.
  if (!shown) FDelivered.remove(Key);
}

void TlbxIEThumbGrid::Progress(int Percent, bool End) {
  // Progress goes to the attached helper's callbacks on the GUI thread; with no helper attached it
  // is dropped.
  if (!FIEFunctions) return;
  try {
    if (End) {
      if (FIEFunctions->OnProgressEnd) FIEFunctions->OnProgressEnd(FIEFunctions);
    } else if (FIEFunctions->OnProgress) {
      FIEFunctions->OnProgress(FIEFunctions, Percent);
    }
  } catch (...) {
    // a report changes nothing of the thumbnail
  }
}

// --- Caches -------------------------------------------------------------------------------

QString TlbxIEThumbGrid::CacheFileName(const QString& FullName) const { return FDiskCache->CacheFileName(FullName); }

void TlbxIEThumbGrid::SaveCacheIndex() { FDiskCache->SaveCacheIndex(); }
