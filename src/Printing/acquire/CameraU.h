#pragma once

// The camera: its settings (section "Camera" of the settings file), the
// rules that turn them into a camera folder or a list of camera pictures,
// and on the editor's side the copying of camera files into a temporary
// folder when they are added to the document and the deletion of the
// temporary files when the editor closes.
//
// A camera is either a folder (typically a mounted camera) or a TWAIN
// source; the TWAIN side and the windows (the browser, the editor frame,
// the options dialog, the shared picture dialog) are reached through
// events, assigned by whoever owns these objects.

#include "Printing/document/PrintPreviewU.h"
#include "platform/Exceptions.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TIniFile;

// The kinds of camera, as stored under "CameraType".
enum TCameraType : int {
  ctNotDefined = 0,  // nothing chosen since installation
  ctNoCamera = 1,
  ctTwainCamera = 2,  // pictures come through the TWAIN layer
  ctCameraFolder = 3,
};

// A command needed the camera folder and there is none.
class ECameraError : public Exception {
public:
  using Exception::Exception;
};

// The camera settings. Read once when created (a missing key gives the
// default and nothing is written); every change of a value is written to
// the settings file at once. The settings file must outlive the object.
class TCameraSettings : public QObject {
  Q_OBJECT

public:
  static const QString Section;  // "Camera"

  TCameraSettings(TIniFile& Ini, QObject* AOwner = nullptr);
  ~TCameraSettings() override;

  // Reads every value again from the settings file.
  void LoadSettings();

  // --- The values ----------------------------------------------------------
  // Changing it raises OnCameraChange.
  int CameraType() const { return FCameraType; }
  void SetCameraType(int Value);
  // The camera folder. An empty value is kept in memory but not written.
  const QString& CameraSource() const { return FCameraSource; }
  void SetCameraSource(const QString& Value);
  bool CopyCameraFilesToTempDir() const { return FCopyCameraFilesToTempDir; }
  void SetCopyCameraFilesToTempDir(bool Value);
  bool DeleteTempCameraFiles() const { return FDeleteTempCameraFiles; }
  void SetDeleteTempCameraFiles(bool Value);
  // Empty: the "temp" folder in the user's data folder.
  const QString& TempCameraFolder() const { return FTempCameraFolder; }
  void SetTempCameraFolder(const QString& Value);
  // Scanned pictures are saved into the temporary TWAIN folder. Changing it
  // raises OnCameraChange.
  bool CopyTWAINFilesToTempDir() const { return FCopyTWAINFilesToTempDir; }
  void SetCopyTWAINFilesToTempDir(bool Value);
  bool DeleteTempTWAINFiles() const { return FDeleteTempTWAINFiles; }
  void SetDeleteTempTWAINFiles(bool Value);
  // Acquire from the default TWAIN source without asking for one.
  bool DefaultTWAINsource() const { return FDefaultTWAINsource; }
  void SetDefaultTWAINsource(bool Value);
  // A TWAIN source is available. Changing it raises OnHasTwainChange.
  bool HasTwain() const { return FHasTwain; }
  void SetHasTwain(bool Value);
  // Empty: the "temp" folder in the user's data folder.
  const QString& TempTwainFolder() const { return FTempTwainFolder; }
  void SetTempTwainFolder(const QString& Value);
  // The scanner chosen in the source selection dialog (a SANE device name,
  // key "DefaultTWAINDevice"): the default source. Empty until one is chosen.
  const QString& DefaultTWAINDevice() const { return FDefaultTWAINDevice; }
  void SetDefaultTWAINDevice(const QString& Value);

  // --- The rules -----------------------------------------------------------
  // With no camera chosen yet, asks whether to define one: No abandons the
  // command silently (EAbort); Yes raises OnDefineCamera (the options
  // dialog at its camera page) and goes on with whatever was chosen.
  void EnsureCameraDefined();
  // The folder pictures of the camera are in: the camera folder for a
  // folder camera; for a TWAIN camera whose pictures are saved into the
  // temporary TWAIN folder, that folder (created when missing). Anything
  // else fails with ECameraError "Camera source has not been defined".
  QString CameraFolder();
  // The temporary folders, always with a trailing "/": the folder of the
  // setting, or the "temp" folder in the user's data folder when it is
  // empty.
  QString GetTempCameraFolder() const;
  QString GetTempTwainFolder() const;
  // The pictures the user takes from the camera: several, or one (empty
  // when none). A TWAIN camera scans them (OnScanPictures, OnScanPicture);
  // a folder camera offers the picture dialog in the camera folder
  // (OnChoosePictures, OnChoosePicture); no camera gives none.
  QStringList CameraPictures();
  QString CameraPicture();

