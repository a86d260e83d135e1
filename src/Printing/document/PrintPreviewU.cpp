/*
 * Implements the print document. TPrintPreview keeps the list of items and the list of pages.
 * TPagePreview places items on one page's paper and draws that page, and the brush, pen and font
 * property wrappers turn streamed style numbers into Qt objects. Items come in through AddFile,
 * AddBitmap or AddText: each is registered with the document, handed to the first page that can
 * take it, and placed there by the page's automatic layout, or below the lowest item on a manual
 * page. Batched commands run between BeginUpdate and EndUpdate (or inside a TUpdateGuard), which
 * holds back reflows and change reports until the closing call, keeping only the lowest page index
 * to reflow from and the last change text. Pages are shown in a grid of DisplayPagesHorizontal by
 * DisplayPagesVertical cells starting at DisplayPageStart. Printing goes through the pages in
 * order, and each page sends its items once per sheet of a poster.
 */
#include "Printing/document/PrintPreviewU.h"

#include "Printing/document/PreviewItemsU.h"
#include "Printing/persist/DocumentFileU.h"
#include "Printing/text/PreviewTextU.h"
#include "platform/Exceptions.h"
#include "platform/Paths.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QThread>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>
#include <exception>

// Layout types must lie in the closed range ltManual to ltThumb. Every setter of a layout type
// calls this first, so an out-of-range number read from a file fails here rather than picking an
// array slot or branch further on.
void CheckLayoutType(int Value) {
  if (Value < ltManual || Value > ltThumb) throw Exception(QStringLiteral("Unknown Layout type"));
}

// --- TPreviewItems -------------------------------------------------------------

int TPreviewItems::Add(QObject* Item) {
  // Only objects that implement IPreviewable may enter the list. Previewable() can then cast any
  // entry back, although Item() still answers null for an entry that is not a TPreviewItem.
  if (!dynamic_cast<IPreviewable*>(Item))
    throw Exception(QStringLiteral("Error adding PreviewItem.  Items must be IPreviewable"));
  return TPointerList<QObject>::Add(Item);
}

IPreviewable* TPreviewItems::Previewable(int Index) const { return dynamic_cast<IPreviewable*>(Get(Index)); }

TPreviewItem* TPreviewItems::Item(int Index) const { return dynamic_cast<TPreviewItem*>(Get(Index)); }

namespace {

IPreviewable* AsPreviewable(QObject* Item) { return dynamic_cast<IPreviewable*>(Item); }

TComponent* AsComponent(QObject* Object) { return dynamic_cast<TComponent*>(Object); }

}  // namespace

// --- Streamed fill, outline and font ---------------------------------------------------

namespace {

// The most pages a document read from a file may show across or down.
constexpr int kMaxDisplayPages = 100;
// The most sheets a poster page has each way (the longest print length is
// that many sheets of the largest paper), and the widest space around the
// paper of a page.
constexpr int kMaxSheets = 100;
constexpr int kMaxParentMargin = 10000;

// Indexed by TBrushStyle: SetStyle stores the entry at the enum's position, and Style searches for
// the position of the brush's current Qt style.
constexpr Qt::BrushStyle kBrushStyles[] = {Qt::SolidPattern, Qt::NoBrush,   Qt::HorPattern,   Qt::VerPattern,
                                           Qt::FDiagPattern,  Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
// Indexed by TPenStyle. Two entries are solid lines, and Style returns the first match, so a pen
// stored through the last entry reads back as the first one.
constexpr Qt::PenStyle kPenStyles[] = {Qt::SolidLine,      Qt::DashLine, Qt::DotLine,  Qt::DashDotLine,
                                       Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};

}  // namespace

void TBrushProperties::SetColor(const QColor& Value) { FTarget->setColor(Value); }

TBrushStyle TBrushProperties::Style() const {
  for (int i = 0; i < int(std::size(kBrushStyles)); ++i)
    if (kBrushStyles[i] == FTarget->style()) return static_cast<TBrushStyle>(i);
  // A Qt style that appears nowhere in the table reads back as solid.
  return bsSolid;
}

void TBrushProperties::SetStyle(TBrushStyle Value) {
  // Numbers outside the enum's range are ignored and the brush keeps its style; this also guards
  // the table index.
  if (Value >= bsSolid && Value <= bsDiagCross) FTarget->setStyle(kBrushStyles[Value]);
}

void TPenProperties::SetColor(const QColor& Value) { FTarget->setColor(Value); }

TPenStyle TPenProperties::Style() const {
  for (int i = 0; i < int(std::size(kPenStyles)); ++i)
    if (kPenStyles[i] == FTarget->style()) return static_cast<TPenStyle>(i);
  return psSolid;
}

void TPenProperties::SetStyle(TPenStyle Value) {
  if (Value >= psSolid && Value <= psInsideFrame) FTarget->setStyle(kPenStyles[Value]);
}

// Pen widths are held between 0 and 1000, so that a streamed value cannot ask for an absurdly
// thick outline.
void TPenProperties::SetWidth(int Value) { FTarget->setWidth(std::clamp(Value, 0, 1000)); }

void TFontProperties::Change() {
  if (OnChange) OnChange();
}

void TFontProperties::ResetDefaults() {
  FCharset = 1;
  FColor = Qt::black;
  FPitch = fpDefault;
}

void TFontProperties::SetCharset(int Value) {
  FCharset = std::clamp(Value, 0, 255);
  Change();
}

void TFontProperties::SetColor(const QColor& Value) {
  FColor = Value;
  Change();
}

int TFontProperties::Height() const {
  // The height is in pixels at 96 per inch, negative as in the streamed form. For example, a 12
  // point font gives -qRound(12 * 96 / 72) = -16. A font set by pixel size answers that size, at
  // least 1, also negated.
  if (FTarget->pointSizeF() > 0) return -qRound(FTarget->pointSizeF() * 96.0 / 72.0);
  return -std::max(FTarget->pixelSize(), 1);
}

void TFontProperties::SetHeight(int Value) {
  // Accepts either sign and works in 64 bits, so negating the smallest int cannot overflow. The
  // value is held to 1 to 2000 pixels and then turned into points: -16 or 16 both become 16 * 72 /
  // 96 = 12 points.
  const qint64 pixels = std::clamp<qint64>(Value < 0 ? -qint64(Value) : qint64(Value), 1, 2000);
  FTarget->setPointSizeF(pixels * 72.0 / 96.0);
  Change();
}

void TFontProperties::SetName(const QString& Value) {
  FTarget->setFamily(Value);
  Change();
}

void TFontProperties::SetPitch(TFontPitch Value) {
  FPitch = Value;
  // Only fpFixed asks Qt for a fixed pitch. Other pitches are kept in FPitch alone, so they
  // survive a save and load without changing the Qt font.
  FTarget->setFixedPitch(Value == fpFixed);
  Change();
}

TFontStyles TFontProperties::Style() const {
  TFontStyles r;
  r.setFlag(fsBold, FTarget->bold());
  r.setFlag(fsItalic, FTarget->italic());
  r.setFlag(fsUnderline, FTarget->underline());
  r.setFlag(fsStrikeOut, FTarget->strikeOut());
  return r;
}

void TFontProperties::SetStyle(TFontStyles Value) {
  FTarget->setBold(Value.testFlag(fsBold));
  FTarget->setItalic(Value.testFlag(fsItalic));
  FTarget->setUnderline(Value.testFlag(fsUnderline));
  FTarget->setStrikeOut(Value.testFlag(fsStrikeOut));
  Change();
}

// --- TPagePreview ----------------------------------------------------------------

TPagePreview::TPagePreview(QObject* AOwner, TPrintPreview* ADocument)
    : QWidget(ADocument),
      TComponent(this, AOwner),
      FPrintPreview(ADocument),
      FBrushProperties(new TBrushProperties(&Brush, this)),
      FPenProperties(new TPenProperties(&Pen, this)),
      FFontProperties(new TFontProperties(&PageFont, this)) {
  // After any change made through the wrapper, the page no longer follows its parent's font.
  FFontProperties->OnChange = [this] { FParentFont = false; };
  if (ADocument) {
    // The page asks to hear when the document goes away, so that Notification can clear
    // FPrintPreview before the pointer dangles. The new page also takes its layout type and
    // orientation from the document.
    FreeNotification(ADocument);
    FLayoutType = ADocument->DefaultLayoutType();
    FPaperOrientation = ADocument->PaperOrientation();
  }
  // The printer settings must be filled before ResetLayout, which takes the layout's page
  // rectangle from their margins and printable size.
  UpdatePrinterSettings();
  ResetLayout();
}

TPagePreview::~TPagePreview() { BeforeDestruction(); }

void SaveOwnRecord(QObject& AComponent, IStreamableComponent& AStreamable, QIODevice& AStream, bool AsText,
                   const QString& SaveParams) {
  // The state is ssSaving only while the record is written, so properties that are stored only
  // while saving are written during this call. The catch puts the state back to idle before
  // rethrowing, so a failed write cannot leave the component marked as saving.
  AStreamable.SetStreamState(ssSaving);
  try {
    WriteComponentRecord(AStream, AComponent, AsText, SaveParams);
  } catch (...) {
    AStreamable.SetStreamState(ssIdle);
    throw;
  }
  AStreamable.SetStreamState(ssIdle);
}

void TPagePreview::SaveToStream(QIODevice& AStream, bool AsText, const QString& SaveParams) {
  SaveOwnRecord(*this, *this, AStream, AsText, SaveParams);
}

void TPagePreview::WriteAdditionalData(QIODevice&, bool, const QString&) {}

void TPagePreview::ReadAdditionalData(QIODevice&, const QString&) {}

TPrintPreview* TPagePreview::PrintPreview() const {
  // Unlike the FPrintPreview field, this accessor never answers null: a page without a document is
  // an error for its callers.
  if (!FPrintPreview) throw Exception(QStringLiteral("FPrintPreview not assigned in GetPrintPreview"));
  return FPrintPreview;
}

void TPagePreview::SetPrintPreview(TPrintPreview* Value) {
  if (FPrintPreview == Value) return;
  // The page stops listening to the old document and starts listening to the new one, so that only
  // the current document's removal clears the pointer.
  if (FPrintPreview) RemoveFreeNotification(FPrintPreview);
  FPrintPreview = Value;
  if (Value) FreeNotification(Value);
}

void TPagePreview::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation != opRemove) return;
  // When the document goes away, only the pointer is dropped. Any other component that is removed
  // and still listed on this page is taken off the layout, which gives its space back.
  if (AComponent == FPrintPreview) {
    FPrintPreview = nullptr;
    return;
  }
  QObject* object = AComponent->Self();
  if (FItems.Contains(object)) RemoveFromLayout(object);
}

int TPagePreview::PaperWidth() const {
  if (FSheetsX == 1) return PrinterSettings.PaperWidth;
  // A poster's paper is every sheet but the last shortened by the overlap, plus one whole sheet.
  // For example, 3 sheets with a usable width of 2000, an overlap of 100 and a paper width of 2100
  // give 2 * (2000 - 100) + 2100 = 5900.
  return (FSheetsX - 1) * (PrinterSettings.UsableWidth - OverlapX()) + PrinterSettings.PaperWidth;
}

int TPagePreview::PaperLength() const {
  if (FSheetsY == 1) return PrinterSettings.PaperHeight;
  return (FSheetsY - 1) * (PrinterSettings.UsableHeight - OverlapY()) + PrinterSettings.PaperHeight;
}

