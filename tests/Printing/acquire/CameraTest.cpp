/*
 * Tests the camera settings kept in the [Camera] section of an ini file in a temporary folder, how
 * the camera folder and pictures are chosen for each camera type, and TCameraImport, which copies
 * camera files to a temporary folder as the document adds them, deletes registered temporary files
 * and passes imports on by camera type. Each test builds its settings through Settings(), which
 * starts from a new file, and Reopen(), which reads the file again as the next start of the
 * program would. TDialogScript gives the answers to the dialogs the code opens and records every
 * question asked, so tests can check that none was asked.
 */
#include "Printing/acquire/CameraU.h"

#include "Printing/document/PreviewItemsU.h"
#include "Printing/document/PrintPreviewU.h"
#include "TestSupport.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The message of the ECameraError thrown whenever no usable camera folder results, whatever the
// camera type.
const QString kUndefined = QStringLiteral("Camera source has not been defined");
// The question asked when the camera type is not defined, which is answered through TDialogScript.
const QString kQuestion = QStringLiteral("Camera source has not been defined.  Do you want to define it now?");

// Creates the parent folders first, so files can be placed in nested camera folders; a failed open
// stops the test through ASSERT_TRUE.
void WriteFile(const QString& Name, const QByteArray& Bytes = "picture") {
  QDir().mkpath(QFileInfo(Name).absolutePath());
  QFile f(Name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Bytes);
}

