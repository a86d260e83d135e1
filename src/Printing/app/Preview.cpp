/*
 * Hosts one print-preview document as a frameless editing frame: it builds the commands and pop-up
 * menus, routes the document's callbacks to the frame's own handlers, and keeps a sizing frame
 * (Resizer1) over the selected item. Each document change arrives through OnChanged, which stores
 * a serialized snapshot of the whole document in the undo stack; undo and redo load a snapshot
 * back, then refresh the sizing frame and the menu checks. Page scrolling runs both ways between
 * the document's OnPagesChange and the scroll bar, and FScrollBusy stops each side from echoing
 * the other. Defaults are kept in the "Defaults" section of the user settings file: the document
 * asks for them to be read, and the setters write them back. One shared instance is created on
 * first use through frmPreview.
 */
#include "Printing/app/Preview.h"

#include "Printing/acquire/CameraU.h"
#include "Printing/acquire/ScanU.h"
#include "Printing/app/ChooseSizeU.h"
#include "Printing/app/ChooseXY.h"
#include "Printing/app/ItemSizeDlgU.h"
#include "Printing/app/TipsU.h"
#include "Printing/browser/IEFunctions.h"
#include "Printing/document/PreviewItemsU.h"
#include "Printing/document/ResizerU.h"
#include "Printing/editing/vexUndoRedo.h"
#include "Printing/printing/PrintDialogsU.h"
#include "Printing/printing/PrintImageU.h"
#include "Printing/printing/PrinterSettingsU.h"
#include "Printing/text/DlgRichEditU.h"
#include "Printing/text/PreviewTextU.h"
#include "components/BaseWizard.h"
#include "components/vexDelayU.h"
#include "components/vexGuardU.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/Printer.h"
#include "platform/QtPrinter.h"
#include "platform/images/Images.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QMenu>
#include <QMetaEnum>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>

// Masks that AddFolder hands to AddFromDirectory, as one semicolon-separated string, so a folder
// add is filtered by this list of picture extensions.
const QString PreviewFolderMasks = QStringLiteral(
    "*.BMP;*.CUR;*.DIB;*.EMF;*.GIF;*.ICB;*.ICO;*.JPE;*.JPEG;*.JPG;*.PCX;*.PIX;*.PNG;*.RLE;*.TARGA;*.TGA;*.TIF;"
    "*.TIFF;*.VDA;*.VST;*.WMF;*.FAX;*.BW;*.RGB;*.RGBA;*.SGI;*.CEL;*.PIC;*.PCD;*.RLA;*.RPF;*.CUT;*.PAL;*.PSD;*.PDD;"
    "*.PSP;*.HEIC;*.HEIF;*.AVIF;");

namespace {

// Settings-file section that holds every value read by ReadDefaults and written by WriteDefaults
// and the setters.
const QString kDefaults = QStringLiteral("Defaults");
// Key of the delayed FreeResources call: rescheduling replaces the pending call, and the
// destructor cancels it by this key.
const QString kFreeResources = QStringLiteral("TfrmPreview.FreeResources");
// Tag placed on every menu entry built from a settings table, so RebuildTableMenu can find and
// delete the old rows before adding new ones.
constexpr int kTableTag = -1;
constexpr int kTableGroup = 99;

// The printer job title: the application's display name, or a fixed name when that name is empty.
QString applicationTitle() {
  const QString title = QGuiApplication::applicationDisplayName();
  return title.isEmpty() ? QStringLiteral("Tavora") : title;
}

// The rich-text editor is run through this, so that tests can answer it.
bool editMarkup(QString& Markup, QFont& Font) { return EditMarkup(Markup, Font); }

// Null for a null object and for any object that is not a preview item, so callers can test the
// result directly.
TPreviewItem* asItem(QObject* Object) { return qobject_cast<TPreviewItem*>(Object); }

// What the user may do to an item by hand: a document item that is not a
// caption lies where its page's automatic layout put it (it may not move)
// and, on a page with a layout text, at the size of its cell (it may not be
// resized either).
struct THandRules {
  // Both flags start true, so a null item, or one that is not automatically placed, can be moved
  // and resized by hand.
  bool CanMove = true;
  bool CanResize = true;
};

// An item counts as placed when it is one of the document's own items, is not attached to another
// item, and sits on an automatic page. Example: a picture on an auto-layout page that has a layout
// text gets CanMove=false and CanResize=false; the same picture on a manual page keeps both true.
THandRules handRules(const TPrintPreview& Doc, TPreviewItem* Item) {
  THandRules rules;
  if (!Item) return rules;
  TPagePreview* page = Item->GetPagePreview();
  const bool placed = Doc.Items().Contains(Item) && !Item->IsAttached() && page && page->IsAutomatic();
  rules.CanMove = !placed;
  rules.CanResize = !(placed && page->UseLayout());
  return rules;
}

// A picture length in the user's unit: in whole centimetres where the unit
// is metric (its factor is a power of ten of the document's tenths of a
// millimetre), as it is in any other unit.
int InUserUnitSteps(int Length, int UnitFactor) {
  // The metric unit factors are exactly 10, 100 and 1000; any other factor, including 0 when no
  // units table exists, leaves the length unchanged.
  const bool metric = UnitFactor == 10 || UnitFactor == 100 || UnitFactor == 1000;
  // Rounds to the nearest hundred tenths of a millimetre, which is a whole centimetre. Example:
  // 1524 gives (1524+50)/100*100 = 1500, and 1016 gives 1000.
  return metric ? (Length + 50) / 100 * 100 : Length;
}

}  // namespace

// --- Creation ------------------------------------------------------------------------

TfrmPreview::TfrmPreview(QWidget* AParent) : TfrmBase(AParent), FImageOutput(std::make_unique<TPrintImageHandler>()) {
  setObjectName(QStringLiteral("frmPreview"));
  setWindowFlag(Qt::FramelessWindowHint);

  // The document fills the frame and is the widget that every command below acts on.
  PrintPreview = new TPrintPreview(this, this);
  PrintPreview->setObjectName(QStringLiteral("PrintPreview"));
  PrintPreview->SetParentMargin(10);
  PrintPreview->SetPaperOrientation(poPortrait);
  // New pictures start at the document's own default size (6 x 4 in); a
  // fresh settings file gets it in the user's unit (ReadDefaults).
  PrintPreview->SetDefaultTextWidth(750);
  PrintPreview->SetDefaultTextHeight(250);
  // Thumbnail grid used by the thumbnail layout until ReadDefaults replaces it with stored values.
  PrintPreview->SetDefaultThumbsAcross(4);
  PrintPreview->SetDefaultThumbsDown(6);
  // Auto-rotate and hand resizing are on from the start; AutoRotateImages reads and writes the
  // uoCanRotate flag.
  PrintPreview->SetUserOptions(TUserOptions(uoCanRotate) | uoCanResize);
  PrintPreview->SetDefaultLayoutType(ltAutoBySize);
  PrintPreview->SetCachedBitmapSize(512);
  PrintPreview->SetKeepBitmapsInMemory(bcCompressed);
  PrintPreview->setAcceptDrops(true);
  // The frame filters the document's events so that eventFilter can handle drags, drops and wheel
  // scrolling; each new page is hooked the same way in OnNewPage.
  PrintPreview->installEventFilter(this);

  // The sizing frame lies over the document and stays hidden until SelectIntoResizer gives it an
  // item.
  Resizer1 = new TResizer(this, PrintPreview);
  Resizer1->setObjectName(QStringLiteral("Resizer1"));
  Resizer1->hide();
  Resizer1->SetKeepAspectRatio(true);
  // Move and resize are turned on here and then set per item by UpdateResizer from handRules.
  Resizer1->SetOptions(TResizerOptions(roAlwaysDrag) | roCanResize | roCanMove | roAlwaysShowHandles);
  Resizer1->SetHandleSize(7);
  Resizer1->SetHandleBrush(QBrush(Qt::green));
  Resizer1->SetHandleEnabledColor(QColor(0, 255, 0));
  Resizer1->SetHandleDisabledColor(Qt::red);

  ScrollBar1 = new QScrollBar(Qt::Vertical, this);
  ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
  // PagesChange replaces the page step with the number of pages shown; the bar stays hidden until
  // the pages do not all fit.
  ScrollBar1->setPageStep(1);
  ScrollBar1->hide();

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(PrintPreview, 1);
  layout->addWidget(ScrollBar1);

  vexUndoRedo1 = new TvexUndoRedo(this);
  vexUndoRedo1->setParent(this);
  vexUndoRedo1->setObjectName(QStringLiteral("vexUndoRedo1"));
  PrintSet1 = new TPrintSet(this);
  PrintSet1->setObjectName(QStringLiteral("PrintSet1"));
  IEFunctions1 = new TIEFunctions(this);
  IEFunctions1->setObjectName(QStringLiteral("IEFunctions1"));

  // The actions must exist before the menus add them, and both before the wiring refers to them.
  CreateActions();
  CreateMenus();
  WireUndo();
  WireDocument();

  // Routed through CallGuarded so an error while scrolling is reported rather than thrown out of
  // the signal.
  connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int Value) { CallGuarded([&] { ScrollBarChange(Value); }); });

  // Runs last because it fills the menus built above and reads the action lists.
  Initialise();
}

TfrmPreview::~TfrmPreview() {
  // Removes a pending delayed FreeResources call so it cannot run during or after teardown.
  SharedTimer()->Cancel(kFreeResources);
  try {
    // A destructor must not throw, so any error while saving the toolbars is dropped.
    SaveToolbars();
  } catch (...) {
  }
  // Whatever closing left (the list is empty once deleted).
  if (FCameraImport) FCameraImport->DeleteTempFiles();
  // The document, its pages and items go first, while the frame they call
  // back into is still whole.
  vexUndoRedo1->OnStateChanged = nullptr;
  PrintPreview->OnChanged = nullptr;
  Resizer1->SetResizeControl(nullptr);
  delete PrintPreview;
  PrintPreview = nullptr;
  // The scanner is released before the camera import because it was built holding a reference to
  // that import.
  FScanner.reset();
  FCameraImport.reset();
}

QAction* TfrmPreview::NewAction(const QString& Name, const QString& Caption, const QString& Shortcut, int Tag) {
  // A command key with Ctrl or Alt works anywhere in the window (the
  // browser beside the page has the focus at start); a plain key such as
  // Del only while the focus is in the editor.
  const bool modified = Shortcut.contains(QLatin1String("Ctrl+")) || Shortcut.contains(QLatin1String("Alt+"));
  // Example: "Ctrl+P" gets a window-wide shortcut, while "Delete" only fires when focus is inside
  // the editor.
  return NewFormAction(this, Name, Caption, Shortcut, Tag,
                       modified ? Qt::WindowShortcut : Qt::WidgetWithChildrenShortcut);
}

