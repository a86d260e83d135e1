/*
 * Places printable items on preview pages and keeps each one's print bounds (left, top, width,
 * height in print units) in step with its widget geometry, through the page's scale and
 * quarter-turn rotation. SetPrintBounds and UpdateScreenBounds push print values to the screen,
 * and SetBounds and ScreenToPrint map a screen move or resize back to print values. The flags
 * FInScreenUpdate and FInPrintUpdate stop each direction from starting the other while it runs. An
 * item may carry one attached text caption, which follows its page, scale, layout type and
 * position. Picture items keep the source bytes, a full bitmap loaded on demand and up to four
 * rotated screen previews, and at print time they read a bitmap sized for the printer. A picture
 * that cannot be read shows a drawn error picture and a tooltip, and one that prints below the
 * document's pixels-per-inch threshold shows a warning sign.
 */
#include "Printing/document/PreviewItemsU.h"

#include "Printing/text/PreviewTextU.h"
#include "Printing/text/krHTMLabel.h"
#include "components/vexDelayU.h"
#include "platform/Exceptions.h"
#include "platform/PixelRatio.h"
#include "platform/RegularFiles.h"
#include "platform/images/Images.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QFontMetrics>
#include <QToolTip>
#include <QHelpEvent>
#include <QScopeGuard>

#include <algorithm>
#include <climits>
#include <cmath>

// Compares on which side of 1 two aspect ratios lie (wider, square or taller). For example 1.5 and
// 0.8 give signs +1 and -1, so the result is true. Without Strict, 1.0 against 1.5 gives 0 against
// +1 and also differs. With Strict, a square on either side never counts as a difference.
bool DifferInOrientation(double A, double B, bool Strict) {
  auto sign = [](double v) { return (v > 0) - (v < 0); };
  if (Strict && (A == 1.0 || B == 1.0)) return false;
  return sign(A - 1) != sign(B - 1);
}

// The widget starts without a parent. When the owner is a TPrintPreview it is kept as the document
// and asked for a free notification, so Notification can clear the pointer when that document
// goes.
TPreviewItem::TPreviewItem(QObject* AOwner) : QWidget(nullptr), TComponent(this, AOwner) {
  FPrintPreview = dynamic_cast<TPrintPreview*>(AOwner);
  if (FPrintPreview) FreeNotification(FPrintPreview);
}

TPreviewItem::~TPreviewItem() { BeforeDestruction(); }

void TPreviewItem::Notification(TComponent* AComponent, TOperation Operation) {
  // Clears every non-owning pointer that refers to the component being removed, so none of the
  // four is left dangling.
  if (Operation != opRemove) return;
  if (AComponent == FPagePreview) FPagePreview = nullptr;
  if (AComponent == FPrintPreview) FPrintPreview = nullptr;
  if (AComponent == FAttachedPreviewItem) FAttachedPreviewItem = nullptr;
  if (AComponent == FAttacher) FAttacher = nullptr;
}

// Moves the free notification from the old document to the new one and puts the widget under the
// new document. Passing null only drops the link and leaves the widget's parent as it is.
void TPreviewItem::SetPrintPreview(TPrintPreview* Value) {
  if (FPrintPreview == Value) return;
  if (FPrintPreview) RemoveFreeNotification(FPrintPreview);
  FPrintPreview = Value;
  if (Value) {
    FreeNotification(Value);
    if (parentWidget() != Value) setParent(Value);
  }
}

// Works through the attacher's side: the old attacher lets go of this item, and the new one
// attaches it. SetAttachedPreviewItem is the only place that writes FAttacher, so the link is set
// there and not here.
void TPreviewItem::SetAttacher(TPreviewItem* Value) {
  if (Value == FAttacher) return;
  if (FAttacher) FAttacher->SetAttachedPreviewItem(nullptr);
  if (Value) Value->SetAttachedPreviewItem(this);
}

void TPreviewItem::SaveToStream(QIODevice& AStream, bool AsText, const QString& SaveParams) {
  SaveOwnRecord(*this, *this, AStream, AsText, SaveParams);
}

void TPreviewItem::WriteAdditionalData(QIODevice&, bool, const QString&) {}

void TPreviewItem::ReadAdditionalData(QIODevice&, const QString&) {}

void TPreviewItem::SetSelected(bool Value) {
  if (Value == FSelected) return;
  FSelected = Value;
  // A hidden item is not repainted; it draws its current selection state when it is next shown.
  if (isVisible()) update();
}

int TPreviewItem::PageIndex() const {
  // Gives -1 when there is no page or the page is not in a document.
  if (!FPagePreview || !FPagePreview->PrintPreviewOrNull()) return -1;
  return FPagePreview->PageIndex();
}

void TPreviewItem::SetPageIndex(int Value) {
  // An index outside 0..PageCount-1, or a missing document, is ignored without an error.
  if (!FPrintPreview || Value < 0 || Value >= FPrintPreview->PageCount()) return;
  SetPagePreview(FPrintPreview->Pages()[Value]);
}

int TPreviewItem::PrintPreviewIndex() const {
  if (!FPrintPreview) return -1;
  return FPrintPreview->Items().IndexOf(this);
}

// Works out the caption's side from the current geometry. If the caption's right edge is at or
// before this item's left edge, the side is apLeft. If the caption is not below and carries an odd
// quarter turn, the side is also apLeft. Otherwise it is apBelow. Example: item left 100, caption
// right 90 gives apLeft.
void TPreviewItem::SettleAttachPosition() {
  const TPreviewItem* caption = FAttachedPreviewItem;
  if (!caption) return;
  const bool leftOf = caption->PrintRight() <= FPrintLeft;
  const bool below = caption->PrintTop() >= PrintBottom();
  FAttachPosition = leftOf || (!below && caption->FIntRotation % 2 != 0) ? apLeft : apBelow;
}

void TPreviewItem::SetAttachedPreviewItem(TPreviewItem* Value) {
  if (Value == FAttachedPreviewItem) return;
  // A caption is a text item without a caption of its own, attached to an
  // item that is no text and no caption itself.
  if (Value && (Value == this || Value->FAttachedPreviewItem || FAttacher || !dynamic_cast<TPreviewText*>(Value) ||
                dynamic_cast<TPreviewText*>(this)))
    throw Exception(QStringLiteral("An attached item cannot carry an attached item"));
  // The old caption is released first, so it no longer points back at this item and sends this
  // item no more notifications.
  if (FAttachedPreviewItem) {
    RemoveFreeNotification(FAttachedPreviewItem);
    FAttachedPreviewItem->FAttacher = nullptr;
  }
  FAttachedPreviewItem = Value;
  if (Value) {
    // Every attach resets the gap, including one that replaces an earlier caption.
    FAttachedItemOffset = 10;  // the gap every caption keeps
    // A caption still held by another item is taken from it first, so one caption never serves two
    // items.
    if (Value->FAttacher && Value->FAttacher != this) Value->FAttacher->SetAttachedPreviewItem(nullptr);
    Value->FAttacher = this;
    FreeNotification(Value);
  }
}

TPagePreview* TPreviewItem::GetPagePreview() const {
  // A caption has no page of its own and reports its attacher's page.
  if (!FPagePreview && FAttacher) return FAttacher->PagePreview();
  return FPagePreview;
}

