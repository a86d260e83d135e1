#include "Printing/app/MainU.h"

#include "Printing/acquire/CameraU.h"
#include "Printing/app/BaseU.h"
#include "Printing/app/FormSizeU.h"
#include "Printing/app/HelpU.h"
#include "Printing/app/IconsU.h"
#include "Printing/app/Opening.h"
#include "Printing/app/OptionsDlgU.h"
#include "Printing/app/Preview.h"
#include "Printing/app/RecoveryU.h"
#include "Printing/app/ShellCommandsU.h"
#include "Printing/app/SingleInstanceU.h"
#include "Printing/app/SplashU.h"
#include "Printing/app/TipsU.h"
#include "Printing/app/modSharedU.h"
#include "Printing/browser/BrowserU.h"
#include "Printing/document/PrintPreviewU.h"
#include "Printing/editing/vexUndoRedo.h"
#include "Printing/wizards/Wizards.h"
#include "components/vexDelayU.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/WindowSystem.h"

#include <QAction>
#include <algorithm>
#include <limits>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTextStream>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

TfrmMain* frmMain = nullptr;
bool TfrmMain::UseSplash = false;
bool TfrmMain::EndsProgram = false;
QString TfrmMain::InstanceServerName;
QString TfrmMain::RecoveryFolder;

namespace {

const QString kMainSection = QStringLiteral("frmMain");
const QString kDefaultSection = QStringLiteral("Default");
const QString kRecentSection = QStringLiteral("MRU Files");
const QString kDrainQueue = QStringLiteral("TfrmMain.DrainShellQueue");
const QString kRecoveryQuestion =
    QStringLiteral("Tavora did not close properly. Recover the document you were working on?");

TIniFile& Ini() { return UserSettingsFile(); }

void splash(int Percent) {
  if (TfrmMain::UseSplash) ShowSplash(Percent);
}

QString fullPath(const QString& FileName) { return QFileInfo(FileName).absoluteFilePath(); }

bool sameFile(const QString& A, const QString& B) { return fullPath(A) == fullPath(B); }

}  // namespace

// --- Creation ------------------------------------------------------------------------

TfrmMain::TfrmMain(const QStringList& Args, QWidget* AParent, std::unique_ptr<TSingleInstance> AInstance)
    : QMainWindow(AParent), FSingleInstance(std::move(AInstance)), FArgs(Args) {
  setObjectName(QStringLiteral("frmMain"));
  frmMain = this;
  // One program serves the user's later starts. When another one has
  // claimed that (it started at the same moment), it takes this start's
  // files, and this window is left unmade: it is not shown and touches no
  // settings.
  if (FSingleInstance)
    FSingleInstance->setParent(this);
  else
    FSingleInstance = std::make_unique<TSingleInstance>(this, InstanceServerName);
  const TSingleInstance::TStart start = FSingleInstance->ClaimOrHandOver(
      TShellCommandInterface::MacroLinesFromArguments(FArgs, QDir::currentPath()));
  if (start == TSingleInstance::siHandedOver) {
    FHandedOver = true;
    return;
  }
  FShowAdvanced = true;
  // Numbers are written with "." whatever the user's language.
  QLocale::setDefault(QLocale::c());
  FormSize1 = new TFormSize(this);
  FormSize1->setObjectName(QStringLiteral("FormSize1"));
  FormSize1->SetSaveName(QStringLiteral(".\\Tavora.INI"));
  FormSize1->SetSaveKey(kMainSection);

  // The size a first start opens with; the stored geometry wins.
  // It fits the screen's free area with room for the window manager's
  // frame, in the middle of it (the frame is fitted exactly once shown).
  {
    QSize size(1100, 760);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect area = screen->availableGeometry();
      size = size.boundedTo(area.size() - QSize(16, 48));
      QRect r(QPoint(), size);
      r.moveCenter(area.center());
      setGeometry(r);
    } else {
      resize(size);
    }
  }
  // The first start writes many defaults back: they reach the disk together,
  // once the window is up (the settings file holds its writes back).
  FCameraSettings = std::make_unique<TCameraSettings>(Ini());
  CreateActions();
  CreateLayout();
  Initialise();

  // The document is kept for recovery a few seconds after each change.
  FRecovery = std::make_unique<TDocumentRecovery>(*FPreview->PrintPreview, nullptr, RecoveryFolder);
  FRecovery->OnWriteError = [this](const QString& Message) { lblStatus2->setText(Message); };
  FPreview->OnDocumentChanged = [this](QObject*) { FRecovery->DocumentChanged(); };
  // A signal that ends the program (the session ends) is no clean end:
  // the file stays, with the changes of the last seconds in it.
  CallOnTerminationSignal(this, [this] {
    if (FRecovery && FRecovery->Pending()) FRecovery->SaveNow();
    if (FRecovery) FRecovery->Flush();
  });

  FShell = new TShellCommandInterface(this);
  FShell->setObjectName(QStringLiteral("Tavora"));
  FShell->AutoProcessCommandLine = false;
  AddPictureAssociations(*FShell, PreviewFolderMasks, Product::Title());
  const auto queue = [this](const QString& FileName, const QString&) {
    if (!FileName.isEmpty()) QueueShellFile(FileName);
  };
  FShell->OnCmdOpenFile = queue;
  FShell->OnCmdPrintFile = queue;
  FShell->OnCmdNewFile = queue;
  FShell->OnCmdPrintFileTo = queue;
  FShell->OnCmdCustom = [this](const QString&, const QString& FileName, const QString&) {
    if (!FileName.isEmpty()) QueueShellFile(FileName);
  };
  // Later starts are served once their messages can be taken.
  FSingleInstance->OnMessage = [this](QObject*, const QStringList& Lines) {
    FShell->ExecuteMacro(Lines);
    raise();
    activateWindow();
  };
  // Later starts are served, and the command line is processed, once the
  // window is shown (CompleteStartUp); until then later starts offer their
  // lines again.
  FServe = start == TSingleInstance::siClaimed;
}