void TfrmPreview::CreateActions() {
  actNew = NewAction(QStringLiteral("actNew"), QStringLiteral("&New Document"), QStringLiteral("Ctrl+N"));
  actPrint = NewAction(QStringLiteral("actPrint"), QStringLiteral("&Print"), QStringLiteral("Ctrl+P"));
  actPrintSetup = NewAction(QStringLiteral("actPrintSetup"), QStringLiteral("Print Set&up..."));
  actAdd = NewAction(QStringLiteral("actAdd"), QStringLiteral("Add Image from file"), QStringLiteral("Ctrl+F"));
  actAddTextItem = NewAction(QStringLiteral("actAddTextItem"), QStringLiteral("Add Text Box"), QStringLiteral("Ctrl+T"));
  actTWAIN = NewAction(QStringLiteral("actTWAIN"), QStringLiteral("Add images from Scanner"));
  actUndo = NewAction(QStringLiteral("actUndo"), QStringLiteral("&Undo"), QStringLiteral("Ctrl+Z"));
  actRedo = NewAction(QStringLiteral("actRedo"), QStringLiteral("&Redo"), QStringLiteral("Ctrl+Alt+Z"));
  actSelectAll = NewAction(QStringLiteral("actSelectAll"), QStringLiteral("Select &All Items"), QStringLiteral("Ctrl+A"));
  actSelectNone = NewAction(QStringLiteral("actSelectNone"), QStringLiteral("&Deselect All Items"));
  actSelectVisibleItems =
      NewAction(QStringLiteral("actSelectVisibleItems"), QStringLiteral("Select &Visible Items"), QString(), AdvancedTag);
  actSelectInvert =
      NewAction(QStringLiteral("actSelectInvert"), QStringLiteral("&Invert Selected Items"), QString(), AdvancedTag);
  actPageSelectAll = NewAction(QStringLiteral("actPageSelectAll"), QStringLiteral("Select All &Pages"));
  actPageSelectNone = NewAction(QStringLiteral("actPageSelectNone"), QStringLiteral("D&eselect All Pages"));
  actPageSelectVisible =
      NewAction(QStringLiteral("actPageSelectVisible"), QStringLiteral("Select Visible Pages"), QString(), AdvancedTag);
  actPageSelectInvert =
      NewAction(QStringLiteral("actPageSelectInvert"), QStringLiteral("Invert Page Selection"), QString(), AdvancedTag);
  actRemovePages = NewAction(QStringLiteral("actRemovePages"), QStringLiteral("Remove Selected Pages"));
  actManualLayout = NewAction(QStringLiteral("actManualLayout"), QStringLiteral("&Manual Layout"));
  actAutoLayout = NewAction(QStringLiteral("actAutoLayout"), QStringLiteral("Default Size"));
  actThumbLayout = NewAction(QStringLiteral("actThumbLayout"), QStringLiteral("&Thumbnails"));
  actAutoDummy = NewAction(QStringLiteral("actAutoDummy"), QStringLiteral("Auto Layout"));
  actSaveLayout = NewAction(QStringLiteral("actSaveLayout"), QStringLiteral("Save La&yout"));
  actDefaultCustomSize = NewAction(QStringLiteral("actDefaultCustomSize"), QStringLiteral("Custom Size"));
  actPortrait = NewAction(QStringLiteral("actPortrait"), QStringLiteral("&Portrait"));
  actLandscape = NewAction(QStringLiteral("actLandscape"), QStringLiteral("&Landscape"));
  actSingleSheet = NewAction(QStringLiteral("actSingleSheet"), QStringLiteral("Single Sheet"), QString(), AdvancedTag);
  actMultipleSheets =
      NewAction(QStringLiteral("actMultipleSheets"), QStringLiteral("Multiple &Sheets"), QString(), AdvancedTag);
  actMultipleSheetsPopup =
      NewAction(QStringLiteral("actMultipleSheetsPopup"), QStringLiteral("Multiple Sheets"), QString(), AdvancedTag);
  actShowOnePage = NewAction(QStringLiteral("actShowOnePage"), QStringLiteral("Show &One Page"));
  actShowPages = NewAction(QStringLiteral("actShowPages"), QStringLiteral("Show M&ultiple Pages"));
  actShowPagesPopup = NewAction(QStringLiteral("actShowPagesPopup"), QStringLiteral("Show Multiple Pages"));
  actShowLayout = NewAction(QStringLiteral("actShowLayout"), QStringLiteral("Image &Layout"), QString(), AdvancedTag);
  actStatistics = NewAction(QStringLiteral("actStatistics"), QStringLiteral("Statistics"));
  // The tags +1 and -1 are the direction in which MovePages moves the view, in screenfuls of
  // pages.
  actNextPage = NewAction(QStringLiteral("actNextPage"), QStringLiteral("Ne&xt Page"), QString(), 1);
  actPrevPage = NewAction(QStringLiteral("actPrevPage"), QStringLiteral("Pre&vious Page"), QString(), -1);
  actPageFirst = NewAction(QStringLiteral("actPageFirst"), QStringLiteral("First Page"));
  actPageLast = NewAction(QStringLiteral("actPageLast"), QStringLiteral("Last Page"));
  actMoveToSelected = NewAction(QStringLiteral("actMoveToSelected"), QStringLiteral("Move to Selected Page"));
  // The rotate tags 3, 1 and 2 are passed straight to RotateSelected by the shared handler below.
  actRotateLeft = NewAction(QStringLiteral("actRotateLeft"), QStringLiteral("Rotate Item &Left"), QStringLiteral("Ctrl+L"), 3);
  actRotateRight =
      NewAction(QStringLiteral("actRotateRight"), QStringLiteral("Rotate Item &Right"), QStringLiteral("Ctrl+R"), 1);
  actRotate180 = NewAction(QStringLiteral("actRotate180"), QStringLiteral("&Flip Item"), QString(), 2);
  actRemove = NewAction(QStringLiteral("actRemove"), QStringLiteral("Re&move"), QStringLiteral("Delete"));
  actAttachText = NewAction(QStringLiteral("actAttachText"), QStringLiteral("&Attach Text"));
  actEditText = NewAction(QStringLiteral("actEditText"), QStringLiteral("&Edit Text"), QStringLiteral("Ctrl+E"));
  actCentreHorz =
      NewAction(QStringLiteral("actCentreHorz"), QStringLiteral("Centre &Horizontally"), QStringLiteral("Ctrl+H"));
  actCentreVert = NewAction(QStringLiteral("actCentreVert"), QStringLiteral("Centre &Vertically"), QStringLiteral("Ctrl+V"));
  actCentrePage = NewAction(QStringLiteral("actCentrePage"), QStringLiteral("Centre in Page"));
  actCustomImageSize = NewAction(QStringLiteral("actCustomImageSize"), QStringLiteral("Custom Size"));
  actFitWidth = NewAction(QStringLiteral("actFitWidth"), QStringLiteral("Fit to &Width"));
  actFitHeight = NewAction(QStringLiteral("actFitHeight"), QStringLiteral("Fit to Hei&ght"));
  actFitPage = NewAction(QStringLiteral("actFitPage"), QStringLiteral("Fit to &Page"));
  actFitSizeDummy = NewAction(QStringLiteral("actFitSizeDummy"), QStringLiteral("Fit to &Size"));

  // Checkable so that UpdateLayoutChecks can mark the layout type of the selected page or of the
  // document.
  for (QAction* a : {actManualLayout, actAutoLayout, actThumbLayout, actAutoDummy, actShowLayout}) a->setCheckable(true);
  actPortrait->setCheckable(true);
  actLandscape->setCheckable(true);

  // actEnt holds the commands that do not depend on a selection; the three lists after it are
  // enabled or disabled as groups by UpdateActionStates.
  actEnt = {actNew, actPrint, actPrintSetup, actAdd, actAddTextItem, actTWAIN, actUndo, actRedo, actSelectAll,
            actSelectNone, actSelectVisibleItems, actSelectInvert, actPageSelectAll, actPageSelectNone,
            actPageSelectVisible, actPageSelectInvert, actRemovePages, actManualLayout, actAutoLayout, actThumbLayout,
            actAutoDummy, actSaveLayout, actDefaultCustomSize, actPortrait, actLandscape, actSingleSheet,
            actMultipleSheets, actMultipleSheetsPopup, actShowOnePage, actShowPages, actShowPagesPopup, actShowLayout,
            actStatistics, actNextPage, actPrevPage, actPageFirst, actPageLast, actMoveToSelected};
  actSelectedItem = {actRotateLeft, actRotateRight, actRotate180, actRemove, actEditText};
  actSelectedMovable = {actCentreHorz, actCentreVert, actCentrePage};
  actSelectedSizable = {actCustomImageSize, actFitWidth, actFitHeight, actFitPage, actFitSizeDummy};

  OnTriggered(actNew, this, [this] { New(); });
  OnTriggered(actPrint, this, [this] { Print(); });
  OnTriggered(actPrintSetup, this, [this] { PrintSetup(); });
  OnTriggered(actAdd, this, [this] { AddFromFile(); });
  OnTriggered(actAddTextItem, this, [this] {
    ShowTip(9);
    PrintPreview->AddText(QString());
  });
  OnTriggered(actTWAIN, this, [this] {
    // FScanner exists only after SetCameraSettings has been given settings, so before that, or
    // after it is cleared, the command reports an error.
    if (!FScanner) throw Exception(QStringLiteral("Scanning is not available."));
    FScanner->AddFromScanner();
  });
  // The SelectItems and SelectPages codes follow their captions: 0 clears, 1 selects all, 2
  // selects the visible ones, 3 inverts.
  OnTriggered(actSelectAll, this, [this] { PrintPreview->SelectItems(1); });
  OnTriggered(actSelectNone, this, [this] {
    // Repaints at once so that the cleared selection marks disappear.
    PrintPreview->SelectItems(0);
    PrintPreview->update();
  });
  OnTriggered(actSelectVisibleItems, this, [this] { PrintPreview->SelectItems(2); });
  OnTriggered(actSelectInvert, this, [this] { PrintPreview->SelectItems(3); });
  OnTriggered(actPageSelectAll, this, [this] { PrintPreview->SelectPages(1); });
  OnTriggered(actPageSelectNone, this, [this] { PrintPreview->SelectPages(0); });
  OnTriggered(actPageSelectVisible, this, [this] { PrintPreview->SelectPages(2); });
  OnTriggered(actPageSelectInvert, this, [this] { PrintPreview->SelectPages(3); });
  OnTriggered(actRemovePages, this, [this] { PrintPreview->DeletePages(1); });
  OnTriggered(actManualLayout, this, [this] { LayoutCommand(ltManual, 2); });
  OnTriggered(actAutoLayout, this, [this] { LayoutCommand(ltAutoBySize, 4); });
  OnTriggered(actThumbLayout, this, [this] { ThumbLayoutCommand(); });
  OnTriggered(actAutoDummy, this, [this] { UpdateLayoutChecks(); });
  OnTriggered(actSaveLayout, this, [this] { SaveLayout(); });
  OnTriggered(actDefaultCustomSize, this, [this] { DefaultCustomSize(); });
  OnTriggered(actPortrait, this, [this] {
    ShowTip(10);
    PrintPreview->SetPaperOrientation(poPortrait);
  });
  OnTriggered(actLandscape, this, [this] {
    ShowTip(10);
    PrintPreview->SetPaperOrientation(poLandscape);
  });
  // The update guard batches the two sheet settings and the relayout into a single document
  // update.
  OnTriggered(actSingleSheet, this, [this] {
    TPagePreview* page = PrintPreview->SelectedPage();
    if (!page) return;
    TPrintPreview::TUpdateGuard guard(*PrintPreview);
    page->SetSheetsHorizontal(1);
    page->SetSheetsVertical(1);
    PrintPreview->Relayout(PrintPreview->FirstSelectedPage(), false);
  });
  OnTriggered(actMultipleSheets, this, [this] { MultipleSheetsDialog(); });
  OnTriggered(actMultipleSheetsPopup, this, [this] {
    // The chosen grid comes back through the callback and goes to SetSheets, guarded so that an
    // error is reported.
    ShowChooseGrid(nullptr, 15, 16, 17, 17, 15, [this](QObject*, int Across, int Down) {
      CallGuarded([&] { SetSheets(Across, Down); });
    });
  });
  OnTriggered(actShowOnePage, this, [this] {
    PrintPreview->SetDisplayPagesHorizontal(1);
    PrintPreview->SetDisplayPagesVertical(1);
  });
  OnTriggered(actShowPages, this, [this] { ShowPagesDialog(); });
  OnTriggered(actShowPagesPopup, this, [this] {
    ShowChooseGrid(nullptr, 4, 24, 23, 16, 4, [this](QObject*, int Across, int Down) {
      CallGuarded([&] { SetDisplayGrid(Across, Down); });
    });
  });
  OnTriggered(actShowLayout, this, [this] { PrintPreview->SetShowLayout(actShowLayout->isChecked()); });
  OnTriggered(actStatistics, this, [this] { PrintPreview->ShowStatistics(); });
  // MovePages reads the tag at trigger time, so the direction lives on the action itself.
  OnTriggered(actNextPage, this, [this] { MovePages(TagOf(actNextPage)); });
  OnTriggered(actPrevPage, this, [this] { MovePages(TagOf(actPrevPage)); });
  // Shows the first page; the second argument also appears in MovePages, while ScrollBarChange
  // passes false.
  OnTriggered(actPageFirst, this, [this] { PrintPreview->SetDisplayPageStartEx(0, true); });
  OnTriggered(actPageLast, this, [this] { PrintPreview->LastPages(); });
  OnTriggered(actMoveToSelected, this, [this] {
    // Switches to a one-page view first, so that scrolling to the selected page shows that page
    // alone.
    TPagePreview* page = PrintPreview->SelectedPage();
    if (!page) return;
    PrintPreview->SetDisplayPagesHorizontal(1);
    PrintPreview->SetDisplayPagesVertical(1);
    PrintPreview->ScrollToPage(page);
  });
  // Each lambda captures its own action by value, so one handler serves all three rotations
  // through the action's tag.
  for (QAction* rotate : {actRotateLeft, actRotateRight, actRotate180}) {
    OnTriggered(rotate, this, [this, rotate] {
      TPrintPreview::TUpdateGuard guard(*PrintPreview);
      PrintPreview->RotateSelected(TagOf(rotate));
    });
  }
  OnTriggered(actRemove, this, [this] { Remove(); });
  OnTriggered(actAttachText, this, [this] { PrintPreview->AttachTextToSelected(); });
  OnTriggered(actEditText, this, [this] { EditText(); });
  OnTriggered(actCentreHorz, this, [this] {
    if (auto* item = asItem(PrintPreview->SelectedItem())) item->Centre(true, false);
  });
  OnTriggered(actCentreVert, this, [this] {
    if (auto* item = asItem(PrintPreview->SelectedItem())) item->Centre(false, true);
  });
  OnTriggered(actCentrePage, this, [this] {
    if (auto* item = asItem(PrintPreview->SelectedItem())) item->Centre(true, true);
  });
  OnTriggered(actCustomImageSize, this, [this] { CustomImageSize(); });
  OnTriggered(actFitWidth, this, [this] { PrintPreview->FitItems(1, true, false); });
  OnTriggered(actFitHeight, this, [this] { PrintPreview->FitItems(1, false, true); });
  OnTriggered(actFitPage, this, [this] { PrintPreview->FitItems(1, true, true); });
}