// In a cell layout with a set cell, the cell width is the whole footprint. Otherwise a caption to
// the left or right adds its width plus the gap. Example: print width 400, caption 200, gap 10
// gives 610.
int TPreviewItem::GetActualWidth() const {
  if (FPagePreview && (FLayoutType == ltAutoByLayout || FLayoutType == ltThumb) && HasLayoutPosition() &&
      FLayoutPosition.Width != 0)
    return FLayoutPosition.Width;
  if (FAttachedPreviewItem && (FAttachPosition == apLeft || FAttachPosition == apRight))
    return FPrintWidth + FAttachedPreviewItem->PrintWidth() + FAttachedItemOffset;
  return FPrintWidth;
}

int TPreviewItem::GetActualHeight() const {
  // The cell counts as set only when its width is nonzero, the same test GetActualWidth uses. A
  // caption above or below adds its height plus the gap here.
  if (FPagePreview && (FLayoutType == ltAutoByLayout || FLayoutType == ltThumb) && HasLayoutPosition() &&
      FLayoutPosition.Width != 0)
    return FLayoutPosition.Height;
  if (FAttachedPreviewItem && (FAttachPosition == apAbove || FAttachPosition == apBelow))
    return FPrintHeight + FAttachedPreviewItem->PrintHeight() + FAttachedItemOffset;
  return FPrintHeight;
}

bool TPreviewItem::HasLayoutPosition() const {
  // A set cell, or a page laid out automatically, counts as having a layout position.
  if (FLayoutPosition.Width != 0) return true;
  return FPagePreview && FPagePreview->IsAutomatic();
}

bool TPreviewItem::IsCellLayout() {
  // Copies the page's layout type into the item before testing it, so calling this also refreshes
  // FLayoutType.
  if (FPagePreview) FLayoutType = FPagePreview->LayoutType();
  CheckLayoutType(FLayoutType);
  return FLayoutType == ltAutoByLayout || FLayoutType == ltThumb;
}

void TPreviewItem::SetLayoutType(TLayoutType Value) {
  CheckLayoutType(Value);
  FLayoutType = Value;
  // The caption is on the same page and keeps the same copy.
  if (FAttachedPreviewItem) FAttachedPreviewItem->SetLayoutType(Value);
}

// The page change is stored even when Value is null, and FPageChanged makes the next
// SetPrintBounds store and push the bounds even if they are equal. The caption moves to the same
// page. Visibility follows the new page's hidden state. poNeverBeenOnPage is cleared in every
// case.
void TPreviewItem::SetPagePreview(TPagePreview* Value) {
  if (FPagePreview && FPagePreview != Value) {
    // The page it leaves no longer hears when it goes: it must not list it
    // either (an item re-read onto another page, a page index set).
    FPagePreview->Items().Remove(this);
    RemoveFreeNotification(FPagePreview);
  }
  FPagePreview = Value;
  FPageChanged = true;
  if (FAttachedPreviewItem) FAttachedPreviewItem->SetPagePreview(Value);
  if (Value) {
    FreeNotification(Value);
    FLayoutType = Value->LayoutType();
    setVisible(!Value->isHidden());
  }
  FOptions.setFlag(poNeverBeenOnPage, false);
}

void TPreviewItem::SetScale(float Value) {
  if (Value == FScale) return;
  FScale = Value;
  // A new scale changes every screen edge, so all four bits (1|2|4|8 = 15) are recomputed.
  UpdateScreenBounds(15);
  if (FAttachedPreviewItem) FAttachedPreviewItem->SetScale(Value);
}

void TPreviewItem::SetPrintLeft(int Value) {
  if (Value == FPrintLeft) return;
  FPrintLeft = Value;
  // On an upright page the print left gives screen x (bit 1). On a turned page it gives screen y
  // (bit 2), as the mapping in UpdateScreenBounds shows.
  if (FPagePreview) UpdateScreenBounds(FPagePreview->Rotation() == 0 ? 1 : 2);
}

void TPreviewItem::SetPrintTop(int Value) {
  if (Value == FPrintTop) return;
  FPrintTop = Value;
  if (FPagePreview) UpdateScreenBounds(FPagePreview->Rotation() == 0 ? 2 : 1);
}

// Which is a bit mask of the screen values to recompute: 1 left, 2 top, 4 width, 8 height. Upright
// example: scale 0.5, page x 20, display left 5, print left 300 gives l = 20 + 5 + 150 = 175. On a
// turned page, screen x comes from print top, screen y from the distance of the print right edge
// to the paper width, and width and height swap. Example: paper 2100, left 100, width 400, scale
// 0.5 gives a y offset of (2100 - 400 - 100) × 0.5 = 800.
void TPreviewItem::UpdateScreenBounds(int Which) {
  if (FInScreenUpdate || !FPagePreview || FScale == 0) return;
  // While this flag is set, a nested call returns at once and SetBounds does not map the new
  // geometry back to print values.
  FInScreenUpdate = true;
  const TPagePreview* p = FPagePreview;
  const double s = FScale;
  int l = x(), t = y(), w = width(), h = height();
  bool moved = false;
  try {
    if (p->Rotation() == 0) {
      if (Which & 1) l = p->x() + p->Displayleft() + Trunc(FPrintLeft * s);
      if (Which & 2) t = p->y() + p->DisplayTop() + Trunc(FPrintTop * s);
      if (Which & 4) w = Trunc(FPrintWidth * s);
      if (Which & 8) h = Trunc(FPrintHeight * s);
    } else {
      if (Which & 1) l = p->x() + p->Displayleft() + Trunc(FPrintTop * s);
      if (Which & 2)
        t = p->y() + p->DisplayTop() + Trunc((static_cast<double>(p->PaperWidth()) - FPrintWidth - FPrintLeft) * s);
      if (Which & 4) w = Trunc(FPrintHeight * s);
      if (Which & 8) h = Trunc(FPrintWidth * s);
    }
    // setGeometry is called only on a real change, and negative sizes are raised to 0.
    if (l != x() || t != y() || w != width() || h != height()) {
      setGeometry(l, t, std::max(w, 0), std::max(h, 0));
      moved = true;
    }
  } catch (...) {
    // The guard is reset before rethrowing, so a failure does not leave the item refusing every
    // later update.
    FInScreenUpdate = false;
    throw;
  }
  FInScreenUpdate = false;
  // Whatever shows the item (the sizing frame) follows it.
  if (moved) FireVisibleResize();
}

// Before holds the geometry before a screen change. With no Before, every print value is
// recomputed. Upright example: screen x 175, page x 20, display left 5, scale 0.5 gives print left
// (175 - 5 - 20) / 0.5 = 300.
void TPreviewItem::ScreenToPrint(const std::optional<QRect>& Before) {
  const TPagePreview* p = FPagePreview;
  if (!p || FScale == 0) return;
  const double s = FScale;
  // A screen edge or length that did not change keeps its print value: a
  // pixel stands for several units, and mapping it back would move or
  // shrink the item by the rounding (a move would change its size).
  const bool all = !Before;
  const bool leftMoved = all || Before->x() != x();
  const bool topMoved = all || Before->y() != y();
  const bool widthChanged = all || Before->width() != width();
  const bool heightChanged = all || Before->height() != height();
  int l = FPrintLeft, t = FPrintTop, w = FPrintWidth, h = FPrintHeight;
  if (p->Rotation() == 0) {
    if (leftMoved) l = Trunc((x() - p->Displayleft() - p->x()) / s);
    if (topMoved) t = Trunc((y() - p->DisplayTop() - p->y()) / s);
    if (widthChanged) w = Trunc(width() / s);
    if (heightChanged) h = Trunc(height() / s);
  } else {
    // On its side the paper's left edge is the bottom of the screen.
    if (all || Before->y() + Before->height() != y() + height())
      l = Trunc((p->DisplayHeight() + p->DisplayTop() + p->y() - height() - y()) / s);
    if (leftMoved) t = Trunc((x() - p->Displayleft() - p->x()) / s);
    if (heightChanged) w = Trunc(height() / s);
    if (widthChanged) h = Trunc(width() / s);
  }
  SetPrintBounds(l, t, w, h);
}