TfrmMain::~TfrmMain() {
  SharedTimer()->Cancel(kDrainQueue);
  // A clean end: the recovery file goes (before the document it keeps).
  if (FPreview) FPreview->OnDocumentChanged = nullptr;
  FRecovery.reset();
  try {
    WriteSettings();
  } catch (...) {
  }
  if (FPreview) {
    // The editor outlives no window of ours; it is the program's own.
    FPreview->setParent(nullptr);
    FreePreview();
    FPreview = nullptr;
  }
  if (frmMain == this) frmMain = nullptr;
}

QAction* TfrmMain::NewAction(const QString& Name, const QString& Caption, const QString& Shortcut) {
  return NewFormAction(this, Name, Caption, Shortcut, 0, Qt::WindowShortcut);
}

void TfrmMain::CreateActions() {
  FileOpen1 = NewAction(QStringLiteral("FileOpen1"), QStringLiteral("&Open..."), QStringLiteral("Ctrl+O"));
  actSave = NewAction(QStringLiteral("actSave"), QStringLiteral("&Save"), QStringLiteral("Ctrl+S"));
  FileSaveAs1 = NewAction(QStringLiteral("FileSaveAs1"), QStringLiteral("Save &As..."));
  FileExit1 = NewAction(QStringLiteral("FileExit1"), QStringLiteral("E&xit"), QStringLiteral("Alt+F4"));
  // Also the desktop's own key for quitting a program.
  FileExit1->setShortcuts({QKeySequence(QStringLiteral("Alt+F4")), QKeySequence(QStringLiteral("Ctrl+Q"))});
  actOptions = NewAction(QStringLiteral("actOptions"), QStringLiteral("&Options"), QStringLiteral("Ctrl+Alt+O"));
  actBrowserVisible =
      NewAction(QStringLiteral("actBrowserVisible"), QStringLiteral("View &Browser"), QStringLiteral("Ctrl+Alt+B"));
  actBrowserVisible->setCheckable(true);
  actToolbars = NewAction(QStringLiteral("actToolbars"), QStringLiteral("View &Toolbars"));
  actHelpContents = NewAction(QStringLiteral("actHelpContents"), QStringLiteral("&Contents"));
  actQuickstart = NewAction(QStringLiteral("actQuickstart"), QStringLiteral("&Quickstart"));
  actTutorials = NewAction(QStringLiteral("actTutorials"), QStringLiteral("Tutorials"));
  actAbout = NewAction(QStringLiteral("actAbout"), QStringLiteral("&About"));
  actStop = NewAction(QStringLiteral("actStop"), QStringLiteral("Stop"));
  actStop->setEnabled(false);
  // Esc reaches Stop wherever the focus is, also while an operation runs.
  actStop->setShortcutContext(Qt::ApplicationShortcut);

  OnTriggered(FileOpen1, this, [this] { FileOpen(); });
  OnTriggered(actSave, this, [this] { FileSave(); });
  OnTriggered(FileSaveAs1, this, [this] { FileSaveAs(); });
  OnTriggered(FileExit1, this, [this] { close(); });
  OnTriggered(actOptions, this, [this] { ShowOptions(*this); });
  OnTriggered(actBrowserVisible, this, [this] { SetBrowserVisible(!BrowserVisible()); });
  OnTriggered(actHelpContents, this, [this] { ShowHelpContents(); });
  OnTriggered(actQuickstart, this, [this] { ShowHelp(14); });
  OnTriggered(actTutorials, this, [this] { ShowHelp(31); });
  OnTriggered(actAbout, this, [this] { ShowAbout(this); });
  connect(actStop, &QAction::triggered, this, [this] { FStopRequested = true; });
  connect(actStop, &QAction::enabledChanged, this, [this] { FStopRequested = false; });
}

void TfrmMain::CreateLayout() {
  tbrMenu = menuBar();
  tbrMenu->setObjectName(QStringLiteral("tbrMenu"));

  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setChildrenCollapsible(false);
  pnlBrowser = new QWidget(Splitter1);
  pnlBrowser->setObjectName(QStringLiteral("pnlBrowser"));
  auto* browserLayout = new QVBoxLayout(pnlBrowser);
  browserLayout->setContentsMargins(0, 0, 0, 0);
  browserLayout->setSpacing(0);
  pnlPreview = new QWidget(Splitter1);
  pnlPreview->setObjectName(QStringLiteral("pnlPreview"));
  auto* previewLayout = new QVBoxLayout(pnlPreview);
  previewLayout->setContentsMargins(0, 0, 0, 0);
  previewLayout->setSpacing(0);
  Splitter1->addWidget(pnlBrowser);
  Splitter1->addWidget(pnlPreview);
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({BrowserDefaultWidth, 1000});
  setCentralWidget(Splitter1);

  StatusBar1 = statusBar();
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  lblStatus1 = new QLabel(StatusBar1);
  lblStatus1->setObjectName(QStringLiteral("lblStatus1"));
  lblStatus1->setFixedWidth(200);
  lblStatus2 = new QLabel(StatusBar1);
  lblStatus2->setObjectName(QStringLiteral("lblStatus2"));
  lblStatus2->setMinimumWidth(300);
  pnlStatus3 = new QWidget(StatusBar1);
  pnlStatus3->setObjectName(QStringLiteral("pnlStatus3"));
  pnlStatus3->setFixedWidth(50);
  auto* status3 = new QVBoxLayout(pnlStatus3);
  status3->setContentsMargins(1, 2, 1, 2);
  ProgressBar1 = new QProgressBar(pnlStatus3);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->hide();
  status3->addWidget(ProgressBar1);
  StatusBar1->addWidget(lblStatus1);
  StatusBar1->addWidget(lblStatus2, 1);
  StatusBar1->addPermanentWidget(pnlStatus3);
}

