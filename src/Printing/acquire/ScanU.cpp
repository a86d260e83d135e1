/*
 * Acquires pictures through the TWAIN layer and turns each one into a file, a document item or
 * both. The constructor plugs TScanner's flows into the settings' and importer's callbacks and the
 * TWAIN layer's default-source accessors, and the destructor unplugs them. ScanImages acquires
 * every image, renders each handle into an RGB bitmap and saves it with SaveImage. SaveImage asks
 * before overwriting and decides whether to continue after an error. ScanImages then adds the
 * picture to the document when asked. ImportFromTwain, ScanPictures and ScanPicture only choose
 * the flags and interpret the outcome.
 */
#include "Printing/acquire/ScanU.h"

#include "Printing/acquire/TwainU.h"
#include "Printing/browser/IEFunctions.h"
#include "Printing/document/PrintPreviewU.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/images/Images.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

namespace {

// Raised when a delivered image has zero width or height.
const QString kInvalidFile = QStringLiteral("Invalid file received from Twain");

// The hourglass while the pictures are processed.
class THourglass {
public:
  THourglass() {
    // qobject_cast gives null under a plain QCoreApplication, where no cursor exists. FActive
    // makes the destructor restore only what was set.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      FActive = true;
    }
  }
  ~THourglass() {
    if (FActive) QGuiApplication::restoreOverrideCursor();
  }
  THourglass(const THourglass&) = delete;
  THourglass& operator=(const THourglass&) = delete;

private:
  bool FActive = false;
};

// Frees the images of the acquisition that were not processed (the loop
// ended early, or by an error).
class TImageListGuard {
public:
  // Runs when ScanImages leaves, whether normally, by break or by an exception, and walks the
  // TWAIN layer's whole image list.
  ~TImageListGuard() {
    for (int i = 0; i < ImageCount(); ++i) FreeDib(ImageHandle(i));
  }
};

// The picture's bytes in the format of the file's extension.
QByteArray EncodeImage(const QImage& Bitmap, const QString& FileName) {
  // JPEG and PNG use the program's own writers; any other extension goes to QImageWriter.
  switch (Images::FormatFromExtension(FileName)) {
    case Images::TImageFormat::Jpeg: return Images::WriteJpeg(Bitmap);
    case Images::TImageFormat::Png: return Images::WritePng(Bitmap);
    default: break;
  }
  // The suffix is lower-cased, so "scan.BMP" asks Qt for "bmp".
  const QByteArray format = QFileInfo(FileName).suffix().toLower().toLatin1();
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  // A missing suffix, a format Qt cannot write and a failed encode all end in the same error.
  if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format) || !writer.write(Bitmap))
    throw Images::EImageError(QStringLiteral("No writer for the file, %1").arg(FileName));
  return data;
}

// Writes the picture whole or not at all: an existing file is replaced only
// by a complete new one.
void WriteImageFile(const QImage& Bitmap, const QString& FileName) {
  // The picture is encoded fully in memory first, so an encoding error never touches the existing
  // file.
  const QByteArray data = EncodeImage(Bitmap, FileName);
  // QSaveFile writes to a temporary file and replaces the target only on commit.
  QSaveFile file(FileName);
  // Unbuffered: a write the disk refuses fails at once and the commit keeps
  // the previous file.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(data) != data.size() ||
      !file.commit())
    throw Images::EImageError(
        QStringLiteral("Unable to write the file, %1. %2").arg(FileName, file.errorString()));
}

}  // namespace

TScanner::TScanner(TCameraSettings& Settings, TCameraImport& Import, QObject* AOwner)
    : QObject(AOwner), FSettings(Settings), FImport(Import) {
  setObjectName(QStringLiteral("Scanner"));
  // The callbacks ignore their QObject argument and run this scanner's flows.
  FSettings.OnScanPictures = [this](QObject*) { return ScanPictures(); };
  FSettings.OnScanPicture = [this](QObject*) { return ScanPicture(); };
  FImport.OnImportFromTwain = [this](QObject*, unsigned Flags) { ImportFromTwain(Flags); };
  // The source manager keeps the default source in the settings file.
  TWAIN_ReadDefaultSource = [this] { return FSettings.DefaultTWAINDevice(); };
  TWAIN_WriteDefaultSource = [this](const QString& Name) { FSettings.SetDefaultTWAINDevice(Name); };
}

TScanner::~TScanner() {
  // The callbacks capture this, so they are cleared before the object goes away.
  FSettings.OnScanPictures = nullptr;
  FSettings.OnScanPicture = nullptr;
  FImport.OnImportFromTwain = nullptr;
  TWAIN_ReadDefaultSource = nullptr;
  TWAIN_WriteDefaultSource = nullptr;
}

TPrintPreview& TScanner::NeedDocument() {
  TPrintPreview* document = FImport.Document();
  // Callers that need a document fail here before anything is acquired.
  if (!document) throw EAssertionFailed(QStringLiteral("Document must be defined"));
  return *document;
}