// Values are clamped first, so a width of 0 becomes 1. They are stored only when they changed or
// the page changed. The screen is updated only when no mapping in either direction is running, and
// FPageChanged is cleared only on that path.
void TPreviewItem::SetPrintBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // No geometry beyond what any paper could hold, and never an empty item.
  ALeft = std::clamp(ALeft, -MaxPrintLength, MaxPrintLength);
  ATop = std::clamp(ATop, -MaxPrintLength, MaxPrintLength);
  AWidth = std::clamp(AWidth, 1, MaxPrintLength);
  AHeight = std::clamp(AHeight, 1, MaxPrintLength);
  if (FPageChanged || ALeft != FPrintLeft || ATop != FPrintTop || AWidth != FPrintWidth || AHeight != FPrintHeight) {
    FPrintLeft = ALeft;
    FPrintTop = ATop;
    FPrintWidth = AWidth;
    FPrintHeight = AHeight;
  }
  if (!FInScreenUpdate && !FInPrintUpdate) {
    // FInPrintUpdate keeps SetBounds from mapping the geometry that UpdateScreenBounds sets back
    // into print values.
    FInPrintUpdate = true;
    UpdateScreenBounds(15);
    FInPrintUpdate = false;
    FPageChanged = false;
  }
}

// Applies a screen move or resize. An unchanged rectangle returns before anything fires. When no
// mapping is running, the new geometry is turned into print values inside one document update
// batch. The batch may move the item to the page under it, lay the page out again, record the
// change and queue a relayout for a moved caption.
void TPreviewItem::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  if (ALeft == x() && ATop == y() && AWidth == width() && AHeight == height()) return;
  std::optional<QRect> before = QRect(x(), y(), width(), height());
  setGeometry(ALeft, ATop, std::max(AWidth, 0), std::max(AHeight, 0));
  if (!FInScreenUpdate && !FInPrintUpdate) {
    // Moved or sized on screen: the print side follows.
    FInScreenUpdate = true;
    TPrintPreview* doc = FPrintPreview;
    if (doc) doc->BeginUpdate();
    TPagePreview* relayoutPage = nullptr;
    // The caption follows before the batch ends, so that the change recorded
    // then (the undo snapshot) holds it where it is shown.
    auto finish = [&] {
      FInScreenUpdate = false;
      try {
        RepositionAttached();
      } catch (...) {
        if (doc) doc->EndUpdate();
        throw;
      }
      if (doc) doc->EndUpdate();
    };
    try {
      if (TPagePreview* p = FPagePreview) {
        relayoutPage = p;
        // A drop point outside the current page widget may lie on another page, which PageAtItem
        // finds from the item's position.
        if (ALeft < p->x() || ATop < p->y() || ALeft > p->Right() || ATop > p->Bottom()) {
          TPagePreview* q = doc ? doc->PageAtItem(this) : p;
          if (q && q != p) {
            try {
              // Layout errors are swallowed so the move to the other page still completes.
              p->RemoveFromLayout(this);
            } catch (const LayoutException&) {
            }
            try {
              q->AddPreviewItem(this, false);
            } catch (const LayoutException&) {
            }
            const int ip = doc ? doc->Pages().IndexOf(p) : -1;
            const int iq = doc ? doc->Pages().IndexOf(q) : -1;
            // Lays out the earlier of the two pages in document order, or the old page when the
            // new one is not listed. Example: old index 2, new 5 gives the old page; old 5, new 2
            // gives the new page.
            relayoutPage = (ip >= 0 && ip < iq) || iq < 0 ? p : q;
            before.reset();  // on another page every value is new
          }
        }
      }
      ScreenToPrint(before);
      // While the item is being read from a stream, no relayout or change record is made.
      if (FStreamState != ssLoading && doc) {
        const QRect dropped(FPrintLeft, FPrintTop, FPrintWidth, FPrintHeight);
        // The page is relaid only if it is still in the document.
        if (relayoutPage && doc->Pages().Contains(relayoutPage)) doc->Relayout(relayoutPage, true);
        // Laid out elsewhere than it was dropped: shown where it now is.
        if (QRect(FPrintLeft, FPrintTop, FPrintWidth, FPrintHeight) != dropped) {
          // The guard is lifted for one call so UpdateScreenBounds does not refuse to run.
          FInScreenUpdate = false;
          UpdateScreenBounds(15);
          FInScreenUpdate = true;
        }
        doc->Changed(QStringLiteral("Item size/position"));
      }
      if (IsAttached()) {
        // A moved caption: its page is laid out again once the move is over.
        const QPointer<TPagePreview> page = relayoutPage ? relayoutPage : GetPagePreview();
        if (page)
          DelayedNotifyEx(100, this, doReplaceQueued, QStringLiteral("Relayout ") + page->Name(),
                          [page](QObject*) {
                            if (page && page->PrintPreviewOrNull()) page->Relayout(true);
                          });
      }
    } catch (...) {
      finish();
      throw;
    }
    finish();
  }
  FireVisibleResize();
}

// Calls the handlers of both the item and its caption, so each one's sizing frame follows.
void TPreviewItem::FireVisibleResize() {
  if (OnVisibleResize) OnVisibleResize(this);
  if (FAttachedPreviewItem && FAttachedPreviewItem->OnVisibleResize)
    FAttachedPreviewItem->OnVisibleResize(FAttachedPreviewItem);
}

void TPreviewItem::setVisible(bool Visible) {
  // The test is taken before the change. Visible equal to isHidden means the state flips; for
  // example, a hidden item asked to show.
  const bool changed = Visible == isHidden();
  QWidget::setVisible(Visible);
  if (changed && !IsDestroying()) FireVisibleResize();
}

int TPreviewItem::TotalRotation() const {
  if (!FPagePreview) return FIntRotation;
  // Adds the page's turns to the item's own turns, modulo 4. Example: page 3 plus item 2 gives 1.
  return (FPagePreview->Rotation() + FIntRotation) % 4;
}

void TPreviewItem::Rotate(int QuarterTurns) {
  if (QuarterTurns != 0) {
    // Keeps the result in 0..3 even for negative turns. Example: 0 turned by -1 gives ((-1 % 4) +
    // 4) % 4 = 3.
    FIntRotation = ((FIntRotation + QuarterTurns) % 4 + 4) % 4;
    // An odd turn of an item that is not a caption swaps width and height on screen and in print
    // together. Both guards are set so that neither side maps the other back. A caption's box is
    // set by its attacher's RepositionAttached instead.
    const bool turned = !IsAttached() && (QuarterTurns % 2 != 0);
    if (turned) {
      FInScreenUpdate = FInPrintUpdate = true;
      setGeometry(x(), y(), height(), width());
      std::swap(FPrintWidth, FPrintHeight);
      FInScreenUpdate = FInPrintUpdate = false;
    }
    RepositionAttached();
    if (turned && width() != height()) FireVisibleResize();
  }
  update();
}

// From one quarter turn it goes back to 0; otherwise it adds one turn. For example, 2 becomes 3
// and 3 becomes 0.
void TPreviewItem::RotateQuarter() { Rotate(FIntRotation == 1 ? 3 : 1); }

// Prints only the caption and reports false, because the base item draws nothing of its own.
// Picture items call it before printing themselves.
bool TPreviewItem::PrintTo(QPainter* Canvas, int OffsetX, int OffsetY) {
  if (FAttachedPreviewItem) FAttachedPreviewItem->PrintTo(Canvas, OffsetX, OffsetY);
  return false;
}

