/*
 * Builds and runs the greeting card. The constructor puts two text pages right after the
 * selected-image page, embeds an editor in each, and runs the card's steps after the base's
 * handler on the file-selection page. Entering the file-selection page lays out page 1 as the card
 * cell and shows two pages. Entering the cover page hangs a caption on the picture, and entering
 * the inside page adds one text item. Typing reaches those items only through CopyEditor, either
 * from the timer or on Next. FGuard stays on around every load and copy the wizard makes itself,
 * so those changes do not restart the timer.
 */
#include "Printing/wizards/WizardCard.h"

#include "Printing/app/BaseU.h"
#include "Printing/app/Preview.h"
#include "Printing/document/PreviewItemsU.h"
#include "Printing/text/DlgRichEditU.h"
#include "Printing/text/PreviewTextU.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QPainter>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// Each editor is loaded with this markup and each item is given it, so an editor and its item
// start out the same.
const QString TwizCard::CentredParagraph = QStringLiteral("<P align=\"center\">");

namespace {

// Shown by KeepLandscape, when the printer setup leaves the document in portrait.
const QString kLandscapeOnly = QStringLiteral("This wizard only operates in Landscape mode.");
// Shown before every page after the first when printing pauses.
const QString kNextPage = QStringLiteral("Press OK to print the next page.");

// A card: the sheet as it comes out of the printer, the inside message on
// the left half and the front with its photo and line of text on the right,
// the fold dashed between them; below it the card folded and standing.
void PaintCard(QPainter& Painter, const QRectF& Area) {
  // The sheet is the area less 12 px on each side, with its height at 0.707 of its width. For
  // example, an area 224 wide gives a sheet of 200 × 141.4, starting 34 px down.
  const qreal w = Area.width() - 24;
  const QRectF sheet(Area.left() + 12, Area.top() + 34, w, w * 0.707);
  Painter.fillRect(sheet, Qt::white);
  // The front starts 8 px past the fold and is 16 px narrower than half the sheet. Its photo takes
  // 52% of the sheet's height.
  const QRectF front(sheet.center().x() + 8, sheet.top() + 10, sheet.width() / 2 - 16, sheet.height() * 0.52);
  TwizPrintBase::DrawPhoto(Painter, front);
  Painter.setPen(QPen(QColor(0x55, 0x57, 0x53), 2, Qt::SolidLine, Qt::RoundCap));
  const qreal textY = front.bottom() + 10;
  Painter.drawLine(QPointF(front.left() + 8, textY), QPointF(front.right() - 8, textY));
  // There are three lines of inside text 10 px apart, starting 30% down the left half. The third
  // is inset 22 px at both ends, so it is shorter.
  for (int i = 0; i < 3; ++i) {
    const qreal y = sheet.top() + sheet.height() * 0.3 + i * 10;
    const qreal inset = i == 2 ? 22 : 8;
    Painter.drawLine(QPointF(sheet.left() + inset, y), QPointF(sheet.center().x() - inset, y));
  }
  // The fold is dashed at the sheet's centre.
  Painter.setPen(QPen(QColor(0x88, 0x8a, 0x85), 1, Qt::DashLine));
  Painter.drawLine(QPointF(sheet.center().x(), sheet.top()), QPointF(sheet.center().x(), sheet.bottom()));
  Painter.setPen(QPen(QColor(0x2e, 0x34, 0x36), 1));
  Painter.setBrush(Qt::NoBrush);
  // The outline is drawn last, so it lies over the fill and the photo.
  Painter.drawRect(sheet);

  // Folded: the front facing, the back half showing behind it.
  const qreal cw = w * 0.5, ch = cw * 1.1;
  // The folded card is half the sheet's width, 1.1 times as tall as it is wide, centred, and 30 px
  // below the sheet.
  const QRectF card(Area.center().x() - cw / 2, sheet.bottom() + 30, cw, ch);
  // The back leans 14 px to the right. It is painted before the card's white fill, so the card
  // covers its left edge.
  QPolygonF back;
  back << card.topRight() << card.topRight() + QPointF(14, 10) << card.bottomRight() + QPointF(14, -4)
       << card.bottomRight();
  Painter.setBrush(QColor(0xd3, 0xd7, 0xcf));
  Painter.drawPolygon(back);
  Painter.fillRect(card, Qt::white);
  // The photo is inset 8 px and leaves the lower 30% for the text line, which is drawn 15% up from
  // the bottom.
  TwizPrintBase::DrawPhoto(Painter, card.adjusted(8, 8, -8, -ch * 0.3));
  Painter.setPen(QPen(QColor(0x55, 0x57, 0x53), 2, Qt::SolidLine, Qt::RoundCap));
  Painter.drawLine(QPointF(card.left() + 14, card.bottom() - ch * 0.15),
                   QPointF(card.right() - 14, card.bottom() - ch * 0.15));
  Painter.setPen(QPen(QColor(0x2e, 0x34, 0x36), 1));
  Painter.setBrush(Qt::NoBrush);
  Painter.drawRect(card);
}

}  // namespace