namespace {

// A length in units as printer pixels, at Px pixels to Units units.
int UnitsToPx(int Length, int Px, int Units) { return Units > 0 ? Trunc(static_cast<double>(Length) * Px / Units) : 0; }

// The overlap a page of Sheets sheets along an axis can take: at most half
// of a sheet's usable length, so that every sheet adds to the poster.
int SheetOverlap(const TPrintPreview* Document, int Sheets, int Usable) {
  // A single sheet has nothing to overlap. The document's PosterOverlap is held between 0 and half
  // the usable length: with a usable length of 2000 it is at most 1000.
  if (Sheets <= 1 || !Document) return 0;
  return std::clamp(Document->PosterOverlap(), 0, std::max(Usable / 2, 0));
}

}  // namespace

int TPagePreview::OverlapX() const { return SheetOverlap(FPrintPreview, FSheetsX, PrinterSettings.UsableWidth); }

int TPagePreview::OverlapY() const { return SheetOverlap(FPrintPreview, FSheetsY, PrinterSettings.UsableHeight); }

TPagePreview::TSheetPlace TPagePreview::SheetPlace(int ASheetX, int ASheetY) const {
  return SheetPlace(PrinterSettings, ASheetX, ASheetY);
}

TPagePreview::TSheetPlace TPagePreview::SheetPlace(const TPrinterSettings& s, int ASheetX, int ASheetY) const {
  const int w = s.PrintableWidthPx, h = s.PrintableHeightPx;
  // The overlap is converted from document units to printer pixels with the same ratio as the
  // printable area.
  const int ox = UnitsToPx(SheetOverlap(FPrintPreview, FSheetsX, s.UsableWidth), w, s.PrintableWidth);
  const int oy = UnitsToPx(SheetOverlap(FPrintPreview, FSheetsY, s.UsableHeight), h, s.PrintableHeight);
  TSheetPlace place;
  // Each sheet starts where the one before ends, less the common strip.
  place.Origin = QPoint((w - ox) * ASheetX + s.HardOffsetLeftPx, (h - oy) * ASheetY + s.HardOffsetTopPx);
  // Each sheet's share of the page is cut in the middle of the strip it has in common with its
  // neighbours; the first and last sheets keep their outer edges whole. With w = 4000 and ox =
  // 201, sheet 0's share ends at 4000 - 101 = 3899 in page pixels, and sheet 1 starts at origin
  // 3799 plus 100 = 3899, so the two shares meet without a gap or a double strip.
  const int left = ASheetX > 0 ? ox / 2 : 0, top = ASheetY > 0 ? oy / 2 : 0;
  const int right = ASheetX < FSheetsX - 1 ? w - (ox - ox / 2) : w;
  const int bottom = ASheetY < FSheetsY - 1 ? h - (oy - oy / 2) : h;
  place.Share = QRect(left, top, right - left, bottom - top);
  return place;
}

void TPagePreview::UpdatePrinterSettings() {
  // Without a document the margins are zero and the page is not centred.
  if (FPrintPreview)
    FillPrinterSettings(PrinterSettings, FPrintPreview->MarginLeft(), FPrintPreview->MarginTop(),
                        FPrintPreview->MarginRight(), FPrintPreview->MarginBottom(), FPrintPreview->CentreOnPage());
  else
    FillPrinterSettings(PrinterSettings, 0, 0, 0, 0, false);
  // A page whose orientation differs from the printer's lies on its side, shown as 3 quarter
  // turns; otherwise it is not turned. CalcDisplay works this out again in the same way.
  FRotation = FPaperOrientation == PrinterSettings.Orientation ? 0 : 3;
}

void TPagePreview::ResetLayout() {
  const int w = PrintableWidth();
  const int h = PrintableHeight();
  if (w <= 0 || h <= 0) {
    // No paper information from the printer: nothing can be placed, but the
    // page stays usable.
    FLayout.PageRect = TRectangle();
    FLayout.Clear();
    return;
  }
  // The layout's page rectangle starts at the printer margins and covers the printable width and
  // height. The orientation is set before Reset, so that the layout rebuilds its free space the
  // way the page lies.
  FLayout.PageRect = TRectangle(PrinterSettings.MarginLeft, PrinterSettings.MarginTop, w, h);
  FLayout.SetOrientation(FPaperOrientation);
  FLayout.Reset();
}

void TPagePreview::SetPageLayout(const QString& Value) {
  // The layout text is only given when it changed, so setting the same text again does not rebuild
  // the layout.
  if (Value != FLayout.LayoutText()) FLayout.SetLayoutText(Value);
}

void TPagePreview::SetParentMargin(int Value) {
  // The space around the paper is held between 0 and kMaxParentMargin before it is compared, so an
  // out-of-range value equal to the stored one after clamping changes nothing.
  Value = std::clamp(Value, 0, kMaxParentMargin);
  if (Value == FParentMargin) return;
  FParentMargin = Value;
  CalcDisplay();
}

void TPagePreview::SetSelected(bool Value) {
  if (Value == FSelected) return;
  FSelected = Value;
  // A hidden page is not repainted now; it paints its selection when it is shown.
  if (isVisible()) update();
}

int TPagePreview::PageIndex() const {
  if (!FPrintPreview) throw Exception(QStringLiteral("FPrintPreview not assigned in SetPageIndex"));
  return FPrintPreview->Pages().IndexOf(this);
}

void TPagePreview::SetPageIndex(int Value) {
  if (!FPrintPreview) throw Exception(QStringLiteral("FPrintPreview not assigned in SetPageIndex"));
  TPages& pages = FPrintPreview->Pages();
  const int current = pages.IndexOf(this);
  if (current < 0) throw Exception(QStringLiteral("Couldn't find page in print preview"));
  // The target index is clamped into the page list, so any value moves the page to a valid
  // position. The list is only moved when the page's position actually changes.
  const int target = std::clamp(Value, 0, pages.Count() - 1);
  if (target != current) pages.Move(current, target);
}

void TPagePreview::SetLayoutType(TLayoutType Value) {
  CheckLayoutType(Value);
  if (Value == FLayoutType) return;
  FLayoutType = Value;
  // Every item on the page follows the page's layout type, including captions.
  for (int i = 0; i < FItems.Count(); ++i)
    if (IPreviewable* item = FItems.Previewable(i)) item->SetLayoutType(Value);
  // Captions sit in their item's cell or against the item itself: they move
  // with the change (manual pages are not laid out again to do it). What is
  // being read keeps the positions of its records.
  if (FStreamState == ssLoading) return;
  for (int i = 0; i < FItems.Count(); ++i)
    if (IPreviewable* item = FItems.Previewable(i)) item->RepositionAttached();
}

void TPagePreview::SetPaperOrientation(TPrinterOrientation Value) {
  if (Value == FPaperOrientation) return;
  FPaperOrientation = Value;
  FLayout.SetOrientation(Value);
  CalcDisplay();
}

// On its side, the page's horizontal on screen is the printer's vertical, so the sheet counts
// swap: a landscape page on a portrait printer shows FSheetsY sheets across.
int TPagePreview::SheetsHorizontal() const {
  return FPaperOrientation == PrinterSettings.Orientation ? FSheetsX : FSheetsY;
}

int TPagePreview::SheetsVertical() const {
  return FPaperOrientation == PrinterSettings.Orientation ? FSheetsY : FSheetsX;
}

void TPagePreview::SetSheetsHorizontal(int Value) {
  // The setter writes whichever printer axis is horizontal on screen, matching SheetsHorizontal.
  if (FPaperOrientation == PrinterSettings.Orientation)
    SetSheets(Value, FSheetsY);
  else
    SetSheets(FSheetsX, Value);
}

void TPagePreview::SetSheetsVertical(int Value) {
  if (FPaperOrientation == PrinterSettings.Orientation)
    SetSheets(FSheetsX, Value);
  else
    SetSheets(Value, FSheetsY);
}

void TPagePreview::SetSheets(int ASheetsX, int ASheetsY) {
  // Counts below 1 or above kMaxSheets are ignored silently, and so is a request that matches the
  // current counts.
  if (ASheetsX <= 0 || ASheetsY <= 0 || ASheetsX > kMaxSheets || ASheetsY > kMaxSheets) return;
  if (ASheetsX == FSheetsX && ASheetsY == FSheetsY) return;
  FSheetsX = ASheetsX;
  FSheetsY = ASheetsY;
  CalcDisplay();
  // Read from a document: the load reports its own change.
  if (FPrintPreview && FPrintPreview->StreamState() != ssLoading) FPrintPreview->Changed(QStringLiteral("Page Sheets"));
}

void TPagePreview::SetScale(float Value) {
  // The scale is stored without a check, and CalcDisplay then works out its own scale from the
  // control's size whenever the paper and the control allow one.
  FScale = Value;
  CalcDisplay();
}

bool TPagePreview::AllowRotateFor(IPreviewable* Item) const {
  // Turning needs both the document's uoCanRotate option and the item's poCanAutoRotate flag; a
  // page without a document never turns items.
  return FPrintPreview && FPrintPreview->UserOptions().testFlag(uoCanRotate) &&
         Item->GetOptions().testFlag(poCanAutoRotate);
}

void TPagePreview::AddPreviewItem(QObject* Item, bool Place) {
  IPreviewable* item = AsPreviewable(Item);
  if (!item) throw Exception(QStringLiteral("APreviewItem is not IPreviewable in AddPreviewItem"));
  // The scale is set before placement so that the item's screen size matches the page from the
  // start.
  item->SetScale(FScale);
  // The item is placed before it is listed, so NextFreeTop does not count the item itself when
  // finding the next free top on a manual page.
  if (Place) PlaceItem(item);
  if (!FItems.Contains(Item)) FItems.Add(Item);
  if (TComponent* c = AsComponent(Item)) FreeNotification(c);
  item->SetPagePreview(this);
  if (Place) {
    // 15 is sbAll, so all four screen bounds are worked out again once the item knows its page.
    item->UpdateScreenBounds(15);
    item->RepositionAttached();
  }
}

void TPagePreview::PlaceItem(IPreviewable* Item) {
  Item->SetLayoutType(FLayoutType);
  const bool onSide = FPaperOrientation != PrinterSettings.Orientation;
  const TPreviewableOptions options = Item->GetOptions();
  // An item that may not auto-rotate and has never been on a page is given one quarter turn when
  // it first lands on a page lying on its side, so that it appears upright on screen.
  if (!options.testFlag(poCanAutoRotate) && onSide && options.testFlag(poNeverBeenOnPage)) Item->Rotate(1);

  if (FLayoutType == ltManual || options.testFlag(poNoLayout)) {
    // On manual pages, portrait pages start the item at the left margin; otherwise its left is the
    // usable width less the item's print width, so its right edge lies against the usable width.
    const int left = FPaperOrientation == poPortrait ? PrinterSettings.MarginLeft
                                                     : PrinterSettings.UsableWidth - Item->GetPrintWidth();
    Item->SetPrintLeft(left);
    Item->SetPrintTop(NextFreeTop());
    Item->ClearLayoutPosition();
  } else {
    const bool allowRotate = AllowRotateFor(Item);
    TLayoutPosition position;
    const int w = Item->GetActualWidth(), h = Item->GetActualHeight();
    try {
      // The first attempt does not squeeze the item. When the layout throws, the second attempt
      // passes true and, as the catch says, the item takes the last free rectangle shrunk to fit.
      FLayout.Place(w, h, 0, allowRotate, nullptr, false, position);
    } catch (const Exception&) {
      // No room: the item goes into the last free rectangle, shrunk to it.
      FLayout.Place(w, h, 0, allowRotate, nullptr, true, position);
    }
    Item->SetLayoutPosition(position);
    // When the layout turned the cell, the item turns a quarter to match before it is fitted into
    // the cell.
    if (position.Rotated) Item->RotateQuarter();
    Item->FitToLayoutPosition(0, 0);
  }
  if (Item->GetAttachedItem()) Item->RepositionAttached();
}