void TfrmPreview::CreateMenus() {
  tmnuItem = new QMenu(this);
  tmnuItem->setObjectName(QStringLiteral("tmnuItem"));
  tmnuItem->addAction(actRotateLeft);
  tmnuItem->addAction(actRotate180);
  tmnuItem->addAction(actRotateRight);
  tmnuItem->addSeparator();
  tmnuItem->addAction(actAttachText);
  tmnuItem->addAction(actEditText);
  tmnuItem->addSeparator();
  tsubFitToSize = new QMenu(QStringLiteral("Fit to Size"), this);
  tsubFitToSize->setObjectName(QStringLiteral("tsubFitToSize"));
  // Alias of the custom-size action; the Fit to Size submenu copies its enabled state onto its
  // other entries.
  tbiCustomSize = actCustomImageSize;
  tsubFitToSize->addAction(tbiCustomSize);
  // Size-table rows are inserted right after this separator, between it and the next one, by
  // RebuildTableMenu.
  tbiCustomSizeBreak = tsubFitToSize->addSeparator();
  tbiCustomSizeBreak->setObjectName(QStringLiteral("tbiCustomSizeBreak"));
  tsubFitToSize->addSeparator();
  tsubFitToSize->addAction(actFitWidth);
  tsubFitToSize->addAction(actFitHeight);
  tsubFitToSize->addAction(actFitPage);
  tmnuItem->addMenu(tsubFitToSize);
  connect(tsubFitToSize, &QMenu::aboutToShow, this, [this] {
    // Runs each time the submenu opens, so table rows added later also follow the custom-size
    // action's enabled state.
    for (QAction* a : tsubFitToSize->actions())
      if (!a->isSeparator()) a->setEnabled(tbiCustomSize->isEnabled());
  });
  tsubPosition = new QMenu(QStringLiteral("Position"), this);
  tsubPosition->setObjectName(QStringLiteral("tsubPosition"));
  tsubPosition->addAction(actCentreHorz);
  tsubPosition->addAction(actCentreVert);
  tsubPosition->addAction(actCentrePage);
  tmnuItem->addMenu(tsubPosition);
  tmnuItem->addSeparator();
  tmnuItem->addAction(actRemove);
  // Right-clicking the sizing frame opens the item menu.
  Resizer1->SetPopupMenu(tmnuItem);

  tmnuPage = new QMenu(this);
  tmnuPage->setObjectName(QStringLiteral("tmnuPage"));
  tsubLayout = new QMenu(QStringLiteral("Layout"), this);
  tsubLayout->setObjectName(QStringLiteral("tsubLayout"));
  tsubLayout->addAction(actManualLayout);
  // The automatic-layout submenu hangs off the "Auto Layout" action, so that action opens it
  // instead of running a command.
  tsubAutomaticLayout = new QMenu(this);
  tsubAutomaticLayout->setObjectName(QStringLiteral("tsubAutomaticLayout"));
  // Anchor entry: the layout-table rows are inserted after the "Default Size" layout entry.
  mnuPageLayoutDefault = actAutoLayout;
  tsubAutomaticLayout->addAction(mnuPageLayoutDefault);
  actAutoDummy->setMenu(tsubAutomaticLayout);
  // The layout table waits for the printer, whose paper chooses some of its
  // rows: it is built when it is first needed, when its menu opens or when
  // the layout checks first follow the document (UpdateLayoutChecks).
  connect(tsubAutomaticLayout, &QMenu::aboutToShow, this, [this] {
    // FLayoutMenuBuilt is set by BuildLayoutMenu itself, so the table is built once here unless
    // something rebuilds it later.
    if (!FLayoutMenuBuilt) CallGuarded([&] { BuildLayoutMenu(); });
  });
  tsubLayout->addAction(actAutoDummy);
  tsubLayout->addAction(actThumbLayout);
  tsubLayout->addSeparator();
  tsubLayout->addAction(actSaveLayout);
  tmnuPage->addMenu(tsubLayout);
  mmuPageDefaultSize = new QMenu(QStringLiteral("Default Size"), this);
  mmuPageDefaultSize->setObjectName(QStringLiteral("mmuPageDefaultSize"));
  mmuPageDefaultSize->addAction(actDefaultCustomSize);
  mnuPageDefaultBreak = mmuPageDefaultSize->addSeparator();
  mnuPageDefaultBreak->setObjectName(QStringLiteral("mnuPageDefaultBreak"));
  tmnuPage->addMenu(mmuPageDefaultSize);
  tmnuPage->addSeparator();
  tmnuPage->addAction(actMoveToSelected);
  tmnuPage->addAction(actPageFirst);
  tmnuPage->addAction(actPrevPage);
  tmnuPage->addAction(actNextPage);
  tmnuPage->addAction(actPageLast);
  tmnuPage->addSeparator();
  tmnuPage->addAction(actRemovePages);
  // Marks the current layout type and orientation each time the page menu opens.
  connect(tmnuPage, &QMenu::aboutToShow, this, [this] { CallGuarded([&] { UpdateLayoutChecks(); }); });

  // Emptied and refilled by BuildWizardMenu.
  tbiWizards = new QMenu(QStringLiteral("&Wizards"), this);
  tbiWizards->setObjectName(QStringLiteral("tbiWizards"));
}

void TfrmPreview::Initialise() {
  // Must be set before printing, since the document uses it as the job title.
  PrintPreview->SetPrinterTitle(applicationTitle());
  BuildSizeMenus();
  BuildWizardMenu();
  UpdateActionStates();
  // Hands printing of each picture to the image output handler, whose options are set through
  // UseCanvasDraw, UseDDB, UseWinscale and SetPrinterScaling.
  PrintPreview->OnPrintImage = FImageOutput->Handler();
}

void TfrmPreview::AfterEmbed() {
  // Drops from the file manager are taken on the document and its pages.
  PrintPreview->setAcceptDrops(true);
}

// --- Wiring -------------------------------------------------------------------------

void TfrmPreview::WireUndo() {
  vexUndoRedo1->SetUndoAction(actUndo);
  vexUndoRedo1->SetRedoAction(actRedo);
  // -1 is passed as the state limit; the stack is then trimmed by size in OnGetState through
  // DropOldestOverLimit.
  vexUndoRedo1->SetMaxStates(-1);
  vexUndoRedo1->OnGetState = [this](QString&, QObject*& AStateObject, bool& Handled) {
    // Each snapshot is the whole document saved into an in-memory buffer; ownership of the buffer
    // passes to the undo stack via release().
    auto stream = std::make_unique<QBuffer>();
    stream->open(QIODevice::ReadWrite);
    PrintPreview->SaveToStream(*stream, false, QString());
    AStateObject = stream.release();
    Handled = true;
    // After each new snapshot the oldest ones are dropped once the total passes UndoByteLimit,
    // while at least MinStatesOverLimit are kept.
    vexUndoRedo1->DropOldestOverLimit(UndoByteLimit, TvexUndoRedo::MinStatesOverLimit);
  };
  vexUndoRedo1->OnRestoreState = [this](QString&, QObject*& AStateObject, bool& Handled) {
    // A state that is not an I/O device cannot have come from OnGetState, so it is treated as an
    // assertion failure.
    auto* stream = qobject_cast<QIODevice*>(AStateObject);
    if (!stream) throw EAssertionFailed(QStringLiteral("Assertion failure"));
    // The buffer was left at its end after writing, so it must be rewound before the document
    // reads it back.
    stream->seek(0);
    PrintPreview->LoadFromStream(*stream, false);
    Handled = true;
  };
  // After undo or redo the item under the frame may have moved or gone and the page layout may
  // differ, so both views are refreshed.
  vexUndoRedo1->OnStateChanged = [this](const QString&, QObject*) {
    UpdateResizer();
    UpdateLayoutChecks();
    if (OnDocumentChanged) OnDocumentChanged(this);
  };
}

