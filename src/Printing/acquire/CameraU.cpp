/*
 * Keeps the camera settings in memory, mirrored to the "Camera" section of the settings file, and
 * on the editor's side copies camera files into a temporary folder and remembers them for
 * deletion. TCameraSettings reads every key once when built; each setter returns early on an
 * unchanged value, otherwise stores it, writes it at once and sometimes raises an event.
 * TCameraImport hooks the document's OnTranslateFileName, so every file the document adds passes
 * through TranslateFileName, and copies registered there are removed by DeleteTempFiles, which the
 * destructor also runs. Folder lookups go through EnsureCameraDefined first, so they may show a
 * dialog or throw EAbort or ECameraError.
 */
#include "Printing/acquire/CameraU.h"

#include "Printing/browser/IEFunctions.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kCameraType = QStringLiteral("CameraType");
const QString kCameraSource = QStringLiteral("CameraSource");
const QString kCopyCameraFilesToTempDir = QStringLiteral("CopyCameraFilesToTempDir");
const QString kDeleteTempCameraFiles = QStringLiteral("DeleteTempCameraFiles");
const QString kTempCameraFolder = QStringLiteral("TempCameraFolder");
// These two keys are stored with a leading "F"; renaming them would make existing settings files
// fall back to the defaults passed to ReadBool.
const QString kCopyTWAINFilesToTempDir = QStringLiteral("FCopyTWAINFilesToTempDir");
const QString kDeleteTempTWAINFiles = QStringLiteral("FDeleteTempTWAINFiles");
const QString kDefaultTWAINsource = QStringLiteral("DefaultTWAINsource");
const QString kHasTwain = QStringLiteral("HasTwain");
const QString kTempTwainFolder = QStringLiteral("TempTwainFolder");
const QString kDefaultTWAINDevice = QStringLiteral("DefaultTWAINDevice");

// The folder of a temporary-folder setting; the "temp" folder in the user's
// data folder when it is empty.
QString tempFolder(const QString& Setting) {
  // Both branches end in "/", so callers can append a bare file name, as TranslateFileName does
  // with file.fileName().
  if (Setting.isEmpty()) return Paths::WithTrailingSlash(Paths::UserDataDir()) + QStringLiteral("temp/");
  return Paths::WithTrailingSlash(Setting);
}

}  // namespace

// --- TCameraSettings ------------------------------------------------------------

const QString TCameraSettings::Section = QStringLiteral("Camera");

TCameraSettings::TCameraSettings(TIniFile& Ini, QObject* AOwner) : QObject(AOwner), FIni(Ini) {
  setObjectName(QStringLiteral("CameraSettings"));
  // Loading here makes every getter valid from construction on; reading writes nothing, so missing
  // keys stay missing in the file.
  LoadSettings();
}

TCameraSettings::~TCameraSettings() = default;

void TCameraSettings::LoadSettings() {
  // The ctNotDefined default is what makes EnsureCameraDefined ask the user on first use.
  FCameraType = FIni.ReadInteger(Section, kCameraType, ctNotDefined);
  FCameraSource = FIni.ReadString(Section, kCameraSource, QString());
  FCopyCameraFilesToTempDir = FIni.ReadBool(Section, kCopyCameraFilesToTempDir, false);
  FDeleteTempCameraFiles = FIni.ReadBool(Section, kDeleteTempCameraFiles, true);
  FTempCameraFolder = FIni.ReadString(Section, kTempCameraFolder, QString());
  FCopyTWAINFilesToTempDir = FIni.ReadBool(Section, kCopyTWAINFilesToTempDir, true);
  FDeleteTempTWAINFiles = FIni.ReadBool(Section, kDeleteTempTWAINFiles, true);
  FDefaultTWAINsource = FIni.ReadBool(Section, kDefaultTWAINsource, false);
  FHasTwain = FIni.ReadBool(Section, kHasTwain, true);
  FTempTwainFolder = FIni.ReadString(Section, kTempTwainFolder, QString());
  FDefaultTWAINDevice = FIni.ReadString(Section, kDefaultTWAINDevice, QString());
}

void TCameraSettings::WriteInteger(const QString& Key, int Value) { FIni.WriteInteger(Section, Key, Value); }
void TCameraSettings::WriteBool(const QString& Key, bool Value) { FIni.WriteBool(Section, Key, Value); }
void TCameraSettings::WriteString(const QString& Key, const QString& Value) { FIni.WriteString(Section, Key, Value); }

// Only SetCameraType and SetCopyTWAINFilesToTempDir raise this; the other setters change values
// silently.
void TCameraSettings::CameraChanged() {
  if (OnCameraChange) OnCameraChange(this);
}

void TCameraSettings::SetCameraType(int Value) {
  // The early return keeps the file untouched and the event quiet when the value is set again
  // unchanged.
  if (Value == FCameraType) return;
  FCameraType = Value;
  WriteInteger(kCameraType, Value);
  CameraChanged();
}