// When the box and the content differ in orientation, sdSwapToContent swaps the box's sides, while
// sdRotateToBox turns the item and reads the new ratio. Example: content ratio 1.5 and box 400×600
// with sdSwapToContent becomes 600×400. The fields are written directly and then all four screen
// edges are pushed.
void TPreviewItem::SetPrintDimensions(int AWidth, int AHeight, unsigned Flags) {
  if (AWidth < 1 || AHeight < 1) throw Exception(QStringLiteral("Invalid dimensions in TPreviewItem.SetPrintDimensions"));
  double r = AspectRatio();
  if (r != 0 && DifferInOrientation(r, static_cast<double>(AWidth) / AHeight, false)) {
    if (Flags & sdSwapToContent) {
      std::swap(AWidth, AHeight);
    } else if (Flags & sdRotateToBox) {
      RotateQuarter();
      r = AspectRatio();
    }
  }
  if ((Flags & sdKeepAspect) && r != 0) FitToAspectRatio(AWidth, AHeight, false, r);
  FPrintHeight = std::clamp(AHeight, 1, MaxPrintLength);
  FPrintWidth = std::clamp(AWidth, 1, MaxPrintLength);
  UpdateScreenBounds(15);
  if (!(Flags & sdNoRelayout) && FPagePreview) FPagePreview->Relayout(true);
}

// Gives the cell minus the caption's strip and the gap on the caption's side. Caption sizes of 0
// default to the caption's print size. Example: cell top 0, height 500, caption 60 high, gap 10:
// apBelow gives height 430, and apAbove also moves the top to 70. Each side is kept at 5 or more.
TLayoutPosition TPreviewItem::GetItemLayoutRect(int CaptionWidth, int CaptionHeight) {
  if (!HasLayoutPosition() || FLayoutPosition.Width == 0)
    throw Exception(QStringLiteral("Does not have a valid LayoutPosition"));
  TLayoutPosition r = FLayoutPosition;
  if (!FAttachedPreviewItem || !IsCellLayout()) return r;
  if (CaptionWidth == 0) CaptionWidth = FAttachedPreviewItem->PrintWidth();
  if (CaptionHeight == 0) CaptionHeight = FAttachedPreviewItem->PrintHeight();
  const int offset = FAttachedItemOffset;
  switch (FAttachPosition) {
    case apAbove:
      r.Height = FLayoutPosition.Height - CaptionHeight - offset;
      r.Top = FLayoutPosition.Top + CaptionHeight + offset;
      break;
    case apRight: r.Width = FLayoutPosition.Width - CaptionWidth - offset; break;
    case apBelow: r.Height = FLayoutPosition.Height - CaptionHeight - offset; break;
    case apLeft:
      r.Width = FLayoutPosition.Width - CaptionWidth - offset;
      r.Left = FLayoutPosition.Left + CaptionWidth + offset;
      break;
  }
  r.Width = std::max(r.Width, 5);
  r.Height = std::max(r.Height, 5);
  return r;
}

// Fits the item into that rectangle, keeping its aspect and without a relayout. A cell layout
// centres it in the rectangle; example: rectangle width 430 and fitted width 300 give dx 65. A
// free layout moves it past a caption on the left or above.
void TPreviewItem::FitToLayoutPosition(int CaptionWidth, int CaptionHeight) {
  const TLayoutPosition r = GetItemLayoutRect(CaptionWidth, CaptionHeight);
  SetPrintDimensions(r.Width, r.Height, sdKeepAspect | sdNoRelayout);
  int dx = 0, dy = 0;
  if (IsCellLayout()) {
    dy = (r.Height - FPrintHeight) / 2;
    dx = (r.Width - FPrintWidth) / 2;
  } else if (FAttachedPreviewItem) {
    if (FAttachPosition == apLeft) dx = FAttachedPreviewItem->PrintWidth() + FAttachedItemOffset;
    if (FAttachPosition == apAbove) dy = FAttachedPreviewItem->PrintHeight() + FAttachedItemOffset;
  }
  SetPrintLeft(dx > 0 ? r.Left + dx : r.Left);
  SetPrintTop(dy > 0 ? r.Top + dy : r.Top);
}

// In a cell layout the caption takes a strip of the cell: the top or bottom strip at the full cell
// width when above or below, and the full cell height from the cell's left edge when beside.
// Otherwise it sits next to the item with the gap. Example for apBelow: item left 100, bottom 600,
// width 400, caption 60 high gives (100, 610, 400, 60).
void TPreviewItem::RepositionAttached(int CaptionWidth, int CaptionHeight) {
  TPreviewItem* caption = FAttachedPreviewItem;
  if (!caption) return;
  if (CaptionWidth == 0) CaptionWidth = caption->PrintWidth();
  if (CaptionHeight == 0) CaptionHeight = caption->PrintHeight();
  const int offset = FAttachedItemOffset;
  int l = 0, t = 0, w = 0, h = 0;
  const TLayoutPosition& c = FLayoutPosition;
  if (c.Width != 0 && IsCellLayout()) {
    switch (FAttachPosition) {
      case apAbove: l = c.Left, t = c.Top, w = c.Width, h = CaptionHeight; break;
      case apBelow: l = c.Left, t = c.Top + c.Height - CaptionHeight, w = c.Width, h = CaptionHeight; break;
      case apRight:
      case apLeft: l = c.Left, t = c.Top, w = CaptionWidth, h = c.Height; break;
    }
  } else {
    switch (FAttachPosition) {
      case apRight: l = PrintRight() + offset, t = FPrintTop, w = CaptionWidth, h = FPrintHeight; break;
      case apBelow: l = FPrintLeft, t = PrintBottom() + offset, w = FPrintWidth, h = CaptionHeight; break;
      case apLeft: l = FPrintLeft - offset - CaptionWidth, t = FPrintTop, w = CaptionWidth, h = FPrintHeight; break;
      case apAbove: throw Exception(QStringLiteral("not done yet"));
    }
  }
  // Forces the caption's SetPrintBounds to store and push the box even when it matches the old
  // one.
  caption->FPageChanged = true;
  caption->SetPrintBounds(l, t, w, h);
}

// The gap is reset even when a caption already exists. A new caption is made from the item's
// description and added to the page with poNoLayout and poAttached set. It sits below on an
// upright page, and to the left and turned once on a page turned three times. The sizes 50×50
// stand for the caption until it has been measured.
void TPreviewItem::CreateCaption() {
  FAttachedItemOffset = 10;
  if (FAttachedPreviewItem) return;
  TPagePreview* page = FPagePreview;
  const int rotation = page ? page->Rotation() : 0;
  if (rotation != 0 && rotation != 3) throw Exception(QStringLiteral("not done yet"));
  auto* caption = new TPreviewText(this, FDescription);
  SetAttachedPreviewItem(caption);
  if (page) page->AddPreviewItem(caption, false);
  caption->SetOptions(caption->GetOptions() | poNoLayout | poAttached);
  if (rotation == 0) {
    FAttachPosition = apBelow;
  } else {
    FAttachPosition = apLeft;
    caption->Rotate(1);
  }
  bool automatic = false;
  if (TPrintPreview* doc = FPrintPreview) {
    automatic = page && page->IsAutomatic();
    doc->RegisterItem(caption);
  }
  // The caption shares the item's parent and is raised, so it draws over its neighbours.
  if (parentWidget() && caption->parentWidget() != parentWidget()) caption->setParent(parentWidget());
  if (automatic && HasLayoutPosition() && FLayoutPosition.Width != 0) FitToLayoutPosition(50, 50);
  RepositionAttached(50, 50);
  if (FPagePreview) caption->setVisible(!FPagePreview->isHidden());
  caption->raise();
}

