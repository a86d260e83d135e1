/*
 * Builds the "by size" wizard on TwizPrintBase, with the add-another loop from SetupAddAnother.
 * Its size list sits on pageSelectedImage. Setup fills the list from the shared sizes table and
 * selects the entry matching the document's default picture size. AfterSetup lets pages be laid
 * out by size. Each time the picture page is entered, and each time the user chooses a size, the
 * chosen entry becomes the document's default size. Choosing a size also resizes the selected
 * pictures. A malformed entry puts the list back on the previous size and throws.
 */
#include "Printing/wizards/WizardAddImageSize.h"

#include "Printing/app/Preview.h"
#include "Printing/wizards/WizardAddImage.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// A page with six photos of one size packed two by three, one of them
// measured.
void PaintSizedPage(QPainter& Painter, const QRectF& Area) {
  const QRectF page = DrawWelcomeSheet(Painter, Area);
  // Two photos across with 8 at each edge and between them. For example, a sheet 156 wide gives
  // photos 66 wide and 49.5 tall.
  const qreal photoW = (page.width() - 24) / 2;
  const qreal photoH = photoW * 0.75;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x)
      TwizPrintBase::DrawPhoto(Painter, QRectF(page.left() + 8 + x * (photoW + 8), page.top() + 8 + y * (photoH + 8),
                                               photoW, photoH));
  // The width of the first photo, as a dimension line under the page.
  const qreal ly = page.bottom() + 12;
  // The line spans the first photo's width, 12 below the sheet, with 10-high ticks at both ends.
  const qreal l = page.left() + 8, r = l + photoW;
  Painter.setPen(QPen(Qt::white, 1.5));
  Painter.drawLine(QPointF(l, ly), QPointF(r, ly));
  Painter.drawLine(QPointF(l, ly - 5), QPointF(l, ly + 5));
  Painter.drawLine(QPointF(r, ly - 5), QPointF(r, ly + 5));
}

}  // namespace

TwizAddImageBySize::TwizAddImageBySize(QWidget* AOwner) : TwizPrintBase(AOwner) {
  setObjectName(QStringLiteral("wizAddImageBySize"));
  SetWelcomePicture(PaintSizedPage);
  cbxAddAnother = SetupAddAnother(*this);

  lblSize = new QLabel(QStringLiteral("&Size:"), pageSelectedImage);
  lblSize->setObjectName(QStringLiteral("lblSize"));
  lcmbSize = new QComboBox(pageSelectedImage);
  lcmbSize->setObjectName(QStringLiteral("lcmbSize"));
  lcmbSize->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  lcmbSize->setToolTip(QStringLiteral("The size the pictures are printed at."));
  lcmbSize->setStatusTip(lcmbSize->toolTip());
  lblSize->setBuddy(lcmbSize);
  // Beside the picture and its turn buttons.
  auto* column = new QVBoxLayout();
  column->setSpacing(4);
  column->addWidget(lblSize);
  column->addWidget(lcmbSize);
  column->addStretch(1);
  if (auto* row = qobject_cast<QBoxLayout*>(pageSelectedImage->layout())) {
    // The column goes before the row's last item, after a 16 gap. For example, with 3 items the
    // spacing lands at index 2 and the column at index 3. If the page's layout is not a box
    // layout, the label and list are not placed.
    const int at = std::max(row->count() - 1, 0);
    row->insertSpacing(at, 16);
    row->insertLayout(at + 1, column);
  }
  // activated fires only on a user's choice, not on setCurrentIndex, and SizeChosen may throw,
  // hence CallGuarded.
  connect(lcmbSize, &QComboBox::activated, this, [this](int Index) { CallGuarded([&] { SizeChosen(Index); }); });

  SetHelpContext(HelpTopic);
}

void TwizAddImageBySize::Setup(const QString& AShortDescription, const QString& ASettings, bool AFlag) {
  TwizPrintBase::Setup(AShortDescription, ASettings, AFlag);
  const TPrintPreview& doc = *Document();
  // These start from the document's defaults, so a default size found in the table is shown as
  // chosen.
  ImageWidth = doc.DefaultImageWidth();
  ImageHeight = doc.DefaultImageHeight();
  // A sizes table that cannot be read leaves the list empty (Next then
  // never opens and Cancel puts the document back); the run goes on.
  CallGuarded([this] { FSizes = modShared ? modShared->GetSizes(true) : TArraySettings(); });
  QStringList names;
  TmodShared::AddSettingNames(names, FSizes);
  const QSignalBlocker quiet(lcmbSize);
  lcmbSize->clear();
  lcmbSize->addItems(names);
  // When no entry matches the defaults, the index is -1 and the list shows nothing; UseChosenSize
  // then keeps Next off.
  FShownSize = TmodShared::IndexOfSize(FSizes, ImageWidth, ImageHeight);
  lcmbSize->setCurrentIndex(FShownSize);
}

void TwizAddImageBySize::AfterSetup() {
  TPrintPreview& doc = *Document();
  doc.SelectPages(1);
  // The empty layout text with ltAutoBySize lets pictures be placed by their size rather than into
  // named cells.
  doc.SetLayout(QString(), ltAutoBySize);
}

void TwizAddImageBySize::ShowSelectedImage() {
  // This runs before the picture is shown, so Next opens only for a valid choice and the
  // document's defaults follow the list.
  UseChosenSize();
  TwizPrintBase::ShowSelectedImage();
}

void TwizAddImageBySize::UseChosenSize() {
  const int index = lcmbSize->currentIndex();
  // An index of -1 or one past the entries disables Next and leaves the current size and defaults
  // as they are.
  const bool chosen = index >= 0 && index < FSizes.size();
  EnableNext(pageSelectedImage, chosen);
  if (!chosen) return;
  const TSetting& size = FSizes.at(index);
  ImageWidth = size.X;
  ImageHeight = size.Y;
  TPrintPreview& doc = *Document();
  doc.SetDefaultImageWidth(ImageWidth);
  doc.SetDefaultImageHeight(ImageHeight);
}

void TwizAddImageBySize::SizeChosen(int Index) {
  if (Index < 0 || Index >= FSizes.size()) return;
  const TSetting& size = FSizes.at(Index);
  // A zero or negative width or height rejects the entry before anything is resized.
  if (size.X <= 0 || size.Y <= 0) {
    // A hand-written entry of the user's: the size in use stays.
    {
      const QSignalBlocker quiet(lcmbSize);
      // The list goes back to the size in use with signals blocked, so it does not call itself
      // again.
      lcmbSize->setCurrentIndex(FShownSize);
    }
    UseChosenSize();
    throw Exception(
        QStringLiteral("Incorrect Size definition for \"%1\".  Should be in format \"name=width,height\"").arg(size.Name));
  }
  FShownSize = Index;
  UseChosenSize();
  Document()->ResizeSelected(ImageWidth, ImageHeight, 3);
  Frame()->UpdateResizer();
}