void TfrmMain::Initialise() {
  // 1. The camera keys were read by the camera settings.
  FCameraSettings->OnHasTwainChange = [this](QObject*, bool HasTwain) {
    if (FPreview) FPreview->actTWAIN->setEnabled(HasTwain);
  };
  FCameraSettings->OnDefineCamera = [this](QObject*) { ShowOptions(*this, QStringLiteral("CAMERA")); };
  FCameraSettings->OnChoosePictures = [](QObject*, const QString& InitialPath) {
    return modShared->ChoosePictures(InitialPath);
  };
  FCameraSettings->OnChoosePicture = [](QObject*, const QString& InitialPath) {
    return modShared->ChoosePicture(InitialPath);
  };
  splash(15);
  // 3. The browser pane on the left.
  FBrowser = new TfrmBrowser(pnlBrowser);
  FBrowser->setObjectName(QStringLiteral("frmBrowser"));
  pnlBrowser->layout()->addWidget(FBrowser);
  FBrowser->OnStatus = [this](QObject* Sender, const QString& S, float P) { StatusHandler(Sender, S, P); };
  FBrowser->OnShowOptions = [this](QObject*, const QString& Page) { ShowOptions(*this, Page); };
  FBrowser->SetCameraSettings(FCameraSettings.get());
  FBrowser->show();
  FBrowser->AfterEmbed();
  splash(70);
  // 4. The editor on the right.
  FPreview = frmPreview();
  FPreview->setParent(pnlPreview);
  FPreview->setWindowFlags(Qt::Widget);
  tbarItems = new QToolBar(QStringLiteral("Items"), pnlPreview);
  tbarItems->setObjectName(QStringLiteral("tbarItems"));
  pnlPreview->layout()->addWidget(tbarItems);
  pnlPreview->layout()->addWidget(FPreview);
  FPreview->OnStatus = [this](QObject* Sender, const QString& S, float P) { StatusHandler(Sender, S, P); };
  FPreview->OnPageStatus = [this](QObject*, const QString& Text) { SetStatusText(Text); };
  FPreview->OnDocumentFileName = [this](QObject*, const QString& Name) {
    SetDocumentName(Name);
    // A document opened or a new one: what was kept for recovery is no
    // longer the document.
    if (FRecovery) FRecovery->Discard();
  };
  FPreview->OnActivate = [this](QObject*) { FPreview->PrintPreview->setFocus(); };
  FPreview->OnRepaintMain = [this](QObject*) { update(); };
  FPreview->OnHelp = [this](int Context) { ShowHelp(Context); };
  FPreview->SetCameraSettings(FCameraSettings.get());
  FPreview->show();
  FPreview->AfterEmbed();
  FBrowser->SetPreview(FPreview);
  splash(80);

  tbrBrowser = new QToolBar(QStringLiteral("Browser"), pnlBrowser);
  tbrBrowser->setObjectName(QStringLiteral("tbrBrowser"));
  tbrDrives = new QToolBar(QStringLiteral("Drives"), pnlBrowser);
  tbrDrives->setObjectName(QStringLiteral("tbrDrives"));
  tbrDrives->hide();
  static_cast<QVBoxLayout*>(pnlBrowser->layout())->insertWidget(0, tbrBrowser);
  static_cast<QVBoxLayout*>(pnlBrowser->layout())->insertWidget(1, tbrDrives);

  // Icons for every command shown, from the desktop's theme where it has
  // one, else our own; given before the commands are put in the menus and
  // toolbars, which then need not be laid out again for them.
  AssignActionIcons(this);
  AssignActionIcons(FPreview);
  AssignActionIcons(FBrowser);

  CreateMenus();
  CreateToolbars();

  // 6. Title and caption.
  QGuiApplication::setApplicationDisplayName(Product::Title());
  UpdateCaption();
  TIniFile& ini = Ini();
  // 7. The browser's width.
  const int width = ini.ReadInteger(kMainSection, QStringLiteral("BrowserWidth"), -1);
  if (width > 0) Splitter1->setSizes({width, std::max(1000, this->width() - width)});
  // 8. Toolbars where the user left them.
  LoadToolbarPositions(this, ini);
  // 9. The recently used documents.
  LoadRecentFiles();
  // 10. The Toolbars submenu.
  BuildToolbarsMenu();
  // 12. Advanced commands (as stored: nothing to write back); 13. the
  // browser.
  bool advanced = false;
  try {
    advanced = ini.ReadBool(kMainSection, QStringLiteral("Show Advanced"), false);
  } catch (const Exception&) {
  }
  FShowAdvanced = advanced;
  SetShowAdvanced(advanced);
  try {
    SetBrowserVisible(ini.ReadBool(kDefaultSection, QStringLiteral("BrowserVisible"), true));
  } catch (const Exception&) {
    SetBrowserVisible(true);
  }
  // 14. Esc stops.
  actStop->setShortcut(QKeySequence(Qt::Key_Escape));

  InstallHelpHandlers();

  qApp->installEventFilter(this);
  // The document takes its pages' measures from the printer once the window
  // is on the screen (CompleteStartUp).
}

void TfrmMain::setVisible(bool Visible) {
  QMainWindow::setVisible(Visible);
  if (Visible) CompleteStartUp();
}

