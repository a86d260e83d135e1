#pragma once

// The document editor: the form that hosts the document control with its
// sizing frame, and owns every editing command of the program (adding
// pictures and text boxes, layouts, sizes, turns, selection, the pages
// shown, sheets, printing, undo and redo). The main window places it on its
// right-hand side; the browser and the wizards add pictures through it.
//
// Everything runs on the GUI thread.

#include "Printing/app/BaseU.h"
#include "Printing/app/modSharedU.h"
#include "Printing/document/PrintPreviewU.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QMenu;
class QScrollBar;
class QDragEnterEvent;
class QDropEvent;
class QMimeData;
class TCameraImport;
class TCameraSettings;
class TIEFunctions;
class TPrintImageHandler;
class TPrintSet;
class TResizer;
class TScanner;
class TvexUndoRedo;

// The masks of AddFolder: every picture kind the program reads or knew.
extern const QString PreviewFolderMasks;

class TfrmPreview : public TfrmBase {
  Q_OBJECT

public:
  // Undo snapshots are dropped, oldest first, while together they hold more
  // bytes than this and more than three are kept.
  static constexpr qint64 UndoStateBytes = 1000000000;

  explicit TfrmPreview(QWidget* AParent = nullptr);
  ~TfrmPreview() override;

  // --- Components --------------------------------------------------------------
  TPrintPreview* PrintPreview;
  TResizer* Resizer1;
  QScrollBar* ScrollBar1;
  TvexUndoRedo* vexUndoRedo1;
  TPrintSet* PrintSet1;
  TIEFunctions* IEFunctions1;
  QMenu* tmnuItem;
  QMenu* tmnuPage;
  QMenu* tsubFitToSize;
  QMenu* tsubPosition;
  QMenu* tsubLayout;
  QMenu* tsubAutomaticLayout;
  QMenu* mmuPageDefaultSize;
  QMenu* tbiWizards;
  // The anchors the table-built items follow.
  QAction* tbiCustomSize;         // the custom-size entry of the Fit to Size menu
  QAction* tbiCustomSizeBreak;    // the separator after it
  QAction* mnuPageLayoutDefault;  // "Default Size" at the head of the automatic layouts
  QAction* mnuPageDefaultBreak;   // the separator after the default custom size

  // --- Actions -----------------------------------------------------------------
  QAction *actNew, *actPrint, *actPrintSetup, *actAdd, *actAddTextItem, *actTWAIN, *actUndo, *actRedo;
  QAction *actSelectAll, *actSelectNone, *actSelectVisibleItems, *actSelectInvert;
  QAction *actPageSelectAll, *actPageSelectNone, *actPageSelectVisible, *actPageSelectInvert, *actRemovePages;
  QAction *actManualLayout, *actAutoLayout, *actThumbLayout, *actAutoDummy, *actSaveLayout, *actDefaultCustomSize;
  QAction *actPortrait, *actLandscape, *actSingleSheet, *actMultipleSheets, *actMultipleSheetsPopup;
  QAction *actShowOnePage, *actShowPages, *actShowPagesPopup, *actShowLayout, *actStatistics;
  QAction *actNextPage, *actPrevPage, *actPageFirst, *actPageLast, *actMoveToSelected;
  QAction *actRotateLeft, *actRotateRight, *actRotate180, *actRemove, *actAttachText, *actEditText;
  QAction *actCentreHorz, *actCentreVert, *actCentrePage, *actCustomImageSize;
  QAction *actFitWidth, *actFitHeight, *actFitPage, *actFitSizeDummy;
  // The four action lists.
  QList<QAction*> actEnt, actSelectedItem, actSelectedMovable, actSelectedSizable;

  // --- Fields ------------------------------------------------------------------
  bool UseCanvasDraw() const;
  void SetUseCanvasDraw(bool Value);
  bool UseDDB() const;
  void SetUseDDB(bool Value);
  bool UseWinscale() const;
  void SetUseWinscale(bool Value);
  int PrinterScaling() const { return FPrinterScaling; }
  // Below 2 stores 1, above 7 stores 8.
  void SetPrinterScaling(int Value);
  // These three write their "Defaults" key when they change.
  bool LockWindowsDuringBulkAdd() const { return FLockWindowsDuringBulkAdd; }
  void SetLockWindowsDuringBulkAdd(bool Value);
  bool ForceRepaintAfterAdd() const { return FForceRepaintAfterAdd; }
  void SetForceRepaintAfterAdd(bool Value);
  bool AutoRotateImages() const;
  void SetAutoRotateImages(bool Value);
  // The document's LowResolutionWarning: pictures printing at fewer pixels
  // per inch are marked, and Print asks before it prints them.
  int LowResolutionWarning() const { return PrintPreview->LowResolutionWarning(); }
  void SetLowResolutionWarning(int Value) { PrintPreview->SetLowResolutionWarning(Value); }
  // Posters: the strip neighbouring sheets both print (units) and the cut
  // marks, the document's; written to "PosterOverlap" and "PosterCutMarks"
  // in "Defaults" when they change.
  int PosterOverlap() const;
  void SetPosterOverlap(int Value);
  bool PosterCutMarks() const;
  void SetPosterCutMarks(bool Value);
  // Writes the printer output choices, "PrintSeparatePages" and
  // "LowResolutionWarning".
  void SavePrinterOutputSettings();
  TPrintImageHandler& ImageOutput() { return *FImageOutput; }