TwizCard::TwizCard(QWidget* AOwner) : TwizPrintBase(AOwner) {
  setObjectName(QStringLiteral("wizCard"));
  SetWelcomePicture(PaintCard);

  pagePrinterSetup->SetSubtitle(QStringLiteral(
      "View and alter printer settings.  Note that this wizard only operates in landscape orientation."));

  // The folder source is hidden, so the choice is of single pictures only.
  pageFileSelection->SetPageEnabled(true);
  pageFileSelection->SetTitle(QStringLiteral("Select Image"));
  pageFileSelection->SetSubtitle(QStringLiteral("Select an image for the front of the card."));
  rbSelectFromFolder->hide();

  // The two text pages, right after the picture, each filled by an editor.
  pageCoverText = KWizard->AddPage(
      QStringLiteral("pageCoverText"), QStringLiteral("Cover Page Text"),
      QStringLiteral("Enter a brief text message.  This will appear on the front of the card, under the picture."));
  pageInsideText = KWizard->AddPage(QStringLiteral("pageInsideText"), QStringLiteral("Inside Page Text"),
                                    QStringLiteral("Enter a text message.  This will appear inside the card."));
  // The inside page's index is read after the cover page has moved, so the order ends up picture,
  // cover, inside.
  KWizard->MovePage(pageCoverText, static_cast<int>(KWizard->Pages().indexOf(pageSelectedImage)) + 1);
  KWizard->MovePage(pageInsideText, static_cast<int>(KWizard->Pages().indexOf(pageCoverText)) + 1);
  CoverEditor = new TdlgRTF();
  CoverEditor->setObjectName(QStringLiteral("dlgCoverText"));
  CoverEditor->Embed(pageCoverText);
  InsideEditor = new TdlgRTF();
  InsideEditor->setObjectName(QStringLiteral("dlgInsideText"));
  InsideEditor->Embed(pageInsideText);
  // Each editor marks its own tag, so the timer knows which item to copy into.
  CoverEditor->SetChangeHandler([this] { EditorChanged(etCover); });
  InsideEditor->SetChangeHandler([this] { EditorChanged(etInside); });

  tmrCopy = new QTimer(this);
  tmrCopy->setObjectName(QStringLiteral("tmrCopy"));
  tmrCopy->setSingleShot(true);
  tmrCopy->setInterval(CopyDelay);
  // The timer starts tagged etNone, for which EditorOf gives nullptr. A timeout before any change
  // therefore copies nothing.
  SetTag(tmrCopy, etNone);
  connect(tmrCopy, &QTimer::timeout, this, [this] { CallGuarded([this] { CopyTimerFired(); }); });

  cbxPause = new QCheckBox(QStringLiteral("Pause after each page."), pageFinal);
  cbxPause->setObjectName(QStringLiteral("cbxPause"));
  cbxPause->setToolTip(QStringLiteral("Pause printing after each page."));
  cbxPause->setStatusTip(cbxPause->toolTip());
  // The box goes right under cbxPrint, but only when the final page's layout is a QVBoxLayout.
  if (auto* l = qobject_cast<QVBoxLayout*>(pageFinal->layout())) l->insertWidget(l->indexOf(cbxPrint) + 1, cbxPause);

  // The base's own steps first, the card's after them.
  const TNotifyEvent baseEnter = pageFileSelection->OnEnter;
  pageFileSelection->OnEnter = [this, baseEnter](QObject* Sender) {
    // A picture and inside text of an earlier pass go with the selection
    // that the base deletes: a card holds one of each.
    TPrintPreview* doc = Document();
    if (doc) {
      if (LastItem) doc->SelectItem(LastItem, false);
      if (FInsideItem) doc->SelectItem(FInsideItem, false);
    }
    if (baseEnter) baseEnter(Sender);
    EnterFileSelection();
  };
  pageCoverText->OnEnter = [this](QObject*) { EnterCoverText(); };
  // The bool is never set, so a copy never blocks Next.
  pageCoverText->OnNext = [this](QObject*, bool&) { CopyEditor(CoverEditor); };
  pageInsideText->OnEnter = [this](QObject*) { EnterInsideText(); };
  pageInsideText->OnNext = [this](QObject*, bool&) { CopyEditor(InsideEditor); };
  // After the base's own handlers (connected first, so called first).
  OnTriggered(actPrintSetup, this, [this] { KeepLandscape(); });
  // After a turn, the attached caption is placed again to match the turned picture.
  for (QAction* a : {actRotateLeft, actRotateFlip, actRotateRight})
    OnTriggered(a, this, [this] {
      if (LastItem) LastItem->RepositionAttached();
    });

  SetHelpContext(HelpTopic);
}