// A file that cannot be opened reads as "<missing>", so comparing it with any written content
// fails instead of matching an empty array.
QByteArray ReadFile(const QString& Name) {
  QFile f(Name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class CameraTest : public ::testing::Test {
protected:
  // dir is declared before iniName, so the temporary folder exists when this initialiser builds
  // the file name inside it.
  CameraTest() : iniName(dir.filePath(QStringLiteral("tavora.ini"))) {}

  // A new settings file with the lines given, and settings read from it.
  TCameraSettings& Settings(const QByteArray& Lines = QByteArray()) {
    // Removing the file first gives every call a fresh start; with no lines nothing is written, so
    // the file stays absent.
    QFile::remove(iniName);
    if (!Lines.isEmpty()) WriteFile(iniName, "[Camera]\n" + Lines);
    return Reopen();
  }
  // Settings read again from the file as it is, as at the next start.
  TCameraSettings& Reopen() {
    // The settings are released before the ini object they were built from is replaced.
    settings.reset();
    ini = std::make_unique<TIniFile>(iniName);
    settings = std::make_unique<TCameraSettings>(*ini);
    return *settings;
  }

  QString Path(const QString& Name) const { return dir.filePath(Name); }

  QTemporaryDir dir;
  QString iniName;
  std::unique_ptr<TIniFile> ini;
  std::unique_ptr<TCameraSettings> settings;
};

}  // namespace

// --- The settings --------------------------------------------------------------------

TEST_F(CameraTest, MissingKeysGiveTheDefaultsAndNothingIsWritten) {
  TCameraSettings& s = Settings();
  EXPECT_EQ(s.CameraType(), ctNotDefined);
  EXPECT_EQ(s.CameraSource(), QString());
  EXPECT_FALSE(s.CopyCameraFilesToTempDir());
  EXPECT_TRUE(s.DeleteTempCameraFiles());
  EXPECT_EQ(s.TempCameraFolder(), QString());
  EXPECT_TRUE(s.CopyTWAINFilesToTempDir());
  EXPECT_TRUE(s.DeleteTempTWAINFiles());
  EXPECT_FALSE(s.DefaultTWAINsource());
  EXPECT_TRUE(s.HasTwain());
  EXPECT_EQ(s.TempTwainFolder(), QString());
  // Reading defaults must neither add keys to the ini content nor create the file.
  EXPECT_TRUE(ini->Content().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(iniName));
}

TEST_F(CameraTest, StoredValuesAreRead) {
  // The TWAIN copy and delete flags are stored under keys with an F prefix;
  // CopyCameraFilesToTempDir=-1 must read as true.
  TCameraSettings& s = Settings(
      "CameraType=3\nCameraSource=/media/cam/DCIM\nCopyCameraFilesToTempDir=-1\nDeleteTempCameraFiles=0\n"
      "TempCameraFolder=/tmp/cam\nFCopyTWAINFilesToTempDir=0\nFDeleteTempTWAINFiles=0\nDefaultTWAINsource=1\n"
      "HasTwain=0\nTempTwainFolder=/tmp/scan\n");
  // CameraType=3 in the file is read as ctCameraFolder.
  EXPECT_EQ(s.CameraType(), ctCameraFolder);
  EXPECT_EQ(s.CameraSource(), QStringLiteral("/media/cam/DCIM"));
  EXPECT_TRUE(s.CopyCameraFilesToTempDir());
  EXPECT_FALSE(s.DeleteTempCameraFiles());
  EXPECT_EQ(s.TempCameraFolder(), QStringLiteral("/tmp/cam"));
  EXPECT_FALSE(s.CopyTWAINFilesToTempDir());
  EXPECT_FALSE(s.DeleteTempTWAINFiles());
  EXPECT_TRUE(s.DefaultTWAINsource());
  EXPECT_FALSE(s.HasTwain());
  EXPECT_EQ(s.TempTwainFolder(), QStringLiteral("/tmp/scan"));
}

TEST_F(CameraTest, EveryChangeIsWrittenAtOnceAndReadAfterARestart) {
  const QString camera = Path(QStringLiteral("cam"));
  const QString temp = Path(QStringLiteral("camtemp"));
  {
    TCameraSettings& s = Settings();
    s.SetCameraType(ctCameraFolder);
    s.SetCameraSource(camera);
    s.SetCopyCameraFilesToTempDir(true);
    s.SetDeleteTempCameraFiles(false);
    s.SetTempCameraFolder(temp);
    s.SetCopyTWAINFilesToTempDir(false);
    s.SetDeleteTempTWAINFiles(false);
    s.SetDefaultTWAINsource(true);
    s.SetHasTwain(false);
    s.SetTempTwainFolder(Path(QStringLiteral("scantemp")));
  }
  // Another instance of the file, as the next start of the program reads it.
  TIniFile disk(iniName);
  EXPECT_EQ(disk.ReadString(QStringLiteral("Camera"), QStringLiteral("CameraType"), QString()), QStringLiteral("3"));
  EXPECT_EQ(disk.ReadString(QStringLiteral("Camera"), QStringLiteral("DeleteTempCameraFiles"), QString()),
            QStringLiteral("0"));
  EXPECT_EQ(disk.ReadString(QStringLiteral("Camera"), QStringLiteral("DefaultTWAINsource"), QString()),
            QStringLiteral("1"));
  TCameraSettings& again = Reopen();
  EXPECT_EQ(again.CameraType(), ctCameraFolder);
  EXPECT_EQ(again.CameraSource(), camera);
  EXPECT_TRUE(again.CopyCameraFilesToTempDir());
  EXPECT_FALSE(again.DeleteTempCameraFiles());
  // GetTempCameraFolder gives the stored folder with a '/' appended, while TempTwainFolder below
  // returns the value exactly as set.
  EXPECT_EQ(again.GetTempCameraFolder(), temp + QLatin1Char('/'));
  EXPECT_FALSE(again.CopyTWAINFilesToTempDir());
  EXPECT_FALSE(again.DeleteTempTWAINFiles());
  EXPECT_TRUE(again.DefaultTWAINsource());
  EXPECT_FALSE(again.HasTwain());
  EXPECT_EQ(again.TempTwainFolder(), Path(QStringLiteral("scantemp")));
}

// Only the camera source is in the file, so setting the other values to their defaults must leave
// the file byte for byte the same.
TEST_F(CameraTest, AnUnchangedValueAndAnEmptyCameraSourceAreNotWritten) {
  TCameraSettings& s = Settings("CameraSource=/media/cam\n");
  const QByteArray before = ReadFile(iniName);
  s.SetCameraType(ctNotDefined);
  s.SetHasTwain(true);
  s.SetTempCameraFolder(QString());
  EXPECT_EQ(ReadFile(iniName), before);
  // An empty camera source changes the value in memory but is not written over the stored one.
  s.SetCameraSource(QString());
  EXPECT_EQ(s.CameraSource(), QString());  // in memory
  EXPECT_EQ(ReadFile(iniName), before);
}

// OnCameraChange must fire only for a change of camera type and of the TWAIN copy flag, and only
// when the value really changes. OnHasTwainChange must report each real change with its new value.
TEST_F(CameraTest, ChangesRaiseTheBrowserAndScannerEvents) {
  TCameraSettings& s = Settings();
  int cameraChanges = 0;
  QList<bool> twain;
  s.OnCameraChange = [&](QObject* Sender) {
    EXPECT_EQ(Sender, &s);
    ++cameraChanges;
  };
  s.OnHasTwainChange = [&](QObject*, bool HasTwain) { twain << HasTwain; };
  s.SetCameraSource(Path(QStringLiteral("cam")));
  s.SetCopyCameraFilesToTempDir(true);
  s.SetDefaultTWAINsource(true);
  // Setting the source, the camera copy flag and the default TWAIN source raises no camera event.
  EXPECT_EQ(cameraChanges, 0);
  s.SetCameraType(ctTwainCamera);
  s.SetCameraType(ctTwainCamera);
  // Setting the same type twice counts once.
  EXPECT_EQ(cameraChanges, 1);
  s.SetCopyTWAINFilesToTempDir(false);
  EXPECT_EQ(cameraChanges, 2);
  EXPECT_TRUE(twain.isEmpty());
  s.SetHasTwain(false);
  s.SetHasTwain(false);
  s.SetHasTwain(true);
  // HasTwain defaults to true, so the first false is a change, the repeated false is not, and true
  // is a change again.
  EXPECT_EQ(twain, (QList<bool>{false, true}));
}

// --- Camera folder and pictures --------------------------------------------------------

TEST_F(CameraTest, TempFoldersDefaultToTheTempFolderOfTheUsersData) {
  TCameraSettings& s = Settings();
  // The default for both folders is the cleaned user data folder followed by "/temp/".
  const QString temp = QDir::cleanPath(Paths::UserDataDir()) + QStringLiteral("/temp/");
  EXPECT_EQ(s.GetTempCameraFolder(), temp);
  EXPECT_EQ(s.GetTempTwainFolder(), temp);
  s.SetTempCameraFolder(QStringLiteral("/srv/cam"));
  s.SetTempTwainFolder(QStringLiteral("/srv/scan/"));
  // A missing trailing slash is added, and one already present is not doubled.
  EXPECT_EQ(s.GetTempCameraFolder(), QStringLiteral("/srv/cam/"));
  EXPECT_EQ(s.GetTempTwainFolder(), QStringLiteral("/srv/scan/"));
}

TEST_F(CameraTest, CameraFolderByTypeAndSettings) {
  const QString camera = Path(QStringLiteral("DCIM"));
  const QString scans = Path(QStringLiteral("scans/new"));
  WriteFile(Path(QStringLiteral("afile")));
  // A path under an existing file cannot be created as a folder, which makes the TWAIN case fail.
  const QString impossible = Path(QStringLiteral("afile/sub"));  // under a file: cannot be made
  struct {
    int type;
    QString source;
    bool copyTwain;
    QString twainFolder;
    QString folder;  // empty: fails
  } cases[] = {
      {ctCameraFolder, camera, true, scans, camera},
      {ctCameraFolder, QString(), true, scans, QString()},
      {ctTwainCamera, camera, true, scans, scans + QLatin1Char('/')},
      {ctTwainCamera, camera, false, scans, QString()},
      {ctTwainCamera, camera, true, impossible, QString()},
      {ctNoCamera, camera, true, scans, QString()},
  };
  // For each case a camera folder type gives its source unchanged. A TWAIN camera gives its
  // temporary folder with a slash, and only when copying is on and the folder can be made. An
  // empty source, copying off, an impossible folder or ctNoCamera all end in kUndefined.
  for (const auto& c : cases) {
    TCameraSettings& s = Settings();
    s.SetCameraType(c.type);
    s.SetCameraSource(c.source);
    s.SetCopyTWAINFilesToTempDir(c.copyTwain);
    s.SetTempTwainFolder(c.twainFolder);
    TDialogScript script;
    if (c.folder.isEmpty()) {
      EXPECT_EQ(MessageOf<ECameraError>([&] { s.CameraFolder(); }), kUndefined) << c.type << " " << c.copyTwain;
    } else {
      EXPECT_EQ(s.CameraFolder(), c.folder) << c.type;
      if (c.type == ctTwainCamera) {
        EXPECT_TRUE(QFileInfo(c.folder).isDir());  // made when missing
      }
    }
    // The type is defined in every case, so no question is ever asked.
    EXPECT_TRUE(script.Asked().isEmpty());
  }
}

// With the type still ctNotDefined (the default), answering No must abort quietly without calling
// OnDefineCamera or opening the picture dialog.
TEST_F(CameraTest, UndefinedCameraAnsweredNoAbandonsSilently) {
  TCameraSettings& s = Settings();
  s.SetCameraSource(Path(QStringLiteral("cam")));
  int defined = 0;
  s.OnDefineCamera = [&](QObject*) { ++defined; };
  bool chose = false;
  s.OnChoosePictures = [&](QObject*, const QString&) {
    chose = true;
    return QStringList();
  };
  TDialogScript script;
  script.Answer(mrNo);
  EXPECT_THROW(s.CameraFolder(), EAbort);
  // CameraPictures gives an empty list without asking again; the one recorded question comes from
  // CameraFolder above.
  EXPECT_TRUE(s.CameraPictures().isEmpty());  // no camera: no dialog, no question
  EXPECT_EQ(script.Texts(), QStringList{kQuestion});
  EXPECT_EQ(script.Asked()[0].Buttons, mbYes | mbNo);
  EXPECT_EQ(defined, 0);
  EXPECT_FALSE(chose);
}

// Answering Yes calls OnDefineCamera, and the lookup then goes on with whatever type it set. A
// camera folder gives the source, while ctNoCamera or a type left undefined still fails with
// kUndefined after a single question.
TEST_F(CameraTest, UndefinedCameraAnsweredYesGoesOnWithWhatWasChosen) {
  const QString camera = Path(QStringLiteral("cam"));
  struct {
    int chosen;
    QString folder;  // empty: fails
  } cases[] = {{ctCameraFolder, camera}, {ctNoCamera, QString()}, {ctNotDefined, QString()}};
  for (const auto& c : cases) {
    TCameraSettings& s = Settings();
    s.OnDefineCamera = [&](QObject*) {
      s.SetCameraType(c.chosen);
      s.SetCameraSource(camera);
    };
    TDialogScript script;
    script.Answer(mrYes);
    if (c.folder.isEmpty())
      EXPECT_EQ(MessageOf<ECameraError>([&] { s.CameraFolder(); }), kUndefined) << c.chosen;
    else
      EXPECT_EQ(s.CameraFolder(), c.folder);
    EXPECT_EQ(script.Texts(), QStringList{kQuestion});
  }
}

// A camera folder opens the picture dialogs at its source with exactly one trailing slash, whether
// or not the source had one. A TWAIN camera uses the scanner callbacks and opens no dialog, and
// ctNoCamera gives empty results from neither.
TEST_F(CameraTest, CameraPicturesComeFromTheDialogOrTheScanner) {
  const QString camera = Path(QStringLiteral("cam"));
  struct {
    int type;
    QString source;
    QStringList pictures;
    QString picture;
    QString dialogAt;  // where the picture dialog opened; empty: not opened
  } cases[] = {
      {ctCameraFolder, camera, {QStringLiteral("chosen1"), QStringLiteral("chosen2")}, QStringLiteral("chosen"),
       camera + QLatin1Char('/')},
      {ctCameraFolder, camera + QLatin1Char('/'), {QStringLiteral("chosen1"), QStringLiteral("chosen2")},
       QStringLiteral("chosen"), camera + QLatin1Char('/')},
      {ctTwainCamera, camera, {QStringLiteral("scan1"), QStringLiteral("scan2")}, QStringLiteral("scan"), QString()},
      {ctNoCamera, camera, {}, QString(), QString()},
  };
  for (const auto& c : cases) {
    TCameraSettings& s = Settings();
    s.SetCameraType(c.type);
    s.SetCameraSource(c.source);
    QStringList dialogAt;
    s.OnChoosePictures = [&](QObject*, const QString& At) {
      dialogAt << At;
      return QStringList{QStringLiteral("chosen1"), QStringLiteral("chosen2")};
    };
    s.OnChoosePicture = [&](QObject*, const QString& At) {
      dialogAt << At;
      return QStringLiteral("chosen");
    };
    s.OnScanPictures = [](QObject*) { return QStringList{QStringLiteral("scan1"), QStringLiteral("scan2")}; };
    s.OnScanPicture = [](QObject*) { return QStringLiteral("scan"); };
    EXPECT_EQ(s.CameraPictures(), c.pictures) << c.type;
    EXPECT_EQ(s.CameraPicture(), c.picture) << c.type;
    if (c.dialogAt.isEmpty())
      EXPECT_TRUE(dialogAt.isEmpty()) << c.type;
    else
      EXPECT_EQ(dialogAt, (QStringList{c.dialogAt, c.dialogAt}));
  }
}

// --- Copying camera files as the document adds them ------------------------------------

namespace {

// Every import test starts with a camera folder at media/DCIM, copying to camtemp turned on and
// deletion of copies left at its default, and a TCameraImport built on these settings.
class CameraImportTest : public CameraTest {
protected:
  CameraImportTest() {
    camera = Path(QStringLiteral("media/DCIM"));
    temp = Path(QStringLiteral("camtemp"));
    TCameraSettings& s = Settings();
    s.SetCameraType(ctCameraFolder);
    s.SetCameraSource(camera);
    s.SetCopyCameraFilesToTempDir(true);
    s.SetTempCameraFolder(temp);
    import = std::make_unique<TCameraImport>(s);
  }

  // TranslateFileName rewrites the name in place, so the returned string is either the copy's path
  // or the original one when nothing was copied.
  QString Translate(const QString& Name) {
    QString name = Name;
    import->TranslateFileName(nullptr, name);
    return name;
  }

  QString camera, temp;
  std::unique_ptr<TCameraImport> import;
};

}  // namespace

// The camera folder matches regardless of letter case, and the copy keeps the file's name in the
// temporary folder.
TEST_F(CameraImportTest, FilesInsideTheCameraFolderAreCopiedUnderAFreeName) {
  // The camera folder is set as "DCIM"; the file's path names it "dcim".
  const QString file = Path(QStringLiteral("media/dcim/100/img_1.jpg"));
  WriteFile(file, "first");
  TDialogScript script;
  const QString first = Translate(file);
  EXPECT_EQ(first, temp + QStringLiteral("/img_1.jpg"));
  EXPECT_EQ(ReadFile(first), QByteArray("first"));
  EXPECT_EQ(ReadFile(file), QByteArray("first"));  // the camera keeps its file
  // A second copy of the same file gets "_2" before the extension instead of replacing the first,
  // and both copies are registered as temporary files.
  const QString second = Translate(file);
  EXPECT_EQ(second, temp + QStringLiteral("/img_1_2.jpg"));
  EXPECT_EQ(ReadFile(first), QByteArray("first"));  // never overwritten
  EXPECT_EQ(import->TempFiles(), (QStringList{first, second}));
  EXPECT_TRUE(script.Asked().isEmpty());
}

TEST_F(CameraImportTest, FilesOutsideTheCameraFolderOrWithCopyingOffStayWhereTheyAre) {
  const QString inside = Path(QStringLiteral("media/DCIM/a.jpg"));
  const QString sibling = Path(QStringLiteral("media/DCIMX/a.jpg"));
  const QString elsewhere = Path(QStringLiteral("pictures/a.jpg"));
  for (const QString& f : {inside, sibling, elsewhere}) WriteFile(f);
  // DCIMX shares the DCIM prefix but is another folder, so it must not count as inside the camera
  // folder.
  EXPECT_EQ(Translate(sibling), sibling);
  EXPECT_EQ(Translate(elsewhere), elsewhere);
  settings->SetCopyCameraFilesToTempDir(false);
  EXPECT_EQ(Translate(inside), inside);
  settings->SetCopyCameraFilesToTempDir(true);
  settings->SetCameraSource(QString());
  EXPECT_EQ(Translate(inside), inside);
  // No copy was made, so the temporary folder was never created and nothing was registered.
  EXPECT_FALSE(QFileInfo::exists(temp));
  EXPECT_TRUE(import->TempFiles().isEmpty());
}

TEST_F(CameraImportTest, ACameraFolderGivenWithATrailingSlashStillMatches) {
  const QString file = Path(QStringLiteral("media/DCIM/b.jpg"));
  WriteFile(file);
  settings->SetCameraSource(camera + QLatin1Char('/'));
  // A trailing slash on the configured source still matches files inside it.
  EXPECT_EQ(Translate(file), temp + QStringLiteral("/b.jpg"));
}

// When the configured temporary folder cannot be made, the copy goes into the system temporary
// folder under a name starting with the original, and no dialog is shown.
TEST_F(CameraImportTest, ATempFolderThatCannotBeMadeFallsBackToTheSystemTempFolder) {
  WriteFile(Path(QStringLiteral("afile")));
  settings->SetTempCameraFolder(Path(QStringLiteral("afile/sub")));
  const QString file = Path(QStringLiteral("media/DCIM/fallback-camera-test.jpg"));
  WriteFile(file, "fallback");
  TDialogScript script;
  const QString copy = Translate(file);
  EXPECT_EQ(QFileInfo(copy).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
  EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(QStringLiteral("fallback-camera-test")));
  EXPECT_EQ(ReadFile(copy), QByteArray("fallback"));
  EXPECT_TRUE(script.Asked().isEmpty());
  import->DeleteTempFiles();
  EXPECT_FALSE(QFileInfo::exists(copy));
}

// The source file does not exist, so copying fails: a single warning is shown, the original name
// is kept and nothing is registered.
TEST_F(CameraImportTest, AFailedCopyWarnsAndKeepsTheCameraFile) {
  const QString missing = Path(QStringLiteral("media/DCIM/gone.jpg"));
  TDialogScript script;
  EXPECT_EQ(Translate(missing), missing);
  EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("Error copying camera file to temp directory.")});
  EXPECT_EQ(script.Asked()[0].DlgType, mtWarning);
  EXPECT_TRUE(import->TempFiles().isEmpty());
}

