#include "Printing/wizards/WizardPoster.h"

#include "Printing/document/PreviewItemsU.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A poster: one photo over three sheets across and four down, the sheets'
// edges drawn over it.
void PaintPoster(QPainter& Painter, const QRectF& Area) {
  const int across = 3, down = 4;
  const qreal sheetW = (Area.width() - 40) / across;
  const qreal sheetH = sheetW * 1.41;
  const QRectF poster(Area.left() + 20, Area.top() + (Area.height() - sheetH * down) / 2, sheetW * across,
                      sheetH * down);
  Painter.fillRect(poster.adjusted(-3, -3, 3, 3), Qt::white);
  TwizPrintBase::DrawPhoto(Painter, poster);
  Painter.setPen(QPen(Qt::white, 2, Qt::DashLine));
  for (int x = 1; x < across; ++x)
    Painter.drawLine(QPointF(poster.left() + x * sheetW, poster.top()), QPointF(poster.left() + x * sheetW, poster.bottom()));
  for (int y = 1; y < down; ++y)
    Painter.drawLine(QPointF(poster.left(), poster.top() + y * sheetH), QPointF(poster.right(), poster.top() + y * sheetH));
  Painter.setPen(QPen(QColor(0x2e, 0x34, 0x36), 1));
  Painter.setBrush(Qt::NoBrush);
  Painter.drawRect(poster.adjusted(-3, -3, 3, 3));
}

QString SheetsText(int Sheets) {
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
    const QSignalBlocker a(sedtAcross), d(sedtDown);
    for (QSpinBox* s : {sedtAcross, sedtDown}) {
      s->setRange(1, 20);
      s->setValue(1);
    }
  }
  lblTotal->setText(SheetsText(1));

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
  pageFinal->OnEnter = [this](QObject*) { lblSheets->setText(lblTotal->text()); };

  SetHelpContext(HelpTopic);
}

void TwizPoster::AfterSetup() { Document()->SetLayout(QString(), ltManual); }

void TwizPoster::AddSources(unsigned Flags) {
  TwizPrintBase::AddSources(Flags);
  Document()->FitItems(1, true, true);
}

TPagePreview* TwizPoster::PosterPage() const {
  TPrintPreview* doc = Document();
  if (!doc) return nullptr;
  if (TPagePreview* page = doc->SelectedPage()) return page;
  if (LastItem && LastItem->PagePreview()) return LastItem->PagePreview();
  return doc->PageCount() > 0 ? doc->Pages()[0] : nullptr;
}

void TwizPoster::LayoutNumbersChanged() {
  const int across = sedtAcross->value(), down = sedtDown->value();
  if (TPagePreview* page = PosterPage()) {
    page->SetSheetsHorizontal(across);
    page->SetSheetsVertical(down);
    Document()->FitItems(1, true, true);
  }
  lblTotal->setText(SheetsText(across * down));
}