TScanner::TSaveResult TScanner::SaveImage(const QImage& Bitmap, const QString& FileName, bool Copying,
                                          int ImageCount) {
  if (QFileInfo::exists(FileName)) {
    // Yes overwrites, No skips this picture, and Cancel or closing the dialog refuses the rest.
    switch (Dialogs::MessageDlg(QStringLiteral("A file already exists by the name, ") + FileName +
                                    QStringLiteral(".  Are you sure you want to overwrite it?"),
                                mtConfirmation, mbYes | mbNo | mbCancel)) {
      case mrYes: break;
      case mrNo: return srSkipped;
      default: return srRefused;
    }
  }
  try {
    WriteImageFile(Bitmap, FileName);
  } catch (const Exception&) {
    // With a single picture, the error goes to the caller; with several, the user chooses whether
    // to go on.
    if (ImageCount <= 1) throw;
    return Dialogs::MessageDlg(QStringLiteral("An error was encountered while saving the acquired image.  "
                                              "Do you want to continue saving the remaining files?"),
                               mtWarning, mbYes | mbNo) == mrYes
               ? srSkipped
               : srRefused;
  }
  // A file written without copying is always registered with the importer. A copied file is
  // registered only when DeleteTempTWAINFiles is on.
  if (!Copying || FSettings.DeleteTempTWAINFiles()) FImport.RegisterTempFile(FileName);
  FWrittenFiles.append(FileName);
  return srSaved;
}

void TScanner::ScanImages(const QString& BaseName, int& ImageCount, QString& LastFileName, unsigned AddFlags,
                          unsigned Flags) {
  // 1.
  FWrittenFiles.clear();
  // The outputs are reset first, so an early return reports no images.
  ImageCount = 0;
  TPrintPreview* document = (Flags & sfAddToDocument) ? &NeedDocument() : nullptr;

  // 2. The folder of the files.
  const bool copying = FSettings.CopyTWAINFilesToTempDir();
  QString baseName = BaseName;
  if (copying) {
    const QString twainFolder = FSettings.GetTempTwainFolder();
    // A bare name without '/' is placed in the TWAIN folder; "page.jpg" becomes the folder
    // followed by "page.jpg".
    if (!baseName.isEmpty() && !baseName.contains(QLatin1Char('/'))) baseName = twainFolder + baseName;
    const QString folder = baseName.isEmpty() ? twainFolder : QFileInfo(baseName).path();
    // If the folder cannot be created, the user is warned and nothing is acquired.
    if (!createFolder(folder, false, false)) {
      Dialogs::MessageDlg(QStringLiteral("An error was encountered while creating the folder, ") + folder, mtWarning,
                          mbOK);
      return;
    }
    if (baseName.isEmpty()) baseName = twainFolder + QStringLiteral("TWAIN.jpg");
  }

  // 3. The images.
  const THourglass hourglass;
  AcquireImages(Window(), 0);
  ImageCount = ::ImageCount();
  // The guard is created after the count is read. From here on, any unprocessed handles are freed
  // however the loop ends.
  const TImageListGuard images;

  // 4. One by one: a file, a document item, or both.
  for (int i = 0; i < ImageCount; ++i) {
    const TW_HANDLE handle = ImageHandle(i);
    const int width = DibWidth(handle), height = DibHeight(handle);
    if (width == 0 || height == 0) throw Exception(kInvalidFile);
    // The white fill gives a defined background under whatever DrawDib paints.
    QImage bitmap(width, height, QImage::Format_RGB888);
    if (bitmap.isNull()) throw Exception(QStringLiteral("Not enough memory for the picture"));
    bitmap.fill(Qt::white);
    {
      // The painter is scoped so it has finished with the bitmap before the bitmap is saved or
      // added.
      QPainter painter(&bitmap);
      DrawDib(painter, 0, 0, width, height, handle, 0, 0);
    }
    FreeDib(handle);  // one bitmap at a time besides the handles

    // Each picture gets a name that is not yet taken, derived from the base name.
    QString fileName = baseName.isEmpty() ? QString() : MakeUniqueFileName(baseName, QStringLiteral(" "));
    bool written = false;
    if (copying || (Flags & sfSaveFiles)) {
      if (fileName.isEmpty())
        fileName = MakeUniqueFileName(QDir::tempPath() + QStringLiteral("/twain.jpg"), QStringLiteral("_"));
      const TSaveResult result = SaveImage(bitmap, fileName, copying, ImageCount);
      // Refused drops the remaining pictures; Skipped also leaves this picture out of the
      // document.
      if (result == srRefused) break;
      if (result == srSkipped) continue;
      written = true;
      LastFileName = fileName;
    }
    if (document) {
      // A written file is added by name; otherwise the bitmap itself is added.
      if (written)
        document->AddFile(fileName, AddFlags);
      else
        document->AddBitmap(QStringLiteral("TWAIN"), bitmap, AddFlags);
    }
  }
  // 5. The cursor comes back with the hourglass's end.
}

void TScanner::AddFromScanner() { ImportFromTwain(0); }

void TScanner::ImportFromTwain(unsigned AddFlags) {
  TPrintPreview& document = NeedDocument();
  // The source is asked for only when the default source is not to be used. Cancelling that choice
  // does nothing.
  if (!FSettings.DefaultTWAINsource() && !TWAIN_SelectImageSource(Window())) return;
  // The update guard keeps the document's changes in one bracket until the scan ends.
  const TPrintPreview::TUpdateGuard update(document);
  int count = 0;
  QString last;
  ScanImages(QString(), count, last, AddFlags, sfAddToDocument);
}

QStringList TScanner::ScanPictures() {
  int count = 0;
  QString last;
  ScanImages(QString(), count, last, 0, sfSaveFiles);
  // Fewer files than images may come back when some were skipped.
  return count > 0 ? FWrittenFiles : QStringList();
}

QString TScanner::ScanPicture() {
  int count = 0;
  QString last;
  ScanImages(QString(), count, last, 0, sfSaveFiles);
  // An empty result means nothing was acquired or nothing was saved.
  if (count == 0 || FWrittenFiles.isEmpty()) return QString();
  // With several pictures and a chooser set, the user picks one, starting from the last file
  // written.
  if (count > 1 && FSettings.OnChoosePicture) return FSettings.OnChoosePicture(this, last);
  return last;
}
