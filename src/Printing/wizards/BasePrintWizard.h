#pragma once

// The base of every print wizard. A print wizard works on the editor's own
// document: it starts from an empty document, lets the user check the
// printer, takes pictures from files, a folder, the camera or the scanner,
// shows the first one, adds them to the document and offers to print at the
// end. The whole run is one undo step: undo recording is suspended while it
// runs, and Cancel puts the document back exactly as it was (pages, items
// and the document's settings) from the undo state taken at the start.
//
// The pages, in order (a disabled page is skipped; each wizard enables the
// pages it needs and renames them):
//   pageWelcome        the wizard's name and description, a picture
//   pagePrinterSetup   printer, orientation and paper, with "Change"
//   pageFileSelection  where the pictures come from (disabled here)
//   pageSelectedImage  the first picture, with three turn buttons
//   pageLayoutNumbers  two numbers across and down (disabled here)
//   pageFinal          "Print Document", with Finish
//
// Everything runs on the GUI thread.

#include "Printing/document/PrintPreviewU.h"
#include "components/BaseWizard.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QPainter;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TfrmPreview;
class TPreviewItem;

class TwizPrintBase : public TwizBase {
  Q_OBJECT

public:
  explicit TwizPrintBase(QWidget* AOwner = nullptr);
  ~TwizPrintBase() override;

  // The base setup (the caption), then: an empty or "welcome" title of the
  // welcome page becomes the wizard's name and an empty or "subtitle"
  // subtitle its description; the document is the editor's; the editor's
  // current undo state is kept and undo recording suspended; the folder
  // dialog starts in the browser's folder; the document is cleared and
  // AfterSetup runs.
  void Setup(const QString& AShortDescription, const QString& ASettings, bool AFlag) override;
  // Undo recording resumes (the result becomes the undo step "Resume").
  // Cancelled: the document is emptied and the kept state restored. Finished
  // with "Print Document" ticked: PrintDocument. The sources are dropped.
  void AfterRun() override;

  // --- The wizards' own steps, in this order ------------------------------------
  // A number on pageLayoutNumbers changed, or the page was entered. Empty.
  virtual void LayoutNumbersChanged();
  // Adds the waiting sources to the document, each with Flags plus
  // afKeepSelection: a folder through the editor's AddFolder, a file
  // through the document's AddFile (turned by the quarter turns chosen).
  virtual void AddSources(unsigned Flags);
  // Next on pageFileSelection: asks for the sources of the option checked.
  // Leaves the list empty when the user chose nothing; errors propagate
  // (the wizard then stays on the page and shows them).
  virtual void GatherSources();
  // Runs at the end of Setup. Empty.
  virtual void AfterSetup();
  // Prints every page of the document.
  virtual void PrintDocument();
  // pageSelectedImage entered: the first source shown in the picture view.
  virtual void ShowSelectedImage();

  // --- What the run works on -----------------------------------------------------
  TfrmPreview* Frame() const { return FFrame; }
  TPrintPreview* Document() const;
  // Several sources may be chosen (a wizard sets it in its constructor).
  bool MultiSelect = false;
  // The files or folders chosen on pageFileSelection.
  QStringList Sources;
  // The sources still wait to be added.
  bool SourcesWaiting = false;
  // The quarter turns chosen on pageSelectedImage (0 to 3).
  int QuarterTurns = 0;
  // The picture added last.
  QPointer<TPreviewItem> LastItem;
  // The printer's own orientation as pagePrinterSetup saw it.
  TPrinterOrientation PrinterOrientation = poPortrait;
  // The undo state the run started from (nullptr when there was none).
  QObject* StartState() const { return FStartState; }
  // Where the folder dialog starts.
  QString FolderDialogPath;

  // --- Pages and controls -----------------------------------------------------------
  TKWizardPage* pageWelcome;
  QLabel* imgWelcome;  // the wizard's picture (SetWelcomePicture)
  QLabel* lblWelcome;

  TKWizardPage* pagePrinterSetup;
  QLabel* lblPrinterName;
  QLabel* lblOrientationName;
  QLabel* lblPaperName;
  QLabel* imgOrientation;
  QPushButton* btnChange;
  QAction* actPrintSetup;

  TKWizardPage* pageFileSelection;
  QRadioButton* rbSelectFile;
  QRadioButton* rbSelectFromFolder;
  QRadioButton* rbSelectFromCamera;
  QRadioButton* rbSelectFromTwain;
  QPushButton* btnSetupCamera;
  QPushButton* btnSetupTwain;
  QAction* actSetupCamera;
  QAction* actSetupTwain;

  TKWizardPage* pageSelectedImage;
  QLabel* imgSelected;  // the picture view: white, centred, fitted
  QToolButton* btnRotateLeft;
  QToolButton* btnRotateFlip;
  QToolButton* btnRotateRight;
  QAction* actRotateLeft;   // tag 3
  QAction* actRotateFlip;   // tag 2
  QAction* actRotateRight;  // tag 1

  TKWizardPage* pageLayoutNumbers;
  QLabel* lblAcross;
  QSpinBox* sedtAcross;
  QLabel* lblDown;
  QSpinBox* sedtDown;
  QLabel* lblTotalCaption;
  QLabel* lblTotal;

  TKWizardPage* pageFinal;
  QCheckBox* cbxPrint;

  // The caption of the folder dialog.
  static const QString FolderDialogCaption;  // "Locate Source Folder"

  // --- For the wizards and their tests ---------------------------------------------
  // The picture of the welcome page: drawn by Paint on the page's panel
  // (WelcomePictureSize) with the panel's background already filled.
  void SetWelcomePicture(const std::function<void(QPainter& Painter, const QRectF& Area)>& Paint);
  static QSize WelcomePictureSize();
  // A small photo (sky, sun, hills) filling Area: what the welcome
  // pictures show in place of real pictures.
  static void DrawPhoto(QPainter& Painter, const QRectF& Area);
  // The picture the view shows (null when it shows none), as turned.
  QImage SelectedPicture() const { return FSelectedPicture; }
  // Sets the same help topic on every page.
  void SetHelpContext(int Context);
  // The states of the source options and of Next, worked out again (on
  // entering pageFileSelection, a click on an option, back from "Setup").
  void UpdateSourceOptions();
  // Shows the printer, orientation and paper on pagePrinterSetup.
  void ShowPrinterSettings();

protected:
  // The picture view shows Picture (null: nothing).
  void SetSelectedPicture(const QImage& Picture);

private:
  // Whether an undo state holds the document exactly as it is.
  bool IsDocumentState(QObject* State) const;
  void EnterFileSelection();
  void NextFromFileSelection(bool& Allow);
  void NextFromSelectedImage();
  void ChangePrinter();
  void SetupSource(const QString& PageKeyword);
  void Rotate(QAction* Action);

  TfrmPreview* FFrame = nullptr;
  QObject* FStartState = nullptr;
  bool FSuspended = false;
  bool FGathered = false;  // GatherSources found sources
  bool FModifiedSinceSave = false;
  bool FModifiedSincePrint = false;
  QImage FSelectedPicture;
};