void TPagePreview::RemoveFromLayout(QObject* Item) {
  FItems.Remove(Item);
  if (TComponent* c = AsComponent(Item)) RemoveFreeNotification(c);
  IPreviewable* item = AsPreviewable(Item);
  // Captions and items on manual pages give no space back to the layout.
  if (!item || !IsAutomatic() || item->GetOptions().testFlag(poAttached)) return;
  try {
    // The item's layout cell is given back when it has one; otherwise its printed box is, using
    // the actual width and height.
    if (item->HasLayoutPosition() && item->GetLayoutPosition().Width != 0)
      FLayout.AddFreeRectFrom(item->GetLayoutPosition());
    else
      FLayout.AddFreeRect(item->GetPrintLeft(), item->GetPrintTop(), item->GetActualWidth(), item->GetActualHeight());
  } catch (const Exception&) {
    // Space outside the paper is not given back.
  }
}

void TPagePreview::ClearItems() {
  // Items are detached but not deleted: each loses its page pointer and this page's notification,
  // so they can be placed again on another page by ReflowFrom.
  for (int i = FItems.Count() - 1; i >= 0; --i) {
    QObject* object = FItems[i];
    if (TComponent* c = AsComponent(object)) RemoveFreeNotification(c);
    if (IPreviewable* item = AsPreviewable(object)) item->SetPagePreview(nullptr);
  }
  FItems.Clear();
  // The layout is rebuilt empty, so all its free space becomes available again.
  ResetLayout();
}

int TPagePreview::NextFreeTop() const {
  int top = PrinterSettings.MarginTop;
  for (int i = 0; i < FItems.Count(); ++i)
    if (IPreviewable* item = FItems.Previewable(i))
      top = std::max(top, item->GetPrintTop() + item->GetPrintHeight() + 100);
  return top;
}

bool TPagePreview::CanAccept(int AWidth, int AHeight, IPreviewable* Item) {
  // An empty page accepts an item of any size, so that an item too large for any page still gets
  // one of its own.
  if (FItems.Count() == 0) return true;
  // Zero sizes are raised to 1 before the layout is asked.
  if (IsAutomatic()) return FLayout.CanPlace(std::max(AWidth, 1), std::max(AHeight, 1), AllowRotateFor(Item));
  const int top = NextFreeTop();
  // Manual pages accept an item when its height fits below the next free top within the paper
  // length, or when the next free top is exactly 250.
  return top == 250 || top + AHeight < PaperLength();
}

QString TPagePreview::ItemsLayoutText() const {
  QString text;
  for (int i = 0; i < FItems.Count(); ++i) {
    IPreviewable* item = FItems.Previewable(i);
    if (!item || item->GetOptions().testFlag(poAttached)) continue;
    TLayoutPosition r;
    // Positions are given relative to the margins in the layout's text form. Captions and items of
    // zero width or height leave no entry.
    r.Left = item->GetPrintLeft() - PrinterSettings.MarginLeft;
    r.Top = item->GetPrintTop() - PrinterSettings.MarginTop;
    r.Width = item->GetActualWidth();
    r.Height = item->GetActualHeight();
    if (r.Width > 0 && r.Height > 0) text += FLayout.FormatRect(r);
  }
  return text;
}

// The document does the relayout, from this page's index onward.
void TPagePreview::Relayout(bool Sort) { PrintPreview()->Relayout(this, Sort); }

void TPagePreview::FreeItemCaches(bool All) {
  for (int i = 0; i < FItems.Count(); ++i)
    if (TPreviewItem* item = FItems.Item(i)) item->FreeCache(All);
}

void TPagePreview::CalcDisplay() {
  // The page lies on its side when its orientation differs from the printer's.
  FRotation = FPaperOrientation == PrinterSettings.Orientation ? 0 : 3;
  const int pw = PaperWidth();
  const int pl = PaperLength();
  // With no paper size known, the display, the items and the scale stay as they were.
  if (pw == 0 || pl == 0) return;
  // A control too small to show any paper keeps its previous display.
  if (width() <= 2 * FParentMargin || height() <= 2 * FParentMargin) return;
  // When upright, the paper's width fits against the control's width. On its side, the paper's
  // length goes across the screen instead, so the two are swapped before fitting and in the
  // display size.
  if (FRotation == 0) {
    FScale = ScaleToFit(width() - 2 * FParentMargin, pw, height() - 2 * FParentMargin, pl);
    FDisplayWidth = Trunc(pw * static_cast<double>(FScale));
    FDisplayHeight = Trunc(pl * static_cast<double>(FScale));
  } else {
    FScale = ScaleToFit(width() - 2 * FParentMargin, pl, height() - 2 * FParentMargin, pw);
    FDisplayWidth = Trunc(pl * static_cast<double>(FScale));
    FDisplayHeight = Trunc(pw * static_cast<double>(FScale));
  }
  // The paper is centred in the control, so the margins can be larger than FParentMargin on the
  // side that has room to spare.
  FDisplayleft = (width() - FDisplayWidth) / 2;
  FDisplayTop = (height() - FDisplayHeight) / 2;
  // Items on the page then take the new scale or position, and the document repaints as well as
  // the page.
  UpdateItemsDisplay();
  if (FPrintPreview) FPrintPreview->update();
  update();
}

void TPagePreview::UpdateItemsDisplay() {
  for (int i = 0; i < FItems.Count(); ++i) {
    IPreviewable* item = FItems.Previewable(i);
    if (!item) continue;
    // A new scale also moves and sizes each item through SetScale; with the scale unchanged, only
    // left and top (1 | 2) need updating, because the paper moved but its size did not.
    if (item->GetScale() != FScale)
      item->SetScale(FScale);
    else
      item->UpdateScreenBounds(1 | 2);
    item->RepositionAttached();
  }
}

void TPagePreview::paintEvent(QPaintEvent* Event) {
  Q_UNUSED(Event);
  QPainter p(this);
  const int pw = Pen.width();
  // Half the pen width is taken off each side so that the outline is drawn inside the display box.
  // For example, with a pen 3 wide the rectangle starts 1 pixel in and is FDisplayWidth - 3 wide.
  // A zero-width pen gives FDisplayWidth - 1.
  const int grow = pw == 0 ? 0 : 1;
  // Qt's rectangles run one pixel further than their width: take it off.
  const QRect paper(FDisplayleft + pw / 2, FDisplayTop + pw / 2, FDisplayWidth - pw + grow - 1,
                    FDisplayHeight - pw + grow - 1);
  // Square corners also where the outline is more than one device pixel wide.
  QPen outline = Pen;
  outline.setJoinStyle(Qt::MiterJoin);
  p.setPen(outline);
  p.setBrush(Brush);
  p.drawRect(paper);

  if (FSelected) {
    // The selection frame is a 2-pixel silver outline over the paper, with a 5 by 5 square at each
    // corner.
    const QColor silver(192, 192, 192);  // 12632256
    p.setPen(QPen(silver, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(paper);
    p.setPen(Qt::NoPen);
    p.setBrush(silver);
    for (const QPoint& c : {paper.topLeft(), paper.topRight(), paper.bottomLeft(), paper.bottomRight()})
      p.drawRect(QRect(c - QPoint(2, 2), QSize(5, 5)));
  }

  const double s = FScale;
  // Free rectangles of the layout are only shown when the document's uoShowLayout option is on and
  // the scale is positive; uoDebug fills them green instead of white.
  if (FPrintPreview && FPrintPreview->UserOptions().testFlag(uoShowLayout) && s > 0) {
    const bool debug = FPrintPreview->UserOptions().testFlag(uoDebug);
    p.setBrush(debug ? QColor(0, 128, 0) : QColor(Qt::white));  // 32768 with uoDebug
    p.setPen(QPen(Qt::black, 1));
    const TRectangleList& free = FLayout.FreeRects();
    for (int i = 0; i < free.Count(); ++i) {
      const TRectangle& r = *free[i];
      QRect screen;
      if (FRotation == 0) {
        screen.setCoords(Trunc(r.Left * s + FDisplayleft), Trunc(r.Top * s + FDisplayTop),
                         Trunc(r.Right() * s + FDisplayleft) - 1, Trunc(r.Bottom() * s + FDisplayTop) - 1);
      } else {
        // On its side, the layout's top maps to the screen's x and its right edge to y measured up
        // from the bottom of the paper, matching the quarter turn of the page.
        screen.setCoords(Trunc(r.Top * s + FDisplayleft), Trunc(FDisplayTop + FDisplayHeight - r.Right() * s),
                         Trunc(r.Bottom() * s + FDisplayleft) - 1,
                         Trunc(FDisplayTop + FDisplayHeight - r.Left * s) - 1);
      }
      p.drawRect(screen);
      // The number's top left corner 10 pixels left of and above the centre.
      p.drawText(screen.center() - QPoint(10, 10) + QPoint(0, p.fontMetrics().ascent()), QString::number(i + 1));
    }
  }

  // Where the sheets of a poster meet. Sheets that overlap meet where the
  // print cuts them: in the middle of their common strip.
  const int paperW = PaperWidth(), paperL = PaperLength();
  if ((FSheetsX > 1 || FSheetsY > 1) && paperW > 0 && paperL > 0) {
    p.setPen(QPen(Qt::black, 0));
    const TPrinterSettings& st = PrinterSettings;
    const int left = FDisplayleft, top = FDisplayTop, right = FDisplayleft + FDisplayWidth,
              bottom = FDisplayTop + FDisplayHeight;
    const bool overlapX = OverlapX() > 0 && st.PrintableWidthPx > 0;
    const bool overlapY = OverlapY() > 0 && st.PrintableHeightPx > 0;
    for (int i = 1; i < FSheetsX; ++i) {
      // Without overlap, a seam falls at every whole sheet: i sheets of usable width plus left
      // margin from the paper's left edge.
      double at = i * (st.UsableWidth + st.MarginLeft);
      if (overlapX) {
        const TSheetPlace place = SheetPlace(i, 0);
        // With overlap, the seam is where the next sheet's share starts, taken from SheetPlace in
        // printer pixels and turned back into document units by the printable area's ratio.
        at = static_cast<double>(place.Origin.x() + place.Share.left()) * st.PrintableWidth / st.PrintableWidthPx;
        // On its side the page shows the printer's x axis from the bottom up.
        if (FRotation != 0) at = paperW - at;
      }
      if (FRotation == 0) {
        // The seam is scaled from paper units to display pixels along the axis that shows the
        // paper's width; on its side that axis is the screen's vertical.
        const int x = left + Trunc(static_cast<double>(FDisplayWidth) / paperW * at);
        p.drawLine(x, top, x, bottom);
      } else {
        const int y = top + Trunc(static_cast<double>(FDisplayHeight) / paperW * at);
        p.drawLine(left, y, right, y);
      }
    }
    for (int i = 1; i < FSheetsY; ++i) {
      double at = i * (st.UsableHeight + st.MarginTop);
      if (overlapY) {
        const TSheetPlace place = SheetPlace(0, i);
        at = static_cast<double>(place.Origin.y() + place.Share.top()) * st.PrintableHeight / st.PrintableHeightPx;
      }
      if (FRotation == 0) {
        const int y = top + Trunc(static_cast<double>(FDisplayHeight) / paperL * at);
        p.drawLine(left, y, right, y);
      } else {
        const int x = left + Trunc(static_cast<double>(FDisplayWidth) / paperL * at);
        p.drawLine(x, top, x, bottom);
      }
    }
  }
}

void TPagePreview::mousePressEvent(QMouseEvent* Event) {
  // Shift adds the page to the selection; without it the page becomes the only selected page.
  if (FPrintPreview) FPrintPreview->SelectPage(this, !(Event->modifiers() & Qt::ShiftModifier));
  if (OnMouseDown) OnMouseDown(this);
  QWidget::mousePressEvent(Event);
}

void TPagePreview::mouseReleaseEvent(QMouseEvent* Event) {
  // A click is only reported when the button is released inside the page, so dragging off the page
  // and releasing cancels it.
  if (OnClick && rect().contains(Event->position().toPoint())) OnClick(this);
  QWidget::mouseReleaseEvent(Event);
}

void TPagePreview::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // Each resize recomputes the scale and the paper's place, so the page always fills its control.
  CalcDisplay();
}

// --- TPrintPreview ---------------------------------------------------------------

TPrintPreview::TUpdateGuard::TUpdateGuard(TPrintPreview& ADocument)
    : FDocument(ADocument), FExceptions(std::uncaught_exceptions()) {
  // The guard notes how many exceptions are in flight when it is made, so that its destructor can
  // tell whether the scope is being left by an exception.
  FDocument.BeginUpdate();
}

TPrintPreview::TUpdateGuard::~TUpdateGuard() noexcept(false) {
  // A throw from a destructor during unwinding would end the program, so errors from EndUpdate are
  // only swallowed in that case; on a normal exit they reach the caller.
  if (std::uncaught_exceptions() > FExceptions) {
    // Unwinding already: close the batch, but let the first error through.
    try {
      FDocument.EndUpdate();
    } catch (...) {
    }
  } else {
    FDocument.EndUpdate();
  }
}

TPrintPreview::TPrintPreview(QObject* AOwner, QWidget* AParent) : QWidget(AParent), TComponent(this, AOwner) {
  // A new document starts unmodified, with the change, save and print counts at zero.
  ResetModified();
}

TPrintPreview::~TPrintPreview() {
  BeforeDestruction();
  // Pages and items belong to the owner, not to the document: keep them out
  // of the widget tree that goes with it.
  for (QObject* child : children()) {
    // Only widgets whose component owner is someone else are moved out; the document's own
    // children go with it as usual.
    auto* widget = qobject_cast<QWidget*>(child);
    TComponent* c = AsComponent(child);
    if (widget && c && c->Owner() && c->Owner() != this) {
      widget->hide();
      widget->setParent(nullptr);
    }
  }
}

void TPrintPreview::SaveToStream(QIODevice& AStream, bool AsText, const QString& SaveParams) {
  TDocumentFile::Save(*this, AStream, AsText, SaveParams);
}

void TPrintPreview::WriteAdditionalData(QIODevice&, bool, const QString&) {}

void TPrintPreview::ReadAdditionalData(QIODevice&, const QString&) {}

void TPrintPreview::LoadFromStream(QIODevice& AStream, bool Fresh) { TDocumentFile::Load(*this, AStream, Fresh); }

void TPrintPreview::SaveToFile(const QString& FileName, bool ForceText) {
  TDocumentFile::SaveFile(*this, FileName, ForceText);
}

void TPrintPreview::LoadFromFile(const QString& FileName) { TDocumentFile::LoadFile(*this, FileName); }

void TPrintPreview::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation != opRemove) return;
  QObject* object = AComponent->Self();
  // A page that goes away is also dropped from the selection and from the last-notified marker, so
  // later comparisons never meet a freed pointer.
  if (auto* page = dynamic_cast<TPagePreview*>(AComponent)) {
    FPages.Remove(page);
    if (FSelectedPage == page) FSelectedPage = nullptr;
    if (FLastPageNotified == object) FLastPageNotified = nullptr;
  }
  // Every removed object is also taken out of the item list, whether or not it was a page.
  FItems.Remove(object);
  if (FSelectedItem == object) FSelectedItem = nullptr;
  if (FLastItemNotified == object) FLastItemNotified = nullptr;
}

