#pragma once

// The editor's side of scanning: acquiring every picture a scanner (or a
// camera driven the same way) delivers through the TWAIN layer, saving them
// as files, adding them to the document, and the flows of the scanner
// command, the TWAIN camera and the wizards.

#include "Printing/acquire/CameraU.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class TPrintPreview;

// Flags of ScanImages.
enum : unsigned {
  sfAddToDocument = 1,  // add every picture to the document
  sfSaveFiles = 2,      // save every picture to a file even when copying is off
};

class TScanner : public QObject {
  Q_OBJECT

public:
  // Assigns Settings.OnScanPictures / OnScanPicture and
  // Import.OnImportFromTwain to this object's flows. Both must outlive it.
  TScanner(TCameraSettings& Settings, TCameraImport& Import, QObject* AOwner = nullptr);
  ~TScanner() override;

  // The window dialogs and the disabled-window loop belong to (may be null).
  QWidget* Window() const { return FWindow.data(); }
  void SetWindow(QWidget* Value) { FWindow = Value; }

  // Acquires, saves and adds as described by Flags (sf...); AddFlags are
  // the flags of the document's AddFile/AddBitmap. BaseName may be empty.
  void ScanImages(const QString& BaseName, int& ImageCount, QString& LastFileName, unsigned AddFlags,
                  unsigned Flags);
  // The files written by the last acquisition, in order.
  const QStringList& WrittenFiles() const { return FWrittenFiles; }

  // The editor's scanner command ("Add images from Scanner"): asks for the
  // source unless the default source is to be used, then scans and adds
  // every picture to the document inside one update bracket.
  void AddFromScanner();
  // The TWAIN camera: the same with the caller's add flags.
  void ImportFromTwain(unsigned AddFlags);
  // The wizards: scanned pictures saved as files (no source selection).
  QStringList ScanPictures();
  // One picture; when several came, the shared picture dialog opens at the
  // last one for the user to pick (Settings.OnChoosePicture).
  QString ScanPicture();

  // --- Saving one picture ----------------------------------------------------
  enum TSaveResult {
    srSaved,    // written, registered as the rule says, listed in WrittenFiles
    srSkipped,  // not written; the next picture follows
    srRefused,  // not written; the acquisition's remaining pictures are dropped
  };
  // Saves one acquired picture in the format of the file's extension,
  // asking before it overwrites a file (Yes, No, Cancel). Copying: the
  // picture goes to the temporary TWAIN folder (then it is registered for
  // deletion only when "FDeleteTempTWAINFiles" is on). ImageCount: how many
  // pictures the acquisition brought; with more than one a writing error
  // asks whether to go on, with one it is raised. The file is replaced
  // whole or not at all.
  TSaveResult SaveImage(const QImage& Bitmap, const QString& FileName, bool Copying, int ImageCount);

private:
  TPrintPreview& NeedDocument();

  TCameraSettings& FSettings;
  TCameraImport& FImport;
  QPointer<QWidget> FWindow;
  QStringList FWrittenFiles;
};