void TPreviewItem::SetPrintDimensionsFixed(int AWidth, int AHeight, unsigned Flags) {
  SetPrintDimensions(AWidth, AHeight, Flags);
  // Auto-size is turned off so that later sizing keeps these dimensions.
  FOptions.setFlag(poCanAutoSize, false);
}

// On a page lying on its side, fitting the width fills the printable height and the other way
// round. The side that is not fitted comes from the aspect ratio, rounded. Example: ratio 1.5,
// printable 1900×2770, width only: w = 1900 and h = Trunc(1900 / 1.5 + 0.5) = 1267.
void TPreviewItem::Fit(bool FitWidth, bool FitHeight) {
  TPagePreview* page = FPagePreview;
  if (!page) return;
  const bool side = page->LyingOnSide();
  const double r = AspectRatio();
  const int pw = page->PrintableWidth();
  const int ph = page->PrintableHeight();
  int w, h;
  if (side ? FitHeight : FitWidth)
    w = pw;
  else
    w = r > 0 ? Trunc(r * ph + 0.5) : FPrintWidth;
  if (side ? FitWidth : FitHeight)
    h = ph;
  else
    h = r > 0 ? Trunc(pw / r + 0.5) : FPrintHeight;
  // When both sides are filled and the page box differs strictly in orientation from the content,
  // the item is turned to match the box.
  const bool turn = FitWidth && FitHeight && h != 0 && DifferInOrientation(static_cast<double>(w) / h, r, true);
  FitToAspectRatio(w, h, turn, r);
  SetPrintDimensions(std::max(w, 1), std::max(h, 1), turn ? static_cast<unsigned>(sdRotateToBox) : 0u);
  Centre(FitWidth, FitHeight);
  RepositionAttached();
}

// Centres on the paper but never left of or above the margins. Example: paper width 2100 and item
// 1500 give left 300, unless the left margin is larger. Only the left and top screen values (1|2)
// are pushed.
void TPreviewItem::Centre(bool Horizontally, bool Vertically) {
  TPagePreview* page = FPagePreview;
  if (!page) return;
  const bool side = page->LyingOnSide();
  if (side ? Vertically : Horizontally)
    FPrintLeft = std::max((page->PaperWidth() - FPrintWidth) / 2, page->PrinterSettings.MarginLeft);
  if (side ? Horizontally : Vertically)
    FPrintTop = std::max((page->PaperLength() - FPrintHeight) / 2, page->PrinterSettings.MarginTop);
  UpdateScreenBounds(1 | 2);
  RepositionAttached();
}

// A handler may rotate a copy first. Otherwise pixels are copied one by one in RGB888. For a
// clockwise quarter turn, pixel (x, y) of a w×h image lands at (h-1-y, x); with w 4 and h 2, pixel
// (0, 0) goes to (1, 0).
QImage TPreviewItem::RotateBitmap(const QImage& Bitmap, int QuarterTurns) {
  QuarterTurns = ((QuarterTurns % 4) + 4) % 4;
  if (OnRotateBitmap) {
    QImage copy = Bitmap.copy();
    bool handled = false;
    OnRotateBitmap(handled, copy, QuarterTurns);
    if (handled) return copy;
  }
  if (QuarterTurns == 0) return Bitmap;
  QImage source = Bitmap.format() == QImage::Format_RGB888 ? Bitmap : Bitmap.convertToFormat(QImage::Format_RGB888);
  const int w = source.width(), h = source.height();
  // Odd turns swap the sides, so the result is h wide and w high.
  QImage out = QuarterTurns == 2 ? QImage(w, h, QImage::Format_RGB888) : QImage(h, w, QImage::Format_RGB888);
  if (out.isNull() || source.isNull()) return out;
  for (int y = 0; y < h; ++y) {
    const uchar* src = source.constScanLine(y);
    for (int x = 0; x < w; ++x) {
      int tx, ty;
      switch (QuarterTurns) {
        case 1: tx = h - 1 - y; ty = x; break;       // clockwise
        case 2: tx = w - 1 - x; ty = h - 1 - y; break;
        default: tx = y; ty = w - 1 - x; break;      // counter-clockwise
      }
      uchar* dst = out.scanLine(ty) + 3 * tx;
      dst[0] = src[3 * x];
      dst[1] = src[3 * x + 1];
      dst[2] = src[3 * x + 2];
    }
  }
  return out;
}

// The caption is asked to repaint with its attacher, and the selection frame is drawn last so it
// lies over the content.
void TPreviewItem::paintEvent(QPaintEvent* Event) {
  Q_UNUSED(Event);
  QPainter p(this);
  PaintContent(p);
  if (FAttachedPreviewItem) FAttachedPreviewItem->update();
  if (FSelected) PaintSelection(p);
}

void TPreviewItem::PaintSelection(QPainter& Canvas) {
  Canvas.setBrush(Qt::NoBrush);
  Canvas.setPen(QPen(Qt::black, 2, Qt::DashLine));
  // A dashed frame set in by one pixel, with 4×4 red handles in the four corners; each handle
  // starts 5 pixels in from the right or bottom edge.
  Canvas.drawRect(QRect(1, 1, width() - 2, height() - 2));
  Canvas.setPen(QPen(Qt::black, 1));
  Canvas.setBrush(Qt::red);
  const int r = width() - 5, b = height() - 5;
  for (const QPoint& c : {QPoint(0, 0), QPoint(r, 0), QPoint(0, b), QPoint(r, b)})
    Canvas.drawRect(QRect(c, QSize(4, 4)));
}

void TPreviewItem::mousePressEvent(QMouseEvent* Event) {
  // SelectItem receives false while Shift is held and true otherwise.
  if (FPrintPreview) FPrintPreview->SelectItem(this, !(Event->modifiers() & Qt::ShiftModifier));
  if (OnMouseDown) OnMouseDown(this);
  QWidget::mousePressEvent(Event);
}

void TPreviewItem::mouseReleaseEvent(QMouseEvent* Event) {
  // OnClick fires only when the button is released inside the widget.
  if (OnClick && rect().contains(Event->position().toPoint())) OnClick(this);
  QWidget::mouseReleaseEvent(Event);
}

// --- TPreviewImage -------------------------------------------------------------

TPreviewImage::TPreviewImage(QObject* AOwner) : TPreviewItem(AOwner) {}

TPreviewImage::~TPreviewImage() {
  BeforeDestruction();
  for (auto& p : FPreviews) p.reset();
  FBitmap.reset();
  FStream.reset();
}

// The kept bytes are created on first use and never come back as null once asked for.
TKeptBytes& TPreviewImage::Stream() {
  if (!FStream) FStream = std::make_unique<TKeptBytes>();
  return *FStream;
}