// What the window needs only once it is on the screen, done right after it
// first is: the printer's connection and the document's page measures taken
// from it, the window's icon (drawn for the window system in several
// sizes), serving later starts, the command line and the image lists. The
// document repaints while it arranges its pages, which lets timers fire:
// the ones that act on the document (the shell queue, the start-up step)
// are started after it.
void TfrmMain::CompleteStartUp() {
  if (FStartUpCompleted || FHandedOver) return;
  FStartUpCompleted = true;
  FPreview->PrintPreview->Loaded();
  setWindowIcon(QIcon::fromTheme(QStringLiteral("tavora"), QIcon(QStringLiteral(":/icons/tavora.svg"))));
  // A socket that cannot be made here (Serve lets the claim go then) leaves
  // this program, and every later start, on its own.
  if (FServe) FSingleInstance->Serve();
  FShell->ProcessCommandLine(FArgs);
  // The shared image lists, which nothing on the screen draws from.
  if (modShared) FillImageLists(modShared->imagesSmall, modShared->imagesLarge);
  QPointer<TfrmMain> self(this);
  QTimer::singleShot(100, this, [self] {
    if (!self) return;
    // The window manager has framed the window by now.
    self->FormSize1->FitToScreen();
    CallGuarded([&] { self->StartUp(); });
  });
}

void TfrmMain::CreateMenus() {
  TfrmPreview* e = FPreview;
  mnuFile = tbrMenu->addMenu(QStringLiteral("&File"));
  mnuFile->setObjectName(QStringLiteral("mnuFile"));
  mnuFile->addActions({e->actNew, FileOpen1, actSave, FileSaveAs1});
  mnuFile->addSeparator();
  mnuFile->addActions({e->actPrintSetup, e->actPrint});
  mnuFile->addSeparator();
  mnuFile->addAction(FileExit1);
  FRecentSeparator = mnuFile->addSeparator();

  mnuEdit = tbrMenu->addMenu(QStringLiteral("&Edit"));
  mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
  mnuEdit->addActions({e->actUndo, e->actRedo});
  mnuEdit->addSeparator();
  mnuEdit->addActions({e->actSelectNone, e->actSelectInvert, e->actSelectVisibleItems, e->actSelectAll});
  mnuEdit->addSeparator();
  mnuEdit->addActions({e->actPageSelectNone, e->actPageSelectInvert, e->actPageSelectVisible, e->actPageSelectAll});

  mnuInsert = tbrMenu->addMenu(QStringLiteral("&Insert"));
  mnuInsert->setObjectName(QStringLiteral("mnuInsert"));
  mnuInsert->addActions({e->actAdd, e->actTWAIN, e->actAddTextItem});

  mnuView = tbrMenu->addMenu(QStringLiteral("&View"));
  mnuView->setObjectName(QStringLiteral("mnuView"));
  mnuView->addAction(actBrowserVisible);
  mnuFileDisplayType = FBrowser->mnuFileDisplayType;
  mnuFileDisplayType->setTitle(QStringLiteral("File Display Type"));
  mnuView->addMenu(mnuFileDisplayType);
  mnuView->addAction(e->actShowLayout);
  mnuToolbars = new QMenu(QStringLiteral("Toolbars"), this);
  mnuToolbars->setObjectName(QStringLiteral("mnuToolbars"));
  actToolbars->setMenu(mnuToolbars);
  mnuView->addAction(actToolbars);
  mnuView->addSeparator();
  mnuView->addActions({actOptions, e->actStatistics});

  mnuBrowser = tbrMenu->addMenu(QStringLiteral("&Browser"));
  mnuBrowser->setObjectName(QStringLiteral("mnuBrowser"));
  TfrmBrowser* b = FBrowser;
  mnuBrowser->addActions({b->actCamera, b->actCameraThumbs});
  mnuBrowser->addSeparator();
  mnuBrowser->addActions({b->actPrintImage, b->actPrintImageWithText, b->actAddAllImages, b->actAddAllImagesText});
  mnuBrowser->addSeparator();
  mnuBrowser->addActions({b->actAddFavorites, b->actDeleteFavorites});
  b->mnuFavorites->setTitle(QStringLiteral("Favorites"));
  mnuBrowser->addMenu(b->mnuFavorites);

  mnuItems = tbrMenu->addMenu(QStringLiteral("Ite&ms"));
  mnuItems->setObjectName(QStringLiteral("mnuItems"));
  mnuItems->addActions({e->actAttachText, e->actEditText});
  mnuItems->addSeparator();
  mnuItems->addActions({e->actRotateLeft, e->actRotate180, e->actRotateRight});
  mnuItems->addSeparator();
  mnuItems->addActions({e->actCentreHorz, e->actCentreVert, e->actCentrePage});
  mnuItems->addSeparator();
  mnuItems->addActions({e->actFitWidth, e->actFitHeight, e->actFitPage});
  QAction* fitToSize = mnuItems->addMenu(e->tsubFitToSize);
  fitToSize->setText(QStringLiteral("Fit to &Size"));
  mnuItems->addSeparator();
  mnuItems->addAction(e->actRemove);

  mnuPage = tbrMenu->addMenu(QStringLiteral("&Page"));
  mnuPage->setObjectName(QStringLiteral("mnuPage"));
  mnuPage->addActions({e->actLandscape, e->actPortrait});
  mnuPage->addSeparator();
  mnuPage->addActions({e->actSingleSheet, e->actMultipleSheets});
  mnuPage->addSeparator();
  mnuPage->addActions({e->actManualLayout, e->actAutoDummy, e->actThumbLayout});
  mnuPage->addAction(e->actSaveLayout);
  mnuPage->addSeparator();
  mnuPage->addActions({e->actShowOnePage, e->actShowPages});
  mnuPage->addSeparator();
  mnuPage->addActions({e->actMoveToSelected, e->actPageFirst, e->actPrevPage, e->actNextPage, e->actPageLast});
  mnuPage->addSeparator();
  mnuPage->addAction(e->actRemovePages);
  connect(mnuPage, &QMenu::aboutToShow, this, [this] { CallGuarded([&] { FPreview->UpdateLayoutChecks(); }); });

  mnuWizards = e->tbiWizards;
  tbrMenu->addMenu(mnuWizards);

  mnuHelp = tbrMenu->addMenu(QStringLiteral("&Help"));
  mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
  mnuHelp->addAction(actHelpContents);
  mnuHelp->addSeparator();
  mnuHelp->addActions({actQuickstart, actTutorials});
  mnuHelp->addSeparator();
  mnuHelp->addAction(actAbout);
}