// SetDocument hooks the import into the document's file name translation, so adding a file from
// the camera folder puts the copy into the item. The description still shows the file name.
TEST_F(CameraImportTest, TheDocumentAddsTheCopy) {
  TTestPrinterScope printer;
  QWidget form;
  TPrintPreview* doc = NewManualDocument(form, 600, 800);
  import->SetDocument(doc);
  QDir().mkpath(camera);
  QTemporaryDir cameraDir;
  const QString file = camera + QStringLiteral("/pic.png");
  // The picture is written elsewhere and moved into the camera folder, so the camera folder holds
  // only this file.
  ASSERT_TRUE(QFile::rename(WritePicture(cameraDir, QStringLiteral("pic.png"), 40, 30), file));
  doc->AddFile(file, 0);
  ASSERT_EQ(doc->Items().Count(), 1);
  auto* image = qobject_cast<TPreviewImage*>(doc->Items().Item(0));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->FileName(), temp + QStringLiteral("/pic.png"));
  EXPECT_EQ(image->GetDescription(), QStringLiteral("pic.png"));
  import->SetDocument(nullptr);
  EXPECT_FALSE(doc->OnTranslateFileName);
}

// --- Temporary files ---------------------------------------------------------------------

TEST_F(CameraImportTest, TempFilesAreDeletedWithProgressAndTheListIsFreed) {
  QStringList files;
  for (int i = 0; i < 3; ++i) {
    files << Path(QStringLiteral("t%1.jpg").arg(i));
    WriteFile(files.last());
  }
  // A path that never existed is registered as the second of four files, to show that a missing
  // file does not stop the deletion.
  files.insert(1, Path(QStringLiteral("already-gone.jpg")));
  for (const QString& f : files) import->RegisterTempFile(f);
  QList<double> progress;
  import->OnStatus = [&](QObject* Sender, const QString& Status, double Progress) {
    EXPECT_EQ(Sender, import.get());
    EXPECT_EQ(Status, QStringLiteral("Deleting temp files"));
    progress << Progress;
  };
  import->DeleteTempFiles();
  // Progress is reported before each file as its index over the count: 0/4, 1/4, 2/4 and 3/4.
  EXPECT_EQ(progress, (QList<double>{0.0, 0.25, 0.5, 0.75}));
  for (const QString& f : files) EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
  EXPECT_TRUE(import->TempFiles().isEmpty());
  import->DeleteTempFiles();  // nothing left: no status
  EXPECT_EQ(progress.size(), 4);
}

