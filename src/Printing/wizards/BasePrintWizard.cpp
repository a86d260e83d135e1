/*
 * The base of the print wizards: the constructor builds six pages (welcome, printer settings,
 * picture source, selected image, poster size, done) and wires their enter and next events to the
 * methods below. Setup must run first: it sets FFrame, saves an undo state of the document as it
 * is, suspends undo recording and empties the document for the wizard to fill. On the source page
 * GatherSources collects paths into Sources and sets SourcesWaiting; the selected image page
 * previews the first one and counts the user's quarter turns; leaving it hands everything to
 * AddSources, which adds the files with those turns. AfterRun resumes recording and, on Cancel,
 * rebuilds the start state with its unsaved and unprinted marks, or otherwise prints if asked.
 */
#include "Printing/wizards/BasePrintWizard.h"

#include "Printing/acquire/CameraU.h"
#include "Printing/acquire/ScanU.h"
#include "Printing/app/BaseU.h"
#include "Printing/app/IconsU.h"
#include "Printing/app/MainU.h"
#include "Printing/app/OptionsDlgU.h"
#include "Printing/app/Preview.h"
#include "Printing/app/modSharedU.h"
#include "Printing/browser/BrowserU.h"
#include "Printing/document/PreviewItemsU.h"
#include "Printing/editing/vexUndoRedo.h"
#include "Printing/printing/PrinterSettingsU.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Paths.h"
#include "platform/Printer.h"
#include "platform/images/Images.h"
#include "platform/PixelRatio.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>

// The caption of the folder dialog that GatherSources opens for the folder source.
const QString TwizPrintBase::FolderDialogCaption = QStringLiteral("Locate Source Folder");

namespace {

// The size of the pictures of the welcome page and of the picture view.
constexpr int kWelcomeWidth = 164;
constexpr int kWelcomeHeight = 290;
// The selected image label is this size, and the larger side, 320, is passed to Images::ReadScaled
// when the first picture is read.
constexpr int kViewWidth = 320;
constexpr int kViewHeight = 240;

// Runs Fn; an error only beeps (reading printer details, deleting and
// turning items).
template <class F>
void Beeping(F&& Fn) {
  // EAbort is rethrown so that a silent abort still ends the operation; any other std::exception
  // only beeps, and exceptions not derived from std::exception pass through unchanged.
  try {
    Fn();
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception&) {
    QApplication::beep();
  }
}

// The document's changes go unrecorded while the object lives: emptying the
// document before the start state comes back is no step of its own.
class TUnrecorded {
public:
  // The handler is moved out and the document's is set to nullptr; the destructor moves it back,
  // so instances must end before anything that should be recorded, which is why AfterRun scopes
  // them in blocks.
  explicit TUnrecorded(TPrintPreview& Doc) : FDoc(Doc), FHandler(std::move(Doc.OnChanged)) { Doc.OnChanged = nullptr; }
  ~TUnrecorded() { FDoc.OnChanged = std::move(FHandler); }
  TUnrecorded(const TUnrecorded&) = delete;
  TUnrecorded& operator=(const TUnrecorded&) = delete;

private:
  TPrintPreview& FDoc;
  TOnChanged FHandler;
};

// A label parented to the page; the object name is set only when one is given.
QLabel* Caption(QWidget* Parent, const QString& Text, const char* Name = nullptr) {
  auto* l = new QLabel(Text, Parent);
  if (Name) l->setObjectName(QLatin1String(Name));
  return l;
}

}  // namespace

// --- Creation -------------------------------------------------------------------------------