void TfrmMain::CreateToolbars() {
  TfrmPreview* e = FPreview;
  tbrPrinting = addToolBar(QStringLiteral("Printing"));
  tbrPrinting->setObjectName(QStringLiteral("tbrPrinting"));
  tbrPrinting->addActions({e->actLandscape, e->actPortrait, e->actShowOnePage, e->actShowPagesPopup, e->actRemovePages,
                           e->actPrevPage, e->actNextPage, e->actPrintSetup, e->actPrint});
  tbrPage = addToolBar(QStringLiteral("Page"));
  tbrPage->setObjectName(QStringLiteral("tbrPage"));
  tbrPage->addActions({e->actUndo, e->actRedo, e->actManualLayout, e->actAutoDummy, e->actThumbLayout, e->actAdd,
                       e->actAddTextItem, e->actTWAIN, e->actSingleSheet, e->actMultipleSheetsPopup, e->actSelectAll,
                       actStop});
  tbarItems->addActions({e->actAttachText, e->actEditText, e->actRotateLeft, e->actRotate180, e->actRotateRight,
                         e->actCentreHorz, e->actCentreVert, e->actCentrePage, e->actFitWidth, e->actFitHeight,
                         e->actFitPage, e->actRemove});
  TfrmBrowser* b = FBrowser;
  QAction* favourites = b->mnuFavorites->menuAction();
  tbrBrowser->addAction(favourites);
  tbrBrowser->addActions({b->actPrintImage, b->actPrintImageWithText, b->actAddAllImages, b->actAddAllImagesText,
                          b->actCamera, b->actCameraThumbs});
  for (QAction* drive : b->actDrive) tbrDrives->addAction(drive);
  // The drive buttons are filled when the toolbar is first shown.
  connect(tbrDrives, &QToolBar::visibilityChanged, this, [this](bool Visible) {
    if (Visible) CallGuarded([&] { FBrowser->InitialiseDrives(false); });
  });
  for (QToolBar* bar : {tbrPrinting, tbrPage, tbarItems, tbrBrowser, tbrDrives}) bar->setIconSize(QSize(16, 16));
}

void TfrmMain::BuildToolbarsMenu() {
  mnuToolbars->clear();
  for (QToolBar* bar : {tbrPrinting, tbrPage, tbrBrowser, tbrDrives, tbarItems}) {
    QAction* item = mnuToolbars->addAction(bar->windowTitle());
    item->setObjectName(QStringLiteral("mnu") + bar->objectName());
    item->setCheckable(true);
    item->setChecked(!bar->isHidden());
    connect(item, &QAction::triggered, bar, [bar, item](bool Checked) {
      bar->setVisible(Checked);
      item->setChecked(Checked);
    });
  }
}

void TfrmMain::WriteSettings() {
  if (FSettingsWritten || FHandedOver || !modShared) return;
  FSettingsWritten = true;
  TIniFile& ini = Ini();
  SaveToolbarPositions(this, ini);
  ini.WriteInteger(kMainSection, QStringLiteral("BrowserWidth"), pnlBrowser->width());
  ini.WriteBool(kDefaultSection, QStringLiteral("BrowserVisible"), BrowserVisible());
}

// --- Documents ---------------------------------------------------------------------------

void TfrmMain::SetDocumentName(const QString& Value) {
  FDocumentName = Value;
  UpdateCaption();
}

// The window names the document ("holiday.tavora - Tavora"); the title ends
// with the program's name, so the window system adds it no second time.
void TfrmMain::UpdateCaption() {
  const QString name = FDocumentName.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(FDocumentName).fileName();
  setWindowTitle(QStringLiteral("%1 - %2").arg(name, Product::Title()));
}

QStringList PictureListNames(const QString& FileName, QStringList* Missing) {
  QFile list(FileName);
  if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QTextStream in(&list);
  QStringList names;
  while (!in.atEnd()) {
    QString line = in.readLine();
    const auto hash = line.indexOf(QLatin1Char('#'));
    if (hash >= 0) line.truncate(hash);
    line = line.trimmed();
    if (line.isEmpty()) continue;
    if (QFileInfo(line).isFile())
      names << line;
    else if (Missing)
      *Missing << line;
  }
  return names;
}

void TfrmMain::OpenOrAdd(const QString& FileName) {
  const QString ext = QFileInfo(FileName).suffix().toLower();
  if (ext == QLatin1String("lst") && QFileInfo(FileName).isFile()) {
    // A list of pictures, one per line; "#" starts a comment. The list is
    // a hand-over file: it goes once read, also when reading failed.
    const auto removeList = qScopeGuard([&] { QFile::remove(FileName); });
    for (const QString& name : PictureListNames(FileName)) FPreview->AddFile(name, 0);
    return;
  }
  if (ext == QLatin1String("tavora") && QFileInfo(FileName).isFile()) {
    // From the desktop or a second start as from File > Open: unsaved work
    // is not replaced without asking.
    if (FPreview->CanDiscard()) OpenDocument(FileName);
    return;
  }
  FPreview->AddFile(FileName, 0);
}

void TfrmMain::OpenDocument(const QString& FileName) {
  // The document names itself once loaded: compare with the name before.
  const QString previous = FDocumentName;
  try {
    TWaitCursor wait;
    FPreview->PrintPreview->LoadFromFile(FileName);
  } catch (...) {
    // The document that was open is back as it was; so are its frame and
    // the layout checks.
    FPreview->UpdateResizer();
    FPreview->UpdateLayoutChecks();
    throw;
  }
  if (previous.isEmpty() || !sameFile(FileName, previous)) {
    SetDocumentName(FileName);
    AddRecentFile(FileName);
    SaveRecentFiles();
  }
}