// The status callback throws EAbort from the second file on, yet DeleteTempFiles must swallow it
// and still remove all three files.
TEST_F(CameraImportTest, AStopDuringDeletionStillDeletesEveryFile) {
  QStringList files;
  for (int i = 0; i < 3; ++i) {
    files << Path(QStringLiteral("s%1.jpg").arg(i));
    WriteFile(files.last());
    import->RegisterTempFile(files.last());
  }
  import->OnStatus = [](QObject*, const QString&, double Progress) {
    if (Progress > 0) throw EAbort();
  };
  EXPECT_NO_THROW(import->DeleteTempFiles());
  for (const QString& f : files) EXPECT_FALSE(QFileInfo::exists(f)) << f.toStdString();
}

// With deletion of camera copies off, the copy is not registered, while the registered scan is
// deleted when the import object is destroyed. The camera's own file is always kept.
TEST_F(CameraImportTest, CopiesStayWhenNotToBeDeletedWhileScannedFilesGo) {
  const QString photo = Path(QStringLiteral("media/DCIM/keep.jpg"));
  const QString scan = Path(QStringLiteral("scans/TWAIN.jpg"));
  WriteFile(photo);
  WriteFile(scan);
  settings->SetDeleteTempCameraFiles(false);
  const QString copy = Translate(photo);
  EXPECT_EQ(copy, temp + QStringLiteral("/keep.jpg"));
  import->RegisterTempFile(scan);  // as the scanner registers its pictures
  EXPECT_EQ(import->TempFiles(), QStringList{scan});
  import.reset();  // the editor goes away
  EXPECT_TRUE(QFileInfo::exists(copy));
  EXPECT_TRUE(QFileInfo::exists(photo));
  EXPECT_FALSE(QFileInfo::exists(scan));
}