TwizPrintBase::TwizPrintBase(QWidget* AOwner) : TwizBase(AOwner) {
  setObjectName(QStringLiteral("wizPrintBase"));

  // Welcome: the wizard's picture beside a line of text; the header shows
  // the wizard's name and description.
  pageWelcome = KWizard->AddPage(QStringLiteral("pageWelcome"), QStringLiteral("Welcome"), QStringLiteral("Subtitle"));
  {
    // Fixed at the welcome size so the pixmap SetWelcomePicture makes at WelcomePictureSize fills
    // it exactly.
    imgWelcome = new QLabel(pageWelcome);
    imgWelcome->setObjectName(QStringLiteral("imgWelcome"));
    imgWelcome->setFixedSize(kWelcomeWidth, kWelcomeHeight);
    imgWelcome->setAlignment(Qt::AlignCenter);
    lblWelcome = new QLabel(QStringLiteral("This wizard leads you through the job one step at a time. "
                                           "Your document is put back as it was if you press Cancel.\n\n"
                                           "To continue, click Next."),
                            pageWelcome);
    lblWelcome->setObjectName(QStringLiteral("lblWelcome"));
    lblWelcome->setWordWrap(true);
    lblWelcome->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* row = new QHBoxLayout(pageWelcome);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(imgWelcome, 0, Qt::AlignTop);
    row->addWidget(lblWelcome, 1);
  }

  // Printer Settings.
  pagePrinterSetup = KWizard->AddPage(QStringLiteral("pagePrinterSetup"), QStringLiteral("Printer Settings"),
                                      QStringLiteral("View and alter printer settings"));
  {
    lblPrinterName = Caption(pagePrinterSetup, QString(), "lblPrinterName");
    lblOrientationName = Caption(pagePrinterSetup, QString(), "lblOrientationName");
    lblPaperName = Caption(pagePrinterSetup, QString(), "lblPaperName");
    // The values are bold and can be selected with the mouse, so a long printer name can be
    // copied.
    for (QLabel* value : {lblPrinterName, lblOrientationName, lblPaperName}) {
      QFont bold = value->font();
      bold.setBold(true);
      value->setFont(bold);
      value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    imgOrientation = new QLabel(pagePrinterSetup);
    imgOrientation->setObjectName(QStringLiteral("imgOrientation"));
    imgOrientation->setFixedSize(56, 56);
    imgOrientation->setAlignment(Qt::AlignCenter);
    actPrintSetup = new QAction(QStringLiteral("Change"), this);
    actPrintSetup->setObjectName(QStringLiteral("actPrintSetup"));
    actPrintSetup->setToolTip(QStringLiteral("Change the printer, the paper or the orientation"));
    actPrintSetup->setStatusTip(actPrintSetup->toolTip());
    btnChange = new QPushButton(QStringLiteral("Change"), pagePrinterSetup);
    btnChange->setObjectName(QStringLiteral("btnChange"));
    btnChange->setAutoDefault(false);
    BindButton(btnChange, actPrintSetup);
    auto* grid = new QGridLayout(pagePrinterSetup);
    grid->setContentsMargins(0, 8, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    // The values take the width the page has: the names of printers and
    // papers are long.
    grid->addWidget(Caption(pagePrinterSetup, QStringLiteral("Printer:"), "lblPrinter"), 0, 0);
    grid->addWidget(lblPrinterName, 0, 1);
    grid->addWidget(Caption(pagePrinterSetup, QStringLiteral("Orientation:"), "lblOrientation"), 1, 0);
    grid->addWidget(lblOrientationName, 1, 1);
    grid->addWidget(Caption(pagePrinterSetup, QStringLiteral("Paper Size:"), "lblPaperSize"), 2, 0);
    grid->addWidget(lblPaperName, 2, 1);
    grid->addWidget(imgOrientation, 0, 2, 3, 1, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(btnChange, 3, 0, Qt::AlignLeft);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
  }

  // Where the pictures come from.
  pageFileSelection = KWizard->AddPage(QStringLiteral("pageFileSelection"), QStringLiteral("Select Image"),
                                       QStringLiteral("Select a file"));
  pageFileSelection->SetPageEnabled(false);
  {
    rbSelectFile = new QRadioButton(QStringLiteral("Select from file"), pageFileSelection);
    rbSelectFile->setObjectName(QStringLiteral("rbSelectFile"));
    rbSelectFile->setChecked(true);
    rbSelectFromFolder = new QRadioButton(QStringLiteral("Select all images from folder"), pageFileSelection);
    rbSelectFromFolder->setObjectName(QStringLiteral("rbSelectFromFolder"));
    rbSelectFromCamera = new QRadioButton(QStringLiteral("Select from Camera"), pageFileSelection);
    rbSelectFromCamera->setObjectName(QStringLiteral("rbSelectFromCamera"));
    rbSelectFromTwain = new QRadioButton(QStringLiteral("Select from Scanner/Twain"), pageFileSelection);
    rbSelectFromTwain->setObjectName(QStringLiteral("rbSelectFromTwain"));
    actSetupCamera = new QAction(QStringLiteral("Setup"), this);
    actSetupCamera->setObjectName(QStringLiteral("actSetupCamera"));
    actSetupCamera->setToolTip(QStringLiteral("Setup Digital Camera"));
    actSetupCamera->setStatusTip(actSetupCamera->toolTip());
    actSetupTwain = new QAction(QStringLiteral("Setup"), this);
    actSetupTwain->setObjectName(QStringLiteral("actSetupTwain"));
    actSetupTwain->setToolTip(QStringLiteral("Setup Scanner/Twain"));
    actSetupTwain->setStatusTip(actSetupTwain->toolTip());
    btnSetupCamera = new QPushButton(QStringLiteral("Setup"), pageFileSelection);
    btnSetupCamera->setObjectName(QStringLiteral("btnSetupCamera"));
    btnSetupTwain = new QPushButton(QStringLiteral("Setup"), pageFileSelection);
    btnSetupTwain->setObjectName(QStringLiteral("btnSetupTwain"));
    for (QPushButton* b : {btnSetupCamera, btnSetupTwain}) b->setAutoDefault(false);
    BindButton(btnSetupCamera, actSetupCamera);
    BindButton(btnSetupTwain, actSetupTwain);
    auto* grid = new QGridLayout(pageFileSelection);
    grid->setContentsMargins(0, 8, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(12);
    grid->addWidget(rbSelectFile, 0, 0);
    grid->addWidget(rbSelectFromFolder, 1, 0);
    grid->addWidget(rbSelectFromCamera, 2, 0);
    grid->addWidget(btnSetupCamera, 2, 1);
    grid->addWidget(rbSelectFromTwain, 3, 0);
    grid->addWidget(btnSetupTwain, 3, 1);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(4, 1);
    // Any toggle re-checks which sources are usable and whether Next is allowed, through
    // UpdateSourceOptions.
    for (QRadioButton* rb : {rbSelectFile, rbSelectFromFolder, rbSelectFromCamera, rbSelectFromTwain})
      connect(rb, &QRadioButton::toggled, this, [this] { UpdateSourceOptions(); });
  }

  // The first picture.
  pageSelectedImage = KWizard->AddPage(
      QStringLiteral("pageSelectedImage"), QStringLiteral("Selected Image"),
      QStringLiteral("The current image is shown below.  Select the Back button to change, or the Next button to "
                     "continue."));
  {
    imgSelected = new QLabel(pageSelectedImage);
    imgSelected->setObjectName(QStringLiteral("imgSelected"));
    imgSelected->setFixedSize(kViewWidth, kViewHeight);
    imgSelected->setAlignment(Qt::AlignCenter);
    imgSelected->setAutoFillBackground(true);
    QPalette white = imgSelected->palette();
    white.setColor(QPalette::Window, Qt::white);
    imgSelected->setPalette(white);
    imgSelected->setFrameShape(QFrame::StyledPanel);
    // Tag is the number of clockwise quarter turns (1 right, 2 flip, 3 left) that Rotate reads
    // back with TagOf; the button's name is the action's without its first three letters, so
    // "actRotateLeft" gives "btnRotateLeft".
    auto makeRotate = [this](const char* Name, const char* Hint, int Tag, const char* Icon, QToolButton*& Button) {
      auto* a = new QAction(QLatin1String(Hint), this);
      a->setObjectName(QLatin1String(Name));
      a->setToolTip(QLatin1String(Hint));
      a->setStatusTip(QLatin1String(Hint));
      a->setIcon(ActionIcon(QLatin1String(Icon)));
      SetTag(a, Tag);
      Button = new QToolButton(pageSelectedImage);
      Button->setObjectName(QStringLiteral("btn") + QLatin1String(Name).mid(3));
      Button->setDefaultAction(a);
      Button->setIconSize(QSize(24, 24));
      Button->setAutoRaise(false);
      connect(a, &QAction::triggered, this, [this, a] { CallGuarded([&] { Rotate(a); }); });
      return a;
    };
    actRotateLeft = makeRotate("actRotateLeft", "Rotate Left", 3, "actRotateLeft", btnRotateLeft);
    actRotateFlip = makeRotate("actRotateFlip", "Flip Image", 2, "actRotate180", btnRotateFlip);
    actRotateRight = makeRotate("actRotateRight", "Rotate Right", 1, "actRotateRight", btnRotateRight);
    auto* buttons = new QVBoxLayout();
    buttons->setSpacing(6);
    buttons->addWidget(btnRotateLeft);
    buttons->addWidget(btnRotateFlip);
    buttons->addWidget(btnRotateRight);
    buttons->addStretch(1);
    auto* row = new QHBoxLayout(pageSelectedImage);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addStretch(1);
    row->addWidget(imgSelected, 0, Qt::AlignTop);
    row->addLayout(buttons);
    row->addStretch(1);
  }

  // Two numbers.
  pageLayoutNumbers = KWizard->AddPage(
      QStringLiteral("pageLayoutNumbers"), QStringLiteral("Poster Size"),
      QStringLiteral("Select the number of sheets of paper to use in creating the poster."));
  pageLayoutNumbers->SetPageEnabled(false);
  {
    lblAcross = Caption(pageLayoutNumbers, QStringLiteral("Sheets Across"), "lblAcross");
    lblDown = Caption(pageLayoutNumbers, QStringLiteral("Sheets Down"), "lblDown");
    lblTotalCaption = Caption(pageLayoutNumbers, QStringLiteral("Total"), "lblTotalCaption");
    // Matches the starting values of the two spin boxes, 1 across by 1 down.
    lblTotal = Caption(pageLayoutNumbers, QStringLiteral("1 sheet"), "lblTotal");
    QFont bold = lblTotal->font();
    bold.setBold(true);
    lblTotal->setFont(bold);
    sedtAcross = new QSpinBox(pageLayoutNumbers);
    sedtAcross->setObjectName(QStringLiteral("sedtAcross"));
    sedtDown = new QSpinBox(pageLayoutNumbers);
    sedtDown->setObjectName(QStringLiteral("sedtDown"));
    for (QSpinBox* s : {sedtAcross, sedtDown}) {
      // Between 1 and 50 sheets each way, starting at one.
      s->setRange(1, 50);
      s->setValue(1);
      s->setMinimumWidth(70);
      connect(s, &QSpinBox::valueChanged, this, [this] {
        // valueChanged also fires when a value is set while another page is active; only on this
        // page does it reach the hook, and entering the page calls the hook anyway.
        if (KWizard->ActivePage() == pageLayoutNumbers) CallGuarded([this] { LayoutNumbersChanged(); });
      });
    }
    lblAcross->setBuddy(sedtAcross);
    lblDown->setBuddy(sedtDown);
    auto* grid = new QGridLayout(pageLayoutNumbers);
    grid->setContentsMargins(0, 8, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(10);
    grid->addWidget(lblAcross, 0, 0);
    grid->addWidget(sedtAcross, 0, 1);
    grid->addWidget(lblDown, 1, 0);
    grid->addWidget(sedtDown, 1, 1);
    grid->addWidget(lblTotalCaption, 2, 0);
    grid->addWidget(lblTotal, 2, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(3, 1);
  }

  // Done.
  pageFinal = KWizard->AddPage(
      QStringLiteral("pageFinal"), QStringLiteral("Done!"),
      QStringLiteral("You have completed the wizard.  Select the checkbox below to print your document."));
  // The last page has no Next button; Finish ends the run with an OK result.
  pageFinal->SetVisibleButtons(wbBack | wbFinish | wbCancel | wbHelp);
  {
    cbxPrint = new QCheckBox(QStringLiteral("Print Document"), pageFinal);
    cbxPrint->setObjectName(QStringLiteral("cbxPrint"));
    auto* l = new QVBoxLayout(pageFinal);
    l->setContentsMargins(0, 8, 0, 0);
    l->addWidget(cbxPrint);
    l->addStretch(1);
  }

  // Entering a page refreshes what it shows; only the source page can refuse Next, through Allow,
  // while the selected image page always lets the user go on.
  pagePrinterSetup->OnEnter = [this](QObject*) { ShowPrinterSettings(); };
  pageFileSelection->OnEnter = [this](QObject*) { EnterFileSelection(); };
  pageFileSelection->OnNext = [this](QObject*, bool& Allow) { NextFromFileSelection(Allow); };
  pageSelectedImage->OnEnter = [this](QObject*) { ShowSelectedImage(); };
  pageSelectedImage->OnNext = [this](QObject*, bool&) { NextFromSelectedImage(); };
  pageLayoutNumbers->OnEnter = [this](QObject*) { LayoutNumbersChanged(); };
  OnTriggered(actPrintSetup, this, [this] { ChangePrinter(); });
  OnTriggered(actSetupCamera, this, [this] { SetupSource(QStringLiteral("CAMERA")); });
  OnTriggered(actSetupTwain, this, [this] { SetupSource(QStringLiteral("TWAIN")); });
}

// FSuspended is cleared once AfterRun resumes, so recording is resumed exactly once.
TwizPrintBase::~TwizPrintBase() {
  // A wizard freed without its after-run operation leaves no suspension
  // behind.
  if (FSuspended && FFrame) FFrame->vexUndoRedo1->Resume();
}

// --- The run --------------------------------------------------------------------------------

TPrintPreview* TwizPrintBase::Document() const { return FFrame ? FFrame->PrintPreview : nullptr; }

// Runs before the wizard is shown.
void TwizPrintBase::Setup(const QString& AShortDescription, const QString& ASettings, bool AFlag) {
  TwizBase::Setup(AShortDescription, ASettings, AFlag);
  const QString title = pageWelcome->Title();
  // A title or subtitle a derived wizard has set stays; only the placeholders "Welcome" and
  // "Subtitle", in any case, or an empty text are replaced by the wizard's name and description.
  if (title.isEmpty() || title.compare(QLatin1String("welcome"), Qt::CaseInsensitive) == 0)
    pageWelcome->SetTitle(AShortDescription);
  const QString subtitle = pageWelcome->Subtitle();
  if (subtitle.isEmpty() || subtitle.compare(QLatin1String("subtitle"), Qt::CaseInsensitive) == 0)
    pageWelcome->SetSubtitle(WizardDescription(AShortDescription));

  // Document() answers nullptr until this line has run.
  FFrame = frmPreview();
  TvexUndoRedo* undo = FFrame->vexUndoRedo1;
  // Cancel brings back the current state: it must be the document as it is
  // now. When there is none yet, or the document changed without a state of
  // its own (pages added by paging on), the document as it is becomes one.
  if (undo->SuspendCount() == 0 && !IsDocumentState(undo->CurrentState()))
    undo->SaveState(QStringLiteral("Before Wizard"));
  // The state that Cancel brings back in AfterRun; it is not checked against the document again
  // after this point.
  FStartState = undo->CurrentState();
  undo->Suspend();
  FSuspended = true;
  if (frmMain && frmMain->Browser()) FolderDialogPath = frmMain->Browser()->CurrentPath();
  // Read before ClearAll, which changes the document and with it these marks; AfterRun puts them
  // back on Cancel.
  FModifiedSinceSave = Document()->IsModifiedSinceSave();
  FModifiedSincePrint = Document()->IsModifiedSincePrint();
  // The wizard builds on an empty document; recording is already suspended, so emptying it leaves
  // no undo step.
  Document()->ClearAll();
  AfterSetup();
}

// A state counts as the document's only when it is a QBuffer whose bytes equal the document saved
// now; any other kind of state never matches, so Setup saves a new one.
bool TwizPrintBase::IsDocumentState(QObject* State) const {
  auto* kept = qobject_cast<QBuffer*>(State);
  if (!kept) return false;
  QBuffer now;
  now.open(QIODevice::ReadWrite);
  Document()->SaveToStream(now, false, QString());
  return now.data() == kept->data();
}

// Runs after the wizard closes, with result() telling Finish from Cancel.
void TwizPrintBase::AfterRun() {
  TwizBase::AfterRun();
  // The guard empties Sources on every way out of this method, the early returns and exceptions
  // included.
  const auto clearSources = qScopeGuard([this] {
    Sources.clear();
    SourcesWaiting = false;
  });
  if (!FFrame) return;
  TPrintPreview& doc = *Document();
  TvexUndoRedo* undo = FFrame->vexUndoRedo1;
  // Recording resumes before the restore, so the restored state and the cancel step below go into
  // the undo history.
  if (FSuspended) {
    FSuspended = false;
    undo->Resume();
  }
  if (result() != mrOk) {
    // Without a start state a cancelled run leaves the document as the wizard left it.
    if (!FStartState) return;
    const bool sinceSave = FModifiedSinceSave, sincePrint = FModifiedSincePrint;
    {
      // Emptying the document makes no undo step of its own; the handler comes back at the end of
      // this block.
      const TUnrecorded quiet(doc);
      doc.NewDocument();
    }
    undo->RestoreState(FStartState);
    // Emptying the document and reading the state back cleared its marks of
    // changes not yet saved or printed; Cancel must not lose them (closing
    // would not ask before throwing the document away).
    const TUnrecorded quiet(doc);
    doc.ResetModified();
    // Changed sets both marks, then the mark that was clear before the run is cleared again; a
    // document changed since printing but saved gets Changed and then MarkSaved.
    if (sinceSave || sincePrint) {
      doc.Changed(QStringLiteral("Wizard cancelled"));
      if (!sinceSave) doc.MarkSaved();
      if (!sincePrint) doc.MarkPrinted();
    }
    FFrame->UpdateResizer();
    FFrame->UpdateLayoutChecks();
    return;
  }
  // Finish prints only with the checkbox ticked; nothing else happens after an OK run here.
  if (cbxPrint->isChecked()) PrintDocument();
}

void TwizPrintBase::PrintDocument() {
  TPrintPreview& doc = *Document();
  // Prints from page 1 to the last page, and asks for at least page 1 even when the document has
  // no pages.
  doc.Print(1, std::max(doc.PageCount(), 1));
  // A status line appears only when the print produced a list of files.
  const QString files = TPrintPreview::PrintedFilesText(doc.LastPrintFiles());
  if (!files.isEmpty()) FFrame->DoStatus(files, 0);
}

void TwizPrintBase::AfterSetup() {}

void TwizPrintBase::LayoutNumbersChanged() {}

// --- Printer Settings ---------------------------------------------------------------------------

void TwizPrintBase::ShowPrinterSettings() {
  // Each value is read in its own Beeping call, so one failing leaves the others shown.
  Beeping([&] { lblPrinterName->setText(Printer().PrinterName()); });
  Beeping([&] { lblPaperName->setText(CurrentPaperName()); });
  Beeping([&] {
    // Without a document the page shows Portrait.
    const bool landscape = Document() && Document()->PaperOrientation() == poLandscape;
    lblOrientationName->setText(landscape ? QStringLiteral("Landscape") : QStringLiteral("Portrait"));
    imgOrientation->setPixmap(
        OwnIcon(landscape ? QStringLiteral("landscape") : QStringLiteral("portrait")).pixmap(QSize(48, 48)));
  });
  // Kept in PrinterOrientation for the derived wizards to read.
  Beeping([&] { PrinterOrientation = Printer().Orientation(); });
}

void TwizPrintBase::ChangePrinter() {
  if (!FFrame) return;
  // Selects page 1 before the printer dialog; the page is refreshed only when PrintSetup answers
  // true.
  Document()->SelectPages(1);
  if (FFrame->PrintSetup()) ShowPrinterSettings();
}

// --- Sources ------------------------------------------------------------------------------------

void TwizPrintBase::UpdateSourceOptions() {
  TCameraSettings* camera = FFrame ? FFrame->CameraSettings() : nullptr;
  const int type = camera ? camera->CameraType() : ctNotDefined;
  // The camera source needs a camera of the Twain or folder type; the scanner source needs Twain
  // support, and both are off without camera settings.
  rbSelectFromCamera->setEnabled(type == ctTwainCamera || type == ctCameraFolder);
  rbSelectFromTwain->setEnabled(camera && camera->HasTwain());
  // The file choice always allows Next; any other choice allows it only while checked, enabled and
  // visible, so a checked but disabled camera option keeps Next off.
  bool next = rbSelectFile->isChecked();
  for (QRadioButton* rb : {rbSelectFromFolder, rbSelectFromCamera, rbSelectFromTwain})
    if (rb->isChecked() && rb->isEnabled() && !rb->isHidden()) next = true;
  EnableNext(pageFileSelection, next);
}

void TwizPrintBase::EnterFileSelection() {
  UpdateSourceOptions();
  // Entering the page removes the selected items from the document and forgets gathered sources
  // and turns, so coming back here starts the choice over.
  if (TPrintPreview* doc = Document()) Beeping([&] { doc->DeleteSelected(); });
  Sources.clear();
  SourcesWaiting = false;
  QuarterTurns = 0;
}

void TwizPrintBase::SetupSource(const QString& PageKeyword) {
  if (frmMain) ShowOptions(*frmMain, PageKeyword);
  UpdateSourceOptions();
}

void TwizPrintBase::NextFromFileSelection(bool& Allow) {
  // FGathered is set only where GatherSources ends with at least one source; an exception from it,
  // such as the invalid directory, leaves the method as well.
  FGathered = false;
  GatherSources();
  // Nothing chosen: the page stays.
  if (!FGathered) Allow = false;
}

void TwizPrintBase::GatherSources() {
  Sources.clear();
  TCameraSettings* camera = FFrame ? FFrame->CameraSettings() : nullptr;
  if (rbSelectFile->isChecked()) {
    // Without modShared the file choice gathers nothing and Next is refused.
    if (!modShared) return;
    if (MultiSelect) {
      Sources = modShared->ChoosePictures(QString());
    } else {
      const QString file = modShared->ChoosePicture(QString());
      if (!file.isEmpty()) Sources << file;
    }
  } else if (rbSelectFromFolder->isChecked()) {
    const QString folder = Dialogs::GetExistingDirectory(this, FolderDialogCaption, FolderDialogPath);
    // A null string means the dialog was cancelled and the page stays quietly; an empty but not
    // null answer gets the warning.
    if (folder.isNull()) return;  // cancelled
    if (folder.isEmpty()) {
      Dialogs::MessageDlg(QStringLiteral("This is not a valid image folder."), mtWarning, mbOK);
      return;
    }
    if (!QFileInfo(folder).isDir()) throw Exception(QStringLiteral("Invalid Directory: %1").arg(folder));
    FolderDialogPath = folder;
    // Only files are listed, hidden and system ones included, so subfolders are never added; after
    // sorting they are kept only when they match the browser's image extensions.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    // In the order the browser shows the folder.
    std::sort(names.begin(), names.end(), [](const QString& A, const QString& B) { return Paths::NameLess(A, B); });
    const QDir dir(folder);
    for (const QString& name : names)
      if (Paths::MatchesMaskList(name, TfrmBrowser::ImageExtensions)) Sources << dir.filePath(name);
  } else if (rbSelectFromCamera->isChecked()) {
    if (!camera) return;
    if (MultiSelect) {
      Sources = camera->CameraPictures();
    } else {
      const QString file = camera->CameraPicture();
      if (!file.isEmpty()) Sources << file;
    }
  } else if (rbSelectFromTwain->isChecked()) {
    TScanner* scanner = FFrame ? FFrame->Scanner() : nullptr;
    if (!scanner) return;
    if (MultiSelect) {
      Sources = scanner->ScanPictures();
    } else {
      const QString file = scanner->ScanPicture();
      if (!file.isEmpty()) Sources << file;
    }
  } else {
    return;
  }
  // The preview is dropped after every choice, even an empty one, so ShowSelectedImage reads the
  // first new source.
  SetSelectedPicture(QImage());
  if (Sources.isEmpty()) return;
  // The document's selected items are deleted only when something was gathered, before the new
  // files are added.
  Beeping([&] { Document()->DeleteSelected(); });
  SourcesWaiting = true;
  FGathered = true;
}

// --- Selected Image -----------------------------------------------------------------------------

void TwizPrintBase::SetSelectedPicture(const QImage& Picture) {
  // FSelectedPicture keeps the picture as read, not the scaled copy shown, and Rotate turns that
  // kept picture.
  FSelectedPicture = Picture;
  if (Picture.isNull()) {
    imgSelected->clear();
    return;
  }
  // Made in the device pixels the label covers.
  const qreal ratio = WidgetRatio(*imgSelected);
  // The room is the label's contents less 4 pixels each side, in device pixels, and enlarging
  // stops at four times the picture's size; contents of 312 by 232 at ratio 2 give 608 by 448, and
  // a 100 by 50 picture grows to 400 by 200.
  const QSize room = (imgSelected->contentsRect().size() - QSize(8, 8)) * ratio;
  QPixmap pixmap = QPixmap::fromImage(Picture.scaled(room.boundedTo(Picture.size().expandedTo(QSize(1, 1)) * 4),
                                                     Qt::KeepAspectRatio, Qt::SmoothTransformation));
  pixmap.setDevicePixelRatio(ratio);
  imgSelected->setPixmap(pixmap);
}

void TwizPrintBase::ShowSelectedImage() {
  // A picture already shown stays, so going Back and Next again keeps the turns applied to it.
  if (Sources.isEmpty() || !FSelectedPicture.isNull()) return;
  const QString first = Sources.first();
  // A folder source cannot be previewed; the page beeps and shows nothing.
  if (QFileInfo(first).isDir()) {
    QApplication::beep();
    return;
  }
  const QImage picture = Images::ReadScaled(first, nullptr, std::max(kViewWidth, kViewHeight));
  if (picture.isNull()) throw Exception(QStringLiteral("The picture %1 could not be read.").arg(first));
  SetSelectedPicture(picture);
}

void TwizPrintBase::Rotate(QAction* Action) {
  const int tag = TagOf(Action);
  // Right is a quarter turn clockwise on the screen, left three of them.
  if (!FSelectedPicture.isNull()) SetSelectedPicture(FSelectedPicture.transformed(QTransform().rotate(90 * tag)));
  // Kept in 0 to 3: left (3) then flip (2) gives 5 % 4 = 1, one clockwise turn in all.
  QuarterTurns = (QuarterTurns + tag) % 4;
  // Whatever is selected in the document turns by the same amount.
  if (TPrintPreview* doc = Document()) Beeping([&] { doc->RotateSelected(tag); });
}

void TwizPrintBase::NextFromSelectedImage() {
  // AddSources clears SourcesWaiting, so leaving this page again without a new choice adds nothing
  // twice.
  if (!SourcesWaiting) return;
  TPrintPreview& doc = *Document();
  Beeping([&] { doc.DeleteSelected(); });
  doc.SelectItems(0);
  // afNoAutoRotate leaves the turns to QuarterTurns, which AddSources applies to each file.
  AddSources(afNoAutoRotate);
}

void TwizPrintBase::AddSources(unsigned Flags) {
  TPrintPreview& doc = *Document();
  {
    const TPrintPreview::TUpdateGuard update(doc);
    // The loop walks a copy taken before adding starts.
    const QStringList sources = Sources;
    for (qsizetype i = 0; i < sources.size(); ++i) {
      const QString& source = sources.at(i);
      // A folder is added whole, with no progress step and none of the user's turns.
      if (QFileInfo(source).isDir()) {
        FFrame->AddFolder(source, Flags | afKeepSelection);
        continue;
      }
      // Progress is the share done before this file: for four files 0, 0.25, 0.5 and 0.75; the
      // status is cleared after the loop.
      FFrame->DoStatus(QStringLiteral("Adding files"), float(i) / float(sources.size()));
      IPreviewable* added = doc.AddFile(source, Flags | afKeepSelection);
      auto* item = added ? dynamic_cast<TPreviewItem*>(added->GetItem()) : nullptr;
      if (!item) continue;
      // LastItem ends as the last file item added.
      LastItem = item;
      if (QuarterTurns != 0) {
        item->Rotate(QuarterTurns);
        // An odd number of turns swaps the item's width and height, so its page is laid out again;
        // half turns keep its shape.
        if (QuarterTurns % 2 != 0) doc.Relayout(item->PagePreview(), false);
      }
    }
  }
  FFrame->DoStatus(QString(), 0);
  Sources.clear();
  SourcesWaiting = false;
  FFrame->UpdateResizer();
  doc.update();
}

// --- For the wizards ------------------------------------------------------------------------------

QSize TwizPrintBase::WelcomePictureSize() { return QSize(kWelcomeWidth, kWelcomeHeight); }

// The pixmap has the label's device pixels while painting uses logical coordinates of 164 by 290;
// Paint draws over the blue gradient panel.
void TwizPrintBase::SetWelcomePicture(const std::function<void(QPainter& Painter, const QRectF& Area)>& Paint) {
  const qreal ratio = imgWelcome->devicePixelRatioF();
  QPixmap picture(WelcomePictureSize() * ratio);
  picture.setDevicePixelRatio(ratio);
  {
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area(QPointF(0, 0), QSizeF(WelcomePictureSize()));
    // A panel from deep to light blue, as wizards open.
    QLinearGradient panel(area.topLeft(), area.bottomLeft());
    panel.setColorAt(0, QColor(0x20, 0x4a, 0x87));
    panel.setColorAt(1, QColor(0x72, 0x9f, 0xcf));
    painter.fillRect(area, panel);
    Paint(painter, area);
  }
  imgWelcome->setPixmap(picture);
}

// Draws a small landscape scaled to Area and clipped to it; save and restore leave the painter's
// pen, brush and clip as they were, so it can be called from a Paint callback.
void TwizPrintBase::DrawPhoto(QPainter& Painter, const QRectF& Area) {
  Painter.save();
  Painter.setClipRect(Area);
  Painter.fillRect(Area, QColor(0x9c, 0xc3, 0xea));  // sky
  const qreal w = Area.width(), h = Area.height();
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(QColor(0xe9, 0xb8, 0x0a));  // sun
  const qreal r = std::min(w, h) * 0.12;
  // The sun sits at 74 % across and 28 % down with a radius of 12 % of the shorter side; for 164
  // by 290 that is a radius of about 19.7.
  Painter.drawEllipse(QPointF(Area.left() + w * 0.74, Area.top() + h * 0.28), r, r);
  QPainterPath hills;
  hills.moveTo(Area.left(), Area.top() + h * 0.72);
  // Two curves make the hills' top edge, from 72 % down at the left to 62 % at the right, and the
  // path closes along the bottom.
  hills.quadTo(Area.left() + w * 0.25, Area.top() + h * 0.42, Area.left() + w * 0.5, Area.top() + h * 0.66);
  hills.quadTo(Area.left() + w * 0.75, Area.top() + h * 0.5, Area.right(), Area.top() + h * 0.62);
  hills.lineTo(Area.bottomRight());
  hills.lineTo(Area.bottomLeft());
  hills.closeSubpath();
  Painter.setBrush(QColor(0x4e, 0x9a, 0x06));
  Painter.drawPath(hills);
  Painter.restore();
}

void TwizPrintBase::SetHelpContext(int Context) {
  // Every page gets the same help context.
  for (TKWizardPage* page : KWizard->Pages()) page->SetHelpContext(Context);
}