void TfrmMain::SaveDocument(const QString& FileName) {
  {
    TWaitCursor wait;
    FPreview->PrintPreview->SaveToFile(FileName, false);
  }
  // The document is in its file: nothing is left to recover.
  if (FRecovery) FRecovery->Discard();
  if (FDocumentName.isEmpty() || !sameFile(FileName, FDocumentName)) {
    SetDocumentName(FileName);
    AddRecentFile(FileName);
    SaveRecentFiles();
  }
}

void TfrmMain::FileOpen() {
  if (!FPreview->CanDiscard()) return;
  const QString name = Dialogs::GetOpenFileName(this, QStringLiteral("Open"), FDocumentName,
                                                QStringLiteral("Print (*.tavora);;All files (*)"));
  if (name.isEmpty()) return;
  OpenDocument(name);
  AddRecentFile(name);
  SaveRecentFiles();
}

void TfrmMain::FileSave() {
  if (FDocumentName.isEmpty()) {
    FileSaveAs();
    return;
  }
  SaveDocument(FDocumentName);
}

void TfrmMain::FileSaveAs() {
  QString start = FDocumentName;
  if (start.isEmpty()) start = QDir::homePath();
  QString name = Dialogs::GetSaveFileName(this, QStringLiteral("Save As"), start,
                                          QStringLiteral("Print files (*.tavora);;All files (*)"));
  if (name.isEmpty()) return;
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".tavora");
  SaveDocument(name);
}

void TfrmMain::AddRecentFile(const QString& FileName) {
  const QString path = fullPath(FileName);
  for (qsizetype i = 0; i < FRecentFiles.size(); ++i) {
    if (sameFile(FRecentFiles.at(i), path)) {
      FRecentFiles.move(i, 0);
      UpdateRecentMenu();
      return;
    }
  }
  FRecentFiles.prepend(path);
  while (FRecentFiles.size() > MaxRecentFiles) FRecentFiles.removeLast();
  UpdateRecentMenu();
}

void TfrmMain::LoadRecentFiles() {
  FRecentFiles.clear();
  TIniFile& ini = Ini();
  for (int i = 1; i <= MaxRecentFiles; ++i) {
    const QString name = ini.ReadString(kRecentSection, QStringLiteral("MRU%1").arg(i), QString());
    if (!name.isEmpty()) FRecentFiles << name;
  }
  UpdateRecentMenu();
}

void TfrmMain::SaveRecentFiles() {
  TIniFile& ini = Ini();
  for (int i = 1; i <= MaxRecentFiles; ++i) {
    const QString key = QStringLiteral("MRU%1").arg(i);
    if (i <= FRecentFiles.size())
      ini.WriteString(kRecentSection, key, FRecentFiles.at(i - 1));
    else if (ini.ValueExists(kRecentSection, key))
      ini.DeleteKey(kRecentSection, key);
  }
}

void TfrmMain::UpdateRecentMenu() {
  qDeleteAll(FRecentActions);
  FRecentActions.clear();
  if (!mnuFile) return;
  for (int i = 0; i < FRecentFiles.size(); ++i) {
    const QString name = FRecentFiles.at(i);
    auto* item = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(name).fileName()), mnuFile);
    item->setObjectName(QStringLiteral("mnuRecent%1").arg(i + 1));
    item->setStatusTip(name);
    item->setToolTip(name);
    connect(item, &QAction::triggered, this, [this, name] {
      CallGuarded([&] {
        if (FPreview->CanDiscard()) OpenDocument(name);
      });
    });
    mnuFile->addAction(item);
    FRecentActions << item;
  }
  if (FRecentSeparator) FRecentSeparator->setVisible(!FRecentFiles.isEmpty());
}

void TfrmMain::QueueShellFile(const QString& FileName) {
  if (!FShellQueue) FShellQueue = std::make_unique<QStringList>();
  FShellQueue->append(FileName);
  QPointer<TfrmMain> self(this);
  DelayedNotifyEx(500, this, doReplaceQueued, kDrainQueue, [self](QObject*) {
    if (self) self->DrainShellQueue();
  });
}

void TfrmMain::DrainShellQueue() {
  // Files that came while a recovered document is offered go into the
  // document the user chose.
  if (FOfferingRecovery) {
    QPointer<TfrmMain> self(this);
    DelayedNotifyEx(500, this, doReplaceQueued, kDrainQueue, [self](QObject*) {
      if (self) self->DrainShellQueue();
    });
    return;
  }
  while (FShellQueue && !FShellQueue->isEmpty()) {
    const QString name = FShellQueue->takeFirst();
    CallGuarded([&] { OpenOrAdd(name); });
  }
}

// --- Status -------------------------------------------------------------------------------

void TfrmMain::SetStatusText(const QString& Text) { lblStatus1->setText(Text); }

void TfrmMain::SetStopEnabled(bool Value) {
  if (actStop->isEnabled() == Value) return;
  actStop->setEnabled(Value);  // clears the request (enabledChanged)
}

bool TfrmMain::event(QEvent* Event) {
  if (Event->type() == QEvent::StatusTip) {
    const QString tip = static_cast<QStatusTipEvent*>(Event)->tip();
    lblStatus2->setText(tip.isEmpty() ? FOperationText : tip);
    return true;
  }
  return QMainWindow::event(Event);
}