// --- Importing -------------------------------------------------------------------------------

TEST_F(CameraImportTest, ImportFromCameraByType) {
  // ImportFromCamera(6) must pass its flags on unchanged: to OnAddFolder with the camera folder
  // for a camera folder type, and to OnImportFromTwain for a TWAIN camera. ctNoCamera calls
  // neither.
  struct {
    int type;
    // Any non-empty value marks a case that expects the fixture's camera folder to be added.
    QString folder;  // the folder added; empty: none
    int twainFlags;  // the flags the scanner import got; -1: not called
  } cases[] = {{ctCameraFolder, QStringLiteral("camera"), -1}, {ctTwainCamera, QString(), 6}, {ctNoCamera, QString(), -1}};
  for (const auto& c : cases) {
    settings->SetCameraType(c.type);
    QStringList folders;
    QList<unsigned> folderFlags;
    // Reset on every case, so -1 shows that the scanner import was not called this time.
    int twainFlags = -1;
    import->OnAddFolder = [&](QObject*, const QString& Folder, unsigned Flags) {
      folders << Folder;
      folderFlags << Flags;
    };
    import->OnImportFromTwain = [&](QObject*, unsigned Flags) { twainFlags = static_cast<int>(Flags); };
    import->ImportFromCamera(6);
    if (c.folder.isEmpty()) {
      EXPECT_TRUE(folders.isEmpty()) << c.type;
    } else {
      EXPECT_EQ(folders, QStringList{camera});
      EXPECT_EQ(folderFlags, QList<unsigned>{6});
    }
    EXPECT_EQ(twainFlags, c.twainFlags) << c.type;
  }
}

