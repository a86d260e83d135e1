/*
 * Makes one picture into a poster over several sheets. The constructor turns on the file-selection
 * and size pages, hides the rotate controls, and adds the overlap and cut-marks controls and the
 * sheet count on the final page. AfterSetup switches the document to manual layout and loads the
 * frame's current overlap and cut marks into the controls, remembering them. AfterRun puts them
 * back when the run is not OK. Changes to the sheets across and down, or to the overlap, go to the
 * poster page and refit the picture. UpdatePosterControls enables the overlap and cut marks only
 * for more than one sheet.
 */
#include "Printing/wizards/WizardPoster.h"

#include "Printing/app/ChooseXY.h"
#include "Printing/app/Preview.h"
#include "Printing/document/PreviewItemsU.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A poster: one photo over three sheets across and four down, the sheets'
// edges drawn over it.
void PaintPoster(QPainter& Painter, const QRectF& Area) {
  const int across = 3, down = 4;
  // The area less 40 px is split into three sheets, each 1.41 times as tall as it is wide, centred
  // vertically. For example, width 240 gives sheets of 66.7 × 94 and a poster of 200 × 376.
  const qreal sheetW = (Area.width() - 40) / across;
  const qreal sheetH = sheetW * 1.41;
  const QRectF poster(Area.left() + 20, Area.top() + (Area.height() - sheetH * down) / 2, sheetW * across,
                      sheetH * down);
  Painter.fillRect(poster.adjusted(-3, -3, 3, 3), Qt::white);
  TwizPrintBase::DrawPhoto(Painter, poster);
  Painter.setPen(QPen(Qt::white, 2, Qt::DashLine));
  // Only the inner edges are drawn, from 1 to across − 1, because the outer ones are the frame.
  for (int x = 1; x < across; ++x)
    Painter.drawLine(QPointF(poster.left() + x * sheetW, poster.top()), QPointF(poster.left() + x * sheetW, poster.bottom()));
  for (int y = 1; y < down; ++y)
    Painter.drawLine(QPointF(poster.left(), poster.top() + y * sheetH), QPointF(poster.right(), poster.top() + y * sheetH));
  Painter.setPen(QPen(QColor(0x2e, 0x34, 0x36), 1));
  Painter.setBrush(Qt::NoBrush);
  Painter.drawRect(poster.adjusted(-3, -3, 3, 3));
}

QString SheetsText(int Sheets) {
  // For example, 1 gives "1 sheet" and 6 gives "6 sheets".
  return Sheets == 1 ? QStringLiteral("1 sheet") : QStringLiteral("%1 sheets").arg(Sheets);
}

}  // namespace

TwizPoster::TwizPoster(QWidget* AOwner) : TwizPrintBase(AOwner) {
  setObjectName(QStringLiteral("wizPoster"));
  SetWelcomePicture(PaintPoster);

  pageFileSelection->SetPageEnabled(true);
  pageFileSelection->SetTitle(QStringLiteral("Select Image"));
  pageFileSelection->SetSubtitle(QStringLiteral("Select an image for the poster."));
  rbSelectFromFolder->hide();

  for (QAction* a : {actRotateLeft, actRotateFlip, actRotateRight}) a->setVisible(false);
  for (QToolButton* b : {btnRotateLeft, btnRotateFlip, btnRotateRight}) b->hide();

  pageLayoutNumbers->SetPageEnabled(true);
  {
    // The blockers keep range and value changes from calling LayoutNumbersChanged before the page
    // is ready. Each side runs from 1 to 20, so there can be up to 400 sheets.
    const QSignalBlocker a(sedtAcross), d(sedtDown);
    for (QSpinBox* s : {sedtAcross, sedtDown}) {
      s->setRange(1, 20);
      s->setValue(1);
    }
  }
  lblTotal->setText(SheetsText(1));

  lblOverlap = new QLabel(QStringLiteral("Overlap"), pageLayoutNumbers);
  lblOverlap->setObjectName(QStringLiteral("lblOverlap"));
  sedtOverlap = NewOverlapEdit(pageLayoutNumbers, TPrintPreview::MaxPosterOverlap);
  sedtOverlap->setMinimumWidth(sedtAcross->minimumWidth());
  lblOverlap->setBuddy(sedtOverlap);
  cbxCutMarks = NewCutMarksBox(pageLayoutNumbers);
  // Row 3 holds the overlap and row 4 the cut marks across three columns. The stretch moves to row
  // 5, so extra space goes below them.
  if (auto* grid = qobject_cast<QGridLayout*>(pageLayoutNumbers->layout())) {
    grid->setRowStretch(3, 0);
    grid->addWidget(lblOverlap, 3, 0);
    grid->addWidget(sedtOverlap, 3, 1);
    grid->addWidget(cbxCutMarks, 4, 0, 1, 3);
    grid->setRowStretch(5, 1);
  }
  connect(sedtOverlap, &QDoubleSpinBox::valueChanged, this, [this] {
    // Changes made while another page is active are ignored.
    if (KWizard->ActivePage() == pageLayoutNumbers) CallGuarded([this] { OverlapChanged(); });
  });
  connect(cbxCutMarks, &QCheckBox::toggled, this, [this](bool Checked) {
    if (Frame()) CallGuarded([this, Checked] { Frame()->SetPosterCutMarks(Checked); });
  });
  // The spin boxes start at 1 × 1, so the controls start disabled.
  UpdatePosterControls();

  lblSheetsRequired = new QLabel(QStringLiteral("Sheets Required:"), pageFinal);
  lblSheetsRequired->setObjectName(QStringLiteral("lblSheetsRequired"));
  lblSheets = new QLabel(lblTotal->text(), pageFinal);
  lblSheets->setObjectName(QStringLiteral("lblSheets"));
  lblSheets->setFont(lblTotal->font());
  if (auto* l = qobject_cast<QVBoxLayout*>(pageFinal->layout())) {
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    row->addWidget(lblSheetsRequired);
    row->addWidget(lblSheets);
    row->addStretch(1);
    l->insertLayout(0, row);
    l->insertSpacing(1, 12);
  }
  // The count is read from lblTotal each time the final page is entered, so it follows the last
  // change of sheets.
  pageFinal->OnEnter = [this](QObject*) { lblSheets->setText(lblTotal->text()); };

  SetHelpContext(HelpTopic);
}