void TCameraSettings::SetCameraSource(const QString& Value) {
  if (Value == FCameraSource) return;
  FCameraSource = Value;
  // An empty source is kept only in memory, so the source stored before comes back on the next
  // LoadSettings.
  if (!Value.isEmpty()) WriteString(kCameraSource, Value);
}

void TCameraSettings::SetCopyCameraFilesToTempDir(bool Value) {
  if (Value == FCopyCameraFilesToTempDir) return;
  FCopyCameraFilesToTempDir = Value;
  WriteBool(kCopyCameraFilesToTempDir, Value);
}

void TCameraSettings::SetDeleteTempCameraFiles(bool Value) {
  if (Value == FDeleteTempCameraFiles) return;
  FDeleteTempCameraFiles = Value;
  WriteBool(kDeleteTempCameraFiles, Value);
}

void TCameraSettings::SetTempCameraFolder(const QString& Value) {
  if (Value == FTempCameraFolder) return;
  FTempCameraFolder = Value;
  WriteString(kTempCameraFolder, Value);
}

void TCameraSettings::SetCopyTWAINFilesToTempDir(bool Value) {
  if (Value == FCopyTWAINFilesToTempDir) return;
  FCopyTWAINFilesToTempDir = Value;
  WriteBool(kCopyTWAINFilesToTempDir, Value);
  CameraChanged();
}

void TCameraSettings::SetDeleteTempTWAINFiles(bool Value) {
  if (Value == FDeleteTempTWAINFiles) return;
  FDeleteTempTWAINFiles = Value;
  WriteBool(kDeleteTempTWAINFiles, Value);
}

void TCameraSettings::SetDefaultTWAINsource(bool Value) {
  if (Value == FDefaultTWAINsource) return;
  FDefaultTWAINsource = Value;
  WriteBool(kDefaultTWAINsource, Value);
}

void TCameraSettings::SetHasTwain(bool Value) {
  if (Value == FHasTwain) return;
  FHasTwain = Value;
  WriteBool(kHasTwain, Value);
  // The handler gets the new value, written to the file before it runs.
  if (OnHasTwainChange) OnHasTwainChange(this, Value);
}

void TCameraSettings::SetTempTwainFolder(const QString& Value) {
  if (Value == FTempTwainFolder) return;
  FTempTwainFolder = Value;
  WriteString(kTempTwainFolder, Value);
}

void TCameraSettings::SetDefaultTWAINDevice(const QString& Value) {
  if (Value == FDefaultTWAINDevice) return;
  FDefaultTWAINDevice = Value;
  WriteString(kDefaultTWAINDevice, Value);
}

void TCameraSettings::EnsureCameraDefined() {
  if (FCameraType != ctNotDefined) return;
  if (Dialogs::MessageDlg(QStringLiteral("Camera source has not been defined.  Do you want to define it now?"),
                          mtConfirmation, mbYes | mbNo) != mrYes)
    throw EAbort();
  // With no handler, or when nothing is chosen in the dialog, the type stays ctNotDefined and
  // CameraFolder goes on to throw ECameraError.
  if (OnDefineCamera) OnDefineCamera(this);
}

QString TCameraSettings::CameraFolder() {
  EnsureCameraDefined();
  QString folder;
  // Example: a folder camera with an empty source, a TWAIN camera that does not copy to the temp
  // folder, a TWAIN folder that cannot be created, or ctNoCamera all leave folder empty and throw
  // below.
  if (FCameraType == ctCameraFolder) {
    folder = FCameraSource;
  } else if (FCameraType == ctTwainCamera && FCopyTWAINFilesToTempDir) {
    const QString temp = GetTempTwainFolder();
    if (createFolder(temp, false, false)) folder = temp;
  }
  if (folder.isEmpty()) throw ECameraError(QStringLiteral("Camera source has not been defined"));
  return folder;
}

QString TCameraSettings::CameraFolderPath() { return Paths::WithTrailingSlash(CameraFolder()); }

QString TCameraSettings::GetTempCameraFolder() const { return tempFolder(FTempCameraFolder); }

QString TCameraSettings::GetTempTwainFolder() const { return tempFolder(FTempTwainFolder); }

// ctNotDefined returns nothing without asking; only the folder case can ask or throw, through
// CameraFolderPath.
QStringList TCameraSettings::CameraPictures() {
  switch (FCameraType) {
    case ctTwainCamera:
      return OnScanPictures ? OnScanPictures(this) : QStringList();
    case ctCameraFolder: {
      const QString folder = CameraFolderPath();
      return OnChoosePictures ? OnChoosePictures(this, folder) : QStringList();
    }
    default:
      return {};
  }
}

QString TCameraSettings::CameraPicture() {
  switch (FCameraType) {
    case ctTwainCamera:
      return OnScanPicture ? OnScanPicture(this) : QString();
    case ctCameraFolder: {
      const QString folder = CameraFolderPath();
      return OnChoosePicture ? OnChoosePicture(this, folder) : QString();
    }
    default:
      return {};
  }
}