QString TPrintPreview::UniqueName(const QString& Prefix) {
  // Names take the form document name, prefix and counter. For a document named PP, the first page
  // is PP_Page_1. With an empty prefix the result is PP_1.
  const QString prefix = Prefix.isEmpty() ? QString() : Prefix + QLatin1Char('_');
  QString name;
  do {
    // The counter only ever grows, so a name that was used once is never given again, even after
    // its owner has freed it.
    ++FNameCounter;
    name = QStringLiteral("%1_%2%3").arg(Name(), prefix).arg(FNameCounter);
  } while (OwnerHoldsName(Owner(), name));
  return name;
}

void TPrintPreview::AttachPage(TPagePreview* Page) {
  // The document's progress and click handlers are handed to the page, and the page reads the
  // printer settings again before it is listed once.
  Page->OnProgress = OnProgress;
  Page->OnClick = OnPageClick;
  Page->UpdatePrinterSettings();
  if (!FPages.Contains(Page)) FPages.Add(Page);
}

TPagePreview* TPrintPreview::NewPage() {
  // Pages belong to the document's owner, but are children of the document as widgets.
  auto* page = new TPagePreview(Owner(), this);
  page->SetName(UniqueName(QStringLiteral("Page")));
  // The page goes below its sibling widgets, so that items lying over it stay on top.
  page->lower();
  page->SetPaperOrientation(FPaperOrientation);
  AttachPage(page);
  page->ResetLayout();
  // The page's layout text is set before its layout type, so that the type change moves captions
  // within the new layout.
  page->SetPageLayout(FDefaultPageLayout);
  page->SetLayoutType(FDefaultLayoutType);
  if (!FPages.Contains(page)) FPages.Add(page);
  page->show();
  // Into its place in the grid (shown or hidden there), so that it does not
  // lie over the pages shown and its items get its scale.
  PositionPages();
  if (OnNewPage) OnNewPage(page);
  return page;
}

TPagePreview* TPrintPreview::AddPage() {
  TPagePreview* page = NewPage();
  SelectPage(page, true);
  return page;
}

void TPrintPreview::EnsureDisplayPages() {
  const int wanted = FDisplayPagesHorizontal * FDisplayPagesVertical;
  // A document that already has enough pages to fill the grid does nothing and reports nothing.
  if (PageCount() >= wanted) return;
  while (PageCount() < wanted) AddPage();
  PagesChanged();
}

void TPrintPreview::PagesChanged() {
  if (OnPagesChange) OnPagesChange(FDisplayPageStart, PageCount() - 1, FDisplayPagesHorizontal, FDisplayPagesVertical);
}

void TPrintPreview::DeletePage(TPagePreview* Page) {
  if (!Page) return;
  TPreviewItems& items = Page->Items();
  for (int i = items.Count() - 1; i >= 0; --i) {
    // Deleting goes backward, and the index is checked again because one deletion can shorten the
    // list by more than one entry.
    if (i >= items.Count()) continue;  // freeing an item may free its caption too
    QObject* item = items[i];
    // The selected item is forgotten before it is deleted, so no selection pointer is left to a
    // freed item.
    if (FSelectedItem == item) FSelectedItem = nullptr;
    delete item;
  }
  if (FSelectedPage == Page) FSelectedPage = nullptr;
  delete Page;
  Changed(QStringLiteral("Delete page(s)"));
}

void TPrintPreview::DeletePages(int IType) {
  Iterate(FPages, IType, QVariant(), QVariant(), QVariant(), nullptr,
          [this](QObject* control, QObject*, const QVariant&, const QVariant&, const QVariant&) {
            // IType 0 deletes every page, 1 the selected pages and 2 the unselected ones, as
            // IterateList chooses.
            DeletePage(static_cast<TPagePreview*>(control));
          });
  // Arranging afterwards fills the grid again, so at least as many pages as it shows remain.
  ArrangePages();
  PagesChanged();
}

void TPrintPreview::ClearAll() {
  DeletePages(0);
  // Items that were not on any page are still in the document's list and are deleted here after
  // the pages.
  for (int i = FItems.Count() - 1; i >= 0; --i) {
    if (i >= FItems.Count()) continue;
    QObject* item = FItems[i];
    if (FSelectedItem == item) FSelectedItem = nullptr;
    delete item;
  }
  // The view goes back to a single page at the start. EnsureDisplayPages then makes sure a fresh
  // empty page exists after all were deleted.
  SetDisplayPagesVertical(1);
  SetDisplayPagesHorizontal(1);
  SetDisplayPageStart(0);
  EnsureDisplayPages();
}

void TPrintPreview::NewDocument() {
  {
    TUpdateGuard guard(*this);
    // The guard closes before ResetModified, so the change that EndUpdate reports is counted first
    // and then wiped, and the new document starts unmodified.
    ClearAll();
  }
  ResetModified();
}

void TPrintPreview::ClearDocument() {
  // Unlike ClearAll, no new page is made, no change is reported and the view is left as it is.
  for (int i = FItems.Count() - 1; i >= 0; --i) {
    if (i >= FItems.Count()) continue;
    delete FItems[i];
  }
  for (int i = FPages.Count() - 1; i >= 0; --i) {
    if (i >= FPages.Count()) continue;
    delete FPages[i];
  }
  FSelectedItem = nullptr;
  FSelectedPage = nullptr;
}

TPagePreview* TPrintPreview::PageAtItem(QObject* Item) const {
  auto* widget = qobject_cast<QWidget*>(Item);
  if (!widget) return nullptr;
  const int left = widget->x(), top = widget->y();
  for (TPagePreview* page : FPages)
    if (page->x() <= left && left < page->Right() && page->y() <= top && top < page->Bottom()) return page;
  return nullptr;
}

void TPrintPreview::RefreshPrinterSettings() {
  // The document's own settings are filled first, then each page reads its own and recomputes its
  // display.
  FillPrinterSettings(PrinterSettings, FMarginLeft, FMarginTop, FMarginRight, FMarginBottom, FCentreOnPage);
  for (TPagePreview* page : FPages) {
    page->UpdatePrinterSettings();
    page->CalcDisplay();
  }
}

// --- Adding items and the commands on the selected items ----------------------------

IPreviewable* TPrintPreview::AddFile(QString FileName, unsigned Flags) {
  // The host may change the name before it is loaded.
  if (OnTranslateFileName) OnTranslateFileName(this, FileName);
  auto* image = new TPreviewImage(Owner());
  image->SetPrintPreview(this);
  image->LoadFromFile(FileName);
  // The description is the file's name without its folder.
  image->SetDescription(QFileInfo(FileName).fileName());
  return AddImageItem(image, Flags);
}

IPreviewable* TPrintPreview::AddBitmap(const QString& Description, const QImage& Bitmap, unsigned Flags) {
  auto* image = new TPreviewImage(Owner());
  image->SetPrintPreview(this);
  try {
    image->CopyBitmap(Bitmap);
  } catch (...) {
    // A bitmap that cannot be copied leaves no item behind: the new image is deleted and the error
    // passes on.
    delete image;
    throw;
  }
  image->SetDescription(Description);
  return AddImageItem(image, Flags);
}