void TwizPoster::AfterSetup() {
  Document()->SetLayout(QString(), ltManual);
  if (TfrmPreview* frame = Frame()) {
    // The frame holds ten times the spin box's value, so 55 shows as 5.5. The blockers keep the
    // change from going back to the frame.
    FStartOverlap = frame->PosterOverlap();
    FStartCutMarks = frame->PosterCutMarks();
    const QSignalBlocker o(sedtOverlap), c(cbxCutMarks);
    sedtOverlap->setValue(FStartOverlap / 10.0);
    cbxCutMarks->setChecked(FStartCutMarks);
  }
}

void TwizPoster::AfterRun() {
  // Before the document is put back, so that it gets its former size.
  if (result() != mrOk && Frame()) {
    Frame()->SetPosterOverlap(FStartOverlap);
    Frame()->SetPosterCutMarks(FStartCutMarks);
  }
  TwizPrintBase::AfterRun();
}

void TwizPoster::OverlapChanged() {
  if (!Frame()) return;
  // For example, 2.5 becomes 25. lround rounds to the nearest whole number.
  Frame()->SetPosterOverlap(static_cast<int>(std::lround(sedtOverlap->value() * 10)));
  // The poster is smaller: the picture is fitted to it again.
  if (PosterPage()) Document()->FitItems(1, true, true);
}

void TwizPoster::UpdatePosterControls() {
  // A single sheet has no neighbours.
  const bool poster = sedtAcross->value() * sedtDown->value() > 1;
  lblOverlap->setEnabled(poster);
  sedtOverlap->setEnabled(poster);
  cbxCutMarks->setEnabled(poster);
}

void TwizPoster::AddSources(unsigned Flags) {
  TwizPrintBase::AddSources(Flags);
  // The picture is fitted to page 1 right after it is added.
  Document()->FitItems(1, true, true);
}

TPagePreview* TwizPoster::PosterPage() const {
  TPrintPreview* doc = Document();
  if (!doc) return nullptr;
  // The page is found in this order: the selected page, then the page of the picture added last,
  // then the first page. If none exists, the result is nullptr.
  if (TPagePreview* page = doc->SelectedPage()) return page;
  if (LastItem && LastItem->PagePreview()) return LastItem->PagePreview();
  return doc->PageCount() > 0 ? doc->Pages()[0] : nullptr;
}

void TwizPoster::LayoutNumbersChanged() {
  const int across = sedtAcross->value(), down = sedtDown->value();
  // Without a page, only the count and the controls follow the numbers.
  if (TPagePreview* page = PosterPage()) {
    page->SetSheetsHorizontal(across);
    page->SetSheetsVertical(down);
    Document()->FitItems(1, true, true);
  }
  lblTotal->setText(SheetsText(across * down));
  UpdatePosterControls();
}