void TfrmPreview::WireDocument() {
  TPrintPreview* doc = PrintPreview;
  doc->OnPageClick = [this](QObject*) {
    if (OnActivate) OnActivate(this);
  };
  // A newly added item takes the frame at once; adding many items may also start freeing caches.
  doc->OnNewPreviewItem = [this](QObject* Sender) {
    SelectIntoResizer(Sender);
    ScheduleFreeResources();
  };
  doc->OnPreviewItemClick = [this](QObject* Sender) {
    if (!Sender) return;
    if (OnActivate) OnActivate(this);
    // Tip 11 is shown for a single selection, tip 12 when two or more items are selected.
    ShowTip(PrintPreview->SelectedCount() < 2 ? 11 : 12);
    SelectIntoResizer(Sender);
  };
  doc->OnPreviewItemContextPopup = [this](QObject* Sender, QPoint MousePos, bool& Handled) {
    SelectIntoResizer(Sender);
    auto* widget = qobject_cast<QWidget*>(Sender);
    // Pages are mapped from the item's widget; a sender that is not a widget opens the menu at the
    // cursor.
    tmnuItem->popup(widget ? widget->mapToGlobal(MousePos) : QCursor::pos());
    Handled = true;
  };
  doc->OnPreviewItemVisibleResize = [this](QObject* Sender) {
    // Only a resize of the framed item moves the frame; resizes of other items are ignored.
    if (Sender && Sender == FramedItem()) UpdateResizer();
  };
  doc->OnItemSelectionChange = [this](QObject* Sender) {
    UpdateActionStates();
    SelectIntoResizer(Sender);
  };
  doc->OnPageSelectionChange = [this](QObject*) { UpdateLayoutChecks(); };
  // Forwards to PagesChange, which updates the scroll bar and the page status.
  doc->OnPagesChange = [this](int CurrentPage, int MaxPage, int Across, int Down) {
    PagesChange(CurrentPage, MaxPage, Across, Down);
  };
  doc->OnNewPage = [this](TPagePreview* NewPage) {
    // Each page gets its own context menu, and right-clicking selects that page alone before the
    // page menu opens.
    NewPage->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(NewPage, &QWidget::customContextMenuRequested, this, [this, NewPage](const QPoint& Pos) {
      PrintPreview->SelectPage(NewPage, true);
      tmnuPage->popup(NewPage->mapToGlobal(Pos));
    });
    NewPage->setAcceptDrops(true);
    // Pages take drops and wheel scrolling through the same eventFilter as the document.
    NewPage->installEventFilter(this);
    if (OnRepaintMain) OnRepaintMain(this);
  };
  doc->OnChanged = [this](QObject*, const QString& ADescription) {
    // Also heard while the undo stack is suspended (a wizard runs).
    if (OnDocumentChanged) OnDocumentChanged(this);
    // Every described change becomes one undo state, and its description is the undo step's name.
    vexUndoRedo1->SaveState(ADescription);
  };
  doc->OnFileLoaded = [this](QObject*, const QString& AFilename) {
    UpdateResizer();
    UpdateLayoutChecks();
    // A loaded file starts a fresh undo history, so undo cannot return to the document that was
    // open before.
    vexUndoRedo1->Clear();
    if (!AFilename.isEmpty() && OnDocumentFileName) OnDocumentFileName(this, AFilename);
  };
  doc->OnLoadDefaults = [this](QObject*) { ReadDefaults(); };
  doc->OnSaveDefaults = [this](QObject*) { WriteDefaults(); };
  doc->OnProgress = [this](QObject*, const QString& AMessage, float AProgress) { DoStatus(AMessage, AProgress); };
  doc->OnLoadingBitmap = [this](bool& AHandled, QImage& ABitmap, const QString& AFileName, QIODevice* AStream,
                                int MaxSize) { LoadingBitmap(AHandled, ABitmap, AFileName, AStream, MaxSize); };
  doc->OnSaveBitmap = [this](bool& AHandled, QString& AFileName, bool SaveToStream, const QImage& ABitmap,
                             QIODevice* AStream) { SaveBitmap(AHandled, AFileName, SaveToStream, ABitmap, AStream); };
  doc->OnResampleBitmap = [](bool& AHandled, QImage& ABitmap, int NewWidth, int NewHeight, TResampleOptions) {
    // Resampling is always done here with a Lanczos3 filter, and the document is told that it was
    // handled.
    ABitmap = Images::Resample(ABitmap, NewWidth, NewHeight, Images::TResampleFilter::Lanczos3);
    AHandled = true;
  };
  doc->OnRotateBitmap = [](bool& AHandled, QImage& ABitmap, TRotation ARotation) {
    // The document's turns are clockwise quarters: -90 degrees each in the
    // picture library's counter-clockwise angles.
    ABitmap = Images::RotateQuarterTurns(ABitmap, ARotation);
    AHandled = true;
  };
  doc->OnTranslateFileName = [this](QObject* Sender, QString& AFilename) { TranslateFileName(Sender, AFilename); };
  doc->OnBeforePrint = [this](QObject*) {
    // The debug outline follows the document's uoDebug option, read at the start of each print
    // job.
    FImageOutput->DebugOutline = PrintPreview->UserOptions().testFlag(uoDebug);
    FImageOutput->BeforePrint(window());
  };
  doc->OnAfterPrint = [this](QObject*) { FImageOutput->AfterPrint(); };

  // Refuses a drag that the current options forbid: a move needs roCanMove and a handle drag needs
  // roCanResize, both set per item by UpdateResizer.
  Resizer1->OnBeginSizing = [this](QObject*, QWidget*, THandlePosition Position, int, int, bool& Cancel) {
    const TResizerOptions options = Resizer1->Options();
    if (Position == hpMove ? !options.testFlag(roCanMove) : !options.testFlag(roCanResize)) Cancel = true;
  };
  // Double-clicking the frame edits text only when the framed item is a text item.
  Resizer1->OnDblClick = [this](QObject*) {
    if (qobject_cast<TPreviewText*>(FramedItem())) EditText();
  };
}

// --- Fields ----------------------------------------------------------------------------

bool TfrmPreview::UseCanvasDraw() const { return FImageOutput->UseCanvasDraw; }
void TfrmPreview::SetUseCanvasDraw(bool Value) { FImageOutput->UseCanvasDraw = Value; }
bool TfrmPreview::UseDDB() const { return FImageOutput->UseDDB; }
void TfrmPreview::SetUseDDB(bool Value) { FImageOutput->UseDDB = Value; }
bool TfrmPreview::UseWinscale() const { return FImageOutput->UseWinscale; }
void TfrmPreview::SetUseWinscale(bool Value) { FImageOutput->UseWinscale = Value; }

void TfrmPreview::SetPrinterScaling(int Value) {
  // Keeps the scaling within 1 to 8: a value below 2 becomes 1 and a value above 7 becomes 8.
  // Example: 0 gives 1, 5 stays 5, 9 gives 8.
  FPrinterScaling = Value < 2 ? 1 : Value > 7 ? 8 : Value;
  FImageOutput->SetPrinterScaling(FPrinterScaling);
}

TIniFile& TfrmPreview::Ini() { return UserSettingsFile(); }

void TfrmPreview::WriteDefaultBool(const QString& Key, bool Value) { Ini().WriteBool(kDefaults, Key, Value); }

void TfrmPreview::SetLockWindowsDuringBulkAdd(bool Value) {
  // Writes only on a real change, so setting the same value again does not touch the settings
  // file.
  if (Value == FLockWindowsDuringBulkAdd) return;
  FLockWindowsDuringBulkAdd = Value;
  WriteDefaultBool(QStringLiteral("LockWindowsDuringBulkAdd"), Value);
}

void TfrmPreview::SetForceRepaintAfterAdd(bool Value) {
  if (Value == FForceRepaintAfterAdd) return;
  FForceRepaintAfterAdd = Value;
  WriteDefaultBool(QStringLiteral("ForceRepaintAfterAdd"), Value);
}

// Auto-rotation is the uoCanRotate flag of the document's user options, and has no field of its
// own.
bool TfrmPreview::AutoRotateImages() const { return PrintPreview->UserOptions().testFlag(uoCanRotate); }

void TfrmPreview::SetAutoRotateImages(bool Value) {
  if (Value == AutoRotateImages()) return;
  TUserOptions options = PrintPreview->UserOptions();
  options.setFlag(uoCanRotate, Value);
  PrintPreview->SetUserOptions(options);
  WriteDefaultBool(QStringLiteral("AutoRotateImages"), Value);
}

int TfrmPreview::PosterOverlap() const { return PrintPreview->PosterOverlap(); }

void TfrmPreview::SetPosterOverlap(int Value) {
  // The incoming value is clamped to 0..MaxPosterOverlap before it is compared, so an out-of-range
  // value that clamps to the current overlap changes nothing.
  if (std::clamp(Value, 0, TPrintPreview::MaxPosterOverlap) == PosterOverlap()) return;
  PrintPreview->SetPosterOverlap(Value);
  // Stores the value the document kept, which was read back after setting, rather than the raw
  // argument.
  Ini().WriteInteger(kDefaults, QStringLiteral("PosterOverlap"), PosterOverlap());
}

bool TfrmPreview::PosterCutMarks() const { return PrintPreview->PosterCutMarks(); }

void TfrmPreview::SetPosterCutMarks(bool Value) {
  if (Value == PosterCutMarks()) return;
  PrintPreview->SetPosterCutMarks(Value);
  WriteDefaultBool(QStringLiteral("PosterCutMarks"), Value);
}

// Stores the print-output choices that ReadDefaults reads back, under the same key names.
void TfrmPreview::SavePrinterOutputSettings() {
  TIniFile& ini = Ini();
  ini.WriteBool(kDefaults, QStringLiteral("Use Canvas Draw"), UseCanvasDraw());
  ini.WriteBool(kDefaults, QStringLiteral("Use DDB"), UseDDB());
  ini.WriteBool(kDefaults, QStringLiteral("Use Winscale"), UseWinscale());
  ini.WriteInteger(kDefaults, QStringLiteral("Printer Scaling"), PrinterScaling());
  ini.WriteBool(kDefaults, QStringLiteral("PrintSeparatePages"),
                PrintPreview->UserOptions().testFlag(uoPrintSeparatePages));
  ini.WriteInteger(kDefaults, QStringLiteral("LowResolutionWarning"), LowResolutionWarning());
}

// --- Adding -------------------------------------------------------------------------------

void TfrmPreview::AddFile(const QString& FileName, unsigned Flags) { PrintPreview->AddFile(FileName, Flags); }

void TfrmPreview::AddFiles(const QStringList& FileNames, unsigned Flags) {
  // The update guard makes the whole list a single document update rather than one update per
  // file.
  TPrintPreview::TUpdateGuard guard(*PrintPreview);
  for (const QString& name : FileNames) AddFile(name, Flags);
}

void TfrmPreview::AddFolder(const QString& Folder, unsigned Flags) {
  TWaitCursor wait;
  // A default guard locks nothing; a real window-update lock is taken only when the bulk-add
  // setting is on, and it is released at the end of the method.
  IvexGuardWindowUpdate lock;
  if (FLockWindowsDuringBulkAdd) lock = GuardWindowUpdate(this);
  PrintPreview->AddFromDirectory(Folder, PreviewFolderMasks, Flags);
  // The full redraws after a bulk add were needed on one old platform
  // family only; the window-update guard repaints in full when it goes.
}

void TfrmPreview::AddFromFile() {
  if (!modShared) return;
  // An empty choice, as when the dialog is cancelled, adds nothing and leaves the status bar
  // alone.
  const QStringList files = modShared->ChoosePictures(QString());
  if (files.isEmpty()) return;
  // The progress goes when the adding ends, also by an error or a Stop.
  const auto done = qScopeGuard([this] {
    try {
      DoStatus(QString(), 0);
    } catch (...) {
    }
  });
  TPrintPreview::TUpdateGuard guard(*PrintPreview);
  const int n = static_cast<int>(files.size());
  for (int i = 0; i < n; ++i) {
    // Progress is the fraction of files done before each add. Example: with 4 files it reports 0,
    // 0.25, 0.5 and 0.75.
    DoStatus(QStringLiteral("Adding files"), static_cast<float>(i) / n);
    PrintPreview->AddFile(files.at(i), 0);
  }
}

