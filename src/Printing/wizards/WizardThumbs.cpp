/*
 * Builds a contact sheet. The constructor allows several pictures, disables the selected-image
 * page, and adds "Show Filenames" to the layout page. GatherSources switches to thumbnail layout
 * before the base gathers sources, then adds everything waiting, with or without captions as the
 * box stood at that moment. Entering the layout page loads the document's across and down numbers.
 * LayoutNumbersChanged writes them back and lays the document out again only when they differ.
 * Ticking the box later adds or removes the captions of the whole document.
 */
#include "Printing/wizards/WizardThumbs.h"

#include "platform/Application.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

// A contact sheet: a page with a grid of small photos, each with a line of
// "text" under it.
void PaintContactSheet(QPainter& Painter, const QRectF& Area) {
  // The page is 1.41 times as tall as it is wide. Each photo in the 3 × 4 grid is 0.72 times as
  // tall as it is wide.
  const QRectF page(Area.left() + 22, Area.top() + 40, Area.width() - 44, (Area.width() - 44) * 1.41);
  Painter.setPen(QPen(QColor(0x2e, 0x34, 0x36), 1));
  Painter.setBrush(Qt::white);
  Painter.drawRect(page);
  const int across = 3, down = 4;
  const qreal margin = 8;
  const qreal cellW = (page.width() - 2 * margin) / across;
  const qreal cellH = (page.height() - 2 * margin) / down;
  for (int y = 0; y < down; ++y)
    for (int x = 0; x < across; ++x) {
      const QRectF cell(page.left() + margin + x * cellW, page.top() + margin + y * cellH, cellW, cellH);
      const QRectF photo(cell.left() + 3, cell.top() + 3, cell.width() - 6, (cell.width() - 6) * 0.72);
      TwizPrintBase::DrawPhoto(Painter, photo);
      Painter.setPen(QPen(QColor(0x88, 0x8a, 0x85), 1.5));
      const qreal ty = photo.bottom() + 5;
      Painter.drawLine(QPointF(photo.left() + 4, ty), QPointF(photo.right() - 4, ty));
    }
}

}  // namespace

TwizThumbs::TwizThumbs(QWidget* AOwner) : TwizPrintBase(AOwner) {
  setObjectName(QStringLiteral("wizThumbs"));
  MultiSelect = true;
  SetWelcomePicture(PaintContactSheet);

  pageFileSelection->SetPageEnabled(true);
  pageFileSelection->SetTitle(QStringLiteral("Select Image Source"));
  pageFileSelection->SetSubtitle(QStringLiteral("Select a source location for thumbnails."));
  // With many pictures there is no single picture to show.
  pageSelectedImage->SetPageEnabled(false);

  pageLayoutNumbers->SetPageEnabled(true);
  pageLayoutNumbers->SetTitle(QStringLiteral("Thumbnail Layout"));
  pageLayoutNumbers->SetSubtitle(
      QStringLiteral("Select the number of thumbnails to display across and down the page."));
  lblAcross->setText(QStringLiteral("Thumbnails Across"));
  lblDown->setText(QStringLiteral("Thumbnails Down"));
  {
    // These ranges and the values 4 and 6 apply until the page is entered, when the document's own
    // numbers replace them.
    const QSignalBlocker a(sedtAcross), d(sedtDown);
    sedtAcross->setRange(1, 10);
    sedtAcross->setValue(4);
    sedtDown->setRange(1, 12);
    sedtDown->setValue(6);
  }
  // This placeholder stays until LayoutNumbersChanged writes the total.
  lblTotal->setText(QStringLiteral("----------"));
  ckbShowCaptions = new QCheckBox(QStringLiteral("Show Filenames"), pageLayoutNumbers);
  ckbShowCaptions->setObjectName(QStringLiteral("ckbShowCaptions"));
  ckbShowCaptions->setChecked(true);
  ckbShowCaptions->setToolTip(QStringLiteral("Show captions under thumbnails."));
  ckbShowCaptions->setStatusTip(ckbShowCaptions->toolTip());
  if (auto* grid = qobject_cast<QGridLayout*>(pageLayoutNumbers->layout())) {
    grid->addWidget(ckbShowCaptions, 3, 0, 1, 2);
    grid->setRowStretch(3, 0);
    grid->setRowStretch(4, 1);
  }
  // clicked fires only on the user's click, not on setChecked.
  connect(ckbShowCaptions, &QCheckBox::clicked, this,
          [this](bool Checked) { CallGuarded([&] { ShowCaptionsClicked(Checked); }); });
  pageLayoutNumbers->OnEnter = [this](QObject*) { EnterLayoutNumbers(); };

  SetHelpContext(HelpTopic);
}

void TwizThumbs::GatherSources() {
  TPrintPreview& doc = *Document();
  // The thumbnail layout is set before sources are gathered, so the pictures go into the grid.
  doc.ThumbLayout();
  FShowCaptions = ckbShowCaptions->isChecked();
  TwizPrintBase::GatherSources();
  // With nothing waiting, nothing is added and the page shown stays as it is.
  if (!SourcesWaiting) return;
  // afAttachText is added only when captions are wanted.
  AddSources(FShowCaptions ? afAttachText | afNoAutoRotate | afKeepSelection : afNoAutoRotate | afKeepSelection);
  doc.SetDisplayPageStartEx(0, true);
}

void TwizThumbs::EnterLayoutNumbers() {
  const TPrintPreview& doc = *Document();
  {
    // Both values are set under blockers, then LayoutNumbersChanged runs once rather than once per
    // box.
    const QSignalBlocker a(sedtAcross), d(sedtDown);
    sedtAcross->setValue(doc.DefaultThumbsAcross());
    sedtDown->setValue(doc.DefaultThumbsDown());
  }
  LayoutNumbersChanged();
}

void TwizThumbs::LayoutNumbersChanged() {
  TPrintPreview& doc = *Document();
  const int across = sedtAcross->value(), down = sedtDown->value();
  // For example, 4 × 6 when the document already has 4 × 6 in thumb layout only updates the label.
  if (across != doc.DefaultThumbsAcross() || down != doc.DefaultThumbsDown() || doc.DefaultLayoutType() != ltThumb) {
    doc.SetDefaultThumbsAcross(across);
    doc.SetDefaultThumbsDown(down);
    doc.ThumbLayout();
    doc.SetDisplayPageStartEx(0, true);
  }
  const int total = across * down;
  // For example, 4 × 6 gives "24 images per page".
  lblTotal->setText(total == 1 ? QStringLiteral("1 image per page") : QStringLiteral("%1 images per page").arg(total));
}

void TwizThumbs::ShowCaptionsClicked(bool Checked) {
  // A click on any other page changes nothing in the document.
  if (KWizard->ActivePage() != pageLayoutNumbers) return;
  Document()->AddRemoveText(0, Checked);
}
