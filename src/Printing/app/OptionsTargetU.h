#pragma once

// What the options dialog (OptionsDlgU.h) reads and sets outside the
// settings file: values of the main window, its editor frame and its
// browser pane. The main window implements it (forwarding to its frames)
// and hands itself to ShowOptions; every getter is read when a page loads,
// every setter called when the page is applied on OK.

#include <QtGlobal>

class TCameraSettings;
class TPrintPreview;

class TOptionsTarget {
public:
  virtual ~TOptionsTarget() = default;

  // --- The editor frame --------------------------------------------------------
  // The editor's document (its PrintPreview); null when there is none (the
  // layout page then fails with "PrintPreview not assigned").
  virtual TPrintPreview* PrintPreview() = 0;
  // Rebuild the size menus (after the unit or the user's sizes changed) and
  // the layout menu (after the user's layouts changed).
  virtual void BuildSizeMenus() = 0;
  virtual void BuildLayoutMenu() = 0;
  // The printer output choices: "Do scaling on printer", the printer pixel
  // size 1 to 8, "Use Canvas Draw", "Use Device Dependent Bitmap ", "Print
  // pages separately"; SavePrinterOutputSettings writes all five.
  virtual bool UseWinscale() const = 0;
  virtual void SetUseWinscale(bool Value) = 0;
  virtual int PrinterScaling() const = 0;
  virtual void SetPrinterScaling(int Value) = 0;
  virtual bool UseCanvasDraw() const = 0;
  virtual void SetUseCanvasDraw(bool Value) = 0;
  virtual bool UseDDB() const = 0;
  virtual void SetUseDDB(bool Value) = 0;
  virtual bool PrintSeparatePages() const = 0;
  virtual void SetPrintSeparatePages(bool Value) = 0;
  // Pictures printing at fewer pixels per inch are marked and asked about
  // before printing (0: never); SavePrinterOutputSettings writes it too.
  virtual int LowResolutionWarning() const = 0;
  virtual void SetLowResolutionWarning(int Value) = 0;
  virtual void SavePrinterOutputSettings() = 0;
  // The picture defaults of the editor; each setter writes its key when the
  // value changes.
  virtual bool AutoRotateImages() const = 0;
  virtual void SetAutoRotateImages(bool Value) = 0;
  virtual bool LockWindowsDuringBulkAdd() const = 0;
  virtual void SetLockWindowsDuringBulkAdd(bool Value) = 0;
  virtual bool ForceRepaintAfterAdd() const = 0;
  virtual void SetForceRepaintAfterAdd(bool Value) = 0;

  // --- The main window ---------------------------------------------------------
  // The advanced commands are shown (the inverse of "Simplified interface").
  virtual bool ShowAdvanced() const = 0;
  virtual void SetShowAdvanced(bool Value) = 0;
  // The camera and scanner settings the main window reads at start.
  virtual TCameraSettings& CameraSettings() = 0;
  // The "Print with Tavora" verb on picture files: added (force: also on
  // types where the user had taken it off; see ShellCommandsU.h
  // AssociatePictures) or removed (RemovePictureAssociation).
  virtual void AddShellAssociation(bool Force) = 0;
  virtual void RemoveShellAssociation() = 0;
  // Opens the help at a topic number.
  virtual void ShowHelp(int HelpContext) = 0;

  // --- The browser pane --------------------------------------------------------
  // Thumbnails beneath the folder view (blVertical) or to its right
  // (blHorizontal).
  virtual bool BrowserLayoutVertical() const = 0;
  virtual void SetBrowserLayoutVertical(bool Value) = 0;
  // The largest picture file the browser shows as a thumbnail, in bytes.
  virtual qint64 BrowserMaxFileSize() const = 0;
  virtual void SetBrowserMaxFileSize(qint64 Value) = 0;
  // Reads the favourite folders ([MRU Favorites]) again.
  virtual void ReloadFavorites() = 0;
};