bool TfrmPreview::DropFiles(const QMimeData* Data) {
  if (!Data || !Data->hasUrls()) return false;
  QStringList files;
  // Only local-file URLs are kept; web links in the same drop are ignored.
  for (const QUrl& url : Data->urls())
    if (url.isLocalFile()) files.append(url.toLocalFile());
  // Returns false when the drop held no local files, so nothing is added.
  if (files.isEmpty()) return false;
  for (const QString& file : files) AddFile(file, 0);
  return true;
}

bool TfrmPreview::CanDiscard() {
  // Asks only when the document has changed since both its last save and its last print, so a
  // printed but unsaved document is discarded without a question.
  if (PrintPreview->IsModifiedSinceSave() && PrintPreview->IsModifiedSincePrint())
    return Dialogs::MessageDlg(QStringLiteral("Document has not been printed or saved.  Do you wish to discard changes?"),
                               mtConfirmation, TMsgDlgButtons(mbYes) | mbNo) == mrYes;
  return true;
}

void TfrmPreview::New() {
  if (!CanDiscard()) return;
  PrintPreview->NewDocument();
  UpdateResizer();
  UpdateLayoutChecks();
  // The history is cleared and the empty document becomes its first state, so the first undo
  // returns to a blank page.
  vexUndoRedo1->Clear();
  vexUndoRedo1->SaveState(QStringLiteral("New Document"));
  // A new document has no file yet: Save asks for one instead of writing
  // over the file opened before.
  if (OnDocumentFileName) OnDocumentFileName(this, QString());
}

void TfrmPreview::Remove() {
  try {
    // Any error other than an abort is swallowed, and the frame is hidden below whether or not the
    // delete completed.
    PrintPreview->DeleteSelected();
  } catch (const EAbort&) {
    throw;
  } catch (...) {
    // Errors while deleting are of no use to the user.
  }
  // The framed item may have been deleted, so the frame lets go of it before it is hidden.
  Resizer1->SetResizeControl(nullptr);
  Resizer1->hide();
  PrintPreview->update();
}

// --- Table menus ----------------------------------------------------------------------------

void TfrmPreview::RebuildTableMenu(QMenu* Menu, QAction* Anchor, const TArraySettings& Table,
                                   const std::function<void(const QString& Caption)>& Click) {
  // Deletes the rows of the previous build, found by their tag, so that a rebuild does not
  // duplicate entries.
  for (QAction* a : Menu->actions())
    if (TagOf(a) == kTableTag) delete a;
  // The exclusive group is found by name and reused, so a rebuild does not stack up groups under
  // the same menu.
  QActionGroup* group = Menu->findChild<QActionGroup*>(QStringLiteral("group99"), Qt::FindDirectChildrenOnly);
  if (!group) {
    group = new QActionGroup(Menu);
    group->setObjectName(QStringLiteral("group99"));
    group->setExclusive(true);
  }
  const QList<QAction*> existing = Menu->actions();
  const auto anchorAt = existing.indexOf(Anchor);
  // New rows go before the entry after the anchor; with no such entry, a null position appends
  // them at the end. Rows keep the table's order because each one is inserted before the same
  // entry.
  QAction* before = anchorAt >= 0 && anchorAt + 1 < existing.size() ? existing.at(anchorAt + 1) : nullptr;
  for (const TSetting& setting : Table) {
    auto* item = new QAction(setting.Name, Menu);
    SetTag(item, kTableTag);
    item->setProperty("group", kTableGroup);
    item->setCheckable(true);
    group->addAction(item);
    const QString caption = setting.Name;
    // The caption is captured by value, so a click passes the table name even after the table is
    // rebuilt.
    connect(item, &QAction::triggered, this, [item, caption, Click] {
      CallGuarded([&] {
        // The clicked row is checked before its handler runs, so the mark shows even if the
        // handler then throws.
        item->setChecked(true);
        Click(caption);
      });
    });
    Menu->insertAction(before, item);
  }
}

void TfrmPreview::BuildSizeMenus() {
  if (!modShared) return;
  // One size table feeds two menus: in Fit to Size it resizes the selection, and in Default Size
  // it sets the default picture size.
  FSizes = modShared->GetSizes(true);
  RebuildTableMenu(tsubFitToSize, tbiCustomSizeBreak, FSizes, [this](const QString& Caption) { SizeTableClick(Caption, false); });
  RebuildTableMenu(mmuPageDefaultSize, mnuPageDefaultBreak, FSizes,
                   [this](const QString& Caption) { SizeTableClick(Caption, true); });
}

void TfrmPreview::BuildLayoutMenu() {
  if (!modShared) return;
  // The flag is set only when there is a shared module to read from; without one, the table is
  // tried again at the next check.
  FLayoutMenuBuilt = true;
  FLayouts = modShared->GetLayouts(true);
  RebuildTableMenu(tsubAutomaticLayout, mnuPageLayoutDefault, FLayouts,
                   [this](const QString& Caption) { LayoutTableClick(Caption); });
}

void TfrmPreview::BuildWizardMenu() {
  // The menu is emptied first, so repeated calls list each registered wizard once.
  tbiWizards->clear();
  for (const QString& name : RegisteredWizards()) {
    QAction* item = tbiWizards->addAction(name);
    const QString hint = WizardDescription(name);
    item->setToolTip(hint);
    item->setStatusTip(hint);
    connect(item, &QAction::triggered, this, [name] { CallGuarded([&] { RunWizard(name, false); }); });
  }
}

void TfrmPreview::SizeTableClick(const QString& Caption, bool Default) {
  int width = 0, height = 0;
  // Width and height start at 0, so a caption not in the table, or one whose value is malformed,
  // leaves a non-positive size and is refused below.
  TmodShared::FindSetting(Caption, FSizes, width, height);
  if (width <= 0 || height <= 0)
    throw EAssertionFailed(
        QStringLiteral("Incorrect Size definition for \"%1\".  Should be in format \"name=width,height\"").arg(Caption));
  if (Default) {
    PrintPreview->SetDefaultImageWidth(width);
    PrintPreview->SetDefaultImageHeight(height);
  } else {
    // Mode 3 here and mode 0 in CustomImageSize are passed as they stand to ResizeSelected.
    PrintPreview->ResizeSelected(width, height, 3);
  }
}

void TfrmPreview::LayoutTableClick(const QString& Caption) {
  // Tip 3 is shown only when ShowTip(1) returns false.
  if (!ShowTip(1)) ShowTip(3);
  // The default layout type becomes ltAutoByLayout before the named layout text is applied to the
  // document.
  PrintPreview->SetDefaultLayoutType(ltAutoByLayout);
  const QString layout = TmodShared::FindSettingValue(Caption, FLayouts);
  PrintPreview->SetLayout(layout, ltAutoByLayout);
  UpdateResizer();
  UpdateLayoutChecks();
}

// --- Layout commands ---------------------------------------------------------------------------

void TfrmPreview::LayoutCommand(TLayoutType Type, int Tip) {
  if (!ShowTip(1)) ShowTip(Tip);
  // An empty layout text together with a type switches to a plain layout of that type.
  PrintPreview->SetLayout(QString(), Type);
  UpdateResizer();
  UpdateLayoutChecks();
}

void TfrmPreview::ThumbLayoutCommand() {
  if (!ShowTip(1)) ShowTip(5);
  PrintPreview->ThumbLayout();
  UpdateResizer();
  UpdateLayoutChecks();
}

void TfrmPreview::UpdateLayoutChecks() {
  // Builds the layout table the first time checks are needed, since the printer's paper decides
  // some of its rows.
  if (!FLayoutMenuBuilt) BuildLayoutMenu();
  // All four entries are cleared first, so only the one matching the current type ends up checked.
  for (QAction* a : {actManualLayout, actThumbLayout, actAutoLayout, actAutoDummy}) a->setChecked(false);
  TPagePreview* page = PrintPreview->SelectedPage();
  // Uses the selected page's type, or the document's default type when no page is selected.
  const int type = page ? page->LayoutType() : PrintPreview->DefaultLayoutType();
  switch (type) {
    case ltManual: actManualLayout->setChecked(true); break;
    case ltAutoBySize:
      // ltAutoBySize checks both the Default Size row and its parent entry, "Auto Layout".
      actAutoLayout->setChecked(true);
      actAutoDummy->setChecked(true);
      break;
    case ltAutoByLayout: actAutoDummy->setChecked(true); break;
    case ltThumb: actThumbLayout->setChecked(true); break;
    // Any other value means a layout type this menu cannot show, and is treated as an assertion
    // failure.
    default: throw EAssertionFailed(QStringLiteral("Unknown layout type"));
  }
  actShowLayout->setChecked(PrintPreview->ShowLayout());
  actPortrait->setChecked(PrintPreview->PaperOrientation() == poPortrait);
  actLandscape->setChecked(PrintPreview->PaperOrientation() == poLandscape);
}

void TfrmPreview::SaveLayout() {
  ShowTip(6);
  TPagePreview* page = PrintPreview->SelectedPage();
  // The layout is taken from the selected page before the name is asked for; with no selected page
  // it is empty.
  const QString layout = page ? page->ItemsLayoutText() : QString();
  QString name = CurrentPaperName();
  // A name the settings file cannot keep is refused where it is typed, and
  // the user is asked again.
  for (;;) {
    if (!Dialogs::InputQuery(QStringLiteral("Save Custom Layout"), QStringLiteral("Save Custom Layout as ..."), name))
      return;
    // A name that passes IsSettingName ends the loop; a failing name shows the rule and the query
    // opens again with the text as typed.
    if (IsSettingName(name)) break;
    Dialogs::MessageDlg(SettingNameRule(name.trimmed()), mtError, mbOK);
  }
  name = name.trimmed();
  // With no layout text or no shared module nothing is saved, even after the name was accepted.
  if (layout.isEmpty() || !modShared) return;
  modShared->SaveUserLayout(name, layout);
  // Rebuilt so that the new layout appears at once in the automatic-layout menu.
  BuildLayoutMenu();
}

// --- Sizes ---------------------------------------------------------------------------------------

TPagePreview* TfrmPreview::SideCheckPage() const {
  // The framed item's page comes first; with no framed item, the selected page is used.
  if (auto* item = asItem(FramedItem())) return item->GetPagePreview();
  return PrintPreview->SelectedPage();
}

bool TfrmPreview::CustomSizeDialog(int& Width, int& Height) {
  TPagePreview* page = SideCheckPage();
  const bool side = page && page->LyingOnSide();
  // A page lying on its side shows width and height swapped, so they are swapped before the dialog
  // and back after it. Example: 1500 x 1000 is offered as 1000 x 1500, and the answer is swapped
  // back.
  if (side) SwapValues(Width, Height);
  bool ok = false;
  try {
    ok = EditCustomSize(Width, Height, true);
  } catch (...) {
    // The dialog may change the stored sizes, so the size menus are rebuilt even when it throws.
    BuildSizeMenus();
    throw;
  }
  if (side) SwapValues(Width, Height);
  BuildSizeMenus();
  return ok;
}

void TfrmPreview::DefaultCustomSize() {
  int width = PrintPreview->DefaultImageWidth(), height = PrintPreview->DefaultImageHeight();
  if (!CustomSizeDialog(width, height)) return;
  PrintPreview->SetDefaultImageWidth(width);
  PrintPreview->SetDefaultImageHeight(height);
}

void TfrmPreview::CustomImageSize() {
  auto* item = asItem(FramedItem());
  // Needs a framed preview item, whose current printed size is offered in the dialog.
  if (!item) return;
  int width = item->PrintWidth(), height = item->PrintHeight();
  if (!CustomSizeDialog(width, height)) return;
  PrintPreview->ResizeSelected(width, height, 0);
}

// --- Text --------------------------------------------------------------------------------------------