// With SAVE_IMAGES the picture's bytes are always written. With SAVE_IMAGES_NOT_IN_FILES they are
// written only when no existing file holds them and non-empty bytes are kept. With neither,
// nothing is written. Empty kept bytes are first filled from the file. Rest runs from a guard, so
// it follows the write even when the write throws.
void TPreviewImage::WriteAdditionalData(QIODevice& AStream, bool AsText, const QString& SaveParams) {
  Q_UNUSED(AsText);
  if (!ParamListContains(QStringLiteral("SAVE_IMAGES"), SaveParams)) {
    if (!ParamListContains(QStringLiteral("SAVE_IMAGES_NOT_IN_FILES"), SaveParams)) return;
    // Only what no file holds: a picture given as a bitmap (a scan), or one
    // whose file has gone since. A picture still in its file stays there.
    if (!FFileName.isEmpty() && RegularFiles::FileStamp(FFileName).Exists()) return;
    if (!FStream) return;
    FStream->Check();
    if (FStream->size() == 0) return;
  }
  TKeptBytes& stream = Stream();
  stream.Check();
  if (stream.size() == 0 && !FFileName.isEmpty()) {
    // Only a regular file is read: a pipe or device would hold the save.
    QString error;
    RegularFiles::TFd fd(RegularFiles::OpenForReading(FFileName, &error));
    QFile file;
    if (!fd.Valid() || !file.open(fd.Get(), QIODevice::ReadOnly))
      throw EStreamError(QStringLiteral("Cannot open file \"%1\". %2").arg(FFileName, error.isEmpty() ? file.errorString() : error));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
      throw EReadError(QStringLiteral("Stream read error"));
    stream.setData(bytes);
  }
  stream.seek(0);
  const auto rest = qScopeGuard([&] { stream.Rest(); });
  WriteStreamBlock(AStream, stream, QStringLiteral("Filestream"));
}

// Only a block named Filestream, after the colon SplitAtChar splits at, is accepted. The bytes are
// made private before they are read in, and are rewound for the loader.
void TPreviewImage::ReadAdditionalData(QIODevice& AStream, const QString& ALine) {
  QString rest = ALine;
  SplitAtChar(rest, QLatin1Char(':'));
  if (rest != QLatin1String("Filestream")) throw EStreamError(QStringLiteral("Unknown additional data in stream"));
  Stream().MakePrivate();
  ReadStreamBlock(AStream, Stream());
  Stream().seek(0);
}

TBitmapCache TPreviewImage::Policy() const {
  // Without a document the policy is compressed, and the cache size is 512.
  return FPrintPreview ? FPrintPreview->KeepBitmapsInMemory() : bcCompressed;
}

int TPreviewImage::CachedBitmapSize() const { return FPrintPreview ? FPrintPreview->CachedBitmapSize() : 512; }

qreal TPreviewImage::PreviewRatio() const { return FPreviewRatio > 0 ? FPreviewRatio : WidgetRatio(*this); }

// The cache size times the device pixel ratio, floored and clamped to 1..INT_MAX. Example: 512 at
// ratio 2 gives 1024.
int TPreviewImage::PreviewLimit() const {
  const double limit = std::floor(static_cast<double>(CachedBitmapSize()) * PreviewRatio());
  return static_cast<int>(std::clamp(limit, 1.0, static_cast<double>(INT_MAX)));
}

void TPreviewImage::SetPrintPreview(TPrintPreview* Value) {
  TPreviewItem::SetPrintPreview(Value);
  if (!Value) return;
  // Images stay hidden on joining a document and copy the document's bitmap handlers as they are
  // at that moment.
  hide();
  OnLoadingBitmap = Value->OnLoadingBitmap;
  OnSaveBitmap = Value->OnSaveBitmap;
  OnResampleBitmap = Value->OnResampleBitmap;
}

float TPreviewImage::AspectRatio() {
  if (FContentRatio == 0) return 0;
  // An odd quarter turn inverts the ratio: 1.5 becomes about 0.667. A ratio of 0 means unknown.
  return FIntRotation % 2 ? 1 / FContentRatio : FContentRatio;
}

void TPreviewImage::LoadFromFile(const QString& AFileName) {
  if (AFileName.isEmpty()) throw Exception(QStringLiteral("No filename provided in TPreviewImage.LoadFromFile"));
  if (!FBitmap) FBitmap = std::make_unique<QImage>();
  // The name is set only after loading, so a load that aborts leaves the item without a file name.
  FFileName.clear();
  const TBitmapCache policy = Policy();
  if (policy == bcCompressed) Stream().Keep(AFileName);
  for (auto& p : FPreviews) p.reset();
  // With compressed policy and no screen previews, a JPEG whose shape the header gives is not
  // decoded now.
  if (policy == bcCompressed && FPrintPreview && !FPrintPreview->ScreenPreviews() && TakeShownSize()) {
    // Never shown: the picture is read when it prints.
    FBitmap.reset();
    FLoadError.clear();
  } else {
    LoadBitmap(*FBitmap, AFileName, policy != bcUncompressed);
  }
  setToolTip(QFileInfo(AFileName).fileName());
  FFileName = AFileName;
  if (FBitmap) {
    // The first preview is built while the bitmap is in memory; after that the bitmap is released
    // if it can be read again.
    FPreviews[0] = std::make_unique<QImage>(MakePreview());
    ReleaseBitmap();
  }
}

bool TPreviewImage::TakeShownSize() {
  // The shape the screen read would give (a JPEG read reduced), from the
  // kept bytes' header alone; other pictures are read as usual.
  if (!OnLoadingBitmap || !FStream || FStream->size() == 0) return false;
  FStream->Check();
  const auto rest = qScopeGuard([&] { FStream->Rest(); });
  const QByteArray head = FStream->QBuffer::data();
  if (Images::FormatFromContent(head) != Images::TImageFormat::Jpeg) return false;
  Images::TReadOptions options;
  options.RequestedWidth = options.RequestedHeight = CachedBitmapSize();
  const QSize size = Images::JpegReadSize(head, options);
  if (size.isEmpty()) return false;
  // Only a successful header read sets the ratio; example: 4000×3000 gives about 1.333.
  FContentRatio = static_cast<float>(size.width()) / size.height();
  return true;
}

void TPreviewImage::LoadBitmap(QImage& Bitmap, const QString& AFileName, bool ForScreen) {
  LoadBitmapSized(Bitmap, AFileName, ForScreen ? PreviewLimit() : 0);
}

// A loading handler runs first on rewound kept bytes, and claiming success with a null picture
// counts as a failure. Otherwise Qt reads the file with its stored orientation applied and paints
// it onto white RGB888, so transparent parts become white. Any std::exception except EAbort turns
// into an error picture with ratio 1, an HTML description and FLoadError.
void TPreviewImage::LoadBitmapSized(QImage& Bitmap, const QString& AFileName, int maxSize) {
  try {
    bool handled = false;
    if (OnLoadingBitmap) {
      TKeptBytes* stream = FStream ? FStream.get() : nullptr;
      if (stream) {
        stream->Check();
        stream->seek(0);
      }
      const auto rest = qScopeGuard([&] {
        if (stream) stream->Rest();
      });
      OnLoadingBitmap(handled, Bitmap, AFileName, stream, maxSize);
      if (handled && Bitmap.isNull()) throw Exception(QStringLiteral("The picture could not be read."));
    }
    if (!handled) {
      if (AFileName.isEmpty()) throw Exception(QStringLiteral("Must have a filename to load picture internally"));
      QImageReader reader(AFileName);
      reader.setAutoTransform(true);
      QImage picture = reader.read();
      if (picture.isNull()) throw Exception(reader.errorString());
      QImage onWhite(picture.size(), QImage::Format_RGB888);
      if (onWhite.isNull()) throw Exception(QStringLiteral("Not enough memory for the picture."));
      onWhite.fill(Qt::white);
      QPainter p(&onWhite);
      p.drawImage(0, 0, picture);
      p.end();
      Bitmap = onWhite;
    }
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    // The message comes from Exception's Message when the error is one, and from what() otherwise.
    const QString message = dynamic_cast<const Exception*>(&e) ? static_cast<const Exception&>(e).Message()
                                                                : QString::fromLocal8Bit(e.what());
    FDescription = QStringLiteral("<P align=\"left\">Error loading file <BR>%1<BR>").arg(message);
    FLoadError = message;
    // Square as always, and large enough for letters that can be read.
    Bitmap = QImage(ErrorPictureSize, ErrorPictureSize, QImage::Format_RGB888);
    DrawErrorPicture(Bitmap, AFileName, message);
    FContentRatio = static_cast<float>(Bitmap.width()) / Bitmap.height();
    FSourceSize = QSize();
    return;
  }
  FLoadError.clear();
  // Success clears the error and takes the source size from the picture layer.
  FSourceSize = Images::SourceSize(Bitmap);
  FContentRatio = Bitmap.height() == 0 ? 0.0f : static_cast<float>(Bitmap.width()) / Bitmap.height();
}

