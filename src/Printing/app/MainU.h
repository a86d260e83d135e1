#pragma once

// The main window: the browser pane on the left and the document editor on
// the right, the menu bar and toolbars over their actions, the status bar
// with progress and Stop, the recently used documents, opening and saving,
// commands from the desktop and from a second start, and the help.
//
// Everything runs on the GUI thread.

#include "Printing/app/OptionsTargetU.h"
#include "Printing/app/SingleInstanceU.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QSplitter;
class QToolBar;
class TCameraSettings;
class TFormSize;
class TfrmBrowser;
class TfrmPreview;
class TShellCommandInterface;

class TfrmMain : public QMainWindow, public TOptionsTarget {
  Q_OBJECT

public:
  static constexpr int MaxRecentFiles = 4;
  static constexpr int BrowserDefaultWidth = 273;

  // Args: the program's command-line arguments (without its name); they
  // are processed once the window is made. AInstance: the program's claim
  // to serve later starts when the program entry took it already; else the
  // window makes its own. When another program serves (or has claimed to),
  // the arguments go to it instead and the window is HandedOver.
  explicit TfrmMain(const QStringList& Args = QStringList(), QWidget* AParent = nullptr,
                    std::unique_ptr<TSingleInstance> AInstance = nullptr);
  ~TfrmMain() override;

  // --- Parts of the window ------------------------------------------------------
  QMenuBar* tbrMenu = nullptr;
  QToolBar *tbrPrinting = nullptr, *tbrPage = nullptr, *tbrBrowser = nullptr, *tbrDrives = nullptr,
           *tbarItems = nullptr;
  QWidget *pnlBrowser = nullptr, *pnlPreview = nullptr;
  QSplitter* Splitter1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  QLabel *lblStatus1 = nullptr, *lblStatus2 = nullptr;
  QWidget* pnlStatus3 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QMenu *mnuFile = nullptr, *mnuEdit = nullptr, *mnuInsert = nullptr, *mnuView = nullptr, *mnuBrowser = nullptr,
        *mnuItems = nullptr, *mnuPage = nullptr, *mnuWizards = nullptr, *mnuHelp = nullptr;
  QMenu* mnuToolbars = nullptr;
  QMenu* mnuFileDisplayType = nullptr;
  QAction *FileOpen1 = nullptr, *actSave = nullptr, *FileSaveAs1 = nullptr, *FileExit1 = nullptr, *actOptions = nullptr,
          *actBrowserVisible = nullptr, *actToolbars = nullptr;
  QAction *actHelpContents = nullptr, *actQuickstart = nullptr, *actTutorials = nullptr, *actAbout = nullptr,
          *actStop = nullptr;
  TFormSize* FormSize1 = nullptr;

  TfrmPreview* Preview() const { return FPreview; }
  TfrmBrowser* Browser() const { return FBrowser; }
  TShellCommandInterface* ShellCommands() const { return FShell; }
  TSingleInstance* SingleInstance() const { return FSingleInstance.get(); }
  // True when another program took this start's arguments: the window is
  // not shown, writes no settings, and the program ends with 0.
  bool HandedOver() const { return FHandedOver; }

  // --- Documents ------------------------------------------------------------------
  // By extension: a ".lst" picture list (deleted afterwards), a ".tavora"
  // document, else a picture added to the document.
  void OpenOrAdd(const QString& FileName);
  void OpenDocument(const QString& FileName);
  void SaveDocument(const QString& FileName);
  const QString& DocumentName() const { return FDocumentName; }
  void SetDocumentName(const QString& Value);
  // The recently used documents, newest first (at most four).
  const QStringList& RecentFiles() const { return FRecentFiles; }
  void AddRecentFile(const QString& FileName);
  // File names from the desktop wait here until the queue is drained, 500
  // ms after the last one came.
  QStringList ShellQueue() const { return FShellQueue ? *FShellQueue : QStringList(); }
  void QueueShellFile(const QString& FileName);
  void DrainShellQueue();

  // --- Status -----------------------------------------------------------------------
  // The status event of the panes: text in the second panel, progress in
  // the third, Stop enabled while an operation runs. Raises the silent
  // abort when Stop was pressed.
  void StatusHandler(QObject* Sender, const QString& AStatus, float AProgress);
  void SetStatusText(const QString& Text);  // the first panel
  bool StopRequested() const { return FStopRequested; }