void TfrmPreview::EditText() {
  QObject* framed = FramedItem();
  TPreviewText* text = qobject_cast<TPreviewText*>(framed);
  bool created = false;
  if (!text) {
    TPreviewItem* item = asItem(framed);
    // With no framed item, the first selected item is used.
    if (!item) item = PrintPreview->FirstSelectedItem();
    if (!item) return;
    text = qobject_cast<TPreviewText*>(item);
    if (!text) {
      if (!item->AttachedPreviewItem()) {
        // A picture without a caption gets one; created records that it is new, so the edit counts
        // as a change even if the editor is cancelled.
        item->CreateCaption();
        created = item->AttachedPreviewItem() != nullptr;
      }
      text = qobject_cast<TPreviewText*>(item->AttachedPreviewItem());
      // Gives up when no text item can be found or created.
      if (!text) return;
    }
  }
  // A new caption, a new text or a new font is one change of the document:
  // it can be undone and redone, and closing asks before it is lost.
  const QString before = text->Text();
  const QFont beforeFont = text->Font();
  QString markup = before;
  QFont font = beforeFont;
  const bool accepted = editMarkup(markup, font);
  bool changed = created;
  // Font and text are applied only when the editor was accepted and they differ from what they
  // were before.
  if (accepted && !(font == beforeFont)) {
    text->SetFont(font);
    changed = true;
  }
  if (accepted && markup != before) {
    text->SetText(markup);
    changed = true;
  }
  // One Changed call for both edits makes them a single undo step named "Edit Text".
  if (changed) PrintPreview->Changed(QStringLiteral("Edit Text"));
}

// --- Sizing frame ----------------------------------------------------------------------------------

QObject* TfrmPreview::FramedItem() const {
  QWidget* control = Resizer1->ResizeControl();
  // Yields the control the frame holds, or null when the frame holds none.
  return Resizer1->isVisible() || control ? control : nullptr;
}

void TfrmPreview::SelectIntoResizer(QObject* Item) {
  auto* item = asItem(Item);
  // Returns early when the item is already framed and showing, or when there is no item and the
  // frame is already empty and hidden.
  if (item && Resizer1->ResizeControl() == item && Resizer1->isVisible()) return;
  if (!item && !Resizer1->ResizeControl() && Resizer1->isHidden()) return;
  // The size limits are reset on each reselection; UpdateResizer sets them again only for a
  // caption in a cell layout.
  Resizer1->Constraints().MaxWidth = 0;
  Resizer1->Constraints().MaxHeight = 0;
  if (item) {
    // The control must be set before UpdateResizer, which reads it to decide the move and resize
    // options.
    Resizer1->SetResizeControl(item);
    Resizer1->setToolTip(item->Hint());
    UpdateResizer();
    Resizer1->SetKeepAspectRatio(item->GetKeepAspectRatio());
    Resizer1->show();
    // Fitting after show() places the frame on the item's current rectangle.
    Resizer1->FitToControl();
  } else {
    Resizer1->SetResizeControl(nullptr);
    Resizer1->setToolTip(QString());
    Resizer1->hide();
  }
  // Processes pending paint and layout events, but not user input, so the frame is drawn before
  // the handler returns.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmPreview::UpdateResizer() {
  auto* item = asItem(Resizer1->ResizeControl());
  if (item) {
    // The frame lies where its item is: commands, Undo and Redo and a
    // document read in move and size items without a drag. A drag in
    // progress keeps its own rectangle.
    if (!Resizer1->Sizing()) Resizer1->FitToControl();
    TPagePreview* page = item->GetPagePreview();
    const THandRules rules = handRules(*PrintPreview, item);
    TResizerOptions options = Resizer1->Options();
    options.setFlag(roCanMove, rules.CanMove);
    options.setFlag(roCanResize, rules.CanResize);
    Resizer1->SetOptions(options);
    // A caption in a cell layout may not outgrow its picture's cell.
    TPreviewItem* picture = item->Attacher();
    // Limits apply only to a text item attached to a picture that uses a cell layout and lies on a
    // page.
    if (qobject_cast<TPreviewText*>(item) && picture && picture->IsCellLayout() && page) {
      const TAttachPosition side = item->GetAttachPosition();
      const bool across = side == apLeft || side == apRight;
      int w, h;
      if (picture->HasLayoutPosition()) {
        w = picture->LayoutWidth();
        h = picture->LayoutHeight();
      } else if (across) {
        // Without a layout position, the cell is estimated from the two printed sizes: side by
        // side when across, stacked otherwise.
        w = picture->PrintWidth() + item->PrintWidth();
        h = std::max(picture->PrintHeight(), item->PrintHeight());
      } else {
        w = std::max(picture->PrintWidth(), item->PrintWidth());
        h = picture->PrintHeight() + item->PrintHeight();
      }
      // The caption's offset plus 5 is taken off along the axis where picture and caption share
      // the cell. Example: a caption at the right, picture 1000 wide, caption 300, offset 20: w =
      // 1300 - 25 = 1275, and at scale 0.5 the frame may be at most 637 wide.
      const int less = item->GetAttachedItemOffset() + 5;
      if (across)
        w -= less;
      else
        h -= less;
      int maxW = static_cast<int>(w * item->GetScale());
      int maxH = static_cast<int>(h * item->GetScale());
      // On a page lying on its side, screen width and height are swapped, so the limits are
      // swapped too.
      if (page->LyingOnSide()) std::swap(maxW, maxH);
      // Negative results are held at 0.
      Resizer1->Constraints().MaxWidth = std::max(maxW, 0);
      Resizer1->Constraints().MaxHeight = std::max(maxH, 0);
    }
    Resizer1->update();
  }
  // Called whether or not an item is framed, so the commands follow the new state either way.
  UpdateActionStates();
}

void TfrmPreview::UpdateActionStates() {
  auto* item = asItem(PrintPreview->SelectedItem());
  const bool selected = item != nullptr;
  // The same handRules as the frame, so a menu command cannot move or size an item that could not
  // be dragged.
  const THandRules rules = handRules(*PrintPreview, item);
  const bool movable = rules.CanMove, sizable = rules.CanResize;
  const auto setList = [](const QList<QAction*>& List, bool Enabled) {
    // Only the first action is compared, since each list is always switched as a whole; an empty
    // list is skipped.
    if (List.isEmpty() || List.first()->isEnabled() == Enabled) return;
    for (QAction* a : List) a->setEnabled(Enabled);
  };
  setList(actSelectedItem, selected);
  setList(actSelectedMovable, selected && movable);
  setList(actSelectedSizable, selected && sizable);
  tsubFitToSize->setEnabled(selected && sizable);
  // 3: every selected item is a picture without a caption; 2: both kinds.
  actAttachText->setEnabled(selected && PrintPreview->CaptionState() != 1);
  // The selection commands need at least one item in the document.
  const bool any = PrintPreview->Items().Count() > 0;
  for (QAction* a : {actSelectAll, actSelectNone, actSelectVisibleItems, actSelectInvert}) a->setEnabled(any);
}

// --- Pages ---------------------------------------------------------------------------------------------

void TfrmPreview::PagesChange(int CurrentPage, int MaxPage, int Across, int Down) {
  // Setting the bar's value below emits valueChanged; the flag makes ScrollBarChange ignore that
  // echo.
  FScrollBusy = true;
  ScrollBar1->setMaximum(std::max(MaxPage, 0));
  ScrollBar1->setValue(CurrentPage);
  // The page step is the number of pages shown, at least 1.
  ScrollBar1->setPageStep(std::max(Across * Down, 1));
  // Example: a 2 x 2 view hides the bar for 3 pages and shows it for 5.
  ScrollBar1->setVisible(Across * Down < PrintPreview->PageCount());
  ShowPageStatus();
  FScrollBusy = false;
  UpdatePageNavigation();
  // Lets the document finish repainting before the resource check, without handling user input.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  ScheduleFreeResources();
}

void TfrmPreview::ScrollBarChange(int Value) {
  // Ignores changes made by PagesChange, and re-entrant changes made while this handler is
  // running.
  if (FScrollBusy) return;
  FScrollBusy = true;
  // The flag is cleared on every exit, including an exception.
  const auto done = qScopeGuard([this] { FScrollBusy = false; });
  PrintPreview->SetDisplayPageStartEx(Value, false);
  // Pages moved under the frame, so it is placed again on its item.
  if (FramedItem()) Resizer1->FitToControl();
  ScheduleFreeResources();
  ShowPageStatus();
  UpdatePageNavigation();
}

void TfrmPreview::ShowPageStatus() {
  const int start = PrintPreview->DisplayPageStart();
  const int shown = PrintPreview->DisplayPagesHorizontal() * PrintPreview->DisplayPagesVertical();
  const int count = PrintPreview->PageCount();
  // Example: start 4 with a 2 x 2 view of 10 pages gives "Showing Pages 5-8 of 10"; a one-page
  // view gives "Showing Page 5 of 10".
  const QString text = shown == 1 ? QStringLiteral("Showing Page %1 of %2").arg(start + 1).arg(count)
                                  : QStringLiteral("Showing Pages %1-%2 of %3").arg(start + 1).arg(start + shown).arg(count);
  if (OnPageStatus) OnPageStatus(this, text);
}

void TfrmPreview::UpdatePageNavigation() {
  const int start = PrintPreview->DisplayPageStart();
  actPrevPage->setEnabled(start > 0);
  actPageFirst->setEnabled(start > 0);
  actPageLast->setEnabled(PrintPreview->DisplayPageEnd() < PrintPreview->PageCount() - 1);
  // Next stays enabled at the end because MovePages appends pages when moving past the last one.
  actNextPage->setEnabled(true);
}

void TfrmPreview::MovePages(int Tag) {
  const int shown = PrintPreview->DisplayPagesHorizontal() * PrintPreview->DisplayPagesVertical();
  // Moves one screenful at a time, never before page 0. Example: a 2 x 2 view at start 8 with Tag
  // 1 goes to 12; with Tag -1 from start 2 it goes to 0.
  const int start = std::max(PrintPreview->DisplayPageStart() + shown * Tag, 0);
  while (PrintPreview->PageCount() - 1 < start) PrintPreview->AddPage();
  PrintPreview->SetDisplayPageStartEx(start, true);
}

void TfrmPreview::SetDisplayGrid(int Across, int Down) {
  // An unchanged grid is skipped, so choosing the current size does not redraw the view.
  if (Across == PrintPreview->DisplayPagesHorizontal() && Down == PrintPreview->DisplayPagesVertical()) return;
  PrintPreview->SetDisplayPagesHorizontal(Across);
  PrintPreview->SetDisplayPagesVertical(Down);
}

void TfrmPreview::ShowPagesDialog() {
  int across = PrintPreview->DisplayPagesHorizontal(), down = PrintPreview->DisplayPagesVertical();
  // The final 4 is passed to ChooseXY as given; the grid is applied only when the dialog is
  // accepted.
  if (ChooseXY(across, down, QStringLiteral("Pages Across"), QStringLiteral("Pages Down"),
               QStringLiteral("Show Multiple Pages"), 4))
    SetDisplayGrid(across, down);
}

void TfrmPreview::SetSheets(int Across, int Down) {
  TPagePreview* page = PrintPreview->SelectedPage();
  if (!page) return;
  // Returns when nothing changed, so no relayout and no undo state are made.
  if (page->SheetsHorizontal() == Across && page->SheetsVertical() == Down) return;
  TPrintPreview::TUpdateGuard guard(*PrintPreview);
  page->SetSheetsHorizontal(Across);
  page->SetSheetsVertical(Down);
  PrintPreview->Relayout(PrintPreview->FirstSelectedPage(), false);
}