// Loads on first use. With neither a file name nor kept bytes, an empty image is kept and
// returned.
QImage& TPreviewImage::GetBitmap(bool ForScreen) {
  if (FBitmap) return *FBitmap;
  FBitmap = std::make_unique<QImage>();
  if (!FFileName.isEmpty() || (FStream && FStream->size() > 0)) LoadBitmap(*FBitmap, FFileName, ForScreen);
  return *FBitmap;
}

void TPreviewImage::ReleaseBitmap() {
  // The full bitmap is dropped only when its file can be read again and the document's policy is
  // not uncompressed. A bitmap given by CopyBitmap has no file name and stays.
  if (!FFileName.isEmpty() && FPrintPreview && Policy() != bcUncompressed) FBitmap.reset();
}

// Stores an RGB888 copy and clears the file name. The bitmap is encoded into the kept bytes, by
// the handler or as BMP, so it can be saved. The ratio and size follow the given image, and every
// preview is rebuilt from preview 0.
void TPreviewImage::CopyBitmap(const QImage& ABitmap) {
  if (ABitmap.isNull()) throw Exception(QStringLiteral("No Bitmap provided in TPreviewImage.CopyBitmap"));
  FBitmap = std::make_unique<QImage>(ABitmap.convertToFormat(QImage::Format_RGB888));
  FFileName.clear();
  TKeptBytes& stream = Stream();
  stream.Clear();
  bool handled = false;
  QString name;
  if (OnSaveBitmap) OnSaveBitmap(handled, name, true, *FBitmap, &stream);
  if (!handled) FBitmap->save(&stream, "BMP");
  stream.seek(0);
  FContentRatio = ABitmap.height() == 0 ? 0.0f : static_cast<float>(ABitmap.width()) / ABitmap.height();
  FSourceSize = ABitmap.size();
  for (auto& p : FPreviews) p.reset();
  FPreviews[0] = std::make_unique<QImage>(MakePreview());
}

// Builds a turned preview from preview 0 on demand; the recursive call rebuilds preview 0 if it
// was dropped. Unless the policy is uncompressed, preview 0 is then dropped, so only the shown
// rotation stays in memory.
const QImage& TPreviewImage::GetPreview(int Rotation) {
  Rotation = ((Rotation % 4) + 4) % 4;
  if (!FPreviews[Rotation]) {
    if (Rotation == 0)
      FPreviews[0] = std::make_unique<QImage>(MakePreview());
    else
      FPreviews[Rotation] = std::make_unique<QImage>(RotateBitmap(GetPreview(0), Rotation));
  }
  if (Rotation != 0 && Policy() != bcUncompressed) FPreviews[0].reset();
  return *FPreviews[Rotation];
}

QImage TPreviewImage::MakePreview() {
  const int limit = PreviewLimit();
  const bool forScreen = !FFileName.isEmpty() && FPrintPreview && Policy() != bcUncompressed;
  const QImage& source = GetBitmap(forScreen);
  int w = source.width(), h = source.height();
  // Both sides are halved together until each fits. Example: 4000×3000 with limit 1024 becomes
  // 2000×1500, then 1000×750.
  while (limit < w || limit < h) {
    w /= 2;
    h /= 2;
  }
  QImage preview;
  if (w > 0 && h > 0) {
    // Always a bitmap of its own, also at the source's size.
    if (w == source.width() && h == source.height())
      preview = source.convertToFormat(QImage::Format_RGB888).copy();
    else
      preview = source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB888);
  }
  ReleaseBitmap();
  return preview;
}

void TPreviewImage::FreeCache(bool All) {
  if (All)
    for (auto& p : FPreviews) p.reset();
  ReleaseBitmap();
}

// Counts 3 bytes per pixel. A preview sharing data with the bitmap (same cache key) is counted
// only once. The total is capped at INT_MAX.
int TPreviewImage::GetMemoryUsed() {
  qint64 bytes = 0;
  auto size = [](const QImage& i) { return 3LL * i.width() * i.height(); };
  if (FBitmap) bytes += size(*FBitmap);
  for (const auto& p : FPreviews)
    if (p && (!FBitmap || p->cacheKey() != FBitmap->cacheKey())) bytes += size(*p);
  // Mapped file bytes belong to the system's file cache, not to us.
  if (FStream) bytes += FStream->PrivateSize();
  return static_cast<int>(std::min<qint64>(bytes, INT_MAX));
}

void TPreviewImage::PaintContent(QPainter& Canvas) {
  if (!FPagePreview) return;
  // Previews made for a screen of another density are made again for this
  // one: too small they would show blown up, too large they waste memory.
  const qreal ratio = PaintRatio(Canvas);
  // PreviewRatio still gives the previous density here, because FPreviewRatio is only replaced
  // after the comparison.
  if (ratio != PreviewRatio())
    for (auto& p : FPreviews) p.reset();
  FPreviewRatio = ratio;
  const QImage& preview = GetPreview(TotalRotation());
  if (!preview.isNull()) Canvas.drawImage(rect(), preview);
  if (PrintsSoft()) PaintSoftPrintSign(Canvas);
}

// Loads at most once to learn the size. After a load error the size stays empty, so
// PrintedPixelsPerInch gives 0.
QSize TPreviewImage::SourcePixelSize() {
  if (FSourceSize.isEmpty() && FLoadError.isEmpty() && !FBitmap &&
      (!FFileName.isEmpty() || (FStream && FStream->size() > 0))) {
    // Read as the screen would read it: the picture layer tells the size
    // of the whole picture also from a reduced read.
    GetBitmap(!FFileName.isEmpty() && FPrintPreview && Policy() != bcUncompressed);
    ReleaseBitmap();
  }
  return FSourceSize;
}

int TPreviewImage::PrintedPixelsPerInch() {
  QSize pixels = SourcePixelSize();
  if (pixels.isEmpty() || FPrintWidth <= 0 || FPrintHeight <= 0) return 0;
  // A quarter turn lays the picture's height along the box's width.
  if (FIntRotation % 2) pixels.transpose();
  // Print lengths are tenths of a millimetre: 254 to the inch.
  const double across = pixels.width() * 254.0 / FPrintWidth;
  const double down = pixels.height() * 254.0 / FPrintHeight;
  return static_cast<int>(std::min({across, down, double(INT_MAX)}));
}

bool TPreviewImage::PrintsSoft() {
  if (!FPagePreview || !FPrintPreview) return false;
  const int threshold = FPrintPreview->LowResolutionWarning();
  // A threshold of 0 or below turns the warning off, and an unknown density (0) is never reported
  // as soft.
  if (threshold <= 0) return false;
  const int ppi = PrintedPixelsPerInch();
  return ppi > 0 && ppi < threshold;
}