// CreateCameraThumbnails must switch the document to the thumbnail layout before the folder's
// pictures are added. It must add them with captions attached and auto-rotation off, whose flags
// together equal 3.
TEST_F(CameraImportTest, TheContactSheetLaysOutThumbnailsAndAddsWithCaptionsUnturned) {
  TTestPrinterScope printer;
  QWidget form;
  TPrintPreview* doc = NewManualDocument(form, 600, 800);
  import->SetDocument(doc);
  QList<unsigned> flags;
  import->OnAddFolder = [&](QObject*, const QString&, unsigned Flags) {
    EXPECT_EQ(doc->DefaultLayoutType(), ltThumb);  // laid out before the pictures come
    flags << Flags;
  };
  import->CreateCameraThumbnails();
  EXPECT_EQ(flags, QList<unsigned>{afAttachText | afNoAutoRotate});
  EXPECT_EQ(flags[0], 3u);
}

// With an undefined camera answered No, the contact sheet aborts after one question, leaving the
// document in its manual layout and adding nothing.
TEST_F(CameraImportTest, TheContactSheetOfAnUndefinedCameraAnsweredNoChangesNothing) {
  TTestPrinterScope printer;
  QWidget form;
  TPrintPreview* doc = NewManualDocument(form, 600, 800);
  import->SetDocument(doc);
  settings->SetCameraType(ctNotDefined);
  bool added = false;
  import->OnAddFolder = [&](QObject*, const QString&, unsigned) { added = true; };
  TDialogScript script;
  script.Answer(mrNo);
  EXPECT_THROW(import->CreateCameraThumbnails(), EAbort);
  EXPECT_EQ(doc->DefaultLayoutType(), ltManual);
  EXPECT_FALSE(added);
  EXPECT_EQ(script.Texts(), QStringList{kQuestion});
}