IPreviewable* TPrintPreview::AddImageItem(TPreviewItem* Image, unsigned Flags) {
  // Every new picture starts at the document's default size, with its proportions kept and its box
  // turned to the picture's orientation. No relayout runs yet, because the item is placed below.
  Image->SetPrintDimensions(FDefaultImageWidth, FDefaultImageHeight, sdKeepAspect | sdSwapToContent | sdNoRelayout);
  TPreviewableOptions options = Image->GetOptions();
  // Auto-rotate needs the document's permission and the caller not passing afNoAutoRotate;
  // auto-size follows uoCanResize alone.
  options.setFlag(poCanAutoRotate, FUserOptions.testFlag(uoCanRotate) && !(Flags & afNoAutoRotate));
  options.setFlag(poCanAutoSize, FUserOptions.testFlag(uoCanResize));
  Image->SetOptions(options);
  AddItemToPrintQueue(Image);
  if (Flags & afAttachText) {
    Image->CreateCaption();
    TPagePreview* page = Image->PagePreview();
    // A caption on an automatic page changes the space the item needs, so the page is laid out
    // again. An item laid out in a cell keeps its caption within that cell and needs no relayout.
    if (page && page->IsAutomatic() && !Image->IsCellLayout()) Relayout(page, false);
  }
  SelectItem(Image, !(Flags & afKeepSelection));
  // Let the window breathe between pictures: commands may run here, and
  // may even take the new item away again.
  const QPointer<TPreviewItem> guard = Image;
  QCoreApplication::processEvents();
  Changed(QStringLiteral("Add File(s)"));
  // When the events run above deleted the item, the caller gets null rather than a dangling
  // pointer.
  return guard ? static_cast<IPreviewable*>(guard.data()) : nullptr;
}

void TPrintPreview::AddFromDirectory(const QString& Directory, const QString& Masks, unsigned Flags) {
  // The guard batches the reflows and change reports of all files into one, reported when the
  // function ends.
  TUpdateGuard guard(*this);
  QDir dir(Directory);
  if (Directory.isEmpty() || !dir.exists()) throw Exception(QStringLiteral("Invalid Directory: %1").arg(Directory));
  QStringList files;
  QStringList entries =
      dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
  // In the order the browser shows the folder.
  std::sort(entries.begin(), entries.end(), [](const QString& A, const QString& B) { return Paths::NameLess(A, B); });
  for (const QString& entry : entries) {
    // Entries that do not match the masks are skipped. Each match is listed before any is added,
    // so progress can be given as a fraction of the total.
    if (!Paths::MatchesMaskList(entry, Masks)) continue;
    const QString path = dir.filePath(entry);
    files << path;
    if (OnProgress) OnProgress(this, QStringLiteral("Found file: ") + path, 0);
  }
  const QString adding = QStringLiteral("Adding files from directory: ") + Directory;
  if (OnProgress) OnProgress(this, adding, 0);
  for (int i = 0; i < files.size(); ++i) {
    AddFile(files[i], Flags);
    // Progress is the share of files added so far: after the second of 4 files it is 0.5.
    if (OnProgress) OnProgress(this, adding, static_cast<float>(i + 1) / files.size());
  }
  if (OnProgress) OnProgress(this, QStringLiteral("Adding files from directory: Complete"), 0);
}

void TPrintPreview::DeleteSelected() {
  TPreviewItem* first = FirstSelectedItem();
  if (!first) return;
  TPagePreview* page = first->PagePreview();
  // The page is watched so that Relayout gets null instead of a freed page; null makes Relayout
  // start from the first page.
  const QPointer<TPagePreview> pageGuard = page;
  for (int i = FItems.Count() - 1; i >= 0; --i) {
    if (i >= FItems.Count()) continue;
    TPreviewItem* item = FItems.Item(i);
    if (!item || !item->Selected()) continue;
    // An item that throws while being deleted is skipped, and the loop goes on to the others.
    try {
      delete item;
    } catch (...) {
      // one item that cannot go does not keep the others
    }
  }
  Relayout(pageGuard.data(), false);
  SetSelectedItem(nullptr);
  Changed(QStringLiteral("Item(s) delete"));
}

void TPrintPreview::RotateSelected(int QuarterTurns) {
  TPreviewItem* first = FirstSelectedItem();
  if (!first) return;
  TPagePreview* page = first->PagePreview();
  for (int i = 0; i < FItems.Count(); ++i) {
    TPreviewItem* item = FItems.Item(i);
    if (!item || !item->Selected()) continue;
    item->Rotate(QuarterTurns);
    // An item turned by hand loses poCanAutoRotate, so that the automatic layout does not turn it
    // back.
    item->SetOptions(item->GetOptions() & ~TPreviewableOptions(poCanAutoRotate));
  }
  // Only 1 or 3 quarter turns change the shape of the box, so only they lay the page out again.
  if (QuarterTurns == 1 || QuarterTurns == 3) Relayout(page, false);
  Changed(QStringLiteral("Rotate"));
}

void TPrintPreview::ResizeSelected(int AWidth, int AHeight, unsigned Flags) {
  {
    TUpdateGuard guard(*this);
    for (int i = 0; i < FItems.Count(); ++i) {
      TPreviewItem* item = FItems.Item(i);
      // SetPrintDimensionsFixed marks each selected item as sized by the user, so it no longer
      // sizes itself on relayout.
      if (item && item->Selected()) item->SetPrintDimensionsFixed(AWidth, AHeight, Flags);
    }
  }
  Changed(QStringLiteral("Item(s) resize"));
}

void TPrintPreview::FitItems(int IType, bool FitWidth, bool FitHeight) {
  {
    TUpdateGuard guard(*this);
    Iterate(FItems, IType, QVariant(), QVariant(), QVariant(), nullptr,
            [&](QObject* element, QObject*, const QVariant&, const QVariant&, const QVariant&) {
              // Each item fits itself to its own page's printable area; the guard batches the
              // reflows this causes.
              static_cast<TPreviewItem*>(element)->Fit(FitWidth, FitHeight);
            });
  }
  Changed(QStringLiteral("Item(s) resize"));
}

IPreviewable* TPrintPreview::AddText(const QString& Text) {
  auto* text = new TPreviewText(Owner());
  text->SetText(Text);
  // The text item is a child widget of the document from the start, unlike images, whose parent is
  // set elsewhere.
  text->setParent(this);
  text->SetPrintDimensions(FDefaultTextWidth, FDefaultTextHeight, 0);
  // Auto-size is turned on or off to follow the document's uoCanResize option.
  text->SetOptions(FUserOptions.testFlag(uoCanResize) ? text->GetOptions() | poCanAutoSize
                                                      : text->GetOptions() & ~TPreviewableOptions(poCanAutoSize));
  AddItemToPrintQueue(text);
  SelectItem(text, true);
  Changed(QStringLiteral("Add Text Item"));
  return text;
}

void TPrintPreview::AttachTextToSelected() {
  TPreviewItem* first = FirstSelectedItem();
  if (!first) return;
  const QPointer<TPagePreview> page = first->PagePreview();
  for (int i = 0; i < FItems.Count(); ++i) {
    TPreviewItem* item = FItems.Item(i);
    // Items that already have a caption keep it; each selected item without one gets a new one.
    if (item && item->Selected() && !item->AttachedPreviewItem()) item->CreateCaption();
  }
  Relayout(page.data(), false);
  Changed(QStringLiteral("Add Text to items"));
}

void TPrintPreview::AddRemoveText(int IType, bool Add) {
  Iterate(FItems, IType, QVariant(), QVariant(), QVariant(), nullptr,
          [Add](QObject* element, QObject*, const QVariant&, const QVariant&, const QVariant&) {
            auto* item = static_cast<TPreviewItem*>(element);
            if (Add) {
              // Captions themselves never get a caption, and no item gets a second one. Removing
              // deletes the item's caption; an item without one passes null to delete, which does
              // nothing.
              if (!item->AttachedPreviewItem() && !item->IsAttached()) item->CreateCaption();
            } else {
              delete item->AttachedPreviewItem();
            }
          });
  // The whole document is reflowed from the first page, since captions change the space of items
  // on any page.
  ReflowFrom(0);
  Changed(QStringLiteral("Add/Remove Text"));
}

int TPrintPreview::CaptionState() const {
  int state = 0;
  for (int i = 0; i < FItems.Count(); ++i) {
    TPreviewItem* item = FItems.Item(i);
    if (!item || !item->Selected()) continue;
    // Selected images without a caption count as 3 and all other selected items as 1. The answer
    // is 2 as soon as both kinds are selected, and 1 when nothing is selected. For example, two
    // bare images give 3, while one bare image and a text item give 2.
    const bool bare = dynamic_cast<TPreviewImage*>(item) && !item->AttachedPreviewItem();
    const int one = bare ? 3 : 1;
    if (state == 0)
      state = one;
    else if (state != one)
      return 2;
  }
  return state == 0 ? 1 : state;
}

// --- Items and placement -----------------------------------------------------------

void TPrintPreview::AddItemToPrintQueue(QObject* Item) {
  auto* item = dynamic_cast<TPreviewItem*>(Item);
  if (!item) throw Exception(QStringLiteral("AItem passed to AddItemToPrintQueue is not TPreviewItem"));
  RegisterItem(item);
  // The page is chosen by the item's print size, not its actual size.
  TPagePreview* page = FindPageFor(item->PrintWidth(), item->PrintHeight(), item);
  page->AddPreviewItem(item, true);
  // The view scrolls so the page that took the item is shown before the host hears of the item.
  ScrollToPage(page);
  if (OnNewPreviewItem) OnNewPreviewItem(item);
  item->show();
}

void TPrintPreview::RegisterItem(TPreviewItem* Item) {
  Item->SetPrintPreview(this);
  // Each item gets the document's current handlers. Handlers set on the document later do not
  // reach items that are already registered.
  Item->OnRotateBitmap = OnRotateBitmap;
  Item->OnPrintImage = OnPrintImage;
  Item->OnClick = OnPreviewItemClick;
  Item->OnContextPopup = OnPreviewItemContextPopup;
  Item->OnVisibleResize = OnPreviewItemVisibleResize;
  if (!FItems.Contains(Item)) FItems.Add(Item);
  // The document asks to hear when the item goes away, so Notification can drop it from the list
  // and from the selection.
  FreeNotification(Item);
  // Named after the class without its first eight letters: "Image", "Text".
  if (Item->Name().isEmpty()) Item->SetName(UniqueName(QString::fromLatin1(Item->metaObject()->className()).mid(8)));
}

TPagePreview* TPrintPreview::FindPageFor(int AWidth, int AHeight, IPreviewable* Item) {
  // Pages are tried in order, so an item goes to the first page with room, even one before the
  // pages shown.
  for (TPagePreview* page : FPages)
    if (page->CanAccept(AWidth, AHeight, Item)) return page;
  TPagePreview* page = FPages.Count() > 0 ? FPages.Last() : nullptr;
  // An empty last page is reused, so an item that fits nowhere does not leave an empty page behind
  // it.
  if (!page || page->Items().Count() > 0) page = AddPage();
  PagesChanged();
  return page;
}

TPagePreview* TPrintPreview::PlaceNewItem(IPreviewable* Item) {
  TPagePreview* page = FindPageFor(Item->GetPrintWidth(), Item->GetPrintHeight(), Item);
  page->AddPreviewItem(Item->GetItem(), true);
  return page;
}