void TfrmPreview::MultipleSheetsDialog() {
  TPagePreview* page = PrintPreview->SelectedPage();
  if (!page) return;
  TSheetsChoice choice;
  choice.Across = page->SheetsHorizontal();
  choice.Down = page->SheetsVertical();
  choice.Overlap = PosterOverlap();
  choice.CutMarks = PosterCutMarks();
  // Returns when there is no selected page or the dialog is cancelled; 15 and MaxPosterOverlap are
  // passed to ChooseSheets as given.
  if (!ChooseSheets(choice, QStringLiteral("Multiple Sheets"), 15, TPrintPreview::MaxPosterOverlap)) return;
  // The page takes its sheets at the size the new overlap gives.
  SetPosterCutMarks(choice.CutMarks);
  SetPosterOverlap(choice.Overlap);
  SetSheets(choice.Across, choice.Down);
}

// --- Printing ----------------------------------------------------------------------------------------------

bool TfrmPreview::RunPrinterDialog(const std::function<bool()>& Dialog, bool TakeOrientation) {
  // Gives the shared dialog runner access to the document: it can read and set the orientation,
  // rebuild the layout table whose rows depend on the paper, and reload the printer settings.
  TOrientationExchange exchange;
  exchange.DocumentOrientation = [this] { return PrintPreview->PaperOrientation(); };
  exchange.SetDocumentOrientation = [this](TPrinterOrientation Value) { PrintPreview->SetPaperOrientation(Value); };
  exchange.RebuildLayoutLists = [this] { BuildLayoutMenu(); };
  exchange.RefreshPrinterSettings = [this] { PrintPreview->RefreshPrinterSettings(); };
  // TakeOrientation is false for the print dialog and true for print setup.
  return ::RunPrinterDialog(Dialog, TakeOrientation, exchange);
}

namespace {

// The printer the Qt dialogs work on: the program's own, or a stand-in when
// the printer object is not a Qt one (tests).
QPrinter& dialogPrinter(std::unique_ptr<QPrinter>& StandIn) {
  // Uses the program's own Qt printer when Printer() is a TQtPrinter; otherwise a fresh QPrinter
  // is created and kept alive by the caller's pointer.
  if (auto* qt = dynamic_cast<TQtPrinter*>(&Printer())) return qt->QtPrinter();
  StandIn = std::make_unique<QPrinter>();
  return *StandIn;
}

void takeDialogChoice(bool Accepted) {
  // Only a TQtPrinter has a dialog choice to keep or drop; any other printer is left as it is.
  auto* qt = dynamic_cast<TQtPrinter*>(&Printer());
  if (qt && Accepted)
    qt->TakeDialogChoice();
  else if (qt)
    qt->DropDialogChoice();
}

}  // namespace

bool TfrmPreview::PrintDialog(int& FromPage, int& ToPage) {
  std::unique_ptr<QPrinter> standIn;
  QPrinter& printer = dialogPrinter(standIn);
  TPrintDialog dialog(&printer, window());
  dialog.setObjectName(QStringLiteral("PrintDialog1"));
  dialog.setWindowTitle(QStringLiteral("Print"));
  dialog.setOptions(QAbstractPrintDialog::PrintPageRange | QAbstractPrintDialog::PrintShowPageSize |
                    QAbstractPrintDialog::PrintCurrentPage | QAbstractPrintDialog::PrintToFile);
  // Copies are reset to 1 before the dialog opens.
  printer.setCopyCount(1);
  // The range is at least 1..1, so an empty document still gives the dialog a valid range.
  dialog.setMinMax(1, std::max(PrintPreview->PageCount(), 1));
  dialog.setFromTo(1, std::max(PrintPreview->PageCount(), 1));
  dialog.setPrintRange(QAbstractPrintDialog::AllPages);
  const bool accepted = Dialogs::ShowModal(dialog, QStringLiteral("Print")) == QDialog::Accepted;
  // The choice is kept or dropped before the range is read, and even when the dialog is cancelled.
  takeDialogChoice(accepted);
  if (!accepted) return false;
  switch (dialog.printRange()) {
    case QAbstractPrintDialog::PageRange:
      FromPage = dialog.fromPage();
      ToPage = dialog.toPage();
      break;
    case QAbstractPrintDialog::CurrentPage: {
      TPagePreview* page = PrintPreview->SelectedPage();
      // "Current page" means the selected page, or the first page shown when none is selected; the
      // index is 0-based, so 1 is added.
      FromPage = ToPage = page ? page->PageIndex() + 1 : PrintPreview->DisplayPageStart() + 1;
      break;
    }
    default:
      FromPage = 1;
      ToPage = PrintPreview->PageCount();
      break;
  }
  // Both ends are kept inside 1..page count with ToPage not below FromPage. Example: with 4 pages,
  // a range 5..3 becomes 4..4.
  FromPage = std::clamp(FromPage, 1, std::max(PrintPreview->PageCount(), 1));
  ToPage = std::clamp(ToPage, FromPage, std::max(PrintPreview->PageCount(), 1));
  return true;
}

bool TfrmPreview::PageSetupDialog() {
  TdlgPrinterSetup dialog(window());
  dialog.setObjectName(QStringLiteral("PrinterSetupDialog1"));
  if (Dialogs::ShowModal(dialog, QStringLiteral("Print Setup")) != QDialog::Accepted) return false;
  // The settings are applied only when the dialog is accepted.
  dialog.Apply();
  return true;
}

bool TfrmPreview::PrintSoftPictures() {
  const int soft = PrintPreview->SoftPictureCount();
  // Asks only when some picture falls below the low-resolution threshold; a No cancels the print.
  if (soft == 0) return true;
  const QString question =
      QStringLiteral("%1 picture(s) will print below %2 pixels per inch and may look soft. Print anyway?")
          .arg(soft)
          .arg(LowResolutionWarning());
  return Dialogs::MessageDlg(question, mtWarning, TMsgDlgButtons(mbYes) | mbNo) == mrYes;
}

void TfrmPreview::Print() {
  ShowTip(8);
  // An empty document prints nothing.
  if (PrintPreview->PageCount() == 0) return;
  if (!PrintSoftPictures()) return;
  int from = 1, to = PrintPreview->PageCount();
  // from and to are filled in by PrintDialog through the lambda's references before Print reads
  // them.
  if (!RunPrinterDialog([&] { return PrintDialog(from, to); }, false)) return;
  QElapsedTimer timer;
  timer.start();
  PrintPreview->Print(from, to);
  const double seconds = timer.elapsed() / 1000.0;
  // Example: 1500 ms gives "Printed pages in 1.50 seconds."
  QString status = QStringLiteral("Printed pages in %1 seconds.").arg(seconds, 0, 'f', 2);
  const QString files = TPrintPreview::PrintedFilesText(PrintPreview->LastPrintFiles());
  // The names of any files written by the print, when there are some, are added to the status
  // line.
  if (!files.isEmpty()) status += QLatin1Char(' ') + files;
  DoStatus(status, 0);
}

bool TfrmPreview::PrintSetup() { return RunPrinterDialog([this] { return PageSetupDialog(); }, true); }

// --- Pictures --------------------------------------------------------------------------------------------------

void TfrmPreview::LoadingBitmap(bool& AHandled, QImage& ABitmap, const QString& AFileName, QIODevice* AStream,
                                int MaxSize) {
  if (AStream) {
    // The stream is rewound because the document may have read from it already.
    AStream->seek(0);
    // A MaxSize of 0 or below is passed as 0.
    ABitmap = Images::ReadScaled(QString(), AStream, MaxSize > 0 ? MaxSize : 0);
  } else {
    ABitmap = Images::ReadScaled(AFileName, nullptr, MaxSize > 0 ? MaxSize : 0);
  }
  // Handled only for a non-empty image, so a picture that cannot be read is not reported as
  // loaded.
  AHandled = !ABitmap.isNull() && ABitmap.width() > 0 && ABitmap.height() > 0;
}

void TfrmPreview::SaveBitmap(bool& AHandled, QString& AFileName, bool SaveToStream, const QImage& ABitmap,
                             QIODevice* AStream) {
  // Saving to a stream needs a stream, saving to a file needs a name, and both need an image; each
  // missing one is an assertion failure.
  if (SaveToStream && !AStream)
    throw EAssertionFailed(QStringLiteral("Must have a stream to save to in TfrmPreview.PrintPreviewSaveBitmap"));
  if (!SaveToStream && AFileName.isEmpty())
    throw EAssertionFailed(QStringLiteral("Must have a filename to save to in TfrmPreview.PrintPreviewSaveBitmap"));
  if (ABitmap.isNull())
    throw EAssertionFailed(QStringLiteral("Must have a bitmap in TfrmPreview.PrintPreviewSaveBitmap"));
  if (!SaveToStream) {
    Images::WriteFile(ABitmap, AFileName);
  } else {
    // A picture kept inside the document: by the name's format, PNG
    // (lossless) when the name gives none.
    const Images::TImageFormat format = Images::FormatFromExtension(AFileName);
    const QByteArray bytes = format == Images::TImageFormat::Jpeg ? Images::WriteJpeg(ABitmap) : Images::WritePng(ABitmap);
    // A short write raises an error, so a partly written picture is never reported as handled.
    if (AStream->write(bytes) != bytes.size()) throw Exception(QStringLiteral("The picture could not be kept."));
  }
  AHandled = true;
}

void TfrmPreview::TranslateFileName(QObject* Sender, QString& AFilename) {
  // Without camera settings the name is left as it is.
  if (FCameraImport) FCameraImport->TranslateFileName(Sender, AFilename);
}

void TfrmPreview::SetCameraSettings(TCameraSettings* Value) {
  if (Value == FCameraSettings) return;
  // The scanner is released before the import it refers to, and both are gone before any new
  // settings are taken.
  FScanner.reset();
  FCameraImport.reset();
  FCameraSettings = Value;
  // A null value leaves no scanner and no camera import, so the scanner command reports that
  // scanning is not available.
  if (!Value) return;
  FCameraImport = std::make_unique<TCameraImport>(*Value);
  FCameraImport->SetDocument(PrintPreview);
  // The document's file names pass through the frame, which hands them on.
  PrintPreview->OnTranslateFileName = [this](QObject* Sender, QString& AFilename) { TranslateFileName(Sender, AFilename); };
  FCameraImport->OnAddFolder = [this](QObject*, const QString& Folder, unsigned Flags) { AddFolder(Folder, Flags); };
  FCameraImport->OnStatus = [this](QObject*, const QString& Status, double Progress) {
    DoStatus(Status, static_cast<float>(Progress));
  };
  // Built after the import because the scanner keeps a reference to it.
  FScanner = std::make_unique<TScanner>(*Value, *FCameraImport);
  FScanner->SetWindow(window());
  // The scanner command is enabled only when the settings report TWAIN support.
  actTWAIN->setEnabled(Value->HasTwain());
}

// --- Defaults ------------------------------------------------------------------------------------------------------