  // --- Operations for the other windows ----------------------------------------
  void AddFile(const QString& FileName, unsigned Flags);
  void AddFiles(const QStringList& FileNames, unsigned Flags);
  void AddFolder(const QString& Folder, unsigned Flags);
  // Asks before a changed document that was neither saved nor printed since
  // is thrown away.
  bool CanDiscard();
  void BuildSizeMenus();
  void BuildLayoutMenu();
  void BuildWizardMenu();
  void SetShowAdvanced(bool Value) override;
  void Initialise() override;
  void AfterEmbed() override;

  // --- Commands and their parts (also driven by the tests) ---------------------
  void UpdateActionStates();
  void UpdateLayoutChecks();
  void UpdateResizer();
  void UpdatePageNavigation();
  void SelectIntoResizer(QObject* Item);
  void ShowPageStatus();
  void SetDisplayGrid(int Across, int Down);
  void SetSheets(int Across, int Down);
  void EditText();
  // The custom-size dialog on a width and height, swapped around the dialog
  // for a page lying on its side; true on OK.
  bool CustomSizeDialog(int& Width, int& Height);
  // Runs a print or printer-setup dialog with the orientation exchange.
  bool RunPrinterDialog(const std::function<bool()>& Dialog, bool TakeOrientation);
  // Print Setup (actPrintSetup), taking over the orientation chosen; true
  // when it was confirmed.
  bool PrintSetup();
  void ReadDefaults();
  void WriteDefaults();
  void ScheduleFreeResources();
  void FreeResources();
  // The percentage of free system resources (the platform has no such
  // limit: always 101).
  static int FreeSystemResources() { return 101; }
  // The byte limit of the undo snapshots (UndoStateBytes; tests lower it).
  qint64 UndoByteLimit = UndoStateBytes;
  // Adds the pictures a drop brought: file URLs from other programs, one by
  // one with flags 0. True when there were any.
  bool DropFiles(const QMimeData* Data);

  // The camera settings of the owner (the main window) and what is built on
  // them: the camera import and the scanner. Null until given.
  void SetCameraSettings(TCameraSettings* Value);
  TCameraSettings* CameraSettings() const { return FCameraSettings; }
  TCameraImport* CameraImport() const { return FCameraImport.get(); }
  TScanner* Scanner() const { return FScanner.get(); }

  // --- Events for the main window and the browser ------------------------------
  // The first status panel of the main window.
  std::function<void(QObject* Sender, const QString& Text)> OnPageStatus;
  // The document in the editor now has this file (empty: none).
  std::function<void(QObject* Sender, const QString& FileName)> OnDocumentFileName;
  // The document changed, or an undo or redo brought another state back.
  TNotifyEvent OnDocumentChanged;
  // The document was clicked: the preview panel becomes the active control.
  TNotifyEvent OnActivate;
  // The main window repaints.
  TNotifyEvent OnRepaintMain;
  // A drag is over the document: true when its source is the browser's
  // grid (the browser sets this; without it no internal drag is taken).
  std::function<bool(QObject* Source)> OnAcceptDragSource;
  // A drag from the browser's grid was dropped: the browser adds its
  // selected pictures.
  TNotifyEvent OnDropFromBrowser;
  // Help for a context number (the main window's help).
  std::function<void(int AContext)> OnHelp;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

private:
  QAction* NewAction(const QString& Name, const QString& Caption, const QString& Shortcut = QString(), int Tag = 0);
  void CreateActions();
  void CreateMenus();
  void WireDocument();
  void WireUndo();
  void RebuildTableMenu(QMenu* Menu, QAction* Anchor, const TArraySettings& Table,
                        const std::function<void(const QString& Caption)>& Click);
  void SizeTableClick(const QString& Caption, bool Default);
  void LayoutTableClick(const QString& Caption);
  void LayoutCommand(TLayoutType Type, int Tip);
  void ThumbLayoutCommand();
  void SaveLayout();
  void Print();
  // Asks whether pictures that will print soft may be printed; true when
  // there are none.
  bool PrintSoftPictures();
  void AddFromFile();
  void PagesChange(int CurrentPage, int MaxPage, int Across, int Down);
  void ScrollBarChange(int Value);
  void MovePages(int Tag);
  void ShowPagesDialog();
  void MultipleSheetsDialog();
  void DefaultCustomSize();
  void CustomImageSize();
  void Remove();
  void New();
  bool PrintDialog(int& FromPage, int& ToPage);
  bool PageSetupDialog();
  void TranslateFileName(QObject* Sender, QString& AFilename);
  void LoadingBitmap(bool& AHandled, QImage& ABitmap, const QString& AFileName, QIODevice* AStream, int MaxSize);
  void SaveBitmap(bool& AHandled, QString& AFileName, bool SaveToStream, const QImage& ABitmap, QIODevice* AStream);
  void WriteDefaultBool(const QString& Key, bool Value);
  TIniFile& Ini();
  // Document units in one of the user's units; 0 when none is known.
  static int UserUnitFactor();
  TPagePreview* SideCheckPage() const;
  // The item in the sizing frame, or null.
  QObject* FramedItem() const;
  // Drags over the document or a page: the browser's grid, or files.
  bool AcceptDrag(QDropEvent* Event);

  int FPrinterScaling = 1;
  bool FLockWindowsDuringBulkAdd = false;
  bool FForceRepaintAfterAdd = false;
  bool FScrollBusy = false;
  bool FLayoutMenuBuilt = false;
  std::unique_ptr<TPrintImageHandler> FImageOutput;
  TArraySettings FSizes;
  TArraySettings FLayouts;
  TCameraSettings* FCameraSettings = nullptr;  // the owner's; outlives the frame
  std::unique_ptr<TCameraImport> FCameraImport;
  std::unique_ptr<TScanner> FScanner;
};

// The program's one editor, made on first use.
TfrmPreview* frmPreview();
// Frees the editor (program end, tests).
void FreePreview();