void TPrintPreview::ReflowFrom(int PageIndex) {
  // While updates are held, only the lowest page index asked for is remembered (INT_MAX when none
  // is pending), and EndUpdate reflows from it once.
  if (FUpdateLock > 0) {
    FPendingReflowFrom = std::min(FPendingReflowFrom, PageIndex);
    return;
  }
  bool cleared = false;
  // A negative index clears no page, so nothing is placed again; Relayout passes -1 for a page not
  // in the list.
  if (PageIndex >= 0) {
    for (int i = PageIndex; i < FPages.Count(); ++i) {
      TPagePreview* page = FPages[i];
      // Manual pages keep their items where they are.
      if (!page->IsAutomatic()) continue;
      page->ClearItems();
      cleared = true;
    }
  }
  if (cleared) {
    for (int i = 0; i < FItems.Count(); ++i) {
      IPreviewable* item = FItems.Previewable(i);
      // Only items that lost their page, and are not captions, are placed again, in the order of
      // the document's list. Captions follow their items in the loop below.
      if (!item || item->GetPagePreview() || item->GetOptions().testFlag(poAttached)) continue;
      PlaceNewItem(item);
    }
    for (int i = 0; i < FItems.Count(); ++i)
      if (IPreviewable* item = FItems.Previewable(i)) item->RepositionAttached();
  }
  // While a document is being read or saved, the repaint is left to the end of that operation.
  if (FStreamState == ssIdle) update();
}

void TPrintPreview::Relayout(TPagePreview* Page, bool Sort) {
  CheckLayoutType(FDefaultLayoutType);
  // With a manual default layout, nothing is laid out again, even when Sort is asked for.
  if (FDefaultLayoutType == ltManual) return;
  if (Sort) {
    FItems.Sort([](QObject* a, QObject* b) {
      TPreviewItem* ia = dynamic_cast<TPreviewItem*>(a);
      TPreviewItem* ib = dynamic_cast<TPreviewItem*>(b);
      if (!ia || !ib) return false;
      TPagePreview* pa = ia->PagePreview();
      TPagePreview* pb = ib->PagePreview();
      // Items without a page sort before those on a page; two items without a page compare as
      // equal.
      if (!pa || !pb) return !pa && pb;
      if (pa != pb) return pa->PageIndex() < pb->PageIndex();
      // On landscape pages, items are ordered from right to left, then from top to bottom; on
      // other pages from top to bottom, then from left to right.
      if (pa->PaperOrientation() == poLandscape) {
        if (ia->PrintLeft() != ib->PrintLeft()) return ia->PrintLeft() > ib->PrintLeft();
        return ia->PrintTop() < ib->PrintTop();
      }
      if (ia->PrintTop() != ib->PrintTop()) return ia->PrintTop() < ib->PrintTop();
      return ia->PrintLeft() < ib->PrintLeft();
    });
  }
  // The reflow starts at the given page, or at the first page when none is given.
  ReflowFrom(Page ? FPages.IndexOf(Page) : 0);
}

void TPrintPreview::SetLayout(const QString& LayoutText, TLayoutType LayoutType) {
  CheckLayoutType(LayoutType);
  // The defaults are set first, so that pages made later by the reflow take the new layout too.
  SetDefaultPageLayout(LayoutText);
  SetDefaultLayoutType(LayoutType);
  auto apply = [&](QObject* control, QObject*, const QVariant&, const QVariant&, const QVariant&) {
    auto* page = static_cast<TPagePreview*>(control);
    page->SetPageLayout(LayoutText);
    page->SetLayoutType(LayoutType);
  };
  if (FUserOptions.testFlag(uoApplyPageChangesToSelected)) {
    // With uoApplyPageChangesToSelected, only the selected pages change, and the relayout starts
    // at the first selected page, or at the first page when none is selected.
    Iterate(FPages, 1, QVariant(), QVariant(), QVariant(), nullptr, apply);
    TPagePreview* first = nullptr;
    for (TPagePreview* page : FPages)
      if (page->Selected()) {
        first = page;
        break;
      }
    Relayout(first, false);
  } else {
    Iterate(FPages, 0, QVariant(), QVariant(), QVariant(), nullptr, apply);
    ReflowFrom(0);
  }
  Changed(QStringLiteral("Layout type changed"));
}

void TPrintPreview::ThumbLayout() {
  SetDefaultLayoutType(ltThumb);
  // The default type is set before SetLayout so that the thumbnail text is not cleared by
  // SetDefaultLayoutType, which only clears the text for types below ltAutoByLayout.
  SetLayout(TLayout::ThumbsText(FDefaultThumbsAcross, FDefaultThumbsDown), ltThumb);
}

// --- Printing ------------------------------------------------------------------------

bool TPagePreview::PrintPage() {
  TPrinter& printer = Printer();
  // The measures as the print starts: starting a sheet may bring the
  // printer's own, which the sheets of this page do not follow.
  const TPrinterSettings settings = PrinterSettings;
  bool result = false;
  // Sheets go out column by column: every sheet down one column before the next column.
  for (int sx = 0; sx < FSheetsX; ++sx) {
    for (int sy = 0; sy < FSheetsY; ++sy) {
      // A new printer page is only started after a sheet that drew something, so sheets with
      // nothing drawn reuse the same printer page.
      if (result) {
        printer.NewPage();
        result = false;
      }
      // The origin moves the page's coordinates so that this sheet's part of the poster falls on
      // the paper.
      const QPoint origin = SheetPlace(settings, sx, sy).Origin;
      // A snapshot: the window may run commands between two items.
      QList<QPointer<QObject>> items;
      // Items are held through QPointer, so an item freed by events run during printing is read as
      // null and skipped.
      for (QObject* item : FItems) items << item;
      const int n = static_cast<int>(items.size());
      for (int k = 0; k < n; ++k) {
        if (OnProgress)
          OnProgress(this, QStringLiteral("Printing page ") + QString::number(PageIndex() + 1), static_cast<float>(k) / n);
        IPreviewable* item = dynamic_cast<IPreviewable*>(items[k].data());
        // Captions are not sent on their own.
        if (item && !item->GetOptions().testFlag(poAttached)) {
          try {
            const bool drawn = item->PrintTo(printer.Canvas(), origin.x(), origin.y());
            // A sheet counts as printed when any item reports that it drew.
            result = result || drawn;
          } catch (const EAbort&) {
            // A user abort stops the whole print; any other error is shown with the item's
            // description, and the print goes on with the next item.
            throw;
          } catch (const std::exception& e) {
            const auto* ex = dynamic_cast<const Exception*>(&e);
            Dialogs::ShowMessage(QStringLiteral("Error \"%1\" occurred in printing item \"%2\".")
                                     .arg(ex ? ex->Message() : QString::fromLocal8Bit(e.what()), item->GetDescription()));
          }
        }
        QCoreApplication::processEvents();
      }
      // Cut marks are only drawn on a sheet of a poster that printed something, and only when the
      // document asks for them.
      if (result && (FSheetsX > 1 || FSheetsY > 1) && FPrintPreview && FPrintPreview->PosterCutMarks())
        DrawCutMarks(printer.Canvas(), settings, sx, sy);
    }
  }
  return result;
}

void TPagePreview::DrawCutMarks(QPainter* Canvas, const TPrinterSettings& s, int ASheetX, int ASheetY) const {
  const QRect area(0, 0, s.PrintableWidthPx, s.PrintableHeightPx);
  const QRect share = SheetPlace(s, ASheetX, ASheetY).Share;
  if (!Canvas || area.isEmpty() || share.isEmpty()) return;
  // 0.2 mm thick and 5 mm long, in the printer's pixels each way.
  constexpr int kThickness = 2, kLength = 50;
  // Marks are at least 1 pixel thick. For example, with a printable width of 2000 units over 4800
  // pixels, a mark is 2 * 4800 / 2000 = 4 pixels thick and 50 * 4800 / 2000 = 120 pixels long.
  const int tx = std::max(1, UnitsToPx(kThickness, s.PrintableWidthPx, s.PrintableWidth));
  const int ty = std::max(1, UnitsToPx(kThickness, s.PrintableHeightPx, s.PrintableHeight));
  const int lx = UnitsToPx(kLength, s.PrintableWidthPx, s.PrintableWidth);
  const int ly = UnitsToPx(kLength, s.PrintableHeightPx, s.PrintableHeight);
  const int l = share.left(), t = share.top(), r = l + share.width(), b = t + share.height();
  QList<QRect> marks;
  // On the top and bottom edges, left and right of the share; on its left
  // and right edges, above and below it.
  for (int row : {t, b - ty}) marks << QRect(l - lx, row, lx, ty) << QRect(r, row, lx, ty);
  for (int column : {l, r - tx}) marks << QRect(column, t - ly, tx, ly) << QRect(column, b, tx, ly);
  for (const QRect& mark : marks) {
    // Marks lie outside the sheet's share and are clipped to the printable area; a mark wholly
    // outside is not drawn, as happens at the outer edges of the first and last sheets.
    const QRect shown = mark & area;
    if (!shown.isEmpty()) Canvas->fillRect(shown, Qt::black);
  }
}

void TPrintPreview::Print(int StartPage, int EndPage) {
  // Pages are numbered from 1, and the start must not come after the end.
  if (StartPage > EndPage) throw Exception(QStringLiteral("Must have StartPage<=endpage"));
  TWaitCursor cursor;
  if (OnBeforePrint) OnBeforePrint(this);
  auto report = [this](const QString& text, float progress) {
    if (OnProgress) OnProgress(this, text, progress);
  };
  // Whatever happens: the last report, the cursor and the host's hook.
  struct TFinally {
    std::function<void()> Fn;
    ~TFinally() { Fn(); }
  } finally{[&] {
    CallGuarded([&] {
      report(QStringLiteral("Printing complete."), 0);
      if (!FLastPrintFiles.isEmpty()) report(PrintedFilesText(FLastPrintFiles), 0);
      cursor.Restore();
      if (OnAfterPrint) OnAfterPrint(this);
    });
  }};

  // The page numbers are turned into list indexes and held inside the document: printing pages 0
  // to 99 of a 5-page document prints indexes 0 to 4.
  const int first = std::max(StartPage - 1, 0);
  const int last = std::min(EndPage - 1, PageCount() - 1);
  TPrinter& printer = Printer();
  FLastPrintFiles.clear();
  printer.BeginRun();
  printer.SetTitle(FPrinterTitle);
  // A page shown on its side goes out on a sheet of its own orientation; the
  // first sheet lies as the first page that prints on it.
  for (int i = first; i <= last && i < PageCount(); ++i) {
    if (FPages[i]->Items().Count() > 0) {
      printer.SetSheetTurned(FPages[i]->LyingOnSide());
      break;
    }
  }
  printer.BeginDoc();
  bool printedBefore = false;
  for (int i = first; i <= last && i < PageCount(); ++i) {
    report(QStringLiteral("Printing."), static_cast<float>(i - first) / (last - first + 1));
    TPagePreview* page = FPages[i];
    try {
      // A new sheet or job is only started before a page with items and after one that printed, so
      // empty pages never use paper.
      if (printedBefore && page->Items().Count() > 0) {
        if (FUserOptions.testFlag(uoPrintSeparatePages)) {
          printer.EndDoc();
          // With uoPrintSeparatePages, each page after the first is its own print job, titled with
          // its page number and started after an optional pause.
          if (SeparateJobPause > 0) QThread::msleep(static_cast<unsigned long>(SeparateJobPause));
          printer.SetTitle(QStringLiteral("%1: Page %2").arg(FPrinterTitle).arg(i + 1));
          printer.SetSheetTurned(page->LyingOnSide());
          printer.BeginDoc();
        } else {
          printer.SetSheetTurned(page->LyingOnSide());
          printer.NewPage();
        }
      }
      // A page without items leaves the sheet as it is: the next page's
      // items still need a sheet of their own.
      const bool drew = page->PrintPage();
      // Only a page with items updates printedBefore, so an empty page between two full ones does
      // not clear the need for a new sheet.
      if (page->Items().Count() > 0) printedBefore = drew;
    } catch (const EAbort&) {
      // A user abort cancels the job at the printer and passes on; the closing work above still
      // runs.
      if (printer.Printing()) printer.Abort();
      throw;
    } catch (const std::exception&) {
      const int answer =
          Dialogs::MessageDlg(QStringLiteral("There was an error printing page %1.  Do you want to continue").arg(i + 1),
                              mtConfirmation, mbYes | mbNo);
      if (answer != mrYes) {
        if (printer.Printing()) printer.Abort();
        return;
      }
      // When the user goes on after an error, a job that had stopped is started again, so the next
      // page has somewhere to print.
      if (!printer.Printing()) printer.BeginDoc();
    }
  }
  report(QStringLiteral("Spooling."), 0);
  printer.EndDoc();
  FLastPrintFiles = printer.RunFiles();
  // The list of files written by the run is kept for the closing report, and the document is
  // marked as printed at its current change count.
  MarkPrinted();
}