void TwizCard::Setup(const QString& AShortDescription, const QString& ASettings, bool AFlag) {
  // QScopedValueRollback puts FGuard back when the method returns, whatever happened in between.
  const QScopedValueRollback guard(FGuard, true);
  TwizPrintBase::Setup(AShortDescription, ASettings, AFlag);
  // Landscape is set after the base Setup returns, so the wizard always starts in landscape.
  Document()->SetPaperOrientation(poLandscape);
}

void TwizCard::AfterRun() {
  // Whether a copy was pending is read before the stop, so that stop cannot hide it. A pending
  // copy is kept only when the run ended with OK.
  const bool pending = tmrCopy->isActive();
  tmrCopy->stop();
  if (pending && result() == mrOk) CopyEditor(EditorOf(TagOf(tmrCopy)));
  TwizPrintBase::AfterRun();
}

QString TwizCard::CardLayoutText(const TPrinterSettings& Settings) {
  // The longer printable side is taken as the length a. The margin at its end is added to half of
  // it. For example, width 2700, height 1900 and MarginRight 50 give f = (1350 + 50) / 2700 =
  // 0.5185, so the result is "0,0.5185,1,1".
  const bool tall = Settings.PrintableHeight >= Settings.PrintableWidth;
  const double a = tall ? Settings.PrintableHeight : Settings.PrintableWidth;
  const double x = tall ? Settings.MarginBottom : Settings.MarginRight;
  // Without printer metrics the fold is the middle.
  const double f = a > 0 ? (a * 0.5 + x) / a : 0.5;
  // With field width 6 and 4 decimals, 0.5185 fills the field with no padding.
  return QStringLiteral("0,%1,1,1").arg(f, 6, 'f', 4, QLatin1Char(' '));
}

TPreviewText* TwizCard::CoverItem() const { return FCoverItem; }

TPreviewText* TwizCard::InsideItem() const { return FInsideItem; }

// --- Pages ------------------------------------------------------------------------------------------

void TwizCard::EnterFileSelection() {
  TPrintPreview& doc = *Document();
  // Page 1 is selected before the layout is applied. One page across and two down keeps the front
  // and the inside on view together, from the first page.
  doc.SelectPages(1);
  doc.SetLayout(CardLayoutText(doc.PrinterSettings), ltAutoByLayout);
  doc.SetDisplayPagesHorizontal(1);
  doc.SetDisplayPagesVertical(2);
  doc.SetDisplayPageStart(0);
}

void TwizCard::ShowSelectedImage() {
  if (LastItem && Document()) Document()->SelectItem(LastItem, true);
  TwizPrintBase::ShowSelectedImage();
}

void TwizCard::EnterCoverText() {
  TPreviewItem* picture = LastItem;
  // Without a picture the caption has nothing to hang on, so the page is left empty.
  if (!picture) return;
  if (auto* caption = qobject_cast<TPreviewText*>(picture->AttachedPreviewItem())) {
    // Seen before: the text box and the editor stay as they are.
    FCoverItem = caption;
    return;
  }
  const QScopedValueRollback guard(FGuard, true);
  // The caption is created and filled under the guard, so the Load below does not count as a user
  // change.
  picture->CreateCaption();
  auto* caption = qobject_cast<TPreviewText*>(picture->AttachedPreviewItem());
  // If no caption appears, FCoverItem keeps its old value.
  if (!caption) return;
  FCoverItem = caption;
  caption->SetText(CentredParagraph);
  QFont font = caption->Font();
  font.setPointSize(CoverFontSize);
  caption->SetFont(font);
  // A strip of its own depth under the picture (on a page on its side the
  // strip lies along the printer's x axis).
  const TPagePreview* page = caption->PagePreview();
  if (page && page->LyingOnSide())
    caption->SetPrintBounds(std::max(caption->PrintRight() - CoverTextDepth, 0), caption->PrintTop(),
                            CoverTextDepth, caption->PrintHeight());
  else
    caption->SetPrintBounds(caption->PrintLeft(), std::max(caption->PrintBottom() - CoverTextDepth, 0),
                            caption->PrintWidth(), CoverTextDepth);
  // The document is reflowed from page 0 after the caption's bounds change.
  Document()->ReflowFrom(0);
  // The editor gets the same markup and font that the caption was just given.
  CoverEditor->Load(CentredParagraph, &font);
  // A timed copy still pending is dropped, since the editor now matches its item.
  tmrCopy->stop();
}