// --- TCameraImport --------------------------------------------------------------

TCameraImport::TCameraImport(TCameraSettings& Settings, QObject* AOwner) : QObject(AOwner), FSettings(Settings) {
  setObjectName(QStringLiteral("CameraImport"));
}

TCameraImport::~TCameraImport() {
  // Detaches the lambda that captures this, so the document can no longer call into a destroyed
  // object.
  SetDocument(nullptr);
  // The owner is being torn down: its status handler may be gone already.
  OnStatus = nullptr;
  DeleteTempFiles();
}

void TCameraImport::SetDocument(TPrintPreview* Value) {
  if (Value == FDocument) return;
  // The old document's hook is cleared before switching; if that document was already destroyed,
  // the QPointer is null and nothing is touched.
  if (FDocument) FDocument->OnTranslateFileName = nullptr;
  FDocument = Value;
  if (FDocument)
    FDocument->OnTranslateFileName = [this](QObject* Sender, QString& AFilename) {
      TranslateFileName(Sender, AFilename);
    };
}

TPrintPreview& TCameraImport::NeedDocument() {
  if (!FDocument) throw EAssertionFailed(QStringLiteral("Document must be defined"));
  return *FDocument;
}

void TCameraImport::TranslateFileName(QObject* /*Sender*/, QString& AFilename) {
  const QString source = FSettings.CameraSource();
  // No copy is made when copying is off or no camera folder is set; AFilename stays as given.
  if (!FSettings.CopyCameraFilesToTempDir() || source.isEmpty()) return;
  const QFileInfo file(AFilename);
  // Only the files inside the camera folder: "/media/DCIM/" takes
  // "/media/dcim/100/img_1.jpg" but not "/media/DCIMX/a.jpg".
  const QString name = QDir::cleanPath(file.absoluteFilePath()).toUpper();
  if (!name.startsWith(Paths::WithTrailingSlash(QDir::cleanPath(source)).toUpper())) return;

  const QString tempDir = FSettings.GetTempCameraFolder();
  // When the temp folder cannot be created, the copy goes to temporaryFileName(AFilename) instead.
  const QString target = createFolder(tempDir, false, false)
                             ? MakeUniqueFileName(tempDir + file.fileName(), QStringLiteral("_"))
                             : temporaryFileName(AFilename);
  // On a failed copy the warning is shown and AFilename is left unchanged, so the document adds
  // the original file.
  if (!QFile::copy(AFilename, target)) {
    Dialogs::MessageDlg(QStringLiteral("Error copying camera file to temp directory."), mtWarning, mbOK);
    return;
  }
  AFilename = target;
  // A copy is only registered when deletion is asked for; otherwise it stays in the temp folder.
  if (FSettings.DeleteTempCameraFiles()) RegisterTempFile(target);
}

void TCameraImport::ImportFromCamera(unsigned Flags) {
  switch (FSettings.CameraType()) {
    case ctTwainCamera:
      if (OnImportFromTwain) OnImportFromTwain(this, Flags);
      break;
    case ctCameraFolder: {
      // CameraFolder may ask to define the camera or throw before OnAddFolder is reached.
      const QString folder = FSettings.CameraFolder();
      if (OnAddFolder) OnAddFolder(this, folder, Flags);
      break;
    }
    default:
      break;
  }
}

void TCameraImport::CreateCameraThumbnails() {
  TPrintPreview& document = NeedDocument();
  // NeedDocument throws before any dialog, and the camera check comes before ThumbLayout, so a No
  // leaves the document's layout unchanged.
  FSettings.EnsureCameraDefined();
  document.ThumbLayout();
  ImportFromCamera(afAttachText | afNoAutoRotate);
}

void TCameraImport::RegisterTempFile(const QString& Name) {
  // The list is created on first use; until then TempFiles gives an empty list and DeleteTempFiles
  // does nothing.
  if (!FTempFiles) FTempFiles = std::make_unique<QStringList>();
  FTempFiles->append(Name);
}

QStringList TCameraImport::TempFiles() const { return FTempFiles ? *FTempFiles : QStringList(); }

void TCameraImport::DeleteTempFiles() {
  if (!FTempFiles) return;
  // The list is taken first: a status handler that re-enters finds it gone.
  const std::unique_ptr<QStringList> files = std::move(FTempFiles);
  // The list exists only after an append, so count is at least 1 and the division below is safe
  // from zero.
  const int count = static_cast<int>(files->size());
  for (int i = 0; i < count; ++i) {
    if (OnStatus) {
      // A Stop pressed now must not leave the remaining files behind.
      try {
        // With four files the progress reported is 0, 0.25, 0.5 and 0.75; it is given before each
        // removal and never reaches 1.
        OnStatus(this, QStringLiteral("Deleting temp files"), static_cast<double>(i) / count);
      } catch (const Exception&) {
      }
    }
    // The result of remove is ignored: a missing or locked file is simply dropped from the list.
    QFile::remove(files->at(i));
  }
}