QString TPrintPreview::PrintedFilesText(const QStringList& Files) {
  if (Files.isEmpty()) return QString();
  const QString first = QDir::toNativeSeparators(Files.first());
  if (Files.size() == 1) return QStringLiteral("Printed to \"%1\".").arg(first);
  // For example, three files give "Printed to "<first>" and 2 more files beside it.".
  return QStringLiteral("Printed to \"%1\" and %2 more files beside it.").arg(first).arg(Files.size() - 1);
}

TPrintPreview::TStatistics TPrintPreview::Statistics() const {
  TStatistics s;
  for (int i = 0; i < FItems.Count(); ++i) {
    TPreviewItem* item = FItems.Item(i);
    if (!item) continue;
    // An item can count as an image, as a text box or as neither; memory is added up for every
    // item.
    if (dynamic_cast<TPreviewImage*>(item)) ++s.Images;
    if (dynamic_cast<TPreviewText*>(item)) ++s.TextBoxes;
    s.ItemMemory += item->GetMemoryUsed();
  }
  s.Pages = PageCount();
  return s;
}

void TPrintPreview::ShowStatistics() {
  const TStatistics s = Statistics();
  // The default locale groups the thousands in each number.
  const QLocale locale;  // "#,##0": grouped thousands
  QDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("Statistics"));
  auto* form = new QFormLayout(&dialog);
  const std::pair<const char*, qint64> rows[] = {
      {"Images:", s.Images}, {"Text Boxes:", s.TextBoxes}, {"Pages:", s.Pages}, {"Item Memory:", s.ItemMemory}};
  QStringList summary;
  for (const auto& [label, value] : rows) {
    form->addRow(QString::fromLatin1(label), new QLabel(locale.toString(value)));
    summary << QString::fromLatin1(label) + QLatin1Char(' ') + locale.toString(value);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  // The same rows are also passed as plain lines of text with the dialog.
  Dialogs::ShowModal(dialog, summary.join(QLatin1Char('\n')));
}

// --- Change tracking ---------------------------------------------------------------

void TPrintPreview::Changed(const QString& Description) {
  // The description is stored first, so that while updates are held the last description given is
  // the one reported when EndUpdate runs.
  FPendingChangeText = Description;
  if (FUpdateLock > 0) {
    FChangePending = true;
    return;
  }
  FChangePending = false;
  // Each reported change moves the count on; ResetModified sets the count and the saved and
  // printed marks back to zero.
  ++FChangeCount;
  if (OnChanged) OnChanged(this, Description);
}

void TPrintPreview::BeginUpdate() { ++FUpdateLock; }

void TPrintPreview::EndUpdate() {
  if (FUpdateLock <= 0) return;  // an unpaired EndUpdate changes nothing
  if (--FUpdateLock > 0) return;
  const int from = FPendingReflowFrom;
  FPendingReflowFrom = INT_MAX;
  // The pending reflow runs before the pending change report, so the host hears of the change only
  // after the pages are laid out.
  if (from != INT_MAX) ReflowFrom(from);
  if (FChangePending) Changed(FPendingChangeText);
}

void TPrintPreview::ResetModified() {
  FChangeCount = 0;
  FSavedAtCount = 0;
  FPrintedAtCount = 0;
}

// --- Iteration -----------------------------------------------------------------------

template <class List>
void TPrintPreview::IterateList(const List& L, int IType, const QVariant& Param1, const QVariant& Param2,
                                const QVariant& Param3, QObject* ExceptControl, const TIterateCallback& Callback) {
  // IType 0 visits every element, 1 the selected ones and 2 the unselected ones; any other value
  // throws before any element is visited.
  if (IType < 0 || IType > 2) throw Exception(QStringLiteral("Unknown IType in 'tPrintPreview.Iterate'."));
  // Elements are visited from last to first, so a callback that frees its own element does not
  // shift the elements still to come.
  for (int i = L.Count() - 1; i >= 0; --i) {
    if (i >= L.Count()) continue;  // the callback freed more than its own element
    QObject* element = L[i];
    bool selected;
    if (auto* page = dynamic_cast<TPagePreview*>(element))
      selected = page->Selected();
    else if (auto* item = dynamic_cast<TPreviewItem*>(element))
      selected = item->Selected();
    else
      throw Exception(QStringLiteral("Unknown List object in 'tPrintPreview.Iterate'."));
    if (IType == 0 || (IType == 1 && selected) || (IType == 2 && !selected))
      Callback(element, ExceptControl, Param1, Param2, Param3);
  }
}

void TPrintPreview::Iterate(const TPages& List, int IType, const QVariant& Param1, const QVariant& Param2,
                            const QVariant& Param3, QObject* ExceptControl, const TIterateCallback& Callback) {
  IterateList(List, IType, Param1, Param2, Param3, ExceptControl, Callback);
}

void TPrintPreview::Iterate(const TPreviewItems& List, int IType, const QVariant& Param1, const QVariant& Param2,
                            const QVariant& Param3, QObject* ExceptControl, const TIterateCallback& Callback) {
  IterateList(List, IType, Param1, Param2, Param3, ExceptControl, Callback);
}

// --- Orientation, display and selection ----------------------------------------------

void TPrintPreview::SetPaperOrientation(TPrinterOrientation Value) {
  if (FStreamState == ssLoading) {
    // Read from a document: the pages bring their own orientation.
    FPaperOrientation = Value;
    return;
  }
  // The host hears of the layout change only when the orientation really changed, but the selected
  // pages are always brought into line and a change is always reported.
  if (Value != FPaperOrientation) {
    FPaperOrientation = Value;
    if (OnChangeLayout) OnChangeLayout(this);
  }
  Iterate(FPages, 1, QVariant(), QVariant(), QVariant(), nullptr,
          [this](QObject* control, QObject*, const QVariant&, const QVariant&, const QVariant&) {
            static_cast<TPagePreview*>(control)->SetPaperOrientation(FPaperOrientation);
          });
  Changed(QStringLiteral("Paper orientation"));
}

void TPrintPreview::ArrangePages() {
  EnsureDisplayPages();
  const int shown = FDisplayPagesHorizontal * FDisplayPagesVertical;
  // The start is pulled back so that the last screen is full. For example, with 5 pages in a 2 by
  // 2 grid and a start of 3, only 2 pages remain after the start, so the start becomes 5 - 4 = 1.
  if (PageCount() - FDisplayPageStart < shown) FDisplayPageStart = std::max(PageCount() - shown, 0);
  PositionPages();
}

void TPrintPreview::PositionPages() {
  const int across = FDisplayPagesHorizontal, down = FDisplayPagesVertical;
  if (across <= 0 || down <= 0) return;
  // Each page gets an equal cell; pages before the start get negative cells and pages after the
  // grid get rows below it, and both are hidden.
  const int cellWidth = width() / across, cellHeight = height() / down;
  for (int i = 0; i < FPages.Count(); ++i) {
    TPagePreview* page = FPages[i];
    const int column = (i - FDisplayPageStart) % across;
    const int row = (i - FDisplayPageStart) / across;
    const QRect bounds(cellWidth * column, cellHeight * row, cellWidth, cellHeight);
    if (page->geometry() != bounds) {
      page->setGeometry(bounds);
      page->CalcDisplay();  // a hidden control gets no resize event
    }
    // Items are shown or hidden with their page, because they are widgets of the document, not of
    // the page.
    const bool visible = FDisplayPageStart <= i && i < FDisplayPageStart + across * down;
    page->setVisible(visible);
    for (int k = 0; k < page->Items().Count(); ++k) {
      if (auto* item = qobject_cast<QWidget*>(page->Items()[k])) item->setVisible(visible);
      // A caption goes with its item, listed on the page or not.
      if (TPreviewItem* item = page->Items().Item(k); item && item->AttachedPreviewItem())
        item->AttachedPreviewItem()->setVisible(visible);
    }
  }
  update();
}

void TPrintPreview::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  PositionPages();
}

void TPrintPreview::SetDisplayPagesHorizontal(int Value) {
  if (Value <= 0) throw Exception(QStringLiteral("DisplayPages value must be greater than 0"));
  if (Value == FDisplayPagesHorizontal) return;
  FDisplayPagesHorizontal = Value;
  // While a file is read, values beyond kMaxDisplayPages fail, and the pages are left unarranged
  // until the load ends.
  if (FStreamState == ssLoading) {
    // From a file: no view beyond what a screen could show.
    if (Value > kMaxDisplayPages) throw Exception(QStringLiteral("DisplayPages value is too large"));
    return;  // the load arranges the pages once at its end
  }
  ArrangePages();
  PagesChanged();
}

void TPrintPreview::SetDisplayPagesVertical(int Value) {
  if (Value <= 0) throw Exception(QStringLiteral("DisplayPages value must be greater than 0"));
  if (Value == FDisplayPagesVertical) return;
  FDisplayPagesVertical = Value;
  if (FStreamState == ssLoading) {
    // From a file: no view beyond what a screen could show.
    if (Value > kMaxDisplayPages) throw Exception(QStringLiteral("DisplayPages value is too large"));
    return;  // the load arranges the pages once at its end
  }
  ArrangePages();
  PagesChanged();
}

void TPrintPreview::SetDisplayPageStart(int Value) {
  if (FStreamState == ssLoading) {
    FDisplayPageStart = std::max(Value, 0);
    return;
  }
  // The host is only told when the start really changes.
  if (Value != FDisplayPageStart) SetDisplayPageStartEx(Value, true);
}

void TPrintPreview::SetDisplayPageStartEx(int Value, bool Notify) {
  FDisplayPageStart = std::max(Value, 0);
  ArrangePages();
  if (Notify) PagesChanged();
}

void TPrintPreview::ScrollToPage(TPagePreview* Page) {
  const int i = FPages.IndexOf(Page);
  if (i < 0) return;
  const int across = FDisplayPagesHorizontal, shown = across * FDisplayPagesVertical;
  // A page outside the shown range becomes the first row of the view. For example, with 3 pages
  // across, page index 7 sets the start to 6.
  if (i < FDisplayPageStart || FDisplayPageStart < i - shown + 1) SetDisplayPageStart((i / across) * across);
}

void TPrintPreview::NextPages() {
  const int across = FDisplayPagesHorizontal;
  // The start moves to the next row: with 3 across and a start of 4, it becomes 3 * (1 + 1) = 6,
  // but only when a page with that index exists.
  const int v = across * (FDisplayPageStart / across + 1);
  if (PageCount() - 1 >= v) SetDisplayPageStart(v);
}

void TPrintPreview::PriorPages() {
  const int across = FDisplayPagesHorizontal;
  // The start moves back one row and never goes below 0.
  SetDisplayPageStart(std::max((FDisplayPageStart / across - 1) * across, 0));
}