  // --- Events --------------------------------------------------------------
  // The camera type or the saving of scanned pictures changed: the
  // browser's camera commands need new states.
  std::function<void(QObject* Sender)> OnCameraChange;
  // The scanner command of the editor is to be enabled or disabled.
  std::function<void(QObject* Sender, bool HasTwain)> OnHasTwainChange;
  // Opens the options dialog at its camera page and returns when it closed.
  std::function<void(QObject* Sender)> OnDefineCamera;
  // Pictures scanned and saved to files (the TWAIN layer).
  std::function<QStringList(QObject* Sender)> OnScanPictures;
  std::function<QString(QObject* Sender)> OnScanPicture;
  // The shared picture dialog opened at InitialPath (a folder ending in
  // "/", or for scanned pictures the last file, to be preselected); empty
  // when cancelled.
  std::function<QStringList(QObject* Sender, const QString& InitialPath)> OnChoosePictures;
  std::function<QString(QObject* Sender, const QString& InitialPath)> OnChoosePicture;

private:
  void WriteInteger(const QString& Key, int Value);
  void WriteBool(const QString& Key, bool Value);
  void WriteString(const QString& Key, const QString& Value);
  void CameraChanged();
  // The camera folder with one trailing "/".
  QString CameraFolderPath();

  TIniFile& FIni;
  int FCameraType = ctNotDefined;
  QString FCameraSource;
  bool FCopyCameraFilesToTempDir = false;
  bool FDeleteTempCameraFiles = true;
  QString FTempCameraFolder;
  bool FCopyTWAINFilesToTempDir = true;
  bool FDeleteTempTWAINFiles = true;
  bool FDefaultTWAINsource = false;
  bool FHasTwain = true;
  QString FTempTwainFolder;
  QString FDefaultTWAINDevice;
};

// The editor's side of the camera: adding from the camera, copying camera
// files into the temporary camera folder as the document adds them, and the
// list of temporary files deleted when the editor closes. The settings must
// outlive the object.
class TCameraImport : public QObject {
  Q_OBJECT

public:
  TCameraImport(TCameraSettings& Settings, QObject* AOwner = nullptr);
  // Deletes the registered temporary files (without reporting status: the
  // owner is going away).
  ~TCameraImport() override;

  TCameraSettings& Settings() { return FSettings; }

  // The document pictures are added to; its OnTranslateFileName is pointed
  // at TranslateFileName (and cleared again when another document is set).
  TPrintPreview* Document() const { return FDocument.data(); }
  void SetDocument(TPrintPreview* Value);

  // The document's OnTranslateFileName: a file of the camera folder is
  // copied into the temporary camera folder, when the settings ask for it,
  // and the copy is added instead.
  void TranslateFileName(QObject* Sender, QString& AFilename);

  // Adds the camera's pictures to the document with the flags of AddFile:
  // a TWAIN camera acquires them (OnImportFromTwain), a folder camera adds
  // its folder (OnAddFolder); no camera adds nothing.
  void ImportFromCamera(unsigned Flags);
  // The camera contact sheet: the document's thumbnail layout, then every
  // camera picture with a caption and unturned.
  void CreateCameraThumbnails();

  // A file to delete when the editor closes.
  void RegisterTempFile(const QString& Name);
  // The files registered and not yet deleted, in order.
  QStringList TempFiles() const;
  // Deletes every registered file (failures ignored), reporting
  // "Deleting temp files" with the progress, and empties the list.
  void DeleteTempFiles();

  // --- Events --------------------------------------------------------------
  // The editor frame's AddFolder.
  std::function<void(QObject* Sender, const QString& Folder, unsigned Flags)> OnAddFolder;
  // Acquires from the TWAIN camera and adds every picture with the flags.
  std::function<void(QObject* Sender, unsigned Flags)> OnImportFromTwain;
  // Progress of a long operation (text, fraction 0..1).
  std::function<void(QObject* Sender, const QString& Status, double Progress)> OnStatus;

private:
  TPrintPreview& NeedDocument();

  TCameraSettings& FSettings;
  QPointer<TPrintPreview> FDocument;
  std::unique_ptr<QStringList> FTempFiles;
};