void TfrmMain::StatusHandler(QObject* Sender, const QString& AStatus, float AProgress) {
  FOperationText = AProgress > 0 && AProgress < 1 ? AStatus : QString();
  lblStatus2->setText(AStatus);
  if (AProgress > 0) {
    const float progress = std::min(AProgress, 1.0f);
    ProgressBar1->setValue(static_cast<int>(ProgressBar1->maximum() * progress));
    ProgressBar1->show();
  } else {
    ProgressBar1->hide();
  }
  SetStopEnabled(AProgress != 0 && AProgress != 1);
  QCoreApplication::processEvents();
  if (FStopRequested) {
    StatusHandler(Sender, QStringLiteral("Aborted"), 0);
    QApplication::beep();
    throw EAbort();
  }
}

// --- Views ----------------------------------------------------------------------------------

bool TfrmMain::BrowserVisible() const { return !pnlBrowser->isHidden(); }

void TfrmMain::SetBrowserVisible(bool Value) {
  pnlBrowser->setVisible(Value);
  mnuBrowser->menuAction()->setVisible(Value);
  tbrBrowser->setVisible(Value);
  mnuFileDisplayType->menuAction()->setVisible(Value);
  actBrowserVisible->setChecked(Value);
}

void TfrmMain::SetShowAdvanced(bool Value) {
  const bool changed = Value != FShowAdvanced;
  FShowAdvanced = Value;
  SetShowAdvancedActions(this, Value);
  FPreview->SetShowAdvanced(Value);
  FBrowser->SetShowAdvanced(Value);
  if (changed) Ini().WriteBool(kMainSection, QStringLiteral("Show Advanced"), Value);
}

// --- Help -----------------------------------------------------------------------------------

void TfrmMain::ShowHelp(int HelpContext) { ShowHelpTopic(HelpContext); }

void TfrmMain::ShowHelpContents() { ::ShowHelpContents(); }

// --- What the options dialog sets -----------------------------------------------------------

TPrintPreview* TfrmMain::PrintPreview() { return FPreview ? FPreview->PrintPreview : nullptr; }
void TfrmMain::BuildSizeMenus() { FPreview->BuildSizeMenus(); }
void TfrmMain::BuildLayoutMenu() { FPreview->BuildLayoutMenu(); }
bool TfrmMain::UseWinscale() const { return FPreview->UseWinscale(); }
void TfrmMain::SetUseWinscale(bool Value) { FPreview->SetUseWinscale(Value); }
int TfrmMain::PrinterScaling() const { return FPreview->PrinterScaling(); }
void TfrmMain::SetPrinterScaling(int Value) { FPreview->SetPrinterScaling(Value); }
bool TfrmMain::UseCanvasDraw() const { return FPreview->UseCanvasDraw(); }
void TfrmMain::SetUseCanvasDraw(bool Value) { FPreview->SetUseCanvasDraw(Value); }
bool TfrmMain::UseDDB() const { return FPreview->UseDDB(); }
void TfrmMain::SetUseDDB(bool Value) { FPreview->SetUseDDB(Value); }
bool TfrmMain::PrintSeparatePages() const {
  return FPreview->PrintPreview->UserOptions().testFlag(uoPrintSeparatePages);
}
void TfrmMain::SetPrintSeparatePages(bool Value) {
  TUserOptions options = FPreview->PrintPreview->UserOptions();
  options.setFlag(uoPrintSeparatePages, Value);
  FPreview->PrintPreview->SetUserOptions(options);
}
int TfrmMain::LowResolutionWarning() const { return FPreview->LowResolutionWarning(); }
void TfrmMain::SetLowResolutionWarning(int Value) { FPreview->SetLowResolutionWarning(Value); }
void TfrmMain::SavePrinterOutputSettings() { FPreview->SavePrinterOutputSettings(); }
bool TfrmMain::AutoRotateImages() const { return FPreview->AutoRotateImages(); }
void TfrmMain::SetAutoRotateImages(bool Value) { FPreview->SetAutoRotateImages(Value); }
bool TfrmMain::LockWindowsDuringBulkAdd() const { return FPreview->LockWindowsDuringBulkAdd(); }
void TfrmMain::SetLockWindowsDuringBulkAdd(bool Value) { FPreview->SetLockWindowsDuringBulkAdd(Value); }
bool TfrmMain::ForceRepaintAfterAdd() const { return FPreview->ForceRepaintAfterAdd(); }
void TfrmMain::SetForceRepaintAfterAdd(bool Value) { FPreview->SetForceRepaintAfterAdd(Value); }
void TfrmMain::AddShellAssociation(bool Force) { AssociatePictures(*FShell, Force); }
void TfrmMain::RemoveShellAssociation() { RemovePictureAssociation(*FShell); }
bool TfrmMain::BrowserLayoutVertical() const { return FBrowser->Layout() == TfrmBrowser::blVertical; }
void TfrmMain::SetBrowserLayoutVertical(bool Value) {
  FBrowser->SetLayout(Value ? TfrmBrowser::blVertical : TfrmBrowser::blHorizontal);
}
qint64 TfrmMain::BrowserMaxFileSize() const { return FBrowser->MaximumBrowserImage(); }
void TfrmMain::SetBrowserMaxFileSize(qint64 Value) {
  FBrowser->SetMaximumBrowserImage(static_cast<int>(std::clamp<qint64>(Value, 0, std::numeric_limits<int>::max())));
}
void TfrmMain::ReloadFavorites() { FBrowser->ReloadFavorites(); }

// --- Events ---------------------------------------------------------------------------------------

void TfrmMain::StartUp() {
  if (OfferRecovery()) return;
  if (!FArgs.isEmpty()) return;
  TOpeningEvents events;
  events.RecentFiles = FRecentFiles;
  events.OpenDocument = [this](const QString& Name) {
    if (FPreview->CanDiscard()) OpenDocument(Name);
  };
  events.OpenAction = FileOpen1;
  events.TutorialsAction = actTutorials;
  ShowStartupDialog(false, events);
}