  // --- Views -------------------------------------------------------------------------
  bool BrowserVisible() const;
  void SetBrowserVisible(bool Value);
  bool ShowAdvanced() const override { return FShowAdvanced; }
  void SetShowAdvanced(bool Value) override;

  // --- Help ---------------------------------------------------------------------------
  void ShowHelp(int HelpContext) override;
  void ShowHelpContents();

  // --- TOptionsTarget -----------------------------------------------------------------
  TPrintPreview* PrintPreview() override;
  void BuildSizeMenus() override;
  void BuildLayoutMenu() override;
  bool UseWinscale() const override;
  void SetUseWinscale(bool Value) override;
  int PrinterScaling() const override;
  void SetPrinterScaling(int Value) override;
  bool UseCanvasDraw() const override;
  void SetUseCanvasDraw(bool Value) override;
  bool UseDDB() const override;
  void SetUseDDB(bool Value) override;
  bool PrintSeparatePages() const override;
  void SetPrintSeparatePages(bool Value) override;
  void SavePrinterOutputSettings() override;
  bool AutoRotateImages() const override;
  void SetAutoRotateImages(bool Value) override;
  bool LockWindowsDuringBulkAdd() const override;
  void SetLockWindowsDuringBulkAdd(bool Value) override;
  bool ForceRepaintAfterAdd() const override;
  void SetForceRepaintAfterAdd(bool Value) override;
  TCameraSettings& CameraSettings() override { return *FCameraSettings; }
  void AddShellAssociation(bool Force) override;
  void RemoveShellAssociation() override;
  bool BrowserLayoutVertical() const override;
  void SetBrowserLayoutVertical(bool Value) override;
  qint64 BrowserMaxFileSize() const override;
  void SetBrowserMaxFileSize(qint64 Value) override;
  void ReloadFavorites() override;

  // Runs the start-up step (the start-up dialog when there were no
  // arguments); done 100 ms after the first show.
  void StartUp();
  // The splash screen is shown while the window is made (program entry).
  static bool UseSplash;
  // The program's own window: closing it ends the program, whatever other
  // window (help, a tip, a pop-up) is still open.
  static bool EndsProgram;
  // The window's title from the document's name.
  void UpdateCaption();
  // The socket the window serves for later starts; empty: the user's
  // default (tests give their own).
  static QString InstanceServerName;

protected:
  void closeEvent(QCloseEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  // A command's hint goes to the second panel of the status bar, in its
  // width, and the operation's text comes back when the hint goes.
  bool event(QEvent* Event) override;

private:
  QAction* NewAction(const QString& Name, const QString& Caption, const QString& Shortcut = QString());
  void CreateActions();
  void CreateLayout();
  void CreateMenus();
  void CreateToolbars();
  void Initialise();
  void BuildToolbarsMenu();
  void LoadRecentFiles();
  void SaveRecentFiles();
  void UpdateRecentMenu();
  void FileOpen();
  void FileSave();
  void FileSaveAs();
  void SetStopEnabled(bool Value);
  bool PreviewActive() const;
  void WriteSettings();

  TfrmPreview* FPreview = nullptr;
  TfrmBrowser* FBrowser = nullptr;
  TShellCommandInterface* FShell = nullptr;
  std::unique_ptr<TSingleInstance> FSingleInstance;
  std::unique_ptr<TCameraSettings> FCameraSettings;
  QString FDocumentName;
  QString FOperationText;  // what the second status panel says when no hint is shown
  std::unique_ptr<QStringList> FShellQueue;
  QStringList FRecentFiles;
  QList<QAction*> FRecentActions;
  QAction* FRecentSeparator = nullptr;
  QStringList FArgs;
  bool FShowAdvanced = true;
  bool FStopRequested = false;
  bool FFirstShow = true;
  bool FSettingsWritten = false;
  bool FHandedOver = false;
};

// The program's main window while it lives.
extern TfrmMain* frmMain;

// The start of the program once the settings module exists: the splash
// screen while the main window is made with the command-line arguments
// (without the program's name) and the claim to serve (see TfrmMain), then
// the window shown unless it handed its arguments over.
std::unique_ptr<TfrmMain> StartMainWindow(const QStringList& Args,
                                          std::unique_ptr<TSingleInstance> AInstance = nullptr);
// The program: a start while another serves (or is starting) hands its
// files to that one and ends with 0; else the settings module,
// StartMainWindow and the message loop. Answers the exit code.
int RunTavora(int argc, char** argv);