void TPrintPreview::LastPages() {
  const int across = FDisplayPagesHorizontal;
  // The last row holding the final page becomes the first shown: 10 pages, 3 across, gives a start
  // of 9.
  SetDisplayPageStart(((PageCount() - 1) / across) * across);
}

void TPrintPreview::FreeHiddenCaches(bool All) {
  for (int i = 0; i < FPages.Count(); ++i)
    if (i < FDisplayPageStart || i > DisplayPageEnd()) FPages[i]->FreeItemCaches(All);
}

void TPrintPreview::SetSelectedPage(TPagePreview* Value) {
  FSelectedPage = Value;
  // Setting a page selects it but leaves the other pages as they are; null only clears the
  // pointer.
  if (Value) Value->SetSelected(true);
  PageSelectionChanged(Value);
}

void TPrintPreview::SetSelectedItem(QObject* Value) {
  BeginSelectionUpdate();
  FSelectedItem = Value;
  // Other items keep their selection; SelectOnly is what clears them.
  if (auto* item = dynamic_cast<TPreviewItem*>(Value)) item->SetSelected(true);
  ItemSelectionChanged(Value);
  EndSelectionUpdate();
}

void TPrintPreview::SelectPage(TPagePreview* Page, bool Exclusive) {
  if (Page) Page->SetSelected(true);
  if (Exclusive)
    for (TPagePreview* other : FPages)
      if (other != Page) other->SetSelected(false);
  FSelectedPage = Page;
  PageSelectionChanged(Page);
}

void TPrintPreview::SelectItem(QObject* Item, bool Exclusive) {
  BeginSelectionUpdate();
  // With Exclusive, every other item is deselected first. The item's page is then selected the
  // same way, and the host hears one item selection change when EndSelectionUpdate runs.
  if (Exclusive) SelectOnly(Item);
  SetSelectedItem(Item);
  ItemSelectionChanged(Item);
  if (auto* item = dynamic_cast<TPreviewItem*>(Item))
    if (item->PagePreview()) SelectPage(item->PagePreview(), Exclusive);
  EndSelectionUpdate();
}

void TPrintPreview::SelectOnly(QObject* Control) {
  Iterate(FItems, 1, QVariant(), QVariant(), QVariant(), Control,
          [](QObject* element, QObject* except, const QVariant&, const QVariant&, const QVariant&) {
            // The excepted control keeps its selection, so SelectItem does not deselect and
            // reselect the item it is choosing.
            if (element != except) static_cast<TPreviewItem*>(element)->SetSelected(false);
          });
  if (auto* page = dynamic_cast<TPagePreview*>(Control))
    PageSelectionChanged(page);
  else
    ItemSelectionChanged(Control);
}

void TPrintPreview::PageSelectionChanged(QObject* Control) {
  // The host is only told when the page changes from the last one it was told about.
  if (Control == FLastPageNotified) return;
  FLastPageNotified = Control;
  if (OnPageSelectionChange) OnPageSelectionChange(Control);
}

void TPrintPreview::ItemSelectionChanged(QObject* Control) {
  // While selection updates are held, the notice is only marked as pending; EndSelectionUpdate
  // then sends one notice for the item selected at that time.
  if (FSelectionLock > 0) {
    FSelectionPending = true;
    return;
  }
  FLastItemNotified = Control;
  if (OnItemSelectionChange) OnItemSelectionChange(Control);
  FSelectionPending = false;
}

void TPrintPreview::EndSelectionUpdate() {
  if (FSelectionLock > 0) --FSelectionLock;
  // An unpaired end does not take the count below zero, and a pending notice goes out only once
  // the count is back to zero.
  if (FSelectionLock == 0 && FSelectionPending) ItemSelectionChanged(FSelectedItem);
}

void TPrintPreview::SelectItems(int Mode) {
  BeginSelectionUpdate();
  for (int i = 0; i < FItems.Count(); ++i) {
    TPreviewItem* item = FItems.Item(i);
    if (!item) continue;
    // Mode 0 deselects all, 1 selects all, 2 also selects items on the pages shown, 3 inverts, and
    // any other value changes nothing.
    switch (Mode) {
      case 0: item->SetSelected(false); break;
      case 1: item->SetSelected(true); break;
      case 2: {
        const int page = item->PageIndex();
        if (page >= FDisplayPageStart && page <= DisplayPageEnd()) item->SetSelected(true);
        break;
      }
      case 3: item->SetSelected(!item->Selected()); break;
      default: break;
    }
  }
  if (Mode == 0) {
    SetSelectedItem(nullptr);
  } else if (Mode == 3 || !FSelectedItem) {
    TPreviewItem* first = FirstSelectedItem();
    if (Mode == 3 || first) SetSelectedItem(first);
  }
  EndSelectionUpdate();
  Changed(QStringLiteral("Selected item(s)"));
}

void TPrintPreview::SelectPages(int Mode) {
  for (int i = 0; i < FPages.Count(); ++i) {
    TPagePreview* page = FPages[i];
    switch (Mode) {
      case 0: page->SetSelected(false); break;
      case 1: page->SetSelected(true); break;
      case 2:
        // Mode 2 adds the shown pages to the selection without deselecting the others.
        if (i >= FDisplayPageStart && i <= DisplayPageEnd()) page->SetSelected(true);
        break;
      case 3: page->SetSelected(!page->Selected()); break;
      default: break;
    }
  }
  if (Mode == 0) {
    SetSelectedPage(nullptr);
  } else if (Mode == 3 || !FSelectedPage) {
    TPagePreview* first = FirstSelectedPage();
    if (Mode == 3 || first) SetSelectedPage(first);
  }
  Changed(QStringLiteral("Select page(s)"));
}

TPreviewItem* TPrintPreview::FirstSelectedItem() const {
  for (int i = 0; i < FItems.Count(); ++i)
    if (TPreviewItem* item = FItems.Item(i); item && item->Selected()) return item;
  return nullptr;
}

TPagePreview* TPrintPreview::FirstSelectedPage() const {
  for (TPagePreview* page : FPages)
    if (page->Selected()) return page;
  return nullptr;
}

int TPrintPreview::SelectedCount() const {
  int n = 0;
  for (int i = 0; i < FItems.Count(); ++i)
    if (TPreviewItem* item = FItems.Item(i); item && item->Selected()) ++n;
  return n;
}

TLayoutType TPrintPreview::CurrentLayoutType() const {
  // Without a selected page, the document's default layout type is answered.
  return FSelectedPage ? FSelectedPage->LayoutType() : FDefaultLayoutType;
}

// --- Host hooks and properties -----------------------------------------------------------

void TPrintPreview::Loaded() {
  // While a file is being read, the load does this work itself at its end.
  if (FStreamState == ssLoading) return;
  if (OnLoadDefaults) OnLoadDefaults(this);
  FillPrinterSettings(PrinterSettings, FMarginLeft, FMarginTop, FMarginRight, FMarginBottom, FCentreOnPage);
  // Pages that already exist are attached again, so they take the current handlers and printer
  // settings before they are arranged.
  for (TPagePreview* page : FPages) AttachPage(page);
  ArrangePages();
  Changed(QStringLiteral("Initial"));
  // The first change report counts as the starting state, so the document starts unmodified.
  ResetModified();
}

void TPrintPreview::SaveDefaults() {
  if (OnSaveDefaults) OnSaveDefaults(this);
}

void TPrintPreview::SetDefaultImageWidth(int Value) {
  // A value equal to the current one returns before the check; any other value of 0 or less
  // throws.
  if (Value == FDefaultImageWidth) return;
  if (Value <= 0) throw Exception(QStringLiteral("FDefaultImageWidth must be greater than 0"));
  FDefaultImageWidth = Value;
}

void TPrintPreview::SetDefaultImageHeight(int Value) {
  if (Value == FDefaultImageHeight) return;
  if (Value <= 0) throw Exception(QStringLiteral("FDefaultImageHeight must be greater than 0"));
  FDefaultImageHeight = Value;
}

void TPrintPreview::SetDefaultThumbsAcross(int Value) {
  if (Value == FDefaultThumbsAcross) return;
  if (Value <= 0) throw Exception(QStringLiteral("Thumbs Across must be greater than 0"));
  FDefaultThumbsAcross = Value;
}

void TPrintPreview::SetDefaultThumbsDown(int Value) {
  if (Value == FDefaultThumbsDown) return;
  if (Value <= 0) throw Exception(QStringLiteral("Thumbs Down must be greater than 0"));
  FDefaultThumbsDown = Value;
}

void TPrintPreview::SetDefaultTextWidth(int Value) {
  // Text sizes of 0 or less are ignored silently, unlike image sizes, which throw.
  if (Value > 0) FDefaultTextWidth = Value;
}

void TPrintPreview::SetDefaultTextHeight(int Value) {
  if (Value > 0) FDefaultTextHeight = Value;
}

void TPrintPreview::SetMarginLeft(int Value) {
  // Margins of 0 or less are ignored, so a margin can never be set to zero through these setters.
  if (Value > 0) FMarginLeft = Value;
}

void TPrintPreview::SetMarginRight(int Value) {
  if (Value > 0) FMarginRight = Value;
}

void TPrintPreview::SetMarginTop(int Value) {
  if (Value > 0) FMarginTop = Value;
}

void TPrintPreview::SetMarginBottom(int Value) {
  if (Value > 0) FMarginBottom = Value;
}

void TPrintPreview::SetPosterOverlap(int Value) {
  // The overlap is held between 0 and MaxPosterOverlap before it is compared with the current one.
  Value = std::clamp(Value, 0, MaxPosterOverlap);
  if (Value == FPosterOverlap) return;
  FPosterOverlap = Value;
  // Pages of several sheets change size: shown anew and laid out again.
  TPagePreview* first = nullptr;
  for (TPagePreview* page : FPages) {
    // Pages of a single sheet have no overlap and are not affected.
    if (page->SheetsX() == 1 && page->SheetsY() == 1) continue;
    page->CalcDisplay();
    if (!first) first = page;
  }
  // The relayout starts at the first poster page, so pages before it keep their layout.
  if (first) Relayout(first, false);
}

void TPrintPreview::SetUserOptions(TUserOptions Value) {
  if (Value == FUserOptions) return;
  FUserOptions = Value;
  update();
}

void TPrintPreview::SetLowResolutionWarning(int Value) {
  // Negative values count as 0, which turns the warning off.
  Value = std::max(Value, 0);
  if (Value == FLowResolutionWarning) return;
  FLowResolutionWarning = Value;
  for (int i = 0; i < FItems.Count(); ++i)
    if (auto* image = dynamic_cast<TPreviewImage*>(FItems.Item(i))) image->update();
}

int TPrintPreview::SoftPictureCount() {
  int count = 0;
  for (int i = 0; i < FItems.Count(); ++i)
    if (auto* image = dynamic_cast<TPreviewImage*>(FItems.Item(i)); image && image->PrintsSoft()) ++count;
  return count;
}

void TPrintPreview::SetShowLayout(bool Value) {
  // Pages paint the free rectangles themselves, so each page repaints as well as the document.
  FUserOptions.setFlag(uoShowLayout, Value);
  update();
  for (TPagePreview* page : FPages) page->update();
}

void TPrintPreview::SetDefaultLayoutType(TLayoutType Value) {
  CheckLayoutType(Value);
  if (Value == FDefaultLayoutType) return;
  FDefaultLayoutType = Value;
  // A document read from a stream keeps the default layout it names.
  if (Value < ltAutoByLayout && FStreamState != ssLoading) FDefaultPageLayout.clear();
}