bool TfrmMain::OfferRecovery() {
  if (!FRecovery) return false;
  std::unique_ptr<TDocumentRecovery::TLeftOver> left = FRecovery->ClaimLeftOver();
  if (!left) return false;
  FOfferingRecovery = true;
  const auto offered = qScopeGuard([this] { FOfferingRecovery = false; });
  if (Dialogs::MessageDlg(kRecoveryQuestion, mtConfirmation, TMsgDlgButtons(mbYes) | mbNo) != mrYes) {
    left->Remove();
    return false;
  }
  TPrintPreview* doc = FPreview->PrintPreview;
  try {
    TWaitCursor wait;
    doc->LoadFromFile(left->FileName());
  } catch (const EAbort&) {
    // Stopped: the file stays for the next start.
    return false;
  } catch (...) {
    // The document that was open is back; the file is kept out of the way.
    FPreview->UpdateResizer();
    FPreview->UpdateLayoutChecks();
    const QString aside = left->SetAside();
    Dialogs::ShowMessage(QStringLiteral("The document kept for recovery could not be read. "
                                        "The file was kept as \"%1\".")
                             .arg(QDir::toNativeSeparators(aside)));
    return false;
  }
  // An unsaved document without a name, changed: closing asks, and
  // Undo has nothing before it.
  SetDocumentName(QString());
  FPreview->vexUndoRedo1->Clear();
  doc->Changed(QStringLiteral("Recovered Document"));
  FRecovery->Adopt(*left);
  return true;
}

void TfrmMain::closeEvent(QCloseEvent* Event) {
  bool discard = false;
  CallGuarded([&] { discard = FPreview->CanDiscard(); });
  if (!discard) {
    Event->ignore();
    return;
  }
  Event->accept();
  // Closed with the user's consent: nothing is kept for recovery.
  if (FRecovery) FRecovery->Discard();
  if (FPreview->CameraImport()) CallGuarded([&] { FPreview->CameraImport()->DeleteTempFiles(); });
  CallGuarded([&] { WriteSettings(); });
  if (EndsProgram) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

bool TfrmMain::PreviewActive() const {
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == pnlPreview || pnlPreview->isAncestorOf(focus));
}

bool TfrmMain::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() != QEvent::KeyPress && Event->type() != QEvent::KeyRelease)
    return QMainWindow::eventFilter(Watched, Event);
  auto* widget = qobject_cast<QWidget*>(Watched);
  if (!widget || widget->window() != this || QApplication::activeModalWidget() || QApplication::activePopupWidget())
    return QMainWindow::eventFilter(Watched, Event);
  auto* key = static_cast<QKeyEvent*>(Event);
  // Keys typed into an editable control are that control's.
  if (Watched->inherits("QLineEdit") || Watched->inherits("QTextEdit") || Watched->inherits("QAbstractSpinBox") ||
      Watched->inherits("QAbstractItemView"))
    return QMainWindow::eventFilter(Watched, Event);
  if (Event->type() == QEvent::KeyRelease) {
    if (key->key() == Qt::Key_Delete && !key->isAutoRepeat() && FPreview->actRemove->isEnabled()) {
      FPreview->actRemove->trigger();
      return true;
    }
    return QMainWindow::eventFilter(Watched, Event);
  }
  if (key->key() == Qt::Key_Delete) return true;  // handled on release
  if (!PreviewActive()) return QMainWindow::eventFilter(Watched, Event);
  TPrintPreview* doc = FPreview->PrintPreview;
  bool handled = true;
  CallGuarded([&] {
    switch (key->key()) {
      case Qt::Key_PageUp: doc->PriorPages(); break;
      case Qt::Key_PageDown: doc->NextPages(); break;
      case Qt::Key_End: doc->LastPages(); break;
      case Qt::Key_Home: doc->SetDisplayPageStartEx(0, true); break;
      default:
        handled = false;
        if (!key->text().isEmpty() && key->text().at(0).isPrint() && key->modifiers() == Qt::NoModifier) {
          QApplication::beep();
          handled = true;
        }
        break;
    }
  });
  return handled || QMainWindow::eventFilter(Watched, Event);
}

// --- The program ------------------------------------------------------------------------------------

std::unique_ptr<TfrmMain> StartMainWindow(const QStringList& Args, std::unique_ptr<TSingleInstance> AInstance) {
  TfrmMain::UseSplash = true;
  ShowSplash(10);
  std::unique_ptr<TfrmMain> window;
  try {
    window = std::make_unique<TfrmMain>(Args, nullptr, std::move(AInstance));
  } catch (...) {
    TfrmMain::UseSplash = false;
    CloseSplash(0);
    throw;
  }
  ShowSplash(100);
  CloseSplash(0);
  TfrmMain::UseSplash = false;
  if (!window->HandedOver()) window->show();
  return window;
}

int RunTavora(int argc, char** argv) {
  TApplication app(argc, argv);
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  // One program per user: the one that serves (or has claimed to, at the
  // same moment) takes the files, and brings its window forward.
  auto instance = std::make_unique<TSingleInstance>(nullptr, TfrmMain::InstanceServerName);
  if (instance->ClaimOrHandOver(TShellCommandInterface::MacroLinesFromArguments(args, QDir::currentPath())) ==
      TSingleInstance::siHandedOver)
    return 0;
  QGuiApplication::setApplicationDisplayName(Product::Title());
  // Before the Wizards menu and the start-up dialog list them.
  RegisterPrintWizards();
  ShowSplash(0);
  TmodShared shared;
  int rc = 0;
  try {
    TfrmMain::EndsProgram = true;
    std::unique_ptr<TfrmMain> window = StartMainWindow(args, std::move(instance));
    if (window->HandedOver()) return 0;
    WindowSystem::ReportWhenShown(*window);
    rc = QApplication::exec();
  } catch (...) {
    // The window could not be made (or went away with an error): say why.
    TApplication::HandleException();
    rc = 1;
  }
  return rc;
}