QString TPreviewImage::SoftPrintHint() {
  if (!PrintsSoft()) return QString();
  return QStringLiteral("Prints at %1 pixels per inch, below %2: it may look soft.")
      .arg(PrintedPixelsPerInch())
      .arg(FPrintPreview->LowResolutionWarning());
}

void TPreviewImage::PaintSoftPrintSign(QPainter& Canvas) {
  // A yellow warning triangle with an exclamation mark, at most 18 pixels
  // high and never more than a third of the smaller side.
  const int side = std::clamp(std::min(width(), height()) / 3, 8, 18);
  const int inset = 6;  // clear of the sizing frame's corner handle
  const QRectF box(width() - inset - side, inset, side, side);
  Canvas.save();
  Canvas.setRenderHint(QPainter::Antialiasing);
  const QPolygonF triangle({QPointF(box.center().x(), box.top()), box.bottomRight(), box.bottomLeft()});
  Canvas.setPen(QPen(QColor(0x40, 0x30, 0x00), 1.2));
  Canvas.setBrush(QColor(0xFF, 0xCC, 0x00));
  Canvas.drawPolygon(triangle);
  Canvas.setPen(QPen(Qt::black, std::max(1.5, side / 8.0), Qt::SolidLine, Qt::RoundCap));
  const double x = box.center().x();
  Canvas.drawLine(QPointF(x, box.top() + side * 0.38), QPointF(x, box.top() + side * 0.68));
  Canvas.drawPoint(QPointF(x, box.top() + side * 0.83));
  Canvas.restore();
}

// Maps print units to printer page pixels through the printable size. Example: printable width
// 2000 and a page of 4800 pixels give sx 2.4, so left 100 and right 500 become x0 240 and x1 1200,
// w 960. Width and height come from the rounded edges, so the box ends where its right and bottom
// edges map.
bool TPreviewImage::PrintTo(QPainter* Canvas, int OffsetX, int OffsetY) {
  TPreviewItem::PrintTo(Canvas, OffsetX, OffsetY);
  TPagePreview* page = FPagePreview;
  if (!page || page->PaperWidth() == 0 || page->PaperLength() == 0) return false;
  const TPrinterSettings& s = page->PrinterSettings;
  if (s.PrintableWidth == 0 || s.PrintableHeight == 0) return false;
  const double sx = static_cast<double>(Printer().PageWidth()) / s.PrintableWidth;
  const double sy = static_cast<double>(Printer().PageHeight()) / s.PrintableHeight;
  const int x0 = Trunc(FPrintLeft * sx) - OffsetX, x1 = Trunc(PrintRight() * sx) - OffsetX;
  const int y0 = Trunc(FPrintTop * sy) - OffsetY, y1 = Trunc(PrintBottom() * sy) - OffsetY;
  const int w = x1 - x0, h = y1 - y0;

  QImage bitmap;
  const int rotation = FIntRotation;
  // A cached preview at least as large as the printed box is reused. Otherwise the picture is read
  // no larger than its largest printed side through the loader, or the bitmap in memory is used,
  // then converted and turned.
  if (FPreviews[rotation] && FPreviews[rotation]->width() >= w && FPreviews[rotation]->height() >= h) {
    bitmap = *FPreviews[rotation];
  } else {
    QImage full;
    if (!FBitmap && OnLoadingBitmap && (!FFileName.isEmpty() || (FStream && FStream->size() > 0))) {
      // Read no larger than the print needs: the loader may decode reduced
      // to no less than the printed size on either side.
      const int side = rotation % 2 ? std::max(h, w) : std::max(w, h);
      LoadBitmapSized(full, FFileName, std::max(side, 1));
    } else {
      full = GetBitmap(false);
    }
    if (full.format() != QImage::Format_RGB888) full = full.convertToFormat(QImage::Format_RGB888);
    bitmap = rotation != 0 ? RotateBitmap(full, rotation) : full;
  }
  bool handled = false;
  // OnPrintImage may draw the picture itself. Otherwise the resample handler may bring it to the
  // exact size, which is drawn unscaled; any other size is drawn scaled into the box.
  if (OnPrintImage) OnPrintImage(handled, bitmap, Canvas, s, x0, y0, w, h);
  if (!handled && Canvas) {
    if (bitmap.size() != QSize(w, h) && OnResampleBitmap) {
      bool resampled = false;
      OnResampleBitmap(resampled, bitmap, w, h, 0);
    }
    if (bitmap.size() == QSize(w, h))
      Canvas->drawImage(x0, y0, bitmap);
    else
      Canvas->drawImage(QRect(x0, y0, w, h), bitmap);
  }
  // After printing, a full bitmap that can be read again is released.
  ReleaseBitmap();
  return true;
}

// White picture with a red frame whose pen is at least 2 pixels (width / 120). The text is set in
// by a sixteenth on each side. Font sizes step down by 2 from max(8, height / 10); example: 600
// high starts at 60 pixels. When nothing fits, the last size tried (6 or 7) is used.
void DrawErrorPicture(QImage& Bitmap, const QString& AFileName, const QString& Reason) {
  Bitmap.fill(Qt::white);
  QPainter p(&Bitmap);
  p.setPen(QPen(QColor(0xC0, 0x30, 0x30), std::max(2, Bitmap.width() / 120)));
  p.drawRect(Bitmap.rect().adjusted(1, 1, -2, -2));
  p.setPen(Qt::black);
  // The reason without the file's path, which the name already gives.
  QString reason = Reason;
  if (!AFileName.isEmpty()) reason.replace(QStringLiteral(", ") + AFileName, QString());
  const QString text = QStringLiteral("Cannot show\n%1\n%2").arg(QFileInfo(AFileName).fileName(), reason).trimmed();
  const QRect area = Bitmap.rect().adjusted(Bitmap.width() / 16, Bitmap.height() / 16, -Bitmap.width() / 16,
                                            -Bitmap.height() / 16);
  // The largest letters (up to a tenth of the height) that fit the picture.
  QFont font = p.font();
  for (int px = std::max(8, Bitmap.height() / 10); px >= 6; px -= 2) {
    font.setPixelSize(px);
    const QRect needed = QFontMetrics(font).boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, text);
    if (area.contains(needed)) break;
  }
  p.setFont(font);
  p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text);
}

bool TPreviewImage::event(QEvent* Event) {
  // The pointer resting on a picture that could not be read tells why.
  if (Event->type() == QEvent::ToolTip && !FLoadError.isEmpty()) {
    auto* help = static_cast<QHelpEvent*>(Event);
    QToolTip::showText(help->globalPos(), QStringLiteral("%1: %2").arg(Hint(), FLoadError), this);
    return true;
  }
  // A soft print says at how many pixels per inch it prints.
  if (Event->type() == QEvent::ToolTip) {
    if (const QString soft = SoftPrintHint(); !soft.isEmpty()) {
      auto* help = static_cast<QHelpEvent*>(Event);
      const QString hint = Hint();
      // The soft-print note follows the item's own hint on a new line, or stands alone when there
      // is no hint.
      QToolTip::showText(help->globalPos(), hint.isEmpty() ? soft : hint + QLatin1Char('\n') + soft, this);
      return true;
    }
  }
  return TPreviewItem::event(Event);
}

TOnLoadingBitmap PictureLayerLoader() {
  // Always claims the load, so a null result makes LoadBitmapSized raise its error and draw the
  // error picture.
  return [](bool& Handled, QImage& Bitmap, const QString& AFileName, QIODevice* AStream, int MaxSize) {
    Bitmap = Images::ReadScaled(AFileName, AStream, MaxSize);
    Handled = true;
  };
}