void TwizCard::EnterInsideText() {
  // There is one inside text per card, and it is added only once a picture exists.
  if (!LastItem || FInsideItem) return;
  const QScopedValueRollback guard(FGuard, true);
  // The text is added empty. The centred markup and the inside font are set on it next.
  IPreviewable* added = Document()->AddText(QString());
  auto* text = added ? qobject_cast<TPreviewText*>(added->GetItem()) : nullptr;
  if (!text) return;
  FInsideItem = text;
  QFont font = text->Font();
  font.setPointSize(InsideFontSize);
  text->SetFont(font);
  text->SetText(CentredParagraph);
  InsideEditor->Load(CentredParagraph, &font);
  tmrCopy->stop();
}

// --- Copying the texts ------------------------------------------------------------------------------

TdlgRTF* TwizCard::EditorOf(int Tag) const {
  // Any tag other than etCover or etInside, etNone included, gives nullptr.
  switch (Tag) {
    case etCover:
      return CoverEditor;
    case etInside:
      return InsideEditor;
    default:
      return nullptr;
  }
}

void TwizCard::EditorChanged(TEditorTag Tag) {
  // Changes made while the wizard loads or copies text are not the user's, so they are ignored.
  if (FGuard) return;
  // Restarting pushes the copy back by CopyDelay after each change. The tag is overwritten, so
  // only the editor changed last is copied by the timer; the other one was already copied by Next.
  tmrCopy->stop();
  SetTag(tmrCopy, Tag);
  tmrCopy->start();
}

void TwizCard::CopyTimerFired() {
  tmrCopy->stop();
  CopyEditor(EditorOf(TagOf(tmrCopy)));
}

void TwizCard::CopyEditor(TdlgRTF* Editor) {
  if (!Editor) return;
  // Copied now: a copy the timer still holds for this editor is done.
  if (EditorOf(TagOf(tmrCopy)) == Editor) tmrCopy->stop();
  // Any editor other than CoverEditor maps to the inside item. QPointer gives nullptr once the
  // item is gone, and then nothing is copied.
  TPreviewText* item = Editor == CoverEditor ? FCoverItem.data() : FInsideItem.data();
  if (!item) return;
  const QScopedValueRollback guard(FGuard, true);
  // The selection is saved before the copy and put back after it, under the guard, so the cursor
  // stays where the user left it.
  const int start = Editor->SelStart();
  const int length = Editor->SelLength();
  item->SetText(Editor->GetMarkup());
  item->SetFont(Editor->EditorFont());
  Editor->SetSelection(start, length);
}

// --- Printer and printing ---------------------------------------------------------------------------

void TwizCard::KeepLandscape() {
  TPrintPreview* doc = Document();
  // The method does nothing when there is no document or it is already landscape.
  if (!doc || doc->PaperOrientation() == poLandscape) return;
  Dialogs::MessageDlg(kLandscapeOnly, mtWarning, mbOK);
  // Page 1 is selected before the orientation is turned back.
  doc->SelectPages(1);
  doc->SetPaperOrientation(poLandscape);
  ShowPrinterSettings();
}

void TwizCard::PrintDocument() {
  if (!cbxPause->isChecked()) {
    TwizPrintBase::PrintDocument();
    return;
  }
  TPrintPreview& doc = *Document();
  // The count is at least 1, so a document with no pages still prints page 1.
  const int count = std::max(doc.PageCount(), 1);
  QStringList files;
  for (int page = 1; page <= count; ++page) {
    // Between the pages the user turns the sheet over.
    if (page > 1) Dialogs::ShowMessage(kNextPage);
    doc.Print(page, page);
    // The files from each one-page job are gathered, so one status line covers them all.
    files << doc.LastPrintFiles();
  }
  const QString text = TPrintPreview::PrintedFilesText(files);
  // The status is shown only when there is text to show.
  if (!text.isEmpty()) Frame()->DoStatus(text, 0);
}