void TfrmPreview::ReadDefaults() {
  try {
    TIniFile& ini = Ini();
    // Reads a document property by name: a key missing from the settings file is first written
    // with the current value, so a fresh file stores the built-in defaults.
    const auto readInt = [&](const char* Key) {
      const QString key = QString::fromLatin1(Key);
      const QVariant current = PrintPreview->property(Key);
      if (!ini.ValueExists(kDefaults, key)) ini.WriteInteger(kDefaults, key, current.toInt());
      PrintPreview->setProperty(Key, ini.ReadInteger(kDefaults, key, current.toInt()));
    };
    readInt("DefaultThumbsAcross");
    readInt("DefaultThumbsDown");
    {
      const QString key = QStringLiteral("DefaultPageLayout");
      // The same write-if-missing rule, for the default layout text.
      if (!ini.ValueExists(kDefaults, key)) ini.WriteString(kDefaults, key, PrintPreview->DefaultPageLayout());
      PrintPreview->SetDefaultPageLayout(ini.ReadString(kDefaults, key, PrintPreview->DefaultPageLayout()));
    }
    {
      const QString key = QStringLiteral("DefaultLayoutType");
      const int current = PrintPreview->DefaultLayoutType();
      if (!ini.ValueExists(kDefaults, key)) ini.WriteInteger(kDefaults, key, current);
      const int value = ini.ReadInteger(kDefaults, key, current);
      // The stored type is checked before use; a negative value is refused with an error.
      CheckLayoutType(value);
      if (value < 0) throw Exception(QStringLiteral("Unknown Layout type"));
      PrintPreview->SetDefaultLayoutType(static_cast<TLayoutType>(value));
    }
    // A fresh settings file: the first pictures get the document's own
    // 6 x 4 in, or 15 x 10 cm where the user measures in a metric unit.
    {
      // Only keys that are missing get the standard size; a stored width or height is read as it
      // is by the loop below.
      const bool noWidth = !ini.ValueExists(kDefaults, QStringLiteral("DefaultImageWidth"));
      const bool noHeight = !ini.ValueExists(kDefaults, QStringLiteral("DefaultImageHeight"));
      if (noWidth || noHeight) {
        const int factor = UserUnitFactor();
        if (noWidth)
          PrintPreview->SetDefaultImageWidth(InUserUnitSteps(TPrintPreview::StandardImageWidth, factor));
        if (noHeight)
          PrintPreview->SetDefaultImageHeight(InUserUnitSteps(TPrintPreview::StandardImageHeight, factor));
      }
    }
    // The image size is read after the standard size was set, so readInt writes the unit-rounded
    // size into a fresh file.
    for (const char* key : {"DefaultImageWidth", "DefaultImageHeight", "CachedBitmapSize", "MarginLeft", "MarginTop",
                            "MarginRight", "MarginBottom"})
      readInt(key);
    PrintPreview->SetCentreOnPage(ini.ReadBool(kDefaults, QStringLiteral("CentreOnPage"), true));
    const TLayoutType type = PrintPreview->DefaultLayoutType();
    // Manual and by-size layouts need no layout text; thumbnail layout gets one built from the
    // default grid; ltAutoByLayout keeps the text read above.
    if (type == ltManual || type == ltAutoBySize)
      PrintPreview->SetDefaultPageLayout(QString());
    else if (type == ltThumb)
      PrintPreview->SetDefaultPageLayout(
          TLayout::ThumbsText(PrintPreview->DefaultThumbsAcross(), PrintPreview->DefaultThumbsDown()));
    {
      const QMetaEnum cache = QMetaEnum::fromType<TBitmapCache>();
      const QString name = ini.ReadString(kDefaults, QStringLiteral("KeepBitmapsInMemory"),
                                          QString::fromLatin1(cache.valueToKey(PrintPreview->KeepBitmapsInMemory())));
      bool ok = false;
      // A stored name that is not a TBitmapCache key leaves the current cache mode unchanged.
      const int value = cache.keyToValue(name.toLatin1().constData(), &ok);
      if (ok) PrintPreview->SetKeepBitmapsInMemory(static_cast<TBitmapCache>(value));
    }
    TUserOptions options = PrintPreview->UserOptions();
    options.setFlag(uoPrintSeparatePages, ini.ReadBool(kDefaults, QStringLiteral("PrintSeparatePages"), false));
    options.setFlag(uoCanRotate, ini.ReadBool(kDefaults, QStringLiteral("AutoRotateImages"), true));
    PrintPreview->SetUserOptions(options);
    SetUseCanvasDraw(ini.ReadBool(kDefaults, QStringLiteral("Use Canvas Draw"), false));
    SetUseDDB(ini.ReadBool(kDefaults, QStringLiteral("Use DDB"), false));
    SetUseWinscale(ini.ReadBool(kDefaults, QStringLiteral("Use Winscale"), false));
    // A missing key gives the document's standard warning threshold.
    SetLowResolutionWarning(ini.ReadInteger(kDefaults, QStringLiteral("LowResolutionWarning"),
                                            TPrintPreview::StandardLowResolutionWarning));
    // Stored as read: the output handler keeps its own 1 to 8 range.
    FPrinterScaling = ini.ReadInteger(kDefaults, QStringLiteral("Printer Scaling"), 1);
    FImageOutput->SetPrinterScaling(FPrinterScaling);
    PrintPreview->SetPosterOverlap(ini.ReadInteger(kDefaults, QStringLiteral("PosterOverlap"), 0));
    PrintPreview->SetPosterCutMarks(ini.ReadBool(kDefaults, QStringLiteral("PosterCutMarks"), true));
    // These two are set directly, so their setters do not write back the values just read.
    FLockWindowsDuringBulkAdd = ini.ReadBool(kDefaults, QStringLiteral("LockWindowsDuringBulkAdd"), false);
    FForceRepaintAfterAdd = ini.ReadBool(kDefaults, QStringLiteral("ForceRepaintAfterAdd"), false);
  } catch (const EAbort&) {
    // An abort is passed on; any other error shows one warning, and the defaults read so far stay
    // in effect.
    throw;
  } catch (...) {
    Dialogs::MessageDlg(QStringLiteral("Error setting application defaults"), mtWarning, mbOK);
  }
}

int TfrmPreview::UserUnitFactor() {
  // 0 means no unit is known: InUserUnitSteps then keeps lengths as they are.
  if (!modShared) return 0;
  try {
    return modShared->GetUnitFactor(modShared->GetCurrentUnits());
  } catch (const EAbort&) {
    throw;
  } catch (const Exception&) {
    // No units table: sizes stay in the document's own terms.
    return 0;
  }
}

void TfrmPreview::WriteDefaults() {
  TIniFile& ini = Ini();
  // Writes the document values that ReadDefaults reads by the same keys; the cache mode is stored
  // by its enum name.
  ini.WriteInteger(kDefaults, QStringLiteral("DefaultThumbsAcross"), PrintPreview->DefaultThumbsAcross());
  ini.WriteInteger(kDefaults, QStringLiteral("DefaultThumbsDown"), PrintPreview->DefaultThumbsDown());
  ini.WriteInteger(kDefaults, QStringLiteral("DefaultLayoutType"), PrintPreview->DefaultLayoutType());
  ini.WriteInteger(kDefaults, QStringLiteral("DefaultImageWidth"), PrintPreview->DefaultImageWidth());
  ini.WriteInteger(kDefaults, QStringLiteral("DefaultImageHeight"), PrintPreview->DefaultImageHeight());
  ini.WriteInteger(kDefaults, QStringLiteral("CachedBitmapSize"), PrintPreview->CachedBitmapSize());
  ini.WriteString(kDefaults, QStringLiteral("KeepBitmapsInMemory"),
                  QString::fromLatin1(QMetaEnum::fromType<TBitmapCache>().valueToKey(PrintPreview->KeepBitmapsInMemory())));
  ini.WriteString(kDefaults, QStringLiteral("DefaultPageLayout"), PrintPreview->DefaultPageLayout());
}

// --- Resources ----------------------------------------------------------------------------------------------------------

void TfrmPreview::ScheduleFreeResources() {
  // Nothing is freed while the document has exactly one page.
  if (PrintPreview->PageCount() == 1) return;
  // With more than 54 free, the work is deferred 1 s and a newer request replaces a pending one;
  // at 54 or less it runs at once. The QPointer skips the call if the frame is gone by then.
  if (FreeSystemResources() > 54) {
    QPointer<TfrmPreview> self(this);
    DelayedNotifyEx(1000, this, doReplaceQueued, kFreeResources, [self](QObject*) {
      if (self) self->FreeResources();
    });
  } else {
    FreeResources();
  }
}

void TfrmPreview::FreeResources() {
  if (OnRepaintMain) OnRepaintMain(this);
  if (PrintPreview->PageCount() == 1) return;
  const int items = PrintPreview->Items().Count();
  const int free = FreeSystemResources();
  // Two passes. Example: 150 items with 80 free runs only the first; 300 items, or fewer than 60
  // free, runs both.
  if (items > 100 || free < 75) {
    DoStatus(QStringLiteral("Freeing up resources"), 0.25f);
    PrintPreview->FreeHiddenCaches(false);
    DoStatus(QStringLiteral("Freeing up resources"), 0);
  }
  if (items > 250 || free < 60) {
    DoStatus(QStringLiteral("Freeing up resources"), 0.25f);
    PrintPreview->FreeHiddenCaches(true);
    DoStatus(QStringLiteral("Freeing up resources"), 0);
  }
}

// Forwards to the base class unchanged.
void TfrmPreview::SetShowAdvanced(bool Value) { TfrmBase::SetShowAdvanced(Value); }

// --- Events --------------------------------------------------------------------------------------------------------------

bool TfrmPreview::AcceptDrag(QDropEvent* Event) {
  const QMimeData* data = Event->mimeData();
  QObject* source = Event->source();
  // A drag from inside the program is accepted only when OnAcceptDragSource is set and agrees; an
  // external drag needs URLs.
  if (source) return OnAcceptDragSource && OnAcceptDragSource(source);
  return data && data->hasUrls();
}

bool TfrmPreview::eventFilter(QObject* Watched, QEvent* Event) {
  // Only the document and its pages are handled here; any other watched object goes to the base
  // class.
  const bool onDocument = Watched == PrintPreview || qobject_cast<TPagePreview*>(Watched);
  if (!onDocument) return TfrmBase::eventFilter(Watched, Event);
  switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(Event);
      if (AcceptDrag(drag)) {
        // An internal drag keeps its proposed action; files from outside are always copied.
        drag->setDropAction(drag->source() ? drag->proposedAction() : Qt::CopyAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      // The event is consumed whether it was accepted or ignored, so the page widgets do not
      // handle it too.
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(Event);
      if (!AcceptDrag(drop)) {
        drop->ignore();
        return true;
      }
      // The drop is accepted before the work is done; errors during the add are reported by
      // CallGuarded.
      drop->acceptProposedAction();
      QObject* source = drop->source();
      const QMimeData* data = drop->mimeData();
      CallGuarded([&] {
        if (source) {
          if (OnDropFromBrowser) OnDropFromBrowser(source);
        } else {
          DropFiles(data);
        }
      });
      return true;
    }
    case QEvent::Wheel: {
      auto* wheel = static_cast<QWheelEvent*>(Event);
      const int delta = wheel->angleDelta().y();
      // A purely horizontal wheel movement is left to the default handling.
      if (delta == 0) return false;
      CallGuarded([&] {
        // Wheel towards the user: one row of pages down.
        if (delta < 0)
          PrintPreview->NextPages();
        else
          PrintPreview->PriorPages();
      });
      return true;
    }
    default: break;
  }
  return TfrmBase::eventFilter(Watched, Event);
}

void TfrmPreview::closeEvent(QCloseEvent* Event) {
  // Temporary files of a camera import are deleted when the frame closes, and again in the
  // destructor.
  if (FCameraImport) FCameraImport->DeleteTempFiles();
  TfrmBase::closeEvent(Event);
}

// --- The program's editor ---------------------------------------------------------------------------------------------

namespace {
TfrmPreview* gPreview = nullptr;
}

TfrmPreview* frmPreview() {
  if (!gPreview) {
    gPreview = new TfrmPreview();
    // The pointer is cleared when the instance is destroyed, so the next call creates a fresh one.
    QObject::connect(gPreview, &QObject::destroyed, [] { gPreview = nullptr; });
  }
  return gPreview;
}

// Deletes the shared instance if one exists; the destroyed handler then clears the pointer.
void FreePreview() { delete gPreview; }
