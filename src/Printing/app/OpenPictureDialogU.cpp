#include "Printing/app/OpenPictureDialogU.h"

#include "platform/Dialogs.h"
#include "platform/images/Images.h"
#include "platform/PixelRatio.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

struct TPictureFilter {
  const char* Name;
  const char* Patterns;
};

// The formats the dialog offers, in the order the user sees them.
constexpr TPictureFilter kFilters[] = {
    {"TIFF Bitmap (TIF;TIFF)", "*.tif;*.tiff"},
    {"CompuServe Bitmap (GIF)", "*.gif"},
    {"JPEG Bitmap (JPG;JPEG;JPE)", "*.jpg;*.jpeg;*.jpe"},
    {"PaintBrush (PCX)", "*.pcx"},
    {"Windows Bitmap (BMP;DIB;RLE)", "*.bmp;*.dib;*.rle"},
    {"Windows Icon (ICO)", "*.ico"},
    {"Windows Cursor (CUR)", "*.cur"},
    {"Portable Network Graphics (PNG)", "*.png"},
    {"Windows Metafile (WMF)", "*.wmf"},
    {"Enhanced Windows Metafile (EMF)", "*.emf"},
    {"Targa Bitmap (TGA;TARGA;VDA;ICB;VST;PIX)", "*.tga;*.targa;*.vda;*.icb;*.vst;*.pix"},
    {"Portable Pixmap, GreyMap, BitMap (PXM;PPM;PGM;PBM)", "*.pxm;*.ppm;*.pgm;*.pbm"},
    {"High Efficiency Image File (HEIC;HEIF;AVIF)", "*.heic;*.heif;*.avif"},
    {"Video for Windows (AVI)", "*.avi"},
};

const char* const kAllGraphics = "All graphics";

// "*.jpg" as "*.[jJ][pP][gG]": file names on this system keep their case.
QString AnyCase(const QString& Pattern) {
  QString out;
  for (const QChar c : Pattern) {
    if (c.isLetter() && c.toLower() != c.toUpper())
      out += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
    else
      out += c;
  }
  return out;
}

QString QtPatterns(const QString& Patterns) {
  QStringList out;
  for (const QString& p : Patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) out.append(AnyCase(p));
  return out.join(QLatin1Char(' '));
}

}  // namespace

TOpenPictureDialog::TOpenPictureDialog(QWidget* Parent) : QFileDialog(Parent) {
  setObjectName(QStringLiteral("OpenPictureDialog1"));
  setWindowTitle(QStringLiteral("Open"));
  setOption(QFileDialog::DontUseNativeDialog, true);
  // The filter list shows the names only; the patterns stay behind them.
  setOption(QFileDialog::HideNameFilterDetails, true);
  setAcceptMode(QFileDialog::AcceptOpen);
  setFileMode(QFileDialog::ExistingFile);
  setNameFilters(PictureFilters());

  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("pnlPreview"));
  auto* box = new QVBoxLayout(panel);
  box->setContentsMargins(0, 0, 0, 0);
  FPreview = new QLabel(panel);
  FPreview->setObjectName(QStringLiteral("imgPreview"));
  FPreview->setFixedSize(PreviewSize, PreviewSize);
  FPreview->setAlignment(Qt::AlignCenter);
  FPreview->setFrameShape(QFrame::StyledPanel);
  FPreviewInfo = new QLabel(panel);
  FPreviewInfo->setObjectName(QStringLiteral("lblPreview"));
  FPreviewInfo->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  FPreviewInfo->setWordWrap(true);
  FPreviewInfo->setFixedWidth(PreviewSize);
  box->addWidget(FPreview);
  box->addWidget(FPreviewInfo);
  box->addStretch(1);
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(panel, 0, grid->columnCount(), grid->rowCount(), 1);

  resize(980, 560);

  // Only the file the cursor rests on is read: moving over a folder with the
  // keys restarts the wait instead of decoding every picture on the way.
  FPreviewTimer.setSingleShot(true);
  FPreviewTimer.setInterval(60);
  connect(&FPreviewTimer, &QTimer::timeout, this, [this] { ShowPreview(); });
  connect(this, &QFileDialog::currentChanged, this, [this](const QString& Path) { CursorMoved(Path); });
  ShowPreview();
}

TOpenPictureDialog::~TOpenPictureDialog() = default;

QStringList TOpenPictureDialog::PictureFilters() {
  QStringList all;
  QStringList filters;
  for (const TPictureFilter& f : kFilters) {
    const QString patterns = QtPatterns(QString::fromLatin1(f.Patterns));
    all.append(patterns);
    filters.append(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(f.Name), patterns));
  }
  filters.prepend(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(kAllGraphics), all.join(QLatin1Char(' '))));
  return filters;
}

QStringList TOpenPictureDialog::PictureFilterNames() {
  QStringList names{QString::fromLatin1(kAllGraphics)};
  for (const TPictureFilter& f : kFilters) names.append(QString::fromLatin1(f.Name));
  return names;
}

void TOpenPictureDialog::SetMultiSelect(bool Value) {
  setFileMode(Value ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
}

void TOpenPictureDialog::ClearFileName() {
  // selectFile() ignores an empty name; the name is the dialog's line edit.
  // Emptying it selects the folder shown (an empty name stands for the
  // folder), so the selection is cleared after it.
  if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->clear();
  // The files chosen last time are no choice of this time.
  for (auto* view : findChildren<QAbstractItemView*>())
    if (view->selectionModel()) view->selectionModel()->clearSelection();
}

bool TOpenPictureDialog::Execute() {
  setResult(QDialog::Rejected);
  if (OnExecute) {
    OnExecute(*this);
    return result() == QDialog::Accepted;
  }
  return Dialogs::ShowModal(*this, windowTitle()) == QDialog::Accepted;
}

void TOpenPictureDialog::CursorMoved(const QString& Path) {
  FPendingFile = Path;
  FPreviewTimer.start();
}

void TOpenPictureDialog::ShowPreview() {
  const QString file = FPendingFile;
  FPreviewFile.clear();
  FPreview->clear();
  FPreviewInfo->clear();
  const QFileInfo info(file);
  if (file.isEmpty() || !info.isFile()) {
    FPreview->setText(QStringLiteral("(None)"));
    return;
  }
  // Read and shown in the device pixels the preview covers.
  const qreal ratio = WidgetRatio(*FPreview);
  // Whatever the picture layer makes of a file, the dialog goes on.
  QImage picture;
  try {
    picture = Images::ReadScaled(file, nullptr, DevicePixels(PreviewSize, ratio));
  } catch (const Exception& e) {
    FPreview->setText(QStringLiteral("(No preview)"));
    FPreviewInfo->setText(e.Message());
    return;
  } catch (const std::exception&) {
    FPreview->setText(QStringLiteral("(No preview)"));
    return;
  }
  if (picture.isNull()) {
    FPreview->setText(QStringLiteral("(No preview)"));
    return;
  }
  const QSize room(DevicePixels(PreviewSize - 4, ratio), DevicePixels(PreviewSize - 4, ratio));
  const QImage shown = picture.width() > room.width() || picture.height() > room.height()
                           ? picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                           : picture;
  QPixmap pixmap = QPixmap::fromImage(shown);
  pixmap.setDevicePixelRatio(ratio);
  FPreview->setPixmap(pixmap);
  FPreviewInfo->setText(info.fileName());
  FPreviewFile = file;
}
